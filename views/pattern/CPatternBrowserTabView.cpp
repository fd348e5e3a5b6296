/*
 * Lays out a left column (three tab buttons, the shortcut bar, two command buttons) beside three
 * pages that share one rectangle, with the page of the active tab shown. Construction has two
 * steps: OnCreate makes the buttons, then OnInitialUpdate makes the child views, measures the
 * buttons and places everything, so code that can run in between tests its pointers for null.
 * Button clicks arrive in OnControlClicked and chosen shortcuts in OnShortcut; both go through
 * SelectTab when the page must change. OnUpdate runs the other way and lets the stop button follow
 * the model's pattern selection.
 */
#include "CPatternBrowserTabView.h"

#include "CAutoDCRestorer.h"
#include "CMemDC.h"
#include "CFileExplorerView.h"
#include "CMidiDoc.h"
#include "CNWLabelButton.h"
#include "CPatternBrowseView.h"
#include "CProjectPatternsView.h"
#include "CShortcutCreateDlg.h"
#include "CTransport.h"
#include "CViewBar.h"
#include "IModelDocument.h"
#include "NWAppearance.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "resource.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CPatternBrowserTabView, CNWView)

BEGIN_MESSAGE_MAP(CPatternBrowserTabView, CNWView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(0x365, OnHelpHitTest)
END_MESSAGE_MAP()

namespace
{
// Indexed by tab number, so the order must match the tab enum, m_pTabs and GetPage.
constexpr UINT kTabTextIds[3] = {IDS_BROWSER_TAB_BROWSE, IDS_BROWSER_TAB_EXPLORE, IDS_BROWSER_TAB_PROJECT};
// The hint bit OnUpdate waits for; updates without it are ignored.
constexpr LPARAM kTimerHint = 0x800;
constexpr LONG kPreviewModeBit = 4;
// The pages' child ids (the framework's first pane id).
constexpr UINT kPageId = 0xE900;
}  // namespace

CPatternBrowserTabView::CPatternBrowserTabView()
{
    m_skin.SetBitmap(IDB_BROWSER_PANEL_SKIN, 16, 8, 16, 8);
    m_tiler.SetBitmap(IDB_BROWSER_PANEL_TILE);
}

CPatternBrowserTabView::~CPatternBrowserTabView()
{
    // The control site owns the buttons, so the borrowed pointers are cleared before it deletes
    // them. SelectTab and LayoutControls test for null and thus never meet a deleted button.
    for (CNWLabelButton*& pButton : m_pTabs)
        pButton = nullptr;
    m_pCreateShortcut = nullptr;
    m_pStopPreview = nullptr;
    DeleteAllControls();
}

// Starts from the button's own colours and overrides some fields, so whatever is not set here
// keeps its value. The new button passes to the control site; callers keep only a borrowed
// pointer.
CNWLabelButton* CPatternBrowserTabView::MakeButton(UINT nTextId)
{
    auto* pButton = new CNWLabelButton(this, TRUE);
    NWAppearance look;
    pButton->GetColors(&look);
    look.crFace = GetSkinColor(87);
    look.crFaceOn = GetSkinColor(88);
    look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = GetSkinColor(193);
    look.crTextOn = GetSkinColor(193);
    look.crTextDisabled = GetSkinColor(194);
    look.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    look.dwStyle = 0x14501;
    look.nTextAlign = 1;
    look.nTextMargin = 0;
    look.nShortNameLength = 8;
    look.nLongNameLimit = 55;
    look.dwMask = 0x1D97B;
    pButton->SetColors(look);
    LOGFONT lf = {};
    // If the shared font cannot be read, the button stays with the font it already has.
    if (CFont* pFont = CNWControl::GetNormalFont(); pFont && pFont->GetLogFont(&lf))
        pButton->SetFont(lf);
    pButton->SetFrameStyle(GetSkinColor(193), 1, 1);
    pButton->SetCheck(FALSE, FALSE);
    pButton->SetName(LoadResString(nTextId));
    AddControl(pButton, TRUE, FALSE);
    return pButton;
}

int CPatternBrowserTabView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    for (int i = 0; i < 3; ++i)
        m_pTabs[i] = MakeButton(kTabTextIds[i]);
    m_pCreateShortcut = MakeButton(IDS_BROWSER_CREATE_SHORTCUT);
    m_pStopPreview = MakeButton(IDS_BROWSER_STOP_PREVIEW);
    // No page exists yet, so this only records the active tab and checks its button; CreatePages
    // later reads m_nActiveTab to decide which page starts visible.
    SelectTab(kBrowseTab);
    return 0;
}

// Each child is made only while its pointer is null, so a second call would retry just those that
// failed. All children get the same id; reach them through the members, not by a child id lookup.
void CPatternBrowserTabView::CreatePages()
{
    CCreateContext context;
    // The framework's view creation takes the document from this context and attaches the new view
    // to it.
    context.m_pCurrentDoc = GetDocument();
    auto create = [&](CRuntimeClass* pClass, BOOL bShow) -> CView* {
        auto* pView = static_cast<CView*>(pClass->CreateObject());
        if (!pView)
            return nullptr;
        // The empty rectangle is temporary: OnInitialUpdate ends with LayoutControls, which gives
        // the real size.
        if (!pView->Create(nullptr, nullptr, WS_CHILD | (bShow ? WS_VISIBLE : 0), CRect(0, 0, 0, 0), this, kPageId, &context))
            return nullptr;  // a view that failed to make its window deletes itself
        // Creating a view does not send this message, so it is sent by hand. It runs before the
        // lambda returns, hence before the member pointer is set: a call back into this class
        // meanwhile still sees null.
        pView->SendMessage(WM_INITIALUPDATE);
        return pView;
    };
    if (!m_pBrowse)
        m_pBrowse = static_cast<CPatternBrowseView*>(create(RUNTIME_CLASS(CPatternBrowseView), m_nActiveTab == kBrowseTab));
    if (!m_pExplore)
        m_pExplore = static_cast<CFileExplorerView*>(create(RUNTIME_CLASS(CFileExplorerView), m_nActiveTab == kExploreTab));
    if (!m_pProject)
        m_pProject = create(RUNTIME_CLASS(CProjectPatternsView), m_nActiveTab == kProjectTab);
    if (!m_pShortcuts)
    {
        // Visible whatever the tab, since the bar serves all pages; SetHost is what brings its
        // choices to OnShortcut.
        m_pShortcuts = static_cast<CShortcutBar*>(create(RUNTIME_CLASS(CShortcutBar), TRUE));
        if (m_pShortcuts)
            m_pShortcuts->SetHost(this);
    }
}

// Makes each button as wide as its text plus 14 and centres the narrower row over the wider. Texts
// of 40, 50 and 60 give tabs of 54, 64 and 74, a row of 198 with two gaps of 3; lower texts of 80
// and 70 give 181. The content width is then 198, the tab offset 0 and the button offset 17 / 2 =
// 8.
void CPatternBrowserTabView::MeasureButtons()
{
    CClientDC dc(this);
    CFont* pOld = dc.SelectObject(CNWControl::GetNormalFont());
    auto sizeRow = [&dc](std::initializer_list<CNWLabelButton*> buttons) {
        int nRow = 0;
        for (CNWLabelButton* pButton : buttons)
        {
            const CSize text = dc.GetTextExtent(pButton->GetName());
            pButton->SetSize(CSize(text.cx + 14, 18), FALSE);
            nRow += text.cx + 14;
        }
        // One gap fewer than buttons; LayoutControls must step by the same 3 or the rows lose
        // their centring.
        return nRow + 3 * static_cast<int>(buttons.size() - 1);
    };
    const int nTabs = sizeRow({m_pTabs[0], m_pTabs[1], m_pTabs[2]});
    const int nButtons = sizeRow({m_pCreateShortcut, m_pStopPreview});
    dc.SelectObject(pOld);
    m_nContentWidth = std::max(nTabs, nButtons);
    m_nTabOffset = (m_nContentWidth - nTabs) / 2;
    m_nButtonOffset = (m_nContentWidth - nButtons) / 2;
}

void CPatternBrowserTabView::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    CreatePages();
    if (m_pTabs[0])
    {
        MeasureButtons();
        m_bInitialised = TRUE;
    }
    LayoutControls();
}

// With a 600 by 400 client and a content width of 198, the frame is (7, 5, 598, 394), the inner
// area (15, 13, 590, 382), the column (19, 17, 227, 382) and the page (227, 13, 590, 382).
// MeasureButtons must have run, or the content width is still 0.
void CPatternBrowserTabView::ComputeRects()
{
    CRect rc;
    GetClientRect(&rc);
    m_rcFrame.SetRect(rc.left + 7, rc.top + 5, rc.right - 2, rc.bottom - 6);
    // A client smaller than the margins gives crossed edges; this swaps them.
    m_rcFrame.NormalizeRect();
    CRect inner(m_rcFrame.left + 8, m_rcFrame.top + 8, m_rcFrame.right - 8, m_rcFrame.bottom - 12);
    m_rcColumn = inner;
    m_rcColumn.left = 19;
    m_rcColumn.top = 17;
    m_rcColumn.right = 19 + m_nContentWidth + 10;
    m_rcPage = inner;
    m_rcPage.left = m_rcColumn.right;
}

void CPatternBrowserTabView::LayoutControls()
{
    // A size message can come before the buttons exist. Testing the first tab is enough for all
    // five, as OnCreate makes them together.
    if (m_hWnd == nullptr || GetToolTipPtr() == nullptr || !m_pTabs[0])
        return;
    ComputeRects();
    int x = m_rcColumn.left + m_nTabOffset;
    for (CNWLabelButton* pTab : m_pTabs)
    {
        pTab->SetPosition(CPoint(x, m_rcColumn.top), FALSE);
        x += pTab->GetSize().cx + 3;
    }
    // The shortcut bar: from under the tabs down to above the lower buttons.
    int y = m_rcColumn.top + m_pTabs[0]->GetSize().cy + 8;
    // Continuing the 600 by 400 example with buttons 18 high: the bar runs from 17 + 18 + 8 = 43
    // to 382 - 18 - 8 = 356, and the lower buttons start at 364 and end on the column's bottom,
    // 382.
    CRect rcBar(m_rcColumn.left, y, m_rcColumn.right - 10, m_rcColumn.bottom - m_pCreateShortcut->GetSize().cy - 8);
    rcBar.NormalizeRect();
    if (m_pShortcuts && m_pShortcuts->GetSafeHwnd())
        m_pShortcuts->MoveWindow(&rcBar, TRUE);
    // Taken from the normalized bar, so in a column that is too short the lower buttons still land
    // below the tabs.
    y = rcBar.bottom + 8;
    x = m_rcColumn.left + m_nButtonOffset;
    for (CNWLabelButton* pButton : {m_pCreateShortcut, m_pStopPreview})
    {
        pButton->SetPosition(CPoint(x, y), FALSE);
        x += pButton->GetSize().cx + 3;
    }
    // Hidden pages are sized too, so each already fits when its tab is chosen.
    for (CWnd* pPage : {static_cast<CWnd*>(m_pBrowse), static_cast<CWnd*>(m_pExplore), static_cast<CWnd*>(m_pProject)})
        if (pPage && pPage->GetSafeHwnd())
            pPage->MoveWindow(&m_rcPage, TRUE);
    Invalidate(FALSE);
}

void CPatternBrowserTabView::OnSize(UINT nType, int cx, int cy)
{
    CNWView::OnSize(nType, cx, cy);
    LayoutControls();
}

BOOL CPatternBrowserTabView::OnEraseBkgnd(CDC*)
{
    // OnDraw fills the whole clip box itself; erasing first would only flicker.
    return TRUE;
}

LRESULT CPatternBrowserTabView::OnHelpHitTest(WPARAM, LPARAM)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        return 0;
    // Posted, not sent, so the frame handles it after this handler has returned.
    pFrame->PostMessage(0x365, 0, 0x20081);
    return 1;
}

CWnd* CPatternBrowserTabView::GetPage(int nTab) const
{
    switch (nTab)
    {
    case kBrowseTab: return m_pBrowse;
    case kExploreTab: return m_pExplore;
    case kProjectTab: return m_pProject;
    default: return nullptr;
    }
}

CNWLabelButton* CPatternBrowserTabView::GetTabButton(int nTab) const
{
    return nTab >= 0 && nTab < 3 ? m_pTabs[nTab] : nullptr;
}

void CPatternBrowserTabView::SelectTab(int nTab)
{
    if (nTab < 0 || nTab > 2)
        return;
    // Stored even when the page does not exist, so the choice holds for pages created later.
    m_nActiveTab = nTab;
    for (int i = 0; i < 3; ++i)
        if (m_pTabs[i])
            m_pTabs[i]->SetCheck(i == nTab, FALSE);
    RecalcControls();
    for (int i = 0; i < 3; ++i)
        if (CWnd* pPage = GetPage(i); pPage && pPage->GetSafeHwnd())
            pPage->ShowWindow(i == nTab ? SW_SHOW : SW_HIDE);
    Invalidate(FALSE);
}

void CPatternBrowserTabView::StopPreview()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (!pModel)
        return;
    // Both selections are emptied before the transport is touched, so no pattern remains selected
    // when the preview ends.
    pModel->SelectAllCachedPatterns(FALSE);
    pModel->SelectAllPatterns(FALSE);
    CTransport* pTransport = GetTransport();
    // TogglePreview works both ways: without the mode test, stopping an idle preview would start
    // it.
    if (pTransport && (pTransport->GetPlayMode() & kPreviewModeBit))
        pTransport->TogglePreview();
    if (m_pBrowse && m_pBrowse->GetSafeHwnd())
        m_pBrowse->Invalidate();
}

void CPatternBrowserTabView::OnControlClicked(CNWControl* pControl, UINT)
{
    for (int i = 0; i < 3; ++i)
        if (pControl == m_pTabs[i])
        {
            SelectTab(i);
            return;
        }
    if (pControl == m_pStopPreview)
        StopPreview();
    else if (pControl == m_pCreateShortcut)
        CreateShortcut();
}

// "C:\Loops\Drums\" loses its last backslash and yields "Drums"; "C:\" becomes "C:", has no
// backslash left and stays so; an empty path stays empty.
CString CPatternBrowserTabView::ProposedShortcutName(const CString& path)
{
    CString name = path;
    if (name.GetLength() > 0 && name[name.GetLength() - 1] == u'\\')
        name = name.Left(name.GetLength() - 1);
    const int nSlash = name.ReverseFind(u'\\');
    // The second test keeps a name that still ends in a backslash from being cut to nothing.
    if (nSlash >= 0 && nSlash + 1 < name.GetLength())
        name = name.Mid(nSlash + 1);
    return name;
}

void CPatternBrowserTabView::CreateShortcut()
{
    if (!m_pExplore || !m_pShortcuts)
        return;
    // Read before the dialog opens, so the proposed name and the folder added belong to the same
    // path.
    const CString path = m_pExplore->GetSelectedPath();
    // While this window held the mouse capture, mouse input would come here and not to the dialog.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    CShortcutCreateDlg dlg(ProposedShortcutName(path), this);
    if (dlg.DoModal() != IDOK)
        return;
    m_pShortcuts->AddFolder(path, dlg.GetName());
}

void CPatternBrowserTabView::OnShortcut(const CString& path)
{
    CWaitCursor wait;
    switch (m_nActiveTab)
    {
    case kBrowseTab:
        if (m_pBrowse)
            m_pBrowse->SetFolder(path.GetString());
        break;
    case kProjectTab:
        // The project page shows no folders, so the explorer is brought up first and then browses
        // through the case below.
        SelectTab(kExploreTab);
        [[fallthrough]];
    case kExploreTab:
        if (m_pExplore)
            m_pExplore->BrowseTo(path);
        break;
    default:
        break;
    }
}

// The base class is not called: its default would invalidate the whole view on each update.
void CPatternBrowserTabView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (!(lHint & kTimerHint) || !pModel || !m_pStopPreview)
        return;
    std::vector<short> selected;
    pModel->GetSelectedPatternIds(&selected);
    const BOOL bChecked = selected.empty() ? FALSE : TRUE;
    // Set only on a change, so repeated updates do not touch the button needlessly.
    if (m_pStopPreview->GetCheck() != bChecked)
        m_pStopPreview->SetCheck(bChecked, FALSE);
}

void CPatternBrowserTabView::OnDraw(CDC* pDC)
{
    // Drawn off screen and copied to the clip box as the buffer goes out of scope.
    CMemDC memDC(pDC);
    const CRect& rcClip = memDC.GetClipBox();
    if (rcClip.IsRectEmpty())
        return;
    {
        // The inner block ends before memDC does, so the drawing state is restored before the
        // buffer is copied out.
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP |
                                            ADR_FONT | ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE);
        CRect rc;
        GetClientRect(&rc);
        CRect rcFill;
        if (rcFill.IntersectRect(&rc, &rcClip))
            memDC.FillSolidRect(&rcFill, GetSkinColor(146));
        if (rcFill.IntersectRect(&m_rcFrame, &rcClip))
        {
            m_tiler.Tile(&memDC, m_rcFrame);
            m_skin.Draw(&memDC, m_rcFrame);
        }
        // Comes last, to draw over the background and the frame.
        Paint(&memDC);
    }
}
