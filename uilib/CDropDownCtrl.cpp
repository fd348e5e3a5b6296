// CDropDownCtrl: a text with an arrow that opens the host's menu.

#include "CDropDownCtrl.h"

#include "CNWControlSite.h"

namespace
{
const int kArrowBitmapId = 151;
const int kArrowImageWidth = 9;
const COLORREF kKeyColour = RGB(255, 0, 255);

CImageList* g_pArrows = nullptr;
int g_nDropDowns = 0;
}  // namespace

CDropDownCtrl::CDropDownCtrl(CNWControlSite* pSite) : CNWControl(pSite)
{
    // The old count is tested, so only the step from 0 to 1 loads the bitmap. A failed Create
    // leaves a list without a handle, which GetArrowImages reports as nullptr, and Draw then shows
    // the text alone.
    if (g_nDropDowns++ == 0)
    {
        g_pArrows = new CImageList();
        g_pArrows->Create(kArrowBitmapId, kArrowImageWidth, 1, kKeyColour);
    }
    SetStyleField(NWS_EDITABLE, 0);
}

CDropDownCtrl::~CDropDownCtrl()
{
    // The new count is tested here, so the list goes with the last control and a later first
    // control loads it afresh.
    if (--g_nDropDowns == 0)
    {
        delete g_pArrows;
        g_pArrows = nullptr;
    }
}

CImageList* CDropDownCtrl::GetArrowImages()
{
    return g_pArrows != nullptr && g_pArrows->GetSafeHandle() != nullptr ? g_pArrows : nullptr;
}

void CDropDownCtrl::SetSize(SIZE size, BOOL)
{
    CNWControl::SetSize(size, FALSE);
}

void CDropDownCtrl::SetPosition(POINT pt, BOOL)
{
    CNWControl::SetPosition(pt, FALSE);
}

// The arrow area is 12 pixels wide (kArrowSize * 1.5) and 8 high, centred vertically at the right
// edge; the text gets the rest after its margin. In a rectangle 0, 0, 100, 20 the arrow is 88, 6,
// 100, 14 and the text ends at 88.
void CDropDownCtrl::RecalcLayout()
{
    const CRect& r = m_rect;
    int nTop = (r.top + r.bottom) / 2 - kArrowSize / 2;
    m_rcArrow.SetRect(r.right - static_cast<int>(kArrowSize * 1.5), nTop, r.right, nTop + kArrowSize);
    m_rcText.SetRect(r.left + m_appearance.nTextMargin, r.top, m_rcArrow.left, r.bottom);
}

// Split is tested first, so a press on the text is a click even when arrow only is set too. With
// arrow only alone, a press on the text does nothing; with neither flag, a press at any point
// opens the menu.
void CDropDownCtrl::OnPress(UINT nFlags, POINT pt)
{
    if (!IsEnabled() || m_pSite == nullptr)
        return;
    if (m_bSplit && m_rcText.PtInRect(pt))
        m_pSite->OnControlClicked(this, nFlags);
    else if (!m_bArrowOnly || m_rcArrow.PtInRect(pt))
        RunContextMenu(nFlags);
}

void CDropDownCtrl::OnLButtonDown(UINT nFlags, POINT pt)
{
    if (!m_bOpenOnRelease)
        OnPress(nFlags, pt);
}

void CDropDownCtrl::OnLButtonUp(UINT nFlags, POINT pt)
{
    if (m_bOpenOnRelease)
        OnPress(nFlags, pt);
}

void CDropDownCtrl::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWControl::OnLButtonDblClk(nFlags, pt);
    if (IsEnabled() && m_pSite != nullptr)
        m_pSite->OnControlClicked(this, nFlags);
    EndEdit();
    CancelPress();
}

void CDropDownCtrl::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    pDC->FillSolidRect(&m_rect, m_appearance.crFace);
    CFont* pOldFont = pDC->SelectObject(GetTextFont());
    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    COLORREF crOld = pDC->SetTextColor(IsEnabled() ? m_appearance.crText : m_appearance.crTextDisabled);
    if (CImageList* pArrows = GetArrowImages())
    {
        // The 8-pixel arrow is centred in its 12-pixel area, so an area starting at 88 draws from
        // 90.
        int x = m_rcArrow.left + (m_rcArrow.Width() - kArrowSize) / 2;
        int y = m_rcArrow.top + (m_rcArrow.Height() - kArrowSize) / 2;
        ImageList_DrawEx(pArrows->GetSafeHandle(), IsEnabled() ? m_nArrowImage : m_nDisabledArrowImage, pDC->m_hDC, x, y,
                         kArrowSize, kArrowSize, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    }
    CRect rc = m_rcText;
    pDC->DrawText(m_strName, &rc, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    pDC->SetTextColor(crOld);
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);
}
