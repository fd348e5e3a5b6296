// CAutomationTool: the gestures of painting, erasing and drawing straight lines of automation.

#include "CAutomationTool.h"

#include "CAutomationToolHandler.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CToolView.h"
#include "CUndoMultiStep.h"
#include "ResStrings.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Turns a press, drag and release of the mouse into inserted and cleared automation events that
// are undone together. A press opens a command and a step list in BeginGesture, moves add to the
// list through PaintFree or PaintOnGrid, and EndGesture writes the rest and submits the command.
// Each painting call starts from the last time and value, which serve as the anchor for the next
// stretch. A failed result sent through FinishCommand takes the whole gesture back. The lane and
// its pattern are fixed at the press and dropped when the gesture ends.
constexpr UINT kIdsDrawAutomation = 16807;
constexpr UINT kIdsEraseAutomation = 16806;
constexpr int kCommandHint = 258;

float Clamp01(float f)
{
    return std::clamp(f, 0.0f, 1.0f);
}
}

CAutomationTool::CAutomationTool(CMidiDoc* pModel, CToolView* pView, CAutomationToolHandler* pHandler)
    : CMouseTool(pView, LoadToolCursor(u"AUTOMATIONPAINT")), m_pHandler(pHandler), m_pModel(pModel)
{
    m_hEraseCursor = LoadToolCursor(u"ERASE");
}

CAutomationTool::~CAutomationTool()
{
    // A gesture still open when the view goes takes back what it did.
    if (m_pSteps)
        m_pSteps->CancelAndDelete();
    if (m_pCommand)
        m_pCommand->CancelAndDelete();
    if (m_hEraseCursor)
        ::DestroyCursor(m_hEraseCursor);
}

LONG CAutomationTool::TimeUnderX(int x) const
{
    // A pointer left of the beginning counts as time 0, so the painting code gets no negative
    // time.
    return std::max<LONG>(0, ClientToViewX(x));
}

int CAutomationTool::OnSetCursor(HWND, UINT, UINT)
{
    ::SetCursor(m_bPaintMode ? m_hCursor : m_hEraseCursor);
    return 1;
}

int CAutomationTool::OnLButtonDblClk(UINT nFlags, int x, int y)
{
    return CMouseTool::OnLButtonDblClk(nFlags, x, y);
}

int CAutomationTool::ResetPositions(UINT nFlags, int x, int y)
{
    CMouseTool::ResetPositions(nFlags, x, y);
    return 1;
}

int CAutomationTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    // An erase gesture still open from the other button is closed before this press is considered.
    // This must come before the paint mode is set, since m_bPaintMode tells EndGesture whether to
    // insert points.
    if (m_nState != 0 && !m_bPaintMode)
        EndGesture(nFlags, x, y);
    if (!m_pHandler || !m_pHandler->IsInAutomationArea(POINT{x, y}))
        return 0;
    CMouseTool::OnLButtonDown(nFlags, x, y);
    m_bPaintMode = TRUE;
    if (CMvCommand::IsOpen())
        return 0;
    return BeginGesture(nFlags, x, y);
}

int CAutomationTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    if (m_nState != 0 && m_bPaintMode)
        EndGesture(nFlags, x, y);
    if (CMvCommand::IsOpen())
        return 0;
    if (!m_pHandler || !m_pHandler->IsInAutomationArea(POINT{x, y}))
        return 0;
    CMouseTool::OnRButtonDown(nFlags, x, y);
    if (m_hEraseCursor)
        ::SetCursor(m_hEraseCursor);
    // Set after the EndGesture call above, because that call ends in RestorePaintMode, which turns
    // the paint mode back on.
    m_bPaintMode = FALSE;
    return BeginGesture(nFlags, x, y);
}

int CAutomationTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    // A button closes the gesture it opened: state tells that one is open and m_bPaintMode which
    // button began it.
    if (m_nState != 0 && m_bPaintMode)
    {
        EndGesture(nFlags, x, y);
        CMouseTool::OnLButtonUp(nFlags, x, y);
        return 1;
    }
    return CMouseTool::OnLButtonUp(nFlags, x, y);
}

int CAutomationTool::OnRButtonUp(UINT nFlags, int x, int y)
{
    if (m_nState != 0 && !m_bPaintMode)
    {
        EndGesture(nFlags, x, y);
        CMouseTool::OnRButtonUp(nFlags, x, y);
    }
    return 1;
}

int CAutomationTool::BeginGesture(UINT nFlags, int x, int y)
{
    if (!m_pHandler || !m_pHandler->IsActiveLaneAssigned())
        return 0;
    if (m_nState != 0)
        EndGesture(nFlags, x, y);
    // The lane is taken once, at the press, so the events keep its id even if the pointer later
    // moves over another lane.
    m_nLaneId = m_pHandler->ContainerIdAtY(y);
    CPattern* pAutomation = nullptr;
    if (!m_pModel || m_pHandler->GetActiveAutomation(&pAutomation, nullptr) != S_OK || !pAutomation ||
        CMvCommand::IsOpen())
    {
        m_nLaneId = -1;
        return 0;
    }
    m_pAutomation = pAutomation;
    m_nState = 1;
    if (m_pView)
        m_pView->SetCapturingTool(this);
    BeginCapture();
    const CString strLabel = LoadResString(m_bPaintMode ? kIdsDrawAutomation : kIdsEraseAutomation);
    m_pSteps = new (std::nothrow) CUndoMultiStep();
    // The step list and the command are needed together. If either is missing, the capture, the
    // capturing-tool role, the state and the lane id are all put back, and the press has no effect
    // on the automation.
    if (!m_pSteps || FAILED(CMvCommand::Open(&m_pCommand, m_pModel, strLabel, kCommandHint)) || !m_pCommand)
    {
        delete m_pSteps;
        m_pSteps = nullptr;
        m_pCommand = nullptr;
        m_nState = 0;
        EndCapture();
        if (m_pView && IsViewCapturingTool())
            m_pView->SetCapturingTool(nullptr);
        m_nLaneId = -1;
        return 0;
    }
    m_lStartTime = m_lLastTime = TimeUnderX(x);
    m_fStartValue = m_fLastValue = m_pHandler->ValueAtY(y);
    // With Shift held nothing is written yet; the time and value just stored become the start of
    // the straight line.
    if (!(nFlags & MK_SHIFT))
    {
        // A failure here is kept and cancels the gesture at its end.
        if (m_pHandler->GetGridTicks() < 2)
            WritePoint(x, y);
        else
            PaintOnGrid(x, y);
    }
    return 1;
}

HRESULT CAutomationTool::MakeFilter(CNivoEvent* pFilter)
{
    // Value and time are placeholders here; the event serves to give ClearRange the kind that the
    // lane shows.
    return m_pHandler->SetEventValue(pFilter, 0.0f, m_nLaneId, 0);
}

HRESULT CAutomationTool::InsertPoint(LONG lTime, float fValue)
{
    CNivoEvent event;
    HRESULT hr = m_pHandler->SetEventValue(&event, Clamp01(fValue), m_nLaneId, std::max<LONG>(lTime, 0));
    if (FAILED(hr))
        return hr;
    // Passing the step list records the insertion there, so cancelling the list can take the point
    // back.
    return m_pAutomation->InsertEvent(event, TRUE, m_pSteps, TRUE, nullptr);
}

HRESULT CAutomationTool::WritePoint(int x, int y)
{
    if (!m_pHandler || !m_pCommand || !m_pSteps || !m_pAutomation)
        return E_UNEXPECTED;
    // Erasing inserts nothing; 1 counts as success, so callers testing with FAILED carry on.
    if (!m_bPaintMode)
        return 1;
    const LONG t = TimeUnderX(x);
    const float v = m_pHandler->ValueAtY(y);
    CNivoEvent event;
    HRESULT hr = m_pHandler->SetEventValue(&event, v, m_nLaneId, t);
    if (SUCCEEDED(hr))
        hr = m_pAutomation->InsertEvent(event, TRUE, m_pSteps, TRUE, nullptr);
    if (FAILED(hr))
        return hr;
    // The anchor moves after the insertion has succeeded, so a failed write leaves the next
    // stretch starting from the old point.
    m_fLastValue = v;
    m_lLastTime = t;
    ShowValue(event);
    return 0;
}

HRESULT CAutomationTool::PaintFree(int x, int y)
{
    if (m_nState != 2 || !m_pHandler || !m_pAutomation || !m_pSteps)
        return E_UNEXPECTED;
    const LONG T = TimeUnderX(x);
    const LONG L = m_lLastTime;
    const float V0 = m_fLastValue;
    const float V1 = m_pHandler->ValueAtY(y);
    POINT ptAfter{x, y};
    // Going right after a Shift preview, the line's starting point is written at the end, as a
    // press with Shift wrote none. Its position must be fetched now, because the loop below
    // changes the members that GetLastPointClient reads.
    if (m_bLinePending && T > L)
        ptAfter = GetLastPointClient();
    CNivoEvent filter;
    HRESULT hr = MakeFilter(&filter);
    if (FAILED(hr))
        return hr;
    if (L < T)
    {
        // The range starts one tick past the anchor, so the point written there stays.
        hr = m_pAutomation->ClearRange(L + 1, T, &filter, TRUE, m_pSteps);
        if (FAILED(hr))
            return hr;
        // Points lie every 50 ticks on the line from the old anchor to the pointer. From 100 at
        // 0.2 to 300 at 0.6 they are 150 at 0.3, 200 at 0.4, 250 at 0.5 and 300 at 0.6. A move
        // shorter than 50 ticks writes none and leaves the anchor, so the next move covers it
        // again.
        for (LONG f = L + kPointSpacing; m_bPaintMode && f <= T; f += kPointSpacing)
        {
            const float fValue = Clamp01(V0 + (V1 - V0) * static_cast<float>(f - L) / static_cast<float>(T - L));
            // Comparing with the last written value leaves out points that would repeat it. L, V0
            // and V1 are local copies, so moving the anchor in the loop does not bend the line.
            if (std::fabs(m_fLastValue - fValue) > kMinValueChange)
            {
                hr = InsertPoint(f, fValue);
                if (FAILED(hr))
                    return hr;
                m_lLastTime = f;
                m_fLastValue = fValue;
            }
        }
    }
    else
    {
        // Mirror of the rightward case. With T equal to L the range is empty, running from T to T
        // - 1, and the loop inserts nothing.
        hr = m_pAutomation->ClearRange(T, L - 1, &filter, TRUE, m_pSteps);
        if (FAILED(hr))
            return hr;
        for (LONG h = L - kPointSpacing; m_bPaintMode && h >= T && T != L; h -= kPointSpacing)
        {
            const float fValue = Clamp01(V0 + (V1 - V0) * static_cast<float>(h - L) / static_cast<float>(T - L));
            if (std::fabs(m_fLastValue - fValue) > kMinValueChange)
            {
                hr = InsertPoint(std::max<LONG>(h, 0), fValue);
                if (FAILED(hr))
                    return hr;
                m_lLastTime = std::max<LONG>(h, 0);
                m_fLastValue = fValue;
            }
        }
    }
    if (!m_bPaintMode)
        m_lLastTime = T;  // erasing follows the pointer
    if (m_bLinePending)
    {
        hr = WritePoint(ptAfter.x, ptAfter.y);
        m_bLinePending = FALSE;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CAutomationTool::PaintOnGrid(int x, int y)
{
    if (!m_pHandler || !m_pView || !m_pAutomation || !m_pSteps)
        return E_UNEXPECTED;
    const LONG T = TimeUnderX(std::max(x, 0));
    const LONG L = m_lLastTime;
    // After a Shift preview both ends are snapped with mode 1, the same mode the preview line
    // uses; otherwise the start takes mode 0 and the end mode 2.
    const int g = m_bLinePending ? 1 : 2;
    const int nStartFlag = g & 1;
    const float fPointer = m_pHandler->ValueAtY(y);
    LONG lStart, lEnd;
    float fFrom, fTo;
    const bool bRight = T > L;
    if (bRight)
    {
        lStart = m_pView->SnapTime(static_cast<int>(L), nStartFlag);
        // The end is inclusive, one tick before the snapped time: a snapped 480 gives 479, so an
        // event at 480 itself is not cleared.
        lEnd = m_pView->SnapTime(static_cast<int>(T), g) - 1;
        fFrom = m_fLastValue;
        fTo = fPointer;
    }
    else
    {
        lStart = m_pView->SnapTime(static_cast<int>(T), nStartFlag);
        lEnd = m_pView->SnapTime(static_cast<int>(L), g) - 1;
        fFrom = fPointer;
        fTo = m_fLastValue;
    }
    if (!m_pCommand)
        return E_FAIL;
    CNivoEvent filter;
    HRESULT hr = MakeFilter(&filter);
    // Old events go before the new ones are inserted, or the clearing would remove the new ones
    // too. When both ends snap to the same time, lEnd lies below lStart and nothing is cleared.
    if (SUCCEEDED(hr) && lEnd >= lStart)
        hr = m_pAutomation->ClearRange(lStart, lEnd, &filter, TRUE, m_pSteps);
    if (FAILED(hr))
        return hr;
    auto lineAt = [&](LONG t) {
        if (lEnd == lStart)
            return fTo;
        return fFrom + (fTo - fFrom) * static_cast<float>(t - lStart) / static_cast<float>(lEnd - lStart);
    };
    const LONG G = std::max<LONG>(m_pHandler->GetGridTicks(), 1);
    // Each step gets one point at its start, valued at the step's far side in the direction of
    // travel. With lStart 0, lEnd 479, G 120 and a rise from 0 to 1 going right, 0 gets about 0.25
    // and 360 gets 1. Going left, the first step gets the pointer's value. Erasing skips the loop,
    // so just the clearing remains.
    for (LONG o = lStart; m_bPaintMode && o < lEnd; o += G)
    {
        float fValue;
        if (!bRight)
            fValue = o == lStart ? fFrom : lineAt(o);
        else
            fValue = o + G >= lEnd ? fTo : lineAt(o + G);
        hr = InsertPoint(o, Clamp01(fValue));
        if (FAILED(hr))
            return hr;
    }
    // The pointer's own time is kept rather than the snapped one; the next call snaps it again.
    m_lLastTime = T;
    m_fLastValue = fPointer;
    m_bLinePending = FALSE;
    return S_OK;
}

void CAutomationTool::FinishCommand(HRESULT hr)
{
    CMvCommand* pCommand = m_pCommand;
    CUndoMultiStep* pSteps = m_pSteps;
    // The members are cleared before anything else runs, so a second call for the same gesture, as
    // from the catch in EndGesture, finds nothing to finish.
    m_pCommand = nullptr;
    m_pSteps = nullptr;
    if (!pCommand)
    {
        if (pSteps)
            pSteps->CancelAndDelete();
        return;
    }
    // Once added, the steps belong to the command. A failed gesture undoes its steps here before
    // the command itself is cancelled.
    if (SUCCEEDED(hr) && pSteps && pSteps->GetStepCount() > 0)
        hr = pCommand->AddSubCommand(pSteps);
    else if (pSteps)
    {
        if (FAILED(hr))
            pSteps->CancelAndDelete();
        else
            delete pSteps;  // nothing was done
        pSteps = nullptr;
    }
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
    {
        // The command undoes every step it holds: the gesture leaves nothing behind.
        pCommand->CancelAndDelete();
        if (m_pHandler)
            m_pHandler->InvalidateActiveAutomation();
    }
}

int CAutomationTool::EndGesture(UINT nFlags, int x, int y)
{
    HRESULT hr = S_OK;
    try
    {
        if (m_nState == 1)
        {
            EndCapture();
            if (m_pCommand && m_pHandler)
            {
                // The mouse did not drag, so a free point goes where the button went down, not
                // where it came up. This also writes the point that a press with Shift left out.
                if (m_pHandler->GetGridTicks() < 2)
                    hr = WritePoint(m_nStartX, m_nStartY);
                else
                    hr = PaintOnGrid(x, y);
            }
            FinishCommand(hr);
        }
        else if (m_nState == 2 && m_pHandler)
        {
            m_pHandler->SetLinePreview(FALSE, 0, 0, 0, 0);
            const LONG G = m_pHandler->GetGridTicks();
            if (nFlags & MK_SHIFT)
            {
                if (G >= 2 && m_pView)
                {
                    // On a grid both ends of the straight line are snapped, the pointer's end by
                    // way of its client x, which PaintFree and WritePoint convert back to a time.
                    const int t = m_pView->SnapTime(static_cast<int>(TimeUnderX(x)), 1);
                    x = m_pView->ViewXToPixels(std::max(t, 0)) - m_pView->GetScrollOriginXPixels();
                    m_lLastTime = std::max(m_pView->SnapTime(static_cast<int>(m_lLastTime), 1), 0);
                }
                hr = PaintFree(x, y);
                if (SUCCEEDED(hr))
                    hr = WritePoint(x, y);
            }
            else if (G >= 2)
                hr = PaintOnGrid(x, y);
            else
            {
                hr = PaintFree(x, y);
                // PaintFree stops at the last multiple of 50 ticks from the anchor, so the release
                // point is added separately: from 100 to 330 it reaches 300, and this writes 330.
                if (SUCCEEDED(hr))
                    hr = WritePoint(x, y);
            }
            FinishCommand(hr);
            EndCapture();
        }
        else
            FinishCommand(E_ABORT);
    }
    catch (long thrown)
    {
        // Painting calls may throw a long; it is taken as the result code, so a failure code
        // cancels the command like a returned one.
        FinishCommand(static_cast<HRESULT>(thrown));
    }
    m_nState = 0;
    if (IsCapturing())
        EndCapture();
    if (m_pView && IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    RestorePaintMode();
    m_nLaneId = -1;
    m_pAutomation = nullptr;
    return 1;
}

void CAutomationTool::RestorePaintMode()
{
    m_bPaintMode = TRUE;
    m_bLinePending = FALSE;
    // The cursor is changed just while the view's window holds the mouse capture; otherwise the
    // mode is reset without touching it.
    if (m_hCursor && m_pView && m_pView->GetToolWindow() && ::GetCapture() == m_pView->GetToolWindow())
        ::SetCursor(m_hCursor);
}

int CAutomationTool::OnMouseMove(UINT nFlags, int x, int y)
{
    CMouseTool::OnMouseMove(nFlags, x, y);
    if (!m_pHandler)
        return 0;
    if (m_nState == 0 && !m_pHandler->IsInAutomationArea(POINT{x, y}))
        return 0;
    ::SetCursor(m_bPaintMode ? m_hCursor : m_hEraseCursor);
    if (m_nState == 0)
    {
        // Hovering shows the value a press would give without changing the automation. The lane is
        // looked up under the pointer because m_nLaneId is -1 between gestures.
        CNivoEvent event;
        if (SUCCEEDED(m_pHandler->SetEventValue(&event, m_pHandler->ValueAtY(y), m_pHandler->ContainerIdAtY(y), TimeUnderX(x))))
            ShowValue(event);
        return 0;
    }
    if (m_nState == 1)
    {
        // The move that turns the press into a drag paints nothing itself; painting starts with
        // the next move, from the anchor set at the press.
        if (m_bDragging)
            m_nState = 2;
        return 1;
    }
    try
    {
        if ((nFlags & MK_SHIFT) && m_bPaintMode && m_pView)
        {
            // With Shift the time snaps while the height follows the pointer freely. Nothing is
            // inserted and the anchor stays, so the line can still swing around its starting
            // point.
            const int t = std::max(m_pView->SnapTime(static_cast<int>(TimeUnderX(x)), 1), 0);
            const int cx = m_pView->ViewXToPixels(t) - m_pView->GetScrollOriginXPixels();
            const POINT last = GetLastPointClient();
            m_pHandler->SetLinePreview(TRUE, last.x, last.y, cx, y);
            CNivoEvent event;
            if (SUCCEEDED(m_pHandler->SetEventValue(&event, m_pHandler->ValueAtY(y), m_nLaneId, t)))
                ShowValue(event);
            // Tells the next painting call that a line was previewed, even if Shift is let go
            // before the button.
            m_bLinePending = TRUE;
        }
        else
        {
            m_pHandler->SetLinePreview(FALSE, 0, 0, 0, 0);
            HRESULT hr = m_pHandler->GetGridTicks() < 2 ? PaintFree(x, y) : PaintOnGrid(x, y);
            if (FAILED(hr))
            {
                // A failed step ends the gesture: the command takes back all of it.
                Cancel();
                return 1;
            }
            CNivoEvent event;
            if (SUCCEEDED(m_pHandler->SetEventValue(&event, m_pHandler->ValueAtY(y), m_nLaneId, TimeUnderX(x))))
                ShowValue(event);
        }
    }
    catch (long)
    {
        Cancel();
        return 1;
    }
    m_pHandler->InvalidateActiveAutomation();
    return 1;
}

int CAutomationTool::Cancel()
{
    if (m_nState != 0 || m_pCommand)
    {
        // The command is undone first, while the pattern is still set. State and command are
        // already cleared when EndCapture runs, so a nested Cancel would skip this block.
        FinishCommand(E_ABORT);
        if (m_pHandler)
        {
            m_pHandler->InvalidateActiveAutomation();
            m_pHandler->SetLinePreview(FALSE, 0, 0, 0, 0);
        }
        if (m_pView && IsViewCapturingTool())
            m_pView->SetCapturingTool(nullptr);
        m_nState = 0;
        RestorePaintMode();
        EndCapture();
        m_nLaneId = -1;
        m_pAutomation = nullptr;
    }
    return CMouseTool::Cancel();
}

void CAutomationTool::ShowValue(const CNivoEvent& event)
{
    CString strText;
    switch (event.GetKind())
    {
    case NIVO_CONTROLLER:
        strText.Format(u"%d", static_cast<int>(event.controller.bValue));
        break;
    case NIVO_WHEEL:
        strText.Format(u"%d", static_cast<int>(event.wheel.nValue));
        break;
    case NIVO_AUTOMATION:
        // Adding 0.5 before the cast rounds to the nearest percent: 0.347 gives 35.2 and shows
        // 35%.
        strText.Format(u"%d%%", static_cast<int>(event.automation.fValue * 100.0f + 0.5f));
        break;
    default:
        return;
    }
    ShowCursorInfo(strText, event.GetTime());
}

POINT CAutomationTool::GetLastPointClient()
{
    POINT pt{0, 0};
    if (!m_pView || !m_pHandler)
        return pt;
    // The anchor's time is snapped here, so the x returned can differ from that of the stored
    // time. Subtracting the scroll origin turns view pixels into client pixels.
    pt.x = m_pView->ViewXToPixels(m_pView->SnapTime(static_cast<int>(m_lLastTime), 1)) - m_pView->GetScrollOriginXPixels();
    pt.y = m_pHandler->YOfValue(m_fLastValue);
    return pt;
}
