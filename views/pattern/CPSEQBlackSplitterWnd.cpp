// CPSEQBlackSplitterWnd: the inner splitter's frame and painting.

#include "CPSEQBlackSplitterWnd.h"

#include "CMemDC.h"
#include "CMidiDoc.h"
#include "COurScrollBar.h"
#include "CPatternEditorSplitter.h"
#include "IModelDocument.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPSEQBlackSplitterWnd, CPSEQSplitterWnd)

BEGIN_MESSAGE_MAP(CPSEQBlackSplitterWnd, CPSEQSplitterWnd)
    ON_WM_PAINT()
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOnMsg, OnZoomModeOn)
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOffMsg, OnZoomModeOff)
END_MESSAGE_MAP()

namespace
{
constexpr int kPanelColour = 87;
constexpr UINT kTopEdge = 401;
constexpr UINT kBottomEdge = 403;
constexpr UINT kLeftEdge = 417;
constexpr UINT kRightEdge = 400;
constexpr UINT kTopLeft = 402;
constexpr int kBackgroundTile = 17181;
constexpr int kBarHeight = 14;
}

CPSEQBlackSplitterWnd::CPSEQBlackSplitterWnd()
{
    m_skin.SetPiece(CBorderSkin::TopEdge, kTopEdge);
    m_skin.SetPiece(CBorderSkin::BottomEdge, kBottomEdge);
    m_skin.SetPiece(CBorderSkin::LeftEdge, kLeftEdge);
    m_skin.SetPiece(CBorderSkin::RightEdge, kRightEdge);
    m_skin.SetPiece(CBorderSkin::TopLeft, kTopLeft);
    m_tiler.SetBitmap(kBackgroundTile);
}

CPSEQBlackSplitterWnd::~CPSEQBlackSplitterWnd() = default;

// Narrows the area that the splitter lays its panes out in, so that they stay clear of the frame.
// A base rectangle of 0 to 300 by 0 to 200 becomes 20 to 284 by 0 to 184. In a window too small
// for the margins the sides would cross, so the result is clamped to zero width or height.
void CPSEQBlackSplitterWnd::GetInsideRect(CRect& rect) const
{
    CPSEQSplitterWnd::GetInsideRect(rect);
    rect.left += 20;
    rect.right -= 16;
    rect.bottom -= 16;
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
}

void CPSEQBlackSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    CRect rc;
    GetClientRect(&rc);
    memDC.FillSolidRect(&rc, GetSkinColor(kPanelColour));
    // Under the keyboard column, where its hidden horizontal bar would be, the background tile.
    CWnd* pKeys = GetRowCount() > 1 ? GetPane(1, 0) : nullptr;
    // The cast accepts a null pane, so a splitter with one row, or a pane that is not a view, ends
    // with no model and skips the tile.
    auto* pKeysView = dynamic_cast<CView*>(pKeys);
    CMidiDoc* pModel = pKeysView != nullptr ? ModelOf(pKeysView->GetDocument()) : nullptr;
    if (pModel && pModel->GetActivePatternId() != -1 && pKeys && pKeys->m_hWnd)
    {
        CRect rcKeys;
        pKeys->GetWindowRect(&rcKeys);
        ScreenToClient(&rcKeys);
        CRect rcInside = rc;
        GetInsideRect(rcInside);
        // At most kBarHeight pixels below the keys, cut off at the inside area: with the keys
        // ending at 176 and the inside at 184, the bar is 8 pixels high, not 14. When the keys
        // reach the inside edge the rectangle is empty and nothing is tiled.
        const CRect rcBar(rcKeys.left, rcKeys.bottom, rcKeys.right, std::min<LONG>(rcKeys.bottom + kBarHeight, rcInside.bottom));
        if (!rcBar.IsRectEmpty())
            m_tiler.Tile(&memDC, rcBar);
    }
    // Drawn last, so that the frame lies over the fill and the tile.
    m_skin.Draw(&memDC, rc, kFramePieces);
}

LRESULT CPSEQBlackSplitterWnd::OnZoomModeOn(WPARAM wParam, LPARAM lParam)
{
    // Passes the scroll bar's message on unchanged to the pane in row 1, column 1. Without that
    // pane it is dropped, and the pane's own answer is ignored.
    if (CWnd* pGrid = GetDlgItem(IdFromRowCol(1, 1)))
        pGrid->SendMessage(g_uOurScrollBarZoomModeOnMsg, wParam, lParam);
    return 0;
}

LRESULT CPSEQBlackSplitterWnd::OnZoomModeOff(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pGrid = GetDlgItem(IdFromRowCol(1, 1)))
        pGrid->SendMessage(g_uOurScrollBarZoomModeOffMsg, wParam, lParam);
    return 0;
}
