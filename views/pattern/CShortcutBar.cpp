/*
 * Keeps three things in step: the shortcut list, one button per entry and the scroll state. The
 * list is loaded in the constructor, before there is a window; OnCreate then makes the scroll bar
 * and the buttons, and the destructor saves. Each button's user id is its index in the list, so a
 * later change to the list goes through Rebuild, which throws all buttons away and makes them
 * anew. The mouse handlers turn a control back into a list entry by that id. Layout needs the
 * window, the tooltip control and the document, and does nothing until all three exist.
 */
#include "CShortcutBar.h"

#include "AppMessageBox.h"
#include "CMidiDoc.h"
#include "CNWBitmapButton.h"
#include "COurFlatScrollBar.h"
#include "CShortcutRenameDlg.h"
#include "FolderPaths.h"
#include "IModelDocument.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CShortcutBar, CNWView)

BEGIN_MESSAGE_MAP(CShortcutBar, CNWView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_VSCROLL()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

CShortcutBar::CShortcutBar() : m_crText(GetSkinColor(169)), m_crBack(GetSkinColor(168))
{
    // CreateButtons gives this one look to every button: skin colours at rest, system button
    // colours when on.
    m_look.crFace = GetSkinColor(168);
    m_look.crFaceOn = ::GetSysColor(COLOR_BTNFACE);
    m_look.crFaceDisabled = GetSkinColor(168);
    m_look.crText = GetSkinColor(169);
    m_look.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    m_look.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    m_look.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_look.dwStyle = 0x10101;
    m_look.nTextAlign = 0;
    m_look.nTextMargin = 21;
    m_look.nShortNameLength = 8;
    m_look.nLongNameLimit = 12;
    m_look.dwMask = 0x1B14D;
    m_tiler.SetBitmap(IDB_BROWSER_PANEL_TILE);
    LoadList();
}

CShortcutBar::~CShortcutBar()
{
    // The buttons go first, while the control site they are registered with is still whole.
    RemoveButtons();
    if (m_bAttached)
        m_scrollMgr.RemoveWindow(this);
    SaveList();
}

void CShortcutBar::LoadList()
{
    m_list.Load(CShortcutList::GetDefaultFile().GetString());
    // Load's result is not looked at, only what it left behind: if the second of three entries is
    // bad, the first stays and no default is added.
    if (m_list.GetCount() == 0)
        m_list.Add(GetUserDataFolderPath() + u"\\" + LoadResString(IDS_SHORTCUT_DEFAULT_FOLDER), LoadResString(IDS_SHORTCUT_DEFAULT_NAME));
}

void CShortcutBar::SaveList()
{
    if (FAILED(m_list.Save(CShortcutList::GetDefaultFile().GetString())))
        AppMessageBox(IDS_SHORTCUT_SAVE_FAILED, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

void CShortcutBar::Reload()
{
    // The file replaces the list in memory, so changes made since the last load are dropped;
    // SaveList runs only in the destructor.
    LoadList();
    Rebuild();
}

BOOL CShortcutBar::PreCreateWindow(CREATESTRUCT& cs)
{
    // OnDraw copies a whole rectangle to the screen; clipping the children keeps that copy off the
    // scroll bar window.
    cs.style |= WS_CLIPCHILDREN;
    return CNWView::PreCreateWindow(cs);
}

int CShortcutBar::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    // Called before the first layout because LayoutControls returns early while GetToolTipPtr() is
    // null.
    GetToolTipCtrl();
    m_pScrollBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleVert, kScrollBarId);
    if (m_pScrollBar->GetSafeHwnd() == nullptr)
    {
        m_pScrollBar.reset();
        return -1;
    }
    // The flat bar's colours: thumb, background, frame.
    m_pScrollBar->m_crThumb = GetSkinColor(169);
    m_pScrollBar->m_crBackground = GetSkinColor(168);
    m_pScrollBar->m_crFrame = GetSkinColor(169);
    m_pScrollBar->m_nThickness = ::GetSystemMetrics(SM_CXVSCROLL);
    m_pScrollBar->m_pScrollMgr = &m_scrollMgr;
    m_pScrollBar->ShowWindow(SW_HIDE);
    CreateButtons();
    LayoutControls();
    return 0;
}

void CShortcutBar::OnDestroy()
{
    if (m_pScrollBar && m_pScrollBar->GetSafeHwnd())
        m_pScrollBar->DestroyWindow();
    m_pScrollBar.reset();
    CNWView::OnDestroy();
}

void CShortcutBar::OnInitialUpdate()
{
    if (!m_bAttached)
    {
        // The flag keeps a repeated initial update from adding the window twice, and tells the
        // destructor whether there is anything to remove.
        m_scrollMgr.AddWindow(this);
        m_bAttached = TRUE;
    }
    CNWView::OnInitialUpdate();
    Invalidate(FALSE);
}

CScrollBar* CShortcutBar::GetScrollBarCtrl(int nBar) const
{
    // MFC's scroll functions ask here first, so vertical scrolling calls on the view reach the
    // flat bar instead of a bar of the window itself.
    return nBar == SB_VERT ? m_pScrollBar.get() : nullptr;
}

// Leaving the proposed rectangle untouched makes the client area cover the whole window, with no
// border taken off.
void CShortcutBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {}

CString CShortcutBar::ButtonText(const CString& name)
{
    CString text = name;
    text.Replace(u"&", u"&&");
    return text;
}

void CShortcutBar::CreateButtons()
{
    LOGFONT lf = {};
    CFont* pFont = CNWControl::GetNormalFont();
    const bool bFont = pFont && pFont->GetLogFont(&lf);
    for (int i = 0; i < m_list.GetCount(); ++i)
    {
        const int nBitmap = m_list.IsOnCdRom(i) ? IDB_SHORTCUT_DISC : IDB_SHORTCUT_FOLDER;
        auto* pButton = new CNWBitmapButton(this, nBitmap, nBitmap, 0, FALSE, 0);
        pButton->m_bPressedFrame = FALSE;
        pButton->SetName(ButtonText(m_list.GetName(i)));
        pButton->SetValue(0.0, FALSE);
        pButton->SetVisible(TRUE);
        pButton->SetColors(m_look);
        if (bFont)
            pButton->SetFont(lf);
        pButton->SetUserId(i);
        AddControl(pButton, TRUE, FALSE);
        m_buttons.push_back(pButton);
    }
}

void CShortcutBar::RemoveButtons()
{
    // The site must let go of its focus control before that control is deleted below. Pointers
    // taken from GetButtons are dead after this call.
    if (GetFocusControl())
        SetFocusControl(nullptr);
    for (CNWBitmapButton* pButton : m_buttons)
    {
        RemoveControl(pButton);
        delete pButton;
    }
    m_buttons.clear();
}

void CShortcutBar::Rebuild()
{
    RemoveButtons();
    CreateButtons();
    LayoutControls();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CShortcutBar::AddFolder(const CString& path, const CString& name)
{
    m_list.Add(path, name);
    Rebuild();
}

bool CShortcutBar::Overflows() const
{
    if (m_hWnd == nullptr)
        return false;
    CRect rc;
    GetClientRect(&rc);
    // An exact fit does not count: 10 shortcuts need 190 pixels, so they fit in a height of 190
    // and overflow at 189.
    return m_list.GetCount() * kRowHeight > rc.Height();
}

int CShortcutBar::ScrollBarWidth() const
{
    return m_pScrollBar ? m_pScrollBar->m_nThickness : ::GetSystemMetrics(SM_CXVSCROLL);
}

void CShortcutBar::LayoutControls()
{
    if (m_hWnd == nullptr || GetToolTipPtr() == nullptr || ModelOf(GetDocument()) == nullptr)
        return;
    CRect rc;
    GetClientRect(&rc);
    const int nContent = m_list.GetCount() * kRowHeight;
    const int nBar = ScrollBarWidth();
    if (m_pScrollBar && m_pScrollBar->GetSafeHwnd())
    {
        m_pScrollBar->MoveWindow(rc.right - nBar, rc.top, nBar, rc.Height(), FALSE);
        const bool bShow = nContent > rc.Height();
        if (bShow != (m_pScrollBar->IsWindowVisible() != FALSE))
            m_pScrollBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
    }
    // The scroll bar's strip stays free even while the bar is hidden.
    m_scrollMgr.OnScroll(nullptr, 0, rc.Height(), m_list.GetCount());
    // With a client width of 200 and a bar of 17 the buttons get 200 - 17 - 3 = 180 pixels; a very
    // narrow window gives 0, not a negative width.
    const int nWidth = rc.Width() - nBar - 3;
    const int nOffset = GetScrollOffset();
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        // Scrolled down by one row (19 pixels), button 2 lands at 38 - 19 = 19. Nothing is
        // repainted here; Rebuild and OnVScroll invalidate afterwards.
        m_buttons[i]->SetPosition(CPoint(0, kRowHeight * static_cast<int>(i) - nOffset), FALSE);
        m_buttons[i]->SetSize(CSize(nWidth > 0 ? nWidth : 0, kButtonHeight), FALSE);
    }
}

void CShortcutBar::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CNWView::OnVScroll(nSBCode, nPos, pScrollBar);
    int nPosition = static_cast<int>(nPos);
    // The scroll message carries only 16 bits of position, so the bar itself is asked: the track
    // position during a drag, otherwise its current position.
    if (m_pScrollBar)
        nPosition = nSBCode == SB_THUMBTRACK ? m_pScrollBar->GetInfo().nTrackPos : m_pScrollBar->GetInfo().nPos;
    CRect rc;
    GetClientRect(&rc);
    const int nCode = static_cast<int>(nSBCode);
    // The code is passed by address because null means no scroll command, which is how
    // LayoutControls calls it to report sizes alone.
    m_scrollMgr.OnScroll(&nCode, nPosition, rc.Height(), m_list.GetCount());
    LayoutControls();
    Invalidate(FALSE);
}

void CShortcutBar::OnDraw(CDC* pDC)
{
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pDC, rcClip.Width(), rcClip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Shifts the origin so that view coordinates work on a bitmap no larger than the clip box:
    // with a clip box at (50, 40), that point falls on the bitmap's pixel (0, 0).
    memDC.SetWindowOrg(rcClip.left, rcClip.top);
    CRect rc;
    GetClientRect(&rc);
    if (Overflows())
        rc.right -= ScrollBarWidth();
    m_tiler.Tile(&memDC, rc);
    Paint(&memDC);
    pDC->BitBlt(rcClip.left, rcClip.top, rcClip.Width(), rcClip.Height(), &memDC, rcClip.left, rcClip.top, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // before the destructors run.
    memDC.SelectObject(pOld);
}

void CShortcutBar::OnLButtonUp(UINT nFlags, CPoint point)
{
    CNWControl* pControl = GetFocusControl();
    CString path;
    if (pControl)
    {
        pControl->OnLButtonUp(nFlags, point);
        pControl->SetValue(0.0, FALSE);  // a shortcut never stays checked
        path = m_list.GetPath(pControl->GetUserId());
    }
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    // The host is called last, with a copied path and the capture released, so nothing here
    // touches the control afterwards. An id outside the list gives an empty path and no call.
    if (!path.IsEmpty() && m_pHost)
        m_pHost->OnShortcut(path);
}

void CShortcutBar::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
}

void CShortcutBar::OnRButtonDown(UINT, CPoint) {}

void CShortcutBar::OnRButtonUp(UINT, CPoint point)
{
    CNWControl* pControl = ControlFromPoint(point);
    if (!pControl)
        return;
    SetFocusControl(pControl);
    // The index is taken before the menu opens because Rename and Delete rebuild the bar, which
    // deletes pControl. TPM_RETURNCMD returns the choice directly; a dismissed menu gives 0 and
    // matches neither command.
    const int nIndex = pControl->GetUserId();
    CMenu menu;
    if (!menu.LoadMenu(IDR_SHORTCUT_MENU))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    CPoint screen = point;
    CWnd::ClientToScreen(&screen);
    const UINT nCommand = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
    if (nCommand == kCmdRename)
        RenameShortcut(nIndex);
    else if (nCommand == kCmdDelete)
        DeleteShortcut(nIndex);
}

void CShortcutBar::RenameShortcut(int nIndex)
{
    CShortcutRenameDlg dlg(m_list.GetName(nIndex), this);
    if (dlg.DoModal() != IDOK)
        return;
    // The name must not be empty, or the next Load would stop at this entry; the dialog's OnOK
    // refuses an empty one.
    m_list.Rename(nIndex, dlg.GetName());
    Rebuild();
}

void CShortcutBar::DeleteShortcut(int nIndex)
{
    if (AppMessageBox(IDS_SHORTCUT_REMOVE_PROMPT, 0x40000041, nullptr) != IDOK)
        return;
    // Only the list entry goes; the folder on disk is untouched. Later entries move down by one,
    // so the buttons need new ids. After the last one is removed the bar stays empty until
    // LoadList next adds the default.
    m_list.Remove(nIndex);
    Rebuild();
}
