/*
 * Brings the program up, handles its application-wide commands and takes everything down at exit.
 * StartInstance builds in order of need: settings first, then OLE, the document template and
 * fonts, then the services, the transport and the plug-in managers, and last the command line that
 * opens the first project. It can stop partway, so it sets flags as it goes, and ExitInstance uses
 * them to decide what to undo and what to save. The File commands share one gate,
 * CanStartFileCommand, used both to grey the menu and to refuse the command itself.
 */
#include "CMorvaApp.h"
#include "CPropertyPagesView.h"

#include "AfxDisp.h"
#include "AfxMessageBox.h"
#include "AfxRes.h"
#include "BarPainting.h"
#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CDebugLog.h"
#include "CMRUManager.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMidiPortWarnDlg.h"
#include "CMidiSource.h"
#include "CMorvaDoc.h"
#include "CAboutDlg.h"
#include "CMetronomeDlg.h"
#include "CMvCommandLineInfo.h"
#include "CMvDocTemplate.h"
#include "COurFileDialog.h"
#include "CPatternCache.h"
#include "CRecentFileList.h"
#include "CSharedPatterns.h"
#include "PopupMenuBuilders.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "CTransportAudioOptions.h"
#include "CAudioProgressDlg.h"
#include "EngineServices.h"
#include "FaultGuard.h"
#include "FolderPaths.h"
#include "MainWindowClassName.h"
#include "PlugInExceptionGuard.h"
#include "PlugInManagers.h"
#include "ResStrings.h"
#include "ShellServices.h"
#include "SystemTweaks.h"
#include "UiFonts.h"
#include "XMessageBox.h"
#include "resource.h"

#include <algorithm>

namespace
{
    volatile LONG g_nAppPhase = kAppPhaseRunning;
    CMorvaApp* g_pMorvaApp = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER g_pfnPreviousFilter = nullptr;

    // The settings key whose "SPI_Animation_BAK" keeps the animation setting while the program runs.
    const WCHAR kSettingsKey[] = u"Software\\Quillane Music Software\\Morvane\\2.0\\Settings";

    // The message-box kit's button captions, in the kit's order.
    const UINT kMessageBoxCaptions[XMB_CAPTION_COUNT] = {
        IDS_MB_OK,         IDS_MB_CANCEL,        IDS_MB_IGNORE,          IDS_MB_RETRY,          IDS_MB_ABORT,
        IDS_MB_HELP,       IDS_MB_YES,           IDS_MB_NO,              IDS_MB_CONTINUE,       IDS_MB_DONT_ASK_AGAIN,
        IDS_MB_DONT_TELL_AGAIN, IDS_MB_DONT_SHOW_AGAIN, IDS_MB_YES_TO_ALL, IDS_MB_NO_TO_ALL, IDS_MB_TRY_AGAIN,
        IDS_MB_REPORT,     IDS_MB_IGNORE_ALL,    IDS_MB_SKIP,            IDS_MB_SKIP_ALL};

    // The title of the project open dialog: the framework's id, which holds no text here, so the
    // dialog keeps its own "Open" title.
    constexpr UINT kOpenTitleId = 61440;

    // Options > Audio...
    constexpr UINT kCmdOptionsAudio = 32789;
    // Options > MIDI Devices...
    constexpr UINT kCmdOptionsMidiDevices = 32786;
    constexpr UINT kCmdOptionsRemoteControl = 32906;
    constexpr UINT kCmdOptionsMetronome = 32907;
    constexpr UINT kCmdHelpAbout = 57664;

    // The exception code of the program's own throw statements.
    constexpr DWORD kCppExceptionCode = 0xE06D7363;

    // pContext must be the CMorvaApp that StartInstance passes along with this callback. An id
    // without text leaves the splash line as it was.
    void AnnounceOnSplash(UINT nTextId, void* pContext)
    {
        CString strText;
        if (strText.LoadString(nTextId))
            static_cast<CMorvaApp*>(pContext)->GetSplash().SetStatusText(strText);
    }

    // Keys typed into these windows are theirs: a plug-in's property page host, the help viewer.
    BOOL KeepsItsKeys(HWND hWnd)
    {
        // Climbing from the focused window through its parents means that a control deep inside
        // such a window counts too.
        for (; hWnd != nullptr; hWnd = ::GetParent(hWnd))
        {
            WCHAR szClass[64] = {};
            ::GetClassName(hWnd, szClass, 64);
            const CString strClass(szClass);
            if (strClass == u"HH Child" || strClass == u"HH Parent")
                return TRUE;
            // FromHandlePermanent returns only objects already attached to a window and makes no
            // temporary one, so the cast sees the real class. For other windows it gives null,
            // which the cast passes through.
            if (dynamic_cast<CPropertyPagesView*>(CWnd::FromHandlePermanent(hWnd)) != nullptr)
                return TRUE;
        }
        return FALSE;
    }

    // Start-up made no project model: every project needs the model, so without it nothing can
    // be made or opened. Said once, with the reason, in the log and in a message box.
    void ReportNoProjectModel(CMorvaApp* pApp, HRESULT hr)
    {
        CString strFormat;
        strFormat.LoadString(IDS_NO_PROJECT_MODEL);
        CString strMessage;
        strMessage.Format(strFormat, static_cast<unsigned>(hr));
        CDebugLog::Instance().TraceW(u"%s\r\n", static_cast<LPCWSTR>(strMessage));
        // A topmost splash window would cover the message box.
        if (pApp->GetSplash().GetSafeHwnd())
            pApp->GetSplash().SetTopMost(FALSE);
        AfxMessageBox(strMessage, MB_ICONEXCLAMATION);
    }
}

LONG GetAppPhase()
{
    // Exchanging 0 for 0 never changes the value, so this is an atomic read.
    return InterlockedCompareExchange(&g_nAppPhase, 0, 0);
}

void SetAppPhase(LONG nPhase)
{
    InterlockedExchange(&g_nAppPhase, nPhase);
}

CString ProgramFolderFile(LPCWSTR pszName)
{
    CString strFolder = GetProgramFolderPath();
    // An empty folder gets no backslash, so the result is then the bare file name and not a path
    // from the drive's root.
    if (!strFolder.IsEmpty() && strFolder.Right(1) != u"\\")
        strFolder += u"\\";
    return strFolder + pszName;
}

CMorvaApp* GetApp()
{
    return g_pMorvaApp;
}

void AppDecrementBusyCount()
{
    // Does nothing before the application object is constructed or after it is destroyed.
    if (g_pMorvaApp)
        g_pMorvaApp->DecrementBusyCount();
}

BEGIN_MESSAGE_MAP(CMorvaApp, CBaseApp)
    ON_COMMAND(33023, OnFileNewProject)
    ON_UPDATE_COMMAND_UI(33023, OnUpdateFileCommand)
    ON_COMMAND(33022, OnFileNewFromTemplate)
    ON_UPDATE_COMMAND_UI(33022, OnUpdateFileCommand)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, OnUpdateFileCommand)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_UPDATE_COMMAND_UI(ID_APP_EXIT, OnUpdateAppExit)
    ON_COMMAND(32940, OnHelpContents)
    ON_COMMAND(kCmdOptionsMidiDevices, OnOptionsMidiDevices)
    ON_COMMAND(kCmdOptionsAudio, OnOptionsAudio)
    ON_UPDATE_COMMAND_UI(kCmdOptionsAudio, OnUpdateOptionsAudio)
    ON_COMMAND(kCmdOptionsRemoteControl, OnOptionsRemoteControl)
    ON_COMMAND(kCmdOptionsMetronome, OnOptionsMetronome)
    ON_COMMAND(kCmdHelpAbout, OnAppAbout)
END_MESSAGE_MAP()

CMorvaApp::CMorvaApp() : CBaseApp(u"Morvane", u"2.0")
{
    g_pMorvaApp = this;
}

CMorvaApp::~CMorvaApp()
{
    // The pointer is cleared only if it still means this object, so that GetApp never returns a
    // destroyed one.
    if (g_pMorvaApp == this)
        g_pMorvaApp = nullptr;
}

LONG CMorvaApp::GetBusyCount() const
{
    // The cast is needed because the interlocked call takes a non-const pointer; the count itself
    // is not changed.
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nBusyCount), 0, 0);
}

void CMorvaApp::IncrementBusyCount()
{
    InterlockedIncrement(&m_nBusyCount);
}

void CMorvaApp::DecrementBusyCount()
{
    // A decrement without a matching increment takes the count from 0 to -1, and it is then put
    // back to 0.
    if (InterlockedDecrement(&m_nBusyCount) < 0)
        InterlockedExchange(&m_nBusyCount, 0);
}

BOOL CMorvaApp::InitApplication()
{
    ::CoInitialize(nullptr);
    CDebugLog::Instance().ConnectServer(u"MORVA", 0);
    CString strProduct;
    CString strVersion;
    GetVersionInfoString(nullptr, u"ProductName", strProduct);
    GetVersionInfoString(nullptr, u"FileVersion", strVersion);
    CDebugLog::Instance().TraceW(u"%s %s\r\n", strProduct, strVersion);
    LogOSVersion();
    SetIniFile(u"MORVANE.INI", u"OPTIONS");
    // The settings file lies in the program folder, which a portable copy or a test may point
    // elsewhere.
    m_strIniFile = ProgramFolderFile(u"MORVANE.INI");
    // The resource library; without it the program's own resources stay in use.
    m_hResourceLib = ::LoadLibrary(u"JovResMv2.dll");
    // From here on strings and dialogs come from the library. It must stay loaded until
    // ExitInstance has switched the handle back.
    if (m_hResourceLib)
        AfxSetResourceHandle(m_hResourceLib);
    return CBaseApp::InitApplication();
}

BOOL CMorvaApp::InitInstance()
{
    // StartInstance has many early returns. Wrapping it records failure in one place, and
    // ExitInstance turns that into the exit code.
    const BOOL bStarted = StartInstance();
    m_bStartFailed = !bStarted;
    return bStarted;
}

BOOL CMorvaApp::StartInstance()
{
    // The phase changes to running only at the end of a complete start; an early return leaves it
    // at starting.
    SetAppPhase(kAppPhaseStarting);
    CMorvaDoc::ArmStartupLastProject();
    SetSettingsSection(u"OPTIONS");
    SetRegistryKey(GetRegistryPath());
    m_pszProfileName = GetAppVersion();
    LoadStdProfileSettings(8);
    CheckVersionChange();
    GetAppConfig()->Init();

    // A ReWire panel host waits for the program on this mailslot. Another process's mailslot
    // opens only as a writer here; nothing is written.
    HANDLE hSlot = ::CreateFile(u"\\\\.\\mailslot\\mv 2", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    // That the mailslot can be opened is the whole signal: it exists only while some process holds
    // it, and that alone turns the panel mode on.
    if (hSlot != INVALID_HANDLE_VALUE)
    {
        ::CloseHandle(hSlot);
        m_bReWirePanelMode = TRUE;
    }

    if (!CheckSingleInstance(GetMainWindowClassName()))
    {
        // ExitInstance reads this flag and then leaves the settings, the recent files and the
        // animation setting alone, because they are in use by the instance already running.
        m_bRefusedForAnother = TRUE;
        if (GetSplash().GetSafeHwnd())
            GetSplash().SetTopMost(FALSE);
        AfxMessageBox(IDS_ALREADY_RUNNING, MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (!AfxOleInit())
    {
        if (GetSplash().GetSafeHwnd())
            GetSplash().SetTopMost(FALSE);
        AfxMessageBox(IDS_OLE_INIT_FAILED, MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();
    Enable3dControls();
    SetMessageBoxCaptions(kMessageBoxCaptions);
    CreateBarPaintingObjects();

    m_pDocTemplate = new CMvDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CMorvaDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CTrackView));
    // The framework's list of templates takes the object over; m_pDocTemplate is kept only as a
    // shortcut for GetOpenDocument and OnFileOpen.
    AddDocTemplate(m_pDocTemplate);
    EnableShellOpen();
    SetHelpFile(u"Morva.CHM");
    CString strFace;
    strFace.LoadString(IDS_APP_FONT_FACE);
    LPCWSTR pszFace = strFace.IsEmpty() ? nullptr : static_cast<LPCWSTR>(strFace);
    CreateAppFonts(static_cast<int>(GetAppConfig()->GetBaseFontSize()), pszFace);
    CreatePalette();

    CMvCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (cmdInfo.m_bRunEmbedded || cmdInfo.m_bRunAutomated)
    {
        // No automation server exists here: running on without a window would never end.
        AfxMessageBox(IDS_AUTOMATION_NOT_AVAILABLE, MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The command line can turn the mode on but not off: once the mailslot has been found, the
    // switch is not looked at.
    if (!m_bReWirePanelMode)
        m_bReWirePanelMode = cmdInfo.m_bReWirePanel;
    // The libraries below (the ReWire panel device) read the mode from the configuration.
    GetAppConfig()->SetReWirePanelMode(m_bReWirePanelMode);

    CSplashCtrl& splash = GetSplash();
    splash.SetSecondTextColor(RGB(255, 32, 32));
    // The splash is optional. If it does not open, start-up goes on, and later uses test its
    // window handle first.
    if (splash.Open(IDD_SPLASH, IDC_SPLASH_STATUS, 0, IDC_SPLASH_SECOND))
        splash.SetSecondText(GetVersionString(u"Comments"));

    InstallProgramServices();
    // Set right after the installation, so that every later return, successful or not, has the
    // services removed in ExitInstance.
    m_bServicesInstalled = TRUE;
    const HRESULT hrEngine = GetTransport()->Init(m_bReWirePanelMode);
    // Set even when Init has failed, because the transport exists by then and ExitInstance must
    // still shut it down and destroy it.
    m_bEngineStarted = TRUE;
    // A failed engine ends the program only in panel mode. Otherwise start-up continues, so
    // projects can still be opened without it.
    if (m_bReWirePanelMode && FAILED(hrEngine))
        return FALSE;
    GetCommandHistory()->SetDepth(GetAppConfig()->GetUndoDepth());
    // The callback and this object go in together: AnnounceOnSplash casts its context back to
    // CMorvaApp.
    if (!StartPlugInManagers(&AnnounceOnSplash, this))
        return FALSE;
    // The device-chain file and arpeggiator preset menus list their folders once here.
    GetDeviceChainDirMenu();
    GetArpPresetDirMenu();
    CMRUManager::GetInstance()->Load();
    CSharedPatterns::Get().Init();
    SetActiveProgressDlg(GetAudioProgressDlg());

    // This creates the main window and opens or makes the first project, so whatever a document
    // needs has to be ready above this line.
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;
    // The window handle is not available before the shell command has run, so the transport gets
    // it only now.
    GetTransport()->SetDeviceWindow(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr);
    // What the engine reported before the main window existed (the bring-up, the first
    // project's load) is shown once the message loop runs.
    GetTransport()->PostWaitingErrors();
    CMorvaDoc* pDoc = GetOpenDocument();
    // A document can exist without its model. In that case the reason is reported here and
    // start-up still completes, with the window open.
    if (pDoc && pDoc->GetMidiDoc())
        pDoc->GetMidiDoc()->RebuildTopology();
    else if (pDoc)
        ReportNoProjectModel(this, pDoc->GetModelError());
    if (CMidiSource* pSource = GetTransport()->GetMidiSource())
        pSource->CheckPortsAtStartup();

    PlugInGuardSetMessageIds(IDS_PLUGIN_FAULT, IDS_APP_FAULT, IDS_FAULT_CAPTION, IDS_APP_FAULT_CLOSING);
    PlugInGuardSetOptions(GetAppConfig()->GetCatchExceptions(), GetAppConfig()->GetShowMessageOnExceptions());
    LPTOP_LEVEL_EXCEPTION_FILTER pfnPrevious = ::SetUnhandledExceptionFilter(&MainAppUnhandledExceptionFilter);
    // If our filter was already installed, the call returns it as the previous one. Null is stored
    // then, so that the filter is never recorded as its own predecessor.
    g_pfnPreviousFilter = pfnPrevious == &MainAppUnhandledExceptionFilter ? nullptr : pfnPrevious;

    SetAppPhase(kAppPhaseRunning);
    GetAppConfig()->Save();
    // ExitInstance has the counterpart, RestoreWindowAnimation.
    DisableWindowAnimation();
    // The splash stays up through the project load and closes as the last step of a successful
    // start.
    if (splash.GetSafeHwnd())
        splash.DestroyWindow();
    return TRUE;
}

int CMorvaApp::ExitInstance()
{
    // The plug-in managers and the pattern cache go before the transport, and the singletons only
    // after it. The steps here also run after a failed start, which is why several depend on
    // flags.
    ShutdownPlugInManagers();
    CPatternCache::Release();
    if (m_bEngineStarted)
    {
        GetTransport()->Shutdown();
        DestroyTransport();
        m_bEngineStarted = FALSE;
    }
    GetCommandHistory()->Reset();
    // The settings object goes with the singletons; refused, it goes unwritten.
    const BOOL bOwnsState = !m_bRefusedForAnother;
    if (bOwnsState)
    {
        // Settings and recent files are written while their objects still exist;
        // DeleteProgramSingletons comes right after.
        GetAppConfig()->Shutdown();
        CMRUManager::GetInstance()->Save();
    }
    DeleteProgramSingletons();
    CDebugLog::Instance().Detach();
    ReleaseAsioDriverList();
    if (bOwnsState)
        WriteIniString(u"LastVerExecuted", GetVersionString(u"ProductVersion"), u"Options");
    if (m_bServicesInstalled)
    {
        RemoveProgramServices();
        m_bServicesInstalled = FALSE;
    }
    if (m_hResourceLib)
    {
        // The handle is switched back before the library is freed. Otherwise any resource loaded
        // later would be looked up in an unloaded module.
        AfxSetResourceHandle(m_hInstance ? m_hInstance : ::GetModuleHandle(nullptr));
        ::FreeLibrary(m_hResourceLib);
        m_hResourceLib = nullptr;
    }
    if (bOwnsState)
    {
        RestoreWindowAnimation();
    }
    else
    {
        // The framework writes its recent-file list back at its end.
        delete m_pRecentFileList;
        // Cleared after the delete because the base class still looks at this pointer in its own
        // ExitInstance and in its destructor.
        m_pRecentFileList = nullptr;
    }
    const int nResult = CBaseApp::ExitInstance();
    // The exit code of a failed start replaces the framework's, so whoever launched the program
    // can tell the two apart.
    return m_bStartFailed ? kExitStartFailed : nResult;
}

BOOL CMorvaApp::IsIdleMessage(MSG* pMsg)
{
    // FALSE means that the message does not start another round of idle work. Mouse moves come in
    // streams and would otherwise refresh the command states constantly.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE)
        return FALSE;
    if (pMsg->message == WM_TIMER)
    {
        const DWORD dwNow = ::GetTickCount();
        // Timers start idle work at most twice a second. The unsigned subtraction also holds when
        // the tick count wraps: from 0xFFFFFF00 to 0x10 it gives 272 ms, which is still under 500.
        // The flag lets the first timer through, before there is an earlier time to compare with.
        if (m_bIdleTimerSeen && dwNow - m_dwLastIdleTimer < 500)
            return FALSE;
        m_bIdleTimerSeen = TRUE;
        m_dwLastIdleTimer = dwNow;
        return TRUE;
    }
    return CBaseApp::IsIdleMessage(pMsg);
}

BOOL CMorvaApp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)
    {
        const WPARAM vk = pMsg->wParam;
        // The listed keys are translated as usual even inside such windows, but only as
        // WM_KEYDOWN; pressed together with Alt they arrive as WM_SYSKEYDOWN and are not exempt.
        const BOOL bExempt = pMsg->message == WM_KEYDOWN &&
                             (vk == 0x20 || vk == 0x2C || vk == 0x2E || vk == 0x52 || vk == 0x57);
        // Returning FALSE here skips the accelerator handling of the base class, so the key
        // reaches the focused window as it was typed.
        if (!bExempt && KeepsItsKeys(::GetFocus()))
            return FALSE;
    }
    return CBaseApp::PreTranslateMessage(pMsg);
}

CMorvaDoc* CMorvaApp::GetOpenDocument()
{
    if (!m_pDocTemplate)
        return nullptr;
    // Only the first document of the template is looked at, so callers treat it as the one open
    // project. Null means that none is open.
    POSITION pos = m_pDocTemplate->GetFirstDocPosition();
    return pos ? static_cast<CMorvaDoc*>(m_pDocTemplate->GetNextDoc(pos)) : nullptr;
}

// Refuses while MIDI is recording, a ReWire panel is open, the transport plays or a load is under
// way. Each of the File handlers asks again when it runs, since the state may have changed after
// the menu was last updated.
BOOL CMorvaApp::CanStartFileCommand()
{
    CTransport* pTransport = GetTransport();
    // An engine without its MIDI recorder (it waits for MIDI recording) records nothing: the
    // File commands stay open.
    IMidiRecorder* pRecorder = pTransport->GetMidiRecorder();
    if (pRecorder && pRecorder->IsRecording())
        return FALSE;
    CMorvaDoc* pDoc = GetOpenDocument();
    if (pDoc && pDoc->GetMidiDoc() && pDoc->GetMidiDoc()->IsAnyReWirePanelOpen())
        return FALSE;
    if (pTransport->IsPlaying())
        return FALSE;
    // The load state is a depth and not a flag, so nested loads keep the commands closed until the
    // outermost one has ended.
    return m_nLoadDepth <= 0;
}

BOOL CMorvaApp::PromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    COurFileDialog dialog(bOpenFileDialog, nullptr, OFN_ENABLESIZING | OFN_EXPLORER | OFN_OVERWRITEPROMPT,
                          nullptr, m_pMainWnd);
    dialog.m_ofn.lpstrInitialDir = GetAppConfig()->GetOpenFolder();
    CString strFilter;
    strFilter.LoadString(IDS_PROJECT_FILTER);
    dialog.SetFilterString(strFilter);
    if (!dialog.DoPromptFileName(fileName, nIDSTitle, lFlags, FALSE, pTemplate, 0))
        return FALSE;
    // The folder is remembered only once a name has been accepted, and without its backslash:
    // "D:\Songs\a.mv" stores "D:\Songs". A name with no folder part changes nothing.
    const int nSlash = fileName.ReverseFind(u'\\');
    if (nSlash > 0)
        GetAppConfig()->SetOpenFolder(fileName.Left(nSlash));
    return TRUE;
}

BOOL CMorvaApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                 CDocTemplate* pTemplate)
{
    // Prompts that come through the framework's virtual method get the same filter and the same
    // remembered folder as File > Open.
    return PromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate);
}

LONG WINAPI CMorvaApp::MainAppUnhandledExceptionFilter(EXCEPTION_POINTERS* pInfo)
{
    // Exceptions from throw statements are passed on to the system's next handler; other faults,
    // such as access violations, go to the program's own filter.
    if (pInfo && pInfo->ExceptionRecord && pInfo->ExceptionRecord->ExceptionCode == kCppExceptionCode)
        return EXCEPTION_CONTINUE_SEARCH;
    return AppExceptionFilter(pInfo, "MainApp UEF", TRUE);
}

CFrameWnd* CMorvaApp::GetBaseFrame()
{
    // Gives null both when there is no main window yet and when it is not a frame window.
    return dynamic_cast<CFrameWnd*>(m_pMainWnd);
}

void CMorvaApp::OnFileNewProject()
{
    if (!CanStartFileCommand())
        return;
    // OnFileNew takes no argument, so the kind of project is set on the document class beforehand.
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    OnFileNew();
}

void CMorvaApp::OnFileNewFromTemplate()
{
    if (!CanStartFileCommand())
        return;
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewFromTemplate);
    OnFileNew();
}

void CMorvaApp::OnUpdateFileCommand(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanStartFileCommand());
}

void CMorvaApp::OnFileOpen()
{
    if (!CanStartFileCommand())
        return;
    CString strFileName;
    if (!PromptFileName(strFileName, kOpenTitleId, 0x1014, TRUE, m_pDocTemplate))
        return;
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(strFileName);
}

BOOL CMorvaApp::OnOpenRecentFile(UINT nID)
{
    // TRUE marks the command as handled although nothing was opened. FALSE would send it on to
    // other handlers.
    if (!CanStartFileCommand())
        return TRUE;
    return CBaseApp::OnOpenRecentFile(nID);
}

void CMorvaApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // The base class builds the entries first. The enabling below has to follow, since it works on
    // the finished items.
    CBaseApp::OnUpdateRecentFileMenu(pCmdUI);
    if (!pCmdUI->m_pMenu || !m_pRecentFileList)
        return;
    const UINT uFlags = CanStartFileCommand() ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
    // The entries have consecutive ids, so entry i is ID_FILE_MRU_FILE1 + i. With three files the
    // loop sets three items, all to the same state.
    for (int i = 0; i < m_pRecentFileList->GetSize(); ++i)
        pCmdUI->m_pMenu->EnableMenuItem(ID_FILE_MRU_FILE1 + i, MF_BYCOMMAND | uFlags);
}

void CMorvaApp::OnAppExit()
{
    // An exit during a load is ignored without a message, and OnUpdateAppExit greys the command
    // for the same condition.
    if (m_nLoadDepth > 0)
        return;
    CMorvaDoc* pDoc = GetOpenDocument();
    // An open ReWire panel does not grey the command; the user can choose it and is told here why
    // the program stays open.
    if (pDoc && pDoc->GetMidiDoc() && pDoc->GetMidiDoc()->IsAnyReWirePanelOpen())
    {
        AfxMessageBox(IDS_REWIRE_APP_OPEN, MB_OK);
        return;
    }
    CBaseApp::OnAppExit();
}

void CMorvaApp::OnUpdateAppExit(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nLoadDepth <= 0);
}

void CMorvaApp::OnOptionsMidiDevices()
{
    ShowMidiDevicesDialog();
}

void CMorvaApp::OnOptionsAudio()
{
    // The device is closed while the dialog lists and probes the devices; the engine reopens
    // it (with whatever the dialog chose) when it is next rebuilt.
    CTransport* pTransport = GetTransport();
    pTransport->CloseAudioDevice();
    // The transport may have no device object at all, in which case the dialog is still shown.
    if (IAudioDevice* pDevice = pTransport->GetAudioDevice())
        pDevice->Initialize();
    ShowAudioOptionsDialog();
    // Requested however the dialog ended, because the device was closed above and a cancelled
    // dialog must get it back too.
    pTransport->RequestReset();
}

void CMorvaApp::OnUpdateOptionsAudio(CCmdUI* pCmdUI)
{
    // Disabled during playback, since the handler closes the device that is playing, and in panel
    // mode at all times.
    pCmdUI->Enable(!m_bReWirePanelMode && !GetTransport()->IsPlaying());
}

void CMorvaApp::OnHelpContents()
{
    WinHelp(0, HELP_FINDER);
}

void CMorvaApp::OnOptionsRemoteControl()
{
    CMorvaDoc* pDoc = GetOpenDocument();
    // Either step can give null, when no project is open or when it has no model, and the command
    // then does nothing.
    CMidiDoc* pModel = pDoc ? pDoc->GetMidiDoc() : nullptr;
    // Every remotely controllable parameter of the project, none preselected.
    if (pModel)
        pModel->GatherRemoteControlParams(nullptr, 0xFFFFFFFF, CString());
}

void CMorvaApp::OnOptionsMetronome()
{
    CMorvaDoc* pDoc = GetOpenDocument();
    // Unlike the remote control command, the metronome dialog also opens without a project and is
    // then given a null model.
    CMetronomeDlg::Run(pDoc ? pDoc->GetMidiDoc() : nullptr, m_pMainWnd);
}

void CMorvaApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}
