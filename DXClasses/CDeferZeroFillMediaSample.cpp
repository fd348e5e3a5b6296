/*
 * Lets a writer mark a buffer as silent without touching its memory: the silence is written by the
 * first GetPointer, and by none if the holder goes through GetPointerNoFill. The flag belongs to
 * one use of the sample.
 */
#include "CDeferZeroFillMediaSample.h"

#include "MixUtils.h"

CDeferZeroFillMediaSample::CDeferZeroFillMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr,
                                                     LPBYTE pBuffer, LONG length, ULONG index)
    : CMediaSample(pName, pAllocator, phr, pBuffer, length), m_index(index), m_pSlot(pBuffer), m_cbSlot(length)
{
}

HRESULT CDeferZeroFillMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IDeferZeroFill)
    {
        *ppv = static_cast<IDeferZeroFill*>(this);
        AddRef();
        return S_OK;
    }
    return CMediaSample::QueryInterface(riid, ppv);
}

HRESULT CDeferZeroFillMediaSample::GetPointer(BYTE** ppBuffer)
{
    HRESULT hr = CMediaSample::GetPointer(ppBuffer);
    if (FAILED(hr))
        return hr;
    if (m_bNeedsZeroFill)
    {
        // An actual length of 4096 gives 1024 floats; -1 falls back to m_cbBuffer.
        LONG cb = m_lActual;
        if (cb < 0 || cb > m_cbBuffer)
            cb = m_cbBuffer;
        if (*ppBuffer != nullptr)
            FillSilenceFloor(reinterpret_cast<float*>(*ppBuffer), static_cast<UINT>(cb / 4));
        // Cleared so that a second call does not overwrite what the holder has written since.
        m_bNeedsZeroFill = FALSE;
    }
    return S_OK;
}

HRESULT CDeferZeroFillMediaSample::SetNeedsZeroFill(BOOL bNeedsZeroFill)
{
    m_bNeedsZeroFill = bNeedsZeroFill ? TRUE : FALSE;
    return S_OK;
}

HRESULT CDeferZeroFillMediaSample::GetPointerNoFill(BYTE** ppBuffer)
{
    HRESULT hr = CMediaSample::GetPointer(ppBuffer);
    // The caller takes over the contents, so a later GetPointer must not put silence over them.
    if (SUCCEEDED(hr))
        m_bNeedsZeroFill = FALSE;
    return hr;
}
