// CGrooveSliceTool: painting slice gain, pan and pitch along the pointer's sweep.

#include "CGrooveSliceTool.h"

#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternUsersLock.h"
#include "CToolView.h"
#include "CTransport.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "GrooveTypes.h"
#include "IPatternToolView.h"
#include "ResStrings.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Turns a mouse gesture over the slice lane into new settings for the slices of a groove clip. A
// press enters BeginPaint, which fixes the pattern, copies the clip into m_pBackup and paints
// under the pointer; moves then write straight into the live clip with no undo record. EndPaint
// compares the clip with the backup to build one command, while Cancel copies the backup over the
// clip. m_lLastTime and m_nLastY carry the end of one sweep to the start of the next. FindClip
// answers only while m_pPattern is set, so a gesture's end must use it before clearing that
// pointer.
constexpr int kSliceHint = 258;
constexpr UINT kIdsAdjustSlices = 17001;
// The middle of the normalised range is neutral for each parameter: gain 2 * 0.5 = 1, pan 0.5,
// pitch 48 * 0.5 - 24 = 0 semitones.
constexpr float kResetValue = 0.5f;
constexpr double kFloorDb = -120.0;

LONGLONG SliceStart(const CGrooveEvent* pEvent)
{
    return pEvent->GetStart(GROOVE_UNIT_TICKS);
}

LONGLONG SliceEnd(const CGrooveEvent* pEvent)
{
    return pEvent->GetEnd(GROOVE_UNIT_TICKS, FALSE);
}

// Exact comparison is enough, because an untouched slice still holds the very values the backup
// was copied from. All three settings count, not just the lane's, so a change is found whichever
// parameter was painted.
bool SameSettings(const CGrooveEvent* a, const CGrooveEvent* b)
{
    return a->GetGain() == b->GetGain() && a->GetPan() == b->GetPan() && a->GetTranspose() == b->GetTranspose();
}

void CopySettings(CGrooveEvent* pTo, const CGrooveEvent* pFrom)
{
    pTo->SetGain(pFrom->GetGain());
    pTo->SetPan(pFrom->GetPan());
    pTo->SetTranspose(pFrom->GetTranspose());
}
}

CGrooveSliceTool::CGrooveSliceTool(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor)
    : CMouseTool(pView, LoadToolCursor(u"AUTOMATIONPAINT")), m_hEraseCursor(LoadToolCursor(u"ERASE")), m_pEditor(pEditor),
      m_pDocument(pDocument)
{
}

CGrooveSliceTool::~CGrooveSliceTool()
{
    ReleaseBackup();
    if (m_hEraseCursor)
        ::DestroyCursor(m_hEraseCursor);
}

// The range test relies on the three parameter constants being consecutive, 512 to 514. Zero makes
// the press and move handlers decline the message.
LONG CGrooveSliceTool::SliceParam()
{
    if (!m_pEditor || m_pEditor->GetLaneParamKind() != kSliceLaneKind)
        return 0;
    const LONG lParam = m_pEditor->GetLaneParamType();
    return lParam >= kGainParam && lParam <= kPitchParam ? lParam : 0;
}

// Looks the clip up by pattern id on each call instead of keeping a pointer to it. Null outside a
// gesture, since m_pPattern is set only between BeginPaint and the end of the gesture.
CGrooveClip* CGrooveSliceTool::FindClip()
{
    if (!m_pPattern || m_pPattern->GetType() != PATTERN_GROOVE)
        return nullptr;
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    return pManager ? pManager->FindClip(static_cast<ULONG>(m_pPattern->GetId())) : nullptr;
}

int CGrooveSliceTool::OnSetCursor(HWND, UINT, UINT)
{
    if (HCURSOR hCursor = m_bResetMode ? m_hEraseCursor : m_hCursor)
        ::SetCursor(hCursor);
    return 1;
}

float CGrooveSliceTool::ValueAtY(int y)
{
    if (m_bResetMode)
        return kResetValue;
    int nWidth = 0;
    int nHeight = 0;
    if (m_pView)
        m_pView->GetClientSize(&nWidth, &nHeight);
    // A view of no height has only its bottom value.
    if (nHeight <= 0)
        return 0.0f;
    // Client y grows downwards, hence the inversion: y = 50 in a view 200 high gives 1 - 0.25 =
    // 0.75. The clamp matters while the mouse is captured, when y can lie above or below the view.
    return std::clamp(1.0f - static_cast<float>(y) / static_cast<float>(nHeight), 0.0f, 1.0f);
}

BOOL CGrooveSliceTool::FormatSliceValue(LONG lParam, float fValue, CString* pText)
{
    if (!pText)
        return FALSE;
    double d = 0.0;
    switch (lParam)
    {
    // The guard keeps zero away from the logarithm. Full scale, 1.0, is a factor of 2 and reads
    // +6.02; 0.5 is a factor of 1 and reads 0.00.
    case kGainParam:
        // Slice gain is an amplitude factor (2v): its level is 20 log10 of it.
        d = fValue > 0.0f ? 20.0 * std::log10(2.0 * fValue) : kFloorDb;
        d = std::max(d, kFloorDb);
        break;
    case kPanParam:
        d = static_cast<int>(200.0f * fValue - 100.0f);
        break;
    case kPitchParam:
        // The cast drops the fraction towards zero, as SetSliceValue does, so the text shows the
        // semitones that are stored: 0.6 gives 28.8 - 24 = 4.8, shown as +4.00.
        d = static_cast<int>(48.0f * fValue - 24.0f);
        break;
    default:
        return FALSE;
    }
    pText->Format(d > 0.0 ? u"+%.2f" : u"%.2f", d);
    return TRUE;
}

void CGrooveSliceTool::ShowSliceValue(float fValue, LONG lTime)
{
    CString strText;
    if (FormatSliceValue(SliceParam(), fValue, &strText))
        ShowCursorInfo(strText, static_cast<int>(lTime));
}

void CGrooveSliceTool::SetSliceValue(CGrooveClip* pClip, int nIndex, float fValue)
{
    CGrooveEvent* pSlice = pClip->GetEvent(nIndex);
    if (!pSlice)
        return;
    fValue = std::clamp(fValue, 0.0f, 1.0f);
    // Held for this one slice only, so a sweep over many slices takes and releases the lock for
    // each of them.
    CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
    switch (SliceParam())
    {
    case kGainParam:
        pSlice->SetGain(2.0f * fValue);
        break;
    case kPanParam:
        pSlice->SetPan(fValue);
        break;
    case kPitchParam:
        // Transposition is whole semitones from -24 to 24, cut towards zero: 0.74 gives 11.52 and
        // stores 11.
        pSlice->SetTranspose(static_cast<INT32>(48.0f * fValue - 24.0f));
        break;
    default:
        break;
    }
}

void CGrooveSliceTool::SetAtPress()
{
    CGrooveClip* pClip = FindClip();
    if (!pClip)
        return;
    const float fValue = ValueAtY(m_nLastY);
    for (int i = 0; i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pSlice = pClip->GetEvent(i);
        // Both comparisons are strict, so a press exactly on the border of two slices sets
        // neither. With slices 0-240 and 240-480, a press at 240 changes nothing until a move,
        // whose tests include the borders.
        if (pSlice && SliceStart(pSlice) < m_lLastTime && m_lLastTime < SliceEnd(pSlice))
            SetSliceValue(pClip, i, fValue);
    }
    if (HWND hWnd = m_pView ? m_pView->GetToolWindow() : nullptr)
        ::InvalidateRect(hWnd, nullptr, FALSE);
}

void CGrooveSliceTool::ReleaseBackup()
{
    if (m_pBackup)
        m_pBackup->Release();
    m_pBackup = nullptr;
}

int CGrooveSliceTool::BeginPaint(int x, int y)
{
    CPattern* pPattern = nullptr;
    if (!m_pView || !m_pDocument || FAILED(m_pDocument->GetActivePattern(&pPattern)) || !pPattern)
        return 0;
    // From here FindClip can answer; the pattern stays fixed for the gesture even if another one
    // becomes active.
    m_pPattern = pPattern;
    m_nState = 1;
    m_pView->SetCapturingTool(this);
    BeginCapture();
    m_lLastTime = std::max(0, ClientToViewX(x));
    m_nLastY = y;
    ReleaseBackup();
    if (CGrooveClip* pClip = FindClip())
    {
        // The copy must be taken before SetAtPress changes the first slice, or that change would
        // be missing from the command and from Cancel. Without a clip the gesture still runs, but
        // has no backup and records nothing.
        m_pBackup = CGrooveClip::CGrooveClipCopy(pClip, TRUE, FALSE);
        SetAtPress();
    }
    return 1;
}

int CGrooveSliceTool::OnLButtonDown(UINT, int x, int y)
{
    if (SliceParam() == 0)
        return 0;
    // A press during a running gesture, such as the other button going down, first closes that
    // gesture as its own command.
    if (m_nState != 0)
        EndPaint();
    return BeginPaint(x, y);
}

int CGrooveSliceTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    if (SliceParam() == 0)
        return 0;
    if (m_nState != 0)
        EndPaint();
    CMouseTool::OnRButtonDown(nFlags, x, y);
    // Set after EndPaint, which clears it, and before BeginPaint, whose first painting already
    // reads it through ValueAtY.
    m_bResetMode = TRUE;
    if (m_hEraseCursor)
        ::SetCursor(m_hEraseCursor);
    return BeginPaint(x, y);
}

int CGrooveSliceTool::OnMouseMove(UINT, int x, int y)
{
    if (SliceParam() == 0 || !m_pView)
        return 0;
    if (HCURSOR hCursor = m_bResetMode ? m_hEraseCursor : m_hCursor)
        ::SetCursor(hCursor);
    // Read before EnsureTimeVisible can scroll, so the sweep ends at the tick that was under the
    // pointer when the move arrived.
    const LONGLONG t = std::max(0, ClientToViewX(x));
    if (m_nState == 0)
    {
        ShowSliceValue(ValueAtY(y), static_cast<LONG>(t));
        return 1;
    }
    m_pView->EnsureTimeVisible(static_cast<int>(t), TRUE);
    CGrooveClip* pClip = FindClip();
    if (!pClip)
        return 0;
    const LONGLONG o = m_lLastTime;
    const double v0 = ValueAtY(m_nLastY);
    const double v1 = ValueAtY(y);
    // The value of the sweep at tick s. From tick 100 at 0.2 to tick 500 at 0.6, tick 240 gives
    // 0.2 + 0.4 * 140 / 400 = 0.34.
    auto line = [&](LONGLONG s) -> double {
        if (t == o)
            return v1;
        return v0 + (v1 - v0) * static_cast<double>(s - o) / static_cast<double>(t - o);
    };
    for (int i = 0; i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pSlice = pClip->GetEvent(i);
        if (!pSlice)
            continue;
        const LONGLONG l = SliceStart(pSlice);
        const LONGLONG m = SliceEnd(pSlice);
        // Negative marks a slice the sweep does not touch; values on the line lie within 0 to 1,
        // so they cannot be mistaken for it.
        double dValue = -1.0;
        if (t >= o)
        {
            if (m >= o && l <= t)
                dValue = l <= o && m >= t ? v1 : (l < o && m < t ? line(m) : line(l));
        }
        else if (l <= o && m >= t)
            dValue = l <= t && m >= o ? v1 : (m < o ? line(m) : line(l));
        if (dValue < 0.0)
            continue;
        const float fValue = static_cast<float>(std::clamp(dValue, 0.0, 1.0));
        SetSliceValue(pClip, i, fValue);
        ShowSliceValue(fValue, static_cast<LONG>(t));
    }
    m_lLastTime = static_cast<LONG>(t);
    m_nLastY = y;
    if (HWND hWnd = m_pView->GetToolWindow())
        ::InvalidateRect(hWnd, nullptr, FALSE);
    return 1;
}

int CGrooveSliceTool::EndPaint()
{
    if (m_nState == 0)
        return 0;
    EndCapture();
    CGrooveClip* pClip = FindClip();
    // Slices are paired with their saved copies by index, which holds only while both clips have
    // the same number of events.
    if (m_pBackup && pClip && m_pBackup->GetEventCount() == pClip->GetEventCount())
    {
        // The slices go back to their values at the press; the command then records each
        // changed slice, as painted, once.
        CMvCommand* pCommand = nullptr;
        CUndoMultiStep* pSteps = nullptr;
        if (SUCCEEDED(CMvCommand::Open(&pCommand, m_pDocument, CString(LoadResString(kIdsAdjustSlices)), kSliceHint)) && pCommand)
            pSteps = new (std::nothrow) CUndoMultiTrackEditMultiStep(m_pDocument, m_pPattern->GetId());
        // Without a command or a step list the loop still runs, but only to put the slices back.
        HRESULT hr = pSteps ? S_OK : E_OUTOFMEMORY;
        {
            CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
            for (int i = 0; i < pClip->GetEventCount(); ++i)
            {
                CGrooveEvent* pSlice = pClip->GetEvent(i);
                const CGrooveEvent* pSaved = m_pBackup->GetEvent(i);
                if (!pSlice || !pSaved || SameSettings(pSlice, pSaved))
                    continue;
                // The painted values must be copied before CopySettings overwrites them. For a
                // gain painted from 1.0 to 1.5, the copy keeps 1.5, the slice returns to 1.0, and
                // ReplaceEvent then records the step from 1.0 to 1.5.
                CGrooveEvent* pPainted = SUCCEEDED(hr) ? new (std::nothrow) CGrooveEvent(*pSlice) : nullptr;
                CopySettings(pSlice, pSaved);
                if (!pPainted)
                {
                    // The loop goes on after a failure so that the remaining slices also lose
                    // their unrecorded painting.
                    hr = E_OUTOFMEMORY;
                    continue;
                }
                hr = pClip->ReplaceEvent(i, pPainted, TRUE, pSteps);
                // A failed replacement leaves the copy with this tool.
                if (FAILED(hr))
                    delete pPainted;
            }
        }
        // Called once the users lock has gone out of scope, so the pattern is not held while the
        // command closes.
        CloseGestureCommand(pCommand, pSteps, SUCCEEDED(hr));
    }
    ReleaseBackup();
    m_nState = 0;
    m_bResetMode = FALSE;
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    m_pPattern = nullptr;
    if (m_pView && IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    if (HWND hWnd = m_pView ? m_pView->GetToolWindow() : nullptr)
        ::InvalidateRect(hWnd, nullptr, FALSE);
    return 1;
}

int CGrooveSliceTool::OnLButtonUp(UINT, int, int)
{
    return EndPaint();
}

int CGrooveSliceTool::OnRButtonUp(UINT nFlags, int x, int y)
{
    CMouseTool::OnRButtonUp(nFlags, x, y);
    return EndPaint();
}

// Moves recorded no undo steps, so copying the backup over the slices is enough and no command is
// opened. When idle only the reset mode and the base state are cleared.
int CGrooveSliceTool::Cancel()
{
    m_bResetMode = FALSE;
    if (m_nState != 0)
    {
        CGrooveClip* pClip = FindClip();
        if (m_pBackup && pClip && m_pBackup->GetEventCount() == pClip->GetEventCount())
        {
            CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
            for (int i = 0; i < pClip->GetEventCount(); ++i)
                if (CGrooveEvent* pSlice = pClip->GetEvent(i))
                    if (const CGrooveEvent* pSaved = m_pBackup->GetEvent(i))
                        CopySettings(pSlice, pSaved);
        }
        if (HWND hWnd = m_pView ? m_pView->GetToolWindow() : nullptr)
            ::InvalidateRect(hWnd, nullptr, FALSE);
        ReleaseBackup();
        if (m_pView && IsViewCapturingTool())
            m_pView->SetCapturingTool(nullptr);
        // The tool is idle before EndCapture releases the mouse, so a Cancel arriving from the
        // loss of capture would find nothing left to restore.
        m_nState = 0;
        m_pPattern = nullptr;
        if (m_hCursor)
            ::SetCursor(m_hCursor);
        EndCapture();
    }
    return CMouseTool::Cancel();
}
