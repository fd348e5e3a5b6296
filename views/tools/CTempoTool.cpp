/*
 * Edits a song's tempo changes with the mouse: the left button paints tempos and the right button
 * clears them. A press opens one command, moves write through it, and the release submits it, or
 * cancels it if a step failed. The last time and tempo are carried from move to move, and each new
 * stroke starts from them. Strokes are drawn freely when the grid is finer than 2 ticks and cell
 * by cell otherwise. New presses and moves are ignored while the song plays or a MIDI recording
 * runs.
 */
#include "CTempoTool.h"

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CTempoCommand.h"
#include "CTempoMap.h"
#include "CTempoToolHandler.h"
#include "CToolView.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "ResStrings.h"

#include <algorithm>
#include <cstdlib>

CTempoTool::CTempoTool(CMidiDoc* pDocument, CToolView* pView, CTempoToolHandler* pHandler)
    : CMouseTool(pView, LoadToolCursor(u"AUTOMATIONPAINT")), m_pHandler(pHandler), m_pDocument(pDocument)
{
    m_hEraseCursor = LoadToolCursor(u"ERASE");
}

// A gesture still open at destruction is cancelled, not submitted.
CTempoTool::~CTempoTool()
{
    if (m_pCommand)
        m_pCommand->CancelAndDelete();
    m_pCommand = nullptr;
    if (m_hEraseCursor)
        ::DestroyCursor(m_hEraseCursor);
}

// A missing transport or recorder counts as not running, so editing stays possible without them.
BOOL CTempoTool::IsTempoLocked()
{
    IAudioTransport* pAudio = GetAudioTransport();
    if (pAudio && pAudio->IsPlaying())
        return TRUE;
    CTransport* pTransport = GetTransport();
    IMidiRecorder* pRecorder = pTransport ? pTransport->GetMidiRecorder() : nullptr;
    return pRecorder && pRecorder->IsRecording();
}

LONG CTempoTool::TimeUnderX(int x) const
{
    return std::max<LONG>(0, ClientToViewX(x));
}

// Reports the cursor as handled; the button and move handlers choose between the paint and erase
// cursors themselves.
int CTempoTool::OnSetCursor(HWND, UINT, UINT)
{
    return 1;
}

int CTempoTool::LineTempo(LONG lAt, LONG lTime, int nTempo) const
{
    if (lTime == m_lLastTime)
        return m_nLastTempo;
    const double f = static_cast<double>(lAt - m_lLastTime) / static_cast<double>(lTime - m_lLastTime);
    return static_cast<int>(m_nLastTempo + f * (nTempo - m_nLastTempo));
}

// Writes into the gesture's command and keeps the first failure in m_hrGesture. A later success
// does not clear it, so EndGesture cancels the whole gesture instead of submitting part of it.
HRESULT CTempoTool::SetTempo(LONG lTime, int nTempo)
{
    const HRESULT hr = m_pDocument->SetSongTempoAt(static_cast<int>(lTime), nTempo, FALSE, m_pCommand);
    if (FAILED(hr) && SUCCEEDED(m_hrGesture))
        m_hrGesture = hr;
    return hr;
}

// Accepts the bounds in either order. Callers treat both as included, for example a cell's start
// and that start plus the grid less 1.
HRESULT CTempoTool::ClearRange(LONG lFrom, LONG lTo)
{
    if (lFrom > lTo)
        std::swap(lFrom, lTo);
    const HRESULT hr = m_pDocument->ClearTempoRange(static_cast<int>(lFrom), static_cast<int>(lTo), FALSE, m_pCommand);
    if (FAILED(hr) && SUCCEEDED(m_hrGesture))
        m_hrGesture = hr;
    return hr;
}

void CTempoTool::ShowTempo(int nTempo, LONG lTime)
{
    CString strText;
    // Tempos are whole hundredths: 12345 is shown as 123.45.
    strText.Format(u"%d.%02d", nTempo / 100, nTempo % 100);
    ShowCursorInfo(strText, static_cast<int>(lTime));
}

// ---- Buttons ----

int CTempoTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (IsTempoLocked())
        return 0;
    // A running erase gesture is ended before the mode changes, because EndGesture may still
    // process a last stretch and must do so in erase mode.
    if (m_nState != 0 && !m_bPaintMode)
        EndGesture(nFlags, x, y);
    CMouseTool::OnLButtonDown(nFlags, x, y);
    m_bPaintMode = TRUE;
    ::SetCursor(m_hCursor);
    BeginGesture(nFlags, x, y);
    return 1;
}

int CTempoTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    if (IsTempoLocked())
        return 0;
    if (m_nState != 0 && m_bPaintMode)
        EndGesture(nFlags, x, y);
    CMouseTool::OnRButtonDown(nFlags, x, y);
    ::SetCursor(m_hEraseCursor);
    // Set after the EndGesture call above, which puts m_bPaintMode back to TRUE.
    m_bPaintMode = FALSE;
    BeginGesture(nFlags, x, y);
    return 1;
}

int CTempoTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    if (IsTempoLocked())
        return 0;
    // The release counts only for the button whose gesture is running; the mode tells which one
    // that is.
    if (m_nState != 0 && m_bPaintMode)
        EndGesture(nFlags, x, y);
    return 1;
}

int CTempoTool::OnRButtonUp(UINT nFlags, int x, int y)
{
    if (IsTempoLocked())
        return 1;
    if (m_nState != 0 && !m_bPaintMode)
        EndGesture(nFlags, x, y);
    return 1;
}

int CTempoTool::OnMouseMove(UINT nFlags, int x, int y)
{
    if (IsTempoLocked())
        return 0;
    CMouseTool::OnMouseMove(nFlags, x, y);
    if (!m_pHandler)
        return 0;
    ::SetCursor(m_bPaintMode ? m_hCursor : m_hEraseCursor);
    ShowTempo(m_pHandler->ClampTempo(m_pHandler->YToTempo(y)), TimeUnderX(x));
    if (m_nState == 0)
        return 0;
    // A press paints on only once the pointer has left it by more than the drag threshold.
    if (m_nState == 1)
    {
        // The move that crosses the threshold only changes the state; painting starts with the
        // next one. It loses nothing, as the stroke still begins at the last point.
        if (m_bDragging)
            m_nState = 2;
        return 1;
    }
    if ((nFlags & MK_SHIFT) && m_bPaintMode && m_pView)
    {
        // Shift: a straight line from the last tempo written to the pointer is only shown;
        // the release (or the next move without Shift) writes it.
        const LONG t = std::max<LONG>(m_pHandler->SnapTempoTime(TimeUnderX(x), 1), 0);
        const int cx = m_pView->ViewXToPixels(static_cast<int>(t)) - m_pView->GetScrollOriginXPixels();
        const POINT last = GetLastPointClient();
        m_pHandler->SetTempoLinePreview(-1, TRUE, last.x, last.y, cx, y);
        ShowTempo(m_pHandler->ClampTempo(m_pHandler->YToTempo(y)), t);
        m_bLinePending = TRUE;
    }
    else
    {
        m_pHandler->SetTempoLinePreview(-1, FALSE, 0, 0, 0, 0);
        // GetGridTicksAt below 2 means there are no cells worth filling, so the stroke is drawn
        // freely.
        if (m_pHandler->GetGridTicksAt(0) < 2)
            PaintFree(x, y);
        else
            PaintOnGrid(x, y);
    }
    m_pHandler->InvalidateTempoLane(FALSE);
    return 1;
}

// Gives the client position where the line preview starts. The time is snapped just as EndGesture
// snaps it for a Shift release on a grid.
POINT CTempoTool::GetLastPointClient()
{
    POINT pt{0, 0};
    if (!m_pView || !m_pHandler)
        return pt;
    const LONG t = std::max<LONG>(m_pHandler->SnapTempoTime(m_lLastTime, 1), 0);
    pt.x = m_pView->ViewXToPixels(static_cast<int>(t)) - m_pView->GetScrollOriginXPixels();
    pt.y = m_pHandler->TempoToY(m_nLastTempo);
    return pt;
}

// ---- The gesture ----

void CTempoTool::BeginGesture(UINT nFlags, int x, int y)
{
    if (!m_pDocument || !m_pHandler)
        return;
    if (m_nState != 0)
        EndGesture(nFlags, x, y);
    CTempoCommand* pCommand = nullptr;
    const CString strLabel = LoadResString(m_bPaintMode ? kIdsDrawAutomation : kIdsEraseAutomation);
    // Without a command m_nState stays 0, so later moves just show the tempo and the release does
    // nothing.
    if (FAILED(CTempoCommand::Open(&pCommand, m_pDocument, strLabel, kCommandHint, 1, 1)) || !pCommand)
        return;
    m_pCommand = pCommand;
    m_hrGesture = S_OK;
    m_nState = 1;
    if (m_pView)
        m_pView->SetCapturingTool(this);
    BeginCapture();
    // The press point becomes the last point, so the first stroke starts there and not where the
    // pointer crossed the threshold. With Shift held it is remembered but not written yet.
    m_lStartTime = m_lLastTime = TimeUnderX(x);
    m_nStartTempo = m_nLastTempo = m_pHandler->ClampTempo(m_pHandler->YToTempo(y));
    if (!(nFlags & MK_SHIFT))
    {
        if (m_pHandler->GetGridTicksAt(0) < 2)
            WritePoint(x, y);
        else
            PaintOnGrid(x, y);
    }
}

HRESULT CTempoTool::WritePoint(int x, int y)
{
    if (!m_pHandler || !m_pCommand)
        return E_UNEXPECTED;
    // Erasing has no point to write; S_FALSE still counts as success, so the gesture goes on.
    if (!m_bPaintMode)
        return S_FALSE;
    const int nTempo = m_pHandler->ClampTempo(m_pHandler->YToTempo(y));
    const LONG lTime = TimeUnderX(x);
    const HRESULT hr = SetTempo(lTime, nTempo);
    m_nLastTempo = nTempo;
    m_lLastTime = lTime;
    ShowTempo(nTempo, lTime);
    return hr;
}

// Clears the stretch between the last point and the pointer, then writes a point every kFreeStep
// ticks where the tempo differs from the last one written. A flat stretch thus adds no points, and
// m_lLastTime stays at the last real change.
HRESULT CTempoTool::PaintFree(int x, int y)
{
    if (!m_pHandler || !m_pCommand)
        return E_UNEXPECTED;
    const LONG T = TimeUnderX(x);
    const LONG L = m_lLastTime;
    // Left unclamped so that the line aims at the pointer itself; each tempo is clamped as it is
    // written.
    const int nPointer = m_pHandler->YToTempo(y);
    // A pending line's start is written again after the stretch is cleared.
    const bool bLine = m_bLinePending && T > L;
    const LONG lLineTime = L;
    const int nLineTempo = m_nLastTempo;
    m_bLinePending = FALSE;
    if (T == L)
        return m_hrGesture;
    if (L < T)
    {
        // The stretch passed over loses its changes; the last point written stays.
        ClearRange(L + 1, T);
        for (LONG f = L + kFreeStep; m_bPaintMode && f <= T; f += kFreeStep)
        {
            // LineTempo starts again from each point written. With a step of 10, going from 12000
            // at time 0 to 12200 at 20 writes 12100 at 10, then 12200 at 20.
            const int nTempo = m_pHandler->ClampTempo(LineTempo(f, T, nPointer));
            if (nTempo != m_nLastTempo)
            {
                if (FAILED(SetTempo(f, nTempo)))
                    return m_hrGesture;
                m_lLastTime = f;
                m_nLastTempo = nTempo;
            }
        }
    }
    else
    {
        ClearRange(T, L - 1);
        // From time 0 there is no line to follow leftwards: the pointer's tempo is written.
        const BOOL bUseLine = L != 0;
        // The start is copied because the loop moves m_lLastTime and m_nLastTempo, while every
        // step here is measured from the same origin. With a step of 10, going from 12200 at 20
        // back to 12000 at 0 gives f = 0.5 and 12100 at 10.
        const LONG lFromTime = L;
        const int nFromTempo = m_nLastTempo;
        for (LONG h = L - kFreeStep; m_bPaintMode && h >= T; h -= kFreeStep)
        {
            const double f = static_cast<double>(h - lFromTime) / static_cast<double>(T - lFromTime);
            const int nLine = static_cast<int>(nFromTempo + f * (nPointer - nFromTempo));
            const int nTempo = m_pHandler->ClampTempo(bUseLine ? nLine : nPointer);
            if (nTempo != m_nLastTempo)
            {
                if (FAILED(SetTempo(std::max<LONG>(h, 0), nTempo)))
                    return m_hrGesture;
                m_lLastTime = std::max<LONG>(h, 0);
                m_nLastTempo = nTempo;
            }
        }
    }
    // The loops above do not run when erasing, so the position is moved on here; otherwise the
    // next stroke would clear from the old place again.
    if (!m_bPaintMode)
        m_lLastTime = T;
    if (bLine && m_bPaintMode && SUCCEEDED(m_hrGesture))
    {
        SetTempo(lLineTime, nLineTempo);
        m_lLastTime = lLineTime;
        m_nLastTempo = nLineTempo;
    }
    return m_hrGesture;
}

// Fills whole grid cells between the last position and the pointer, one tempo per cell. Unlike
// PaintFree it moves the last point on only after the loop, so all cells of a stroke share one
// line.
HRESULT CTempoTool::PaintOnGrid(int x, int y)
{
    if (!m_pHandler || !m_pCommand)
        return E_UNEXPECTED;
    m_bLinePending = FALSE;
    // At least 1, since the loop below advances by this amount.
    const LONG lGrid = std::max<LONG>(1, m_pHandler->GetGridTicksAt(0));
    const LONG lTime = TimeUnderX(x);
    const int nPointer = m_pHandler->YToTempo(y);
    const LONG lCell = m_pHandler->SnapTempoTime(lTime, 0);
    if (m_nState == 1 && lTime == m_lStartTime)
    {
        // The press: the cell under the pointer.
        ClearRange(lCell, lCell + lGrid - 1);
        if (m_bPaintMode)
            SetTempo(lCell, m_pHandler->ClampTempo(nPointer));
        // The time is kept unsnapped so that the next line starts from the true pointer position.
        m_lLastTime = lTime;
        m_nLastTempo = m_pHandler->ClampTempo(nPointer);
        return m_hrGesture;
    }
    const LONG lLastCell = m_pHandler->SnapTempoTime(m_lLastTime, 0);
    // Both end cells are included. With a grid of 120, a last cell at 240 and the pointer's cell
    // at 480, 240 to 599 is cleared and points go to 240, 360 and 480.
    const LONG lFrom = std::min(lLastCell, lCell);
    const LONG lTo = std::max(lLastCell, lCell) + lGrid - 1;
    ClearRange(lFrom, lTo);
    if (m_bPaintMode)
    {
        const BOOL bRight = lCell >= lLastCell;
        for (LONG lAt = lFrom; lAt <= lTo - lGrid + 1; lAt += lGrid)
        {
            // Moving right a grid point carries the line's value one step later (the end
            // tempo once that passes the end); moving left its value at the point.
            const LONG lValueAt = bRight ? std::min(lAt + lGrid, lTime) : lAt;
            // Going right from 12000 at 240 to 14000 at 480 with a grid of 120, the cell at 240
            // takes the value at 360, 13000, and the cells at 360 and 480 both take 14000.
            SetTempo(lAt, m_pHandler->ClampTempo(LineTempo(lValueAt, lTime, nPointer)));
        }
    }
    m_lLastTime = lTime;
    m_nLastTempo = m_pHandler->ClampTempo(nPointer);
    return m_hrGesture;
}

void CTempoTool::EndGesture(UINT nFlags, int x, int y)
{
    if (m_nState == 0)
        return;
    if (m_pHandler)
        m_pHandler->SetTempoLinePreview(-1, FALSE, 0, 0, 0, 0);
    // State 1 is a click without a drag; the press has already done its work, so no last stretch
    // is drawn.
    if (m_nState == 2 && m_pHandler)
    {
        const BOOL bGrid = m_pHandler->GetGridTicksAt(0) >= 2;
        if (nFlags & MK_SHIFT)
        {
            // The straight line from the last tempo written to the pointer (both on the grid
            // when there is one), ending with the pointer's tempo.
            if (bGrid && m_pView)
            {
                // Both ends of the line go onto the grid. The snapped time is turned back into a
                // client x because PaintFree and WritePoint take pixels.
                const LONG t = std::max<LONG>(m_pHandler->SnapTempoTime(TimeUnderX(x), 1), 0);
                x = m_pView->ViewXToPixels(static_cast<int>(t)) - m_pView->GetScrollOriginXPixels();
                m_lLastTime = std::max<LONG>(m_pHandler->SnapTempoTime(m_lLastTime, 1), 0);
            }
            PaintFree(x, y);
            // PaintFree writes only at whole steps and skips unchanged tempos, so the end needs
            // its own point: with a step of 10 and the pointer at 25, it stops at 20.
            WritePoint(x, y);
        }
        else if (bGrid)
            PaintOnGrid(x, y);
        else
        {
            PaintFree(x, y);
            WritePoint(x, y);
        }
    }
    m_bLinePending = FALSE;
    EndCapture();
    // Detached from the member first, so that Cancel or the destructor cannot cancel a command
    // that is being submitted.
    CTempoCommand* pCommand = m_pCommand;
    m_pCommand = nullptr;
    HRESULT hr = m_hrGesture;
    // The running tempo follows the edit. While stopped that writes the song map at the now
    // position (a change there when it lies off one): inside the gesture's command, so that
    // undoing the gesture takes it away too.
    BOOL bFollowed = FALSE;
    if (m_pDocument && pCommand && SUCCEEDED(hr))
    {
        hr = FollowRunningTempo(pCommand);
        bFollowed = TRUE;
    }
    if (pCommand)
    {
        if (SUCCEEDED(hr))
            hr = pCommand->Submit(GetCommandHistory());
        // A failed write, follow or submit all end here, and nothing of the gesture is kept.
        if (FAILED(hr))
            pCommand->CancelAndDelete();
    }
    m_nState = 0;
    if (m_pView && IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    m_bPaintMode = TRUE;
    ::SetCursor(m_hCursor);
    if (m_pHandler)
        m_pHandler->InvalidateTempoLane(FALSE);
    // Reached without a follow when the gesture failed or had no command; the running tempo is
    // then set from the map as it now stands, outside any command.
    if (m_pDocument && !bFollowed)
        FollowRunningTempo(nullptr);
}

// Reads the map's tempo at the play position, or at tick 0 without an audio transport, and sets it
// as the current one. Callers must have checked m_pDocument.
HRESULT CTempoTool::FollowRunningTempo(CCommand* pCommand)
{
    IAudioTransport* pAudio = GetAudioTransport();
    const int nNow = pAudio ? static_cast<int>(pAudio->GetPlayPosition(FALSE)) : 0;
    return m_pDocument->SetTempoFromUi(nNow, m_pDocument->GetTempoMap().TempoAtTick(nNow), pCommand);
}

// Drops the command with all the gesture's writes. The pending line flag is cleared too, or the
// next gesture would treat its first stroke as the end of the old line.
int CTempoTool::Cancel()
{
    if (m_nState != 0)
    {
        if (m_pCommand)
            m_pCommand->CancelAndDelete();
        m_pCommand = nullptr;
        if (m_pHandler)
        {
            m_pHandler->InvalidateTempoLane(FALSE);
            m_pHandler->SetTempoLinePreview(-1, FALSE, 0, 0, 0, 0);
        }
        if (m_pView && IsViewCapturingTool())
            m_pView->SetCapturingTool(nullptr);
        m_nState = 0;
        m_bPaintMode = TRUE;
        m_bLinePending = FALSE;
        ::SetCursor(m_hCursor);
        EndCapture();
    }
    return CMouseTool::Cancel();
}
