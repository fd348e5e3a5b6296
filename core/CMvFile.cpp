#include "CMvFile.h"

#include "CFileStreamTOC.h"
#include "CProjMetrics.h"
#include "PathHelpers.h"
#include "ProjectFileHooks.h"
#include "ResStrings.h"

#include <algorithm>
#include <cstring>

namespace
{
    const BYTE kSignature[CMvFile::kSignatureSize] = {'Q', 'u', 'i', 'l', 'l', 'a', 'n', 'e', ' ', 'M',
                                                      'o', 'r', 'v', 'a', 'v', '2', 0x1A};
    const BYTE kOldSignature[CMvFile::kSignatureSize] = {'Q', 'u', 'i', 'l', 'l', 'a', 'n', 'e', ' ', 'M',
                                                         'v', ' ', 'F', 'i', 'l', 'e', 0x1A};

    HRESULT SerializeNested(CPersistArchive* pArchive, IPersistStreamInit* pObject)
    {
        if (!pObject)
            return E_UNEXPECTED;
        return pArchive->SerializeObject(pObject);
    }

    // Closes the file and removes it, ignoring errors (the save failed already).
    void Discard(CFile& file, LPCWSTR pszPath)
    {
        file.Abort();
        DeleteFile(pszPath);
    }

    // The folder of a path (its root kept: "C:\", "\", "/"; "." for a bare name) and its file
    // name. Both separators count, whatever form the path has.
    void SplitPath(const CString& strPath, CString* pFolder, CString* pName)
    {
        const int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
        if (nSlash < 0)
        {
            const int nColon = strPath.Find(u':');
            *pFolder = nColon == 1 ? strPath.Left(2) : CString(u".");
            *pName = nColon == 1 ? strPath.Mid(2) : strPath;
            return;
        }
        *pName = strPath.Mid(nSlash + 1);
        // The root keeps its separator; any other folder loses it.
        const bool bRoot = nSlash == 0 || (nSlash == 2 && strPath[1] == u':');
        *pFolder = strPath.Left(bRoot ? nSlash + 1 : nSlash);
    }

    CString JoinPath(const CString& strFolder, const CString& strName)
    {
        CString strPath(strFolder);
        const WCHAR chLast = strPath.IsEmpty() ? 0 : strPath[strPath.GetLength() - 1];
        if (chLast != u'\\' && chLast != u'/' && chLast != u':')
            strPath += u"\\";
        return strPath + strName;
    }

    // The temporary files of saves of a project are "~<name>.<hex>.tmp" beside it. A save holds
    // an exclusive lock on its file while it lives; one that nobody holds was left by a save that
    // was killed, and goes.
    const WCHAR kTempSuffix[] = u".tmp";

    BOOL LockTemp(HANDLE hFile)
    {
        OVERLAPPED range = {};
        return LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range);
    }

    void RemoveStaleTemps(const CString& strFolder, const CString& strName)
    {
        const CString strPrefix = CString(u"~") + strName + u".";
        WIN32_FIND_DATA data = {};
        HANDLE hFind = FindFirstFile(JoinPath(strFolder, strPrefix + u"*" + kTempSuffix), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            return;
        do
        {
            const CString strFound(data.cFileName);
            // The search ignores case; the project's own temporary files match exactly.
            if (strFound.Left(strPrefix.GetLength()) != strPrefix || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            const CString strTemp = JoinPath(strFolder, strFound);
            HANDLE hTemp = CreateFile(strTemp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hTemp == INVALID_HANDLE_VALUE)
                continue;   // in use by a save of this process
            if (LockTemp(hTemp))
                DeleteFile(strTemp);
            CloseHandle(hTemp);
        } while (FindNextFile(hFind, &data));
        FindClose(hFind);
    }

    // A new temporary file for a save of the project, created, open and locked.
    HANDLE CreateTemp(const CString& strFolder, const CString& strName, CString* pPath)
    {
        DWORD dwSeed = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ GetCurrentThreadId();
        for (DWORD dwTry = 0; dwTry < 0x10000; ++dwTry)
        {
            CString strUnique;
            strUnique.Format(u"%04X", static_cast<unsigned>((dwSeed + dwTry) & 0xFFFF));
            const CString strPath = JoinPath(strFolder, CString(u"~") + strName + u"." + strUnique + kTempSuffix);
            HANDLE hFile = CreateFile(strPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile != INVALID_HANDLE_VALUE)
            {
                if (!LockTemp(hFile))
                {
                    CloseHandle(hFile);
                    DeleteFile(strPath);
                    continue;
                }
                *pPath = strPath;
                return hFile;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
}

CMidiDoc* CMvFile::s_pDocument = nullptr;

CMvFile::CMvFile(CMidiDoc* pDocument, LPCWSTR pszPath) : CJovPersistObject(0, kClassId), m_strPath(pszPath ? pszPath : u"")
{
    s_pDocument = pDocument;
    GetProjectFileHooks().pfnSetGroovePersistMode(1);
}

void CMvFile::InitHeaderStrings()
{
    m_strProjectType = LoadResString(16801);
    if (m_strProjectType.IsEmpty())
        m_strProjectType = u"Quillane Mv Project";
    GetVersionInfoString(nullptr, u"FileVersion", m_strProgramVersion);
}

HRESULT CMvFile::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (!s_pDocument)
        return E_UNEXPECTED;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;

    HRESULT hr;
    if (pArchive->IsSaving())
    {
        BYTE signature[kSignatureSize];
        std::memcpy(signature, kSignature, kSignatureSize);
        hr = pArchive->SerializeBytes(kSignatureSize, signature);
        if (FAILED(hr))
            return hr;
    }
    else
    {
        BYTE signature[kSignatureSize] = {};
        hr = pArchive->SerializeBytes(kSignatureSize, signature);
        if (FAILED(hr))
            return hr;
        if (std::memcmp(signature, kSignature, kSignatureSize) != 0 &&
            std::memcmp(signature, kOldSignature, kSignatureSize) != 0)
            return E_FAIL;
    }
    hr = pArchive->SerializeString(&m_strProjectType);
    if (SUCCEEDED(hr))
        hr = pArchive->SerializeString(&m_strProgramVersion);
    if (FAILED(hr))
        return hr;

    CProjMetrics* pMetrics = CProjMetrics::GetInstance();
    if (!pMetrics)
        return E_OUTOFMEMORY;
    pMetrics->SetProjectPath(m_strPath);
    hr = pMetrics->Capture(s_pDocument);
    if (FAILED(hr))
        return hr;
    hr = pArchive->SerializeObject(pMetrics->AsPersistStreamInit());
    if (FAILED(hr))
        return hr;
    hr = pMetrics->ApplyAudioFolder(s_pDocument);
    if (FAILED(hr))
        return hr;

    const ProjectFileHooks& hooks = GetProjectFileHooks();
    hr = SerializeNested(pArchive, hooks.pfnGetDocumentPersist(s_pDocument));
    if (FAILED(hr))
        return hr;
    return SerializeNested(pArchive, hooks.pfnGetTransportPersist());
}

HRESULT CMvFile::SaveToFile(IPersistStreamInit* pLayout)
{
    return SaveReplacing(m_strPath, [this, pLayout](CFile* pFile) { return SaveToOpenFile(pFile, pLayout); });
}

HRESULT CMvFile::SaveToOpenFile(CFile* pFile, IPersistStreamInit* pLayout)
{
    if (!pFile)
        return E_POINTER;
    CFileStreamTOC stream(pFile, TRUE, 0, nullptr);
    // The file is written in a few large pieces, at the end or as they fill up; Commit answers
    // for every one of them.
    stream.EnableWriteBehind();
    HRESULT hr = stream.WriteHeader();
    if (SUCCEEDED(hr))
    {
        CPersistArchive archive(&stream, TRUE, 1);
        hr = PersistData(MakePersistTag(kClassId, 0), &archive);
        if (SUCCEEDED(hr) && pLayout)
            hr = archive.SerializeObject(pLayout);
    }
    if (SUCCEEDED(hr))
        hr = stream.WriteTOCAndHeader();
    if (SUCCEEDED(hr))
        hr = stream.Commit(STGC_DEFAULT);
    return hr;
}

HRESULT CMvFile::SaveReplacing(LPCWSTR pszPath, const std::function<HRESULT(CFile*)>& fnWrite)
{
    const CString strPath(pszPath ? pszPath : u"");
    if (strPath.IsEmpty())
        return E_INVALIDARG;
    // The temporary file lies beside the target, whatever form the path has, so that the
    // rename never crosses file systems; what killed saves of this file left there goes first.
    CString strFolder;
    CString strName;
    SplitPath(strPath, &strFolder, &strName);
    if (strName.IsEmpty())
        return E_INVALIDARG;
    RemoveStaleTemps(strFolder, strName);
    CString strTemp;
    HANDLE hTemp = CreateTemp(strFolder, strName, &strTemp);
    if (hTemp == INVALID_HANDLE_VALUE)
    {
        const DWORD dwError = GetLastError();
        return dwError == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : HRESULT_FROM_WIN32(dwError ? dwError : ERROR_WRITE_FAULT);
    }
    const LPCWSTR szTemp = strTemp;
    // The file closes (and its lock goes) only after the rename. It names the file it becomes.
    CFile file(hTemp);
    file.SetFilePath(strPath);

    HRESULT hr = fnWrite(&file);
    if (FAILED(hr))
    {
        Discard(file, szTemp);
        return hr;
    }
    try
    {
        file.Flush();
    }
    catch (CFileException* pError)
    {
        const bool bFull = pError->m_cause == CFileException::diskFull;
        pError->Delete();
        Discard(file, szTemp);
        return bFull ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    }
    catch (CException* pError)
    {
        pError->Delete();
        Discard(file, szTemp);
        return STG_E_WRITEFAULT;
    }
    if (!MoveFileEx(szTemp, strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        const DWORD dwError = GetLastError();
        Discard(file, szTemp);
        return HRESULT_FROM_WIN32(dwError ? dwError : ERROR_WRITE_FAULT);
    }
    file.Abort();
    return S_OK;
}

HRESULT CMvFile::SaveStreamReplacing(LPCWSTR pszPath, const std::function<HRESULT(IStream*)>& fnWrite, BOOL* pbCreated)
{
    if (pbCreated)
        *pbCreated = FALSE;
    return SaveReplacing(pszPath, [&fnWrite, pbCreated](CFile* pFile) {
        if (pbCreated)
            *pbCreated = TRUE;
        CFileStream stream(pFile);
        stream.EnableWriteBehind();
        HRESULT hr = fnWrite(&stream);
        // Commit answers for every write that reached the file, the last ones among them.
        const HRESULT hrCommit = stream.Commit(STGC_DEFAULT);
        return FAILED(hr) ? hr : hrCommit;
    });
}

HRESULT CMvFile::LoadFromFile(IPersistStreamInit* pLayout)
{
    CFile file;
    CFileException error;
    if (!file.Open(m_strPath, CFile::modeRead | CFile::shareDenyWrite, &error))
        return error.m_lOsError > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(error.m_lOsError)) : STG_E_FILENOTFOUND;
    return LoadFromOpenFile(&file, pLayout);
}

HRESULT CMvFile::LoadFromOpenFile(CFile* pFile, IPersistStreamInit* pLayout)
{
    if (!pFile)
        return E_POINTER;
    CFileStreamTOC stream(pFile, FALSE, 0, nullptr);
    // Nothing else uses the file until the load is over.
    stream.EnableReadAhead();
    HRESULT hr = stream.ReadHeaderAndTOC();
    if (FAILED(hr))
        return hr;
    CPersistArchive archive(&stream, FALSE, 1);
    hr = PersistData(MakePersistTag(kClassId, 0), &archive);
    if (SUCCEEDED(hr) && pLayout)
        hr = archive.SerializeObject(pLayout);
    return hr;
}
