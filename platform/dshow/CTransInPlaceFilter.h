#pragma once

// CTransInPlaceFilter: the kit's in-place transform. The output pin offers and accepts the
// types of the filter upstream, and a sample is processed where it lies and passed on: the
// output uses the input's allocator when the downstream pin takes it; otherwise each sample
// is copied into an output buffer first. A derived filter supplies CheckInputType and
// Transform(sample). Ownership and threads as CTransformFilter.

#include "CTransformFilter.h"

class CTransInPlaceFilter : public CTransformFilter
{
public:
    CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);

    // In place, the output type is the input type and the buffers are the input's.
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;

    // [audio] Transform in place, then deliver (copying first when the allocators differ).
    HRESULT Receive(IMediaSample* pSample) override;
    virtual HRESULT Transform(IMediaSample* pSample) = 0;

    BOOL ModifiesData() const { return m_bModifiesData; }

protected:
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
    // A copy of the source sample's data and properties in an output buffer (AddRef'd), or null.
    IMediaSample* Copy(IMediaSample* pSource);
    BOOL UsingDifferentAllocators() const;
    // The in-place pins in place of the transform pins.
    BOOL MakePins() override;

    bool m_bModifiesData;
};
