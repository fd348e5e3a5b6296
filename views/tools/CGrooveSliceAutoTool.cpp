// CGrooveSliceAutoTool: automation painted on a groove clip's slice grid.

#include "CGrooveSliceAutoTool.h"

#include "CAutomationToolHandler.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CPattern.h"
#include "CToolView.h"
#include "CTransport.h"
#include "GrooveTypes.h"

#include <algorithm>

// Paints automation with one point per slice of a groove clip instead of one per even grid step.
// Presses and moves go on to the base tool while the view snaps to slices and the active
// automation is a groove pattern; otherwise they return 0. The painting uses the gesture opened by
// the base tool: its pattern, its step list and its last time and value.
CGrooveSliceAutoTool::CGrooveSliceAutoTool(CMidiDoc* pModel, CToolView* pView, CAutomationToolHandler* pHandler)
    : CAutomationTool(pModel, pView, pHandler)
{
}

CGrooveSliceAutoTool::~CGrooveSliceAutoTool() = default;

BOOL CGrooveSliceAutoTool::IsOnSlices()
{
    if (!m_pHandler || !m_pHandler->IsSnappingToSlices())
        return FALSE;
    CPattern* pPattern = nullptr;
    return m_pHandler->GetActiveAutomation(&pPattern, nullptr) == S_OK && pPattern && pPattern->GetType() == PATTERN_GROOVE;
}

int CGrooveSliceAutoTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    return IsOnSlices() ? CAutomationTool::OnLButtonDown(nFlags, x, y) : 0;
}

int CGrooveSliceAutoTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    return IsOnSlices() ? CAutomationTool::OnRButtonDown(nFlags, x, y) : 0;
}

int CGrooveSliceAutoTool::OnMouseMove(UINT nFlags, int x, int y)
{
    return IsOnSlices() ? CAutomationTool::OnMouseMove(nFlags, x, y) : 0;
}

HRESULT CGrooveSliceAutoTool::PaintOnSlices(int x, int y)
{
    if (!m_pHandler || !m_pView || !m_pAutomation || !m_pSteps || !m_pCommand)
        return E_UNEXPECTED;
    if (m_pAutomation->GetType() != PATTERN_GROOVE)
        return E_UNEXPECTED;
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    // The pattern's id is also the key for its clip. Without a clip there are no slices to paint
    // on, and the call fails before changing anything.
    CGrooveClip* pClip = pManager ? pManager->FindClip(static_cast<ULONG>(m_pAutomation->GetId())) : nullptr;
    if (!pClip)
        return E_UNEXPECTED;
    const LONG T = TimeUnderX(std::max(x, 0));
    const LONG L = m_lLastTime;
    const float fPointer = m_pHandler->ValueAtY(y);
    const bool bRight = T >= L;
    LONG lStart;
    LONG lEnd;
    float fFrom;
    float fTo;
    if (bRight)
    {
        lStart = m_pView->SnapTime(static_cast<int>(L), 0);
        lEnd = m_pView->SnapTime(static_cast<int>(T), 2) - 1;
        fFrom = m_fLastValue;
        fTo = fPointer;
    }
    else
    {
        lStart = m_pView->SnapTime(static_cast<int>(T), 0);
        lEnd = m_pView->SnapTime(static_cast<int>(L), 2) - 1;
        fFrom = fPointer;
        fTo = m_fLastValue;
    }
    CNivoEvent filter;
    HRESULT hr = MakeFilter(&filter);
    // The whole snapped range is cleared before the slices get their points; for an erase gesture
    // this is all that happens, since the loop below needs paint mode.
    if (SUCCEEDED(hr) && lEnd >= lStart)
        hr = m_pAutomation->ClearRange(lStart, lEnd, &filter, TRUE, m_pSteps);
    if (FAILED(hr))
        return hr;
    auto lineAt = [&](LONGLONG t) {
        if (lEnd <= lStart)
            return fTo;
        return fFrom + (fTo - fFrom) * static_cast<float>(t - lStart) / static_cast<float>(lEnd - lStart);
    };
    for (int i = 0; m_bPaintMode && i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pSlice = pClip->GetEvent(i);
        if (!pSlice)
            continue;
        const LONGLONG l = pSlice->GetStart(GROOVE_UNIT_TICKS);
        const LONGLONG m = pSlice->GetEnd(GROOVE_UNIT_TICKS, FALSE);
        // A slice counts when it overlaps the stretch between anchor and pointer. Take slices 0 to
        // 240, 240 to 480 and 480 to 960, L 100, T 500, lStart 0, lEnd 959 and a rise from 0 to 1.
        // The points at 0, 240 and 480 get about 0.25, 0.5 and 1, each the line's value at its
        // slice's end.
        if (bRight && L < m && l <= T)
            hr = InsertPoint(static_cast<LONG>(l), m >= lEnd ? fTo : lineAt(m));
        else if (!bRight && l <= L && T < m)
            hr = InsertPoint(static_cast<LONG>(l), l <= lStart ? fFrom : lineAt(l));
        if (FAILED(hr))
            return hr;
    }
    // Reached after all insertions have succeeded; the next stretch then starts at the pointer.
    m_lLastTime = T;
    m_fLastValue = fPointer;
    return S_OK;
}
