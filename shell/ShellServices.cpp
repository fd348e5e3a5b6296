#include "ShellServices.h"

#include "AfxMessageBox.h"
#include "AppMessageBox.h"
#include "AudioFileUi.h"
#include "AsioDrivers.h"
#include "AudioDevices.h"
#include "CAudEventDrawer.h"
#include "BusValueTextsInstall.h"
#include "CAppConfig.h"
#include "CBitmapCache.h"
#include "CMissingFileHandler.h"
#include "CAudioProgressDlg.h"
#include "CProjMetrics.h"
#include "CModalState.h"
#include "CProfileFailedPromptDlg.h"
#include "CProgressDlg.h"
#include "CShellNamespace.h"
#include "CShellViewHost.h"
#include "CBufMatcher.h"
#include "CDocument.h"
#include "CEngineGrooveClips.h"
#include "CEngineMidi.h"
#include "CGrooveColumns.h"
#include "CGroovePane.h"
#include "CGroovePersistType.h"
#include "CGroovePlayerFilter.h"
#include "CMRUManager.h"
#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CProjectFileBinding.h"
#include "CRCQuickModDlg.h"
#include "CRecorder.h"
#include "CSMF.h"
#include "CMidiPortWarnDlg.h"
#include "CTransportAudioOptions.h"
#include "MidiHooks.h"
#include "PatchBrowserHooks.h"
#include "CInsertInstrumentView.h"
#include "CTrackPatchView.h"
#include "CWinApp.h"
#include "CWnd.h"
#include "CoreShellHooks.h"
#include "CoreUiHooks.h"
#include "COptionalMsg.h"
#include "COurFileDialog.h"
#include "CSplashCtrl.h"
#include "DocumentFileDialog.h"
#include "EngineClasses.h"
#include "EngineUiHooks.h"
#include "FileSaveAsHooks.h"
#include "GuardMessageBox.h"
#include "PlugInClasses.h"
#include "PopupMenuBuilders.h"
#include "ProcessDialogs.h"
#include "ProgressWindowHook.h"
#include "PlugInExceptionGuard.h"
#include "SkinColors.h"
#include "WindowProcGuard.h"

namespace
{
    DWORD g_dwBufMatcherCookie = 0;
    BOOL g_bInstalled = FALSE;

    void UpdateAllViews(CDocument* pDocument, LPARAM lHint)
    {
        if (pDocument)
            pDocument->UpdateAllViews(nullptr, lHint);
    }

    void SetModifiedFlag(CDocument* pDocument, BOOL bModified)
    {
        if (pDocument)
            pDocument->SetModifiedFlag(bModified);
    }

    BOOL PostMainWindowMessage(UINT uMessage, WPARAM wParam, LPARAM lParam)
    {
        CWnd* pMain = AfxGetMainWnd();
        return pMain && pMain->GetSafeHwnd() ? pMain->PostMessage(uMessage, wParam, lParam) : FALSE;
    }

    void BeginWaitCursor()
    {
        if (CWinApp* pApp = AfxGetApp())
            pApp->BeginWaitCursor();
    }

    void EndWaitCursor()
    {
        if (CWinApp* pApp = AfxGetApp())
            pApp->EndWaitCursor();
    }

    int ShellMessageBox(LPCWSTR pszText, UINT uType)
    {
        return AfxMessageBox(pszText, uType);
    }

    int UiMessageBox(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType)
    {
        return ::MessageBox(hOwner, pszText, pszCaption, uType);
    }

    HWND GetAppMainWnd()
    {
        CWnd* pMain = AfxGetMainWnd();
        return pMain ? pMain->GetSafeHwnd() : nullptr;
    }

    BOOL IsProgramDocument(CDocument* pDocument)
    {
        return dynamic_cast<CMorvaDoc*>(pDocument) != nullptr;
    }

    HRESULT PrepareSaveAs(CDocument* pDocument)
    {
        CMorvaDoc* pDoc = dynamic_cast<CMorvaDoc*>(pDocument);
        return pDoc ? pDoc->PrepareSaveAs() : E_INVALIDARG;
    }

    // The save dialog of the document's side files (device chains): the program's file dialog
    // with the caller's title, filter, extension and folder, proposing the caller's name.
    BOOL PromptSaveSideFile(LPCWSTR pszTitle, LPCWSTR pszFilter, LPCWSTR pszExtension, LPCWSTR pszFolder, CString* pPath)
    {
        if (pPath == nullptr)
            return FALSE;
        CString extension(pszExtension ? pszExtension : u"");
        if (!extension.IsEmpty() && extension[0] == u'.')
            extension = extension.Mid(1);
        COurFileDialog dlg(FALSE, extension, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER,
                           pszFilter, AfxGetMainWnd());
        const CString title(pszTitle ? pszTitle : u"");
        if (!title.IsEmpty())
            dlg.m_ofn.lpstrTitle = title;
        const CString folder(pszFolder ? pszFolder : u"");
        if (!folder.IsEmpty())
            dlg.m_ofn.lpstrInitialDir = folder;
        CString name(*pPath);
        LPWSTR pOwnBuffer = dlg.m_ofn.lpstrFile;
        const DWORD nOwnSize = dlg.m_ofn.nMaxFile;
        dlg.m_ofn.lpstrFile = name.GetBuffer(_MAX_PATH);
        dlg.m_ofn.nMaxFile = _MAX_PATH;
        const INT_PTR nResult = dlg.DoModal();
        name.ReleaseBuffer();
        dlg.m_ofn.lpstrFile = pOwnBuffer;
        dlg.m_ofn.nMaxFile = nOwnSize;
        if (nResult != IDOK || name.IsEmpty())
            return FALSE;
        *pPath = name;
        return TRUE;
    }

    const DocumentFileDialog kDocumentFileDialog = {&PromptSaveSideFile};

    // The browsers' edit focus is the open document's; hiding goes through the main window.
    CEditContext* GetOpenDocumentEditContext()
    {
        CMorvaApp* pApp = GetApp();
        CMorvaDoc* pDoc = pApp != nullptr ? pApp->GetOpenDocument() : nullptr;
        return pDoc != nullptr ? &pDoc->GetEditContext() : nullptr;
    }

    void HideMainPatchBrowser()
    {
        if (CMainFrame* pFrame = CMainFrame::GetMainFrame())
            pFrame->HidePatchBrowser();
    }

    PatchBrowserHooks MakePatchBrowserHooks()
    {
        PatchBrowserHooks hooks;
        hooks.pfnGetEditContext = &GetOpenDocumentEditContext;
        hooks.pfnHidePatchBrowser = &HideMainPatchBrowser;
        return hooks;
    }

    // The engine's, the audio files' and the model's windows that the UI library and the
    // application have: the program's message box (the kit's box with the product name as
    // caption), the suppressible messages, the start-up splash, the profiling question and the
    // progress window. The engine may call them from its worker
    // thread: a box then belongs to that thread, and the splash (a window of the UI thread) is
    // written only from its own thread, which is where the engine is brought up.
    int ProgramMessageBox(UINT nTextId, UINT uStyle)
    {
        return AppMessageBox(nTextId, uStyle, nullptr);
    }

    // The application's splash while it is open on the calling thread, else null.
    CSplashCtrl* OpenSplashOfThisThread()
    {
        CMorvaApp* pApp = GetApp();
        if (!pApp)
            return nullptr;
        CSplashCtrl& splash = pApp->GetSplash();
        const HWND hSplash = splash.GetSafeHwnd();
        if (!hSplash || ::GetWindowThreadProcessId(hSplash, nullptr) != ::GetCurrentThreadId())
            return nullptr;
        return &splash;
    }

    void SplashText(UINT nTextId)
    {
        CString strText;
        CSplashCtrl* pSplash = OpenSplashOfThisThread();
        if (pSplash && strText.LoadString(nTextId))
            pSplash->SetStatusText(strText);
    }

    void SplashNotTopmost()
    {
        if (CSplashCtrl* pSplash = OpenSplashOfThisThread())
            pSplash->SetTopMost(FALSE);
    }

    // The engine's messages the user may ask not to see again (the end of profiling), owned by
    // the main window when there is one on the calling thread.
    void OptionalMessage(UINT nCaptionId, UINT nTextId, UINT nCheckId, LPCWSTR pszValueName)
    {
        CWnd* pMain = AfxGetMainWnd();
        const HWND hMain = pMain ? pMain->GetSafeHwnd() : nullptr;
        const BOOL bOwn = hMain && ::GetWindowThreadProcessId(hMain, nullptr) == ::GetCurrentThreadId();
        ShowOptionalMessage(nCaptionId, nTextId, nCheckId, pszValueName, bOwn ? pMain : nullptr);
    }

    // The main window's modal state around an export's progress window (the window itself
    // holds the main window too; the exporter enters this state before it makes one).
    CModalState g_mainModalState;   // [ui]

    void SetMainModalState(BOOL bModal)
    {
        if (!bModal)
        {
            g_mainModalState.End();
            return;
        }
        CWnd* pMain = AfxGetMainWnd();
        g_mainModalState.Begin(pMain ? pMain->GetSafeHwnd() : nullptr, nullptr);
    }

    void InstallEngineWindows()
    {
        EngineUiHooks engine = GetEngineUiHooks();
        engine.pfnAppMessageBox = &ProgramMessageBox;
        engine.pfnShowOptionalMessage = &OptionalMessage;
        engine.pfnSplashText = &SplashText;
        engine.pfnSplashNotTopmost = &SplashNotTopmost;
        engine.pfnProfileFailedPrompt = &CProfileFailedPromptDlg::PromptForHooks;
        engine.pfnCreateProgress = &CProgressDlg::CreateForHooks;
        SetEngineUiHooks(&engine);
        AudioFileUiHooks files = GetAudioFileUiHooks();
        files.pfnAppMessageBox = &ProgramMessageBox;
        files.pfnCreateProgress = &CProgressDlg::CreateForHooks;
        files.pfnSetModalState = &SetMainModalState;
        SetAudioFileUiHooks(&files);
        static const ProgressWindowHook s_modelProgress = {&CProgressDlg::CreateForHooks};
        SetProgressWindowHook(&s_modelProgress);
    }

    const CoreShellHooks kShellHooks = {&UpdateAllViews, &SetModifiedFlag, &PostMainWindowMessage,
                                        &BeginWaitCursor, &EndWaitCursor,  &ShellMessageBox};
    // Whether a user folder is a folder, and the drives folder's name, are the shell
    // namespace's answers (a user folder may be "My Documents\\..." or "My Computer\\...").
    const CoreUiHooks kUiHooks = {&UiMessageBox,
                                  // Stand-in: no flashing until the window layer has FlashWindowEx.
                                  nullptr,
                                  &GetAppMainWnd,
                                  nullptr,
                                  nullptr,
                                  &CShellNamespace::HookIsShellFolder,
                                  &CShellNamespace::HookGetDrivesFolderName};
    const FileSaveAsHooks kSaveAsHooks = {&IsProgramDocument, &PrepareSaveAs};
}

void InstallProgramServices()
{
    if (g_bInstalled)
        return;
    g_bInstalled = TRUE;
    SetCoreShellHooks(&kShellHooks);
    SetCoreUiHooks(&kUiHooks);
    SetFileSaveAsHooks(&kSaveAsHooks);
    CPattern::SetSkinColorProvider(&GetSkinColor);
    InstallGuardMessageBox();
    SetWindowProcGuardFilter(&WindowProcGuardFilter);
    RegisterEngineClasses();
    RegisterBufMatcherClass(&g_dwBufMatcherCookie);
    RegisterAudioDevices();
    RegisterPlugInClasses();
    InstallBusValueTexts();
    // The model's hooks replace every project-file hook, so the grooves' own comes after them.
    CProjectFileBinding::InstallProjectFileHooks();
    CGroovePersistType::InstallProjectFileHook();
    CEngineGrooveClips::Install();
    CGroovePlayerFilter::InstallEngineCreator();
    CEngineMidi::InstallEngineCreator();
    CRecorder::InstallRecorderCreator();
    SetRCQuickModDialog(CRCQuickModDlg::GetRunner());
    CNivoHostSite::InstallEngineCreator();
    CSMF::InstallImporter();
    InstallEngineWindows();
    InstallAudioOptionsHook();
    InstallMidiPortWarningHook();
    InstallProcessDialogs();
    SetDocumentFileDialog(&kDocumentFileDialog);
    // A project's missing audio files are asked about through the program's handler.
    CMissingFileHandler::GetMissingFileHandler();
    const PatchBrowserHooks patchBrowserHooks = MakePatchBrowserHooks();
    SetPatchBrowserHooks(&patchBrowserHooks);
    SetViewHost(CShellViewHost::GetInstance());
    // The popup patch browser's frame makes the insert-instrument strip by its class name and
    // its patch page from the class installed here.
    CInsertInstrumentView::GetThisClass();
    CTrackPatchView::InstallPatchView();
    // The groove matrix's model, handed to the clipboard.
    GetGroovePane();
}

void RemoveProgramServices()
{
    if (!g_bInstalled)
        return;
    g_bInstalled = FALSE;
    // The groove views' side first: it is the model's listener.
    ReleaseGrooveColumns();
    ReleaseGroovePane();
    SetViewHost(nullptr);
    CMissingFileHandler::FreeMissingFileHandler();
    SetPatchBrowserHooks(nullptr);
    CTrackPatchView::InstallPatchView(FALSE);
    SetDocumentFileDialog(nullptr);
    SetEngineUiHooks(nullptr);
    SetAudioFileUiHooks(nullptr);
    SetProgressWindowHook(nullptr);
    MidiHooks::SetPortWarningHook(nullptr);
    InstallProcessDialogs(FALSE);
    CNivoHostSite::InstallEngineCreator(FALSE);
    CRecorder::InstallRecorderCreator(FALSE);
    SetRCQuickModDialog(nullptr);
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    CEngineGrooveClips::Install(FALSE);
    if (g_dwBufMatcherCookie)
    {
        CoRevokeClassObject(g_dwBufMatcherCookie);
        g_dwBufMatcherCookie = 0;
    }
    SetWindowProcGuardFilter(nullptr);
    CPattern::SetSkinColorProvider(nullptr);
    SetFileSaveAsHooks(nullptr);
    SetCoreUiHooks(nullptr);
    SetCoreShellHooks(nullptr);
}

void DeleteProgramSingletons()
{
    DeleteDeviceChainDirMenu();
    DeleteArpPresetDirMenu();
    CBitmapCache::DestroyInstance();
    DeleteAppConfig();
    DestroyGroovePersistType();
    CShellNamespace::DestroyInstance();
    DeleteProjMetrics();
    DestroyAudioProgressDlg();
    DestroyAudEventDrawer();
    DeleteMRUManager();
}

void ReleaseAsioDriverList()
{
    CAsioDriverList::RemoveCurrentDriver();
}
