// The least classes of the pattern editor's control strips.

#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPatternEditorSplitter.h"

#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTransport.h"
#include "CRecorder.h"

namespace
{
// Keeps the record step size and modifier picked in a control strip and hands them to the
// transport's recorder, changes the step multiplier or modifier of the open document's active
// pattern, and passes a send-to-track request on to the sibling strip. The record setters store
// the value first and look the recorder up afresh on each call, so the strip keeps the setting
// even when the lookup gives null and S_FALSE is returned. The lookup gives null without a
// transport, or when its recorder is not a CRecorder.
CRecorder* GetRecorder()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
}
}

IMPLEMENT_DYNCREATE(CPSEQControlsView2, CEmptyView)

HRESULT CPSEQControlsView2::SetRecordStepSize(int nSize, BOOL)
{
    // A measure has no dotted or triplet form.
    if (nSize == 0 && m_nStepModifier != 0)
        SetRecordStepModifier(0);
    m_nStepSize = nSize;
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? pRecorder->SetStepSize(nSize) : S_FALSE;
}

HRESULT CPSEQControlsView2::SetRecordStepModifier(int nModifier, BOOL)
{
    constexpr int kDottedCode = 11;
    constexpr int kTripletCode = 12;
    // Codes 11 and 12 toggle the stored values 1 and 2, while 0 to 2 are stored as given. With 1
    // stored, code 11 gives 0; with 0 stored and step size 0, it is refused with S_FALSE.
    if (nModifier == kDottedCode || nModifier == kTripletCode)
    {
        const int nValue = nModifier == kDottedCode ? 1 : 2;
        if (m_nStepModifier == nValue)
            nModifier = 0;
        else if (m_nStepSize == 0)
            return S_FALSE;
        else
            nModifier = nValue;
    }
    else if (nModifier < 0 || nModifier > 2)
        return E_INVALIDARG;
    m_nStepModifier = nModifier;
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? pRecorder->SetStepModifier(nModifier) : S_FALSE;
}

HRESULT CPSEQControlsView2::SetStepDuration(int nCommand)
{
    constexpr int kDotted = 32848;
    constexpr int kTriplet = 32849;
    constexpr struct
    {
        int nCommand;
        LONG lMult;
    } kMultipliers[] = {{32842, 12}, {32843, 11}, {32844, 10}, {32845, 9}, {32846, 8}, {32847, 7}, {32919, 6}, {32920, 5}};
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CPattern* pPattern = nullptr;
    if (!pModel || pModel->GetActivePattern(&pPattern) != S_OK || !pPattern)
        return S_FALSE;
    if (nCommand == kDotted || nCommand == kTriplet)
    {
        // A step pattern's own modifier: 2 dotted, 1 triplet.
        const LONG lValue = nCommand == kDotted ? 2 : 1;
        // These values run opposite to the record modifier's, where 1 is dotted and 2 triplet.
        // Repeating the command sets the modifier back to 0.
        const LONG lMod = pPattern->GetStepMod() == lValue ? 0 : lValue;
        return pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &lMod,
                                            nullptr, nullptr, nullptr);
    }
    for (const auto& entry : kMultipliers)
        if (entry.nCommand == nCommand)
            return pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, &entry.lMult,
                                                nullptr, nullptr, nullptr, nullptr);
    return E_INVALIDARG;
}

HRESULT CPSEQControlsView2::SendPatternToTrack()
{
    CWnd* pParent = GetParent();
    CPatternEditorSplitter* pEditor = dynamic_cast<CPatternEditorSplitter*>(pParent);
    CPSEQControlsView* pStrip = pEditor ? pEditor->GetControlsView() : nullptr;
    return pStrip ? pStrip->SendPatternToTrack() : E_FAIL;
}
