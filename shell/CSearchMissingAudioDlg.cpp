#include "CSearchMissingAudioDlg.h"

#include "CBaseApp.h"
#include "FileApi.h"
#include "PathHelpers.h"
#include "ShlObj.h"
#include "Threads.h"

#include <set>

IMPLEMENT_DYNAMIC(CSearchMissingAudioDlg, CMvGenDialog)

namespace
{
// The worker's wake-up: the queue holds matches, a folder or the end.
constexpr UINT kMsgSearchPosted = WM_APP + 0x208;

// A folder's identity on this machine (volume and index); false when it cannot be opened.
bool FolderIdentity(const CString& path, std::pair<DWORD, ULONGLONG>* pId)
{
    HANDLE hFolder = ::CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFolder == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL bInfo = ::GetFileInformationByHandle(hFolder, &info);
    ::CloseHandle(hFolder);
    if (!bInfo)
        return false;
    *pId = {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

// The user's cache folder, looked up once for the program's life: its path ("X:\...\", upper
// case for comparing; empty when there is none) and its identity, so that it is left out also
// where another path reaches it.
struct CCacheFolder
{
    CString key;
    std::pair<DWORD, ULONGLONG> id{0, 0};
    bool bId = false;
};

const CCacheFolder& CacheFolder()
{
    static const CCacheFolder s_cache = [] {
        CCacheFolder cache;
        WCHAR szPath[MAX_PATH] = {};
        if (SHGetSpecialFolderPath(nullptr, szPath, CSIDL_INTERNET_CACHE, FALSE) && szPath[0])
        {
            cache.key = szPath;
            if (cache.key.Right(1) != u"\\")
                cache.key += u'\\';
            cache.bId = FolderIdentity(cache.key, &cache.id);
            cache.key.MakeUpper();
        }
        return cache;
    }();
    return s_cache;
}

bool IsScannedDriveType(UINT uType)
{
    return uType == DRIVE_FIXED || uType == DRIVE_REMOVABLE;
}
}  // namespace

BEGIN_MESSAGE_MAP(CSearchMissingAudioDlg, CMvGenDialog)
    ON_WM_DESTROY()
    ON_MESSAGE(kMsgSearchPosted, OnSearchPosted)
END_MESSAGE_MAP()

CSearchMissingAudioDlg::CSearchMissingAudioDlg(CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    InitializeCriticalSection(&m_csQueue);
}

CSearchMissingAudioDlg::~CSearchMissingAudioDlg()
{
    StopAndJoin();
    DeleteCriticalSection(&m_csQueue);
}

void CSearchMissingAudioDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PATH, m_strFileName);
}

BOOL CSearchMissingAudioDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    // The columns share the list's width: a third for the name, two for the folder.
    int cx = 566;
    if (HWND hList = ::GetDlgItem(m_hWnd, IDC_RESULTS))
    {
        m_list.SubclassWindow(hList);
        CRect rc;
        m_list.GetClientRect(&rc);
        cx = rc.Width();
    }
    const int nThird = (cx - ::GetSystemMetrics(SM_CXVSCROLL)) / 3;
    if (m_list.GetSafeHwnd())
    {
        CString strName, strPath;
        strName.LoadString(IDS_FILE_NAME);
        strPath.LoadString(IDS_PATH);
        m_list.InsertColumn(0, strName, LVCFMT_LEFT, nThird);
        m_list.InsertColumn(1, strPath, LVCFMT_LEFT, 2 * nThird);
    }

    // What the worker reads is read here, on the UI thread, before it starts.
    auto* pApp = dynamic_cast<CBaseApp*>(AfxGetApp());
    const int nDefault = pApp && pApp->ScanFromFirstDrive() ? 0 : 2;
    m_nDriveStart = pApp ? static_cast<int>(pApp->GetIniInt(u"DriveScanStart", nDefault, u"LocateMissingAudio")) : nDefault;
    CacheFolder();
    m_strSearchName = CString(static_cast<LPCTSTR>(m_strFileName));
    m_hWndPost = m_hWnd;
    m_lStop = 0;
    m_lSearching = 1;
    m_hThread = ::CreateThread(nullptr, 0, SearchThreadProc, this, 0, nullptr);
    if (m_hThread)
    {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
        SetButtonText(IDCANCEL, IDS_STOP);
    }
    else
    {
        m_lSearching = 0;
    }
    if (HWND hCancel = ::GetDlgItem(m_hWnd, IDCANCEL))
        ::SetFocus(hCancel);
    return FALSE;
}

void CSearchMissingAudioDlg::SetButtonText(int nId, UINT nIdString)
{
    CString text;
    if (text.LoadString(nIdString))
        SetDlgItemText(nId, text);
}

void CSearchMissingAudioDlg::OnOK()
{
    if (m_lSearching)
    {
        m_lStop = 1;
        return;
    }
    UpdateData(TRUE);
    m_strChosenPath.Empty();
    if (m_list.GetSafeHwnd() && m_list.GetItemCount() > 0 && m_list.GetSelectedCount() == 1)
        m_strChosenPath = m_list.GetItemText(m_list.GetNextItem(-1, LVNI_SELECTED), 1);
    EndDialog(IDOK);
}

void CSearchMissingAudioDlg::OnCancel()
{
    if (m_lSearching)
    {
        m_lStop = 1;
        return;
    }
    EndDialog(IDCANCEL);
}

void CSearchMissingAudioDlg::OnDestroy()
{
    // However the window goes, the worker posts to it no more.
    StopAndJoin();
    EnterCriticalSection(&m_csQueue);
    m_queued.clear();
    m_bFolderQueued = m_bDoneQueued = m_bWakePending = FALSE;
    LeaveCriticalSection(&m_csQueue);
    m_lSearching = 0;
    m_hWndPost = nullptr;
    if (m_list.GetSafeHwnd())
        m_list.UnsubclassWindow();
    CMvGenDialog::OnDestroy();
}

void CSearchMissingAudioDlg::StopAndJoin()
{
    if (!m_hThread)
        return;
    m_lStop = 1;
    ::WaitForSingleObject(m_hThread, INFINITE);
    ::CloseHandle(m_hThread);
    m_hThread = nullptr;
}

LRESULT CSearchMissingAudioDlg::OnSearchPosted(WPARAM, LPARAM)
{
    std::vector<CMatch> matches;
    CString strFolder;
    BOOL bFolder = FALSE;
    BOOL bDone = FALSE;
    EnterCriticalSection(&m_csQueue);
    matches.swap(m_queued);
    strFolder = m_strQueuedFolder;
    bFolder = m_bFolderQueued;
    bDone = m_bDoneQueued;
    m_bFolderQueued = FALSE;
    m_bDoneQueued = FALSE;
    m_bWakePending = FALSE;
    LeaveCriticalSection(&m_csQueue);

    if (m_list.GetSafeHwnd())
    {
        for (const CMatch& match : matches)
        {
            const int nItem = m_list.InsertItem(m_list.GetItemCount(), match.first);
            if (nItem >= 0)
                m_list.SetItemText(nItem, 1, match.second);
        }
    }
    if (bFolder && !bDone)
    {
        PathCompactPathExCStr(&strFolder, kShownPathChars, 0);
        SetDlgItemText(IDC_PATH, strFolder);
    }
    if (bDone)
    {
        SetButtonText(IDCANCEL, IDS_CANCEL);
        SetDlgItemText(IDC_PATH, m_strFileName);
        if (m_list.GetSafeHwnd() && m_list.GetItemCount() > 0)
        {
            m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
        }
        m_lSearching = 0;
        // The worker has posted its last and is ending.
        StopAndJoin();
    }
    return 0;
}

DWORD WINAPI CSearchMissingAudioDlg::SearchThreadProc(LPVOID pParam)
{
    auto* pDlg = static_cast<CSearchMissingAudioDlg*>(pParam);
    SearchDrives(pDlg->m_strSearchName, pDlg->m_nDriveStart, &pDlg->m_lStop, pDlg);
    pDlg->PostDone();
    return 0;
}

namespace
{
// A drive's root and all below it; pVisited holds the folders entered so far.
void SearchTree(const CString& strRoot, const CString& name, const std::atomic<LONG>& lStop, ISearchMissingAudioSink* pSink,
                std::set<std::pair<DWORD, ULONGLONG>>* pVisited)
{
    // Depth first, each folder's matches before its sub-folders, on a stack of its own (a
    // deep tree needs no deep recursion).
    struct CFolder
    {
        CString path;           // ending in "\"
        DWORD dwParentVolume;   // 0 for a drive's root
    };
    std::vector<CFolder> stack{CFolder{strRoot, 0}};
    const CCacheFolder& cache = CacheFolder();
    while (!stack.empty() && !lStop)
    {
        const CFolder folder = std::move(stack.back());
        stack.pop_back();
        if (!cache.key.IsEmpty())
        {
            CString key = folder.path;
            key.MakeUpper();
            if (key.Left(cache.key.GetLength()) == cache.key)
                continue;
        }
        // The folder's identity: a folder reached twice (a bind mount, a loop) is searched once;
        // the cache folder is left out by any path.
        std::pair<DWORD, ULONGLONG> id;
        if (!FolderIdentity(folder.path, &id))
            continue;  // unreadable
        if ((cache.bId && id == cache.id) || !pVisited->insert(id).second)
            continue;
        // Another file system mounted here: only a fixed or removable one is entered.
        if (id.first != folder.dwParentVolume && folder.dwParentVolume != 0 && !IsScannedDriveType(::GetDriveType(folder.path)))
            continue;
        if (folder.dwParentVolume != 0)
            pSink->OnSearchFolder(folder.path);

        WIN32_FIND_DATA data;
        HANDLE hFind = ::FindFirstFile(folder.path + name, &data);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            CString strShown = folder.path;
            if (strShown.GetLength() > 3)
                strShown = strShown.Left(strShown.GetLength() - 1);
            do
            {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    pSink->OnSearchMatch(data.cFileName, strShown);
            } while (!lStop && ::FindNextFile(hFind, &data));
            ::FindClose(hFind);
        }
        if (lStop)
            break;

        std::vector<CFolder> children;
        hFind = ::FindFirstFileEx(folder.path + u"*.*", FindExInfoBasic, &data, FindExSearchLimitToDirectories, nullptr, 0);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
            {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    continue;  // files, and links to folders, which the walk never follows
                const CString entry(data.cFileName);
                if (entry == u"." || entry == u"..")
                    continue;
                CString child = folder.path + entry + u"\\";
                if (child.GetLength() < MAX_PATH)
                    children.push_back(CFolder{child, id.first});
            } while (!lStop && ::FindNextFile(hFind, &data));
            ::FindClose(hFind);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
}
}  // namespace

void CSearchMissingAudioDlg::SearchDrives(LPCTSTR pszName, int nStart, const std::atomic<LONG>* plStop,
                                          ISearchMissingAudioSink* pSink)
{
    const CString name(pszName ? pszName : u"");
    // A name with a folder in it, or none, names no file of a folder.
    if (name.IsEmpty() || name.FindOneOf(u"\\/") >= 0 || !pSink)
        return;
    CacheFolder();
    // Every folder is entered once over the whole scan (a drive's folder may be reached through
    // another drive too).
    std::set<std::pair<DWORD, ULONGLONG>> visited;
    for (int nDrive = nStart < 0 ? 0 : nStart; nDrive < 26 && !*plStop; ++nDrive)
    {
        CString strRoot;
        strRoot.Format(u"%c:\\", static_cast<WCHAR>(u'A' + nDrive));
        if (IsScannedDriveType(::GetDriveType(strRoot)))
            SearchTree(strRoot, name, *plStop, pSink, &visited);
    }
}

void CSearchMissingAudioDlg::OnSearchMatch(const CString& strName, const CString& strFolder)
{
    EnterCriticalSection(&m_csQueue);
    m_queued.emplace_back(strName, strFolder);
    Wake();
    LeaveCriticalSection(&m_csQueue);
}

void CSearchMissingAudioDlg::OnSearchFolder(const CString& strFolder)
{
    EnterCriticalSection(&m_csQueue);
    m_strQueuedFolder = strFolder;
    m_bFolderQueued = TRUE;
    Wake();
    LeaveCriticalSection(&m_csQueue);
}

void CSearchMissingAudioDlg::PostDone()
{
    EnterCriticalSection(&m_csQueue);
    m_bDoneQueued = TRUE;
    Wake();
    LeaveCriticalSection(&m_csQueue);
}

void CSearchMissingAudioDlg::Wake()
{
    // Under m_csQueue: one wake-up until the UI thread has taken the queue.
    if (m_bWakePending || !m_hWndPost)
        return;
    m_bWakePending = ::PostMessage(m_hWndPost, kMsgSearchPosted, 0, 0);
}
