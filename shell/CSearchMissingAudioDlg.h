#pragma once

// CSearchMissingAudioDlg: "Search for Missing Audio": scans the local drives on a worker
// thread for files of the missing file's name, lists each match with its folder, and hands the
// folder of the match the user picks back to its caller (the missing-audio dialog).
// The scan starts at the drive "DriveScanStart" of INI section "LocateMissingAudio" names (0 =
// A; 2, drive C, by default; below 0 from A, 26 and above nothing) and enters only fixed and
// removable file systems: it follows no link, enters each folder once (by volume and index),
// skips folders it cannot read and the user's cache folder with all below it.
// Ownership: a stack object of its caller; owns its worker thread, which the window's
// destruction (or the destructor) stops and joins.
// Threads: [ui]; the worker only reads its own copies of the names, the stop flag and the
// drive start, and hands its matches and the folder it searches to the UI thread through a
// queue guarded by m_csQueue with a posted wake-up (it never sends, never touches a window but
// by PostMessage).

#include "CListCtrl.h"
#include "CMvGenDialog.h"
#include "Synch.h"

#include <atomic>
#include <utility>
#include <vector>

// What a scan of the drives finds, told as it goes. [job]
struct ISearchMissingAudioSink
{
    virtual void OnSearchMatch(const CString& strName, const CString& strFolder) = 0;
    virtual void OnSearchFolder(const CString& strFolder) = 0;

protected:
    ~ISearchMissingAudioSink() = default;
};

class CSearchMissingAudioDlg : public CMvGenDialog, private ISearchMissingAudioSink
{
    DECLARE_DYNAMIC(CSearchMissingAudioDlg)
public:
    enum
    {
        IDD = 17009,
        IDC_RESULTS = 17016,
        IDC_PATH = 17017,
        IDS_FILE_NAME = 227,
        IDS_PATH = 228,
        IDS_STOP = 229,
        IDS_CANCEL = 230,
        // The folder shown while searching is shortened to this many characters.
        kShownPathChars = 48,
    };

    explicit CSearchMissingAudioDlg(CWnd* pParent = nullptr);
    ~CSearchMissingAudioDlg() override;

    // [ui] never blocks. Set before DoModal: the missing file's name (the name searched for,
    // wildcards allowed) and the file-name part of the missing path (kept for the caller).
    void SetFileName(LPCTSTR pszName) { m_strFileName = pszName; }
    void SetSourceName(LPCTSTR pszName) { m_strSourceName = pszName; }
    const CString& GetSourceName() const { return m_strSourceName; }
    // [ui] never blocks. After IDOK: the folder of the selected match (empty unless exactly one
    // was selected).
    const CString& GetChosenPath() const { return m_strChosenPath; }

    // [any] never blocks. 1 while the worker runs (until the UI thread took its last posting).
    LONG IsSearching() const { return m_lSearching.load(); }
    // [job] may block (the file system). The scan the worker runs: every file named pszName
    // (wildcards allowed; a name with a folder in it names none) on the fixed and removable
    // drives from nStart on (below 0 from A, 26 and above none), by the rules above; it ends
    // early once *plStop is nonzero. The user's cache folder is the one of the first call.
    static void SearchDrives(LPCTSTR pszName, int nStart, const std::atomic<LONG>* plStop, ISearchMissingAudioSink* pSink);

    // [ui] The worker thread while it runs (null before and once joined): signalled when the
    // worker has posted all it found and ended.
    HANDLE GetSearchThread() const { return m_hThread; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // While searching, only asks the worker to stop (the dialog stays open).
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnDestroy();
    afx_msg LRESULT OnSearchPosted(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // A match: the found name and its folder.
    typedef std::pair<CString, CString> CMatch;

    static DWORD WINAPI SearchThreadProc(LPVOID pParam);
    // [job] Queue what the UI thread takes, and wake it once per batch.
    void OnSearchMatch(const CString& strName, const CString& strFolder) override;
    void OnSearchFolder(const CString& strFolder) override;
    void PostDone();
    void Wake();
    // [ui] Stops and joins the worker.
    void StopAndJoin();
    void SetButtonText(int nId, UINT nIdString);

    CListCtrl m_list;
    CString m_strFileName;     // the name searched for; shown in IDC_PATH (text exchange)
    CString m_strSourceName;
    CString m_strChosenPath;
    HWND m_hWndPost = nullptr; // the window the worker posts to (set before it starts)
    int m_nDriveStart = 2;     // read on the UI thread before the worker starts
    CString m_strSearchName;   // the worker's copy of the name, made before it starts
    std::atomic<LONG> m_lSearching{0};
    std::atomic<LONG> m_lStop{0};
    HANDLE m_hThread = nullptr;

    CRITICAL_SECTION m_csQueue;
    std::vector<CMatch> m_queued;   // guarded by m_csQueue
    CString m_strQueuedFolder;      // guarded by m_csQueue: the folder searched last
    BOOL m_bFolderQueued = FALSE;   // guarded by m_csQueue
    BOOL m_bDoneQueued = FALSE;     // guarded by m_csQueue
    BOOL m_bWakePending = FALSE;    // guarded by m_csQueue
};
