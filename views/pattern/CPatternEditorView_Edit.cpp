// CPatternEditorView: the tool-view operations that edit the pattern: hit tests, selection,
// moves and copy-drags, the live crop with its commit and revert, velocities, the lasso and the
// step notes' flam.

#include "CPatternEditorView.h"
#include "PatternEditorEdits.h"

#include "CCommandHistory.h"
#include "CClipboard.h"
#include "CCropTool.h"
#include "CHScrollZoomMgr.h"
#include "CTransport.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternUsersLock.h"
#include "CPropPitch.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CommitMultiStep.h"
#include "ResStrings.h"

#include <algorithm>
#include <climits>
#include <new>

namespace
{
constexpr int kEditHint = 0x80;
constexpr UINT kIdsMoveEvents = 16611;
constexpr UINT kIdsMoveEvent = 16612;
constexpr UINT kIdsCropEvents = 16613;
constexpr UINT kIdsCopyDragMany = 16618;
constexpr UINT kIdsCopyDragOne = 16619;
constexpr UINT kIdsChangeVelocity = 16809;
constexpr UINT kIdsToggleFlam = 133;
constexpr UINT kIdsDeleteEvents = 16614;
constexpr UINT kIdsDeleteEvent = 16615;
constexpr UINT kIdsModifyEvents = 16677;
constexpr UINT kIdsLegato = 134;
constexpr UINT kIdsEnabled = 16788;
constexpr UINT kIdsDisabled = 16789;
constexpr BYTE kLegatoOn = 0xF1;
constexpr BYTE kLegatoOff = 0xF0;

// A note ends at its start plus its duration, and any other event ends where it starts. The sum is
// 64-bit because a late start plus a long duration can pass the range of LONG, so callers compare
// or clamp it before narrowing.
LONGLONG NoteEnd(const CNivoEvent& e)
{
    return static_cast<LONGLONG>(e.GetTime()) + (e.IsNote() ? static_cast<DWORD>(e.note.dwDuration) : 0);
}

// The key is clamped to 0..127 before it is formatted, and the spaces are removed so that the name
// sits compactly in an undo label.
CString PitchName(int nKey)
{
    CPropPitch pitch(std::clamp(nKey, 0, 127));
    CString strName;
    pitch.Format(&strName);
    strName.Remove(u' ');
    return strName;
}
}

// Returns null on failure, whether Open fails or hands back no command. The caller holds the
// command from here and must end it through FinishCommand, or by cancelling it itself as
// DuplicateSelection does.
CMvCommand* CPatternEditorView::OpenCommand(const CString& strLabel)
{
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, GetModel(), strLabel, kEditHint)) || !pCommand)
        return nullptr;
    return pCommand;
}

// Ends a command one way or the other. If hr is a success the command is submitted to the history,
// and if hr or the submit itself fails it is cancelled and deleted. The caller must not touch the
// pointer afterwards. A null command passes hr through unchanged.
HRESULT CPatternEditorView::FinishCommand(CMvCommand* pCommand, HRESULT hr)
{
    if (!pCommand)
        return hr;
    if (SUCCEEDED(hr))
        hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    return hr;
}

void CPatternEditorView::DeselectAllEvents()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (pPattern)
        pPattern->SelectAllEvents(FALSE);
}

// ---- Hit tests ----

int CPatternEditorView::HitTestEvent(int x, int y, int nTolerance)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern || pPattern->GetEventCount() == 0)
        return -1;
    const int nKey = RowToKey(y);
    const LONGLONG t = ClientXToTick(x);
    const LONGLONG w = PixelsToViewX(3 * nTolerance);
    // A short note is widened to w around its middle, so its hit area can begin up to w / 2 before
    // its start. The search must therefore reach w / 2 past the pointer, or such a note would be
    // missed when pointed at from its left.
    const LONGLONG e = t + w / 2;
    // The candidate: the last event starting at or before e (bisection over the sorted events).
    const int nCount = pPattern->GetEventCount();
    // The loop leaves lo as the number of events that start at or before e, so lo - 1 is the last
    // of them. With starts 0, 96, 192 and e = 100, lo ends at 2 and the candidate is 1. If lo
    // stays 0 nothing can match.
    int lo = 0;
    int hi = nCount;
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if ((*pPattern)[static_cast<size_t>(mid)].GetTime() <= e)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int nCandidate = lo - 1;
    if (nCandidate < 0)
        return -1;
    // Tests the key first, then the time against the note's span, both ends included. With a = 30,
    // a note from 100 to 110 has d = 10, so s becomes 90 and the span 90..120. With a = 0 the true
    // length counts.
    auto matches = [&](const CNivoEvent& ev, LONGLONG a) {
        if (!ev.IsNote() || ev.note.bKey != nKey)
            return false;
        const LONGLONG d = static_cast<DWORD>(ev.note.dwDuration);
        LONGLONG s = ev.GetTime();
        if (d < a)
            s -= (a - d) / 2;
        return t >= s && t <= s + std::max(a, d);
    };
    // The order of the passes decides between overlapping notes. An exact hit beats a widened one
    // even if the widened one is selected. Within a pass, selected notes come before unselected
    // ones, and later starts before earlier ones.
    for (LONGLONG a : std::initializer_list<LONGLONG>{0, w})
    {
        for (int i = nCandidate; i >= 0; --i)
        {
            const CNivoEvent& ev = (*pPattern)[static_cast<size_t>(i)];
            if (ev.IsSelected() && matches(ev, a))
                return i;
        }
        for (int i = nCandidate; i >= 0; --i)
        {
            const CNivoEvent& ev = (*pPattern)[static_cast<size_t>(i)];
            if (!ev.IsSelected() && matches(ev, a))
                return i;
        }
    }
    // Outside the notes mode, the bars of the lane's events: each from its event to the next
    // one of the lane, the latest first.
    if (m_nToolMode == kNotesMode)
        return -1;
    const LONG lType = GetLaneEventType();
    const LONG lParam = GetLaneParamType();
    // The first lane event after the candidate marks where the candidate's bar ends. If there is
    // none, -1 tells LaneBarRect to run the bar to the right edge of the lane.
    LONG lNext = -1;
    for (int i = nCandidate + 1; i < nCount; ++i)
        if (IsLaneEvent((*pPattern)[static_cast<size_t>(i)], lType, lParam))
        {
            lNext = (*pPattern)[static_cast<size_t>(i)].GetTime();
            break;
        }
    for (int i = nCandidate; i >= 0; --i)
    {
        const CNivoEvent& ev = (*pPattern)[static_cast<size_t>(i)];
        if (!IsLaneEvent(ev, lType, lParam))
            continue;
        if (LaneBarRect(ev, lNext).PtInRect(CPoint(x, y)))
            return i;
        lNext = ev.GetTime();
    }
    return -1;
}

// The pointer refers to the event inside the pattern, not to a copy, so read it before the next
// edit of the pattern. Null means that nothing was hit or there is no pattern.
const CNivoEvent* CPatternEditorView::GetEventAt(int x, int y, int nTolerance)
{
    const int nIndex = HitTestEvent(x, y, nTolerance);
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (nIndex < 0 || !pPattern)
        return nullptr;
    return &(*pPattern)[static_cast<size_t>(nIndex)];
}

// Returns 1 and fills pInfo on a hit, otherwise 0 with hit cleared. The meaning of row depends on
// kind: for a note (kind 0) it is a key row counted down from key 127, for a lane event (kind 1,
// or 2 for the wheel) it is a client y.
int CPatternEditorView::HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance)
{
    if (!pInfo)
        return 0;
    pInfo->hit = 0;
    const CNivoEvent* pEvent = GetEventAt(x, y, nTolerance);
    if (!pEvent)
        return 0;
    if (!pEvent->IsNote())
    {
        // A lane event: a few pixels of time around its start, and the height of its value.
        const LONGLONG h = PixelsToViewX(nTolerance) / 2;
        pInfo->start = static_cast<int>(std::clamp<LONGLONG>(pEvent->GetTime() - h, INT_MIN, INT_MAX));
        pInfo->end = static_cast<int>(std::clamp<LONGLONG>(pEvent->GetTime() + h, INT_MIN, INT_MAX));
        pInfo->row = YOfValue(GetEventValue(*pEvent));
        pInfo->kind = pEvent->GetKind() == NIVO_WHEEL ? 2 : 1;
        pInfo->hit = 1;
        return 1;
    }
    const LONGLONG w = PixelsToViewX(3 * nTolerance);
    LONGLONG s = pEvent->GetTime();
    LONGLONG e = NoteEnd(*pEvent);
    // Reports the same widened span that HitTestEvent accepts, so the area shown agrees with the
    // area that reacts. With w = 30, a note from 100 to 110 has its middle at 105 and is reported
    // as 90 to 120.
    if (e - s < w)
    {
        const LONGLONG m = (s + e) / 2;
        s = m - w / 2;
        e = m + w / 2;
    }
    pInfo->start = static_cast<int>(std::clamp<LONGLONG>(s, INT_MIN, INT_MAX));
    pInfo->end = static_cast<int>(std::clamp<LONGLONG>(e, INT_MIN, INT_MAX));
    pInfo->row = 127 - pEvent->note.bKey;
    pInfo->kind = 0;
    pInfo->hit = 1;
    return 1;
}

// ---- Selection ----

int CPatternEditorView::GetSelectionAt(int x, int y, int* pSelected, int nTolerance)
{
    const CNivoEvent* pEvent = GetEventAt(x, y, nTolerance);
    if (!pEvent)
        return 1;
    if (pSelected)
        *pSelected = pEvent->IsSelected() ? 1 : 0;
    return 0;
}

// An exclusive select clears the selection before the hit test, so a click on empty space
// deselects everything and returns 1. It also means that no event is still selected when
// HitTestEvent looks for its preferred match.
HRESULT CPatternEditorView::SelectAt(int x, int y, int nTolerance, BOOL bExclusive)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return E_FAIL;
    if (bExclusive)
        pPattern->SelectAllEvents(FALSE);
    const int nIndex = HitTestEvent(x, y, nTolerance);
    if (nIndex < 0)
    {
        Invalidate(FALSE);
        return 1;
    }
    CNivoEvent& event = (*pPattern)[static_cast<size_t>(nIndex)];
    event.SetSelected(TRUE);
    // While the crop tool has the capture, the selected event becomes the saved original. The copy
    // is taken after SetSelected because EndToolEdit finds the restored events again by their
    // selection.
    if (m_pCropTool && GetCapturingTool() == m_pCropTool)
        m_savedCopies.assign(1, event);
    Invalidate(FALSE);
    return S_OK;
}

// Flips the event under the point and reports its new state. Returns 1, with *pNewState untouched,
// if there is no pattern or no hit.
int CPatternEditorView::ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    const int nIndex = HitTestEvent(x, y, nTolerance);
    if (!pPattern || nIndex < 0)
        return 1;
    CNivoEvent& event = (*pPattern)[static_cast<size_t>(nIndex)];
    event.SetSelected(!event.IsSelected());
    if (pNewState)
        *pNewState = event.IsSelected() ? 1 : 0;
    Invalidate(FALSE);
    return 0;
}

int CPatternEditorView::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (bOn && pRect && pPattern)
    {
        const LONG lType = GetLaneEventType();
        const LONG lParam = GetLaneParamType();
        // A note counts as inside if its key lies in the rows and its whole length lies in the
        // time span, so a note that sticks out on either side is left alone. The min and max calls
        // let the lasso be drawn in any direction.
        auto inside = [&](const CNivoEvent& e, const RECT& rc) {
            const LONGLONG t1 = ClientXToTick(rc.left);
            const LONGLONG t2 = ClientXToTick(rc.right);
            if (!e.IsNote())
            {
                // A lane event: its bar reaches into the rectangle's rows, and it starts within
                // the rectangle's time.
                if (!IsLaneEvent(e, lType, lParam) || e.GetTime() < std::min(t1, t2) || e.GetTime() > std::max(t1, t2))
                    return false;
                // The next start is passed as -1 because the bar's top and bottom alone are
                // compared, and these do not depend on where the bar ends.
                const CRect rcBar = LaneBarRect(e, -1);
                return rcBar.top <= std::max(rc.top, rc.bottom) && std::min(rc.top, rc.bottom) < rcBar.bottom;
            }
            const int k1 = RowToKey(rc.top);
            const int k2 = RowToKey(rc.bottom);
            const int kLow = std::min(k1, k2);
            const int kHigh = std::max(k1, k2);
            return e.note.bKey >= kLow && e.note.bKey <= kHigh && e.GetTime() >= std::min(t1, t2) &&
                   NoteEnd(e) <= std::max(t1, t2);
        };
        // The previous state must be read here, before m_rcPreviousLasso is overwritten and before
        // the base class takes the new state. Otherwise the toggle below would compare the new
        // rectangle with itself.
        const BOOL bHadPrevious = IsLassoShown();
        const RECT previous = m_rcPreviousLasso;
        for (size_t i = 0; i < pPattern->size(); ++i)
        {
            CNivoEvent& e = (*pPattern)[i];
            const bool bInside = inside(e, *pRect);
            // A plain lasso sets the selection to exactly what is inside. A toggling one flips an
            // event just when it crosses the edge: it flips on entering, stays as it is while
            // inside, and flips back on leaving. Repeated mouse moves thus do not make it flicker.
            if (!bToggle)
                e.SetSelected(bInside);
            else if (bInside != (bHadPrevious && inside(e, previous)))
                e.SetSelected(!e.IsSelected());
        }
        m_rcPreviousLasso = *pRect;
    }
    if (!bOn)
        m_rcPreviousLasso = RECT{0, 0, 0, 0};
    CToolView::SetLassoRect(bOn, pRect, bToggle);
    if (m_hWnd)
        Invalidate(FALSE);
    return 0;
}

// ---- Moves and copy-drags ----

HRESULT CPatternEditorView::DragSelection(int* pTime, int* pRows, BOOL bRecord, BOOL bSnap)
{
    if (!pTime || !pRows)
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    if (selected.empty())
    {
        // A copy-drag whose copies are gone ends with what it did.
        if (m_pPendingCommand)
        {
            if (m_pPendingSteps)
                CommitMultiStep(m_pPendingCommand, m_pPendingSteps, S_OK);
            FinishCommand(m_pPendingCommand, S_OK);
            m_pPendingCommand = nullptr;
            m_pPendingSteps = nullptr;
        }
        return 1;
    }
    LONGLONG llTime = *pTime;
    LONGLONG llRows = *pRows;
    if (bSnap)
    {
        // The first selected note leads the snap, or the first selected event if there are no
        // notes. The others move by the same amount and keep their distances. If the leader starts
        // at 130 and is dragged by 50 to 180, and the grid gives 192, the shift becomes 62.
        int nFirst = selected[0];
        for (int i : selected)
            if ((*pPattern)[static_cast<size_t>(i)].IsNote())
            {
                nFirst = i;
                break;
            }
        const LONG lStart = (*pPattern)[static_cast<size_t>(nFirst)].GetTime();
        const LONGLONG llTarget = std::clamp<LONGLONG>(static_cast<LONGLONG>(lStart) + llTime, 0, kLongMax);
        llTime = static_cast<LONGLONG>(SnapTick(static_cast<LONG>(llTarget), 1)) - lStart;
    }
    LONG lEarliest = kLongMax;
    int nLowKey = 127;
    int nHighKey = 0;
    bool bNotes = false;
    for (int i : selected)
    {
        const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
        lEarliest = std::min(lEarliest, e.GetTime());
        if (e.IsNote())
        {
            bNotes = true;
            nLowKey = std::min<int>(nLowKey, e.note.bKey);
            nHighKey = std::max<int>(nHighKey, e.note.bKey);
        }
    }
    // The whole group stops when its earliest event reaches tick 0, so with the earliest at 100 a
    // shift of -150 becomes -100. This comes after the snap and wins over it.
    llTime = std::max<LONGLONG>(llTime, -static_cast<LONGLONG>(lEarliest));
    // The rows are limited so that the highest key stays at or below 127 and the lowest at or
    // above 0. With keys 5 to 120 the range is -7 to 5. Without notes there is nothing to move by
    // rows.
    if (bNotes)
        llRows = std::clamp<LONGLONG>(llRows, static_cast<LONGLONG>(nHighKey) - 127, nLowKey);
    else
        llRows = 0;
    *pTime = static_cast<int>(llTime);
    *pRows = static_cast<int>(llRows);
    // A zero shift ends here unless a copy-drag is pending. In that case a recorded call must
    // still go on, because the inserted copies have to be submitted even if they never moved.
    if (!m_pPendingCommand && llTime == 0 && llRows == 0)
        return S_OK;
    CMvCommand* pCommand = nullptr;
    CUndoMultiStep* pPendingSteps = nullptr;
    if (bRecord)
    {
        if (m_pPendingCommand)
        {
            // The pending command moves into locals and the members are cleared at once, so every
            // way out leaves nothing pending. The steps that inserted the copies are closed first,
            // which puts them ahead of the steps of the move.
            pCommand = m_pPendingCommand;
            pPendingSteps = m_pPendingSteps;
            m_pPendingCommand = nullptr;
            m_pPendingSteps = nullptr;
            if (pPendingSteps)
                CommitMultiStep(pCommand, pPendingSteps, S_OK);
        }
        else
        {
            CString strLabel;
            if (selected.size() == 1)
                strLabel = LoadResString(kIdsMoveEvent);
            else
                strLabel.Format(LoadResString(kIdsMoveEvents), static_cast<int>(selected.size()));
            pCommand = OpenCommand(strLabel);
            // The shift is reported as zero because nothing has been moved.
            if (!pCommand)
            {
                *pTime = 0;
                *pRows = 0;
                return 1;
            }
        }
    }
    // The step flag goes to ReplaceEvents just for a recorded move. The unrecorded moves during a
    // drag pass FALSE.
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    std::vector<CNivoEvent> moved;
    moved.reserve(selected.size());
    for (int i : selected)
    {
        CNivoEvent copy = (*pPattern)[static_cast<size_t>(i)];
        copy.lTime = static_cast<LONG>(copy.lTime + llTime);
        // Rows count downwards and keys upwards, hence the minus: key 60 moved by 2 rows becomes
        // 58. The limits above keep the result within a byte's valid key range.
        if (copy.IsNote())
            copy.note.bKey = static_cast<BYTE>(copy.note.bKey - llRows);
        moved.push_back(copy);
    }
    // One change of the pattern: the selected events out, the moved ones in.
    hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        return pPattern->ReplaceEvents(selected, moved, bStep && bRecord, bUndo, pSteps);
    });
    if (pCommand)
        hr = FinishCommand(pCommand, hr);
    Invalidate(FALSE);
    return hr;
}

// Starts a copy-drag. The copies are inserted on top of the originals and the command stays open
// in the members, so that a later DragSelection can add the move and submit both as one undo. A
// second call while one is pending fails.
int CPatternEditorView::DuplicateSelection()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return E_FAIL;
    std::vector<int> selected;
    if (FAILED(pPattern->GetSelectedEventIndexes(&selected, nullptr)))
        return E_FAIL;
    if (selected.empty())
        return 1;
    if (m_pPendingCommand)
        return E_FAIL;
    std::vector<CNivoEvent> copies;
    for (int i : selected)
    {
        // The copy is taken while the event is still selected, then the original is deselected.
        // After the insertion the copies alone are selected, so the drag that follows moves them
        // and leaves the originals in place.
        copies.push_back((*pPattern)[static_cast<size_t>(i)]);
        (*pPattern)[static_cast<size_t>(i)].SetSelected(FALSE);
    }
    CString strLabel;
    if (copies.size() == 1)
        strLabel = LoadResString(kIdsCopyDragOne);
    else
        strLabel.Format(LoadResString(kIdsCopyDragMany), static_cast<int>(copies.size()));
    m_pPendingCommand = OpenCommand(strLabel);
    if (!m_pPendingCommand)
        return E_OUTOFMEMORY;
    m_pPendingSteps = new (std::nothrow) CUndoMultiTrackEditMultiStep(GetModel(), pPattern->GetId());
    HRESULT hr = m_pPendingSteps ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        // The lock lives just for this block, around the insertion, and is released before the
        // error handling below.
        CPatternUsersLock users(GetModel(), pPattern->GetId());
        hr = pPattern->ReplaceEvents({}, copies, FALSE, TRUE, m_pPendingSteps);
    }
    if (FAILED(hr))
    {
        // The steps are cancelled before the command they were meant for. Both members must end up
        // null, or the next drag would take them for a pending copy-drag.
        if (m_pPendingSteps)
            m_pPendingSteps->CancelAndDelete();
        m_pPendingCommand->CancelAndDelete();
        m_pPendingSteps = nullptr;
        m_pPendingCommand = nullptr;
        return hr;
    }
    Invalidate(FALSE);
    return 0;
}

// Adds one common amount to the selected notes and returns the amount really applied, or 0 if
// nothing changed or the edit failed.
int CPatternEditorView::AdjustSelectedVelocities(int nDelta, BOOL bRecord)
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pModel || !pPattern || pModel->GetActivePatternId() == -1)
        return 0;
    std::vector<int> notes;
    int nLow = 127;
    int nHigh = 0;
    for (size_t i = 0; i < pPattern->size(); ++i)
    {
        const CNivoEvent& e = (*pPattern)[i];
        if (e.IsNote() && e.IsSelected())
        {
            notes.push_back(static_cast<int>(i));
            nLow = std::min<int>(nLow, e.note.bVelocity);
            nHigh = std::max<int>(nHigh, e.note.bVelocity);
        }
    }
    if (notes.empty())
        return 0;
    // The shared amount is limited by the softest and the loudest note, so the differences between
    // notes survive. With velocities 40 and 120, a request of 20 becomes 7 and gives 47 and 127.
    nDelta = std::clamp(nDelta, -nLow, 127 - nHigh);
    if (nDelta == 0)
        return 0;
    CMvCommand* pCommand = nullptr;
    if (bRecord)
    {
        CString strLabel;
        strLabel.Format(LoadResString(kIdsChangeVelocity), static_cast<int>(notes.size()));
        pCommand = OpenCommand(strLabel);
        if (!pCommand)
            return 0;
    }
    HRESULT hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        for (int i : notes)
        {
            // The start does not change here, so the events keep their order and the collected
            // indexes stay valid from one ChangeEvent to the next.
            CNivoEvent changed = (*pPattern)[static_cast<size_t>(i)];
            changed.note.bVelocity = static_cast<BYTE>(changed.note.bVelocity + nDelta);
            HRESULT hrEdit = pPattern->ChangeEvent(i, changed, bUndo, pSteps);
            if (FAILED(hrEdit))
                return hrEdit;
        }
        return S_OK;
    });
    if (pCommand)
        hr = FinishCommand(pCommand, hr);
    Invalidate(FALSE);
    return SUCCEEDED(hr) ? nDelta : 0;
}

// ---- The live crop ----

BOOL CPatternEditorView::BeginToolEdit()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern || pPattern->GetEventCount() == 0)
        return FALSE;
    if (m_pCropTool && GetCapturingTool() == m_pCropTool)
        m_bLiveEdit = FALSE;
    return TRUE;
}

// Crops from the left: the starts move and the durations shrink or grow by the same amount, so the
// ends stay put. The pattern changes at once without undo, and EndToolEdit or RevertLiveEdit
// settles it later. Returns the shift applied, counted from the current positions.
int CPatternEditorView::MoveSelectionStarts(int nDelta, BOOL bSnap)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return 0;
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    if (selected.empty())
        return 0;
    LONGLONG llDelta = nDelta;
    const CNivoEvent& first = (*pPattern)[static_cast<size_t>(selected[0])];
    if (bSnap)
    {
        const LONGLONG llTarget = std::clamp<LONGLONG>(static_cast<LONGLONG>(first.GetTime()) + llDelta, 0, kLongMax);
        llDelta = static_cast<LONGLONG>(SnapTick(static_cast<LONG>(llTarget), 1)) - first.GetTime();
    }
    // A step note may not get shorter than one snap step, other notes may shrink to zero. For a
    // note at 100 with duration 120 and a step of 48, a shift of 90 is cut to 72, giving start 172
    // and duration 48.
    const LONGLONG llMinLength = pPattern->GetType() == PATTERN_STEP ? GetSnapLength(0) : 0;
    for (int i : selected)
    {
        const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
        llDelta = std::max<LONGLONG>(llDelta, -static_cast<LONGLONG>(e.GetTime()));
        if (e.IsNote())
            llDelta = std::min<LONGLONG>(llDelta, static_cast<LONGLONG>(static_cast<DWORD>(e.note.dwDuration)) - llMinLength);
    }
    if (llDelta == 0)
    {
        Invalidate(FALSE);
        return 0;
    }
    // The originals are saved once, before the first change of the crop. Later calls find the list
    // filled and leave it, so it still holds the state before the crop however many mouse moves
    // follow.
    if (m_savedCopies.empty())
        for (int i : selected)
            m_savedCopies.push_back((*pPattern)[static_cast<size_t>(i)]);
    m_bLiveEdit = TRUE;
    std::vector<CNivoEvent> moved;
    moved.reserve(selected.size());
    for (int i : selected)
    {
        CNivoEvent copy = (*pPattern)[static_cast<size_t>(i)];
        copy.lTime = static_cast<LONG>(copy.lTime + llDelta);
        if (copy.IsNote())
            copy.note.dwDuration = static_cast<DWORD>(static_cast<LONGLONG>(copy.note.dwDuration) - llDelta);
        moved.push_back(copy);
    }
    // The starts change, and with them possibly the order of the events, so the group is exchanged
    // in one ReplaceEvents. Changing one event at a time could leave the remaining indexes
    // pointing at other events.
    EditPattern(pPattern, nullptr, [&](CUndoMultiStep*, BOOL) -> HRESULT {
        return pPattern->ReplaceEvents(selected, moved, FALSE, FALSE, nullptr);
    });
    Invalidate(FALSE);
    return static_cast<int>(llDelta);
}

// Crops from the right: the durations change and the starts stay. Events other than notes have no
// end to move and are skipped. The result is the shift in ticks, so it is 0 when legato alone
// changed.
int CPatternEditorView::MoveSelectionEnds(int nDelta, BOOL bSnap)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return 0;
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    if (selected.empty())
        return 0;
    LONGLONG llDelta = nDelta;
    const CNivoEvent& first = (*pPattern)[static_cast<size_t>(selected[0])];
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    const LONGLONG llStepLength = bStep ? GetSnapLength(0) : 0;
    // A step note's end pulled a quarter to a half step out makes it legato; any other pull
    // of a snapped end takes legato away.
    int nLegato = -1;
    if (bSnap)
    {
        const LONGLONG c = NoteEnd(first);
        if (bStep && first.IsNote())
        {
            // The raw pull is tested, before the snap changes it. With a step of 48, a pull of 13
            // to 23 ticks turns legato on, while 12 or 24 turns it off. The first selected note
            // decides for the others, and -1 means that legato stays as it is.
            if (llStepLength / 4 < llDelta && llDelta < llStepLength / 2)
            {
                if (first.note.bGate != kLegatoOn)
                    nLegato = 1;
            }
            else if (first.note.bGate != kLegatoOff)
                nLegato = 0;
        }
        const LONGLONG llTarget = std::clamp<LONGLONG>(c + llDelta, 0, kLongMax);
        llDelta = static_cast<LONGLONG>(SnapTick(static_cast<LONG>(llTarget), 1)) - c;
    }
    for (int i : selected)
    {
        const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
        // The shortest selected note limits how far the ends go back. With a step of 48 and a
        // shortest duration of 96, the shift cannot fall below -48. Outside step patterns the
        // limit is a duration of zero.
        if (e.IsNote())
            llDelta = std::max<LONGLONG>(llDelta, llStepLength - static_cast<LONGLONG>(static_cast<DWORD>(e.note.dwDuration)));
    }
    // A small pull can snap back to a shift of zero and still ask for a legato change, so both
    // must be absent before the call ends without an edit.
    if (llDelta == 0 && nLegato < 0)
    {
        Invalidate(FALSE);
        return 0;
    }
    if (m_savedCopies.empty())
        for (int i : selected)
            m_savedCopies.push_back((*pPattern)[static_cast<size_t>(i)]);
    m_bLiveEdit = TRUE;
    // Passing FALSE and no command keeps the legato change out of the undo history while the drag
    // lasts. The gates are part of the saved copies, so the commit or the revert covers them too.
    if (nLegato >= 0)
        for (int i : selected)
            if ((*pPattern)[static_cast<size_t>(i)].IsNote() && FAILED(SetNoteLegato(nLegato, pPattern, i, FALSE, nullptr)))
            {
                Invalidate(FALSE);
                return 0;
            }
    if (llDelta == 0)
    {
        Invalidate(FALSE);
        return 0;
    }
    EditPattern(pPattern, nullptr, [&](CUndoMultiStep*, BOOL) -> HRESULT {
        for (int i : selected)
        {
            CNivoEvent changed = (*pPattern)[static_cast<size_t>(i)];
            if (!changed.IsNote())
                continue;
            changed.note.dwDuration = static_cast<DWORD>(static_cast<LONGLONG>(changed.note.dwDuration) + llDelta);
            // The starts are untouched, so the events can be changed in place by index, with no
            // need for the exchange that MoveSelectionStarts makes.
            pPattern->ChangeEvent(i, changed, FALSE, nullptr);
        }
        return S_OK;
    });
    Invalidate(FALSE);
    return static_cast<int>(llDelta);
}

// Ends the live state and hands its parts to the caller: the pattern, the saved originals and the
// indexes of the selected events. TRUE means there is an edit to commit or revert. Without a live
// edit any leftover copies are dropped, so they cannot pass for the originals of the next crop.
BOOL CPatternEditorView::TakeLiveEdit(CPattern** ppPattern, std::vector<CNivoEvent>* pSaved, std::vector<int>* pSelected)
{
    *ppPattern = nullptr;
    if (!m_bLiveEdit)
    {
        m_savedCopies.clear();
        return FALSE;
    }
    GetPattern(ppPattern);
    pSaved->swap(m_savedCopies);
    m_bLiveEdit = FALSE;
    if (!*ppPattern)
        return FALSE;
    (*ppPattern)->GetSelectedEventIndexes(pSelected, nullptr);
    return TRUE;
}

// Commits the crop by taking the pattern back to its original state and then replaying the change
// as one recorded edit. Without the step back, undo would return to the last mouse move instead of
// the state before the crop.
void CPatternEditorView::EndToolEdit()
{
    AuditionNote(-1, 0);
    CPattern* pPattern = nullptr;
    std::vector<CNivoEvent> saved;
    std::vector<int> selected;
    if (!TakeLiveEdit(&pPattern, &saved, &selected))
        return;
    CString strLabel;
    strLabel.Format(LoadResString(kIdsCropEvents), static_cast<int>(selected.size()));
    CMvCommand* pCommand = OpenCommand(strLabel);
    // The edited events go back to their saved copies without undo; the command then records
    // the whole crop once, from the saved copies to the edited ones.
    std::vector<CNivoEvent> edited;
    // The edited events must be copied before the next step, which replaces them in the pattern.
    for (int i : selected)
        edited.push_back((*pPattern)[static_cast<size_t>(i)]);
    EditPattern(pPattern, nullptr, [&](CUndoMultiStep*, BOOL) -> HRESULT {
        return pPattern->ReplaceEvents(selected, saved, FALSE, FALSE, nullptr);
    });
    // The originals are already back, so without a command the crop is dropped and the views are
    // refreshed to show the pattern as it was.
    if (!pCommand)
    {
        UpdateViews(kEditHint);
        return;
    }
    // The saved copies stand selected where they were put back.
    std::vector<int> restored;
    // The indexes are read again because a crop of the starts can have changed the order of the
    // events, so the old ones may name others. If the count differs from the saved copies, the
    // command is cancelled and the originals stand.
    pPattern->GetSelectedEventIndexes(&restored, nullptr);
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    HRESULT hr = restored.size() == saved.size() ? S_OK : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
            return pPattern->ReplaceEvents(restored, edited, bStep, bUndo, pSteps);
        });
    FinishCommand(pCommand, hr);
    Invalidate(FALSE);
}

// The first half of EndToolEdit on its own: the originals go back without undo and nothing is
// recorded. Does nothing if no live edit took place.
void CPatternEditorView::RevertLiveEdit()
{
    CPattern* pPattern = nullptr;
    std::vector<CNivoEvent> saved;
    std::vector<int> selected;
    if (!TakeLiveEdit(&pPattern, &saved, &selected))
        return;
    EditPattern(pPattern, nullptr, [&](CUndoMultiStep*, BOOL) -> HRESULT {
        return pPattern->ReplaceEvents(selected, saved, FALSE, FALSE, nullptr);
    });
    Invalidate(FALSE);
}

// Toggles the flam of the step note under the point as one undo command. Returns 1 if the pattern
// is not a step pattern or no note was hit, and folds any success code of the command into S_OK.
HRESULT CPatternEditorView::EditRowNote(int x, int y, int nTolerance)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern || pPattern->GetType() != PATTERN_STEP)
        return 1;
    const int nIndex = HitTestEvent(x, y, nTolerance);
    if (nIndex < 0 || !(*pPattern)[static_cast<size_t>(nIndex)].IsNote())
        return 1;
    CNivoEvent changed = (*pPattern)[static_cast<size_t>(nIndex)];
    CString strLabel;
    strLabel.Format(LoadResString(kIdsToggleFlam), PitchName(changed.note.bKey).GetString());
    CMvCommand* pCommand = OpenCommand(strLabel);
    if (!pCommand)
        return E_UNEXPECTED;
    changed.note.bFlam = changed.note.bFlam ? 0 : 1;
    HRESULT hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        return pPattern->ChangeEvent(nIndex, changed, bUndo, pSteps);
    });
    hr = FinishCommand(pCommand, hr);
    Invalidate(FALSE);
    return FAILED(hr) ? hr : S_OK;
}

// With bRecord and a command from the caller, the change joins that command and the caller
// finishes it. With bRecord alone, a command is opened and finished here. Without bRecord nothing
// is recorded, even if a command is passed.
HRESULT CPatternEditorView::SetNoteLegato(BOOL bOn, CPattern* pPattern, int nIndex, BOOL bRecord, CMvCommand* pCommand)
{
    if (!pPattern)
        return E_POINTER;
    CNivoEvent changed;
    // Anything but S_OK is refused, including other success codes, and so is an event that is not
    // a note, because it has no gate byte to set.
    if (pPattern->CopyEventAt(nIndex, &changed) != S_OK || !changed.IsNote())
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    if (bRecord && !pCommand)
    {
        CString strLabel;
        strLabel.Format(LoadResString(kIdsLegato), LoadResString(bOn ? kIdsEnabled : kIdsDisabled),
                        PitchName(changed.note.bKey).GetString(), pPattern->GetName().GetString());
        pOwn = OpenCommand(strLabel);
        if (!pOwn)
            return E_FAIL;
        pCommand = pOwn;
    }
    changed.note.bGate = bOn ? kLegatoOn : kLegatoOff;
    HRESULT hr = EditPattern(pPattern, bRecord ? pCommand : nullptr, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        return pPattern->ChangeEvent(nIndex, changed, bUndo, pSteps);
    });
    if (pOwn)
        hr = FinishCommand(pOwn, hr);
    return hr;
}

// ---- Deleting and nudging ----

HRESULT CPatternEditorView::DeleteSelectedEvents(BOOL bRecord, CMvCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return 1;
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    if (selected.empty())
        return 1;
    CMvCommand* pOwn = nullptr;
    if (bRecord && !pCommand)
    {
        CString strLabel;
        if (selected.size() == 1)
            strLabel = LoadResString(kIdsDeleteEvent);
        else
            strLabel.Format(LoadResString(kIdsDeleteEvents), static_cast<int>(selected.size()));
        pOwn = OpenCommand(strLabel);
        if (!pOwn)
            return E_FAIL;
        pCommand = pOwn;
    }
    HRESULT hr = EditPattern(pPattern, bRecord ? pCommand : nullptr, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        // The selected events are replaced by an empty list in one call, so no index shifts while
        // the deletion is under way.
        return pPattern->ReplaceEvents(selected, {}, FALSE, bUndo, pSteps);
    });
    if (pOwn)
        hr = FinishCommand(pOwn, hr);
    Invalidate(FALSE);
    return hr;
}

// Offsets the value of each selected event under one command. The first failing change stops the
// loop, and FinishCommand then cancels the command.
HRESULT CPatternEditorView::NudgeSelectedValues(float fAmount)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern)
        return 1;
    std::vector<int> selected;
    pPattern->GetSelectedEventIndexes(&selected, nullptr);
    if (selected.empty())
        return 1;
    CMvCommand* pCommand = OpenCommand(CString(LoadResString(kIdsModifyEvents)));
    if (!pCommand)
        return E_FAIL;
    HRESULT hr = EditPattern(pPattern, pCommand, [&](CUndoMultiStep* pSteps, BOOL bUndo) -> HRESULT {
        for (int i : selected)
        {
            CNivoEvent changed = (*pPattern)[static_cast<size_t>(i)];
            const CNivoEvent before = changed;
            // Events that take no offset, or that come out unchanged, for instance at the end of
            // their range, are passed over and add no undo step.
            if (!changed.OffsetValue(fAmount) || changed.IsSameEvent(before))
                continue;
            HRESULT hrEdit = pPattern->ChangeEvent(i, changed, bUndo, pSteps);
            if (FAILED(hrEdit))
                return hrEdit;
        }
        return S_OK;
    });
    hr = FinishCommand(pCommand, hr);
    Invalidate(FALSE);
    return hr;
}

// ---- Paste ----

HRESULT CPatternEditorView::Paste()
{
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    CancelDrag();
    CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr;
    if (!pClipboard || pClipboard->GetOwner() != this)
        return E_UNEXPECTED;
    pPattern->SelectAllEvents(FALSE);
    const LONG lMarker = pPattern->GetEditMarker();
    if (CHScrollZoomMgr<LONG>* pMgr = GetHMgr(); pMgr && m_hWnd)
    {
        CRect rc;
        GetClientRect(&rc);
        // The marker comes into view: the origin moves to it when it lies beyond nine tenths
        // of the window.
        const LONG lPage = pMgr->PixelsToUnits(rc.Width());
        LONG lOrigin = pMgr->GetPosition();
        // With an origin of 0 and a page of 1000 units, a marker at 950 lies beyond 900 and
        // becomes the new origin, while one at 800 leaves the view where it is.
        if (lMarker > lOrigin + static_cast<LONG>(0.9 * lPage))
            lOrigin = lMarker;
        int nCode = SB_THUMBTRACK;
        pMgr->OnScroll(&nCode, lOrigin, rc.Width(), GetDisplayLength(pPattern));
    }
    return pClipboard->PasteEventsToActivePattern(lMarker);
}

// Moves the edit marker behind the pasted range as part of the given command, so undoing the paste
// also brings the marker back. The caller owns the command and finishes it.
HRESULT CPatternEditorView::AddPasteSteps(CMvCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    HRESULT hr = GetPattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr;
    if (!pClipboard || pClipboard->GetOwner() != this)
        return E_UNEXPECTED;
    LONG lStart = 0;
    LONG lLength = 0;
    if (FAILED(hr = pClipboard->GetCopiedEventsRange(&lStart, &lLength)))
        return hr;
    // The sum is made in 64 bits and then clamped, so a marker near the end of the range cannot
    // wrap. A marker at 960 and a range of 1000 give 1960, which is then snapped if snapping is
    // on.
    LONGLONG llMarker = static_cast<LONGLONG>(pPattern->GetEditMarker()) + lLength;
    llMarker = std::clamp<LONGLONG>(llMarker, 0, kLongMax);
    CSnapper* pSnapper = GetActiveSnapper();
    LONG lMarker = static_cast<LONG>(llMarker);
    if (pSnapper && pSnapper->IsSnapOn())
        lMarker = SnapTick(lMarker, 1);
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    // With no active pattern the marker stays put, and S_OK keeps this from failing the caller's
    // command.
    if (pModel->GetActivePatternId() == -1)
        return S_OK;
    return pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, &lMarker, nullptr, nullptr,
                                        nullptr, nullptr, pCommand);
}
