// Update regions, WM_PAINT, window DCs, redraw control and scrolling.

#include "UiInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace
{
// Tracks what each window still has to paint, finds the next window due, and works out the areas
// that drawing is clipped to. Invalidation adds to a window's update region or sets its erase,
// ncPaint and internalPaint flags; UiNotePaintState then carries the change into the paintsBelow
// counts up the parent chain, by which FindPaint skips idle subtrees. BeginPaint takes the pending
// state and clears it before it sends anything. Window state is read and changed under the UI
// lock, while messages are sent after the locked block ends, so windows are looked up again by
// handle afterwards.
RECT ClientBox(CUiWindow* w)
{
    return RECT{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
}

void Wake(CUiWindow* w)
{
    if (!w->queue)
        return;
    {
        // The counter changes under the queue's own mutex, which is released again before
        // UiWakeQueue is called.
        std::lock_guard<std::mutex> lock(w->queue->m_mutex);
        w->queue->wakeCount++;
    }
    UiWakeQueue(*w->queue);
}

// The region of a child window (its window rectangle) in its parent's client coordinates,
// as the child's client coordinates offset.
POINT ChildClientOffset(CUiWindow* child)
{
    // rcWindow is relative to the parent's client area and rcClient to the window's own top-left
    // corner, so the sum is the child's client origin in the parent: 50 + 2 puts it at x = 52.
    return POINT{child->rcWindow.left + child->rcClient.left, child->rcWindow.top + child->rcClient.top};
}

// One ancestor with redraw switched off is enough to stop the whole subtree. The caller holds the
// UI lock, as the walk uses UiFindLocked.
bool RedrawAllowed(CUiWindow* w)
{
    for (CUiWindow* a = w; a; a = a->parent ? UiFindLocked(a->parent) : nullptr)
        if (a->noRedraw)
            return false;
    return true;
}

// Depth-first search that tests a window before its children, so parents paint first. inFilter
// turns true at the filter window and stays true for everything below it; with a null filter every
// window qualifies.
HWND FindPaint(CUiWindow* w, HWND filter, bool inFilter)
{
    // paintsBelow counts the window itself as well as its descendants, so zero rules out the whole
    // subtree. A hidden window or one with redraw off also hides its children from the search,
    // even if their counts are not zero.
    if (w->paintsBelow <= 0 || !(w->style & WS_VISIBLE) || w->noRedraw)
        return nullptr;
    inFilter = inFilter || !filter || w->hwnd == filter;
    if (inFilter && (!w->update.IsEmpty() || w->internalPaint || w->ncPaint))
        return w->hwnd;
    for (HWND c : w->children)
        if (CUiWindow* cw = UiFindLocked(c))
            if (HWND h = FindPaint(cw, filter, inFilter))
                return h;
    return nullptr;
}

// Paints a window now (and its children when asked).
void PaintNow(HWND hwnd, bool children)
{
    bool needs = false;
    std::vector<HWND> kids;
    {
        // The child list is copied because WM_PAINT handlers may create, destroy or reorder
        // windows. Each recursive call looks its handle up again and returns quietly if the window
        // is gone.
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hwnd);
        if (!w || !UiIsVisible(w) || !RedrawAllowed(w))
            return;
        needs = !w->update.IsEmpty() || w->internalPaint || w->ncPaint;
        if (children)
            kids = w->children;
    }
    if (needs)
        SendMessage(hwnd, WM_PAINT, 0, 0);
    for (HWND c : kids)
        PaintNow(c, true);
}
}  // namespace

// rgn is in the client coordinates of w, and the caller holds the UI lock. The window's own part
// is clipped to its client box, while the children are tested against the unclipped rgn.
void UiInvalidate(CUiWindow* w, const CUiRegion& rgn, bool erase, bool children)
{
    if (!w)
        return;
    CUiRegion r = rgn;
    r.Intersect(ClientBox(w));
    if (!r.IsEmpty())
    {
        w->update.Combine(r, CUiRegion::OpOr);
        if (erase)
            w->erase = true;
        UiNotePaintState(w);
        Wake(w);
    }
    // A parent without WS_CLIPCHILDREN draws over its children, so they have to be repainted even
    // when the caller did not ask for children.
    if (!children && (w->style & WS_CLIPCHILDREN))
        return;
    for (HWND c : w->children)
    {
        CUiWindow* cw = UiFindLocked(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        RECT wr = cw->rcWindow;
        if (!rgn.Intersects(wr))
            continue;
        CUiRegion part = rgn;
        part.Intersect(wr);
        // The child's client area in the parent's coordinates; what is left of part outside it is
        // frame. With rcWindow {10, 10, 110, 60} and rcClient {2, 2, 98, 48}, inner is {12, 12,
        // 108, 58}, so a region covering only x 10 to 12 sets ncPaint and adds nothing to the
        // child's update region.
        RECT inner{wr.left + cw->rcClient.left, wr.top + cw->rcClient.top, wr.left + cw->rcClient.right, wr.top + cw->rcClient.bottom};
        CUiRegion frame = part;
        frame.Subtract(inner);
        if (!frame.IsEmpty())
        {
            cw->ncPaint = true;
            UiNotePaintState(cw);
            Wake(cw);
        }
        POINT off = ChildClientOffset(cw);
        part.Offset(-off.x, -off.y);
        UiInvalidate(cw, part, erase, children);
    }
}

void UiValidate(CUiWindow* w, const CUiRegion& rgn, bool children)
{
    if (!w)
        return;
    w->update.Combine(rgn, CUiRegion::OpDiff);
    // Erasing and internal paints are dropped only once nothing is left to update; a partial
    // validation keeps them. A pending frame paint is not touched.
    if (w->update.IsEmpty())
    {
        w->erase = false;
        w->internalPaint = false;
    }
    UiNotePaintState(w);
    if (!children)
        return;
    for (HWND c : w->children)
        if (CUiWindow* cw = UiFindLocked(c))
        {
            CUiRegion part = rgn;
            POINT off = ChildClientOffset(cw);
            part.Offset(-off.x, -off.y);
            UiValidate(cw, part, true);
        }
}

// Marks the window's rectangle in the parent for erasing and repainting, together with any visible
// siblings, and the window itself if visible, that lie under it.
void UiInvalidateParentArea(CUiWindow* w)
{
    if (!w->parent)
        return;
    CUiWindow* parent = UiFindLocked(w->parent);
    if (!parent)
        return;
    UiInvalidate(parent, CUiRegion(w->rcWindow), true, true);
}

void UiInvalidateUncoveredArea(CUiWindow* w, const RECT& oldRect)
{
    if (!w->parent)
        return;
    CUiWindow* parent = UiFindLocked(w->parent);
    if (!parent)
        return;
    // A visible window moved from {0, 0, 100, 100} to {20, 0, 120, 100} uncovers {0, 0, 20, 100}.
    // A hidden one covers nothing, so the whole old rectangle is repainted.
    CUiRegion uncovered(oldRect);
    if (w->style & WS_VISIBLE)
        uncovered.Subtract(w->rcWindow);
    if (!uncovered.IsEmpty())
        UiInvalidate(parent, uncovered, true, true);
}

namespace
{
// Under the UI lock: bumped whenever a window's paint becomes due.
ULONGLONG g_paintsDue = 0;

// What a thread's last full walk for a paint saw and found nothing in: the window tree's
// generation (shown, hidden, moved, restyled, redraw switched) and the count of paints made due.
struct CPaintWalkSeen
{
    ULONGLONG tree = 0;
    ULONGLONG paints = 0;
    bool operator==(const CPaintWalkSeen&) const = default;
};

std::unordered_map<DWORD, CPaintWalkSeen>& NothingToPaintSeen()
{
    // Allocated once and not deleted, so the table stays usable while static objects are being
    // destroyed at exit.
    static auto* table = new std::unordered_map<DWORD, CPaintWalkSeen>();
    return *table;
}
}  // namespace

// Changes the counts of the ancestors only; the caller adjusts the window's own count.
void UiAddPaintsAbove(CUiWindow* w, LONG delta)
{
    if (delta == 0)
        return;
    for (CUiWindow* a = w->parent ? UiFindLocked(w->parent) : nullptr; a; a = a->parent ? UiFindLocked(a->parent) : nullptr)
        a->paintsBelow += delta;
}

// To be called under the UI lock after any change to update, internalPaint or ncPaint.
// paintCounted remembers whether the window is already in the counts, so repeated calls are
// harmless. A window's paintsBelow is 1 if it is pending itself, plus the pending windows below
// it.
void UiNotePaintState(CUiWindow* w, bool forget)
{
    if (forget)
    {
        // The window and what it still counts below it leave its ancestors' counts.
        UiAddPaintsAbove(w, -w->paintsBelow);
        // Cleared only after the ancestors were reduced by it; the other way round they would lose
        // nothing and keep counting paints that are gone.
        w->paintsBelow = 0;
        w->paintCounted = false;
        return;
    }
    const bool pending = !w->update.IsEmpty() || w->internalPaint || w->ncPaint;
    if (pending == w->paintCounted)
        return;
    w->paintCounted = pending;
    // Only a paint becoming due moves this counter on. One that is done or withdrawn cannot turn
    // an earlier empty search into a successful one.
    if (pending)
        ++g_paintsDue;
    const LONG delta = pending ? 1 : -1;
    w->paintsBelow += delta;
    UiAddPaintsAbove(w, delta);
}

LONG UiPendingPaintCount(DWORD threadId)
{
    CUiLockGuard lock(UiLock());
    LONG count = 0;
    // A top-level window's count covers its whole tree, so no descent is needed. Hidden windows
    // are counted too, so the sum can be above zero while UiFindPaintWindow finds nothing.
    for (HWND top : UiTopLevels())
        if (CUiWindow* w = UiFindLocked(top); w && w->threadId == threadId)
            count += w->paintsBelow;
    return count;
}

HWND UiFindPaintWindow(DWORD threadId, HWND filter)
{
    CUiLockGuard lock(UiLock());
    // Nothing changed since a walk found nothing: none now either (a filter only narrows it).
    const CPaintWalkSeen now{UiWindowTreeGeneration(), g_paintsDue};
    auto& seen = NothingToPaintSeen();
    if (auto it = seen.find(threadId); it != seen.end() && it->second == now)
        return nullptr;
    for (HWND top : UiTopLevels())
    {
        CUiWindow* w = UiFindLocked(top);
        if (!w || w->threadId != threadId)
            continue;
        if (HWND h = FindPaint(w, filter, false))
            return h;
    }
    // Only an unfiltered miss is remembered. A filtered one says nothing about windows outside the
    // filter, and storing it would hide their paints.
    if (!filter)
        seen[threadId] = now;
    return nullptr;
}

namespace
{
// The part of the top-level surface a window may draw on: its window or client rectangle within
// the surface, inside its ancestors' client areas, less the siblings above it at each level that
// clips its siblings and, when asked, less its visible children. wo: the window's top-left in
// surface coordinates.
CUiRegion ComputeDrawArea(CUiWindow* w, CUiWindow* top, POINT wo, bool whole, DWORD dcxFlags)
{
    POINT topOrigin = UiWindowOrigin(top);
    POINT co{wo.x + w->rcClient.left, wo.y + w->rcClient.top};
    // Both rectangles are in surface coordinates: the whole window starts at wo, the client area
    // at co.
    RECT area = whole ? RECT{wo.x, wo.y, wo.x + w->rcWindow.right - w->rcWindow.left, wo.y + w->rcWindow.bottom - w->rcWindow.top}
                      : RECT{co.x, co.y, co.x + w->rcClient.right - w->rcClient.left, co.y + w->rcClient.bottom - w->rcClient.top};
    CUiRegion vis(area);
    vis.Intersect(RECT{0, 0, GdiSurfaceWidth(top->surface), GdiSurfaceHeight(top->surface)});
    // Ancestors' client areas and the siblings above each level that clips its siblings.
    for (CUiWindow* a = w; a->parent;)
    {
        CUiWindow* p = UiFindLocked(a->parent);
        if (!p)
            break;
        POINT po = UiClientOrigin(p);
        // The parent's client origin on the surface: with the top-level window at (100, 100) on
        // the screen and the parent's client area at (110, 130), pc is (10, 30).
        POINT pc{po.x - topOrigin.x, po.y - topOrigin.y};
        vis.Intersect(RECT{pc.x, pc.y, pc.x + p->rcClient.right - p->rcClient.left, pc.y + p->rcClient.bottom - p->rcClient.top});
        // DCX_CLIPSIBLINGS speaks for the window itself only; at the levels above, each ancestor's
        // own style decides.
        if ((a->style & WS_CLIPSIBLINGS) || (a == w && (dcxFlags & DCX_CLIPSIBLINGS)))
            for (HWND s : p->children)
            {
                // The siblings listed before a are the ones above it, so the walk ends at a and
                // those below it are not subtracted.
                if (s == a->hwnd)
                    break;
                CUiWindow* sw = UiFindLocked(s);
                if (!sw || !(sw->style & WS_VISIBLE))
                    continue;
                RECT r = sw->rcWindow;
                OffsetRect(&r, pc.x, pc.y);
                vis.Subtract(r);
            }
        a = p;
    }
    if ((w->style & WS_CLIPCHILDREN) || (dcxFlags & DCX_CLIPCHILDREN))
        for (HWND c : w->children)
        {
            CUiWindow* cw = UiFindLocked(c);
            if (!cw || !(cw->style & WS_VISIBLE))
                continue;
            RECT r = cw->rcWindow;
            // Child rectangles are relative to the client area, so they are shifted by co even
            // when the whole window is being drawn on.
            OffsetRect(&r, co.x, co.y);
            vis.Subtract(r);
        }
    return vis;
}
}  // namespace

// Returns null only when the window or its surface does not exist, and then leaves pOrigin
// unwritten. When drawing is merely suppressed, the surface and origin are still returned but the
// visible region is empty, so drawing has a target and changes nothing.
CGdiBitmap* UiGetDrawArea(HWND hwnd, bool whole, DWORD dcxFlags, POINT* pOrigin, CUiRegion* pVisible)
{
    CUiLockGuard lock(UiLock());
    pVisible->SetEmpty();
    CUiWindow* w = UiFindLocked(hwnd);
    if (!w)
        return nullptr;
    CUiWindow* top = UiTopLevelOf(w);
    if (!top->surface)
        return nullptr;
    POINT topOrigin = UiWindowOrigin(top);
    POINT winOrigin = UiWindowOrigin(w);
    POINT wo{winOrigin.x - topOrigin.x, winOrigin.y - topOrigin.y};
    *pOrigin = whole ? wo : POINT{wo.x + w->rcClient.left, wo.y + w->rcClient.top};
    if (!UiIsVisible(w) || !RedrawAllowed(w))
        return top->surface;
    // Tested on each call, ahead of the kept area, so locking or unlocking a window needs no new
    // tree generation. The lock also covers the children of the locked window.
    HWND locked = UiInput().lockUpdate;
    if (locked && !(dcxFlags & DCX_LOCKWINDOWUPDATE) && (locked == hwnd || IsChild(locked, hwnd)))
        return top->surface;
    // A paint draws through many small calls (a skin tiled by blits): the area is computed once
    // and kept until the window tree changes.
    CUiWindow::CDrawArea& cached =
        w->drawAreas[(whole ? 1 : 0) | ((dcxFlags & DCX_CLIPSIBLINGS) ? 2 : 0) | ((dcxFlags & DCX_CLIPCHILDREN) ? 4 : 0)];
    // The kept areas are indexed by the three inputs that shape them: a whole window with
    // DCX_CLIPCHILDREN uses slot 1 | 4 = 5. ComputeDrawArea looks at no other flags, so calls that
    // differ only in those can share a slot.
    const ULONGLONG generation = UiWindowTreeGeneration();
    if (cached.generation != generation)
    {
        cached.visible = ComputeDrawArea(w, top, wo, whole, dcxFlags);
        cached.generation = generation;
    }
#ifndef NDEBUG
    else if (!cached.visible.Equals(ComputeDrawArea(w, top, wo, whole, dcxFlags)))
    {
        // A change of the window tree that did not bump its generation: a fault of this layer.
        std::fprintf(stderr, "window layer: the kept drawing area of window %p is stale\n", static_cast<void*>(hwnd));
        std::abort();
    }
#endif
    *pVisible = cached.visible;
    return top->surface;
}

// A region handle takes precedence over a rectangle, and with neither the whole client box is
// used. The only failure is a handle that has no region behind it. The result is not clipped here.
static bool RegionFor(CUiWindow* w, const RECT* lpRect, HRGN hRgn, CUiRegion* out)
{
    if (hRgn)
    {
        const CUiRegion* r = GdiRegionOf(hRgn);
        if (!r)
            return false;
        *out = *r;
    }
    else if (lpRect)
        out->SetRect(*lpRect);
    else
        out->SetRect(ClientBox(w));
    return true;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    if (!hRgn)
        return InvalidateRect(hWnd, nullptr, bErase);
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    return RedrawWindow(hWnd, lpRect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hWnd, HRGN hRgn)
{
    return RedrawWindow(hWnd, nullptr, hRgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

// Flags are applied in a fixed order: invalidate, frame and internal paint, validate, then the
// RDW_NO... flags. When opposites are combined, the later step therefore wins. Painting at once
// comes last, after the lock is released.
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags)
{
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return FALSE;
        CUiRegion rgn;
        if (!RegionFor(w, lprcUpdate, hrgnUpdate, &rgn))
            return FALSE;
        bool children = (flags & RDW_ALLCHILDREN) != 0;
        if (flags & RDW_INVALIDATE)
        {
            // UiInvalidate cannot serve here: even with children false it goes down into the
            // children of a window without WS_CLIPCHILDREN.
            if (flags & RDW_NOCHILDREN)
            {
                CUiRegion r = rgn;
                r.Intersect(ClientBox(w));
                if (!r.IsEmpty())
                {
                    w->update.Combine(r, CUiRegion::OpOr);
                    if (flags & RDW_ERASE)
                        w->erase = true;
                    UiNotePaintState(w);
                    Wake(w);
                }
            }
            else
                UiInvalidate(w, rgn, (flags & RDW_ERASE) != 0, children);
        }
        if (flags & RDW_FRAME)
        {
            w->ncPaint = true;
            UiNotePaintState(w);
            Wake(w);
        }
        if (flags & RDW_INTERNALPAINT)
        {
            w->internalPaint = true;
            UiNotePaintState(w);
            Wake(w);
        }
        if (flags & RDW_VALIDATE)
            UiValidate(w, rgn, children);
        if (flags & RDW_NOERASE)
            w->erase = false;
        if (flags & RDW_NOFRAME)
            w->ncPaint = false;
        if (flags & RDW_NOINTERNALPAINT)
            w->internalPaint = false;
        // ncPaint and internalPaint may just have been cleared, so the counts are brought up to
        // date once more before the lock goes.
        UiNotePaintState(w);
    }
    // RDW_ERASENOW causes a full WM_PAINT, just like RDW_UPDATENOW. Children are included unless
    // RDW_NOCHILDREN is given, and RDW_ALLCHILDREN overrides that.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        PaintNow(hWnd, (flags & RDW_ALLCHILDREN) != 0 || !(flags & RDW_NOCHILDREN));
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase)
{
    bool eraseNow = false;
    bool any;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLocked(hWnd);
        if (!w)
            return FALSE;
        // The result is fixed before the erase message goes out, so it describes the region as the
        // caller found it.
        any = !w->update.IsEmpty();
        if (lpRect)
            *lpRect = w->update.Bounds();
        eraseNow = any && bErase && w->erase;
    }
    if (eraseNow)
    {
        HDC hdc = GetDCEx(hWnd, nullptr, DCX_INTERSECTUPDATE);
        LRESULT erased = SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        ReleaseDC(hWnd, hdc);
        CUiLockGuard lock(UiLock());
        // The handler may have destroyed the window, so it is looked up again. If it returned
        // zero, erase stays set and BeginPaint will send WM_ERASEBKGND again.
        if (CUiWindow* w = UiFindLocked(hWnd))
            if (erased)
                w->erase = false;
    }
    return any;
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    RECT unused;
    // Called for its optional erasing; the region itself is read afterwards, so it includes
    // whatever the erase handler invalidated.
    GetUpdateRect(hWnd, &unused, bErase);
    CUiLockGuard lock(UiLock());
    CUiWindow* w = UiFindLocked(hWnd);
    CUiRegion* out = GdiMutableRegionOf(hRgn);
    if (!w || !out)
        return ERROR;
    *out = w->update;
    return out->Complexity();
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    PaintNow(hWnd, false);
    return TRUE;
}

BOOL LockWindowUpdate(HWND hWndLock)
{
    HWND previous;
    {
        CUiLockGuard lock(UiLock());
        CUiInputState& in = UiInput();
        // Locking the same window again is allowed; a different one is refused until the first is
        // unlocked.
        if (hWndLock && in.lockUpdate && in.lockUpdate != hWndLock)
            return FALSE;
        if (hWndLock && !UiFindLocked(hWndLock))
            return FALSE;
        previous = in.lockUpdate;
        in.lockUpdate = hWndLock;
    }
    // Drawing done while the window was locked was clipped away, so the window, its frame and its
    // children are marked for repainting. lockUpdate is already cleared here, so the new paints
    // are not clipped in turn.
    if (!hWndLock && previous && IsWindow(previous))
        RedrawWindow(previous, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    if (!lpPaint)
        return nullptr;
    CUiRegion rgn;
    bool erase, nc;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return nullptr;
        // The state is taken and cleared before any message is sent. What the WM_NCPAINT or
        // WM_ERASEBKGND handlers invalidate is thus kept for the next WM_PAINT, not lost.
        rgn = w->update;
        erase = w->erase;
        nc = w->ncPaint;
        w->update.SetEmpty();
        w->erase = false;
        w->ncPaint = false;
        w->internalPaint = false;
        UiNotePaintState(w);
    }
    // In WM_NCPAINT a wParam of 1 stands for the whole frame instead of a region handle.
    if (nc)
        SendMessage(hWnd, WM_NCPAINT, 1, 0);
    HDC hdc = GdiCreateWindowDC(hWnd, false, 0, &rgn);
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = rgn.Bounds();
    lpPaint->fErase = FALSE;
    // fErase tells the painter whether the background is still to be erased, so it is TRUE when
    // the handler returned zero.
    if (erase)
        lpPaint->fErase = SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint || !lpPaint->hdc)
        return FALSE;
    // Only the DC is left to release; the update region was already emptied by BeginPaint.
    GdiDeleteWindowDC(lpPaint->hdc);
    return TRUE;
}

HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags)
{
    if (!hWnd || UiIsDesktop(hWnd))
        return CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
    CUiRegion extra;
    bool haveExtra = false;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return nullptr;
        const CUiRegion* r = hrgnClip ? GdiRegionOf(hrgnClip) : nullptr;
        RECT box = (flags & DCX_WINDOW) ? RECT{0, 0, w->rcWindow.right - w->rcWindow.left, w->rcWindow.bottom - w->rcWindow.top}
                                        : ClientBox(w);
        // DCX_INTERSECTRGN wins if both region flags are set, and a region passed with neither
        // flag is ignored.
        if (r && (flags & DCX_INTERSECTRGN))
        {
            extra = *r;
            haveExtra = true;
        }
        else if (r && (flags & DCX_EXCLUDERGN))
        {
            // Exclusion is turned into a region to keep: a box {0, 0, 100, 50} less {0, 0, 100,
            // 20} leaves {0, 20, 100, 50}.
            extra.SetRect(box);
            extra.Combine(*r, CUiRegion::OpDiff);
            haveExtra = true;
        }
        if (flags & DCX_INTERSECTUPDATE)
        {
            CUiRegion upd = w->update;
            // The update region is in client coordinates, while a DCX_WINDOW DC starts at the
            // window's corner.
            if (flags & DCX_WINDOW)
                upd.Offset(w->rcClient.left, w->rcClient.top);
            if (haveExtra)
                extra.Combine(upd, CUiRegion::OpAnd);
            else
                extra = upd;
            haveExtra = true;
        }
        // Must follow the copy made for DCX_INTERSECTUPDATE; emptied first, the update region
        // would clip the DC to nothing.
        if (flags & DCX_VALIDATE)
        {
            w->update.SetEmpty();
            UiNotePaintState(w);
        }
    }
    return GdiCreateWindowDC(hWnd, (flags & DCX_WINDOW) != 0, flags, haveExtra ? &extra : nullptr);
}

HDC GetDC(HWND hWnd)
{
    return GetDCEx(hWnd, nullptr, DCX_CACHE);
}

HDC GetWindowDC(HWND hWnd)
{
    return GetDCEx(hWnd, nullptr, DCX_CACHE | DCX_WINDOW);
}

int ReleaseDC(HWND, HDC hDC)
{
    // GetDCEx gives an ordinary DC from CreateDC for the screen, which is no window DC and has to
    // go through DeleteDC.
    if (GdiDeleteWindowDC(hDC))
        return 1;
    return DeleteDC(hDC) ? 1 : 0;
}

HWND WindowFromDC(HDC hDC)
{
    return GdiWindowOfDC(hDC);
}

int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate, LPRECT prcUpdate,
                   UINT flags)
{
    CUiRegion exposed;
    std::vector<HWND> moveChildren;
    {
        CUiLockGuard lock(UiLock());
        CUiWindow* w = UiFindLockedOrFail(hWnd);
        if (!w)
            return ERROR;
        RECT client = ClientBox(w);
        RECT scroll = prcScroll ? *prcScroll : client;
        RECT clip = client;
        if (prcClip)
            IntersectRect(&clip, &clip, prcClip);
        RECT src;
        IntersectRect(&src, &scroll, &clip);
        POINT org;
        CUiRegion vis;
        // UiGetDrawArea takes the UI lock that is already held here, so that lock must allow
        // nesting on one thread.
        CGdiBitmap* surface = UiGetDrawArea(hWnd, false, 0, &org, &vis);
        if (surface && !vis.IsEmpty())
        {
            CUiRegion clipRgn(clip);
            clipRgn.Offset(org.x, org.y);
            clipRgn.Combine(vis, CUiRegion::OpAnd);
            RECT s = src;
            OffsetRect(&s, org.x, org.y);
            GdiScrollSurface(surface, s, dx, dy, clipRgn);
        }
        // What the moved pixels do not cover any more.
        exposed.SetRect(src);
        // With src {0, 0, 200, 100} and dy = -30, moved is {0, -30, 200, 70}, which leaves {0, 70,
        // 200, 100} exposed.
        RECT moved = src;
        OffsetRect(&moved, dx, dy);
        exposed.Subtract(moved);
        exposed.Intersect(clip);
        // The pending update region moves with the pixels.
        CUiRegion inside = w->update;
        inside.Intersect(src);
        if (!inside.IsEmpty())
        {
            // The old place leaves the region before the shifted copy is added. The two can
            // overlap, and removing it afterwards would drop the overlap from the pending paint.
            w->update.Combine(inside, CUiRegion::OpDiff);
            inside.Offset(dx, dy);
            inside.Intersect(clip);
            w->update.Combine(inside, CUiRegion::OpOr);
            UiNotePaintState(w);
        }
        // Child handles are only collected here; the moves wait until the lock is released, as
        // SetWindowPos can send messages. With a scroll rectangle, only children touching it move.
        if (flags & SW_SCROLLCHILDREN)
            for (HWND c : w->children)
                if (CUiWindow* cw = UiFindLocked(c))
                    if (!prcScroll || CUiRegion(scroll).Intersects(cw->rcWindow))
                        moveChildren.push_back(c);
        if (flags & SW_INVALIDATE)
            UiInvalidate(w, exposed, (flags & SW_ERASE) != 0, true);
        if (CUiRegion* out = hrgnUpdate ? GdiMutableRegionOf(hrgnUpdate) : nullptr)
            *out = exposed;
        if (prcUpdate)
            *prcUpdate = exposed.Bounds();
    }
    for (HWND c : moveChildren)
    {
        RECT r;
        GetWindowRect(c, &r);
        POINT p{r.left, r.top};
        // A child's position is given to SetWindowPos in the parent's client coordinates: a child
        // at x = 40 scrolled by dx = -15 goes to 25.
        ScreenToClient(hWnd, &p);
        SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    return exposed.Complexity();
}

BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect)
{
    // Child windows move along only when the whole client area is scrolled, that is, when lpRect
    // is null.
    UINT flags = SW_INVALIDATE | SW_ERASE | (lpRect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr, flags) != ERROR;
}
