#include "CMvFile.h"

#include "CFileStreamTOC.h"
#include "CProjMetrics.h"
#include "PathHelpers.h"
#include "ProjectFileHooks.h"
#include "ResStrings.h"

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
    if (m_strPath.IsEmpty())
        return E_INVALIDARG;
    CString strFolder(m_strPath);
    PathRemoveFileSpecCStr(&strFolder);
    if (strFolder.IsEmpty())
        strFolder = u".";
    WCHAR szTemp[MAX_PATH + 1] = {};
    if (!GetTempFileName(strFolder, u"mvp", 0, szTemp))
        return HRESULT_FROM_WIN32(GetLastError());

    CFile file;
    CFileException error;
    if (!file.Open(szTemp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &error))
    {
        DeleteFile(szTemp);
        return error.m_cause == CFileException::diskFull ? STG_E_MEDIUMFULL : E_FAIL;
    }

    HRESULT hr;
    {
        CFileStreamTOC stream(&file, TRUE, 0, nullptr);
        hr = stream.WriteHeader();
        if (SUCCEEDED(hr))
        {
            CPersistArchive archive(&stream, TRUE, 1);
            hr = PersistData(MakePersistTag(kClassId, 0), &archive);
            if (SUCCEEDED(hr) && pLayout)
                hr = archive.SerializeObject(pLayout);
        }
        if (SUCCEEDED(hr))
            hr = stream.WriteTOCAndHeader();
    }
    if (FAILED(hr))
    {
        Discard(file, szTemp);
        return hr;
    }
    try
    {
        file.Flush();
        file.Close();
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
    if (!MoveFileEx(szTemp, m_strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        const DWORD dwError = GetLastError();
        DeleteFile(szTemp);
        return HRESULT_FROM_WIN32(dwError ? dwError : ERROR_WRITE_FAULT);
    }
    return S_OK;
}

HRESULT CMvFile::LoadFromFile(IPersistStreamInit* pLayout)
{
    CFile file;
    CFileException error;
    if (!file.Open(m_strPath, CFile::modeRead | CFile::shareDenyWrite, &error))
        return error.m_lOsError > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(error.m_lOsError)) : STG_E_FILENOTFOUND;
    CFileStreamTOC stream(&file, FALSE, 0, nullptr);
    HRESULT hr = stream.ReadHeaderAndTOC();
    if (FAILED(hr))
        return hr;
    CPersistArchive archive(&stream, FALSE, 1);
    hr = PersistData(MakePersistTag(kClassId, 0), &archive);
    if (SUCCEEDED(hr) && pLayout)
        hr = archive.SerializeObject(pLayout);
    return hr;
}
