/*
 * Answers the question of what to do about a file that cannot be found, and hands back the path to
 * use instead. Resolve first looks beside the file located last and repeats that action without
 * asking; if nothing is there, it runs the dialog and acts on its result. Both routes use
 * MoveOrCopyToAudioFolder for the file operation, and write the source path into the caller's
 * buffer before it, so a failed operation still leaves a usable path. The path and action located
 * last are shared by all calls, and a new batch clears them.
 */
#include "CMissingFileHandler.h"

#include "CMissingAudioDlg.h"
#include "FileApi.h"
#include "IAudDocument.h"
#include "ShellFileOperation.h"

#include <string>

namespace
{
CMissingFileHandler* g_pHandler = nullptr;
CString g_strLastLocated;   // the path located last; empty at first and after a failure
// Goes with g_strLastLocated. An in-place answer is not stored here, so the values seen are none,
// move, copy or reference.
int g_nLastAction = CMissingAudioDlg::kActionNone;

CString HandlerFolderOf(const CString& path)
{
    const int nSlash = path.ReverseFind(u'\\');
    return nSlash < 0 ? CString() : path.Left(nSlash);
}

CString HandlerNameOf(const CString& path)
{
    return path.Mid(path.ReverseFind(u'\\') + 1);
}

// A name of a file in a folder: not empty, no folder in it, neither "." nor "..".
bool IsPlainFileName(const CString& name)
{
    // HandlerNameOf has already cut at the last backslash, so in practice this catches forward
    // slashes, dot names, and the empty name left by a path that ends in a backslash.
    return !name.IsEmpty() && name.FindOneOf(u"\\/") < 0 && name != u"." && name != u"..";
}

bool IsRegularFile(const CString& path)
{
    const DWORD dwAttributes = ::GetFileAttributes(path);
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           !(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The text into the caller's MAX_PATH buffer; false (the buffer untouched) when it does not fit.
bool CopyOut(const CString& text, LPWSTR pszPath)
{
    // The terminator needs a place too: with MAX_PATH at 260, the longest text that fits has 259
    // characters.
    if (text.GetLength() >= MAX_PATH)
        return false;
    std::char_traits<WCHAR>::copy(pszPath, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
    return true;
}

HWND MainWindow()
{
    CWnd* pMain = AfxGetMainWnd();
    return pMain ? pMain->GetSafeHwnd() : nullptr;
}
}  // namespace

CMissingFileHandler* CMissingFileHandler::GetMissingFileHandler()
{
    if (!g_pHandler)
    {
        g_pHandler = new CMissingFileHandler;
        SetMissingFileHandler(g_pHandler);
    }
    return g_pHandler;
}

void CMissingFileHandler::FreeMissingFileHandler()
{
    if (!g_pHandler)
        return;
    // The handler is uninstalled only if it is still the installed one, so a different one stays
    // in place. This comes before the delete, which would otherwise leave the installed pointer
    // dangling.
    if (::GetMissingFileHandler() == g_pHandler)
        SetMissingFileHandler(nullptr);
    delete g_pHandler;
    g_pHandler = nullptr;
}

const CString& CMissingFileHandler::GetLastLocatedPath()
{
    return g_strLastLocated;
}

int CMissingFileHandler::GetLastAction()
{
    return g_nLastAction;
}

HRESULT CMissingFileHandler::MoveOrCopyToAudioFolder(const CString& strSource, const CString& strAudioFolder, BOOL bMove,
                                                     CString* pNewPath)
{
    if (!pNewPath)
        return E_POINTER;
    const LPCWSTR pszTitle = bMove ? u"Move File" : u"Copy File";
    CString folder = strAudioFolder;
    // Ends the folder with one backslash, so that "D:\Song\Audio" and "D:\Song\Audio\" give the
    // same destination.
    if (!folder.IsEmpty() && folder.Right(1) != u"\\")
        folder += u'\\';
    const CString dest = folder + HandlerNameOf(strSource);
    // The file is already in the audio folder. This has to come before the check for an existing
    // destination, which would take the file for a clash with itself.
    if (!folder.IsEmpty() && dest.CompareNoCase(strSource) == 0)
    {
        *pNewPath = strSource;
        return S_OK;
    }
    // Every failure from here on ends in this message and E_FAIL, with *pNewPath left unset.
    auto fail = [&] {
        CString text;
        text.Format(u"%s to '%s' failed. File will be used in-place.", pszTitle, static_cast<LPCWSTR>(dest));
        ::MessageBox(nullptr, text, pszTitle, MB_ICONWARNING | MB_OK);
        return E_FAIL;
    };
    // No audio folder, a source that is no file, a destination too long to name, or another
    // file of that name in the folder (never replaced).
    if (folder.IsEmpty() || !IsRegularFile(strSource) || dest.GetLength() >= MAX_PATH ||
        ::GetFileAttributes(dest) != INVALID_FILE_ATTRIBUTES)
        return fail();
    const CString folderPath = folder.Left(folder.GetLength() - 1);
    const DWORD dwFolder = ::GetFileAttributes(folderPath);
    if (dwFolder == INVALID_FILE_ATTRIBUTES)
    {
        // CreateDirectory makes only the last folder of the path, so a missing parent folder
        // counts as a failure.
        if (!::CreateDirectory(folderPath, nullptr))
            return fail();
    }
    else if (!(dwFolder & FILE_ATTRIBUTE_DIRECTORY))
    {
        return fail();
    }
    // The lists end with a second NUL.
    std::u16string from(strSource.GetString());
    // c_str() supplies one terminator and this adds the other. Without it the shell would read on
    // past the string in search of further names.
    from.push_back(0);
    std::u16string to(dest.GetString());
    to.push_back(0);
    SHFILEOPSTRUCT op{};
    op.hwnd = MainWindow();
    op.wFunc = bMove ? FO_MOVE : FO_COPY;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    // The shell's own error windows are turned off because fail() reports the error.
    op.fFlags = FOF_NOERRORUI | FOF_NOCONFIRMMKDIR | FOF_SIMPLEPROGRESS;
    op.lpszProgressTitle = pszTitle;
    // An operation the user cancels can still return 0, so the aborted flag is tested as well.
    if (SHFileOperation(&op) != 0 || op.fAnyOperationsAborted)
        return fail();
    const DWORD dwAttributes = ::GetFileAttributes(dest);
    // A copy keeps the read-only attribute of its source, for instance of a file from a CD; it is
    // removed so that the project's own file can be written.
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributes(dest, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
    *pNewPath = dest;
    return S_OK;
}

// pszPath brings the missing path in and takes the path to use out, so it must have room for
// MAX_PATH characters. *pnAnswer becomes 0 for moved or copied, 1 for skip, 2 for skip all, 3 for
// used where it is and 4 for found where expected. Skipping returns S_FALSE; E_FAIL with answer 3
// means the operation failed and pszPath holds the source.
HRESULT CMissingFileHandler::Resolve(IAudDocument* pDocument, LPWSTR pszPath, int* pnAnswer, BOOL bNewBatch)
{
    if (!pszPath || !pnAnswer)
        return E_POINTER;
    *pnAnswer = 1;
    if (bNewBatch)
    {
        g_strLastLocated.Empty();
        g_nLastAction = CMissingAudioDlg::kActionNone;
    }
    const CString missing(pszPath);
    // Without a document or an audio folder this is empty, which makes any move or copy fail with
    // its message; references still work.
    const CString audioFolder(pDocument && pDocument->GetAudioFolder() ? pDocument->GetAudioFolder() : u"");
    const CString name = HandlerNameOf(missing);

    // Next to the file located last, with the same action: only a plain name of an existing
    // regular file (a project never makes this move or copy a folder).
    if (!g_strLastLocated.IsEmpty() && g_nLastAction != CMissingAudioDlg::kActionNone && IsPlainFileName(name))
    {
        // If D:\Takes\kick.wav was located last and C:\Song\snare.wav is now missing, the
        // candidate is D:\Takes\snare.wav.
        const CString candidate = HandlerFolderOf(g_strLastLocated) + u"\\" + name;
        // The length test here guarantees that the CopyOut below succeeds, which is why its result
        // is not checked.
        if (IsRegularFile(candidate) && candidate.GetLength() < MAX_PATH)
        {
            CopyOut(candidate, pszPath);
            if (g_nLastAction == CMissingAudioDlg::kActionReference)
            {
                *pnAnswer = 3;
                g_strLastLocated = candidate;
                return S_OK;
            }
            CString newPath;
            if (SUCCEEDED(MoveOrCopyToAudioFolder(candidate, audioFolder, g_nLastAction == CMissingAudioDlg::kActionMove, &newPath)) &&
                CopyOut(newPath, pszPath))
            {
                *pnAnswer = 0;
                // The source is remembered, not the new path, so that the next missing file is
                // again looked for in the folder the user picked.
                g_strLastLocated = candidate;
                return S_OK;
            }
            *pnAnswer = 3;
            // Forgetting the path makes the next question open the dialog instead of repeating an
            // action that has just failed.
            g_strLastLocated.Empty();
            return E_FAIL;
        }
    }

    CMissingAudioDlg dlg(missing, audioFolder, AfxGetMainWnd());
    const INT_PTR nResult = dlg.DoModal();
    if (nResult == IDOK && dlg.GetEnding() == CMissingAudioDlg::kEndAccepted)
    {
        const CString chosen = dlg.GetPathName();
        // An accepted path too long for the buffer falls through to the end and is answered as a
        // plain skip.
        if (!chosen.IsEmpty() && CopyOut(chosen, pszPath))
        {
            const int nAction = dlg.GetAction();
            // Nothing is remembered here; a path and action located earlier stay in force.
            if (nAction == CMissingAudioDlg::kActionInPlace)
            {
                *pnAnswer = 4;
                return S_OK;
            }
            // An accepted file with no radio button checked is treated as a reference.
            if (nAction != CMissingAudioDlg::kActionMove && nAction != CMissingAudioDlg::kActionCopy)
            {
                *pnAnswer = 3;
                g_strLastLocated = chosen;
                g_nLastAction = CMissingAudioDlg::kActionReference;
                return S_OK;
            }
            *pnAnswer = 0;
            CWaitCursor wait;
            CString newPath;
            if (SUCCEEDED(MoveOrCopyToAudioFolder(chosen, audioFolder, nAction == CMissingAudioDlg::kActionMove, &newPath)) &&
                CopyOut(newPath, pszPath))
            {
                g_strLastLocated = chosen;
                g_nLastAction = nAction;
                return S_OK;
            }
            g_strLastLocated.Empty();
            g_nLastAction = CMissingAudioDlg::kActionNone;
            *pnAnswer = 3;
            return E_FAIL;
        }
    }
    *pnAnswer = dlg.GetEnding() == CMissingAudioDlg::kEndSkipAll ? 2 : 1;
    return S_FALSE;
}
