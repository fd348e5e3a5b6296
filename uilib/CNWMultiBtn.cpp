// CNWMultiBtn: a button of one strip bitmap of states and looks.

#include "CNWMultiBtn.h"

#include "CBitmapCache.h"
#include "CNWTextSelector.h"
#include "NWDraw.h"

#include <algorithm>

// Draws a button by copying one cell of a strip bitmap: the state picks the row, and the on,
// pressed, hot and disabled conditions pick the column at each draw. SetBitmap has to come first,
// since it takes the cache reference, works out the cells and sizes the control. Until then the id
// is 0 and Draw returns at once, and with no states SetState and NextState change nothing. The
// destructor gives the reference back by replacing the id with 0.
CNWMultiBtn::CNWMultiBtn(CNWControlSite* pSite, BOOL bToggleOnRelease) : CNWToggleControl(pSite, bToggleOnRelease)
{
    m_rect.SetRect(0, 0, 1, 1);
}

CNWMultiBtn::~CNWMultiBtn()
{
    CBitmapCache::GetInstance()->Replace(&m_nBitmapId, 0);
}

void CNWMultiBtn::SetBitmap(int nBitmapId, DWORD dwColumns, int nStates, int nCurrent)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->Replace(&m_nBitmapId, nBitmapId);
    m_dwColumns = dwColumns;
    // At least one row, because the cell height below is divided by this count.
    m_nStates = std::max(1, nStates);
    m_nState = nCurrent;
    // One column for the normal look and one per flag, in flag order.
    int* offsets[] = {&m_xPressed, &m_xHot, &m_xOn, &m_xOnPressed, &m_xOnHot, &m_xDisabled};
    const DWORD flags[] = {NWMB_PRESSED, NWMB_HOT, NWMB_ON, NWMB_ONPRESSED, NWMB_ONHOT, NWMB_DISABLED};
    int nColumns = 1;
    for (DWORD flag : flags)
        if (dwColumns & flag)
            ++nColumns;
    CSize size = GetBitmapSize(pCache->Lookup(nBitmapId));
    // A strip 120 pixels wide with NWMB_PRESSED and NWMB_ON has three columns, so a cell is 40
    // wide.
    m_nCellWidth = std::max(1, static_cast<int>(size.cx) / nColumns);
    m_nCellHeight = std::max(1, static_cast<int>(size.cy) / m_nStates);
    int nColumn = 1;
    // Absent looks take up no column: in that strip pressed starts at 40 and on at 80. The other
    // offsets are 0, the normal column, and Draw tests the flag before it uses one.
    for (size_t i = 0; i < 6; ++i)
        *offsets[i] = (dwColumns & flags[i]) ? m_nCellWidth * nColumn++ : 0;
    CNWControl::SetSize(CSize(m_nCellWidth, m_nCellHeight), FALSE);
}

void CNWMultiBtn::SetState(int nIndex)
{
    if (nIndex < 0 || nIndex > m_nStates - 1 || nIndex == m_nState)
        return;
    m_nState = nIndex;
    Invalidate();
}

void CNWMultiBtn::NextState(BOOL bPingPong)
{
    int n = m_nStates;
    if (n < 2)
        return;
    // SetBitmap stores its nCurrent unchanged, so the index is brought into range before stepping.
    if (m_nState < 0 || m_nState >= n)
        m_nState = 0;
    if (!bPingPong)
        m_nState = (m_nState + 1) % n;
    else if (m_nDirection > 0)
    {
        if (m_nState < n - 1)
            ++m_nState;
        else
        {
            m_nDirection = -1;
            // Turns round without showing the end state twice: three states run 0, 1, 2, 1, 0, 1.
            // With at least two states n - 2 cannot be negative.
            m_nState = n - 2;
        }
    }
    else
    {
        if (m_nState > 0)
            --m_nState;
        else
        {
            m_nDirection = 1;
            m_nState = 1;
        }
    }
    Invalidate();
}

void CNWMultiBtn::SetThreePartStretch(BOOL bEnable, int nLeftCap, int nRightCap)
{
    m_bStretch = bEnable;
    m_nLeftCap = nLeftCap;
    m_nRightCap = nRightCap;
    Invalidate();
}

void CNWMultiBtn::Draw(CDC* pDC)
{
    if (!IsVisible() || m_nBitmapId == 0 || !pDC->RectVisible(&m_rect))
        return;
    bool bOn = m_dValue >= 0.5 || (m_bShowOnWhilePressed && IsPressed());
    bool bHot = GetStateField(NWST_HOVER) != 0;
    bool bPressed = IsPressed();
    int y = m_nCellHeight * m_nState;
    int x = 0;
    // The first look that both applies and has a column wins. A pressed button that is on but
    // lacks NWMB_ONPRESSED falls through to on-hot or on, and a disabled one without its own
    // column is drawn like an enabled one.
    if (!IsEnabled() && (m_dwColumns & NWMB_DISABLED))
        x = m_xDisabled;
    else if (bOn && bPressed && (m_dwColumns & NWMB_ONPRESSED))
        x = m_xOnPressed;
    else if (bOn && bHot && (m_dwColumns & NWMB_ONHOT))
        x = m_xOnHot;
    else if (bOn && (m_dwColumns & NWMB_ON))
        x = m_xOn;
    else if (bPressed && (m_dwColumns & NWMB_PRESSED))
        x = m_xPressed;
    else if (bHot && (m_dwColumns & NWMB_HOT))
        x = m_xHot;
    {
        CNWBitmapDC bitmap(pDC, m_nBitmapId);
        if (bitmap.Ok())
        {
            if (m_bStretch)
                NWDrawThreePart(pDC, bitmap.DC(), m_rect, x, y, m_nCellWidth, m_nLeftCap, m_nRightCap, m_nCellHeight);
            else
                pDC->BitBlt(m_rect.left, m_rect.top, m_nCellWidth, m_nCellHeight, bitmap.DC(), x, y, SRCCOPY);
        }
    }
    if (GetStyleField(NWS_NAME) != 0 || GetStyleField(NWS_VALUE) != 0)
    {
        CNWTextSelector text(this, pDC);
        // Hot or on decides the colour before the enabled state is looked at.
        COLORREF cr = bHot || bOn ? m_appearance.crTextOn : IsEnabled() ? m_appearance.crText : m_appearance.crTextDisabled;
        COLORREF crOld = pDC->SetTextColor(cr);
        int nOldMode = pDC->SetBkMode(TRANSPARENT);
        CRect rc = AlignedTextRect(m_rect);
        rc.DeflateRect(m_nTextMarginLeft, m_nTextMarginTop, m_nTextMarginRight, m_nTextMarginBottom);
        // With both styles set the name is shown and the value text is left out.
        CString str = GetStyleField(NWS_NAME) != 0 ? m_strName : m_strValueText;
        pDC->DrawText(str, &rc, AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        pDC->SetBkMode(nOldMode);
        pDC->SetTextColor(crOld);
    }
    if (GetStateField(NWST_FOCUS) != 0 && GetStyleField(NWS_FOCUSBORDER) != 0)
        DrawBorder3d(pDC);
    if (GetStateField(NWST_HIGHLIGHT) != 0)
        DrawHighlightFrame(pDC);
}
