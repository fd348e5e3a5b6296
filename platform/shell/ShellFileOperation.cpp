// Copying and moving files with a progress window the user can cancel.

#include "ShellFileOperation.h"

#include "CommCtrl.h"
#include "FileApi.h"
#include "ModuleApi.h"
#include "PathApi.h"
#include "WinUser.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // A copy reads, writes and then looks for a cancel once per piece, so a larger piece means
    // fewer calls but a slower answer to Cancel.
    constexpr DWORD kDefaultPieceBytes = 1u << 20;
    constexpr LPCWSTR kProgressClass = u"MorvaneFileOperation";
    // The bar counts in thousandths of the total, so its position stays small however many bytes
    // the operation covers.
    constexpr int kProgressRange = 1000;

    // Shared by every operation in the process and held without a lock.
    FileOperationProgressHook g_progressHook;
    DWORD g_dwPieceBytes = kDefaultPieceBytes;

    // Splits a list such as "a", NUL, "b", NUL, NUL into "a" and "b". The empty string after the
    // last entry is what ends the loop, so the caller must supply that second NUL. A null pointer
    // gives an empty list, which Plan rejects.
    std::vector<std::u16string> ParseList(LPCWSTR pszList)
    {
        std::vector<std::u16string> items;
        if (!pszList)
            return items;
        for (LPCWSTR p = pszList; *p;)
        {
            std::u16string item(p);
            // Steps over the text and the NUL that ended it.
            p += item.size() + 1;
            items.push_back(std::move(item));
        }
        return items;
    }

    bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

    // "D:\in\a.txt" gives "a.txt". A path without a separator is returned whole, and one ended by
    // a separator gives an empty name.
    std::u16string NameOf(const std::u16string& path)
    {
        const size_t n = path.find_last_of(u"\\/");
        return n == std::u16string::npos ? path : path.substr(n + 1);
    }

    // "D:\out\a.txt" gives "D:\out", without the separator. A bare name gives an empty string, for
    // which DoItem makes no folder and CopyInPieces uses ".".
    std::u16string FolderOf(const std::u16string& path)
    {
        const size_t n = path.find_last_of(u"\\/");
        return n == std::u16string::npos ? std::u16string() : path.substr(0, n);
    }

    std::u16string Join(const std::u16string& folder, const std::u16string& name)
    {
        // This test must come first, because back() below needs a string that is not empty.
        if (folder.empty())
            return name;
        return IsSeparator(folder.back()) ? folder + name : folder + u"\\" + name;
    }

    bool IsFolder(const std::u16string& path)
    {
        const DWORD dw = GetFileAttributes(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the
        // first test a missing path would pass for a folder.
        return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    bool Exists(const std::u16string& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // Both names reach one file on the disk (another spelling, a link).
    bool SameFile(const std::u16string& a, const std::u16string& b)
    {
        struct stat sa{};
        struct stat sb{};
        const std::string ha = HostPathFromWindows(a.c_str());
        const std::string hb = HostPathFromWindows(b.c_str());
        // Device and inode together identify a file on the host. If either path cannot be
        // converted or examined, the two count as different files.
        return !ha.empty() && !hb.empty() && stat(ha.c_str(), &sa) == 0 && stat(hb.c_str(), &sb) == 0 &&
               sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    // Gives 0 for a file whose attributes cannot be read, so a missing source adds nothing to the
    // total.
    LONGLONG FileBytes(const std::u16string& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data))
            return 0;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    std::u16string ReasonText(DWORD dwError)
    {
        switch (dwError)
        {
        case ERROR_FILE_NOT_FOUND:
            return u"The file cannot be found.";
        case ERROR_PATH_NOT_FOUND:
            return u"The folder cannot be found.";
        case ERROR_ACCESS_DENIED:
            return u"Access is denied.";
        case ERROR_DISK_FULL:
            return u"There is not enough space on the disk.";
        case ERROR_SHARING_VIOLATION:
            return u"The file is in use.";
        case ERROR_INVALID_NAME:
            return u"The name is not valid.";
        case ERROR_INVALID_PARAMETER:
            // DoItem returns this code for that case. Plan uses the same code for malformed lists,
            // but Run returns then without showing a message.
            return u"The source and the destination are the same file.";
        case ERROR_NOT_SUPPORTED:
            return u"Only files can be copied or moved, one name each.";
        default:
        {
            std::u16string text = u"The operation failed (error ";
            // The decimal digits are plain ASCII, so each char widens to one UTF-16 unit.
            for (char c : std::to_string(dwError))
                text.push_back(static_cast<char16_t>(c));
            return text + u").";
        }
        }
    }

    // One run of the operation: its window, its counts and the user's answers.
    class CFileOperation
    {
    public:
        // Only the pointer is kept, so the caller's structure must outlive this object; Run writes
        // its results back into it.
        explicit CFileOperation(LPSHFILEOPSTRUCT pOp) : m_pOp(pOp), m_bMove(pOp->wFunc == FO_MOVE) {}
        // Run closes the window itself on its normal path. This also covers an exception, which
        // would otherwise leave the owner disabled.
        ~CFileOperation() { CloseProgress(); }
        // A copy would hold the same window handle and destroy it a second time, while the
        // window's user data points to just one object.
        CFileOperation(const CFileOperation&) = delete;
        CFileOperation& operator=(const CFileOperation&) = delete;

        // Meant for one call per object, since the counts and the cancel flag are not reset.
        int Run();

    private:
        struct Item
        {
            std::u16string source;
            std::u16string destination;
        };

        DWORD Plan(std::vector<Item>* pItems);
        DWORD DoItem(const Item& item);
        DWORD CopyInPieces(const std::u16string& source, const std::u16string& destination);
        DWORD MakeFolder(const std::u16string& folder);
        // IDYES, IDNO or IDCANCEL.
        int Ask(const std::u16string& text, LPCWSTR pszCaption, UINT uButtons);
        void ShowError(const Item& item, DWORD dwError);

        void OpenProgress();
        void CloseProgress();
        void ShowFile(const std::u16string& path);
        // Handles the waiting messages; false when the user ended the operation.
        bool Pump();
        void AddDone(LONGLONG llBytes);
        // While the progress window is up it owns the message boxes, so they appear above it;
        // otherwise the caller's window does.
        HWND Owner() const { return m_hProgress ? m_hProgress : m_pOp->hwnd; }

        static LRESULT CALLBACK ProgressProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

        LPSHFILEOPSTRUCT m_pOp;
        bool m_bMove;
        // Set by the window procedure, by Pump and by the answers to questions, and not cleared
        // again. Run turns it into the final result.
        bool m_bCancelled = false;
        HWND m_hProgress = nullptr;
        // True only when this run disabled the owner, so that CloseProgress does not enable a
        // window its program had disabled before.
        bool m_bOwnerDisabled = false;
        // The sum of the source sizes as Plan found them; the files may change size before they
        // are copied.
        LONGLONG m_llTotal = 0;
        LONGLONG m_llDone = 0;
        std::u16string m_unsupported;   // the source that is no single file
    };

    // Checks the whole request before any file is touched: a wildcard in the last source stops the
    // operation before the first one is copied. It also settles each final destination and adds up
    // the bytes for the progress bar.
    DWORD CFileOperation::Plan(std::vector<Item>* pItems)
    {
        const std::vector<std::u16string> sources = ParseList(m_pOp->pFrom);
        const std::vector<std::u16string> targets = ParseList(m_pOp->pTo);
        const bool bMulti = (m_pOp->fFlags & FOF_MULTIDESTFILES) != 0;
        if (sources.empty() || targets.empty() || (bMulti && targets.size() != sources.size()) ||
            (!bMulti && targets.size() != 1))
            return ERROR_INVALID_PARAMETER;
        for (size_t i = 0; i < sources.size(); ++i)
        {
            const std::u16string& source = sources[i];
            if (source.find_first_of(u"*?") != std::u16string::npos || IsFolder(source))
            {
                m_unsupported = source;
                return ERROR_NOT_SUPPORTED;
            }
            // ParseList yields no empty entries, so target.back() below has a character to read.
            const std::u16string& target = bMulti ? targets[i] : targets[0];
            Item item{source, target};
            // A folder takes the file under its own name; so does a single destination given
            // for several files, or one ended by a separator.
            const bool bIntoFolder = IsFolder(target) || IsSeparator(target.back()) || (!bMulti && sources.size() > 1);
            // Sources "a.txt" and "b.txt" with the one target "D:\out" become "D:\out\a.txt" and
            // "D:\out\b.txt", even if "D:\out" does not exist yet; DoItem makes it later.
            if (bIntoFolder)
                item.destination = Join(target, NameOf(source));
            pItems->push_back(std::move(item));
            // A missing source is not refused here. DoItem reports it when its turn comes, after
            // the earlier files are done.
            m_llTotal += FileBytes(source);
        }
        return ERROR_SUCCESS;
    }

    int CFileOperation::Run()
    {
        // Both result fields are set before the first return, so the caller can read them after a
        // failure too.
        m_pOp->fAnyOperationsAborted = FALSE;
        m_pOp->hNameMappings = nullptr;
        if (m_pOp->wFunc != FO_COPY && m_pOp->wFunc != FO_MOVE)
            return ERROR_NOT_SUPPORTED;
        std::vector<Item> items;
        const DWORD dwPlan = Plan(&items);
        if (dwPlan != ERROR_SUCCESS)
        {
            // The source that Plan remembered is named in the message. A malformed list has no
            // single file to name, so only the code is returned.
            if (dwPlan == ERROR_NOT_SUPPORTED)
                ShowError(Item{m_unsupported, {}}, dwPlan);
            return static_cast<int>(dwPlan);
        }
        // Keeps the user from working in the owner while messages are being handled, with or
        // without a progress window.
        if (m_pOp->hwnd && IsWindowEnabled(m_pOp->hwnd))
        {
            EnableWindow(m_pOp->hwnd, FALSE);
            m_bOwnerDisabled = true;
        }
        if (!(m_pOp->fFlags & FOF_SILENT))
            OpenProgress();
        DWORD dwResult = ERROR_SUCCESS;
        for (const Item& item : items)
        {
            ShowFile(item.source);
            // Handling messages before each file lets a cancel take effect before the next one is
            // started.
            if (!Pump())
                break;
            dwResult = DoItem(item);
            if (dwResult != ERROR_SUCCESS)
            {
                if (dwResult != ERROR_CANCELLED)
                    ShowError(item, dwResult);
                break;
            }
        }
        // The loop may have ended at Pump with dwResult still at success from the file before, so
        // the flag decides the result.
        if (m_bCancelled)
        {
            m_pOp->fAnyOperationsAborted = TRUE;
            dwResult = ERROR_CANCELLED;
        }
        CloseProgress();
        return static_cast<int>(dwResult);
    }

    DWORD CFileOperation::DoItem(const Item& item)
    {
        const DWORD dwAttributes = GetFileAttributes(item.source.c_str());
        if (dwAttributes == INVALID_FILE_ATTRIBUTES)
            return ERROR_FILE_NOT_FOUND;
        const std::u16string folder = FolderOf(item.destination);
        // The folder comes first, because both the rename and the temporary file of a copy need it
        // to exist.
        if (!folder.empty() && !IsFolder(folder))
        {
            const DWORD dwFolder = MakeFolder(folder);
            if (dwFolder != ERROR_SUCCESS)
                return dwFolder;
        }
        if (Exists(item.destination))
        {
            // Plan already redirected targets that are folders, so this is typically a folder
            // bearing the file's own name, such as "D:\out\a.txt" being a directory.
            if (IsFolder(item.destination))
                return ERROR_ACCESS_DENIED;
            // Tested before the question, so the user is not asked about replacing a file with
            // itself.
            if (SameFile(item.source, item.destination))
                return ERROR_INVALID_PARAMETER;
            if (!(m_pOp->fFlags & FOF_NOCONFIRMATION))
            {
                const std::u16string text = u"This folder already contains a file named \"" +
                                            NameOf(item.destination) +
                                            u"\".\n\nDo you want to replace the existing file?";
                const int nAnswer = Ask(text, u"Confirm File Replace", MB_YESNOCANCEL | MB_ICONQUESTION);
                if (nAnswer == IDCANCEL)
                {
                    m_bCancelled = true;
                    return ERROR_CANCELLED;
                }
                // Any answer other than Yes keeps the existing file, and the operation goes on
                // with the next one.
                if (nAnswer != IDYES)
                {
                    // A skipped file counts as done, otherwise the bar could not reach its end.
                    AddDone(FileBytes(item.source));
                    return ERROR_SUCCESS;
                }
            }
        }
        if (m_bMove)
        {
            if (MoveFileEx(item.source.c_str(), item.destination.c_str(), MOVEFILE_REPLACE_EXISTING))
            {
                // A rename moves no pieces, so the whole size is added at once. It is read from
                // the destination because the source name is gone by now.
                AddDone(FileBytes(item.destination));
                return ERROR_SUCCESS;
            }
            const DWORD dwMove = GetLastError();
            // Only a move between file systems goes on to the copy below; any other failure would
            // not be cured by copying.
            if (dwMove != ERROR_NOT_SAME_DEVICE)
                return dwMove;
        }
        const DWORD dwCopy = CopyInPieces(item.source, item.destination);
        if (dwCopy != ERROR_SUCCESS || !m_bMove)
            return dwCopy;
        // The source is deleted only after the copy has replaced the destination. If the deletion
        // fails, both files remain and the error is returned.
        return DeleteFile(item.source.c_str()) ? ERROR_SUCCESS : GetLastError();
    }

    // The copy goes to a new file beside the destination, which replaces the destination only
    // once it is whole: a failure or a cancel leaves the destination as it was.
    DWORD CFileOperation::CopyInPieces(const std::u16string& source, const std::u16string& destination)
    {
        const std::u16string folder = FolderOf(destination);
        WCHAR szTemp[MAX_PATH] = {};
        // Being in the destination's folder keeps the final step a rename within one file system.
        // With 0 as the number, the call also creates the file, so every failure after this point
        // has to delete it.
        if (!GetTempFileName(folder.empty() ? u"." : folder.c_str(), u"cpy", 0, szTemp))
            return GetLastError();
        HANDLE hIn = CreateFile(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (hIn == INVALID_HANDLE_VALUE)
        {
            // Saved first, because the cleanup calls may change the thread's last error.
            const DWORD dwError = GetLastError();
            DeleteFile(szTemp);
            return dwError;
        }
        // The temporary file exists already, so it is opened with CREATE_ALWAYS, which empties it.
        HANDLE hOut = CreateFile(szTemp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (hOut == INVALID_HANDLE_VALUE)
        {
            const DWORD dwError = GetLastError();
            CloseHandle(hIn);
            DeleteFile(szTemp);
            return dwError;
        }
        std::unique_ptr<BYTE[]> buffer(new BYTE[g_dwPieceBytes]);
        DWORD dwResult = ERROR_SUCCESS;
        // With pieces of 1 MiB, a file of 2.5 MiB is read as 1048576, 1048576 and 524288 bytes,
        // and a fourth read of 0 ends the loop. An empty file ends at the first read and still
        // produces an empty destination.
        for (;;)
        {
            DWORD dwRead = 0;
            if (!ReadFile(hIn, buffer.get(), g_dwPieceBytes, &dwRead, nullptr))
            {
                dwResult = GetLastError();
                break;
            }
            if (dwRead == 0)
                break;
            DWORD dwWritten = 0;
            if (!WriteFile(hOut, buffer.get(), dwRead, &dwWritten, nullptr) || dwWritten != dwRead)
            {
                dwResult = GetLastError();
                // A write may succeed with fewer bytes than asked and set no error. It must not
                // count as success, so it is reported as a full disk.
                if (dwResult == ERROR_SUCCESS)
                    dwResult = ERROR_DISK_FULL;
                break;
            }
            AddDone(dwRead);
            // A cancel seen after the last piece also drops the copy, even though all its bytes
            // were written.
            if (!Pump())
            {
                dwResult = ERROR_CANCELLED;
                break;
            }
        }
        // Flushing brings out late write errors while the old destination is still untouched.
        if (dwResult == ERROR_SUCCESS && !FlushFileBuffers(hOut))
            dwResult = GetLastError();
        // hOut was opened without sharing, so it has to be closed before the file can be renamed.
        CloseHandle(hOut);
        CloseHandle(hIn);
        if (dwResult == ERROR_SUCCESS && !MoveFileEx(szTemp, destination.c_str(), MOVEFILE_REPLACE_EXISTING))
            dwResult = GetLastError();
        if (dwResult != ERROR_SUCCESS)
            DeleteFile(szTemp);
        return dwResult;
    }

    DWORD CFileOperation::MakeFolder(const std::u16string& folder)
    {
        if (!(m_pOp->fFlags & (FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION)))
        {
            const std::u16string text = u"The folder \"" + folder + u"\" does not exist.\n\nDo you want to create it?";
            if (Ask(text, u"Confirm Folder Create", MB_YESNO | MB_ICONQUESTION) != IDYES)
            {
                // Without the folder the file has nowhere to go, so a No here ends the whole
                // operation, unlike a No to replacing a file.
                m_bCancelled = true;
                return ERROR_CANCELLED;
            }
        }
        // Each missing folder of the path, outermost first.
        std::vector<std::u16string> missing;
        // For "D:\a\b\c" with only "D:\a" present, this collects "D:\a\b\c" and then "D:\a\b". The
        // loop below walks the list backwards, so each parent exists before its child.
        for (std::u16string f = folder; !f.empty() && !IsFolder(f); f = FolderOf(f))
        {
            // A bare drive such as "D:" cannot be created, so the climb stops there.
            if (f.size() == 2 && f[1] == u':')
                break;
            missing.push_back(f);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        {
            // The folder may have appeared since the check above, which serves just as well.
            if (!CreateDirectory(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
        }
        return ERROR_SUCCESS;
    }

    int CFileOperation::Ask(const std::u16string& text, LPCWSTR pszCaption, UINT uButtons)
    {
        return MessageBox(Owner(), text.c_str(), pszCaption, uButtons);
    }

    // A cancel is not reported here, since Run filters out ERROR_CANCELLED beforehand.
    void CFileOperation::ShowError(const Item& item, DWORD dwError)
    {
        if (m_pOp->fFlags & FOF_NOERRORUI)
            return;
        const std::u16string text =
            std::u16string(m_bMove ? u"Cannot move \"" : u"Cannot copy \"") + NameOf(item.source) + u"\": " +
            ReasonText(dwError);
        MessageBox(Owner(), text.c_str(), m_bMove ? u"Error Moving File" : u"Error Copying File", MB_OK | MB_ICONERROR);
    }

    void CFileOperation::OpenProgress()
    {
        // The static local registers the window class once per process; registering the same name
        // again would fail.
        static const ATOM s_atom = [] {
            InitCommonControls();
            WNDCLASS wc{};
            wc.lpfnWndProc = ProgressProc;
            wc.hInstance = GetModuleHandle(nullptr);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            wc.lpszClassName = kProgressClass;
            return RegisterClass(&wc);
        }();
        // Without a window the operation still runs, as the other methods test m_hProgress before
        // using it.
        if (!s_atom)
            return;
        constexpr int cx = 380;
        constexpr int cy = 140;
        RECT rcCentre{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (m_pOp->hwnd)
            GetWindowRect(m_pOp->hwnd, &rcCentre);
        // Centres the window on the owner, or on the screen if there is none: on 1920 x 1080 it
        // lands at 770, 470.
        const int x = (rcCentre.left + rcCentre.right - cx) / 2;
        const int y = (rcCentre.top + rcCentre.bottom - cy) / 2;
        LPCWSTR pszTitle = m_pOp->lpszProgressTitle && *m_pOp->lpszProgressTitle
                               ? m_pOp->lpszProgressTitle
                               : (m_bMove ? u"Moving..." : u"Copying...");
        m_hProgress = CreateWindowEx(0, kProgressClass, pszTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, cx, cy,
                                     m_pOp->hwnd, nullptr, GetModuleHandle(nullptr), nullptr);
        if (!m_hProgress)
            return;
        // Set only after creation, so messages sent while the window is being created find no
        // object; ProgressProc allows for that.
        SetWindowLongPtr(m_hProgress, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        RECT rc{};
        GetClientRect(m_hProgress, &rc);
        const int w = rc.right - 20;
        CreateWindowEx(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_ENDELLIPSIS, 10, 10, w, 18, m_hProgress,
                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILEOP_TEXT)), nullptr, nullptr);
        HWND hBar = CreateWindowEx(0, PROGRESS_CLASS, u"", WS_CHILD | WS_VISIBLE, 10, 36, w, 16, m_hProgress,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILEOP_PROGRESS)), nullptr, nullptr);
        SendMessage(hBar, PBM_SETRANGE32, 0, kProgressRange);
        // The button's identifier is IDCANCEL, which is what ProgressProc looks for in WM_COMMAND.
        CreateWindowEx(0, u"BUTTON", u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rc.right - 90,
                       rc.bottom - 34, 80, 24, m_hProgress, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)),
                       nullptr, nullptr);
        ShowWindow(m_hProgress, SW_SHOWNORMAL);
        UpdateWindow(m_hProgress);
    }

    // Can be called repeatedly, since each part resets its own state; both Run and the destructor
    // call it.
    void CFileOperation::CloseProgress()
    {
        if (m_bOwnerDisabled)
        {
            // The owner is enabled before the progress window goes, otherwise Windows could not
            // activate it and might bring another program's window forward.
            EnableWindow(m_pOp->hwnd, TRUE);
            m_bOwnerDisabled = false;
        }
        if (m_hProgress)
        {
            // Cuts the link first, so messages sent during destruction do not reach this object.
            SetWindowLongPtr(m_hProgress, GWLP_USERDATA, 0);
            DestroyWindow(m_hProgress);
            m_hProgress = nullptr;
        }
    }

    void CFileOperation::ShowFile(const std::u16string& path)
    {
        if (m_hProgress)
        {
            const std::u16string text = std::u16string(m_bMove ? u"Moving " : u"Copying ") + NameOf(path);
            SetDlgItemText(m_hProgress, IDC_FILEOP_TEXT, text.c_str());
        }
    }

    void CFileOperation::AddDone(LONGLONG llBytes)
    {
        m_llDone += llBytes;
        // When every source is empty the total is 0, and the division below must not happen.
        if (m_hProgress && m_llTotal > 0)
        {
            // Multiplying first keeps the fraction: 3 MiB of 12 MiB give 250, while dividing first
            // would give 0. The limit covers a file that grew after Plan measured it.
            const LONGLONG llPos = std::min<LONGLONG>(kProgressRange, m_llDone * kProgressRange / m_llTotal);
            SendDlgItemMessage(m_hProgress, IDC_FILEOP_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(llPos), 0);
        }
    }

    bool CFileOperation::Pump()
    {
        if (g_progressHook && m_hProgress)
            g_progressHook(m_hProgress);
        MSG msg;
        // Takes messages for all windows of this thread. The flag is tested each time round, so
        // the loop stops right after a dispatched cancel and leaves the rest in the queue.
        while (!m_bCancelled && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                // The program is ending: stop here and leave the quit to its loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                // The break is needed as well as the flag: this loop must not fetch the quit it
                // has just posted again.
                m_bCancelled = true;
                break;
            }
            // Only the progress window takes input while the operation runs.
            const bool bInput = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                                (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
            // Keyboard and mouse messages for other windows are dropped, not delayed, while
            // painting and timers still go through. Without a progress window nothing is dropped.
            if (bInput && m_hProgress && msg.hwnd != m_hProgress && !IsChild(m_hProgress, msg.hwnd))
                continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return !m_bCancelled;
    }

    // Only records the wish to cancel; the loops notice it through Pump. WM_CLOSE is not passed
    // on, because the default handling would destroy the window while m_hProgress still refers to
    // it.
    LRESULT CALLBACK CFileOperation::ProgressProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = reinterpret_cast<CFileOperation*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
        switch (uMsg)
        {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL && pThis)
                pThis->m_bCancelled = true;
            return 0;
        case WM_CLOSE:
            if (pThis)
                pThis->m_bCancelled = true;
            return 0;
        default:
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        }
    }
}

int SHFileOperation(LPSHFILEOPSTRUCT lpFileOp)
{
    if (!lpFileOp)
        return ERROR_INVALID_PARAMETER;
    // The operation lives on the stack and runs to its end here, so the caller's structure and
    // lists are needed only during this call.
    CFileOperation operation(lpFileOp);
    return operation.Run();
}

void SetFileOperationProgressHook(FileOperationProgressHook hook)
{
    g_progressHook = std::move(hook);
}

void SetFileOperationPieceBytes(DWORD dwBytes)
{
    g_dwPieceBytes = dwBytes ? dwBytes : kDefaultPieceBytes;
}
