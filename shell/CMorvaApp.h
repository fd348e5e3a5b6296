#pragma once

// CMorvaApp: the program's one application object. It brings the program up in a fixed order
// (COM, the log, the settings, the resource library, the registry key, the single-instance
// rule, OLE, the fonts, the document template, the splash, the engine, the plug-in managers,
// the first project), runs the message loop with its own idle and key-routing rules, owns the
// File, Options and Help commands that do not belong to the document, and takes everything
// down again in a fixed order at exit. Other code reaches it through GetApp.
// Ownership: one object, constructed statically by the program (tests make their own); the
// framework owns the document template. Threads: [ui]; the busy count is changed with
// interlocked operations, so a nested message loop may read it.

#include "CBaseApp.h"
#include "FaultGuard.h"

class CMvDocTemplate;
class CMorvaDoc;
class CMvCommandLineInfo;

// The application's phase (read by code that must tell a running program from one that is
// starting or closing).
enum : LONG
{
    kAppPhaseRunning = 0,
    kAppPhaseStarting = 1,
    kAppPhaseClosing = 2
};

// [any] never blocks.
LONG GetAppPhase();
// [ui] Start-up sets 1 then 0; the main window sets 2 once it accepted a close.
void SetAppPhase(LONG nPhase);

class CMorvaApp : public CBaseApp
{
public:
    CMorvaApp();
    ~CMorvaApp() override;

    // The exit status of a start that failed (another instance runs, a switch asks for what
    // is not available, a part of the program would not start): a script can tell it.
    static constexpr int kExitStartFailed = 1;

    // Start-up and shut-down. [ui] may block.
    BOOL InitApplication() override;
    BOOL InitInstance() override;
    // After a start that failed the answer is kExitStartFailed. A start refused because another
    // instance runs writes nothing at its end: the settings, the recent lists, the version mark
    // and the window animation belong to that instance, and a copy read at this start would
    // write over what it changed since.
    int ExitInstance() override;

    // The message loop's rules. [ui]
    // Mouse moves never start idle processing; timer messages at most once per 500 ms.
    BOOL IsIdleMessage(MSG* pMsg) override;
    // Keys typed into a plug-in's property page or the help window go to that window, not to
    // the accelerators, but for Space, 0x2C, Delete, R and W.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // [ui] The first document of the template; null without a template or a document.
    CMorvaDoc* GetOpenDocument();
    // [ui] New, Open and the recent files may start: the transport's MIDI recorder (when there
    // is one) is not recording, no ReWire panel application is open, the transport is stopped and no
    // project is being opened or imported.
    BOOL CanStartFileCommand();
    // [ui] may block (the file dialog). The project file prompt; on OK the chosen path and
    // its folder become the settings' open folder.
    BOOL PromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                        CDocTemplate* pTemplate);
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate) override;

    // [any] never blocks.
    BOOL IsReWirePanelMode() const { return m_bReWirePanelMode; }
    LONG GetLoadDepth() const { return m_nLoadDepth; }
    LONG GetBusyCount() const;
    // [ui] Opens and imports count themselves here (File commands and Exit wait for 0).
    void IncrementLoadDepth() { ++m_nLoadDepth; }
    void DecrementLoadDepth() { --m_nLoadDepth; }
    // [any] never blocks. Interlocked; the decrement never leaves the count below 0.
    void IncrementBusyCount();
    void DecrementBusyCount();

    CMvDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    HINSTANCE GetResourceLibrary() const { return m_hResourceLib; }
    // [ui] 0 until the first frame has been set up, then 1.
    BOOL IsFirstFrameDone() const { return m_bFirstFrameDone; }
    void SetFirstFrameDone() { m_bFirstFrameDone = TRUE; }

    // The unhandled-exception filter start-up installs: exceptions thrown by the program's own
    // throw statements (0xE06D7363) are passed on, every other one goes to the exception
    // guard's reporter as an unhandled fault of the program.
    static LONG WINAPI MainAppUnhandledExceptionFilter(EXCEPTION_POINTERS* pInfo);

protected:
    CFrameWnd* GetBaseFrame() override;

    afx_msg void OnFileNewProject();
    afx_msg void OnFileNewFromTemplate();
    afx_msg void OnUpdateFileCommand(CCmdUI* pCmdUI);
    afx_msg void OnFileOpen();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    afx_msg void OnAppExit();
    afx_msg void OnUpdateAppExit(CCmdUI* pCmdUI);
    afx_msg void OnHelpContents();
    afx_msg void OnOptionsRemoteControl();
    // Options > Metronome...: the metronome dialog on the open project's main bus.
    afx_msg void OnOptionsMetronome();
    // Help > About Morvane...: the About box.
    afx_msg void OnAppAbout();
    // Options > MIDI Devices: the MIDI devices dialog.
    afx_msg void OnOptionsMidiDevices();
    // Options > Audio: the device closed, the audio options dialog, the engine reset.
    afx_msg void OnOptionsAudio();
    afx_msg void OnUpdateOptionsAudio(CCmdUI* pCmdUI);

    HINSTANCE m_hResourceLib = nullptr;
    CMvDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bReWirePanelMode = FALSE;
    LONG m_nLoadDepth = 0;
    volatile LONG m_nBusyCount = 0;
    BOOL m_bFirstFrameDone = FALSE;
    DWORD m_dwLastIdleTimer = 0;
    BOOL m_bIdleTimerSeen = FALSE;
    BOOL m_bServicesInstalled = FALSE;
    BOOL m_bEngineStarted = FALSE;
    BOOL m_bStartFailed = FALSE;
    BOOL m_bRefusedForAnother = FALSE;

private:
    // InitInstance's steps; FALSE ends the start.
    BOOL StartInstance();

    DECLARE_MESSAGE_MAP()
};

// [any] never blocks. The application object (null before it is constructed).
CMorvaApp* GetApp();
// [any] may block on the first call. A file of the program folder (GetProgramFolderPath).
CString ProgramFolderFile(LPCWSTR pszName);
// [any] never blocks. The busy count's decrement, never below 0.
void AppDecrementBusyCount();
