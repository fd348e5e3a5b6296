// CNoteTool: the note tool's gestures: drawing one note per grid cell, erasing under the
// pointer, the pitch preview and the gesture's command.

#include "CNoteTool.h"

#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternUsersLock.h"
#include "CPropPitch.h"
#include "CToolView.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "IPatternToolView.h"
#include "ResStrings.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// Draws or erases notes in a pattern as the pointer moves, gathering the edits of one gesture into
// one command. BeginGesture fixes the pattern and the press time, PaintAt does each edit and
// EndGesture submits the command. The state goes from kIdle to kPressed at the press and to
// kPainting once the pointer has left the press area. m_bEraseMode changes what FindNote matches
// and which label OpenCommand uses, so it must be set before the gesture begins and cleared only
// after its last PaintAt.
constexpr int kDrawHint = 384;
constexpr UINT kIdsDrawNotes = 16810;
constexpr UINT kIdsEraseNotes = 16811;
constexpr int kPreviewVelocity = 100;
}

CNoteTool::CNoteTool(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor)
    : CMouseTool(pView, LoadToolCursor(u"NOTEPAINT")), m_pEditor(pEditor), m_pDocument(pDocument)
{
    m_hEraseCursor = LoadToolCursor(u"ERASE");
}

CNoteTool::~CNoteTool()
{
    FinishCommand(FALSE);
    if (m_hEraseCursor)
        ::DestroyCursor(m_hEraseCursor);
}

int CNoteTool::OnSetCursor(HWND, UINT, UINT)
{
    HCURSOR hCursor = m_bEraseMode ? m_hEraseCursor : m_hCursor;
    if (hCursor)
        ::SetCursor(hCursor);
    return 1;
}

// Rows count down from key 127 at the top, so row 67 is key 60; positions beyond either end take
// the nearest key.
int CNoteTool::KeyAtY(int y)
{
    return std::clamp(127 - ClientToViewY(y), 0, 127);
}

// The cell length and alignment come from the press time, not from x, so they refer to the same
// grid point throughout the gesture.
LONG CNoteTool::CellTimeAtX(int x)
{
    if (!m_pEditor)
        return 0;
    const LONGLONG t = ClientToViewX(x);
    const LONGLONG c = std::max<LONG>(1, m_pEditor->GetSnapLength(m_lPressTime));
    const LONGLONG d = std::max<LONG>(0, m_pEditor->SnapTick(m_lPressTime, 0));
    // Cells are aligned to the grid at the press; a time left of the press cell lies in the
    // cell whose span holds it (floor division), and no cell starts before tick 0.
    LONGLONG llIndex = t - d >= 0 ? (t - d) / c : -((d - t + c - 1) / c);
    // With d = 500 and c = 240 the index stops at -2, so the earliest cell starts at 20.
    llIndex = std::max(llIndex, -(d / c));
    return static_cast<LONG>(d + c * llIndex);
}

// Erasing matches the first note of the key sounding at lTime; drawing matches only a note
// starting exactly there. Returns -1 for none.
int CNoteTool::FindNote(LONG lTime, int nKey)
{
    if (!m_pPattern)
        return -1;
    const int nCount = m_pPattern->GetEventCount();
    for (int i = 0; i < nCount; ++i)
    {
        const CNivoEvent& e = (*m_pPattern)[static_cast<size_t>(i)];
        if (!e.IsNote())
            continue;
        const LONG lStart = e.GetTime();
        if (lStart > lTime)
            break;
        if (e.note.bKey != nKey)
            continue;
        if (m_bEraseMode)
        {
            // The sum is 64-bit so that a long duration cannot overflow. The end counts as a hit:
            // a note at 480 lasting 240 is found from 480 to 720.
            const LONGLONG llEnd = static_cast<LONGLONG>(lStart) + static_cast<DWORD>(e.note.dwDuration);
            if (lTime <= llEnd)
                return i;
        }
        else if (lStart == lTime)
            return i;
    }
    return -1;
}

// Opens the command at the first edit that needs it and reuses it for the rest of the gesture.
// After a failure neither the command nor the step list remains, so a later edit tries again.
HRESULT CNoteTool::OpenCommand()
{
    if (m_pCommand)
        return S_OK;
    if (!m_pDocument || !m_pPattern)
        return E_FAIL;
    CString strLabel(LoadResString(m_bEraseMode ? kIdsEraseNotes : kIdsDrawNotes));
    if (FAILED(CMvCommand::Open(&m_pCommand, m_pDocument, strLabel, kDrawHint)) || !m_pCommand)
    {
        m_pCommand = nullptr;
        return E_FAIL;
    }
    m_pSteps = new (std::nothrow) CUndoMultiTrackEditMultiStep(m_pDocument, m_pPattern->GetId());
    if (!m_pSteps)
    {
        m_pCommand->CancelAndDelete();
        m_pCommand = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

void CNoteTool::FinishCommand(BOOL bSubmit)
{
    CMvCommand* pCommand = m_pCommand;
    CUndoMultiStep* pSteps = m_pSteps;
    // The members are cleared before the close, so a second call finds nothing to finish. Both
    // pointers are null when the gesture opened no command.
    m_pCommand = nullptr;
    m_pSteps = nullptr;
    CloseGestureCommand(pCommand, pSteps, bSubmit);
}

void CNoteTool::StopAudition()
{
    // Velocity 0 ends the preview; -1 means no key is sounding.
    if (m_pEditor && m_nAuditionKey != -1)
        m_pEditor->AuditionNote(m_nAuditionKey, 0);
    m_nAuditionKey = -1;
}

void CNoteTool::ShowNoteInfo(int nKey, LONG lTime)
{
    CPropPitch pitch(std::clamp(nKey, 0, 127));
    CString strName;
    pitch.Format(&strName);
    strName.Remove(u' ');
    ShowCursorInfo(strName, static_cast<int>(lTime));
}

void CNoteTool::PaintAt(int x, int nKey)
{
    if (!m_pPattern || !m_pEditor)
        return;
    if (m_bEraseMode)
    {
        const LONG lTime = std::max(0, ClientToViewX(x));
        const int nIndex = FindNote(lTime, nKey);
        // The command is opened only when there is a note to delete, so erasing over empty space
        // opens none.
        if (nIndex >= 0 && SUCCEEDED(OpenCommand()))
        {
            CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
            m_pPattern->DeleteEvent(nIndex, TRUE, m_pSteps);
        }
    }
    else
    {
        const LONG lTime = CellTimeAtX(x);
        if (FAILED(OpenCommand()))
            return;
        const BOOL bSameCell = m_lLastCellTime == lTime;
        // m_nLastKey names the last note this gesture inserted, not the last key passed. If 60 was
        // drawn and the pointer goes to 62, where a note already starts, 60 is deleted and 62 is
        // left alone; going on to 64 inserts there, and 62 survives.
        if (m_nState == kPainting && bSameCell && m_nLastKey != -1 && nKey != m_nLastKey)
        {
            // Within one cell the pointer changes the note's key: the note written there goes.
            const int nOld = FindNote(lTime, m_nLastKey);
            if (nOld >= 0)
            {
                CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
                m_pPattern->DeleteEvent(nOld, TRUE, m_pSteps);
            }
        }
        // A note already starting in this cell on this key is kept, so repeated moves within a
        // cell add no duplicates.
        if (FindNote(lTime, nKey) < 0)
        {
            CNivoEvent note(NIVO_NOTE);
            note.lTime = lTime;
            note.note.bKey = static_cast<BYTE>(nKey);
            note.note.dwDuration = static_cast<DWORD>(std::max<LONG>(1, m_pEditor->GetDefaultNoteLength(m_lPressTime)));
            HRESULT hr;
            {
                CPatternUsersLock users(m_pDocument, m_pPattern->GetId());
                hr = m_pPattern->InsertEvent(note, TRUE, m_pSteps, FALSE, nullptr);
            }
            if (SUCCEEDED(hr))
            {
                ShowNoteInfo(nKey, lTime);
                const LONG lPressCell = CellTimeAtX(m_nPressX);
                // BeginGesture has already sounded the press key, so the first note is not struck
                // again; a new key or another cell is.
                if (nKey != m_nAuditionKey || lTime != lPressCell)
                {
                    StopAudition();
                    m_nAuditionKey = nKey;
                    m_pEditor->AuditionNote(nKey, kPreviewVelocity);
                }
                m_lLastCellTime = lTime;
                m_nLastKey = nKey;
            }
        }
    }
    if (m_pView)
        if (HWND hWnd = m_pView->GetToolWindow())
            ::InvalidateRect(hWnd, nullptr, FALSE);
}

int CNoteTool::BeginGesture(UINT, int x, int y)
{
    if (!m_pView || !m_pEditor || !m_pDocument)
        return 0;
    if (m_nState != kIdle)
        EndGesture(0, x, y);
    CPattern* pPattern = nullptr;
    m_pEditor->GetPattern(&pPattern);
    if (!pPattern)
        return 1;
    if (!m_bEraseMode)
    {
        // A drawing press on an existing item is declined before any state changes. Erasing skips
        // this test, since it needs a note under the pointer.
        ToolHitInfo hit;
        if (m_pView->HitTest(x, y, &hit, 0) && hit.hit)
            return 0;
    }
    m_pPattern = pPattern;
    m_nState = kPressed;
    m_nPressY = y;
    m_nPressX = std::max(x, 0);
    // Must be set before PaintAt, as the cell grid and the note length are derived from it.
    m_lPressTime = std::max(0, ClientToViewX(m_nPressX));
    // Cells never start below 0, so -1 matches none and the first note counts as a new cell.
    m_lLastCellTime = -1;
    m_nLastKey = -1;
    BeginCapture();
    m_pView->SetCapturingTool(this);
    if (!m_bEraseMode)
    {
        m_nAuditionKey = KeyAtY(y);
        m_pEditor->AuditionNote(m_nAuditionKey, kPreviewVelocity);
    }
    PaintAt(m_nPressX, KeyAtY(m_nPressY));
    return 1;
}

int CNoteTool::EndGesture(UINT, int x, int y)
{
    if (IsViewCapturingTool())
    {
        // A release before the pointer left the press area paints where the press did.
        if (m_nState == kPainting)
            PaintAt(x, KeyAtY(y));
        StopAudition();
        EndCapture();
        m_pView->SetCapturingTool(nullptr);
    }
    else if (IsCapturing())
        EndCapture();
    m_nState = kIdle;
    m_bEraseMode = FALSE;
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    m_lLastCellTime = -1;
    m_nLastKey = -1;
    FinishCommand(TRUE);
    m_pPattern = nullptr;
    return 1;
}

int CNoteTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    if (m_nState != kIdle && m_bEraseMode)
        EndGesture(nFlags, x, y);
    m_bEraseMode = FALSE;
    return BeginGesture(nFlags, x, y);
}

int CNoteTool::OnRButtonDown(UINT nFlags, int x, int y)
{
    if (m_nState != kIdle)
        EndGesture(nFlags, x, y);
    CMouseTool::OnRButtonDown(nFlags, x, y);
    m_bEraseMode = TRUE;
    if (m_hEraseCursor)
        ::SetCursor(m_hEraseCursor);
    const int nResult = BeginGesture(nFlags, x, y);
    // If no gesture began, erase mode is dropped so that the cursor and the next press are for
    // drawing again.
    if (m_nState == kIdle)
        m_bEraseMode = FALSE;
    return nResult;
}

int CNoteTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    // A left release does not end an erasing gesture; only the right button's release does.
    if (m_nState == kIdle || m_bEraseMode)
        return 0;
    EndGesture(nFlags, x, y);
    CMouseTool::OnLButtonUp(nFlags, x, y);
    return 1;
}

int CNoteTool::OnRButtonUp(UINT nFlags, int x, int y)
{
    // Worked out before EndGesture clears the command and the state. A right click that erased
    // nothing and did not move past the threshold answers 0.
    const int nResult = (m_pCommand != nullptr || m_nState == kPainting) ? 1 : 0;
    if (m_nState != kIdle && m_bEraseMode)
    {
        EndGesture(nFlags, x, y);
        CMouseTool::OnRButtonUp(nFlags, x, y);
    }
    return nResult;
}

int CNoteTool::OnMouseMove(UINT nFlags, int x, int y)
{
    ShowNoteInfo(KeyAtY(y), std::max(0, ClientToViewX(x)));
    if (m_nState == kPressed)
    {
        // Small movements around the press paint nothing, so a slightly unsteady click stays one
        // edit.
        if (std::abs(x - m_nPressX) <= kPaintThreshold && std::abs(y - m_nPressY) <= kPaintThreshold)
            return CMouseTool::OnMouseMove(nFlags, x, y);
        // Drawing again at the press point adds nothing when the press has already written its
        // note, because PaintAt finds it there.
        PaintAt(m_nPressX, KeyAtY(m_nPressY));
        m_nState = kPainting;
    }
    if (m_nState == kPainting)
        PaintAt(x, KeyAtY(y));
    return CMouseTool::OnMouseMove(nFlags, x, y);
}

int CNoteTool::OnLButtonDblClk(UINT nFlags, int x, int y)
{
    CMouseTool::OnLButtonDblClk(nFlags, x, y);
    if (!m_pEditor)
        return 0;
    // Only S_OK counts as handled; another success code such as S_FALSE answers 0.
    return m_pEditor->EditRowNote(x, y, 6) == S_OK ? 1 : 0;
}

int CNoteTool::Cancel()
{
    if (m_nState == kIdle)
        return CMouseTool::Cancel();
    // Closes the command without submitting it, before the pattern pointer is dropped.
    FinishCommand(FALSE);
    if (m_pView)
        if (HWND hWnd = m_pView->GetToolWindow())
            ::InvalidateRect(hWnd, nullptr, FALSE);
    StopAudition();
    if (IsViewCapturingTool())
        m_pView->SetCapturingTool(nullptr);
    m_nState = kIdle;
    m_bEraseMode = FALSE;
    m_lLastCellTime = -1;
    m_nLastKey = -1;
    m_pPattern = nullptr;
    if (m_hCursor)
        ::SetCursor(m_hCursor);
    // The tool is already idle when the mouse capture goes, so a nested Cancel would take the
    // short path above.
    EndCapture();
    CMouseTool::Cancel();
    return 1;
}
