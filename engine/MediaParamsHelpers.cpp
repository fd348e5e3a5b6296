/*
 * Resolves interface requests to the matching base of a CMediaParams, and moves its parameters to
 * and from a stream four bytes at a time. The save and load loops mirror each other and share the
 * exact-size helpers, so the first failed or short transfer ends either loop.
 */
#include "MediaParamsHelpers.h"

#include "CUnknown.h"

namespace
{
// p must point at 4 bytes, the size of the int and float passed here. A short write fails even
// when Write reports success.
HRESULT WriteExact(IStream* pStream, const void* p)
{
    ULONG written = 0;
    HRESULT hr = pStream->Write(p, 4, &written);
    return FAILED(hr) || written != 4 ? E_FAIL : S_OK;
}

HRESULT ReadExact(IStream* pStream, void* p)
{
    ULONG read = 0;
    HRESULT hr = pStream->Read(p, 4, &read);
    return FAILED(hr) || read != 4 ? E_FAIL : S_OK;
}
} // namespace

HRESULT QueryMediaParamInterface(CMediaParams* pParams, REFIID riid, void** ppv)
{
    if (pParams == nullptr)
        return E_NOINTERFACE;
    if (IsEqualIID(riid, IID_IMediaParams))
        return GetInterface(static_cast<IMediaParams*>(pParams), ppv);
    if (IsEqualIID(riid, IID_IMediaParamInfo))
        return GetInterface(static_cast<IMediaParamInfo*>(pParams), ppv);
    if (IsEqualIID(riid, IID_IMediaParamsSetUICallback))
        return GetInterface(static_cast<IMediaParamsSetUICallback*>(pParams), ppv);
    if (IsEqualIID(riid, IID_IMediaParamsUICallback))
        return GetInterface(static_cast<IMediaParamsUICallback*>(pParams), ppv);
    if (IsEqualIID(riid, IID_IMediaParamsRoom))
        return GetInterface(static_cast<IMediaParamsRoom*>(pParams), ppv);
    return E_NOINTERFACE;
}

// A count of 2 gives 4 + 2 x 8 = 20 bytes.
HRESULT SaveParamPairs(IStream* pStream, CMediaParams* pParams, int count)
{
    if (pStream == nullptr)
        return E_POINTER;
    HRESULT hr = WriteExact(pStream, &count);
    for (int i = 0; i < count && SUCCEEDED(hr); ++i)
    {
        float value = 0.0f;
        // Zeroed again, since a failing GetParam may have touched value.
        if (pParams == nullptr || FAILED(pParams->GetParam(static_cast<DWORD>(i), &value)))
            value = 0.0f;
        hr = WriteExact(pStream, &i);
        if (SUCCEEDED(hr))
            hr = WriteExact(pStream, &value);
    }
    return hr;
}

HRESULT LoadParamPairs(IStream* pStream, CMediaParams* pParams)
{
    if (pStream == nullptr)
        return E_POINTER;
    int count = 0;
    HRESULT hr = ReadExact(pStream, &count);
    for (int i = 0; i < count && SUCCEEDED(hr); ++i)
    {
        int index = 0;
        float value = 0.0f;
        hr = ReadExact(pStream, &index);
        if (SUCCEEDED(hr))
            hr = ReadExact(pStream, &value);
        // Without an object the pairs are still read, which leaves the stream just past them.
        if (SUCCEEDED(hr) && pParams != nullptr)
            pParams->SetParam(static_cast<DWORD>(index), value);
    }
    return hr;
}
