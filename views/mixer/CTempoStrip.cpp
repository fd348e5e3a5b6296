/*
 * Runs a strip with a label, a button and a slider that steer the arrangement frame reached
 * through the bus view. User input goes out through OnControlClicked and OnValueChanged; the
 * button's state comes back from the frame during painting. CreateControls sets the controls up
 * once the window exists, and LayoutControls places them from left to right, starting from the
 * label width. That width is shared by the strips through a global that the first paint fills in,
 * so a strip may have to lay itself out again then.
 */
#include "CTempoStrip.h"

#include "CAutoDCRestorer.h"
#include "CBusView.h"
#include "CClipboard.h"
#include "CMemDC.h"
#include "COurToolTipCtrl.h"
#include "IArrangeFrame.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>
#include <cmath>

BEGIN_MESSAGE_MAP(CTempoStrip, CNWHostStrip)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
    // The width of "Tempo", measured once per process by the first painted tempo strip; 0 until
    // then.
    int g_nMeasuredLabelWidth = 0;
}

CTempoStrip::CTempoStrip(short nContainerId, CDocument* pDocument, CBusView* pView)
    : CNWHostStrip(pDocument),
      m_nContainerId(nContainerId),
      m_pView(pView),
      m_automation(this, TRUE),
      m_slider(nullptr, this, 0),
      m_nLabelWidth(g_nMeasuredLabelWidth > 0 ? g_nMeasuredLabelWidth : 50)
{
}

CTempoStrip::~CTempoStrip()
{
    // The controls are members and are gone before the base destructor runs, so they are taken off
    // the site here. The loop walks a copy, so removals cannot disturb it.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        RemoveControl(pControl);
}

int CTempoStrip::GetMeasuredLabelWidth()
{
    return g_nMeasuredLabelWidth > 0 ? g_nMeasuredLabelWidth : 50;
}

int CTempoStrip::OnCreate(LPCREATESTRUCT lpcs)
{
    GetToolTipCtrl();
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CreateControls();
    return 0;
}

void CTempoStrip::CreateControls()
{
    m_border.SetBitmap(17106, 8, 4, 8, 4);
    m_tile.SetBitmap(17109);
    m_automation.SetBitmap(17112, 109, 2, 0);
    NWAppearance a{};
    a.crFace = a.crFaceOn = a.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    a.crText = a.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    a.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    a.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    a.dwStyle = 0x1050;
    a.nShortNameLength = 8;
    a.nLongNameLimit = 12;
    a.dwMask = 0x600;
    m_automation.SetName(LoadResString(306));
    m_automation.SetColors(a);
    m_slider.SetName(LoadResString(313));
    m_slider.SetColors(GetSkinColor(34), 0.0, GetSkinColor(30), TRUE, GetSkinColor(32), TRUE);
    m_slider.SetColors(a);
    m_slider.SetDefaultValue(0.2);
    m_slider.SetRange(0.2, 1.0);
    m_slider.SetValue(0.2, FALSE);
    AddControl(&m_automation, TRUE, FALSE);
    AddControl(&m_slider, TRUE, FALSE);
}

void CTempoStrip::LayoutControls()
{
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Layout waits until both the strip and its tooltip control have windows.
    if (pTip == nullptr || pTip->m_hWnd == nullptr || m_hWnd == nullptr)
        return;
    const CRect d = GetDeflatedClient();
    m_automation.SetPosition(CPoint(32, 11), FALSE);
    const CRect rcButton = m_automation.GetRect();
    m_rcLabel = rcButton;
    m_rcLabel.left = rcButton.right + 3;
    m_rcLabel.right = m_rcLabel.left + m_nLabelWidth;
    const int x = m_rcLabel.right + 6;
    // Keeps 66 pixels free on the right for the range text. With the button ending at 50, a label
    // width of 50 and d.right at 400, the label spans 53 to 103, x is 109 and the slider gets 225
    // pixels.
    const int nWidth = d.right - 66 - x;
    m_slider.SetPosition(CPoint(x, rcButton.top), FALSE);
    m_slider.SetSize(CSize(std::max(nWidth, 0), rcButton.Height()), FALSE);
    // On a narrow strip the width can turn negative; it is held at 0 above, and a slider of 4
    // pixels or less is hidden.
    m_slider.SetVisible(nWidth > 4);
    m_automation.SetVisible(rcButton.right < d.right);
    // The label is cut at the inner edge; if it would start beyond that edge, its rectangle is
    // emptied rather than left inverted.
    m_rcLabel.right = std::min(m_rcLabel.right, d.right);
    if (m_rcLabel.right < m_rcLabel.left)
        m_rcLabel.SetRectEmpty();
}

CString CTempoStrip::GetRangeText() const
{
    CString text;
    // The slider value is in thousands of bpm: 0.2 reads as 200 and 0.5 as 500. The lower end is
    // fixed at 8.
    text.Format(u"%d-%d bpm", 8, static_cast<int>(m_slider.GetValue() * 1000.0));
    return text;
}

void CTempoStrip::PaintBackground(CDC* pDC)
{
    const CRect d = GetDeflatedClient();
    if (d.left >= d.right)
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(146));
    m_tile.Tile(pDC, d);
    m_border.Draw(pDC, d);
}

void CTempoStrip::OnPaint()
{
    CPaintDC dc(this);
    if (g_nMeasuredLabelWidth <= 0)
    {
        // Once per process: the label's width in the small UI font for every tempo strip.
        CFont* pOld = dc.SelectObject(&g_fontSmall);
        // At least 1 is stored, because 0 means not yet measured and would repeat the measurement
        // on every paint.
        g_nMeasuredLabelWidth = std::max(1, static_cast<int>(dc.GetTextExtent(CString(LoadResString(16253))).cx));
        dc.SelectObject(pOld);
    }
    // A strip built before the measurement still holds the fallback of 50; its next paint adopts
    // the real width and moves the controls before anything is drawn.
    if (m_nLabelWidth != g_nMeasuredLabelWidth)
    {
        m_nLabelWidth = g_nMeasuredLabelWidth;
        LayoutControls();
    }
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    {
        CAutoDCRestorer restore(&memDC, 255);
        memDC.SetBkMode(TRANSPARENT);
        IViewHost* pHost = GetViewHost();
        IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr;
        // The button mirrors the frame's state, read anew here, so a change made elsewhere shows
        // at the next repaint. Without a frame the button keeps its last value.
        if (pHost != nullptr && pHost->HasMainFrame() && pFrame != nullptr)
            m_automation.SetValue(pFrame->AreBusLanesZoomed() ? 1.0 : 0.0, FALSE);
        PaintBackground(&memDC);
        CFont* pOldFont = memDC.SelectObject(&g_fontSmall);
        memDC.SetTextColor(GetSkinColor(26));
        CRect rcLabel = m_rcLabel;
        memDC.DrawText(CString(LoadResString(16253)), &rcLabel, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        const CRect rcSlider = m_slider.GetRect();
        // The range text starts 3 pixels after the slider and is left out when that point does not
        // lie beyond the label.
        if (rcSlider.right + 3 > m_rcLabel.right)
        {
            CRect client;
            GetClientRect(&client);
            CRect rcRange(rcSlider.right + 3, rcSlider.top, client.right - 3, rcSlider.bottom);
            memDC.DrawText(GetRangeText(), &rcRange, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        memDC.SelectObject(pOldFont);
        Paint(&memDC);
    }
}

// The two hint bits are tested independently, so one hint can trigger both the recalculation with
// a repaint and the throttled refresh.
int CTempoStrip::OnUpdateHint(int nHint)
{
    if (nHint & 0x200)
    {
        RecalcControls();
        if (m_hWnd != nullptr)
            Invalidate(TRUE);
    }
    if (nHint & 0x800)
    {
        const DWORD dwNow = ::GetTickCount();
        // Unsigned subtraction keeps the interval right when the tick count wraps: from 0xFFFFFFF0
        // to 0x60 it gives 112, so the refresh runs.
        if (dwNow - m_dwLastCheck > 100)
        {
            m_dwLastCheck = dwNow;
            RefreshControls();
        }
    }
    return 0;
}

void CTempoStrip::OnValueChanged(CNWControl* pControl)
{
    if (pControl != &m_slider)
        return;
    if (IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr)
        pFrame->SetTempoLaneZoom(static_cast<int>(m_slider.GetValue() * 100000.0));
    // The range text is painted by the strip and not by the slider, so the strip must be redrawn
    // as well.
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CTempoStrip::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl != &m_automation)
        return;
    if (IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr)
        pFrame->ToggleBusLaneZoom(m_nStripIndex);
}

void CTempoStrip::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pView != nullptr)
        m_pView->TakeEditFocus();
    CBaseStripView::SetClipboardTarget(GetModel(), CClipboard::KIND_BUS_STRIP);
    // The base handles the press first, since the test below relies on the focus control it
    // leaves. A strip drag starts only when the press missed that control and the strip has an
    // index other than -1.
    CNWHostStrip::OnLButtonDown(nFlags, point);
    const BOOL bOnControl = GetFocusControl() != nullptr && GetFocusControl()->HitTest(point);
    if (!bOnControl && m_nStripIndex != -1 && m_pView != nullptr)
        m_pView->BeginStripDrag(m_nStripIndex);
    if (m_pView != nullptr)
        m_pView->ShowFocusInStrip(this);
}

void CTempoStrip::OnRButtonDown(UINT nFlags, CPoint point)
{
    // Calls CWnd directly, so the right-button handling of CNWHostStrip is bypassed.
    CWnd::OnRButtonDown(nFlags, point);
}

BOOL CTempoStrip::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    if (pNMHDR == nullptr)
        return TRUE;
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    // Stays empty for an id that matches no control, which yields an empty tooltip text.
    CString text;
    if (pControl == &m_slider)
        text = LoadResString(313);
    else if (pControl != nullptr)
        pControl->GetDisplayText(&text);
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // szText holds 80 characters. A text of 5 is ended at index 5; one of 80 or more fills the
    // buffer and then loses its last character to the terminator, leaving 79.
    const int nCount = std::min(text.GetLength(), 80);
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    if (nCount < 80)
        pInfo->szText[nCount] = 0;
    pInfo->szText[79] = 0;
    // Points at the structure's own buffer, because the local string is gone once the handler
    // returns.
    pInfo->lpszText = pInfo->szText;
    return TRUE;
}
