// CPatternEditorView: the controller lane: its kind and parameter on the edited pattern, the
// mapping between its pixels and normalised values, and the events a value makes.

#include "CPatternEditorView.h"

#include "CAutomationTool.h"
#include "CPattern.h"
#include "CTimeGrid.h"
#include "CVelocityBrush.h"
#include "CVelocityTool.h"

#include <algorithm>

namespace
{
constexpr short kEditorLane = -1;
constexpr LONG kMidiDataLane = 4;
constexpr LONG kGrooveSliceLane = 5;
// The velocity and wheel parameters lie just above the controller numbers 0 to 127, so one value
// can tell the three apart.
constexpr LONG kVelocityParam = 128;
constexpr LONG kWheelParam = 129;
constexpr LONG kSliceEvents = 0x7FFFFFFE;
constexpr LONG kAutomationEvents = 0x7FFFFFFF;
}

LONG CPatternEditorView::GetLaneParamKind()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern ? pPattern->GetLaneKind(kEditorLane) : 0;
}

// Without a pattern the result is -1, which matches no controller number and neither of the two
// special parameters.
LONG CPatternEditorView::GetLaneParamType()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern ? pPattern->GetLaneParam(kEditorLane) : -1;
}

// Turns the lane's kind and parameter into the event type that IsLaneEvent compares with. On a
// MIDI lane, parameter 7 gives a controller, 128 notes and 129 the wheel. Whatever fits no case,
// including a missing pattern, counts as automation.
LONG CPatternEditorView::GetLaneEventType()
{
    const LONG lKind = GetLaneParamKind();
    const LONG lParam = GetLaneParamType();
    if (lKind == kMidiDataLane)
    {
        if (lParam >= 0 && lParam <= 127)
            return NIVO_CONTROLLER;
        if (lParam == kVelocityParam)
            return NIVO_NOTE;
        if (lParam == kWheelParam)
            return NIVO_WHEEL;
    }
    if (lKind == kGrooveSliceLane && lParam >= 512 && lParam <= 514)
        return kSliceEvents;
    return kAutomationEvents;
}

void CPatternEditorView::SetLaneParam(LONG lParam)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return;
    pPattern->SetLaneParam(kEditorLane, lParam);
    // The current mode is applied again after the parameter is stored, so that whatever the mode
    // takes from the lane is taken from the new one. Swapping the two lines would use the old
    // parameter.
    SetToolMode(m_nToolMode);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPatternEditorView::SetLaneKind(LONG lKind, BOOL bZoom)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    // Setting the kind it already has is ignored, which spares the layout a needless update.
    if (!pPattern || pPattern->GetLaneKind(kEditorLane) == lKind)
        return;
    pPattern->SetLaneKind(kEditorLane, lKind);
    SetToolMode(m_nToolMode);
    UpdateLayout(bZoom);
}

CRect CPatternEditorView::GetLaneRect()
{
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    // The margin is a twentieth of the height up to 12 pixels: 100 gives 5, 239 gives 11, and from
    // 240 on it stays 12. The value mapping in both directions rests on this rectangle, so drawing
    // and hit tests agree.
    const int nInset = rc.Height() >= 240 ? 12 : rc.Height() / 20;
    rc.top += nInset;
    rc.bottom -= nInset;
    return rc;
}

// The kind must match first. A controller must also carry the lane's number, while the wheel has
// no parameter to compare. Notes are never lane events here, even on the velocity lane, so the hit
// test and the lasso treat them by key.
BOOL CPatternEditorView::IsLaneEvent(const CNivoEvent& event, LONG lType, LONG lParam)
{
    if (event.GetKind() != lType)
        return FALSE;
    switch (lType)
    {
    case NIVO_CONTROLLER:
        return event.controller.bNumber == lParam;
    case NIVO_WHEEL:
        return TRUE;
    case kAutomationEvents:
    {
        const LONG lEventParam = event.automation.lParam;
        return lEventParam == lParam;
    }
    default:
        return FALSE;
    }
}

CRect CPatternEditorView::LaneBarRect(const CNivoEvent& event, LONG lNextStart)
{
    const CRect rcLane = GetLaneRect();
    // Wheel bars grow up or down from the middle of the lane, which stands for no bend. Other bars
    // stand on the bottom edge.
    const int yBase = event.GetKind() == NIVO_WHEEL ? rcLane.CenterPoint().y : rcLane.bottom;
    const int yValue = YOfValue(GetEventValue(event));
    const int x0 = TickToClientX(event.GetTime());
    const int x1 = lNextStart < 0 ? rcLane.right : TickToClientX(lNextStart);
    // Inclusive edges: a bar at the baseline's value or between two events on one pixel still
    // has its row and column.
    return CRect(x0, std::min(yValue, yBase), std::max(x1, x0 + 1), std::max(yValue, yBase) + 1);
}

void CPatternEditorView::GetActiveAutomationRect(RECT* pRect)
{
    if (pRect)
        *pRect = GetLaneRect();
}

// The top of the lane is 1 and the bottom 0, and points outside are clamped. In a lane with top 12
// and height 200, y = 62 gives 1 - 50 / 200 = 0.75, and YOfValue leads back to 62.
float CPatternEditorView::ValueAtY(int y)
{
    const CRect rc = GetLaneRect();
    // A lane of no height has only its bottom value.
    if (rc.Height() <= 0)
        return 0.0f;
    return std::clamp(1.0f - static_cast<float>(y - rc.top) / static_cast<float>(rc.Height()), 0.0f, 1.0f);
}

int CPatternEditorView::YOfValue(float fValue)
{
    const CRect rc = GetLaneRect();
    return rc.top + static_cast<int>(static_cast<float>(rc.Height()) * (1.0f - fValue));
}

float CPatternEditorView::GetEventValue(const CNivoEvent& event)
{
    switch (event.GetKind())
    {
    case NIVO_NOTE:
        return event.note.bVelocity / 127.0f;
    case NIVO_CONTROLLER:
        return event.controller.bValue / 127.0f;
    case NIVO_WHEEL:
    {
        const SHORT nValue = event.wheel.nValue;
        // Shifts the signed range -8192..8191 to start at 0, so the centre position 0 becomes
        // exactly 0.5 and falls on the bar's baseline.
        return (nValue + 8192) / 16384.0f;
    }
    case NIVO_AUTOMATION:
    {
        const FLOAT fValue = event.automation.fValue;
        return fValue;
    }
    default:
        return 0.0f;
    }
}

// Replaces the whole event with a new one of the lane's type, so anything it held before, its
// selection included, must be set again by the caller. A slice lane makes no events: it returns
// E_FAIL and leaves the event as it was.
HRESULT CPatternEditorView::SetEventValue(CNivoEvent* pEvent, float fValue, short, LONG lTime)
{
    if (!pEvent)
        return E_POINTER;
    const LONG lParam = GetLaneParamType();
    LONG lType = kAutomationEvents;
    if (GetLaneParamKind() == kMidiDataLane)
    {
        if (lParam >= 0 && lParam <= 127)
            lType = NIVO_CONTROLLER;
        else if (lParam == kWheelParam)
            lType = NIVO_WHEEL;
    }
    else if (GetLaneParamKind() == kGrooveSliceLane)
        lType = kSliceEvents;
    switch (lType)
    {
    case NIVO_CONTROLLER:
        *pEvent = CNivoEvent(NIVO_CONTROLLER);
        pEvent->SetTime(lTime);
        pEvent->controller.bNumber = static_cast<BYTE>(lParam);
        // Adding 0.5 before the cast rounds to the nearest value: 0.5 gives 63.5 + 0.5 = 64. The
        // clamp keeps values outside 0..1 from wrapping in the byte.
        pEvent->controller.bValue = static_cast<BYTE>(std::clamp(static_cast<int>(fValue * 127 + 0.5f), 0, 127));
        return S_OK;
    case NIVO_WHEEL:
        *pEvent = CNivoEvent(NIVO_WHEEL);
        pEvent->SetTime(lTime);
        pEvent->wheel.nValue = static_cast<SHORT>(std::clamp(static_cast<int>(fValue * 16383 - 8192 + 0.5f), -8192, 8191));
        return S_OK;
    case kSliceEvents:
        return E_FAIL;
    default:
        *pEvent = CNivoEvent(NIVO_AUTOMATION);
        pEvent->SetTime(lTime);
        pEvent->automation.lParam = lParam;
        pEvent->automation.fValue = std::clamp(fValue, 0.0f, 1.0f);
        return S_OK;
    }
}

void CPatternEditorView::SetLinePreview(BOOL bOn, int x1, int y1, int x2, int y2)
{
    m_bLinePreview = bOn ? TRUE : FALSE;
    if (bOn)
    {
        const CRect rc = GetLaneRect();
        // The end points are held within the lane's height but may leave it sideways. The inner
        // max keeps the upper bound from falling below the lower one, which std::clamp does not
        // allow.
        m_ptLine1 = CPoint(x1, std::clamp<int>(y1, rc.top, std::max(rc.top, rc.bottom)));
        m_ptLine2 = CPoint(x2, std::clamp<int>(y2, rc.top, std::max(rc.top, rc.bottom)));
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

// The container is reported as -1 in every case. A missing pattern gives 1, which is a success
// code, so callers must compare with S_OK or check the pointer.
HRESULT CPatternEditorView::GetActiveAutomation(CPattern** ppPattern, short* pnContainerId)
{
    if (!ppPattern)
        return E_INVALIDARG;
    if (pnContainerId)
        *pnContainerId = -1;
    GetPattern(ppPattern);
    return *ppPattern ? S_OK : 1;
}

void CPatternEditorView::InvalidateActiveAutomation()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// FALSE just for the velocity lane, whose values belong to the notes and not to events of its own.
BOOL CPatternEditorView::IsActiveLaneAssigned()
{
    return !(GetLaneParamKind() == kMidiDataLane && GetLaneParamType() == kVelocityParam);
}

BOOL CPatternEditorView::IsSnappingToSlices()
{
    CSnapper* pSnapper = GetActiveSnapper();
    return pSnapper && pSnapper->IsSnapOn() && pSnapper->GetKind() == CTimeGrid::kSlice;
}
