/*
 * Plays a tool view over a plain vector of items, so the tools can be driven without a window. The
 * hit-test, lock and select calls find their item through ItemAt, which adds the scroll origins to
 * the mouse position. Edge moves and drag previews pass through SnapDelta and change the items at
 * once. The edit calls append to a log, and since no order of calls is enforced here, tests check
 * the order there.
 */
#include "FakeToolView.h"

#include <cstdlib>

// Rounds down where plain division would round toward zero: -1 and -20 give row -1, -21 gives row
// -2.
int FakeToolView::PixelsToRows(int nPixels)
{
    // Rows counted downward by whole rows, negative above the top.
    return nPixels >= 0 ? nPixels / kRowHeight : -((-nPixels + kRowHeight - 1) / kRowHeight);
}

int FakeToolView::ItemAt(int x, int y, int nTolerance) const
{
    // A y above the client area counts as one row above the origin, however far up it is, unlike
    // in PixelsToRows.
    const int nRow = (y >= 0 ? y / kRowHeight : -1) + originYRows;
    const int t = x + originX;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const FakeItem& it = items[i];
        // Items of kind 0 ignore the tolerance: they are hit from start to end, both included.
        const int nTol = it.kind ? nTolerance : 0;
        if (it.row == nRow && t >= it.start - nTol && t <= it.end + nTol)
            return static_cast<int>(i);
    }
    return -1;
}

int FakeToolView::SnapDelta(int nDelta, BOOL bSnap) const
{
    // Integer division drops the remainder toward zero: with snap 10, 17 gives 10, 7 gives 0 and
    // -17 gives -10.
    return bSnap && snap > 1 ? nDelta / snap * snap : nDelta;
}

BOOL FakeToolView::BeginToolEdit()
{
    log.push_back("begin");
    return bBeginEditAllowed;
}

void FakeToolView::EndToolEdit()
{
    log.push_back("end");
}

int FakeToolView::HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance)
{
    *pInfo = ToolHitInfo{};
    const int i = ItemAt(x, y, nTolerance);
    if (i < 0)
        return 0;
    pInfo->start = items[i].start;
    pInfo->end = items[i].end;
    pInfo->row = items[i].row;
    pInfo->hit = 1;
    pInfo->kind = items[i].kind;
    return 1;
}

// Answers 0 on a hit and 1 on a miss, the reverse of HitTest, and leaves *pSelected untouched on a
// miss.
int FakeToolView::GetSelectionAt(int x, int y, int* pSelected, int nTolerance)
{
    const int i = ItemAt(x, y, nTolerance);
    if (i < 0)
        return 1;
    *pSelected = items[i].selected ? 1 : 0;
    return 0;
}

int FakeToolView::IsLockedAt(int x, int y, int nTolerance)
{
    const int i = ItemAt(x, y, nTolerance);
    return i >= 0 && items[i].locked ? 1 : 0;
}

HRESULT FakeToolView::SelectAt(int x, int y, int nTolerance, BOOL bExclusive)
{
    log.push_back(bExclusive ? "select-exclusive" : "select");
    // Clearing comes before the lookup, so an exclusive select on empty space deselects every item
    // and still returns 1.
    if (bExclusive)
        for (FakeItem& it : items)
            it.selected = false;
    const int i = ItemAt(x, y, nTolerance);
    if (i < 0)
        return 1;
    items[i].selected = true;
    return 0;
}

int FakeToolView::ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance)
{
    const int i = ItemAt(x, y, nTolerance);
    if (i < 0)
        return 1;
    items[i].selected = !items[i].selected;
    *pNewState = items[i].selected ? 1 : 0;
    return 0;
}

int FakeToolView::MoveSelectionStarts(int nDelta, BOOL bSnap)
{
    const int nApplied = SnapDelta(nDelta, bSnap);
    for (FakeItem& it : items)
        if (it.selected)
            it.start += nApplied;
    log.push_back("starts " + std::to_string(nApplied));
    return nApplied;
}

int FakeToolView::MoveSelectionEnds(int nDelta, BOOL bSnap)
{
    const int nApplied = SnapDelta(nDelta, bSnap);
    for (FakeItem& it : items)
        if (it.selected)
            it.end += nApplied;
    log.push_back("ends " + std::to_string(nApplied));
    return nApplied;
}

HRESULT FakeToolView::DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL bSnap)
{
    if (!pTime || !pRows)
        return E_POINTER;
    // A commit moves by the full distance and ignores bSnap. The caller has to take its previews
    // back first, or the items would move twice.
    if (bCommit)
    {
        ++nCommits;
        nCommitTime = *pTime;
        nCommitRows = *pRows;
        log.push_back("commit " + std::to_string(*pTime) + "," + std::to_string(*pRows));
        for (FakeItem& it : items)
            if (it.selected)
            {
                it.start += *pTime;
                it.end += *pTime;
                it.row += *pRows;
            }
        return S_OK;
    }
    *pTime = SnapDelta(*pTime, bSnap);
    // The snapped time went back through pTime, so the caller learns how much was applied and can
    // carry the rest.
    for (FakeItem& it : items)
        if (it.selected)
        {
            it.start += *pTime;
            it.end += *pTime;
            it.row += *pRows;
        }
    log.push_back("preview " + std::to_string(*pTime) + "," + std::to_string(*pRows));
    return S_OK;
}

int FakeToolView::DuplicateSelection()
{
    log.push_back("duplicate");
    if (nDuplicateResult != 0)
        return nDuplicateResult;
    std::vector<FakeItem> copies;
    for (FakeItem& it : items)
        if (it.selected)
        {
            // Copied while still selected, so the copies take over the selection from the
            // originals. They are appended after the loop because growing items inside it would
            // invalidate its iterators.
            copies.push_back(it);
            it.selected = false;
        }
    items.insert(items.end(), copies.begin(), copies.end());
    return 0;
}

void FakeToolView::EnsureTimeVisible(int, BOOL) {}

void FakeToolView::EnsureLaneVisible(int, BOOL)
{
    // -1 means that no scroll is scripted; resetting it makes the jump happen once.
    if (nScrollToRows >= 0)
    {
        originYRows = nScrollToRows;
        nScrollToRows = -1;
    }
}

void FakeToolView::GetClientSize(int* pWidth, int* pHeight)
{
    *pWidth = 1000;
    *pHeight = 400;
}

int FakeToolView::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle)
{
    if (pRect)
        lastLasso = *pRect;
    lastToggle = bToggle;
    return CToolView::SetLassoRect(bOn, pRect, bToggle);
}

std::vector<bool> FakeToolView::Selection() const
{
    std::vector<bool> sel;
    for (const FakeItem& it : items)
        sel.push_back(it.selected);
    return sel;
}
