// CPatternEditorView: patterns dropped from the other windows, combined into the edited MIDI
// pattern or appended to it, and the scrolling of a drag resting at the view's edge.

#include "CPatternEditorView.h"

#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternEditorSplitter.h"
#include "CTransport.h"
#include "CVScrollMgr.h"

#include <algorithm>

namespace
{
// Width in pixels of the band along each inner edge of the client area where a resting drag
// scrolls.
constexpr int kScrollBorder = 10;
// In milliseconds, since it is compared with GetTickCount differences.
constexpr DWORD kRowScrollPeriod = 200;

// Returns null when there is no transport or it carries no payload, so callers must test the
// result.
CPatternDragData* DragPayload()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->GetDragPayload() : nullptr;
}
}

// Shared test of all three drag handlers. It passes only if every dragged id resolves in the
// document, at least one of those patterns has MIDI events, and the edited pattern is itself MIDI.
// Success therefore guarantees a non-null model, payload and edited pattern.
BOOL CPatternEditorView::CanAcceptDrop()
{
    CMidiDoc* pModel = GetModel();
    CPatternDragData* pPayload = DragPayload();
    if (!pModel || !pPayload)
        return FALSE;
    CPatternDataSource source;
    if (FAILED(source.ReadFrom(pPayload)))
        return FALSE;
    std::vector<short> ids;
    source.GetPatternIds(&ids);
    // A drop naming a pattern the project no longer has is refused whole.
    for (short nId : ids)
    {
        CPattern* pDragged = nullptr;
        if (FAILED(pModel->GetPattern(nId, &pDragged)) || !pDragged)
            return FALSE;
    }
    if (ids.empty() || !pModel->AnyMidiPatternWithEvents(ids))
        return FALSE;
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern && pPattern->GetType() == PATTERN_MIDI;
}

// Positions left of tick 0 are clamped before snapping. Hovering and dropping both use this, so
// the marker shows the very tick the drop is judged by.
LONG CPatternEditorView::DropTickAt(CPoint point)
{
    return SnapTick(std::max<LONG>(0, ClientXToTick(point.x)), 1);
}

DROPEFFECT CPatternEditorView::OnDragEnter(COleDataObject* pData, DWORD, CPoint)
{
    if (!pData || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !CanAcceptDrop())
        return DROPEFFECT_NONE;
    return DROPEFFECT_COPY;
}

DROPEFFECT CPatternEditorView::OnDragOver(COleDataObject* pData, DWORD, CPoint point)
{
    if (!pData || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !CanAcceptDrop())
        return DROPEFFECT_NONE;
    CPattern* pPattern = nullptr;
    // No null check is needed, because CanAcceptDrop has just found this pattern.
    GetPattern(&pPattern);
    // The edit marker follows the pointer (it stays where it is when the drop is cancelled).
    pPattern->SetEditMarker(DropTickAt(point));
    if (m_pSplitter)
        if (CWnd* pRuler = reinterpret_cast<CWnd*>(m_pSplitter->GetTimeRuler()); pRuler && pRuler->GetSafeHwnd())
            pRuler->Invalidate(FALSE);
    return DROPEFFECT_COPY;
}

BOOL CPatternEditorView::OnDrop(COleDataObject* pData, DROPEFFECT, CPoint point)
{
    CPatternDragData* pPayload = DragPayload();
    if (!pData || !pPayload || !pData->IsDataAvailable(GetPatternClipboardFormat()) || !CanAcceptDrop())
        return FALSE;
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    CPatternDataSource source;
    source.ReadFrom(pPayload);
    std::vector<short> ids;
    source.GetPatternIds(&ids);
    const LONG lTick = DropTickAt(point);
    // The tick only selects the mode and is not passed on. With a duration of 1920, a drop at 1920
    // appends, while one at 1919 combines.
    const BOOL bAppend = lTick >= pPattern->GetDuration();
    CMvCommand* pCommand = pPayload->GetCommand();
    // Detached from the payload, the command must be finished here: submitted on success,
    // cancelled otherwise. The refusals above return earlier and leave it in the payload.
    pPayload->SetCommand(nullptr);
    HRESULT hr = pModel->CombinePatterns(ids, pPattern->GetId(), bAppend, pCommand);
    if (pCommand)
    {
        // Reusing hr sends a failed Submit through the same cancel path as a failed combine.
        if (SUCCEEDED(hr))
            hr = pCommand->Submit(GetCommandHistory());
        if (FAILED(hr))
            pCommand->CancelAndDelete();
    }
    Invalidate(FALSE);
    return SUCCEEDED(hr);
}

DROPEFFECT CPatternEditorView::OnDragScroll(DWORD, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    CRect inner = rc;
    inner.DeflateRect(kScrollBorder, kScrollBorder);
    CHScrollZoomMgr<LONG>* pMgr = GetHMgr();
    CVScrollMgr* pRows = GetVMgr();
    if (!rc.PtInRect(point) || inner.PtInRect(point) || !pMgr || !pRows)
        return DROPEFFECT_NONE;
    pMgr->SetTracking(TRUE);
    // A fiftieth of the view per call, so 20 pixels' worth at a width of 1000. The minimum of 1
    // keeps the view moving when that converts to zero units.
    const LONG lStep = std::max<LONG>(1, pMgr->PixelsToUnits(rc.Width() / 50));
    int nCode = SB_THUMBTRACK;
    if (point.x < inner.left)
        pMgr->OnScroll(&nCode, std::max<LONG>(0, pMgr->GetPosition() - lStep), rc.Width(), pMgr->GetRange());
    else if (point.x >= inner.right)
        pMgr->EnsureVisible(pMgr->GetPosition() + pMgr->GetPage() + lStep, TRUE);
    if (point.y < inner.top || point.y >= inner.bottom)
    {
        const DWORD dwNow = ::GetTickCount();
        // Rows are throttled, unlike the horizontal scroll. Zero means no row scroll has happened
        // yet, and the unsigned subtraction stays correct when the tick count wraps.
        if (m_dwLastRowScroll == 0 || dwNow - m_dwLastRowScroll >= kRowScrollPeriod)
        {
            // A real reading of 0 is stored as 1, so it isn't mistaken for the unset state.
            m_dwLastRowScroll = dwNow ? dwNow : 1;
            const int nTop = pRows->GetTop() + (point.y < inner.top ? -1 : 1);
            pRows->OnScroll(&nCode, std::max(0, nTop), rc.Height(), CPatternEditorSplitter::kRowCount);
        }
    }
    pMgr->SetTracking(FALSE);
    Invalidate(FALSE);
    return DROPEFFECT_SCROLL;
}
