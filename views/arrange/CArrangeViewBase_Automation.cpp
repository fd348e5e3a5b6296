// CArrangeViewBase: the automation lanes: the handler the automation tool paints through, the
// envelopes' drawing and the hit test of their parameter events.

#include "CArrangeViewBase.h"

#include "CControlParamSet.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CMvCommand.h"
#include "CRecorder.h"
#include "CCommandHistory.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoMultiStep.h"
#include "CUndoSetLaneStep.h"
#include "ControllerNames.h"
#include "IBus.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// Lane settings come as a kind and a parameter. With this kind the parameter picks a MIDI source:
// 0 to 127 is a controller number, and the two constants below mark a lane with nothing chosen and
// the wheel lane. With another kind the parameter is matched against the lParam of automation
// events.
constexpr LONG kMidiLaneKind = 4;
constexpr LONG kUnassigned = 128;
constexpr LONG kWheelLane = 129;

// The event kind and number a lane setting shows.
bool ShowsEvent(LONG lKind, LONG lParam, const CNivoEvent& event)
{
    // The range test must come before the controller number is compared, because 128 and 129 share
    // this kind but are not controller numbers. For example, kind 4 with parameter 7 shows
    // controller events numbered 7 and nothing else.
    if (lKind == kMidiLaneKind && lParam <= 127)
        return event.GetKind() == NIVO_CONTROLLER && event.controller.bNumber == lParam;
    if (lKind == kMidiLaneKind && lParam == kWheelLane)
        return event.GetKind() == NIVO_WHEEL;
    if (event.GetKind() != NIVO_AUTOMATION)
        return false;
    const LONG lEventParam = event.automation.lParam;
    return lEventParam == lParam;
}
}

// Both outputs are always written. Without a pattern the lane reads as unassigned, so callers can
// go on with the result without a separate null case.
void CArrangeViewBase::GetLaneSetting(CPattern* pAutomation, short nContainerId, LONG* plKind, LONG* plParam)
{
    *plKind = pAutomation ? pAutomation->GetLaneKind(nContainerId) : kMidiLaneKind;
    *plParam = pAutomation ? pAutomation->GetLaneParam(nContainerId) : kUnassigned;
}

// Without a valid active lane the result is a rectangle of -1 on all sides. The callers here test
// top < 0 for that, so this marker must stay negative.
void CArrangeViewBase::GetActiveAutomationRect(RECT* pRect)
{
    if (!pRect)
        return;
    if (m_nActiveAutomationLane < 0 || m_nActiveAutomationLane >= GetLaneCount())
    {
        *pRect = RECT{-1, -1, -1, -1};
        return;
    }
    CRect rc;
    GetAutomationRect(&rc, m_nActiveAutomationLane);
    *pRect = rc;
}

// Maps the height in the active lane to a value, with the top edge as 1 and the bottom edge as 0.
// In an area from 100 to 200, y = 125 gives 1 - 25/100 = 0.75. A y outside the area is clamped, so
// a drag beyond the lane stays at its limit.
float CArrangeViewBase::ValueAtY(int y)
{
    RECT rc;
    GetActiveAutomationRect(&rc);
    // An empty area counts as no active lane: nothing divides by its height.
    if (rc.top < 0 || rc.bottom <= rc.top)
        return 0.0f;
    return std::clamp(1.0f - static_cast<float>(y - rc.top) / static_cast<float>(rc.bottom - rc.top), 0.0f, 1.0f);
}

short CArrangeViewBase::ContainerIdAtY(int y)
{
    return GetContainerIdAtPoint(CPoint(0, y));
}

// The inverse of ValueAtY: 0.75 in an area from 100 to 200 gives 125. The value is not clamped
// here, so one outside 0 to 1 lands outside the lane. A result of 0 also stands for no usable
// area.
int CArrangeViewBase::YOfValue(float fValue)
{
    RECT rc;
    GetActiveAutomationRect(&rc);
    if (rc.top < 0 || rc.bottom <= rc.top)
        return 0;
    return static_cast<int>(rc.top + (rc.bottom - rc.top) * (1.0f - fValue));
}

// Brings each event kind to the common scale of 0 to 1 that ValueAtY and YOfValue work in. The
// kind of the event decides, not the setting of the lane; the lane is only checked for being
// active.
float CArrangeViewBase::GetEventValue(const CNivoEvent& event)
{
    if (m_nActiveAutomationLane < 0)
        return 0.0f;
    switch (event.GetKind())
    {
    case NIVO_NOTE:
        return event.note.bVelocity / 127.0f;
    case NIVO_CONTROLLER:
        return event.controller.bValue / 127.0f;
    case NIVO_WHEEL:
    {
        const SHORT nValue = event.wheel.nValue;
        // Shifts the signed range of -8192 to 8191 up to start at zero. The wheel at rest, 0,
        // becomes 8192/16384 = 0.5, which is why wheel lanes are drawn from their middle.
        return (nValue + 8192) / 16384.0f;
    }
    case NIVO_AUTOMATION:
    {
        const float fValue = event.automation.fValue;
        return fValue;
    }
    default:
        return 0.0f;
    }
}

// Turns the event into the kind the active lane's setting calls for, whatever kind it was before,
// and then gives it the value and the time. The pattern comes from the active lane but the setting
// is looked up by nContainerId, so the two must belong together. On failure the event is left
// untouched.
HRESULT CArrangeViewBase::SetEventValue(CNivoEvent* pEvent, float fValue, short nContainerId, LONG lTime)
{
    if (!pEvent)
        return E_POINTER;
    CPattern* pAutomation = nullptr;
    if (m_nActiveAutomationLane < 0 || GetActiveAutomation(&pAutomation, nullptr) != S_OK || !pAutomation)
        return E_FAIL;
    LONG lKind, lParam;
    GetLaneSetting(pAutomation, nContainerId, &lKind, &lParam);
    fValue = std::clamp(fValue, 0.0f, 1.0f);
    if (lKind == kMidiLaneKind && lParam >= 0 && lParam <= 127)
    {
        *pEvent = CNivoEvent(NIVO_CONTROLLER);
        pEvent->controller.bNumber = static_cast<BYTE>(lParam);
        // Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64. The
        // earlier clamp keeps the result within 0 to 127, so it fits the byte.
        pEvent->controller.bValue = static_cast<BYTE>(static_cast<int>(fValue * 127.0f + 0.5f));
        pEvent->bPort = 0;
        pEvent->bChannel = 0;
    }
    else if (lKind == kMidiLaneKind && lParam == kWheelLane)
    {
        *pEvent = CNivoEvent(NIVO_WHEEL);
        // The middle of the lane must give the wheel's rest position: 0.5 becomes 8191.5 - 8192 +
        // 0.5 = 0. The top, 1.0, becomes 8191.5 and is cut to 8191, the largest wheel value.
        pEvent->wheel.nValue = static_cast<SHORT>(static_cast<int>(fValue * 16383.0f - 8192.0f + 0.5f));
        pEvent->bPort = 0;
        pEvent->bChannel = 0;
    }
    else
    {
        // Port and channel have to be read before the assignment below, which replaces the whole
        // event. Automation events keep them, while controller and wheel events get port and
        // channel 0.
        const BYTE bPort = pEvent->bPort;
        const BYTE bChannel = pEvent->bChannel;
        *pEvent = CNivoEvent(NIVO_AUTOMATION);
        pEvent->automation.lParam = lParam;
        pEvent->automation.fValue = fValue;
        pEvent->bPort = bPort;
        pEvent->bChannel = bChannel;
    }
    // Comes last because each branch above builds a fresh event and would discard a time set
    // earlier. Times before the start become 0.
    pEvent->SetTime(std::max<LONG>(lTime, 0));
    return S_OK;
}

// Stores the line that DrawAutomation paints over the active lane while it is being drawn. The
// preview stays off when no lane is active, even if bOn is set. Only the heights are clamped to
// the lane; the x positions are kept as given. Nothing is invalidated here.
void CArrangeViewBase::SetLinePreview(BOOL bOn, int x1, int y1, int x2, int y2)
{
    RECT rc;
    GetActiveAutomationRect(&rc);
    m_bLinePreview = bOn && rc.top >= 0;
    if (m_bLinePreview)
    {
        m_ptLine1 = CPoint(x1, std::clamp<int>(y1, rc.top, rc.bottom));
        m_ptLine2 = CPoint(x2, std::clamp<int>(y2, rc.top, rc.bottom));
    }
}

// A missing lane or pattern gives 1, which is a success code to SUCCEEDED, so callers must compare
// with S_OK before they use the pattern. The container id is optional and is not reset when
// nothing is found.
HRESULT CArrangeViewBase::GetActiveAutomation(CPattern** ppPattern, short* pnContainerId)
{
    if (!ppPattern)
        return E_INVALIDARG;
    *ppPattern = nullptr;
    if (m_nActiveAutomationLane < 0)
        return 1;
    CPattern* pAutomation = GetLaneAutomation(m_nActiveAutomationLane, pnContainerId);
    if (!pAutomation)
        return 1;
    *ppPattern = pAutomation;
    return S_OK;
}

void CArrangeViewBase::InvalidateActiveAutomation()
{
    RECT rc;
    GetActiveAutomationRect(&rc);
    // The window handle is tested first because there is nothing to repaint before the window
    // exists or after it is gone.
    if (m_hWnd && rc.top >= 0)
        InvalidateRect(&rc, FALSE);
}

BOOL CArrangeViewBase::IsActiveLaneAssigned()
{
    CPattern* pAutomation = nullptr;
    short nId = -1;
    if (GetActiveAutomation(&pAutomation, &nId) != S_OK || !pAutomation)
        return FALSE;
    LONG lKind, lParam;
    GetLaneSetting(pAutomation, nId, &lKind, &lParam);
    return !(lKind == kMidiLaneKind && lParam == kUnassigned);
}

// Tests the lane under the point by its automation rectangle alone, so a lane can pass although it
// has no pattern. PtInRect leaves out the right and bottom edges.
BOOL CArrangeViewBase::IsInAutomationArea(POINT pt)
{
    const int nLane = LaneAtY(pt.y);
    if (nLane < 0 || nLane >= GetLaneCount())
        return FALSE;
    CRect rc;
    GetAutomationRect(&rc, nLane);
    return rc.top >= 0 && !rc.IsRectEmpty() && rc.PtInRect(pt);
}

short CArrangeViewBase::GetContainerIdAtPoint(CPoint pt)
{
    return GetLaneContainerId(LaneAtY(pt.y));
}

CPattern* CArrangeViewBase::GetAutomationAtPoint(CPoint pt, int)
{
    return GetLaneAutomation(LaneAtY(pt.y), nullptr);
}

// The common way from a lane index to its automation: lane to container id, container id to
// pattern. An id of -1 means that the lane has no container. The id is written only after the
// model's lookup succeeded, so callers preset it, and the returned pattern must still be checked
// for null.
CPattern* CArrangeViewBase::GetLaneAutomation(int nLane, short* pnContainerId)
{
    CMidiDoc* pModel = GetModel();
    const short nId = GetLaneContainerId(nLane);
    if (!pModel || nId == -1)
        return nullptr;
    CPattern* pAutomation = nullptr;
    if (FAILED(pModel->GetContainerAutomation(nId, &pAutomation, nullptr)))
        return nullptr;
    if (pnContainerId)
        *pnContainerId = nId;
    return pAutomation;
}

// Appends to the vector without clearing it first.
void CArrangeViewBase::CollectLanesWithSelectedAutomation(std::vector<short>* pIds)
{
    const int nLanes = GetLaneCount();
    for (int i = 0; i < nLanes; ++i)
    {
        short nId = -1;
        CPattern* pAutomation = GetLaneAutomation(i, &nId);
        if (!pAutomation)
            continue;
        for (int e = 0; e < pAutomation->GetEventCount(); ++e)
        {
            CNivoEvent event;
            if (pAutomation->CopyEventAt(e, &event) == S_OK && event.IsSelected())
            {
                pIds->push_back(nId);
                // One selected event is enough. Leaving the loop here also keeps the lane's id
                // from being added once per selected event.
                break;
            }
        }
    }
}

// Selects the shown events whose bar, not just their top, meets the rectangle. Without bToggle the
// selection becomes exactly what the rectangle meets among the shown events. With bToggle each
// event flips when the lasso starts or stops meeting it, so the previous rectangle must be the one
// passed in the call before.
void CArrangeViewBase::LassoLaneAutomation(int nLane, const CRect& rc, const CRect& previous, BOOL bHadPrevious, BOOL bToggle)
{
    short nId = -1;
    CPattern* pAutomation = GetLaneAutomation(nLane, &nId);
    if (!pAutomation || pAutomation->GetEventCount() == 0)
        return;
    LONG lKind = 0, lParam = 0;
    GetLaneSetting(pAutomation, nId, &lKind, &lParam);
    LONG lShown = NIVO_AUTOMATION;
    // Translates the setting into the event kind to look for. NIVO_NOTE stands for an unassigned
    // lane here and leads to no selection.
    if (lKind == kMidiLaneKind)
        lShown = lParam <= 127 ? NIVO_CONTROLLER : (lParam == kWheelLane ? NIVO_WHEEL : NIVO_NOTE);
    CRect rcLane;
    GetAutomationRect(&rcLane, nLane);
    if (rcLane.top < 0 || rcLane.IsRectEmpty())
        return;
    const int T = rcLane.top, B = rcLane.bottom;
    const LONG lOrigin = GetScrollPos();
    // Compares in ticks horizontally and in pixels vertically, with the edges included on both
    // axes. The scroll position is added because the rectangle's x counts from the visible start
    // of the arrangement.
    auto meets = [&](const CRect& r, LONG lTime, int y1, int y2) {
        return lTime >= lOrigin + PixelsToTicks(r.left) && lTime <= lOrigin + PixelsToTicks(r.right) && y1 <= r.bottom &&
               y2 >= r.top;
    };
    for (int i = pAutomation->GetEventCount() - 1; i >= 0; --i)
    {
        CNivoEvent e;
        if (pAutomation->CopyEventAt(i, &e) != S_OK || e.GetKind() != lShown)
            continue;
        int y1 = 0, y2 = 0;
        if (lShown == NIVO_CONTROLLER)
        {
            if (e.controller.bNumber != lParam)
                continue;
            // Controller bars stand on the bottom edge. In a lane 100 pixels high, value 64 gives
            // 6400/127 = 50, so the bar covers the lower 50 pixels. Multiplying before dividing
            // keeps the integer division from cutting the value to 0.
            y1 = B - e.controller.bValue * (B - T) / 127;
            y2 = B;
        }
        else if (lShown == NIVO_WHEEL)
        {
            const int y = B - (e.wheel.nValue + 8192) * (B - T) / 16384;
            // A wheel bar reaches from the middle to its value, upwards or downwards, so the two
            // ends have to be sorted. In a lane from 100 to 200, the value 4096 lies at 200 - 75 =
            // 125 and the bar covers 125 to 150.
            y1 = std::min(y, (T + B) / 2);
            y2 = std::max(y, (T + B) / 2);
        }
        else if (lShown == NIVO_AUTOMATION)
        {
            if (e.automation.lParam != lParam)
                continue;
            y1 = B - static_cast<int>((B - T) * e.automation.fValue);
            y2 = B;
        }
        else
            continue;  // a note lane shows no events
        const BOOL bNow = meets(rc, e.GetTime(), y1, y2);
        BOOL bSelected = bNow;
        if (bToggle)
        {
            // Only a change of state since the last call counts. If the lasso grows over an event,
            // it flips once and stays so while still covered; when the lasso withdraws, it flips
            // back. Flipping on every call would make the selection flicker during the drag.
            const BOOL bBefore = bHadPrevious && meets(previous, e.GetTime(), y1, y2);
            if (bBefore == bNow)
                continue;
            bSelected = !e.IsSelected();
        }
        // Both sides are reduced to true or false before they are compared, since a BOOL may hold
        // any nonzero value. Events already in the wanted state are not written back.
        if ((e.IsSelected() != FALSE) == (bSelected != FALSE))
            continue;
        e.SetSelected(bSelected);
        // Selection changes pass no undo step, unlike the changes in ReassignAutomation.
        pAutomation->ChangeEvent(i, e, FALSE, nullptr);
    }
}

// Returns the index of the parameter event whose step lies under the point, or -1. The pattern is
// handed out only on a hit. In lanes that show a controller or the wheel nothing is hit, because
// only NIVO_AUTOMATION events are considered.
int CArrangeViewBase::GetAutomationEventAtPoint(CPoint pt, int nTolerance, CPattern** ppPattern)
{
    const int nLane = LaneAtY(pt.y);
    if (nLane < 0 || nLane >= GetLaneCount() || !HasAutomationArea(nLane))
        return -1;
    CRect rc;
    GetAutomationRect(&rc, nLane);
    if (rc.top < 0 || rc.IsRectEmpty() || !rc.PtInRect(pt))
        return -1;
    short nId = -1;
    CPattern* pAutomation = GetLaneAutomation(nLane, &nId);
    if (!pAutomation || pAutomation->GetEventCount() == 0)
        return -1;
    LONG lKind, lParam;
    GetLaneSetting(pAutomation, nId, &lKind, &lParam);
    const LONG lSearch = ClientXToTime(pt.x) + PixelsToTicks(3 * std::max(nTolerance, 0)) / 2;
    int nRight = rc.right;
    // From the last event at or before the search time, backwards: each parameter event's step
    // reaches from its x to the x of the one after it.
    const int nCount = pAutomation->GetEventCount();
    int nLast = -1;
    for (int i = 0; i < nCount; ++i)
    {
        CNivoEvent event;
        // Stopping at the first later event relies on the pattern keeping its events in order of
        // time.
        if (pAutomation->CopyEventAt(i, &event) != S_OK || event.GetTime() > lSearch)
            break;
        nLast = i;
    }
    for (int i = nLast; i >= 0; --i)
    {
        CNivoEvent event;
        if (pAutomation->CopyEventAt(i, &event) != S_OK)
            return -1;
        if (event.GetKind() != NIVO_AUTOMATION || !ShowsEvent(lKind, lParam, event))
            continue;
        const float fValue = event.automation.fValue;
        const int x = TimeToClientX(event.GetTime());
        const int nLevel = rc.bottom - static_cast<int>((rc.bottom - rc.top) * std::clamp(fValue, 0.0f, 1.0f));
        // The hit area is the filled step from the event's level down to the bottom. In a lane
        // from 100 to 200, the value 0.75 is hit from y = 125 down. The width is at least one
        // pixel, since events that share an x would otherwise leave an empty rectangle.
        CRect rcHit(x, nLevel, std::max(nRight, x + 1), rc.bottom + 1);
        if (rcHit.PtInRect(pt))
        {
            if (ppPattern)
                *ppPattern = pAutomation;
            return i;
        }
        // Only events the lane shows get this far, so events of other parameters in between do not
        // cut a step short.
        nRight = x;
    }
    return -1;
}

// Paints lane by lane from the top visible one: first the stored envelope, then the take being
// recorded, and after all lanes the line preview, so that the preview lies on top.
void CArrangeViewBase::DrawAutomation(CDC* pDC)
{
    const int nLanes = GetLaneCount();
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!m_bOverlaysMade)
    {
        // The overlays are created once and kept for later paints: the first fills ordinary steps,
        // the second selected ones and the third the stretch after the last event. If one cannot
        // be created, nothing is drawn and the next paint tries again.
        m_bOverlaysMade = m_overlays[0].Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 60, GetSkinColor(45)) &&
                          m_overlays[1].Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 60, GetSkinColor(46)) &&
                          m_overlays[2].Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 80, GetSkinColor(47));
        if (!m_bOverlaysMade)
            return;
    }
    // The MIDI recorder has automation targets only while it records into the arrangement.
    CTransport* pTransport = GetTransport();
    auto* pRecorder = pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
    if (pRecorder && (!pRecorder->IsRecording() || pRecorder->GetMode() != CRecorder::kArrangement))
        pRecorder = nullptr;
    for (int nLane = GetTopLane(); nLane < nLanes; ++nLane)
    {
        if (!HasAutomationArea(nLane))
            continue;
        CRect rc;
        GetAutomationRect(&rc, nLane);
        if (rc.top < 0 || rc.IsRectEmpty())
            continue;
        // Lanes follow each other downwards, so once one starts below the client area the rest
        // cannot be visible either.
        if (rc.top >= rcClient.bottom)
            break;
        short nId = -1;
        CPattern* pAutomation = GetLaneAutomation(nLane, &nId);
        if (!pAutomation)
            continue;
        DrawEnvelope(pDC, pAutomation, nId, rc);
        // While the MIDI recorder records into the lane's automation, what it recorded since its
        // last merge is drawn over the lane's own envelope, with the lane's setting.
        if (pRecorder && pRecorder->CopyAutomationTake(nId, &m_recordedTake) == S_OK && !m_recordedTake.empty())
        {
            LONG lKind, lParam;
            GetLaneSetting(pAutomation, nId, &lKind, &lParam);
            const int nTaken = static_cast<int>(m_recordedTake.size());
            // The same step drawing serves both sources: the callback reads from the copied take
            // here and from the pattern in DrawEnvelope. The size is taken beforehand and the copy
            // does not change while it is drawn.
            DrawEnvelopeSteps(pDC, lKind, lParam, rc, [this, nTaken](int i, CNivoEvent* pEvent) {
                if (i >= nTaken)
                    return false;
                *pEvent = m_recordedTake[static_cast<size_t>(i)];
                return true;
            });
        }
    }
    // The buffer is a member shared by all lanes of one paint. It is emptied here so that no
    // recorded events are held between paints.
    m_recordedTake.clear();
    if (m_bLinePreview)
    {
        RECT rcActive;
        GetActiveAutomationRect(&rcActive);
        CPattern* pAutomation = nullptr;
        short nId = -1;
        LONG lKind = kMidiLaneKind, lParam = kUnassigned;
        if (GetActiveAutomation(&pAutomation, &nId) == S_OK)
            GetLaneSetting(pAutomation, nId, &lKind, &lParam);
        // The preview is filled down to the line where the lane's values rest: the middle for a
        // wheel lane, the bottom for others. The first and last polygon points lie on it, which
        // closes the shape below the drawn line.
        const int b = YOfValue(lKind == kMidiLaneKind && lParam == kWheelLane ? 0.5f : 0.0f);
        POINT pts[4] = {{m_ptLine1.x, b}, {m_ptLine1.x, m_ptLine1.y}, {m_ptLine2.x, m_ptLine2.y}, {m_ptLine2.x, b}};
        CBrush brush(RGB(127, 127, 127));
        CPen pen(PS_SOLID, 1, RGB(96, 96, 96));
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        CPen* pOldPen = pDC->SelectObject(&pen);
        pDC->Polygon(pts, 4);
        // The old pen and brush must be back in the device context before the local ones are
        // destroyed at the end of the block, as GDI objects must not be deleted while selected.
        pDC->SelectObject(pOldPen);
        pDC->SelectObject(pOldBrush);
    }
}

void CArrangeViewBase::DrawEnvelope(CDC* pDC, CPattern* pAutomation, short nContainerId, const CRect& rc)
{
    LONG lKind, lParam;
    GetLaneSetting(pAutomation, nContainerId, &lKind, &lParam);
    const int nCount = pAutomation->GetEventCount();
    DrawEnvelopeSteps(pDC, lKind, lParam, rc, [pAutomation, nCount](int i, CNivoEvent* pEvent) {
        // A failed copy ends the envelope at that event, just like the end of the list.
        return i < nCount && pAutomation->CopyEventAt(i, pEvent) == S_OK;
    });
}

// Walks the events in order and holds the level of the last one shown. Each new event closes the
// step before it, so a step is painted only when its right end is known, and the last one is
// painted after the loop. The callback returns false to end the walk, and the events must come in
// order of time.
template <class FetchEvent>
void CArrangeViewBase::DrawEnvelopeSteps(CDC* pDC, LONG lKind, LONG lParam, const CRect& rc, FetchEvent fetch)
{
    const bool bWheel = lKind == kMidiLaneKind && lParam == kWheelLane;
    const bool bUnassigned = lKind == kMidiLaneKind && lParam == kUnassigned;
    const int nMiddle = (rc.top + rc.bottom) / 2;
    int nLevel = bWheel ? nMiddle : rc.bottom;
    // The baseline lies 4 pixels below the lane's bottom so that a value of 0 still leaves a
    // visible strip. Wheel steps are measured from the middle and vanish at rest; their tail gets
    // one extra pixel so that it still shows as a line.
    const int nBaseline = bWheel ? nMiddle : rc.bottom + 4;
    const int nTailBaseline = bWheel ? nMiddle + 1 : rc.bottom + 4;
    const int h = rc.bottom - rc.top;
    int xPrevious = rc.left;
    bool bPreviousSelected = false;
    bool bAny = false;
    HDC hdc = pDC->GetSafeHdc();
    CNivoEvent event;
    for (int i = 0; fetch(i, &event); ++i)
    {
        const bool bCounts = ShowsEvent(lKind, lParam, event) || (bUnassigned && event.GetKind() == NIVO_NOTE);
        if (!bCounts)
            continue;
        // Events scrolled out to the left all land on rc.left. Their steps have no width and are
        // not painted, but the level they set can still carry into the first visible step.
        const int x = std::clamp(TimeToClientX(event.GetTime()), rc.left, rc.right);
        if (bAny && x == xPrevious && bPreviousSelected)
            continue;
        int nEventLevel = nLevel;
        if (event.GetKind() == NIVO_CONTROLLER)
            nEventLevel = rc.bottom - event.controller.bValue * h / 127;
        else if (event.GetKind() == NIVO_WHEEL)
        {
            const SHORT nValue = event.wheel.nValue;
            nEventLevel = rc.bottom - h * (nValue + 8192) / 16384;
        }
        else if (event.GetKind() == NIVO_AUTOMATION)
        {
            const float fValue = event.automation.fValue;
            nEventLevel = rc.bottom - static_cast<int>(h * std::clamp(fValue, 0.0f, 1.0f));
        }
        // The step the previous event opened closes here.
        CRect rcStep(xPrevious, std::min(nLevel, nBaseline), x, std::max(nLevel, nBaseline));
        if (!rcStep.IsRectEmpty())
            m_overlays[bPreviousSelected ? 1 : 0].Fill(hdc, &rcStep);
        if (nLevel == rc.bottom)
            pDC->FillSolidRect(xPrevious, rc.bottom, 1, nBaseline - rc.bottom, GetSkinColor(48));
        // In an unassigned lane notes split the strip into steps and can show as selected, but
        // they carry no level, so the strip stays at the bottom.
        if (!bUnassigned || event.GetKind() != NIVO_NOTE)
            nLevel = nEventLevel;
        xPrevious = x;
        bPreviousSelected = event.IsSelected() != FALSE;
        bAny = true;
    }
    // The last value holds up to the right edge. If the lane showed no event at all, this is the
    // whole envelope, at the resting level and in the third overlay.
    CRect rcTail(bAny ? xPrevious : 0, std::min(nLevel, nTailBaseline), rc.right, std::max(nLevel, nTailBaseline));
    if (!rcTail.IsRectEmpty())
        m_overlays[bAny && bPreviousSelected ? 1 : 2].Fill(hdc, &rcTail);
}

// Resolves a container id by trying tracks, then aux buses, then main buses, and returns the first
// match. Main buses are reached by index, so their ids have to be compared one by one.
CControlParamSet* CArrangeViewBase::GetContainerObject(short nContainerId)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || nContainerId < 0)
        return nullptr;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(pModel->GetTrack(nContainerId, &pTrack)) && pTrack)
        return pTrack;
    IBus* pBus = nullptr;
    if (SUCCEEDED(pModel->GetAuxBus(nContainerId, &pBus)) && pBus)
        return pBus->GetParamSet();
    // The pointer is reset after each round so that a call that succeeds without delivering a bus
    // ends the loop instead of testing the previous bus again.
    for (int i = 0; SUCCEEDED(pModel->GetMainBusByIndex(i, &pBus)) && pBus; ++i, pBus = nullptr)
        if (CControlParamSet* pSet = pBus->GetParamSet())
            if (pBus->GetId() == nContainerId)
                return pSet;
    return nullptr;
}

// Returns TRUE only if the pattern really holds events of what the lane is set to show. Once pText
// is valid it carries the default text from the start, so a FALSE result still leaves something to
// display.
BOOL CArrangeViewBase::GetAutomationLaneName(short nContainerId, CPattern* pAutomation, CString* pText)
{
    if (!pText)
        return FALSE;
    *pText = LoadResString(16582);
    CControlParamSet* pContainer = GetContainerObject(nContainerId);
    if (!pContainer || !pAutomation)
        return FALSE;
    std::set<LONG> params;
    std::set<LONG> controllers;
    std::set<LONG> kinds;
    if (FAILED(pAutomation->CollectAutomationParams(&params)) || FAILED(pAutomation->CollectControllerNumbers(&controllers)) ||
        FAILED(pAutomation->CollectEventKinds(&kinds)))
        return FALSE;
    LONG lKind = 0;
    LONG lParam = 0;
    GetLaneSetting(pAutomation, nContainerId, &lKind, &lParam);
    if (lKind == kMidiLaneKind)
    {
        if (lParam == kWheelLane)
        {
            if (!kinds.count(NIVO_WHEEL))
                return FALSE;
            *pText = LoadResString(16464);
            return TRUE;
        }
        if (lParam < 0 || lParam > 127 || !controllers.count(lParam))
            return FALSE;
        CString strName;
        if (FAILED(GetControllerName(static_cast<int>(lParam), &strName, GetModel())))
            return FALSE;
        *pText = strName;
        return TRUE;
    }
    if (!params.count(lParam))
        return FALSE;
    CString strLabel;
    // A parameter without a label keeps the default text and still counts as found.
    if (SUCCEEDED(pContainer->GetParamLabel(static_cast<DWORD>(lParam), &strLabel)) && !strLabel.IsEmpty())
        *pText = strLabel;
    return TRUE;
}

namespace
{
// The display name of an event kind and parameter as a lane shows it: a controller's name,
// "Wheel", or the container's label of the parameter (empty when it has none).
HRESULT NameOfTarget(CControlParamSet* pContainer, CMidiDoc* pModel, LONG lKind, LONG lParam, CString* pText)
{
    pText->Empty();
    // lKind is an event kind here (NIVO_CONTROLLER and so on), not the lane kind that
    // GetLaneSetting delivers. The two must not be mixed up.
    if (lKind == NIVO_CONTROLLER)
        return GetControllerName(static_cast<int>(lParam), pText, pModel);
    if (lKind == NIVO_WHEEL)
    {
        *pText = LoadResString(16464);
        return S_OK;
    }
    return pContainer->GetParamLabel(static_cast<DWORD>(lParam), pText);
}

bool IsOfTarget(const CNivoEvent& event, LONG lKind, LONG lParam)
{
    if (event.GetKind() != lKind)
        return false;
    if (lKind == NIVO_CONTROLLER)
        return event.controller.bNumber == lParam;
    if (lKind == NIVO_AUTOMATION)
        return event.automation.lParam == lParam;
    // There is a single wheel target, so its parameter is ignored.
    return lKind == NIVO_WHEEL;
}
}

// Applies the new lane setting at once and hands the step to the command, which then owns it. If
// either part fails, the step is taken back and deleted here, so the caller has nothing to release
// for it.
HRESULT CArrangeViewBase::AddLaneSettingStep(CCommand* pCommand, CPattern* pAutomation, short nTarget, LONG lKind,
                                             LONG lParam)
{
    auto* pLane = new (std::nothrow) CUndoSetLaneStep(pAutomation, nTarget, lKind, lParam);
    if (!pLane)
        return E_OUTOFMEMORY;
    HRESULT hr = pLane->Do();
    if (SUCCEEDED(hr))
        hr = pCommand->AddSubCommand(pLane);
    if (FAILED(hr))
    {
        pLane->Undo();
        delete pLane;
    }
    return hr;
}

// Turns all events of one target into events of another and switches the lane to it, as one
// undoable command. The old and new kinds are event kinds, while lNewLaneKind is the lane's own
// kind. lNewParam serves both as event parameter and as lane parameter, so a change to the wheel
// needs 129 there for the lane to show it. Events that already belong to the new target stay as
// they are.
HRESULT CArrangeViewBase::ReassignAutomation(CPattern* pAutomation, CControlParamSet* pContainer, short nLaneTarget,
                                             LONG lOldParam, LONG lNewParam, LONG lOldKind, LONG lNewKind,
                                             LONG lNewLaneKind)
{
    if (!pContainer || !pAutomation)
        return E_POINTER;
    if (lOldParam == lNewParam && lOldKind == lNewKind)
        return 1;
    CMidiDoc* pModel = GetModel();
    CString strOld;
    // The old name is used only in the command's label, so a failure falls back to the default
    // text. An unknown new target ends the call below, before a command is opened or an event
    // touched.
    if (FAILED(NameOfTarget(pContainer, pModel, lOldKind, lOldParam, &strOld)) || strOld.IsEmpty())
        strOld = LoadResString(16582);
    CString strNew;
    HRESULT hr = NameOfTarget(pContainer, pModel, lNewKind, lNewParam, &strNew);
    if (FAILED(hr))
        return hr;
    if (strNew.IsEmpty())
        strNew = LoadResString(16582);
    CString strLabel;
    strLabel.Format(LoadResString(16643), strOld.GetString(), strNew.GetString());
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pModel, strLabel, 0x80)) || !pCommand)
        return E_FAIL;
    auto* pMulti = new (std::nothrow) CUndoMultiStep();
    hr = pMulti ? S_OK : E_OUTOFMEMORY;
    for (int i = 0; SUCCEEDED(hr) && i < pAutomation->GetEventCount(); ++i)
    {
        CNivoEvent old;
        hr = pAutomation->CopyEventAt(i, &old);
        // A failed copy also passes through this continue; the loop condition then sees hr and
        // stops.
        if (FAILED(hr) || !IsOfTarget(old, lOldKind, lOldParam))
            continue;
        CNivoEvent changed(lNewKind);
        changed.SetTime(old.GetTime());
        if (lNewKind == NIVO_CONTROLLER)
            changed.controller.bNumber = static_cast<BYTE>(lNewParam);
        else if (lNewKind == NIVO_AUTOMATION)
            changed.automation.lParam = lNewParam;
        // The value is carried over only after kind and number are set, since the two kinds may
        // store it on different scales, such as 0 to 127 against 0 to 1.
        changed.ConvertValueFrom(old);
        hr = pAutomation->ChangeEvent(i, changed, TRUE, pMulti);
    }
    if (SUCCEEDED(hr))
    {
        hr = pCommand->AddSubCommand(pMulti);
        // The multi step belongs to this method until the command has accepted it. After that the
        // command's own cancel below covers it, and cancelling it here as well would release it
        // twice.
        if (FAILED(hr))
            pMulti->CancelAndDelete();
    }
    else if (pMulti)
        pMulti->CancelAndDelete();
    // The lane takes its new setting only when every change succeeded, as a step of the same
    // command, so that undo brings back events and lane together.
    if (SUCCEEDED(hr))
        hr = AddLaneSettingStep(pCommand, pAutomation, nLaneTarget, lNewLaneKind, lNewParam);
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    Invalidate(FALSE);
    // Other success codes are reduced to S_OK, so that a result of 1 means only that old and new
    // target were the same.
    return FAILED(hr) ? hr : S_OK;
}
