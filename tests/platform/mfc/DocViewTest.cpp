// Documents, views and frames: a single-document template makes a frame with its view
// through dynamic creation; commands and command-UI updates are routed view → document →
// frame → application; closing the frame takes the view and the document with it.

#include "MfcTestSupport.h"

#include "LiveCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// IDR_ROUTE names the resources of the document template, such as the frame's menu and
// accelerators. Of the commands below, the first four have a handler in one class each,
// ID_SHARED_CMD has one in both the view and the frame, and ID_NOBODY_CMD has none.
const UINT IDR_ROUTE = 100;
const UINT ID_VIEW_CMD = 41001;
const UINT ID_DOC_CMD = 41002;
const UINT ID_FRAME_CMD = 41003;
const UINT ID_APP_CMD = 41004;
const UINT ID_SHARED_CMD = 41005;
const UINT ID_NOBODY_CMD = 41006;

// The framework creates the document, view and frame itself, so their handlers report through this
// global log in the order they run. It outlives a test, so SetUp clears it.
std::vector<std::string> g_log;
// Read by the update handlers on each call, so a test can change the answer between two commands.
BOOL g_bDocCmdEnabled = TRUE;
BOOL g_bViewPassesShared = FALSE;
CString g_strSavedPath;

// LiveCount lets the tests ask how many documents exist, which shows whether closing really
// deleted one.
class CRouteDoc : public CDocument, public LiveCount<CRouteDoc>
{
    DECLARE_DYNCREATE(CRouteDoc)
public:
    // Takes the place of writing a file. It notes the path it was given, clears the modified flag
    // and returns TRUE, so the save counts as done and the document takes over the new path.
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override
    {
        g_log.push_back("saved");
        g_strSavedPath = lpszPathName;
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    afx_msg void OnDocCmd() { g_log.push_back("doc"); }
    afx_msg void OnUpdateDocCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(g_bDocCmdEnabled); }
    DECLARE_MESSAGE_MAP()
};
// Defines the runtime class through which the document template creates the object by its default
// constructor.
IMPLEMENT_DYNCREATE(CRouteDoc, CDocument)
BEGIN_MESSAGE_MAP(CRouteDoc, CDocument)
    ON_COMMAND(ID_DOC_CMD, OnDocCmd)
    ON_UPDATE_COMMAND_UI(ID_DOC_CMD, OnUpdateDocCmd)
END_MESSAGE_MAP()

class CRouteView : public CView, public LiveCount<CRouteView>
{
    DECLARE_DYNCREATE(CRouteView)
public:
    void OnDraw(CDC*) override { g_log.push_back("draw"); }
    // Logs before the base call, because the base version calls OnUpdate and so adds "update 0"
    // after it.
    void OnInitialUpdate() override
    {
        g_log.push_back("initial update");
        CView::OnInitialUpdate();
    }
    // The hint is logged in decimal: 0x800 appears as "update 2048".
    void OnUpdate(CView*, LPARAM lHint, CObject*) override { g_log.push_back("update " + std::to_string(lHint)); }
    afx_msg void OnViewCmd() { g_log.push_back("view"); }
    afx_msg void OnSharedCmd() { g_log.push_back("view shared"); }
    // ContinueRouting makes the update count as unanswered here, so it goes on to the frame.
    // Otherwise the view answers with 1, where the frame would answer with 2.
    afx_msg void OnUpdateShared(CCmdUI* pCmdUI)
    {
        if (g_bViewPassesShared)
            pCmdUI->ContinueRouting();
        else
            pCmdUI->SetCheck(1);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRouteView, CView)
BEGIN_MESSAGE_MAP(CRouteView, CView)
    ON_COMMAND(ID_VIEW_CMD, OnViewCmd)
    ON_COMMAND(ID_SHARED_CMD, OnSharedCmd)
    ON_UPDATE_COMMAND_UI(ID_SHARED_CMD, OnUpdateShared)
END_MESSAGE_MAP()

class CRouteFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CRouteFrame)
public:
    afx_msg void OnFrameCmd() { g_log.push_back("frame"); }
    afx_msg void OnSharedCmd() { g_log.push_back("frame shared"); }
    // The value 2 differs from the view's 1, so the check state alone tells which class answered.
    afx_msg void OnUpdateShared(CCmdUI* pCmdUI) { pCmdUI->SetCheck(2); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRouteFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CRouteFrame, CFrameWnd)
    ON_COMMAND(ID_FRAME_CMD, OnFrameCmd)
    ON_COMMAND(ID_SHARED_CMD, OnSharedCmd)
    ON_UPDATE_COMMAND_UI(ID_SHARED_CMD, OnUpdateShared)
END_MESSAGE_MAP()

class CRouteApp : public CWinApp
{
public:
    // The name given here becomes the second half of the frame's title.
    CRouteApp() : CWinApp(u"Route Test") {}
    CString m_strPrompt;  // the name the user "chooses"; empty: cancelled
    // Answers the file prompt without a dialog. FALSE means cancelled, which is the result for an
    // empty m_strPrompt and for every open prompt; otherwise the name is handed back through
    // fileName.
    BOOL DoPromptFileName(CString& fileName, UINT, DWORD, BOOL bOpenFileDialog, CDocTemplate*) override
    {
        if (m_strPrompt.IsEmpty() || bOpenFileDialog)
            return FALSE;
        fileName = m_strPrompt;
        return TRUE;
    }
    afx_msg void OnAppCmd() { g_log.push_back("app"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteApp, CWinApp)
    ON_COMMAND(ID_APP_CMD, OnAppCmd)
END_MESSAGE_MAP()

// Records what the update asked for instead of changing a menu.
class CRecordingCmdUI : public CCmdUI
{
public:
    int m_nEnabled = -1;  // -1: Enable was not called
    int m_nCheck = -1;
    void Enable(BOOL bOn) override
    {
        m_nEnabled = bOn ? 1 : 0;
        // DoUpdate reads this flag after the handlers have run. If it were not set, DoUpdate would
        // take the state as undecided and enable the item because a command handler exists:
        // ID_DOC_CMD would end as 1 instead of 0.
        m_bEnableChanged = TRUE;
    }
    // Leaves the enabled state undecided, so an item that is only checked is still enabled by
    // DoUpdate if a command handler exists.
    void SetCheck(int nCheck) override { m_nCheck = nCheck; }
};

// Each test starts with one untitled document open in its frame and an empty log.
class DocViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        g_bDocCmdEnabled = TRUE;
        g_bViewPassesShared = FALSE;
        // The template only notes the three classes; the objects come with OpenDocumentFile below.
        m_pTemplate = new CSingleDocTemplate(IDR_ROUTE, RUNTIME_CLASS(CRouteDoc), RUNTIME_CLASS(CRouteFrame),
                                             RUNTIME_CLASS(CRouteView));
        m_app.AddDocTemplate(m_pTemplate);
        // Set before the document is opened, because the frame is shown with this value.
        m_app.m_nCmdShow = SW_SHOW;
        // A null path asks for a new, untitled document. The call also creates the frame with its
        // view and makes the frame the main window.
        m_pDoc = m_pTemplate->OpenDocumentFile(nullptr);
        ASSERT_NE(nullptr, m_pDoc);
        m_pFrame = dynamic_cast<CFrameWnd*>(m_app.m_pMainWnd);
        ASSERT_NE(nullptr, m_pFrame);
        // Remembered here because the log is cleared on the next line, before a test could look.
        m_bInitialUpdate = std::find(g_log.begin(), g_log.end(), "initial update") != g_log.end();
        g_log.clear();
    }
    void TearDown() override
    {
        // Tests that close the frame have already cleared m_pMainWnd, so there is nothing left to
        // destroy.
        if (m_app.m_pMainWnd != nullptr)
            m_app.m_pMainWnd->DestroyWindow();
        HeadlessPumpMessages();
        MSG msg;
        // Destroying the main window posts a quit. Taking it out of the queue here keeps it from
        // ending a loop in the next test.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    // A zero high word and a null lParam are what a menu choice sends. SendMessage returns after
    // the handlers have run, so the log can be read at once.
    BOOL Command(UINT nID) { return static_cast<BOOL>(m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0)); }

    CRouteApp m_app;
    CSingleDocTemplate* m_pTemplate = nullptr;  // owned by the application
    // The document and the frame are not owned here, and both pointers are stale once the frame
    // has closed.
    CDocument* m_pDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    bool m_bInitialUpdate = false;
};

TEST_F(DocViewTest, TheTemplateMakesAFrameWithItsViewFillingTheClientArea)
{
    EXPECT_TRUE(m_pDoc->IsKindOf(RUNTIME_CLASS(CRouteDoc)));
    CView* pView = m_pFrame->GetActiveView();
    ASSERT_NE(nullptr, pView);
    EXPECT_TRUE(pView->IsKindOf(RUNTIME_CLASS(CRouteView)));
    EXPECT_EQ(m_pDoc, pView->GetDocument());
    EXPECT_EQ(m_pDoc, m_pFrame->GetActiveDocument());
    // The frame finds the view to lay out by this ID.
    EXPECT_EQ(static_cast<int>(AFX_IDW_PANE_FIRST), pView->GetDlgCtrlID());
    EXPECT_EQ(m_pFrame, pView->GetParentFrame());
    EXPECT_EQ(1, CRouteView::Live());

    CRect rectClient;
    m_pFrame->GetClientRect(&rectClient);
    CRect rectView;
    pView->GetWindowRect(&rectView);
    // The view's rectangle comes in screen coordinates and has to be converted before it can be
    // compared with the client area.
    m_pFrame->ScreenToClient(&rectView);
    EXPECT_TRUE(rectView == rectClient);
    EXPECT_TRUE(m_pFrame->IsWindowVisible());

    // The view had its first update; the title names the document, then the application.
    EXPECT_TRUE(m_bInitialUpdate);
    CString strTitle;
    m_pFrame->GetWindowText(strTitle);
    EXPECT_EQ(CString(u"RouteDoc - Route Test"), strTitle);

    // Painting goes through OnDraw.
    g_log.clear();
    // Invalidate only marks the area; OnDraw runs when the pump delivers the paint message.
    pView->Invalidate();
    HeadlessPumpMessages();
    EXPECT_NE(g_log.end(), std::find(g_log.begin(), g_log.end(), "draw"));
}

TEST_F(DocViewTest, CommandsGoFromViewToDocumentToFrameToApplication)
{
    Command(ID_VIEW_CMD);
    Command(ID_DOC_CMD);
    Command(ID_FRAME_CMD);
    Command(ID_APP_CMD);
    Command(ID_SHARED_CMD);  // the view comes before the frame
    Command(ID_NOBODY_CMD);
    // Six commands leave five entries, since nobody logs ID_NOBODY_CMD. For the shared command the
    // view's handler ends the routing, so the frame adds nothing.
    EXPECT_EQ((std::vector<std::string>{"view", "doc", "frame", "app", "view shared"}), g_log);

    // A command whose update handler disables it is not carried out.
    g_log.clear();
    g_bDocCmdEnabled = FALSE;
    // The frame asks the update handler before it carries out a command, so OnDocCmd is never
    // reached.
    Command(ID_DOC_CMD);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(DocViewTest, CommandUIUpdatesAreRoutedLikeCommands)
{
    // In nEnabled and nCheck, -1 means that the call was not made.
    struct Case
    {
        UINT nID;
        BOOL bDisableIfNoHndler;
        int nEnabled;
        int nCheck;
    };
    g_bDocCmdEnabled = FALSE;
    // The last row gets 1 for enabled although OnUpdateShared sets only the check: the command has
    // a handler, so DoUpdate enables it. With bDisableIfNoHndler FALSE, an unhandled command is
    // left alone, hence -1.
    const Case cases[] = {
        {ID_DOC_CMD, TRUE, 0, -1},     // the document's update handler disables it
        {ID_APP_CMD, TRUE, 1, -1},     // no update handler, but a command handler: enabled
        {ID_NOBODY_CMD, TRUE, 0, -1},  // nobody handles it: disabled
        {ID_NOBODY_CMD, FALSE, -1, -1},
        {ID_SHARED_CMD, TRUE, 1, 1},   // the view answers first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nID);
        CRecordingCmdUI state;
        state.m_nID = c.nID;
        // Routing starts at the frame, which asks its active view first, then the document, then
        // itself and the application.
        state.DoUpdate(m_pFrame, c.bDisableIfNoHndler);
        EXPECT_EQ(c.nEnabled, state.m_nEnabled);
        EXPECT_EQ(c.nCheck, state.m_nCheck);
    }
    // The view lets the update go on: the frame answers.
    g_bViewPassesShared = TRUE;
    CRecordingCmdUI state;
    state.m_nID = ID_SHARED_CMD;
    state.DoUpdate(m_pFrame, TRUE);
    EXPECT_EQ(2, state.m_nCheck);
}

TEST_F(DocViewTest, OpeningAMenuUpdatesItsItemsThroughTheRouting)
{
    CMenu* pMenu = m_pFrame->GetMenu();
    ASSERT_NE(nullptr, pMenu);
    CMenu* pPopup = pMenu->GetSubMenu(0);
    ASSERT_NE(nullptr, pPopup);
    g_bDocCmdEnabled = FALSE;
    // Sent by hand, as if the first popup were about to open; the zero lParam means index 0 and
    // not the system menu.
    m_pFrame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pPopup->m_hMenu), 0);

    // For a missing item GetMenuState returns all bits set, so a check for 0 also shows that the
    // item exists.
    auto state = [&](UINT nID) { return pPopup->GetMenuState(nID, MF_BYCOMMAND); };
    EXPECT_EQ(0u, state(ID_FILE_NEW) & MF_GRAYED);     // the application handles it
    EXPECT_NE(0u, state(ID_DOC_CMD) & MF_GRAYED);      // its update handler disables it
    EXPECT_NE(0u, state(ID_NOBODY_CMD) & MF_GRAYED);   // nobody handles it
    EXPECT_NE(0u, state(ID_SHARED_CMD) & MF_CHECKED);  // the view checks it
    EXPECT_EQ(0u, state(ID_APP_CMD) & MF_GRAYED);
    EXPECT_NE(0u, state(ID_FILE_MRU_FILE1) & MF_GRAYED);  // no recent files
}

TEST_F(DocViewTest, TheRecentFileItemBecomesOneItemPerFile)
{
    m_app.SetRegistryKey(u"Quillane Test");
    // A null entry name deletes the whole section, so files stored by an earlier run cannot be
    // loaded by the next call.
    m_app.WriteProfileString(u"Recent File List", nullptr, nullptr);
    m_app.LoadStdProfileSettings(4);
    // The newest file goes to the front, so second.rte becomes item 1 and first.rte item 2.
    m_app.AddToRecentFileList(u"/songs/first.rte");
    m_app.AddToRecentFileList(u"/songs/second.rte");
    CMenu* pPopup = m_pFrame->GetMenu()->GetSubMenu(0);
    int nItemsBefore = pPopup->GetMenuItemCount();
    m_pFrame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pPopup->m_hMenu), 0);

    // The single placeholder is replaced by two items, one more than before.
    EXPECT_EQ(nItemsBefore + 1, pPopup->GetMenuItemCount());
    CString strFirst;
    CString strSecond;
    pPopup->GetMenuString(ID_FILE_MRU_FILE1, strFirst, MF_BYCOMMAND);
    pPopup->GetMenuString(ID_FILE_MRU_FILE2, strSecond, MF_BYCOMMAND);
    EXPECT_EQ(0, strFirst.Find(u"&1 "));
    // "second.rte" has 10 characters, so finding it at length - 10 means the text ends with it.
    // The folder in front is not compared.
    EXPECT_EQ(strFirst.GetLength() - 10, strFirst.Find(u"second.rte"));
    EXPECT_EQ(0, strSecond.Find(u"&2 "));
    EXPECT_EQ(0u, pPopup->GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);
    // The items after the list were still updated.
    EXPECT_EQ(0u, pPopup->GetMenuState(ID_APP_CMD, MF_BYCOMMAND) & MF_GRAYED);

    // Choosing a file that cannot be opened reports it and drops it from the list.
    std::vector<CString> messages;
    AfxSetMessageBoxHook(
        [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void* pContext) {
            static_cast<std::vector<CString>*>(pContext)->push_back(lpszText);
            return 1;
        },
        &messages);
    // This is first.rte, the older of the two.
    Command(ID_FILE_MRU_FILE2);
    // The hook points to the local vector and must be gone before the test returns.
    AfxSetMessageBoxHook(nullptr, nullptr);
    EXPECT_EQ(1u, messages.size());
    // With one file dropped the other keeps index 0, so index 1 is empty.
    EXPECT_TRUE((*m_app.m_pRecentFileList)[1].IsEmpty());
    EXPECT_EQ(1, CRouteDoc::Live());  // the open document stays
}

TEST_F(DocViewTest, TheFramesAcceleratorsBecomeCommandsBeforeTheKeyReachesTheView)
{
    CView* pView = m_pFrame->GetActiveView();
    ASSERT_NE(nullptr, pView);
    // Keys go to the window with the focus. Giving it to the view shows that the accelerator is
    // found although the frame itself does not have the focus.
    pView->SetFocus();
    ASSERT_EQ(pView->m_hWnd, ::GetFocus());
    // Ctrl must be down before N and released after it, or the key would not match as Ctrl+N.
    HeadlessKeyInput(VK_CONTROL, TRUE);
    HeadlessKeyInput('N', TRUE);
    HeadlessKeyInput('N', FALSE);
    HeadlessKeyInput(VK_CONTROL, FALSE);
    // The application's loop, one message at a time, until the queue is empty.
    MSG msg;
    // The message is only looked at here; PumpMessage takes it out. Without this look PumpMessage
    // would wait on an empty queue.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT)
        m_app.PumpMessage();
    // Ctrl+N leads to ID_APP_CMD, and it runs once: on the key going down and not again on its
    // release.
    EXPECT_EQ(1, std::count(g_log.begin(), g_log.end(), "app"));
}

TEST_F(DocViewTest, SavingAnUntitledDocumentAsksForAName)
{
    m_pDoc->SetModifiedFlag(TRUE);
    // m_strPrompt is still empty, so the prompt reports a cancel, and the document must stay
    // unsaved and modified.
    Command(ID_FILE_SAVE);  // the user cancels
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(m_pDoc->IsModified());

    m_app.m_strPrompt = u"/songs/new.rte";
    Command(ID_FILE_SAVE);
    // The expected path is worked out by the same system call, so the test does not depend on how
    // the platform completes a path.
    WCHAR szFull[MAX_PATH] = {};
    ::GetFullPathName(u"/songs/new.rte", MAX_PATH, szFull, nullptr);
    EXPECT_EQ((std::vector<std::string>{"saved"}), g_log);
    // OnSaveDocument got the name just as the prompt gave it, while the document afterwards keeps
    // the full path.
    EXPECT_EQ(CString(u"/songs/new.rte"), g_strSavedPath);
    EXPECT_EQ(CString(szFull), m_pDoc->GetPathName());
    EXPECT_EQ(CString(u"new.rte"), m_pDoc->GetTitle());
    EXPECT_FALSE(m_pDoc->IsModified());
    CString strTitle;
    m_pFrame->GetWindowText(strTitle);
    EXPECT_EQ(CString(u"new.rte - Route Test"), strTitle);

    // Saving again uses the document's own path without asking.
    m_app.m_strPrompt.Empty();
    g_log.clear();
    // With the prompt empty again, asking would count as a cancel and log nothing, so one entry
    // shows that nobody was asked.
    Command(ID_FILE_SAVE);
    EXPECT_EQ(1u, g_log.size());
    EXPECT_EQ(CString(szFull), g_strSavedPath);
}

TEST_F(DocViewTest, UpdateAllViewsSkipsTheSenderAndClosingTheFrameTakesTheDocument)
{
    g_log.clear();
    m_pDoc->UpdateAllViews(nullptr, 0x800);
    EXPECT_EQ((std::vector<std::string>{"update 2048"}), g_log);
    g_log.clear();
    // The active view is the only view; as the sender it is skipped, and nobody is left to update.
    m_pDoc->UpdateAllViews(m_pFrame->GetActiveView(), 1);
    EXPECT_TRUE(g_log.empty());

    // From here on m_pFrame and m_pDoc must not be used: closing the last frame deletes the view
    // and the document too.
    m_pFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(nullptr, m_app.m_pMainWnd);
    EXPECT_EQ(0, CRouteView::Live());
    EXPECT_EQ(0, CRouteDoc::Live());
    // A null position means that the template has no open documents left.
    EXPECT_EQ(nullptr, m_pTemplate->GetFirstDocPosition());
    // The main window going away ends the message loop.
    MSG msg;
    EXPECT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(DocViewTest, AModifiedDocumentAsksBeforeItCloses)
{
    // The hook gets the address of this struct and reads nAnswer on each call, so the test can
    // change the answer between two closes.
    struct Answer
    {
        int nAnswer;
        int nAsked = 0;
    } answer{2 /* IDCANCEL */};
    AfxSetMessageBoxHook(
        [](LPCTSTR, LPCTSTR, UINT, UINT, void* pContext) {
            Answer* p = static_cast<Answer*>(pContext);
            ++p->nAsked;
            return p->nAnswer;
        },
        &answer);
    m_pDoc->SetModifiedFlag(TRUE);
    m_pFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(1, answer.nAsked);
    EXPECT_EQ(1, CRouteDoc::Live());  // cancelled: still open
    EXPECT_TRUE(::IsWindow(m_pFrame->m_hWnd));

    answer.nAnswer = 7;  // IDNO: close without saving
    // The flag is still set after the cancel, so the question comes again; this time the document
    // goes without being saved.
    m_pFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(2, answer.nAsked);
    EXPECT_EQ(0, CRouteDoc::Live());
    AfxSetMessageBoxHook(nullptr, nullptr);
}
} // namespace
