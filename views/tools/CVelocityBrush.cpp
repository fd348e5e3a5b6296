// CVelocityBrush: painting velocities along the pointer's sweep.

#include "CVelocityBrush.h"

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternUsersLock.h"
#include "CToolView.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "IPatternToolView.h"
#include "ResStrings.h"

#include <algorithm>
#include <new>

namespace
{
// Turns a press, sweep and release into velocity changes on the active pattern. The press fixes
// the pattern and the first point, each move treats the stretch since the last point, and the
// release submits the command, while Cancel and the destructor close it without submitting. Every
// change goes through SetVelocity, which opens the command when it is first needed. The last time
// and y are the state that joins one move to the next.
constexpr int kBrushHint = 258;
constexpr UINT kIdsReshapeVelocities = 16808;
constexpr LONG kVelocityLaneKind = 4;
constexpr LONG kVelocityLaneParam = 128;
}

CVelocityBrush::CVelocityBrush(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor)
    : CMouseTool(pView, LoadToolCursor(u"AUTOMATIONPAINT")), m_pEditor(pEditor), m_pDocument(pDocument)
{
}

CVelocityBrush::~CVelocityBrush()
{
    FinishCommand(FALSE);
}

BOOL CVelocityBrush::IsVelocityLane()
{
    // Checked at the press and at each move but not at the release, so a gesture can still be
    // closed after the editor has switched lanes.
    return m_pEditor && m_pEditor->GetLaneParamKind() == kVelocityLaneKind && m_pEditor->GetLaneParamType() == kVelocityLaneParam;
}

int CVelocityBrush::OnSetCursor(HWND, UINT, UINT)
{
    return 1;
}

int CVelocityBrush::VelocityAtY(int y)
{
    int nWidth = 0;
    int nHeight = 0;
    if (m_pView)
        m_pView->GetClientSize(&nWidth, &nHeight);
    // A view of no height has only its bottom value.
    if (nHeight <= 0)
        return 0;
    // The extra half makes the truncation round to the nearest value: at a height of 254, y 0
    // gives 127, y 127 gives 64 and y 254 gives 0. The clamp is for a captured pointer outside the
    // view.
    const double d = 127.5 - static_cast<double>(y) * 127.0 / nHeight;
    return std::clamp(static_cast<int>(d), 0, 127);
}

void CVelocityBrush::ShowVelocity(int nVelocity, LONG lTime)
{
    CString strText;
    strText.Format(u"%d", nVelocity);
    ShowCursorInfo(strText, static_cast<int>(lTime));
}

HRESULT CVelocityBrush::SetVelocity(int nIndex, int nVelocity)
{
    // A gesture that reaches no note never gets here and so opens no command.
    if (!m_pCommand)
    {
        if (FAILED(CMvCommand::Open(&m_pCommand, m_pDocument, CString(LoadResString(kIdsReshapeVelocities)), kBrushHint)) ||
            !m_pCommand)
        {
            m_pCommand = nullptr;
            return E_FAIL;
        }
        m_pSteps = new (std::nothrow) CUndoMultiTrackEditMultiStep(m_pDocument, m_pPattern->GetId());
        if (!m_pSteps)
        {
            // Both members must be null again, or the next call would take the command as open and
            // go on without steps.
            m_pCommand->CancelAndDelete();
            m_pCommand = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    CNivoEvent changed = (*m_pPattern)[static_cast<size_t>(nIndex)];
    // Later moves often meet the same note with the same value; leaving here avoids a needless
    // change and undo step.
    if (changed.note.bVelocity == nVelocity)
        return S_OK;
    changed.note.bVelocity = static_cast<BYTE>(nVelocity);
    // Lives until the function returns, so it spans the ChangeEvent call.
    CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
    return m_pPattern->ChangeEvent(nIndex, changed, TRUE, m_pSteps);
}

void CVelocityBrush::FinishCommand(BOOL bSubmit)
{
    CMvCommand* pCommand = m_pCommand;
    CUndoMultiStep* pSteps = m_pSteps;
    // Cleared before the close, so that code run by it cannot reach the old command through this
    // object and a later SetVelocity opens a new one.
    m_pCommand = nullptr;
    m_pSteps = nullptr;
    CloseGestureCommand(pCommand, pSteps, bSubmit);
}

void CVelocityBrush::PaintAtPress()
{
    if (!m_pPattern)
        return;
    const int v = VelocityAtY(m_nLastY);
    for (int i = 0; i < m_pPattern->GetEventCount(); ++i)
    {
        const CNivoEvent& e = (*m_pPattern)[static_cast<size_t>(i)];
        if (!e.IsNote())
            continue;
        const LONGLONG l = e.GetTime();
        const LONGLONG m = l + static_cast<DWORD>(e.note.dwDuration);
        // Both ends are exclusive: a note at 480 lasting 120 is hit from 481 to 599, not at 480 or
        // 600. The 64-bit sum keeps a long duration from overflowing.
        if (l < m_lLastTime && m_lLastTime < m)
            if (FAILED(SetVelocity(i, v)))
                break;
    }
    if (HWND hWnd = m_pView ? m_pView->GetToolWindow() : nullptr)
        ::InvalidateRect(hWnd, nullptr, FALSE);
}

int CVelocityBrush::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (!IsVelocityLane() || !m_pView)
        return 0;
    // A press during a gesture, for instance with the other button, first submits the running one
    // and then starts anew.
    if (m_nState != 0)
        OnLButtonUp(nFlags, x, y);
    CPattern* pPattern = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetActivePattern(&pPattern)) || !pPattern)
        return 0;
    m_pPattern = pPattern;
    m_nState = 1;
    m_pView->SetCapturingTool(this);
    BeginCapture();
    // Time and y must be stored before PaintAtPress, which reads both.
    m_lLastTime = std::max(0, ClientToViewX(x));
    m_nLastY = y;
    PaintAtPress();
    return 1;
}

int CVelocityBrush::OnMouseMove(UINT nFlags, int x, int y)
{
    if (!IsVelocityLane() || !m_pView)
        return 0;
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    if (m_nState == 0)
    {
        ShowVelocity(VelocityAtY(y), std::max(0, ClientToViewX(x)));
        return 1;
    }
    const LONGLONG t = std::max(0, ClientToViewX(x));
    m_pView->EnsureTimeVisible(static_cast<int>(t), TRUE);
    const LONGLONG o = m_lLastTime;
    const LONGLONG v0 = VelocityAtY(m_nLastY);
    const LONGLONG v1 = VelocityAtY(y);
    // The velocity at time s on the line between the two points. From 40 at 100 to 80 at 200, s =
    // 150 gives 40 + 40 * 50 / 100 = 60. A purely vertical move has t == o and would divide by
    // zero, so it takes the new value.
    auto line = [&](LONGLONG s) -> int {
        if (t == o)
            return static_cast<int>(v1);
        return static_cast<int>(std::clamp<LONGLONG>(v0 + (v1 - v0) * (s - o) / (t - o), 0, 127));
    };
    for (int i = 0; i < m_pPattern->GetEventCount(); ++i)
    {
        const CNivoEvent& e = (*m_pPattern)[static_cast<size_t>(i)];
        if (!e.IsNote())
            continue;
        const LONGLONG l = e.GetTime();
        const LONGLONG m = l + static_cast<DWORD>(e.note.dwDuration);
        // Stays -1 for a note outside the stretch. Sweeping left, a note that spans the whole
        // stretch takes the pointer's value, one that ends before o takes the line at its end, and
        // the others the line at their start.
        int nNew = -1;
        if (t >= o)
        {
            // Sweeping from 100 to 200 with 40 rising to 80, a note from 50 to 250 gets 80, one
            // from 50 to 150 gets 60 (the line at its end) and one from 120 to 160 gets 48 (the
            // line at its start).
            if (m >= o && l <= t)
                nNew = l <= o && m >= t ? static_cast<int>(v1) : (l < o && m < t ? line(m) : line(l));
        }
        else if (l <= o && m >= t)
            nNew = l <= t && m >= o ? static_cast<int>(v1) : (m < o ? line(m) : line(l));
        if (nNew < 0)
            continue;
        // Leaves before the last point is moved on, so the next move covers this stretch again.
        if (FAILED(SetVelocity(i, nNew)))
            return 0;
        ShowVelocity(nNew, static_cast<LONG>(t));
    }
    m_lLastTime = static_cast<LONG>(t);
    m_nLastY = y;
    if (HWND hWnd = m_pView->GetToolWindow())
        ::InvalidateRect(hWnd, nullptr, FALSE);
    CMouseTool::OnMouseMove(nFlags, x, y);
    return 1;
}

int CVelocityBrush::OnLButtonUp(UINT, int, int)
{
    if (m_nState == 0)
        return 0;
    EndCapture();
    FinishCommand(TRUE);
    m_nState = 0;
    m_pPattern = nullptr;
    if (m_pView && IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    return 1;
}

int CVelocityBrush::Cancel()
{
    if (m_nState != 0)
    {
        FinishCommand(FALSE);
        if (m_pView && IsViewCapturingTool())
            m_pView->SetCapturingTool(nullptr);
        // The state is idle before EndCapture, so a nested Cancel would skip this block.
        m_nState = 0;
        m_pPattern = nullptr;
        EndCapture();
    }
    return CMouseTool::Cancel();
}
