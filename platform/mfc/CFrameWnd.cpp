/*
 * Runs a frame window through its whole life: creation with menu and view, layout, activation,
 * title, command routing and closing. LoadFrame calls Create, whose WM_CREATE reaches
 * OnCreateHelper, which makes the view and does the first layout; InitialUpdateFrame then picks
 * the active view and shows the frame. m_pViewActive is the shared state that steers focus,
 * erasing, commands and the title. Layout runs at once through RecalcLayout, or at idle time
 * through m_nIdleFlags. The object deletes itself when its window is gone, so callers must not
 * touch it after a failed Create or after closing.
 */
#include "CFrameWnd.h"

#include "CCmdUI.h"
#include "CDocument.h"
#include "CMenu.h"
#include "CView.h"
#include "CWinApp.h"
#include "ResourceApi.h"
#include "UiResources.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_ACTIVATE()
    ON_WM_ERASEBKGND()
    ON_WM_INITMENUPOPUP()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_RECALCPARENT, OnRecalcParent)
END_MESSAGE_MAP()

BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep)
{
    // The result is emptied first, so a failed call leaves no old text in it. With
    // "App\nDoc\nFile" piece 1 is "Doc" and piece 3 returns FALSE. An empty piece between two
    // separators is found: it returns TRUE with empty text.
    rString.Empty();
    if (lpszFullString == nullptr || iSubString < 0)
        return FALSE;
    const TCHAR* p = lpszFullString;
    while (iSubString-- > 0)
    {
        while (*p != 0 && *p != chSep)
            ++p;
        // The text ended before the wanted piece was reached.
        if (*p == 0)
            return FALSE;
        ++p;
    }
    const TCHAR* pEnd = p;
    while (*pEnd != 0 && *pEnd != chSep)
        ++pEnd;
    rString = CString(p, static_cast<int>(pEnd - p));
    return TRUE;
}

void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* lpLayout, HWND hWnd, LPCRECT lpRect)
{
    // Only a child that moved or changed size is touched.
    HWND hWndParent = ::GetParent(hWnd);
    // The old rectangle is read in screen coordinates and mapped to the parent's, as two points,
    // because lpRect is in the parent's client coordinates.
    CRect rectOld;
    ::GetWindowRect(hWnd, &rectOld);
    ::MapWindowPoints(nullptr, hWndParent, reinterpret_cast<LPPOINT>(&rectOld), 2);
    if (rectOld == *lpRect)
        return;
    // DeferWindowPos may return a different handle, so the result has to replace the old one. If
    // it returns null, later windows in the same layout are moved directly by SetWindowPos.
    if (lpLayout != nullptr && lpLayout->hDWP != nullptr)
        lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, hWnd, nullptr, lpRect->left, lpRect->top,
                                          lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                                          SWP_NOACTIVATE | SWP_NOZORDER);
    else
        ::SetWindowPos(hWnd, nullptr, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                       lpRect->bottom - lpRect->top, SWP_NOACTIVATE | SWP_NOZORDER);
}

// Creation.

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxGetFrameOrViewClassName();
    // The document's name comes first in the title of a top-level frame.
    if ((cs.style & FWS_ADDTOTITLE) && !(cs.style & WS_CHILD))
        cs.style |= FWS_PREFIXTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU hMenu = nullptr;
    if (lpszMenuName != nullptr)
    {
        hMenu = ::LoadMenu(AfxGetResourceHandle(), lpszMenuName);
        if (hMenu == nullptr)
        {
            TRACE(_T("CFrameWnd::Create: the menu cannot be loaded\n"));
            // No window exists yet whose destruction would delete the object, so this path does it
            // by hand. Both failure returns therefore leave the caller with a dead pointer.
            PostNcDestroy();
            return FALSE;
        }
    }
    m_strTitle = lpszWindowName != nullptr ? lpszWindowName : _T("");
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, AfxRectWidth(rect),
                  AfxRectHeight(rect), AfxSafeHwnd(pParentWnd), hMenu, pContext))
    {
        // The object has already cleaned up (PostNcDestroy).
        if (hMenu != nullptr)
            ::DestroyMenu(hMenu);
        return FALSE;
    }
    // The menu bar, when the window was made without it.
    if (hMenu != nullptr && !(dwStyle & WS_CHILD) && ::GetMenu(m_hWnd) != hMenu)
    {
        ::SetMenu(m_hWnd, hMenu);
        // The new menu bar takes height from the client area, so the children are laid out again.
        RecalcLayout();
    }
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString strFullString;
    // Only the first piece of the string is the frame's title. If the string is missing,
    // m_strTitle keeps what it had.
    if (strFullString.LoadString(nIDResource))
        AfxExtractSubString(m_strTitle, strFullString, 0);

    // The menu of the resource id, when the resource module has one: a frame without a menu
    // is made without it.
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCTSTR lpszMenuName = nullptr;
    if (::FindResource(hInst, MAKEINTRESOURCE(nIDResource), RT_MENU) != nullptr)
        lpszMenuName = MAKEINTRESOURCE(nIDResource);
    // Create assigns m_strTitle from the window name it is given, so it gets a copy rather than
    // the member's own buffer.
    CString strTitle = m_strTitle;
    // On failure the object is already deleted, so no member may be used before returning.
    if (!Create(nullptr, strTitle, dwDefaultStyle, rectDefault, pParentWnd, lpszMenuName, 0, pContext))
        return FALSE;
    m_hMenuDefault = ::GetMenu(m_hWnd);
    // The result is ignored: a frame without accelerators is still a loaded frame.
    LoadAccelTable(MAKEINTRESOURCE(nIDResource));
    // With a context, the first update is left to InitialUpdateFrame, which sends the same message
    // once the frame is to be shown.
    if (pContext == nullptr)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName)
{
    // A table that is already loaded stays; a second call fails without replacing it.
    if (m_hAccelTable != nullptr)
        return FALSE;
    HINSTANCE hInst = AfxGetResourceHandle();
    if (::FindResource(hInst, lpszResourceName, RT_ACCELERATOR) == nullptr)
        return FALSE;
    m_hAccelTable = ::LoadAccelerators(hInst, lpszResourceName);
    return m_hAccelTable != nullptr;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // The context given to Create comes back here as the window's creation parameter.
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    return OnCreateHelper(lpcs, pContext);
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // Returning -1 from WM_CREATE makes the window's creation fail. The client is made before the
    // layout so that the pane already exists when space is shared out.
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // A frame without a view class is valid and simply starts with no view.
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr)
    {
        if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr)
            return FALSE;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr)
        return nullptr;
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    if (pObject == nullptr)
        return nullptr;
    // Any dynamically creatable class can be named in the context, so the type is checked before
    // the cast. This object has no window yet and is deleted directly.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CWnd)))
    {
        delete pObject;
        return nullptr;
    }
    CWnd* pView = static_cast<CWnd*>(pObject);
    // A view that fails to be made deletes itself (PostNcDestroy).
    if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    // The view's own edge replaces the frame's.
    if (pView->GetExStyle() & WS_EX_CLIENTEDGE)
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    return pView;
}

void CFrameWnd::PostNcDestroy()
{
    // The object must come from new, since the end of its window deletes it.
    delete this;
}

void CFrameWnd::OnDestroy()
{
    // A parent gets WM_DESTROY before its children are destroyed. Clearing the pointer now keeps
    // focus, erase and command handling from reaching a view that is about to go.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    // The document can refuse, for example when the user cancels saving; nothing has been changed
    // by then.
    if (pDocument != nullptr && !pDocument->CanCloseFrame(this))
        return;

    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this)
    {
        // The main window: every document is asked, then closed.
        if (pDocument == nullptr && !pApp->SaveAllModified())
            return;
        pApp->HideApplication();
        pApp->CloseAllDocuments(FALSE);
        // Closing the documents may have destroyed this window already.
        if (pApp->m_pMainWnd == nullptr)
            return;
    }

    if (pDocument != nullptr && pDocument->m_bAutoDelete)
    {
        // The last frame of the document closes the document (and with it this frame).
        BOOL bOtherFrame = FALSE;
        // The views are searched for one that sits in a different frame. If there is one, the
        // document stays open and only this window is destroyed; if not, closing the document
        // takes this frame along.
        POSITION pos = pDocument->GetFirstViewPosition();
        while (pos != nullptr)
        {
            CView* pView = pDocument->GetNextView(pos);
            if (pView->GetParentFrame() != this)
            {
                bOtherFrame = TRUE;
                break;
            }
        }
        if (!bOtherFrame)
        {
            pDocument->OnCloseDocument();
            // Return at once: this object may already be deleted.
            return;
        }
        pDocument->PreCloseFrame(this);
    }
    DestroyWindow();
}

// Views.

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* pView = GetActiveView();
    return pView != nullptr ? pView->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // The active view is null while the old view is told it loses activation, so code called from
    // there sees no active view. The new one is set before it is notified and can already be found
    // through GetActiveView.
    m_pViewActive = nullptr;
    if (pViewOld != nullptr && bNotify)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (pViewNew != nullptr && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

// Layout.

void CFrameWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag, LPRECT lpRectParam,
                               LPCRECT lpRectClient, BOOL bStretch)
{
    // layout.rect starts as the whole client area and is the space still free. SendMessage returns
    // only after a bar has handled WM_SIZEPARENT, so each bar sees what the bars before it left
    // over.
    AFX_SIZEPARENTPARAMS layout = {};
    layout.bStretch = bStretch;
    if (lpRectClient != nullptr)
        layout.rect = *lpRectClient;
    else
        GetClientRect(&layout.rect);
    // A query moves nothing: the null handle stays in the record, and there is no batch to end.
    // The 8 is only a starting size, which the system enlarges as needed.
    if (nFlag != reposQuery)
        layout.hDWP = ::BeginDeferWindowPos(8);

    // Each bar takes its share.
    HWND hWndLeftOver = nullptr;
    // Children are visited in Z order, so that order decides which bar takes its space first.
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild != nullptr; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT))
    {
        UINT nIDC = static_cast<UINT>(::GetDlgCtrlID(hWndChild));
        CWnd* pWnd = CWnd::FromHandlePermanent(hWndChild);
        // The pane is tested before the range because RecalcLayout passes 0 to 0xFFFF, which
        // includes the pane's own id. It is only remembered here and placed after the bars.
        if (nIDC == nIDLeftOver)
            hWndLeftOver = hWndChild;
        else if (nIDC >= nIDFirst && nIDC <= nIDLast && pWnd != nullptr)
            ::SendMessage(hWndChild, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }

    if (nFlag == reposQuery)
    {
        // The caller gets the rectangle that would remain for the pane.
        if (lpRectParam != nullptr)
            *lpRectParam = layout.rect;
        return;
    }
    if (nFlag == reposExtra && lpRectParam != nullptr)
    {
        // lpRectParam holds extra borders to leave around the pane.
        layout.rect.left += lpRectParam->left;
        // The four values are border widths, not coordinates: a free area of 0, 0, 400, 300 with
        // borders of 2 becomes 2, 2, 398, 298.
        layout.rect.top += lpRectParam->top;
        layout.rect.right -= lpRectParam->right;
        layout.rect.bottom -= lpRectParam->bottom;
    }
    if (hWndLeftOver != nullptr)
    {
        CRect rect(layout.rect);
        // In a small window the bars can take more than there is. With top at 80 and bottom at 60,
        // bottom becomes 80, giving the pane zero height instead of a negative one.
        if (rect.right < rect.left)
            rect.right = rect.left;
        if (rect.bottom < rect.top)
            rect.bottom = rect.top;
        AfxRepositionWindow(&layout, hWndLeftOver, &rect);
    }
    // The collected moves take effect together here.
    if (layout.hDWP != nullptr)
        ::EndDeferWindowPos(layout.hDWP);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // Moving children can lead back here through WM_SIZE or WM_RECALCPARENT; the flag makes such
    // nested calls return at once.
    if (m_bInRecalcLayout || m_hWnd == nullptr)
        return;
    m_bInRecalcLayout = TRUE;
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposDefault);
    m_bInRecalcLayout = FALSE;
    // A layout done now also settles one that was waiting for idle time.
    m_nIdleFlags &= ~(idleLayout | idleNotify);
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify)
{
    // Flags add up: a later call with FALSE does not withdraw a notify already asked for.
    m_nIdleFlags |= idleLayout | (bNotify ? idleNotify : 0);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no useful client area; the restore sends another WM_SIZE.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

LRESULT CFrameWnd::OnRecalcParent(WPARAM, LPARAM)
{
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // The view covers the client area: nothing to erase under it.
    if (m_pViewActive != nullptr)
        return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame does not keep the keyboard focus itself while it has an active view.
    if (m_pViewActive != nullptr)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    // The active view hears of its frame's activation.
    if (m_pViewActive != nullptr)
        m_pViewActive->OnActivateFrame(nState, this);
}

// Showing.

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 means show as fits: a hidden frame is shown normally and a minimized one is restored. A
    // frame that is visible and not minimized keeps -1, and is then neither shown again nor
    // raised.
    if (nCmdShow == -1)
    {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1)
    {
        ShowWindow(nCmdShow);
        BringWindowToTop();
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // pView is set only when this call chooses the active view, and only then is the activation
    // sent further down.
    CView* pView = nullptr;
    if (GetActiveView() == nullptr)
    {
        // The first pane is the active view.
        CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
        {
            pView = static_cast<CView*>(pWnd);
            // No notification yet: the view has not had its first update. OnActivateView follows
            // after the frame is shown.
            SetActiveView(pView, FALSE);
        }
    }
    if (bMakeVisible)
    {
        // Every view gets its first update, then the frame shows.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        int nCmdShow = -1;
        CWinApp* pApp = AfxGetApp();
        if (pApp != nullptr && pApp->m_pMainWnd == this)
        {
            // The main window starts in the show state held by the application; other frames pass
            // -1 and let ActivateFrame decide.
            nCmdShow = pApp->m_nCmdShow;
            pApp->m_nCmdShow = -1;  // the show state is used once
        }
        ActivateFrame(nCmdShow);
        if (pView != nullptr)
            pView->OnActivateView(TRUE, pView, pView);
    }
    if (pDoc != nullptr)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

// Title.

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // Without FWS_ADDTOTITLE the caption is left exactly as it is.
    if ((GetStyle() & FWS_ADDTOTITLE) == 0)
        return;
    CDocument* pDocument = GetActiveDocument();
    if (bAddToTitle && pDocument != nullptr)
        UpdateFrameTitleForDocument(pDocument->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName)
{
    CString strText;
    // With the title "Editor" and the document "Notes", the prefix style gives "Notes - Editor",
    // otherwise "Editor - Notes". An empty or null name gives "Editor" alone.
    if (lpszDocName == nullptr || *lpszDocName == 0)
        strText = m_strTitle;
    else if (GetStyle() & FWS_PREFIXTITLE)
        strText = CString(lpszDocName) + _T(" - ") + m_strTitle;
    else
        strText = m_strTitle + _T(" - ") + lpszDocName;
    // Only a real change is set, so that the caption does not flicker.
    CString strOld;
    GetWindowText(strOld);
    if (strOld != strText)
        SetWindowText(strText);
}

// Commands.

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view (which goes on to its document) first, then the frame, then the
    // application.
    CView* pView = GetActiveView();
    // The first target that handles the command ends the search, so a view can override a handler
    // of the frame or the application.
    if (pView != nullptr && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable != nullptr)
    {
        // A matching key is sent to the frame as a command. TRUE then tells the caller that the
        // message is used up and must not be dispatched as a key press as well.
        if (::TranslateAccelerator(m_hWnd, m_hAccelTable, pMsg))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu)
{
    // The window's system menu is not updated here.
    if (bSysMenu || pMenu == nullptr)
        return;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = static_cast<UINT>(pMenu->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++)
    {
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue;  // a separator
        if (state.m_nID == static_cast<UINT>(-1))
        {
            // A popup: it is enabled by the state of its first item.
            state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (state.m_pSubMenu == nullptr)
                continue;
            // A popup has no command id of its own, so it borrows that of its first item. A popup
            // that starts with a separator or another popup is left alone.
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        }
        else
        {
            // Items without a handler are disabled (system commands excepted).
            state.m_pSubMenu = nullptr;
            // The second argument lets DoUpdate disable an item that no target handles;
            // m_bAutoMenuEnable switches this off for the whole frame.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // An update may have added or removed items (the recent files).
        UINT nCount = static_cast<UINT>(pMenu->GetMenuItemCount());
        if (nCount < state.m_nIndexMax)
        {
            // Removing items shifts the later ones down, so the index steps back by the number
            // removed: at index 4 of 8 with 6 left it becomes 2. Items that carry the id just
            // updated are then stepped over.
            state.m_nIndex -= state.m_nIndexMax - nCount;
            while (state.m_nIndex < nCount && pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                state.m_nIndex++;
        }
        // Items added by a handler are covered as well, since the loop's limit follows the current
        // count.
        state.m_nIndexMax = nCount;
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // The notify flag is read before the call, because RecalcLayout clears it together with
    // idleLayout.
    if (m_nIdleFlags & idleLayout)
        RecalcLayout(m_nIdleFlags & idleNotify);
    if (m_nIdleFlags & idleTitle)
        OnUpdateFrameTitle(TRUE);
    m_nIdleFlags = 0;
    return 0;
}
