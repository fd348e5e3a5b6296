// CGrooveViewTracks: the mouse tools' view of the grid (the lasso and the selection tool), and
// the OLE drag and drop of cells: the grid's own drag of its selected cells (a live preview
// while the pointer is over the grid, one command at the drop, or the move command handed to
// another view's drop), and patterns dragged in from other views (preview cells that follow the
// pointer, one command at the drop, a new track for the row below the last one, groove clips
// made from dropped audio, and the warnings about long or large groove clips).

#include "CGrooveViewTracks.h"

#include "AfxMessageBox.h"
#include "AudioEventHooks.h"
#include "CCommandHistory.h"
#include "CGroovePane.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CLassoTool.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "COleDataObject.h"
#include "COptionalMsg.h"
#include "CPattern.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternInstanceGroove.h"
#include "CSelectionTool.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "CWaveMem.h"
#include "ResStrings.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

namespace
{
    // String resource ids for LoadResString. The "Many" texts are format strings that take the
    // cell count, so they go through CString::Format; the "One" texts are used as they are.
    enum : UINT
    {
        kIdsCouldNotAddClip = 255,
        kIdsDropOne = 279,
        kIdsDropMany = 280,
        kIdsCopyDragMany = 322,
        kIdsCopyDragOne = 323,
        kIdsMoveDragMany = 324,
        kIdsMoveDragOne = 325,
    };
    // The hint values handed to CMvCommand::Open: drop for patterns from another view, copy for
    // CopyCellsForDrag, drag for the command StartCellDrag opens before the pointer moves, and
    // move for a commit that finds no command held.
    constexpr int kHintDrop = 11;
    constexpr int kHintCopy = 257;
    constexpr int kHintDrag = 201;
    constexpr int kHintMove = 65;
    constexpr int kDragSlop = 6;
    // Width in pixels of the strips inside the cell area that ask for scrolling. With an area from
    // y 0 to 200, the top strip is 0 to 15 and the bottom one starts at 184.
    constexpr int kScrollMargin = 16;

    // The high bit of GetKeyState tells that the key is down; the low bit is only the toggle state
    // and has to be masked away.
    BOOL DragModifierDown(int nKey) { return (::GetKeyState(nKey) & 0x8000) != 0 ? TRUE : FALSE; }

    // The payload belongs to the transport and is shared by the views, which is how a drop target
    // finds out who started a drag. It is null while there is no transport, so callers have to
    // check it.
    CPatternDragData* DragPayload()
    {
        CTransport* pTransport = GetTransport();
        return pTransport ? pTransport->GetDragPayload() : nullptr;
    }

    // Two rectangles overlap or touch.
    bool Touches(const RECT& a, const RECT& b)
    {
        // The comparisons include the edges, so a lasso with no width or height still catches the
        // cell it lies on. A cell ending at x 100 touches a lasso starting at 100.
        return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
    }

    // One drag-scroll test's state (grooves, rows), kept for the whole program.
    struct ScrollTest
    {
        // The position that the next call measures movement against; each call inside a zone
        // replaces it.
        CPoint last;
        // Tick at which the pointer came to rest in a zone, or 0 when no rest is being timed.
        DWORD dwRestStart = 0;
        // TRUE while a new rest has to be waited out before scrolling; FALSE once scrolling has
        // begun, so that further steps follow without another wait.
        BOOL bArmed = TRUE;
        DWORD dwLastStep = 0;
    };
    // Indexed by the scroll kind: 0 for grooves, 1 for rows. The two have separate timers, so
    // waiting in one margin does not count for the other.
    ScrollTest g_scrollTests[2];

    // The test of one kind: 0 no scroll, else the direction the zone asks for.
    int RunScrollTest(ScrollTest& test, int nZoneDirection, CPoint pt, DWORD dwPeriod)
    {
        // Leaving the zone arms the test again. Inside it the pointer must first wait 500 ms, then
        // steps come at most once per period. Entered at tick 1000, the first step can come at
        // 1500, and with a period of 100 the next one at 1601 or later.
        if (nZoneDirection == 0)
        {
            test.bArmed = TRUE;
            test.dwRestStart = 0;
            return 0;
        }
        // Tick differences are taken in unsigned arithmetic, so they stay right when the tick
        // counter wraps around to zero.
        const DWORD dwNow = ::GetTickCount();
        if (test.dwRestStart == 0 && test.bArmed)
        {
            // Zero means "not timing", so a tick count that happens to be 0 is stored as 1.
            test.dwRestStart = dwNow ? dwNow : 1;
            test.last = pt;
            return 0;
        }
        if (test.dwRestStart != 0 && dwNow - test.dwRestStart < 500)
        {
            test.last = pt;
            return 0;
        }
        // Both coordinates must change by more than 2 pixels to count as movement. A slide
        // straight along an edge changes only one of them, and so scrolling goes on during it.
        const BOOL bMoved = std::abs(pt.x - test.last.x) > 2 && std::abs(pt.y - test.last.y) > 2;
        test.dwRestStart = 0;
        test.last = pt;
        if (bMoved)
        {
            test.bArmed = TRUE;
            return 0;
        }
        // Disarmed with no rest start, the test skips both waiting branches on the next call and
        // goes straight to the movement and period checks.
        test.bArmed = FALSE;
        if (dwNow - test.dwLastStep <= dwPeriod)
            return 0;
        test.dwLastStep = dwNow;
        return nZoneDirection;
    }
}

// ---- the payload's cancel flag ----

CGrooveViewTracks::CScopedDisallowCancel::CScopedDisallowCancel(CPatternDragData* pPayload) : m_pPayload(pPayload)
{
    // Bars cancelling for as long as the object lives, so every return path of a drop restores it.
    // A null payload is accepted and makes the object do nothing.
    if (m_pPayload)
        m_pPayload->SetCancelAllowed(FALSE);
}

// Sets TRUE whatever the flag was before, so two of these on one payload must not be nested: the
// inner one would allow cancelling again too early.
CGrooveViewTracks::CScopedDisallowCancel::~CScopedDisallowCancel()
{
    if (m_pPayload)
        m_pPayload->SetCancelAllowed(TRUE);
}

// ---- the tools' view ----

int CGrooveViewTracks::RowAtY(int y)
{
    // May give a row before 0 or after the last track; callers find that out from a null TrackAt.
    // The row height is raised to at least 1 to keep the divisions valid.
    CVScrollMgr* pMgr = RowMgr();
    const int h = std::max(1, GetRowHeight());
    // Division truncates toward zero, so negative positions are shifted to round down. With a
    // height of 20, y -1 gives -20 / 20 = -1 and y -21 gives -40 / 20 = -2; a plain y / h would
    // put -1 in the first shown row.
    if (y < 0)
        return GetFirstRow() + (y - h + 1) / h;
    return GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(y) : y / h);
}

// Reports a cell as a span of one groove, with end exclusive. While m_bTriggerOnPress is set only
// the title part counts as a hit, leaving the rest of the cell to the press. On a miss only the
// hit field is written, so the other fields must not be read.
int CGrooveViewTracks::HitTest(int x, int y, ToolHitInfo* pInfo, int)
{
    if (!pInfo)
        return 0;
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    CPatternInstanceGroove* pCell = HitTestCell(CPoint(x, y), &nPart, &nRow, &nGroove, nullptr);
    if (!pCell || (m_bTriggerOnPress && nPart != kPartTitle))
    {
        pInfo->hit = 0;
        return 0;
    }
    pInfo->start = nGroove;
    pInfo->end = nGroove + 1;
    pInfo->row = nRow;
    pInfo->hit = 1;
    pInfo->kind = 0;
    return 1;
}

// Also records the cell and its part in m_pHitCell and m_nHitPart, and sets them on a miss too.
// With no cell there it returns 1 and leaves *pSelected as the caller had it.
int CGrooveViewTracks::GetSelectionAt(int x, int y, int* pSelected, int)
{
    m_pHitCell = HitTestCell(CPoint(x, y), &m_nHitPart, nullptr, nullptr, nullptr);
    if (!m_pHitCell)
        return 1;
    if (pSelected)
        *pSelected = m_pHitCell->IsSelected() ? 1 : 0;
    return 0;
}

// Counts empty ground as locked, along with the cell parts that HitTest refuses while
// m_bTriggerOnPress is set, so the two methods must keep the same title rule.
int CGrooveViewTracks::IsLockedAt(int x, int y, int)
{
    int nPart = kPartNone;
    CPatternInstanceGroove* pCell = HitTestCell(CPoint(x, y), &nPart, nullptr, nullptr, nullptr);
    if (!pCell)
        return 1;
    return m_bTriggerOnPress && nPart != kPartTitle ? 1 : 0;
}

HRESULT CGrooveViewTracks::SelectAt(int x, int y, int, BOOL bExclusive)
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    int nPart = kPartNone;
    CPatternInstanceGroove* pCell = HitTestCell(CPoint(x, y), &nPart, nullptr, nullptr, nullptr);
    // This refusal comes before the exclusive clearing, so a press that triggers a cell leaves the
    // selection alone. A click on empty ground does get past it: with bExclusive it clears the
    // selection, and still returns 1.
    if (pCell && m_bTriggerOnPress && nPart != kPartTitle)
        return 1;
    if (bExclusive)
        pDoc->SelectAllGrooveInstances(FALSE);
    if (pCell)
        pDoc->SelectGrooveInstance(static_cast<LONG>(pCell->GetInstanceId()), TRUE);
    Invalidate(FALSE);
    return pCell ? 0 : 1;
}

int CGrooveViewTracks::ToggleSelectionAt(int x, int y, int* pNewState, int)
{
    CMidiDoc* pDoc = Document();
    int nPart = kPartNone;
    int nRow = -1;
    CTrack* pTrack = nullptr;
    CPatternInstanceGroove* pCell = HitTestCell(CPoint(x, y), &nPart, &nRow, nullptr, &pTrack);
    if (!pDoc || !pCell || (m_bTriggerOnPress && nPart != kPartTitle))
        return 1;
    int nSelected = 0;
    pDoc->ToggleGrooveInstanceSelected(static_cast<LONG>(pCell->GetInstanceId()), &nSelected);
    if (pNewState)
        *pNewState = nSelected;
    // Toggling a cell also makes its track the active container. The views are told in either
    // case, with a different hint when the active track really changed.
    if (pTrack)
    {
        const BOOL bAlready = pDoc->GetActiveContainerId() == pTrack->GetId();
        if (!bAlready)
            pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr);
        if (CDocument* pDocument = GetDocument())
            pDocument->UpdateAllViews(nullptr, bAlready ? 256 : 288, nullptr);
    }
    Invalidate(FALSE);
    return 0;
}

HRESULT CGrooveViewTracks::DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL)
{
    if (!pTime || !pRows)
        return E_POINTER;
    if (bCommit)
    {
        // The drag itself moved the cells (or handed its command to another view).
        *pTime = 0;
        *pRows = 0;
        return S_OK;
    }
    // StartCellDrag runs the whole OLE drag and returns only after the drop or the cancel, with
    // both distances set to 0. Its result 1, meaning nothing was moved, is passed on as S_OK so
    // that the tool does not take it for a failure.
    const HRESULT hr = StartCellDrag(pTime, pRows);
    return FAILED(hr) ? hr : S_OK;
}

int CGrooveViewTracks::DuplicateSelection()
{
    // On success the copies exist and are selected, and their command stays open in m_pCopyCommand
    // for the drag that follows, which moves the copies and not their sources.
    return CopyCellsForDrag() == 0 ? 0 : 1;
}

void CGrooveViewTracks::EnsureTimeVisible(int, BOOL)
{
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    int nKind = -1;
    // The arguments are ignored: the real pointer position decides. NeedsDragScroll looks at both
    // axes and answers with one of them, so the kind check keeps this method to grooves, as the
    // lane version keeps to rows.
    const int nDirection = NeedsDragScroll(pt, &nKind);
    if (nDirection != 0 && nKind == 0)
        DragScrollStep(0, nDirection);
}

void CGrooveViewTracks::EnsureLaneVisible(int, BOOL)
{
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    int nKind = -1;
    const int nDirection = NeedsDragScroll(pt, &nKind);
    if (nDirection != 0 && nKind == 1)
        DragScrollStep(1, nDirection);
}

void CGrooveViewTracks::SetAutoScroll(BOOL bOn)
{
    if (Model() != nullptr)
        GetGrooveColumns()->GetColumnScrollMgr().SetTracking(bOn);
}

void CGrooveViewTracks::SetVerticalAutoScroll(BOOL bOn)
{
    if (CVScrollMgr* pMgr = RowMgr())
        pMgr->SetTracking(bOn);
}

int CGrooveViewTracks::GetScrollOriginXPixels()
{
    CGroovePane* pModel = Model();
    return pModel ? pModel->GetFirstVisibleGroove() * pModel->GetCellWidth() : 0;
}

int CGrooveViewTracks::GetScrollOriginX()
{
    CGroovePane* pModel = Model();
    // The tool's horizontal unit is one groove, so the origin is the first visible groove itself.
    // GetScrollOriginXPixels is the same value times the cell width: groove 3 at a width of 40 is
    // 120 pixels.
    return pModel ? pModel->GetFirstVisibleGroove() : 0;
}

int CGrooveViewTracks::PixelsToViewX(int nPixels)
{
    CGroovePane* pModel = Model();
    return pModel ? static_cast<int>(GetGrooveColumns()->GroovePositionAtX(nPixels)) : 0;
}

int CGrooveViewTracks::ViewXToPixels(int nViewX)
{
    CGroovePane* pModel = Model();
    return nViewX * (pModel ? pModel->GetCellWidth() : CGroovePane::kDefaultCellWidth);
}

int CGrooveViewTracks::GetScrollOriginYPixels()
{
    return GetFirstRow() * GetRowHeight();
}

int CGrooveViewTracks::GetScrollOriginY()
{
    return GetFirstRow();
}

int CGrooveViewTracks::PixelsToRows(int nPixels)
{
    CVScrollMgr* pMgr = RowMgr();
    // Without a scroll manager the row height does the conversion, raised to at least 1 against a
    // division by zero.
    return pMgr ? pMgr->PixelsToUnits(nPixels) : nPixels / std::max(1, GetRowHeight());
}

int CGrooveViewTracks::RowsToPixels(int nRows)
{
    return nRows * GetRowHeight();
}

int CGrooveViewTracks::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle)
{
    CMidiDoc* pDoc = Document();
    if (bOn && pRect && pDoc)
    {
        // Before the first rectangle of a lasso nothing was inside the old one.
        const BOOL bHadOld = IsLassoShown();
        // The old rectangle has to be read before the base class gets the new one at the end; the
        // toggle mode compares the two.
        const RECT old = GetLassoRect();
        const int nFirst = GetFirstRow();
        for (int r = 0; r < TrackCount(); ++r)
        {
            CTrack* pTrack = TrackAt(r);
            if (!pTrack || pTrack->IsFrozen())
                continue;
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                // GetCellRect counts rows from the first shown one, so rows scrolled off the top
                // get a negative index. They are tested all the same, and a lasso that was
                // scrolled along keeps the cells it has already passed.
                const CRect rc = GetCellRect(r - nFirst, static_cast<int>(cell.GetSlot()));
                const bool bInOld = bHadOld && Touches(rc, old);
                const bool bInNew = Touches(rc, *pRect);
                const LONG lId = static_cast<LONG>(cell.GetInstanceId());
                // Without toggling, the selection becomes exactly what the new rectangle touches.
                // With toggling, a cell changes only when it crosses the edge: a selected cell is
                // deselected as the lasso reaches it and selected again as the lasso draws back,
                // however often the mouse moves in between.
                if (!bToggle)
                    pDoc->SelectGrooveInstance(lId, bInNew ? TRUE : FALSE);
                else if (bInOld != bInNew)
                    pDoc->SelectGrooveInstance(lId, cell.IsSelected() ? FALSE : TRUE);
            });
        }
    }
    const int nResult = CToolView::SetLassoRect(bOn, pRect, bToggle);
    if (m_hWnd)
        Invalidate(FALSE);
    return nResult;
}

// ---- the grid's own drag ----

HRESULT CGrooveViewTracks::OpenMoveCommand(CMvCommand** ppCommand, int nCells, CMidiDoc* pDoc, int nHint)
{
    // Hands over ownership of a command: a held one first, otherwise a new one. Returns 0 with a
    // command and 1 when none could be opened, which is not a FAILED value and lets StartCellDrag
    // go on.
    if (!ppCommand)
        return E_POINTER;
    *ppCommand = nullptr;
    if (m_pCopyCommand || m_pMoveCommand)
    {
        // The reference makes the clearing below hit the member that was really used. The copy
        // command comes first, so the new copies and their move go into one command; a held
        // command keeps the label and hint it was opened with.
        CMvCommand*& rHeld = m_pCopyCommand ? m_pCopyCommand : m_pMoveCommand;
        *ppCommand = rHeld;
        rHeld = nullptr;
        return 0;
    }
    CString label;
    if (nCells < 2)
        label = LoadResString(kIdsMoveDragOne);
    else
        label.Format(LoadResString(kIdsMoveDragMany), nCells);
    const HRESULT hr = CMvCommand::Open(ppCommand, pDoc, label, nHint);
    if (FAILED(hr))
    {
        *ppCommand = nullptr;
        return 1;
    }
    return *ppCommand ? 0 : E_OUTOFMEMORY;
}

HRESULT CGrooveViewTracks::CopyCellsForDrag()
{
    CMidiDoc* pDoc = Document();
    std::vector<CMidiDoc::CSelectedInstances> selected;
    if (!pDoc || FAILED(pDoc->GetSelectedGrooveInstances(&selected)))
        return 1;
    int nCells = 0;
    for (const auto& track : selected)
        nCells += static_cast<int>(track.instanceIds.size());
    // A copy command that is already held means the copies of this drag exist; a second set is
    // refused.
    if (nCells == 0 || m_pCopyCommand)
        return 1;
    CString label;
    if (nCells == 1)
        label = LoadResString(kIdsCopyDragOne);
    else
        label.Format(LoadResString(kIdsCopyDragMany), nCells);
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pDoc, label, kHintCopy)))
        return 1;
    if (!pCommand)
        return E_OUTOFMEMORY;
    // The sources are deselected here and each copy is added selected. The drag works on the
    // selection, so this is what makes it carry the copies.
    pDoc->SelectAllGrooveInstances(FALSE);
    const BOOL bAlt = DragModifierDown(VK_MENU);
    HRESULT hr = S_OK;
    for (const auto& track : selected)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(hr = pDoc->GetTrack(track.nTrackId, &pTrack)) || !pTrack)
        {
            hr = FAILED(hr) ? hr : E_FAIL;
            break;
        }
        for (LONG lId : track.instanceIds)
        {
            CPatternInstanceGroove* pSource = pTrack->FindGrooveInstance(lId);
            if (!pSource)
                continue;
            // The copy needs an id of its own, since it shares the track with its source and cells
            // are looked up by instance id.
            CPatternInstanceGroove copy = CPatternInstanceGroove::CopyConstructNewId(*pSource);
            if (bAlt)
            {
                // A copy that plays its own duplicate of the pattern, with the cell's settings.
                const short nNewId = CPattern::GetNextFreeId();
                // Used with Alt. A cell built on the duplicated pattern starts with that pattern's
                // defaults, so the slot, loop mode and sync are carried over by hand. A failure
                // here leaves only the inner loop; the check after it leaves the outer one.
                CPattern* pNew = nullptr;
                if (FAILED(hr = pDoc->DuplicatePattern(pSource->GetPatternId(), nNewId, pCommand)) ||
                    FAILED(hr = pDoc->GetPattern(nNewId, &pNew)) || !pNew)
                {
                    hr = FAILED(hr) ? hr : E_FAIL;
                    break;
                }
                CPatternInstanceGroove own(pNew);
                own.SetSlot(pSource->GetSlot());
                own.SetLoopMode(pSource->GetLoopMode());
                own.SetSync(pSource->GetSync());
                copy = own;
            }
            copy.ResetPlayState();
            copy.SetSelected(TRUE);
            // Beside the source cell in the same groove: the move that follows takes the copy.
            if (FAILED(hr = pTrack->AddGrooveInstance(copy, FALSE, pCommand)))
                break;
        }
        if (FAILED(hr))
            break;
    }
    if (FAILED(hr))
    {
        // The duplicated patterns and added copies all went through this one command, so
        // cancelling it deals with a half-finished set at once, and no command stays held.
        pCommand->CancelAndDelete();
        Invalidate(FALSE);
        return 1;
    }
    m_pCopyCommand = pCommand;
    Invalidate(FALSE);
    return 0;
}

HRESULT CGrooveViewTracks::StartCellDrag(int* pnGrooves, int* pnRows)
{
    // Runs one drag from start to end: collect the selected cells, make sure a command is held,
    // fill the payload, let OLE run the drag, then settle who owns the command. OnDragOver,
    // OnDragLeave and OnDropEx of this same view can run inside DoDragDrop and share the members
    // set here.
    int nZero[2] = {0, 0};
    pnGrooves = pnGrooves ? pnGrooves : &nZero[0];
    pnRows = pnRows ? pnRows : &nZero[1];
    CMidiDoc* pDoc = Document();
    CPatternDragData* pPayload = DragPayload();
    m_bDragging = TRUE;
    m_bDragFromOutside = FALSE;
    // Each exit goes through this. It reports no distance, because the cells have already moved,
    // releases the selection tool if it holds the mouse, and puts the drag members back to their
    // resting state.
    auto finish = [&](HRESULT hr) {
        *pnGrooves = 0;
        *pnRows = 0;
        if (m_pSelectionTool && GetCapturingTool() == m_pSelectionTool)
            m_pSelectionTool->Cancel();
        m_draggedCells.clear();
        ResetDragState();
        if (m_hWnd)
            Invalidate(FALSE);
        return hr;
    };
    // Another part of the program holds the one command.
    if (CMvCommand::IsOpen() && !m_pCopyCommand && !m_pMoveCommand)
        return finish(0);
    std::vector<CMidiDoc::CSelectedInstances> selected;
    if (!pDoc || !pPayload || FAILED(pDoc->GetSelectedGrooveInstances(&selected)))
        return finish(1);
    // The second member points into selected, which therefore must not grow or shrink while the
    // groups are in use.
    std::vector<std::pair<int, const CMidiDoc::CSelectedInstances*>> groups;
    int nCells = 0;
    for (const auto& track : selected)
    {
        groups.emplace_back(pDoc->IndexOfTrack(track.nTrackId), &track);
        nCells += static_cast<int>(track.instanceIds.size());
    }
    if (nCells == 0)
    {
        if (m_pCopyCommand)
        {
            m_pCopyCommand->CancelAndDelete();
            m_pCopyCommand = nullptr;
        }
        return finish(1);
    }
    if (!m_pMoveCommand)
    {
        // With a copy command held, this call shifts it from m_pCopyCommand into m_pMoveCommand,
        // so from here on the move slot alone holds the command of the drag.
        const HRESULT hrOpen = OpenMoveCommand(&m_pMoveCommand, nCells, pDoc, kHintDrag);
        if (FAILED(hrOpen))
            return finish(E_FAIL);
        // Without a command (1) the drag goes on; only a drop on the grid moves nothing then.
    }
    // Rows in ascending order, so the items in the payload run from the top track to the bottom
    // one whatever the document's order was.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CPatternDragDrop> items;
    for (const auto& [nRow, pGroup] : groups)
    {
        CTrack* pTrack = TrackAt(nRow);
        for (LONG lId : pGroup->instanceIds)
        {
            CPatternInstanceGroove* pCell = pTrack ? pTrack->FindGrooveInstance(lId) : nullptr;
            // A cell that is not found still gets an item, with pattern id -1. Its id goes into
            // the list as well: a list that is not empty is what lets OnDragOver scroll and
            // OnDropEx accept the drop.
            items.emplace_back(pCell ? pCell->GetPatternId() : -1, u"", 0, 0, nRow);
            m_draggedCells.push_back(lId);
        }
    }
    int nNoGrooves = 0;
    int nNoRows = 0;
    MoveSelectedCells(&nNoGrooves, &nNoRows, FALSE);

    CPatternDataSource source;
    HRESULT hr = source.Offer(pPayload, items, this);
    DROPEFFECT effect = DROPEFFECT_NONE;
    CMvCommand* pLeftInPayload = nullptr;
    if (SUCCEEDED(hr))
    {
        // The source id is the row the drag began in. MovePreviewCells measures its first row step
        // from such an origin, so it must be set before the drag loop starts.
        pPayload->SetSourceId(GetFirstRow() + PixelsToRows(m_ptDragLast.y));
        pPayload->SetCommand(m_pMoveCommand);
        pPayload->SetDragInProgress(TRUE);
        effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
        // Read after the loop, because a target that takes the command clears it from the payload,
        // as DropExternal does. If a different pointer is found here and the drop had an effect,
        // the command has a new owner and must not be deleted by this view.
        pLeftInPayload = pPayload->GetCommand();
        pPayload->SetDragInProgress(FALSE);
    }
    // A drop on the grid has taken the move command over; a drop on another view that took it
    // from the payload owns it now; any other end cancels it.
    if (m_pMoveCommand)
    {
        // Still set only if no drop on this grid took it: MoveSelectedCells empties the member
        // through OpenMoveCommand.
        CMvCommand* pCommand = m_pMoveCommand;
        m_pMoveCommand = nullptr;
        const BOOL bTakenElsewhere = effect != DROPEFFECT_NONE && SUCCEEDED(hr) && pLeftInPayload != pCommand;
        if (!bTakenElsewhere)
            pCommand->CancelAndDelete();
    }
    if (m_pCopyCommand)
    {
        m_pCopyCommand->CancelAndDelete();
        m_pCopyCommand = nullptr;
    }
    return finish(FAILED(hr) ? hr : 0);
}

void CGrooveViewTracks::ClampMoveDelta(int* pnGrooves, int* pnRows, int* pnNewGroove, int* pnNewRow)
{
    // Works out how far the selection can go as one block. With 10 tracks and cells selected in
    // rows 2 and 7, the row step is held between -2 and 2, so a wish for 5 becomes 2. Cells on
    // frozen tracks are left out of the reckoning.
    int nMinGroove = INT_MAX;
    int nMinRow = INT_MAX;
    int nRowLow = INT_MIN;
    int nRowHigh = INT_MAX;
    const int nCount = TrackCount();
    for (int r = 0; r < nCount; ++r)
    {
        CTrack* pTrack = TrackAt(r);
        if (!pTrack || pTrack->IsFrozen())
            continue;
        bool bAny = false;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            if (!cell.IsSelected())
                return;
            bAny = true;
            nMinGroove = std::min(nMinGroove, static_cast<int>(cell.GetSlot()));
        });
        if (!bAny)
            continue;
        nMinRow = std::min(nMinRow, r);
        // Each row with selected cells narrows the range. Since r lies between 0 and nCount - 1,
        // the low end stays at or below 0 and the high end at or above it, which std::clamp relies
        // on.
        nRowLow = std::max(nRowLow, -r);
        nRowHigh = std::min(nRowHigh, nCount - 1 - r);
    }
    // Nothing selected: the distances and the optional outputs stay as the caller had them.
    if (nMinGroove == INT_MAX)
        return;
    *pnGrooves = std::max(*pnGrooves, -nMinGroove);
    *pnRows = std::clamp(*pnRows, nRowLow, nRowHigh);
    if (pnNewGroove)
        *pnNewGroove = nMinGroove + *pnGrooves;
    if (pnNewRow)
        *pnNewRow = nMinRow + *pnRows;
}

HRESULT CGrooveViewTracks::MoveSelectedCells(int* pnGrooves, int* pnRows, BOOL bWithCommand, int* pnNewGroove,
                                             int* pnNewRow)
{
    // Used both for the live preview, without a command, and for the final move. Both distances
    // are changed to what the grid allows, and callers must go on with those values. Returns 0
    // when cells moved and 1 when there was nothing to do.
    if (!pnGrooves || !pnRows)
        return E_POINTER;
    // Some other part has a command open that this view does not hold, so changing cells now is
    // refused and the distances are reported as 0.
    if (!m_pCopyCommand && !m_pMoveCommand && CMvCommand::IsOpen())
    {
        *pnGrooves = 0;
        *pnRows = 0;
        return 1;
    }
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    // During a drag from outside the moving cells are previews handled by MovePreviewCells, not
    // the selection.
    if (m_bDragFromOutside)
        return 1;
    int nCells = 0;
    for (CPatternInstanceGroove* pCell : SelectedCells())
        nCells += pCell ? 1 : 0;
    if (nCells == 0)
        return 1;
    ClampMoveDelta(pnGrooves, pnRows, pnNewGroove, pnNewRow);
    if (*pnGrooves == 0 && *pnRows == 0 && !m_pCopyCommand && !m_pMoveCommand)
        return 1;
    if (!bWithCommand)
    {
        // Only the preview stops at a zero distance. With bWithCommand a held command is still
        // applied and submitted, so it does not stay open.
        if (*pnGrooves == 0 && *pnRows == 0)
            return 1;
        const HRESULT hr = ApplyCellMove(*pnGrooves, *pnRows, nullptr, FALSE);
        if (m_hWnd)
            Invalidate(FALSE);
        return FAILED(hr) ? hr : 0;
    }
    CMvCommand* pCommand = nullptr;
    // From here this method owns the command and the members no longer hold it, so StartCellDrag
    // will not cancel it after the drop.
    if (OpenMoveCommand(&pCommand, nCells, pDoc, kHintMove) != 0 || !pCommand)
    {
        *pnGrooves = 0;
        *pnRows = 0;
        return 1;
    }
    HRESULT hr = ApplyCellMove(*pnGrooves, *pnRows, pCommand, FALSE);
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    else
        hr = pCommand->Submit(GetCommandHistory());
    if (m_hWnd)
        Invalidate(FALSE);
    if (CTransport* pTransport = GetTransport())
        pTransport->RelaxDiskReaderTimer();
    return FAILED(hr) ? hr : 0;
}

void CGrooveViewTracks::CancelCellDrag()
{
    if (CMouseTool* pTool = GetCapturingTool())
        pTool->Cancel();
    CMvCommand*& rHeld = m_pCopyCommand ? m_pCopyCommand : m_pMoveCommand;
    if (CMvCommand* pCommand = rHeld)
    {
        // The member is emptied before the command is deleted, so nothing that runs during the
        // cancel can find a dying command.
        rHeld = nullptr;
        pCommand->CancelAndDelete();
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGrooveViewTracks::ResetDragState()
{
    m_nLiveGrooves = 0;
    m_nLiveRows = 0;
    // Outside is the resting value: a drag counts as foreign until OnDragEnter or OnDragOver sees
    // this view as the payload's owner.
    m_bDragFromOutside = TRUE;
    m_bDragging = FALSE;
    // With -1 there is no earlier position, and the first MovePreviewCells call takes the
    // pointer's place as its starting point instead of computing a jump.
    m_nLastDragRow = -1;
    m_nLastDragGroove = -1;
    m_nPendingPress = 0;
}

// ---- drop target ----

BOOL CGrooveViewTracks::CanDropOnRow(int)
{
    return DragPayload() != nullptr;
}

BOOL CGrooveViewTracks::ReadPayload(CPatternDataSource* pData, CPatternDragData** ppPayload)
{
    // The payload pointer is handed out even when the answer is FALSE. The in-progress flag is
    // what tells a running drag from contents left over from an earlier one.
    CPatternDragData* pPayload = DragPayload();
    *ppPayload = pPayload;
    if (!pPayload || !pPayload->IsDragInProgress())
        return FALSE;
    return SUCCEEDED(pData->ReadFrom(pPayload));
}

DROPEFFECT CGrooveViewTracks::OnDragEnter(COleDataObject* pData, DWORD, CPoint point)
{
    m_bDragging = TRUE;
    if (!pData || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !CanDropOnRow(RowAtY(point.y)))
        return DROPEFFECT_NONE;
    CPatternDataSource data;
    CPatternDragData* pPayload = nullptr;
    if (!ReadPayload(&data, &pPayload))
        return DROPEFFECT_NONE;
    if (pPayload->GetOwner() == this)
    {
        m_bDragFromOutside = FALSE;
        // A leave has put the cells back where they started, so the distance must be measured from
        // the press again; the next move then covers the whole way in one step.
        m_ptDragLast = m_ptDragPress;
    }
    return DROPEFFECT_COPY;
}

DROPEFFECT CGrooveViewTracks::OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point)
{
    m_bDragging = TRUE;
    if (!pData || !pData->IsDataAvailable(GetPatternClipboardFormat()))
        return DROPEFFECT_NONE;
    CPatternDataSource data;
    CPatternDragData* pPayload = nullptr;
    if (!ReadPayload(&data, &pPayload))
        return DROPEFFECT_NONE;
    // A leave (the hover timer's) may come without a new enter: the grid's own drag is known
    // by the payload's owner, measured again from the press.
    if (pPayload->GetOwner() == this && m_bDragFromOutside)
    {
        m_bDragFromOutside = FALSE;
        m_ptDragLast = m_ptDragPress;
    }
    const int nRow = RowAtY(point.y);
    // Below the last track a drop is possible only when bit 0 of the third word is set, the mark
    // for patterns that may open a new track.
    if (!TrackAt(nRow) && !(data.GetWord3() & 1))
        return DROPEFFECT_NONE;
    // An empty list means this is the first move over the grid, so a drag from outside gets its
    // preview cells now. Once there are cells, each move first gives the margins a chance to
    // scroll; the result of that is not needed, since the cells follow the pointer in either case.
    if (!m_draggedCells.empty())
        OnDragScroll(dwKeyState, point);
    else
    {
        if (!CanDropOnRow(nRow))
            return DROPEFFECT_NONE;
        if (m_bDragFromOutside && FAILED(PreviewDroppedPatterns(data, point)))
            return DROPEFFECT_NONE;
    }
    if (m_bDragFromOutside)
        MovePreviewCells(data, point);
    else
        TrackInternalDrag(dwKeyState, point);
    return DROPEFFECT_COPY;
}

void CGrooveViewTracks::RemovePreviewCells()
{
    // The previews were added without a command and go the same way, leaving nothing to undo. The
    // cell for the new-track row sits in no track, so it is not found by the search and is freed
    // separately.
    if (CMidiDoc* pDoc = Document())
        for (LONG lId : m_draggedCells)
        {
            CPatternInstanceGroove* pCell = nullptr;
            CTrack* pTrack = nullptr;
            if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) == S_OK && pTrack)
                pTrack->RemoveGrooveInstance(lId, FALSE, nullptr);
        }
    m_draggedCells.clear();
    delete m_pNewTrackCell;
    m_pNewTrackCell = nullptr;
}

void CGrooveViewTracks::OnDragLeave()
{
    // The own drag undoes its live preview: after 3 grooves right and 1 row up the cells go 3 left
    // and 1 down. The totals hold only distances that were really applied, so the way back fits.
    // The list of dragged cells is kept in case the pointer returns.
    if (!m_bDragFromOutside && (m_nLiveGrooves || m_nLiveRows))
    {
        int nBackGrooves = -m_nLiveGrooves;
        int nBackRows = -m_nLiveRows;
        MoveSelectedCells(&nBackGrooves, &nBackRows, FALSE);
        m_nLiveGrooves = 0;
        m_nLiveRows = 0;
    }
    if (m_bDragFromOutside && !m_draggedCells.empty())
        RemovePreviewCells();
    delete m_pNewTrackCell;
    m_pNewTrackCell = nullptr;
    if (m_hWnd)
        Invalidate(FALSE);
    // Has to come last: it sets the outside flag that the branches above decide by.
    ResetDragState();
}

DROPEFFECT CGrooveViewTracks::OnDropEx(COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint)
{
    if (m_draggedCells.empty())
    {
        ResetDragState();
        return DROPEFFECT_NONE;
    }
    CPatternDragData* pPayload = DragPayload();
    CScopedDisallowCancel noCancel(pPayload);
    CPatternDataSource data;
    if (pPayload)
        data.ReadFrom(pPayload);
    // Saved before the drop runs, because OnDragLeave, which the drop methods may call, resets the
    // member to TRUE.
    const BOOL bFromOutside = m_bDragFromOutside;
    // DropExternal stores the command here as soon as it has one, so a failure or an exception
    // halfway can still cancel it. DropInternal submits its own, and the pointer stays null.
    CMvCommand* pCommand = nullptr;
    HRESULT hr = S_OK;
    try
    {
        hr = bFromOutside ? DropExternal(data, pPayload, &pCommand) : DropInternal();
    }
    catch (long lError)
    {
        hr = static_cast<HRESULT>(lError);
    }
    catch (...)
    {
        hr = E_UNEXPECTED;
    }
    // The drop methods return 0 when nothing was dropped, which equals DROPEFFECT_NONE, and 1 when
    // the drop is to be completed below.
    if (SUCCEEDED(hr) && hr != 1)
        return static_cast<DROPEFFECT>(hr);
    if (FAILED(hr))
    {
        if (pCommand)
            pCommand->CancelAndDelete();
        // E_ABORT is the one failure that is not announced; the previews are taken away in either
        // case.
        if (hr != E_ABORT)
            AfxMessageBox(LoadResString(kIdsCouldNotAddClip), MB_OK);
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    if (pCommand && FAILED(pCommand->Submit(GetCommandHistory())))
    {
        pCommand->CancelAndDelete();
        OnDragLeave();
        return DROPEFFECT_NONE;
    }
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(nullptr, 1, nullptr);
    // The ids are taken out first, so the list is already empty if anything that runs during the
    // warnings looks at it.
    const std::vector<LONG> dropped = std::move(m_draggedCells);
    m_draggedCells.clear();
    if (bFromOutside)
        WarnAboutDroppedClips(dropped);
    ResetDragState();
    return DROPEFFECT_COPY;
}

int CGrooveViewTracks::NeedsDragScroll(CPoint pt, int* pnKind)
{
    const CRect area = GetCellsArea();
    CGroovePane* pModel = Model();
    if (!pModel)
        return 0;
    // Rows first: the top and bottom margins.
    int nRowZone = 0;
    // Moving up stops when the pointer is over row 0 or above it. A row step wins over a groove
    // step: if one is due, the groove margins are not tested in this call. *pnKind is written only
    // with a result other than 0.
    if (pt.y < area.top + kScrollMargin)
        nRowZone = RowAtY(pt.y) > 0 ? -1 : 0;
    else if (pt.y >= area.bottom - kScrollMargin)
        nRowZone = 1;
    if (const int nRow = RunScrollTest(g_scrollTests[1], nRowZone, pt, 200))
    {
        *pnKind = 1;
        return nRow;
    }
    int nGrooveZone = 0;
    if (pt.x < area.left + kScrollMargin)
        nGrooveZone = -1;
    else if (pt.x >= area.right - kScrollMargin)
    {
        const int nWidth = std::max(1, pModel->GetCellWidth());
        // First visible groove plus the whole cells that fit. With groove 10 first, 400 pixels and
        // a cell width of 40 this gives 20, so in a grid of 20 grooves the right margin asks for
        // nothing.
        const BOOL bLastShown = pModel->GetFirstVisibleGroove() + area.Width() / nWidth >= pModel->GetGrooveCount(TRUE);
        nGrooveZone = bLastShown ? 0 : 1;
    }
    if (const int nGroove = RunScrollTest(g_scrollTests[0], nGrooveZone, pt, 100))
    {
        *pnKind = 0;
        return nGroove;
    }
    return 0;
}

void CGrooveViewTracks::DragScrollStep(int nKind, int nDirection)
{
    CGroovePane* pModel = Model();
    if (!pModel || nDirection == 0)
        return;
    if (nKind == 0)
    {
        const int nBefore = pModel->GetFirstVisibleGroove();
        const BYTE code = static_cast<BYTE>(nDirection < 0 ? SB_LINELEFT : SB_LINERIGHT);
        CRect client;
        GetClientRect(&client);
        GetGrooveColumns()->OnGrooveScroll(&code, 0, 0, client);
        // The press and last points move with the contents, so they stay on the same cells. One
        // groove to the right at a width of 40 takes x 200 to 160. The shift comes from the
        // position really reached, so a scroll stopped at the end shifts nothing.
        const int nShift = (pModel->GetFirstVisibleGroove() - nBefore) * pModel->GetCellWidth();
        m_ptDragLast.x -= nShift;
        m_ptDragPress.x -= nShift;
        Invalidate(FALSE);
        return;
    }
    CVScrollMgr* pRows = RowMgr();
    if (!pRows)
        return;
    const int nBefore = pRows->GetTop();
    pRows->ScrollBy(nDirection, FALSE);
    // The same correction for rows. Without it TrackInternalDrag would compare the pointer with a
    // row that has moved away.
    const int nShift = (pRows->GetTop() - nBefore) * GetRowHeight();
    m_ptDragLast.y -= nShift;
    m_ptDragPress.y -= nShift;
    Invalidate(FALSE);
}

DROPEFFECT CGrooveViewTracks::OnDragScroll(DWORD, CPoint point)
{
    CPatternDragData* pPayload = DragPayload();
    const BOOL bNewTrackRow = pPayload && (pPayload->GetWord3() & 1);
    if (!bNewTrackRow && !TrackAt(RowAtY(point.y)))
        return DROPEFFECT_NONE;
    int nKind = -1;
    const int nDirection = NeedsDragScroll(point, &nKind);
    if (nDirection == 0)
        return DROPEFFECT_NONE;
    DragScrollStep(nKind, nDirection);
    return DROPEFFECT_SCROLL;
}

// ---- patterns dragged in from outside ----

HRESULT CGrooveViewTracks::PreviewDroppedPatterns(CPatternDataSource& data, CPoint pt)
{
    CMidiDoc* pDoc = Document();
    CGroovePane* pModel = Model();
    if (!pDoc || !pModel)
        return E_FAIL;
    m_draggedCells.clear();
    const std::vector<CPatternDragDrop>& items = data.GetItems();
    const int n = static_cast<int>(items.size());
    const int nCount = pModel->GetGrooveCount(TRUE);
    int g = GrooveAtX(pt.x);
    // Starts far enough left for all patterns to fit in a row: with 64 grooves, 3 patterns and the
    // pointer at 63, the start becomes 61. If there are more patterns than grooves, it starts at 0
    // and the surplus is skipped below.
    if (g + n >= nCount)
        g = std::max(0, nCount - n);
    int nRow = RowAtY(pt.y);
    CTrack* pTarget = TrackAt(nRow);
    if (!pTarget && !(data.GetWord3() & 1))
    {
        nRow = std::clamp(nRow, 0, std::max(0, TrackCount() - 1));
        pTarget = TrackAt(nRow);
        if (!pTarget)
            return E_FAIL;
    }
    // Equal times mean all patterns go side by side on the track under the pointer. When the times
    // differ, each one is read as a track index, so the patterns keep to their own rows.
    bool bSameTime = true;
    for (const CPatternDragDrop& item : items)
        bSameTime = bSameTime && item.GetTime() == items.front().GetTime();
    std::map<CTrack*, int> nextGroove;   // null: the row below the last track
    for (const CPatternDragDrop& item : items)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(pDoc->GetPattern(item.GetPatternId(), &pPattern)) || !pPattern)
            continue;   // a pattern missing from the project
        if (!bSameTime)
            if (CTrack* pAt = TrackAt(static_cast<int>(item.GetTime())))
                pTarget = pAt;
        // Each track counts its own grooves. Starting at 5, three patterns for one track land in
        // 5, 6 and 7, while one pattern on each of three tracks lands in groove 5 on all of them.
        auto it = nextGroove.find(pTarget);
        const int nGroove = it == nextGroove.end() ? g : it->second;
        if (nGroove >= nCount)
            continue;
        nextGroove[pTarget] = nGroove + 1;
        CPatternInstanceGroove cell(pPattern);
        cell.SetSlot(nGroove);
        if (pTarget)
        {
            if (pTarget->IsFrozen())
                continue;
            // Previews are added without a command, so they leave no undo step when they are moved
            // or removed.
            HRESULT hr = pTarget->AddGrooveInstance(cell, FALSE, nullptr);
            if (FAILED(hr))
                return hr;
        }
        else
        {
            // The row below the last track holds one preview cell, the latest.
            if (m_pNewTrackCell)
                m_draggedCells.erase(std::remove(m_draggedCells.begin(), m_draggedCells.end(),
                                                 static_cast<LONG>(m_pNewTrackCell->GetInstanceId())),
                                     m_draggedCells.end());
            delete m_pNewTrackCell;
            m_pNewTrackCell = new (std::nothrow) CPatternInstanceGroove(cell);
            if (!m_pNewTrackCell)
                return E_OUTOFMEMORY;
        }
        // Later searches compare this id with the cell in the track or in m_pNewTrackCell, which
        // relies on a plain copy keeping its instance id, unlike CopyConstructNewId.
        m_draggedCells.push_back(static_cast<LONG>(cell.GetInstanceId()));
    }
    m_nLastDragRow = -1;
    m_nLastDragGroove = -1;
    Invalidate(FALSE);
    return m_draggedCells.empty() ? E_FAIL : S_OK;
}

void CGrooveViewTracks::MovePreviewCells(CPatternDataSource& data, CPoint pt)
{
    CMidiDoc* pDoc = Document();
    CGroovePane* pModel = Model();
    if (!pDoc || !pModel)
        return;
    const int nUnderRow = RowAtY(pt.y);
    CTrack* pUnder = TrackAt(nUnderRow);
    // Over a frozen track the previews stay put and the last position is not updated, so the next
    // open track gets the whole distance.
    if (pUnder && pUnder->IsFrozen())
        return;
    const int nTracks = TrackCount();
    const BOOL bNewTrackRow = (data.GetWord3() & 1) ? TRUE : FALSE;
    // The new-track row counts as the row after the last track.
    const int c = pUnder ? nUnderRow : (bNewTrackRow && nUnderRow >= nTracks ? nTracks : -1);
    const LONG lOrigin = data.GetSourceId();

    // Where each dragged cell is now: its row (nTracks for the new-track row) and groove.
    struct Placed
    {
        LONG lId;
        int nRow;
        int nGroove;
    };
    std::vector<Placed> placed;
    for (LONG lId : m_draggedCells)
    {
        if (m_pNewTrackCell && static_cast<LONG>(m_pNewTrackCell->GetInstanceId()) == lId)
        {
            placed.push_back({lId, nTracks, static_cast<int>(m_pNewTrackCell->GetSlot())});
            continue;
        }
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) == S_OK && pCell && pTrack)
            placed.push_back({lId, pDoc->IndexOfTrack(pTrack->GetId()), static_cast<int>(pCell->GetSlot())});
    }
    if (placed.empty())
        return;

    int nRows = 0;
    if (c != -1)
    {
        // The previews were placed at the pointer, so the first call normally moves no rows. A
        // group of two or more with a known origin row instead shifts by the pointer's row minus
        // that origin.
        if (m_nLastDragRow == -1)
            nRows = (lOrigin != -1 && placed.size() >= 2) ? c - static_cast<int>(lOrigin) : 0;
        else
            nRows = c - m_nLastDragRow;
        // Rows move together or not at all: with 8 tracks and cells in rows 2 and 7, a step of 1
        // would put the second in row 8, so neither moves. The last row is then left as it was,
        // and the distance is measured again from there.
        bool bInside = true;
        for (const Placed& p : placed)
        {
            const int nTo = p.nRow + nRows;
            // Only a single cell may go to the new-track row.
            bInside = bInside && nTo >= 0 && (nTo < nTracks || (bNewTrackRow && nTo == nTracks && placed.size() == 1));
        }
        if (bInside)
            m_nLastDragRow = c;
        else
            nRows = 0;
    }
    const int nGrooveUnder = GrooveAtX(pt.x);
    int nGrooves = m_nLastDragGroove == -1 ? 0 : nGrooveUnder - m_nLastDragGroove;
    m_nLastDragGroove = nGrooveUnder;
    int nMin = INT_MAX;
    int nMax = INT_MIN;
    for (const Placed& p : placed)
    {
        nMin = std::min(nMin, p.nGroove);
        nMax = std::max(nMax, p.nGroove);
    }
    // The leftmost and rightmost cells decide for the whole group, so the gaps between the cells
    // never shrink at an edge.
    if (nMin + nGrooves < 0 || nMax + nGrooves > pModel->GetGrooveCount(TRUE) - 1)
        nGrooves = 0;
    if (nRows == 0 && nGrooves == 0)
        return;
    for (const Placed& p : placed)
    {
        const int nToRow = p.nRow + nRows;
        CPatternInstanceGroove cell;
        if (p.nRow == nTracks)
        {
            // Copied before it is freed, since the same cell goes into its new place below. Its id
            // goes along, so m_draggedCells stays right without a change.
            cell = *m_pNewTrackCell;
            delete m_pNewTrackCell;
            m_pNewTrackCell = nullptr;
        }
        else
        {
            CTrack* pFrom = TrackAt(p.nRow);
            CPatternInstanceGroove* pCell = pFrom ? pFrom->FindGrooveInstance(p.lId) : nullptr;
            if (!pCell)
                continue;
            cell = *pCell;
            // Removed only after the copy was made; pCell must not be used after this.
            pFrom->RemoveGrooveInstance(p.lId, FALSE, nullptr);
        }
        cell.SetSlot(p.nGroove + nGrooves);
        if (nToRow == nTracks)
        {
            delete m_pNewTrackCell;
            m_pNewTrackCell = new (std::nothrow) CPatternInstanceGroove(cell);
            continue;
        }
        CTrack* pTo = TrackAt(nToRow);
        if (!pTo || FAILED(pTo->AddGrooveInstance(cell, FALSE, nullptr)))
        {
            // Never lose a preview: back where it was.
            cell.SetSlot(p.nGroove);
            if (CTrack* pFrom = TrackAt(p.nRow))
                pFrom->AddGrooveInstance(cell, FALSE, nullptr);
        }
    }
    pDoc->InvalidateInstancesOfPattern(-1);
    Invalidate(FALSE);
}

void CGrooveViewTracks::TrackInternalDrag(DWORD, CPoint pt)
{
    // Works with steps since the last call, in grooves and rows and not in pixels: from groove 4
    // to 6 is 2. Rows above the first count as row 0 on both sides, so going beyond the top adds
    // no distance.
    int nGrooves = GrooveAtX(pt.x) - GrooveAtX(m_ptDragLast.x);
    int nRows = std::max(RowAtY(pt.y), 0) - std::max(RowAtY(m_ptDragLast.y), 0);
    m_ptDragLast = pt;
    if (nGrooves == 0 && nRows == 0)
        return;
    if (MoveSelectedCells(&nGrooves, &nRows, FALSE) == 0)
    {
        // Adds the distances after MoveSelectedCells has limited them. OnDragLeave and
        // DropInternal go back by these totals, and a distance that was only asked for would put
        // the cells in the wrong place.
        m_nLiveGrooves += nGrooves;
        m_nLiveRows += nRows;
    }
}

int CGrooveViewTracks::DropInternal()
{
    // The live preview went without a command, so it is first taken back and then done again as
    // one move under the command. That way the command sees the cells start from their original
    // places.
    int nGrooves = m_nLiveGrooves;
    int nRows = m_nLiveRows;
    if (nGrooves || nRows)
    {
        int nBackGrooves = -nGrooves;
        int nBackRows = -nRows;
        MoveSelectedCells(&nBackGrooves, &nBackRows, FALSE);
    }
    // Cleared before OnDragLeave may run below; with the totals still set it would move the cells
    // back a second time.
    m_nLiveGrooves = 0;
    m_nLiveRows = 0;
    // Dropped where it started: nothing to do (the drag's end cancels its command); a Ctrl
    // copy dropped there replaces its source cells.
    if (nGrooves == 0 && nRows == 0 && !m_pCopyCommand)
        return 0;
    if (IsMoveBlocked(nGrooves, nRows))
    {
        OnDragLeave();
        return 0;
    }
    const HRESULT hr = MoveSelectedCells(&nGrooves, &nRows, TRUE);
    return FAILED(hr) ? hr : 1;
}

int CGrooveViewTracks::DropExternal(CPatternDataSource& data, CPatternDragData* pPayload, CMvCommand** ppCommand)
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    // A command waiting in the payload is taken over, and clearing it there is the sign by which
    // the view that started the drag sees that it no longer owns it.
    CMvCommand* pCommand = pPayload ? pPayload->GetCommand() : nullptr;
    if (pCommand)
        pPayload->SetCommand(nullptr);
    else
    {
        CString label;
        if (m_draggedCells.size() == 1)
            label = LoadResString(kIdsDropOne);
        else
            label.Format(LoadResString(kIdsDropMany), static_cast<int>(m_draggedCells.size()));
        if (FAILED(CMvCommand::Open(&pCommand, pDoc, label, kHintDrop)) || !pCommand)
        {
            OnDragLeave();
            return 0;
        }
    }
    *ppCommand = pCommand;

    // The cells per track, taken out of the tracks (previews have no undo) to go back as steps.
    std::vector<std::pair<CTrack*, std::vector<CPatternInstanceGroove>>> groups;
    // Finds or makes the group of a track, in the order the tracks first come up. The returned
    // reference is used at once, because a later group may move the vector's contents.
    auto groupOf = [&](CTrack* pTrack) -> std::vector<CPatternInstanceGroove>& {
        for (auto& group : groups)
            if (group.first == pTrack)
                return group.second;
        groups.emplace_back(pTrack, std::vector<CPatternInstanceGroove>());
        return groups.back().second;
    };
    for (LONG lId : m_draggedCells)
    {
        if (m_pNewTrackCell && static_cast<LONG>(m_pNewTrackCell->GetInstanceId()) == lId)
            continue;
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) != S_OK || !pCell || !pTrack)
            continue;
        // All tracks are checked for being frozen before any cell is taken out, so a refused drop
        // has changed nothing yet. The caller's pointer is cleared along with the cancel, or
        // OnDropEx could cancel the command again.
        if (pTrack->IsFrozen())
        {
            pCommand->CancelAndDelete();
            *ppCommand = nullptr;
            OnDragLeave();
            return 0;
        }
    }
    if (m_pNewTrackCell)
    {
        // A track at the end of the list, named after the cell (the name holds 127 characters).
        const int nPos = pDoc->GetTrackCount();
        short nId = -1;
        CTrack* pTrack = nullptr;
        HRESULT hr = pDoc->TakeNewTrackId(nPos, &nId);
        if (SUCCEEDED(hr))
            hr = CTrack::CreateWithInstrument(pDoc, nId, nullptr, u"", &pTrack);
        if (SUCCEEDED(hr) && !pTrack)
            hr = E_OUTOFMEMORY;
        if (FAILED(hr))
            return hr;
        pTrack->SetName(m_pNewTrackCell->GetDisplayName().Left(127).GetString());
        // The track must be in the document before its cell is added to it in the loop further
        // down; both go into the same command.
        if (FAILED(hr = pDoc->InsertNewTrack(nPos, pTrack, FALSE, pCommand)))
            return hr;
        groupOf(pTrack).push_back(*m_pNewTrackCell);
        delete m_pNewTrackCell;
        m_pNewTrackCell = nullptr;
    }
    for (LONG lId : m_draggedCells)
    {
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) != S_OK || !pCell || !pTrack)
            continue;
        // Every preview is copied and taken out before the first is added for good. The clearing
        // of occupied grooves below then meets only cells that were there before the drop or were
        // already placed by it.
        groupOf(pTrack).push_back(*pCell);
        pTrack->RemoveGrooveInstance(lId, FALSE, nullptr);
    }
    for (auto& [pTrack, cells] : groups)
        for (CPatternInstanceGroove& cell : cells)
        {
            CPattern* pPattern = nullptr;
            HRESULT hr = S_OK;
            if (cell.GetPatternType() == PATTERN_AUDIO && SUCCEEDED(pDoc->GetPattern(cell.GetPatternId(), &pPattern)) &&
                pPattern)
                hr = ConvertAudioCell(data, pTrack, cell, pCommand);
            else
            {
                // The cell replaces what its groove holds.
                CPatternInstanceGroove* pThere = nullptr;
                // A loop, because a groove can hold more than one cell: adding does not push out
                // what is there, as the copies made beside their sources show.
                while (SUCCEEDED(hr) && pTrack->GetGrooveInstanceInSlotChecked(cell.GetSlot(), &pThere) == S_OK && pThere)
                    hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(pThere->GetInstanceId()), FALSE, pCommand);
                if (SUCCEEDED(hr))
                    hr = pTrack->AddGrooveInstance(cell, FALSE, pCommand);
            }
            if (FAILED(hr))
                return hr;
        }
    // A single dropped cell becomes the active one. For audio the list already holds the id of the
    // new clip, put there by ConvertAudioCell.
    if (m_draggedCells.size() == 1)
    {
        const HRESULT hr = pDoc->SetActivePatternInstance(m_draggedCells.front(), pCommand);
        if (FAILED(hr))
            return hr;
    }
    return 1;
}

HRESULT CGrooveViewTracks::ConvertAudioCell(CPatternDataSource& data, CTrack* pTrack, CPatternInstanceGroove& cell,
                                            CMvCommand* pCommand)
{
    CMidiDoc* pDoc = Document();
    CPattern* pPattern = nullptr;
    if (!pDoc || FAILED(pDoc->GetPattern(cell.GetPatternId(), &pPattern)) || !pPattern)
        return E_UNEXPECTED;
    const CPatternDragDrop* pItem = nullptr;
    for (const CPatternDragDrop& item : data.GetItems())
        if (item.GetPatternId() == cell.GetPatternId())
        {
            pItem = &item;
            break;
        }
    if (!pItem)
        return E_UNEXPECTED;
    // The file comes from the item's name or, if that is empty, from the first segment of the
    // pattern's audio event. With neither there is nothing to import and the drop fails.
    CString path = pItem->GetName();
    if (path.IsEmpty() && pPattern->GetAudioEvent())
        if (LPCWSTR pszPath = GetAudioEventHooks().pfnGetSegmentFilePath(pPattern->GetAudioEvent(), 0))
            path = pszPath;
    if (path.IsEmpty())
        return E_FAIL;
    HRESULT hr = S_OK;
    // A pattern with no audio event is deleted, as the imported one takes its place; pPattern must
    // not be used after this point. One that has an audio event stays in the project.
    if (!pPattern->GetAudioEvent() && FAILED(hr = pDoc->DeletePattern(pPattern->GetId(), FALSE, pCommand)))
        return hr;
    CPattern* pGroove = nullptr;
    if (FAILED(hr = pDoc->ImportPatternFile(pCommand, path, &pGroove, 1, 0)))
        return hr;
    if (!pGroove)
        return E_FAIL;
    CPatternInstanceGroove clip(pGroove);
    clip.SetSlot(cell.GetSlot());
    clip.SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
    CPatternInstanceGroove* pThere = nullptr;
    while (SUCCEEDED(hr) && pTrack->GetGrooveInstanceInSlotChecked(clip.GetSlot(), &pThere) == S_OK && pThere)
        hr = pTrack->RemoveGrooveInstance(static_cast<LONG>(pThere->GetInstanceId()), FALSE, pCommand);
    if (SUCCEEDED(hr))
        hr = pTrack->AddGrooveInstance(clip, FALSE, pCommand);
    if (FAILED(hr))
        return hr;
    // The clip is a new cell with a new id. Without this swap, making it active and checking its
    // length would look for the preview, which is gone.
    std::replace(m_draggedCells.begin(), m_draggedCells.end(), static_cast<LONG>(cell.GetInstanceId()),
                 static_cast<LONG>(clip.GetInstanceId()));
    return S_OK;
}

// ---- warnings about dropped groove clips ----

int CGrooveViewTracks::ClipWarningKind(LONGLONG llFrames, UINT nBlockAlign, LONG lSampleRate, ULONGLONG ullAvailable)
{
    if (llFrames <= 0)
        return 0;
    // Whole seconds are compared, so the warning starts at 121: at a rate of 44100 that is 5336100
    // frames, and one frame fewer still counts as 120. Length is tested first, so a clip that is
    // both long and large gets only this warning.
    if (lSampleRate > 0 && llFrames / lSampleRate > 120)
        return 1;
    // An unknown block size counts as 2 bytes per frame. At 4 bytes, a million frames need 4000000
    // bytes, which is then compared with the free memory.
    const ULONGLONG ullBytes = static_cast<ULONGLONG>(llFrames) * (nBlockAlign ? nBlockAlign : 2);
    return ullBytes > ullAvailable ? 2 : 0;
}

void CGrooveViewTracks::WarnAboutDroppedClips(const std::vector<LONG>& cells)
{
    CMidiDoc* pDoc = Document();
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    if (!pDoc || !pManager || cells.empty())
        return;
    // Free physical memory is read once, before the loop, and each clip is measured against it
    // alone, not against the sum of the clips.
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    // The length in seconds is reckoned at the transport's rate, not at the rate of the clip's own
    // wave.
    const LONG lRate = pTransport->GetSampleRate();
    for (LONG lId : cells)
    {
        CPatternInstanceGroove* pCell = nullptr;
        CTrack* pTrack = nullptr;
        // Cells that are gone or do not play a groove pattern are passed over, so dropped patterns
        // of other types bring no warning.
        if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) != S_OK || !pCell || pCell->GetPatternType() != PATTERN_GROOVE)
            continue;
        const CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pCell->GetPatternId()));
        if (!pClip)
            continue;
        const CWaveMem* pWave = pClip->GetWave();
        switch (ClipWarningKind(pClip->GetLength(GROOVE_UNIT_FRAMES), pWave ? pWave->GetFormat().nBlockAlign : 0, lRate,
                                memory.dwAvailPhys))
        {
        case 1:
            ShowOptionalMessage(178, 179, 180, u"GrooveClipImportWarning", this);
            break;
        case 2:
            ShowOptionalMessage(597, 598, 599, u"GrooveClipMemWarning", this);
            break;
        default:
            break;
        }
    }
}
