/*
 * Carries out file operations through the platform's file calls and keeps one current folder, set
 * by SetFolder and used by GetFolder and EnumFiles. The operations that answer an HRESULT record a
 * failure as the audio file's last error and return the same code. OpenFile makes the wave file
 * object and opens it under the wave open lock. The free functions at the end reach the single
 * static instance and fold its results into booleans, so the recorded code is what tells their
 * callers the cause.
 */
#include "CDosFileSys.h"

#include "AudioFileResults.h"
#include "CAudEnumFiles.h"
#include "CLockedBlock.h"
#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "PathApi.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

#include <cstring>
#include <new>

namespace
{
    // Records and returns the code in one step, so that a failing branch stays a single return
    // statement.
    HRESULT FailWithLastError(HRESULT hr)
    {
        SetAudioFileLastError(hr);
        return hr;
    }

    // Copies a text with its terminator when it fits cch characters.
    bool CopyFitting(LPWSTR pszDest, int cch, LPCWSTR pszText, size_t cchText)
    {
        // The terminator counts too: a text of 3 characters needs cch of at least 4. A negative
        // cch is refused before the cast, which would turn it into a huge size.
        if (!pszDest || cch < 0 || cchText + 1 > static_cast<size_t>(cch))
            return false;
        std::memcpy(pszDest, pszText, cchText * sizeof(WCHAR));
        pszDest[cchText] = 0;
        return true;
    }
}

CDosFileSys::CDosFileSys(IUnknown* pOwner) : m_pOwner(pOwner)
{
    // What the destructor uses is made first, so that it outlives this object.
    GetFileIoLock();
    CLockedBlock touchRegistry;
    SetDiskCachePageSize(kWavePageSize);
    // For a path that does not fit, the call answers the size it needs, which is MAX_PATH or more,
    // and the buffer cannot be used; the folder is then left empty.
    if (GetCurrentDirectory(MAX_PATH, m_szFolder) >= MAX_PATH)
        m_szFolder[0] = 0;
}

CDosFileSys::~CDosFileSys()
{
    DiskCacheFree();
}

HRESULT CDosFileSys::QueryInterface(REFIID riid, void** ppv)
{
    // With an owner the owner answers for all interfaces; the two known below count only for an
    // object that stands alone.
    if (m_pOwner)
        return m_pOwner->QueryInterface(riid, ppv);
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, __uuidof(IUnknown)) && !IsEqualIID(riid, __uuidof(IFileSys)))
        return E_NOINTERFACE;
    *ppv = static_cast<IFileSys*>(this);
    // No reference is taken, because without an owner AddRef only answers 1.
    return S_OK;
}

ULONG CDosFileSys::AddRef()
{
    return m_pOwner ? m_pOwner->AddRef() : 1;
}

ULONG CDosFileSys::Release()
{
    return m_pOwner ? m_pOwner->Release() : 1;
}

CString CDosFileSys::VolumeRootOf(LPCWSTR pszPath)
{
    CString strPath = (pszPath && *pszPath) ? CString(pszPath) : CString(GetTransport()->GetDefaultFolder());
    if (strPath.GetLength() >= 2 && strPath[0] == u'\\' && strPath[1] == u'\\')
    {
        // Up to and including the fourth backslash: "\\server\share\".
        int nSlashes = 0;
        // For "\\srv\audio\a.wav" the backslashes stand at 0, 1, 5 and 11; the fourth ends the
        // root, so Left(12) gives "\\srv\audio\".
        for (int i = 0; i < strPath.GetLength(); ++i)
        {
            if (strPath[i] == u'\\' && ++nSlashes == 4)
                return strPath.Left(i + 1);
        }
        // Fewer than four backslashes, as in "\\srv\audio": the closing one is added.
        return strPath + u"\\";
    }
    return strPath.Left(3);
}

HRESULT CDosFileSys::GetFreeSpace(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree)
{
    if (!pullTotal || !pullFree)
        return FailWithLastError(E_INVALIDARG);
    *pullTotal = 0;
    *pullFree = 0;
    // Both results are already zero here, so a caller who ignores a failure reads no stale sizes.
    CString strRoot = VolumeRootOf(pszPath);
    ULARGE_INTEGER available, total, free;
    // The call also gives the space open to this user, which may be smaller under a quota; the
    // volume's whole free space is what gets returned.
    if (strRoot.IsEmpty() || !GetDiskFreeSpaceEx(strRoot, &available, &total, &free))
        return FailWithLastError(E_FAIL);
    *pullTotal = total.QuadPart;
    *pullFree = free.QuadPart;
    return S_OK;
}

HRESULT CDosFileSys::GetAudioFolder(LPWSTR pszBuffer, int cch)
{
    if (!pszBuffer || cch <= 0)
        return FailWithLastError(E_INVALIDARG);
    // A folder longer than cch - 1 characters is cut and still reported as success, unlike in
    // GetFolder, which refuses a small buffer.
    lstrcpyn(pszBuffer, GetTransport()->GetDefaultFolder(), cch);
    return S_OK;
}

HRESULT CDosFileSys::SetFolder(LPCWSTR pszPath)
{
    // The case is kept: on this system a name in upper case names another folder.
    if (!pszPath || wcslen(pszPath) >= MAX_PATH || !PathIsDirectory(pszPath))
        return FailWithLastError(E_FAIL);
    // The length was checked above, so nothing is cut. A closing backslash is kept or missing as
    // given; GetFolder evens that out.
    lstrcpyn(m_szFolder, pszPath, MAX_PATH);
    return S_OK;
}

HRESULT CDosFileSys::GetFolder(LPWSTR pszBuffer, int cch)
{
    size_t n = wcslen(m_szFolder);
    bool bSlash = n > 0 && m_szFolder[n - 1] == u'\\';
    // Room is needed for the text, a backslash if it has none, and the terminator: "C:\a" needs 4
    // + 1 + 1 = 6 characters, "C:\" needs 3 + 0 + 1 = 4.
    if (!pszBuffer || cch < 0 || n + (bSlash ? 0 : 1) + 1 > static_cast<size_t>(cch))
        return FailWithLastError(E_INVALIDARG);
    std::memcpy(pszBuffer, m_szFolder, n * sizeof(WCHAR));
    if (!bSlash)
        pszBuffer[n++] = u'\\';
    pszBuffer[n] = 0;
    return S_OK;
}

HRESULT CDosFileSys::EnumFiles(CAudEnumFiles** ppEnum)
{
    // The caller owns the enumerator and gives it back through ReleaseEnum, which deletes it.
    if (!ppEnum)
        return FailWithLastError(E_INVALIDARG);
    *ppEnum = new (std::nothrow) CAudEnumFiles(m_szFolder);
    return *ppEnum ? S_OK : FailWithLastError(E_OUTOFMEMORY);
}

HRESULT CDosFileSys::ReleaseEnum(CAudEnumFiles* pEnum)
{
    if (!pEnum)
        return FailWithLastError(E_INVALIDARG);
    delete pEnum;
    return S_OK;
}

int CDosFileSys::GetMaxPath()
{
    return MAX_PATH;
}

int CDosFileSys::GetMaxName()
{
    return 14;
}

HRESULT CDosFileSys::Remove(LPCWSTR pszPath)
{
    return pszPath && DeleteFile(pszPath) ? S_OK : FailWithLastError(E_FAIL);
}

HRESULT CDosFileSys::Rename(LPCWSTR pszOld, LPCWSTR pszNew)
{
    return pszOld && pszNew && MoveFile(pszOld, pszNew) ? S_OK : FailWithLastError(E_FAIL);
}

HRESULT CDosFileSys::GetFullPath(LPCWSTR pszName, LPWSTR pszBuffer, int cch)
{
    if (!pszName || !pszBuffer || cch <= 0)
        return FailWithLastError(E_FAIL);
    DWORD n = GetFullPathName(pszName, static_cast<DWORD>(cch), pszBuffer, nullptr);
    // Zero means failure; a buffer too small yields the needed size including the terminator, so a
    // value of cch or more means that no path was written.
    if (n == 0 || n >= static_cast<DWORD>(cch))
        return FailWithLastError(E_FAIL);
    return S_OK;
}

HRESULT CDosFileSys::SplitPath(LPCWSTR pszPath, LPWSTR pszFolder, int cchFolder, LPWSTR pszName, int cchName)
{
    if (!pszPath)
        return FailWithLastError(E_INVALIDARG);
    WCHAR szDrive[_MAX_DRIVE], szDir[_MAX_DIR], szName[_MAX_FNAME], szExt[_MAX_EXT];
    _wsplitpath(pszPath, szDrive, szDir, szName, szExt);
    // The directory part keeps its closing backslash: "C:\a\b.wav" splits into "C:\a\" and
    // "b.wav".
    CString strFolder = CString(szDrive) + szDir;
    CString strName = CString(szName) + szExt;
    // The folder is copied first, so it may already be written when the name turns out not to fit;
    // after a failure neither buffer counts.
    if (!CopyFitting(pszFolder, cchFolder, strFolder, strFolder.GetLength()) ||
        !CopyFitting(pszName, cchName, strName, strName.GetLength()))
        return FailWithLastError(E_INVALIDARG);
    return S_OK;
}

BOOL CDosFileSys::Exists(LPCWSTR pszPath)
{
    // A folder has attributes too, so it counts as existing just as a file does.
    return pszPath && GetFileAttributes(pszPath) != INVALID_FILE_ATTRIBUTES;
}

HRESULT CDosFileSys::OpenFile(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount, IFile** ppFile)
{
    if (ppFile)
        *ppFile = nullptr;
    if (nMode < 0 || nMode > 15 || !ppFile)
        return FailWithLastError(E_INVALIDARG);
    // Held until the return, so opening the file and giving it up after a failure both happen
    // under the lock.
    CCritSecLock lock(GetWaveOpenLock());
    auto* pFile = new (std::nothrow) CRiffWaveFile;
    if (!pFile)
        return FailWithLastError(E_OUTOFMEMORY);
    // This count goes to the caller on success; the failure branch gives it back.
    pFile->AddRef();
    HRESULT hr = pFile->Open(pszPath, nMode, nFrameBytes, lCount);
    if (FAILED(hr))
    {
        pFile->Release();
        return FailWithLastError(hr);
    }
    *ppFile = pFile;
    return S_OK;
}

IFileSys* GetFileSys()
{
    // The language makes a local static once, even when two threads make the first call together.
    static CDosFileSys s_fileSys;
    return &s_fileSys;
}

BOOL FileSysGetFreeSpace(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree)
{
    return SUCCEEDED(GetFileSys()->GetFreeSpace(pszPath, pullTotal, pullFree));
}

BOOL FileSysGetAudioFolder(LPWSTR pszBuffer, int cch)
{
    return SUCCEEDED(GetFileSys()->GetAudioFolder(pszBuffer, cch));
}

BOOL FileSysSetFolder(LPCWSTR pszPath)
{
    return SUCCEEDED(GetFileSys()->SetFolder(pszPath));
}

BOOL FileSysGetFolder(LPWSTR pszBuffer, int cch)
{
    return SUCCEEDED(GetFileSys()->GetFolder(pszBuffer, cch));
}

BOOL FileSysEnumFiles(CAudEnumFiles** ppEnum)
{
    return SUCCEEDED(GetFileSys()->EnumFiles(ppEnum));
}

BOOL FileSysReleaseEnum(CAudEnumFiles* pEnum)
{
    return SUCCEEDED(GetFileSys()->ReleaseEnum(pEnum));
}

int FileSysGetMaxPath()
{
    return GetFileSys()->GetMaxPath();
}

int FileSysGetMaxName()
{
    return GetFileSys()->GetMaxName();
}

BOOL FileSysRemove(LPCWSTR pszPath)
{
    return SUCCEEDED(GetFileSys()->Remove(pszPath));
}

BOOL FileSysRename(LPCWSTR pszOld, LPCWSTR pszNew)
{
    return SUCCEEDED(GetFileSys()->Rename(pszOld, pszNew));
}

BOOL FileSysGetFullPath(LPCWSTR pszName, LPWSTR pszBuffer, int cch)
{
    return SUCCEEDED(GetFileSys()->GetFullPath(pszName, pszBuffer, cch));
}

BOOL FileSysExists(LPCWSTR pszPath)
{
    // Exists already answers a BOOL, so it is passed on without the SUCCEEDED test of its
    // neighbours.
    return GetFileSys()->Exists(pszPath);
}
