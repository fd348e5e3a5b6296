#pragma once

// CBaseApp: the UI library's application class; the program's application object derives
// from it. It gathers what every application of the library shares: the registry paths of
// the application key, the private INI file, the single-instance test, the test for the first
// run after a version change, the user-interface language (CLocalization), the help
// connection, the start-up splash, the global UI fonts and the halftone palette
// (UiFonts.h), and a few window functions.
// Ownership: the one application object, constructed statically; owns the splash and the
// mutex of the single-instance test (held for the life of the process).
// Threads: [ui] on the main thread; the path accessors [any] once constructed.

#include "AfxWin.h"
#include "CHtmlHelper.h"
#include "CLocalization.h"
#include "CSplashCtrl.h"

class CView;
class CDocument;

// [any] The id of the registered message "spinctrl_dropped" (0 before the application base
// registered it): a spin control posts it to its parent with the control id when a drag ends.
extern UINT g_uSpinCtrlDroppedMsg;

class CBaseApp : public CWinApp, public CLocalization
{
public:
    // [ui] With an application name: builds the registry paths from the name and the version,
    // reads the language and registers "spinctrl_dropped". Without one (CBaseAppDefault):
    // no paths, only the message. The base font size starts at 8 points.
    explicit CBaseApp(LPCTSTR lpszAppName = nullptr, LPCTSTR lpszVersion = nullptr);
    ~CBaseApp() override;

    // Both only forward to the framework.
    BOOL InitApplication() override;
    int ExitInstance() override;

    // Paths. [any] never block. "Quillane Music Software\<name>" (for SetRegistryKey), the
    // name and the version given to the constructor.
    LPCTSTR GetRegistryPath() const;
    LPCTSTR GetAppName() const;
    LPCTSTR GetAppVersion() const;
    // "Software\Quillane Music Software\<name>\<version>" and "Software\Quillane Music
    // Software\<name>".
    static LPCTSTR GetAppKeyPath();
    static LPCTSTR GetProductKeyPath();

    // INI file. [ui] may block (file I/O). The INI path becomes the executable's folder joined
    // with pszFileName; pszSection the default section.
    void SetIniFile(LPCTSTR pszFileName, LPCTSTR pszSection);
    const CString& GetIniFilePath() const { return m_strIniFile; }
    // A null section means the default section; the results are those of the private-profile
    // calls on the INI file.
    UINT GetIniInt(LPCTSTR pszKey, int nDefault, LPCTSTR pszSection = nullptr);
    // At most 4096 characters; an empty default when none is given.
    CString GetIniString(LPCTSTR pszKey, LPCTSTR pszDefault = nullptr, LPCTSTR pszSection = nullptr);
    // Written as unsigned decimal.
    BOOL WriteIniInt(LPCTSTR pszKey, int nValue, LPCTSTR pszSection = nullptr);
    BOOL WriteIniString(LPCTSTR pszKey, LPCTSTR pszValue, LPCTSTR pszSection = nullptr);
    // The key names of the section, each NUL-terminated, then one more NUL.
    DWORD GetIniSectionKeys(LPCTSTR pszSection, LPTSTR pszBuffer, DWORD cchBuffer);
    void SetSettingsSection(LPCTSTR pszName);
    const CString& GetSettingsSection() const { return m_strSettingsSection; }

    // Start-up tests. [ui] may block.
    // 1 when start-up may go on, 0 when another instance runs (the mutex pszName exists and
    // "MultipleInstance" of the default INI section is 0). A window of class pszName of this
    // process is restored and brought forward; one of another process cannot be reached here.
    BOOL CheckSingleInstance(LPCTSTR pszName);
    // Both first-run flags become 1 when "ProductVersion" of the program's version record
    // differs (case aside) from "LastVerExecuted" of INI section "Options", else 0.
    void CheckVersionChange();
    BOOL IsFirstRunOfVersion() const { return m_bFirstRun; }
    // The first-run-to-take flag, cleared by taking it.
    BOOL TakeFirstRunFlag();
    // Always 0: the program scans its plug-ins at start-up.
    BOOL SkipStartupScan();
    // [any] never blocks. Whether the search for missing audio starts at drive A by default
    // (else at C); this program's answer is no.
    virtual BOOL ScanFromFirstDrive() { return FALSE; }
    // A string of the program's version record; empty when absent.
    CString GetVersionString(LPCTSTR pszName);

    // Help. [ui] The viewer is initialised with pszFileName (a bare name lies beside the
    // program); the framework's help path becomes the resolved path.
    void SetHelpFile(LPCTSTR pszFileName);
    // Shows help for a WinHelp command; falls back once to the default topic.
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;
    CHtmlHelper& GetHtmlHelper() { return m_htmlHelper; }

    // Fonts and palette. [ui]
    // Creates the eight UI fonts and the two metrics (CreateUiFonts), and keeps nPoints as the
    // base font size and the two faces; a null face is string 16201 (normal) or 16202 (small).
    void CreateFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCTSTR pszFaceName, LPCTSTR pszSmallFaceName);
    // The second form (CreateUiFontsDefault): faces from strings 16201 and 16202.
    void CreateFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight);
    // Creates g_palHalftone for the desktop.
    void CreatePalette();
    // [ui] The UI fonts as the application makes them: the base size limited to 3..36 points,
    // one more when NeedsLargerFont answers non-zero, the low byte of GetFontCharSet as the
    // character set, bold weight 600, and the face (null: the table's faces) for both faces.
    void CreateAppFonts(int nBaseFontSize, LPCTSTR pszFaceName);

    // [ui] The language hooks the fonts follow (CLocalization's defaults: 0, and 1 for
    // DEFAULT_CHARSET); an application of another language overrides them.
    int NeedsLargerFont() override;
    DWORD GetFontCharSet() override;

    // Window functions. [ui]
    // Registers a class of the program with the default window procedure unless one of that
    // name exists; returns the name, nullptr when registration failed.
    static LPCTSTR RegisterWndClassOnce(LPCTSTR pszClassName, UINT nStyle, HCURSOR hCursor, HBRUSH hbrBackground,
                                        HICON hIcon);
    // The active view of the application's frame and its document; nullptr when a step gives
    // none (the frame accessor here gives no frame).
    CView* GetActiveView();
    CDocument* GetActiveDocument();

    CSplashCtrl& GetSplash() { return m_splash; }

    CHtmlHelper m_htmlHelper;
    CString m_strIniFile;
    CString m_strIniSection;
    int m_nBaseFontSize = 8;
    CString m_strFaceName;
    CString m_strSmallFaceName;
    CString m_strSettingsSection;
    CSplashCtrl m_splash;
    BOOL m_bFirstRun = FALSE;
    BOOL m_bFirstRunToTake = FALSE;

protected:
    // [ui] The frame the active view and document come from; none here.
    virtual CFrameWnd* GetBaseFrame() { return nullptr; }

    afx_msg void OnHelp();

    CString m_strHelpFilePath;
    HANDLE m_hInstanceMutex = nullptr;

    DECLARE_MESSAGE_MAP()
};
