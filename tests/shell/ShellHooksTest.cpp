// What the application installs for the libraries below it: the save dialog of the document's
// side files (a device chain saved through the program's file dialog to the chosen file), the
// browsers' edit focus and popup, and the engine's and the audio files' message boxes and
// splash texts, and the shell namespace's answers about user folders.
// Note: a chain of a track made here without an instrument fails to save (E_UNEXPECTED) whether
// or not the dialog is involved; the test compares the dialog's path with a direct save.

#include "AudioFileUi.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CTrack.h"
#include "CSplashCtrl.h"
#include "CShellNamespace.h"
#include "CUserFolder.h"
#include "FileApi.h"
#include "ShlObj.h"
#include "TextApi.h"
#include "CommDlg.h"
#include "DialogApi.h"
#include "EngineUiHooks.h"
#include "XMessageBox.h"
#include "resource.h"
#include "DocumentFileDialog.h"
#include "CBrowserFrame.h"
#include "CPopupPatchBrowser.h"
#include "CTrackPatchView.h"
#include "IPatchView.h"
#include "InstrumentClassIds.h"
#include "PatchBrowserHooks.h"
#include "ShellTestApp.h"
#include "IViewHost.h"
#include "CArrangeFramePane.h"
#include "CShellArrangeFrame.h"
#include "IArrangeFrame.h"
#include "IModelDocument.h"
#include "CArrangeTimeScaleView.h"
#include "CArrangeViewBuses.h"
#include "CArrangeViewTracks.h"
#include "CBusView.h"
#include "CGrooveViewBuses.h"
#include "CGrooveViewTracks.h"
#include "CTrackHeaderView.h"
#include "CTrackView.h"
#include "AudioEventHooks.h"
#include "CoreShellHooks.h"
#include "CoreUiHooks.h"
#include "FileSaveAsHooks.h"
#include "PatternInstanceHooks.h"
#include "ProgressWindowHook.h"
#include "ProjectFileHooks.h"
#include "TrackMeterHooks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace
{
    class ShellHooks : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(Start(u""));
            CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, pDoc);
            m_pMidiDoc = pDoc->GetMidiDoc();
            ASSERT_NE(nullptr, m_pMidiDoc);
        }

        CMidiDoc* m_pMidiDoc = nullptr;
    };
}

TEST_F(ShellHooks, ADeviceChainIsSavedThroughTheProgramsFileDialogToTheChosenFile)
{
    ASSERT_EQ(S_OK, m_pMidiDoc->AddTrack(0, FALSE, &CLSID_SynthlessTrack, 0, nullptr));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pMidiDoc->GetTrackByIndex(0, &pTrack));
    ASSERT_NE(nullptr, pTrack);
    pTrack->SetName(u"Bass: Low");

    // Cancelled: nothing is written; the dialog had the chain's title, filter and extension and
    // proposed the track's safe name.
    HeadlessQueueFileDialogCancel();
    EXPECT_EQ(S_FALSE, m_pMidiDoc->SaveTrackDeviceChain(pTrack));
    const OPENFILENAMEW* pofn = HeadlessLastFileDialog();
    ASSERT_NE(nullptr, pofn);
    EXPECT_EQ(std::u16string(u"Save Device Chain"), std::u16string(pofn->lpstrTitle));
    EXPECT_EQ(std::u16string(u"MvH"), std::u16string(pofn->lpstrDefExt));
    EXPECT_EQ(std::u16string(u"Bass_ Low.MvH"), std::u16string(pofn->lpstrFile));
    EXPECT_TRUE(pofn->Flags & OFN_OVERWRITEPROMPT);

    // Chosen: the save goes to that file (the same answer as saving there directly; a
    // synthless track's chain does not save in this program yet, see the note below).
    const std::string hostFile = m_hostFolder + "/Chains/bass.MvH";
    std::filesystem::create_directories(m_hostFolder + "/Chains");
    const CString chosen(WindowsPathFromHost(hostFile.c_str()).c_str());
    const HRESULT hrDirect = m_pMidiDoc->SaveTrackDeviceChainTo(pTrack, chosen);
    std::filesystem::remove(hostFile);
    HeadlessQueueFileDialogAnswer(chosen);
    const HRESULT hr = m_pMidiDoc->SaveTrackDeviceChain(pTrack);
    EXPECT_NE(S_FALSE, hr);
    EXPECT_EQ(hrDirect, hr);
    EXPECT_EQ(SUCCEEDED(hr), std::filesystem::exists(hostFile));
}

TEST_F(ShellHooks, TheBrowsersTakeTheOpenDocumentsEditFocusAndThePopupHidesThroughTheMainWindow)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    EXPECT_EQ(&pDoc->GetEditContext(), GetBrowserEditContext());

    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    CPopupPatchBrowser* pPopup = pFrame->GetPatchBrowser();
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(pPopup, CPopupPatchBrowser::GetInstance());
    EXPECT_FALSE(pPopup->IsWindowVisible());
    EXPECT_EQ(pFrame->m_hWnd, ::GetWindow(pPopup->m_hWnd, GW_OWNER));
    // Its patch page is the track patch view the start-up installs, a view of the open document.
    EXPECT_EQ(RUNTIME_CLASS(CTrackPatchView), GetPatchViewClass());
    ASSERT_NE(nullptr, pPopup->GetFrame());
    auto* pPage = dynamic_cast<CTrackPatchView*>(pPopup->GetFrame()->GetPatchView());
    ASSERT_NE(nullptr, pPage);
    EXPECT_EQ(static_cast<CDocument*>(pDoc), pPage->GetDocument());
    pPopup->ShowMode(CPopupPatchBrowser::kModePatches);
    EXPECT_TRUE(pPopup->IsWindowVisible());
    HidePatchBrowser();
    EXPECT_FALSE(pPopup->IsWindowVisible());
}

// The engine's and the audio files' windows are the program's own: their message boxes are the
// kit's box with the product name (the kit's flags stay with the kit), and the engine's
// bring-up texts show on the application's splash, written only from the splash's own thread.
TEST_F(ShellHooks, TheEnginesMessagesAndSplashTextsAreTheProgramsOwn)
{
    CString strProduct;
    strProduct.LoadString(264);
    CString strText;
    strText.LoadString(IDS_ENGINE_HALTED);
    using BoxHook = int (*)(UINT, UINT);
    const struct
    {
        const char* what;
        BoxHook pfn;
    } boxes[] = {{"the engine", GetEngineUiHooks().pfnAppMessageBox}, {"the audio files", GetAudioFileUiHooks().pfnAppMessageBox}};
    for (const auto& box : boxes)
    {
        SCOPED_TRACE(box.what);
        HeadlessQueueMessageBoxAnswer(IDCANCEL);
        EXPECT_EQ(IDCANCEL, box.pfn(IDS_ENGINE_HALTED, MB_NOSOUND | MB_ICONINFORMATION | MB_OKCANCEL));
        const WCHAR* pText = nullptr;
        const WCHAR* pCaption = nullptr;
        UINT nType = 0;
        HeadlessLastMessageBox(&pText, &pCaption, &nType);
        EXPECT_EQ(strText, CString(pText));
        EXPECT_EQ(strProduct, CString(pCaption));
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL), nType);
    }

    CSplashCtrl& splash = m_pApp->GetSplash();
    ASSERT_TRUE(splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND));
    const HWND hSplash = splash.GetSafeHwnd();
    auto status = [hSplash] {
        WCHAR szText[256] = {};
        ::GetDlgItemText(hSplash, IDC_SPLASH_STATUS, szText, 256);
        return CString(szText);
    };
    CString strTransport;
    strTransport.LoadString(IDS_INIT_TRANSPORT);
    GetEngineUiHooks().pfnSplashText(IDS_INIT_TRANSPORT);
    EXPECT_EQ(strTransport, status());
    std::thread worker([] {
        GetEngineUiHooks().pfnSplashText(IDS_ENGINE_HALTED);
        GetEngineUiHooks().pfnSplashNotTopmost();
    });
    worker.join();
    EXPECT_EQ(strTransport, status());
    EXPECT_NE(0, ::GetWindowLong(hSplash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    GetEngineUiHooks().pfnSplashNotTopmost();
    EXPECT_EQ(0, ::GetWindowLong(hSplash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    splash.DestroyWindow();
}

// A user folder may be given as the shell shows it: under "My Documents" or "My Computer". The
// program's start-up makes the shell namespace answer whether such a text is a folder, and its
// exit deletes the namespace again.
TEST_F(ShellHooks, AUserFolderUnderMyDocumentsOrMyComputerIsAcceptedAndTheNamespaceGoesAtExit)
{
    WCHAR szDocuments[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, szDocuments, CSIDL_PERSONAL, TRUE));
    const CString presets = CString(szDocuments) + u"\\Presets";
    ::CreateDirectory(presets, nullptr);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributes(presets));

    const CString programFolder(CUserFolder(u"HookTestFolder", nullptr).GetPath());
    // The folder as made with the text as its default, and as set to the text (which first
    // drops a last component that is no folder); empty: the folder a user folder falls back to.
    struct Case
    {
        CString path;
        CString made;
        CString set;
    };
    const CString computerPath = u"My Computer\\" + m_strFolder;
    const Case cases[] = {
        {u"My Documents\\Presets", u"My Documents\\Presets", u"My Documents\\Presets"},
        {u"My Documents\\Presets\\", u"My Documents\\Presets", u"My Documents\\Presets"},
        {computerPath, computerPath, computerPath},
        {u"My Documents\\No Such Folder", u"", u"My Documents"},
        {u"My Documents\\No Such\\Folder", u"", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.path.GetString()));
        CUserFolder folder(u"HookTestFolder", c.path);
        EXPECT_EQ(ToUtf8((c.made.IsEmpty() ? programFolder : c.made).GetString()), ToUtf8(folder.GetPath()));
        folder.SetPath(c.path, FALSE);
        EXPECT_EQ(ToUtf8((c.set.IsEmpty() ? programFolder : c.set).GetString()), ToUtf8(folder.GetPath()));
    }

    EXPECT_TRUE(CShellNamespace::HasInstance());
    Exit();
    EXPECT_FALSE(CShellNamespace::HasInstance());
}

// The views reach the application through the host the start-up installs, and not after exit.
TEST_F(ShellHooks, TheViewsReachTheMainWindowThroughTheHostTheStartUpInstalls)
{
    IViewHost* pHost = GetViewHost();
    ASSERT_NE(nullptr, pHost);
    ASSERT_NE(nullptr, m_pApp->m_pMainWnd);
    EXPECT_EQ(m_pApp->m_pMainWnd, pHost->GetMainWnd());
    Exit();
    EXPECT_EQ(nullptr, GetViewHost());
}

// The start-up's arrangement gives each of its panes the frame's services and the document the
// panes read their model through: the document the application opened, holding the model the
// global names.
TEST_F(ShellHooks, TheArrangementsPanesAreGivenTheFramesServicesAndTheirDocumentsModel)
{
    auto* pFrame = dynamic_cast<CMainFrame*>(m_pApp->m_pMainWnd);
    ASSERT_NE(nullptr, pFrame);
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    ASSERT_NE(nullptr, pDoc->GetMidiDoc());
    EXPECT_EQ(pDoc->GetMidiDoc(), ModelOf(pDoc));
    const std::pair<CView*, CArrangeFramePane*> panes[] = {
        {pFrame->GetTrackHeaderView(), pFrame->GetTrackHeaderView()},
        {pFrame->GetArrangeTimeScaleView(), pFrame->GetArrangeTimeScaleView()},
        {pFrame->GetTrackView(), pFrame->GetTrackView()},
        {pFrame->GetGrooveViewTracks(), pFrame->GetGrooveViewTracks()},
        {pFrame->GetArrangeViewTracks(), pFrame->GetArrangeViewTracks()},
        {pFrame->GetBusView(), pFrame->GetBusView()},
        {pFrame->GetGrooveViewBuses(), pFrame->GetGrooveViewBuses()},
        {pFrame->GetArrangeViewBuses(), pFrame->GetArrangeViewBuses()}};
    for (const auto& [pView, pPane] : panes)
    {
        ASSERT_NE(nullptr, pView);
        EXPECT_EQ(static_cast<IArrangeFrame*>(CShellArrangeFrame::GetInstance()), pPane->GetArrangeFrame())
            << pView->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(pDoc->GetMidiDoc(), ModelOf(pView->GetDocument())) << pView->GetRuntimeClass()->m_lpszClassName;
    }
    // The frame's managers are the main frame's.
    EXPECT_EQ(&pFrame->GetTrackRowsMgr(), pFrame->GetTrackView()->GetArrangeFrame()->GetTrackRowsMgr());
    EXPECT_EQ(&pFrame->GetBusRowsMgr(), pFrame->GetBusView()->GetArrangeFrame()->GetBusRowsMgr());
}

namespace
{
    // The slots of a hook table (a record of function pointers) that hold the same function as
    // the table the library falls back to without an installer: the offsets of those slots.
    // The installed table is put back afterwards, by its address when the library kept it there
    // (a table the library copies is put back from a copy).
    template <class T>
    std::set<size_t> SlotsAtDefault(const T& (*pfnGet)(), void (*pfnSet)(const T*))
    {
        static_assert(sizeof(T) % sizeof(void*) == 0, "a hook table is a record of function pointers");
        const T* pInstalled = &pfnGet();
        const T installed = *pInstalled;
        pfnSet(nullptr);
        const T defaults = pfnGet();
        const bool bKeptByAddress = std::memcmp(pInstalled, &installed, sizeof(T)) == 0;
        static T s_copy;
        s_copy = installed;
        pfnSet(bKeptByAddress ? pInstalled : &s_copy);
        std::set<size_t> slots;
        for (size_t offset = 0; offset < sizeof(T); offset += sizeof(void*))
        {
            if (std::memcmp(reinterpret_cast<const char*>(&installed) + offset,
                            reinterpret_cast<const char*>(&defaults) + offset, sizeof(void*)) == 0)
                slots.insert(offset);
        }
        EXPECT_EQ(0, std::memcmp(&pfnGet(), &installed, sizeof(T))) << "the installed table is back";
        return slots;
    }
}

// The program's start-up installs every slot of the hook tables of the libraries below the
// shell, but those it leaves at their defaults on purpose (docs/stand-ins.md): the window
// layer's own settings and key states, the window flash that has no window call yet, the
// engine's plain message box, wait cursor and main-window messages (which reach the shell
// through the core's tables), the reserved word of the project metrics (the document keeps
// none). A slot
// left empty by mistake, as the shell namespace's two once were, shows here.
TEST_F(ShellHooks, EveryHookSlotButTheListedDefaultsIsTheProgramsOwn)
{
    struct Census
    {
        const char* pszTable;
        std::set<size_t> found;
        std::set<size_t> expected;
    };
    const Census tables[] = {
        {"CoreUiHooks", SlotsAtDefault(&GetCoreUiHooks, &SetCoreUiHooks),
         {offsetof(CoreUiHooks, pfnFlashWindow), offsetof(CoreUiHooks, pfnSystemParametersInfo),
          offsetof(CoreUiHooks, pfnGetKeyState)}},
        {"CoreShellHooks", SlotsAtDefault(&GetCoreShellHooks, &SetCoreShellHooks), {}},
        {"ProjectFileHooks", SlotsAtDefault(&GetProjectFileHooks, &SetProjectFileHooks),
         {offsetof(ProjectFileHooks, pfnGetReservedWord)}},
        {"EngineUiHooks", SlotsAtDefault(&GetEngineUiHooks, &SetEngineUiHooks),
         {offsetof(EngineUiHooks, pfnMessageBox), offsetof(EngineUiHooks, pfnBeginWaitCursor),
          offsetof(EngineUiHooks, pfnEndWaitCursor), offsetof(EngineUiHooks, pfnPostMainWindowMessage)}},
        {"AudioFileUiHooks", SlotsAtDefault(&GetAudioFileUiHooks, &SetAudioFileUiHooks), {}},
        {"FileSaveAsHooks", SlotsAtDefault(&GetFileSaveAsHooks, &SetFileSaveAsHooks), {}},
        {"TrackMeterHooks", SlotsAtDefault(&GetTrackMeterHooks, &SetTrackMeterHooks), {}},
        {"AudioEventHooks", SlotsAtDefault(&GetAudioEventHooks, &SetAudioEventHooks), {}},
        {"PatternInstanceHooks", SlotsAtDefault(&GetPatternInstanceHooks, &SetPatternInstanceHooks),
         {offsetof(PatternInstanceHooks, pfnLookupPattern)}},
        {"ProgressWindowHook", SlotsAtDefault(&GetProgressWindowHook, &SetProgressWindowHook), {}},
    };
    for (const Census& table : tables)
    {
        SCOPED_TRACE(table.pszTable);
        EXPECT_EQ(table.expected, table.found);
    }
    EXPECT_EQ(&CShellNamespace::HookIsShellFolder, GetCoreUiHooks().pfnIsShellFolder);
    EXPECT_EQ(&CShellNamespace::HookGetDrivesFolderName, GetCoreUiHooks().pfnGetDrivesFolderName);
}
