// The least classes of the pattern editor's control strips.

#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPatternEditorSplitter.h"

#include "CTransport.h"
#include "CRecorder.h"

namespace
{
CRecorder* GetRecorder()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
}
}

IMPLEMENT_DYNCREATE(CPSEQControlsView2, CEmptyView)

HRESULT CPSEQControlsView2::SetRecordStepSize(int nSize)
{
    m_nStepSize = nSize;
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? pRecorder->SetStepSize(nSize) : S_FALSE;
}

HRESULT CPSEQControlsView2::SetRecordStepModifier(int nModifier)
{
    m_nStepModifier = nModifier;
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? pRecorder->SetStepModifier(nModifier) : S_FALSE;
}

HRESULT CPSEQControlsView2::SendPatternToTrack()
{
    CWnd* pParent = GetParent();
    CPatternEditorSplitter* pEditor = dynamic_cast<CPatternEditorSplitter*>(pParent);
    CPSEQControlsView* pStrip = pEditor ? pEditor->GetControlsView() : nullptr;
    return pStrip ? pStrip->SendPatternToTrack() : E_FAIL;
}
