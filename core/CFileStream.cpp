#include "CFileStream.h"

#include "ComApi.h"

#include <cstring>

HRESULT CFileStream::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IStream)
    {
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    try
    {
        const UINT n = m_pFile->Read(pv, cb);
        if (pcbRead)
            *pcbRead = n;
    }
    catch (CException* pError)
    {
        pError->Delete();
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT CFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    try
    {
        m_pFile->Write(pv, cb);
    }
    catch (CFileException* pError)
    {
        const bool bFull = pError->m_cause == CFileException::diskFull;
        pError->Delete();
        return bFull ? STG_E_MEDIUMFULL : E_FAIL;
    }
    catch (CException* pError)
    {
        pError->Delete();
        return E_FAIL;
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    if (!m_pFile)
        return E_UNEXPECTED;
    UINT nFrom;
    switch (dwOrigin)
    {
    case STREAM_SEEK_SET:
        nFrom = CFile::begin;
        break;
    case STREAM_SEEK_CUR:
        nFrom = CFile::current;
        break;
    case STREAM_SEEK_END:
        nFrom = CFile::end;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    try
    {
        const ULONGLONG ullPos = m_pFile->Seek(dlibMove.QuadPart, nFrom);
        if (plibNewPosition)
            plibNewPosition->QuadPart = ullPos;
    }
    catch (CException* pError)
    {
        pError->Delete();
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT CFileStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    if (!m_pFile)
        return E_UNEXPECTED;
    if (!(grfStatFlag & STATFLAG_NONAME))
    {
        static const WCHAR kName[] = u"FileStream";
        auto* pName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(kName)));
        if (!pName)
            return E_OUTOFMEMORY;
        std::memcpy(pName, kName, sizeof(kName));
        pstatstg->pwcsName = pName;
    }
    pstatstg->type = STGTY_STREAM;
    try
    {
        pstatstg->cbSize.QuadPart = m_pFile->GetLength();
    }
    catch (CException* pError)
    {
        pError->Delete();
        if (pstatstg->pwcsName)
            CoTaskMemFree(pstatstg->pwcsName);
        pstatstg->pwcsName = nullptr;
        return E_UNEXPECTED;
    }
    return S_OK;
}
