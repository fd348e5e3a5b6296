// The least classes of the pattern editor's control strips, keyboard column and time ruler.

#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPatternKbdView.h"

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

IMPLEMENT_DYNCREATE(CPSEQControlsView, CEmptyView)
IMPLEMENT_DYNCREATE(CPSEQControlsView2, CEmptyView)
IMPLEMENT_DYNCREATE(CPatternKbdView, CEmptyView)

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

HRESULT CPatternKbdView::GetLevelMarks(int* pMarks, int nCount)
{
    if (pMarks && nCount > 0)
        pMarks[0] = -1;
    return E_NOTIMPL;
}
