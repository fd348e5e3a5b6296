#pragma once

// CWinApp: the application object. AfxWinMain runs InitApplication, InitInstance and Run
// (the message loop with idle processing) and returns ExitInstance's code. It keeps the
// document templates, the recent-file list and the profile: with SetRegistryKey the profile
// lives under HKEY_CURRENT_USER\Software\<key>\<profile name>, else in the INI file
// m_pszProfileName.
// Ownership: one per program, constructed before InitInstance (usually a global); owns its
// document templates and recent-file list. Threads: [ui] on the main thread. No locks.

#include "CWinThread.h"

#include <vector>

class CDocTemplate;
class CDocument;
class CRecentFileList;
class CCommandLineInfo;

class CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
public:
    // lpszAppName nullptr: the title comes from the string AFX_IDS_APP_TITLE, else the
    // program's file name.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    // The application object of a plug-in library (its module state's), not the program's.
    BOOL m_bModuleApp = FALSE;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 1;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;  // nullptr: the profile is an INI file
    LPCTSTR m_pszProfileName = nullptr;
    CRecentFileList* m_pRecentFileList = nullptr;

    // Start-up and shut-down. [ui]
    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Asks to save every modified document; FALSE when the user cancelled.
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    void HideApplication();

    // Message boxes of AfxMessageBox come here.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Documents.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    int GetOpenDocumentCount();
    // [ui] may block (reads the file). The open document of that path, or the one opened now;
    // nullptr when it cannot be opened (the recent-file list then forgets it).
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    // Asks the user for a file name (to open when bOpenFileDialog, else to save under). The
    // framework has no file dialog of its own: the default answers FALSE (cancelled); the
    // application overrides it with its file dialog.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    // The system draws its controls in 3-D already: kept so that callers compile; TRUE.
    BOOL Enable3dControls() { return TRUE; }
    // The shell's "open" verb is not registered here: kept so that callers compile.
    void EnableShellOpen() {}
    void RegisterShellFileTypes(BOOL = FALSE) {}

    // Profile. [ui] may block (registry or file access).
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    void SetRegistryKey(UINT nIDRegistryKey);
    // Opened keys, to be closed by the caller; nullptr without a registry key or on failure.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCTSTR lpszSection);
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    // lpszEntry nullptr deletes the section, lpszValue nullptr the entry.
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    // *ppData: new BYTE[*pBytes], freed by the caller with delete[]. FALSE (and nullptr, 0)
    // when the entry is absent or not binary.
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);
    // Reads the recent-file list (nMaxMRU files, at most 16; 0 for none).
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();

    // The command line (m_lpCmdLine): each parameter to rCmdInfo.ParseParam.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Does what the command line asked: FALSE when it failed (no main window after a new
    // document, a file that could not be opened) or asked to end at once.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // Cursors from the program's resources or the standard ones.
    HCURSOR LoadCursor(LPCTSTR lpszResourceName) const;
    HCURSOR LoadCursor(UINT nIDResource) const;
    HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) const;

    // Help is shown by the program's own helper: kept so that callers compile.
    virtual void WinHelp(DWORD_PTR, UINT = 0) {}

    // Commands.
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg BOOL OnOpenRecentFile(UINT nID);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

protected:
    std::vector<CDocTemplate*> m_templateList;
    CString m_strAppName;
    CString m_strExeName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    UINT m_nNumPreviewPages = 0;

    DECLARE_MESSAGE_MAP()
};

// [any] never blocks. The application object (nullptr before it is constructed).
CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
// [ui] Sets the application's instance, command line and show state.
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
// [ui] may block. Runs the application: InitApplication, InitInstance, Run.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);
