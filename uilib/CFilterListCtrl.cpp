/*
 * Draws and runs an owner-drawn list whose behaviour depends on its kind. For kItemList the host
 * gets OnListNotify when a drag starts and OnListClick when the button is released over the state
 * picture; the other kinds send them on a selection change and on a press. DrawItem paints the
 * rows and OnEraseBkgnd the space below them, both through PaintRowBackground, so the pattern runs
 * on without a break. Row 0 may be a placeholder, which IsRealItem excludes and OnSelChange keeps
 * selected.
 */
#include "CFilterListCtrl.h"

#include "UiFonts.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CFilterListCtrl, CListBox)

BEGIN_MESSAGE_MAP(CFilterListCtrl, CListBox)
    ON_WM_CREATE()
    ON_WM_NCCALCSIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEWHEEL()
    ON_WM_VSCROLL()
    ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
END_MESSAGE_MAP()

namespace
{
constexpr int kItemList = 3;
constexpr int kDragDistance = 2;

CSize BitmapSize(CBitmap& bitmap)
{
    BITMAP bm{};
    if (bitmap.GetSafeHandle() == nullptr || bitmap.GetBitmap(&bm) == 0)
        return CSize(0, 0);
    return CSize(bm.bmWidth, bm.bmHeight);
}
}  // namespace

CFilterListCtrl::CFilterListCtrl(IHost* pHost, int nKind) : m_pHost(pHost), m_nKind(nKind) {}

CFilterListCtrl::~CFilterListCtrl() = default;

void CFilterListCtrl::SetStateBitmaps(UINT nFirstId, UINT nSecondId)
{
    if (nFirstId != 0)
    {
        m_bmFirstState.DeleteObject();
        m_bmFirstState.LoadBitmap(nFirstId);
    }
    if (nSecondId != 0)
    {
        m_bmSecondState.DeleteObject();
        m_bmSecondState.LoadBitmap(nSecondId);
    }
    // DrawItem puts the picture 4 pixels from the left, so a picture 12 wide covers x 4 to 15 and
    // the zone takes x below 16.
    m_nStateZone = BitmapSize(m_bmFirstState).cx + 4;
}

void CFilterListCtrl::SetChecked(int nIndex, BOOL bOn)
{
    if (bOn)
        m_marked.insert(nIndex);
    else
        m_marked.erase(nIndex);
}

BOOL CFilterListCtrl::IsChecked(int nIndex) const
{
    return m_marked.count(nIndex) != 0;
}

// The range is tested first, so GetItemData is asked only about rows that exist.
BOOL CFilterListCtrl::IsRealItem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() && GetItemData(nIndex) != kPlaceholder;
}

void CFilterListCtrl::SetColors(COLORREF crOdd, COLORREF crEven, COLORREF crText, COLORREF crOddDisabled,
                                COLORREF crEvenDisabled, COLORREF crTextDisabled)
{
    m_crOdd[0] = crOdd;
    m_crEven[0] = crEven;
    m_crText[0] = crText;
    m_crOdd[1] = crOddDisabled;
    m_crEven[1] = crEvenDisabled;
    m_crText[1] = crTextDisabled;
}

void CFilterListCtrl::SetBackgroundBitmap(UINT nId)
{
    m_bmBackground.DeleteObject();
    if (nId != 0)
        m_bmBackground.LoadBitmap(nId);
}

// Goes by the place in the window, not by the item index: at height 18, a top of 36 is even and 54
// is odd. The shades therefore stay put while the items scroll. The minimum of 1 prevents a
// division by zero or by an error value.
BOOL CFilterListCtrl::IsOddRow(const CRect& rc) const
{
    int nHeight = std::max(1, GetItemHeight(0));
    return (rc.top / nHeight) % 2 != 0;
}

void CFilterListCtrl::PaintRowBackground(CDC* pDC, const CRect& rc, int nRow, BOOL bDisabled)
{
    if (m_bmBackground.GetSafeHandle() != nullptr)
    {
        // Tiled, each row starting at picture line (row mod 3).
        CDC memDC;
        memDC.CreateCompatibleDC(pDC);
        CBitmap* pOld = memDC.SelectObject(&m_bmBackground);
        const CSize size = BitmapSize(m_bmBackground);
        const int nLine = nRow % 3;
        if (size.cx > 0 && size.cy > nLine)
        {
            for (int y = rc.top, srcY = nLine; y < rc.bottom; srcY = 0)
            {
                const int cy = std::min(size.cy - srcY, static_cast<int>(rc.bottom) - y);
                for (int x = rc.left; x < rc.right; x += size.cx)
                    pDC->BitBlt(x, y, std::min(size.cx, static_cast<int>(rc.right) - x), cy, &memDC, 0, srcY, SRCCOPY);
                y += cy;
            }
        }
        memDC.SelectObject(pOld);
        pDC->SetBkMode(TRANSPARENT);
        return;
    }
    const int set = bDisabled ? 1 : 0;
    const COLORREF crEven = m_nKind == kItemList ? m_crOdd[set] : m_crEven[set];
    pDC->FillSolidRect(&rc, IsOddRow(rc) ? m_crOdd[set] : crEven);
}

void CFilterListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // An empty list box can ask for item -1, which the unsigned itemID carries as a huge value;
    // the cast makes it negative again.
    const int nRow = static_cast<int>(lpDIS->itemID);
    if (nRow < 0 || nRow >= GetCount())
        return;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    const CRect rc(lpDIS->rcItem);
    const BOOL bDisabled = !IsWindowEnabled();
    const int set = bDisabled ? 1 : 0;
    const COLORREF crOdd = m_crOdd[set];
    const COLORREF crBack = IsOddRow(rc) ? crOdd : (m_nKind == kItemList ? crOdd : m_crEven[set]);
    const BOOL bMarked = IsChecked(nRow);
    COLORREF crText = bMarked ? m_crMarkedText : m_crText[set];
    const BOOL bNumbered = nRow < m_nNumberedRows;
    const COLORREF crOldText = pDC->GetTextColor();
    const int nOldMode = pDC->GetBkMode();

    if (lpDIS->itemState & ODS_SELECTED)
    {
        // Selection swaps the colours: the row is filled with the text colour and the text takes
        // the row's back colour, except that marked text keeps its own.
        pDC->FillSolidRect(&rc, m_crText[set]);
        crText = bMarked ? m_crMarkedText : crBack;
    }
    else if (m_bmBackground.GetSafeHandle() == nullptr && bNumbered)
    {
        // The last numbered row is filled with the text colour and then covered except for its
        // bottom pixel line, which stays as a separator. With 3 numbered rows, that is row 2,
        // shown as "3.".
        if (nRow == m_nNumberedRows - 1)
        {
            pDC->FillSolidRect(&rc, m_crText[set]);
            CRect shorter(rc.left, rc.top, rc.right, rc.bottom - 1);
            pDC->FillSolidRect(&shorter, crOdd);
        }
        else
        {
            pDC->FillSolidRect(&rc, crOdd);
        }
    }
    else
    {
        PaintRowBackground(pDC, rc, nRow, bDisabled);
    }

    CFont* pOldFont = pDC->SelectObject(m_bAlternateFont ? &g_fontBold : &g_fontNormal);
    CString strText;
    GetText(nRow, strText);
    if (bNumbered)
    {
        CString strNumbered;
        strNumbered.Format(u"%d. %s", nRow + 1, strText.GetString());
        strText = strNumbered;
    }
    CRect rcText(rc);
    rcText.left += 2;
    rcText.top += m_bAlternateFont ? 3 : 2;
    if (m_nKind == kItemList && m_bmFirstState.GetSafeHandle() != nullptr && IsRealItem(nRow))
    {
        rcText.left += 2;
        CBitmap* pState = &m_bmFirstState;
        if (m_bmSecondState.GetSafeHandle() != nullptr && m_pHost != nullptr && m_pHost->IsItemAlternate(nRow))
            pState = &m_bmSecondState;
        const CSize size = BitmapSize(*pState);
        // A picture higher than the row starts at the row's top and is cut by the BitBlt height; a
        // lower one is centred, so 10 in a row of 16 starts 3 pixels down.
        const int y = size.cy > rc.Height() ? rc.top : rc.top + (rc.Height() - size.cy) / 2;
        CDC memDC;
        memDC.CreateCompatibleDC(pDC);
        CBitmap* pOld = memDC.SelectObject(pState);
        pDC->BitBlt(rcText.left, y, size.cx, std::min(size.cy, rc.Height()), &memDC, 0, 0, SRCCOPY);
        memDC.SelectObject(pOld);
        rcText.left += size.cx + 2;
    }
    pDC->SetTextColor(crText);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(strText, &rcText, 0);
    pDC->SetTextColor(crOldText);
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);
}

int CFilterListCtrl::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CListBox::OnCreate(lpcs) == -1)
        return -1;
    // Told only after the base class has succeeded, so the host gets a list whose window exists.
    if (m_pHost != nullptr)
        m_pHost->OnListCreated(this);
    return 0;
}

void CFilterListCtrl::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // The client area is the whole window: no border, no scroll bars of its own.
}

// Paints only below the last item, as DrawItem covers the rows themselves. Numbering goes on from
// the item count to keep the picture's row phase: 3 rows of 18 in a client height of 100 leave
// rows 3, 4 and 5 at y 54, 72 and 90.
BOOL CFilterListCtrl::OnEraseBkgnd(CDC* pDC)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nHeight = std::max(1, GetItemHeight(0));
    const int nCount = GetCount();
    int nRow = nCount;
    int y = 0;
    if (nCount > 0)
    {
        CRect rcLast;
        GetItemRect(nCount - 1, &rcLast);
        y = rcLast.bottom;
    }
    const BOOL bDisabled = !IsWindowEnabled();
    for (; y < rcClient.bottom; y += nHeight, ++nRow)
        PaintRowBackground(pDC, CRect(rcClient.left, y, rcClient.right, y + nHeight), nRow, bDisabled);
    return TRUE;
}

void CFilterListCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonDown(nFlags, point);
    m_ptPress = point;
    m_bButtonDown = TRUE;
    m_bDragStarted = FALSE;
    if (m_nKind != kItemList && m_pHost != nullptr)
        m_pHost->OnListClick(m_nKind);
}

void CFilterListCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_nKind == kItemList && m_bButtonDown && !m_bDragStarted &&
        (std::abs(point.x - m_ptPress.x) > kDragDistance || std::abs(point.y - m_ptPress.y) > kDragDistance))
    {
        // Set before the host is called, so each press reports one drag at most. The distance must
        // exceed 2, so a move of 3 pixels on either axis starts it.
        m_bDragStarted = TRUE;
        if (m_pHost != nullptr)
            m_pHost->OnListNotify(kItemList);
        return;
    }
    CListBox::OnMouseMove(nFlags, point);
}

void CFilterListCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonUp(nFlags, point);
    m_bButtonDown = FALSE;
    m_bDragStarted = FALSE;
    if (m_nKind != kItemList || m_pHost == nullptr)
        return;
    const int nHeight = std::max(1, GetItemHeight(0));
    // A release above the window has a negative y, which the division could round to 0 and so hit
    // the top row; -1 prevents that. With top index 5 and height 18, y 40 gives item 7.
    const int nItem = point.y >= 0 ? GetTopIndex() + point.y / nHeight : -1;
    if (IsRealItem(nItem) && point.x < m_nStateZone)
        m_pHost->OnListClick(kItemList);
}

void CFilterListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CListBox::OnLButtonDblClk(nFlags, point);
    if (m_pHost != nullptr)
        m_pHost->OnListDblClk(m_nKind);
}

BOOL CFilterListCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    BOOL bResult = CListBox::OnMouseWheel(nFlags, zDelta, pt);
    // The shades belong to window positions, so rows that were merely shifted by the scroll would
    // keep the wrong ones; everything is drawn again.
    Invalidate();
    return bResult;
}

void CFilterListCtrl::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CListBox::OnVScroll(nSBCode, nPos, pScrollBar);
    Invalidate();
}

void CFilterListCtrl::OnSelChange()
{
    // SetCurSel sends no LBN_SELCHANGE, so this correction does not call the handler again, and
    // the host hears of the change after it is made.
    if (GetCount() > 0 && GetItemData(0) == kPlaceholder && GetCurSel() != 0)
        SetCurSel(0);
    if (m_nKind != kItemList && m_pHost != nullptr)
        m_pHost->OnListNotify(m_nKind);
}
