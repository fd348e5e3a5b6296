/*
 * Gives derived streams their shared IUnknown, copying and default answers. CopyTo drives the
 * derived class's Read and the target's Write through a stack buffer, moving this stream's
 * position as it goes.
 */
#include "CStreamBase.h"

#include <algorithm>

HRESULT CStreamBase::QueryInterface(REFIID riid, void** ppv)
{
    // A null ppv falls through to the base, which answers E_POINTER.
    if (ppv != nullptr && riid == IID_ISequentialStream)
    {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    return CSimpleUnknown<IStream>::QueryInterface(riid, ppv);
}

HRESULT CStreamBase::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten)
{
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    BYTE buffer[16384];
    ULONGLONG left = cb.QuadPart;
    while (left > 0)
    {
        ULONG read = 0, written = 0;
        // A request for 40000 bytes is read as 16384, 16384 and 7232.
        HRESULT hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer)), &read);
        if (FAILED(hr))
            return hr;
        // The source ending early is success; the counters tell how much was moved.
        if (read == 0)
            break;
        if (pcbRead)
            pcbRead->QuadPart += read;
        hr = pstm->Write(buffer, read, &written);
        // Counted before the failure check, so a partial write is still reported.
        if (pcbWritten)
            pcbWritten->QuadPart += written;
        if (FAILED(hr))
            return hr;
        left -= read;
    }
    return S_OK;
}

HRESULT CStreamBase::Revert()
{
    return S_OK;
}

HRESULT CStreamBase::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT CStreamBase::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}
