#include "CFileStream.h"

#include "ComApi.h"

#include <algorithm>
#include <cstring>
#include <new>

CFileStream::~CFileStream()
{
    Settle();
}

CFile* CFileStream::GetFile()
{
    Settle();
    return m_pFile;
}

BOOL CFileStream::Settle()
{
    if (m_cbAhead == 0 || !m_pFile)
        return TRUE;
    const ULONGLONG ullPos = m_ullAheadStart + m_cbUsed;
    const ULONGLONG ullFile = m_ullAheadStart + m_cbAhead;
    m_cbAhead = 0;
    m_cbUsed = 0;
    if (ullPos == ullFile)
        return TRUE;
    try
    {
        m_pFile->Seek(static_cast<LONGLONG>(ullPos), CFile::begin);
    }
    catch (CException* pError)
    {
        pError->Delete();
        return FALSE;
    }
    return TRUE;
}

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
    BYTE* pOut = static_cast<BYTE*>(pv);
    ULONG cbDone = 0;
    try
    {
        while (cbDone < cb)
        {
            if (m_cbUsed < m_cbAhead)
            {
                const size_t n = std::min<size_t>(m_cbAhead - m_cbUsed, cb - cbDone);
                std::memcpy(pOut + cbDone, m_ahead.data() + m_cbUsed, n);
                m_cbUsed += n;
                cbDone += static_cast<ULONG>(n);
                continue;
            }
            // The block is used up: the file stands at the stream's position.
            if (!m_bReadAhead)
            {
                cbDone += m_pFile->Read(pOut + cbDone, cb - cbDone);
                break;
            }
            const ULONGLONG ullPos = m_cbAhead ? m_ullAheadStart + m_cbAhead : m_pFile->GetPosition();
            m_cbAhead = 0;
            m_cbUsed = 0;
            if (cb - cbDone >= kReadAhead)
            {
                cbDone += m_pFile->Read(pOut + cbDone, cb - cbDone);
                break;
            }
            if (m_ahead.empty())
                m_ahead.resize(kReadAhead);
            const UINT n = m_pFile->Read(m_ahead.data(), static_cast<UINT>(kReadAhead));
            if (n == 0)
                break;
            m_ullAheadStart = ullPos;
            m_cbAhead = n;
        }
    }
    catch (CException* pError)
    {
        pError->Delete();
        // The file's position after a failed read is unknown; the bytes already read are not
        // counted as read, as the failure is the result.
        m_cbAhead = 0;
        m_cbUsed = 0;
        return E_UNEXPECTED;
    }
    catch (const std::bad_alloc&)
    {
        Settle();
        return E_OUTOFMEMORY;
    }
    if (pcbRead)
        *pcbRead = cbDone;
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
    if (!Settle())
        return E_FAIL;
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
    if (m_cbAhead != 0 && nFrom != CFile::end)
    {
        // Inside the read-ahead block (its end included) the stream moves in memory only.
        const ULONGLONG ullBase = nFrom == CFile::begin ? 0 : m_ullAheadStart + m_cbUsed;
        const ULONGLONG ullTarget = ullBase + static_cast<ULONGLONG>(dlibMove.QuadPart);
        const bool bForward = dlibMove.QuadPart >= 0;
        if ((bForward ? ullTarget >= ullBase : ullTarget < ullBase) && ullTarget >= m_ullAheadStart &&
            ullTarget <= m_ullAheadStart + m_cbAhead)
        {
            m_cbUsed = static_cast<size_t>(ullTarget - m_ullAheadStart);
            if (plibNewPosition)
                plibNewPosition->QuadPart = ullTarget;
            return S_OK;
        }
    }
    if (!Settle())
        return E_UNEXPECTED;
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
