/*
 * Processes samples where they lie, between pins that settle types and buffers with the filters on
 * either side. The allocators they end up with decide the path in Receive: when both pins share
 * one, the incoming sample itself goes to Transform and on to the output pin; otherwise Copy first
 * duplicates it into an output buffer. DecideBufferSize models the output buffers on the input's.
 */
#include "CTransInPlaceFilter.h"

#include "CTransInPlaceInputPin.h"
#include "CTransInPlaceOutputPin.h"

#include <cstring>
#include <new>

CTransInPlaceFilter::CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* /*phr*/, bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid), m_bModifiesData(bModifiesData)
{
}

BOOL CTransInPlaceFilter::MakePins()
{
    if (m_pInput != nullptr)
        return TRUE;
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransInPlaceInputPin(u"TransInPlace input pin", this, &hr, u"Input");
    m_pOutput = new (std::nothrow) CTransInPlaceOutputPin(u"TransInPlace output pin", this, &hr, u"Output");
    // One hr serves both pins, so a failure of either removes both. Deleting null does nothing,
    // and null members let a later GetPin try again.
    if (m_pInput == nullptr || m_pOutput == nullptr || FAILED(hr))
    {
        delete m_pInput;
        delete m_pOutput;
        m_pInput = nullptr;
        m_pOutput = nullptr;
        return FALSE;
    }
    return TRUE;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin* /*pReceivePin*/)
{
    // A new output type must be the input's too: reconnect the input when it differs.
    if (dir == PINDIR_OUTPUT && m_pInput->IsConnected() && m_pOutput->CurrentMediaType() != m_pInput->CurrentMediaType())
    {
        IFilterGraph* pGraph = GetFilterGraph();
        if (pGraph != nullptr)
            return pGraph->Reconnect(m_pInput);
    }
    return S_OK;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties)
{
    // Fallback for an input without an allocator. Otherwise GetProperties replaces it, so the
    // output is asked for buffers as large as the input's.
    ALLOCATOR_PROPERTIES request{1, 1, 1, 0};
    IMemAllocator* pInputAllocator = static_cast<CTransformInputPin*>(m_pInput)->PeekAllocator();
    if (pInputAllocator != nullptr)
        pInputAllocator->GetProperties(&request);
    // The caller can only raise alignment and prefix: 1 from the input and 16 from the caller
    // gives 16.
    if (pProperties != nullptr)
    {
        if (pProperties->cbAlign > request.cbAlign)
            request.cbAlign = pProperties->cbAlign;
        if (pProperties->cbPrefix > request.cbPrefix)
            request.cbPrefix = pProperties->cbPrefix;
    }
    if (request.cBuffers <= 0)
        request.cBuffers = 1;
    if (request.cbBuffer <= 0)
        request.cbBuffer = 1;
    if (request.cbAlign <= 0)
        request.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&request, &actual);
}

BOOL CTransInPlaceFilter::UsingDifferentAllocators() const
{
    // Compares identity, not properties: two allocators with equal settings still differ.
    return static_cast<CTransformInputPin*>(m_pInput)->PeekAllocator() != m_pOutput->Allocator();
}

IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* pSource)
{
    IMediaSample* pDest = nullptr;
    if (FAILED(m_pOutput->GetDeliveryBuffer(&pDest, nullptr, nullptr, 0)))
        return nullptr;
    BYTE* pSourceBuffer = nullptr;
    BYTE* pDestBuffer = nullptr;
    LONG cb = pSource->GetActualDataLength();
    // The allocator may have settled on smaller buffers than the data needs. With 4096 bytes and a
    // 2048-byte buffer, the output sample is released and the caller gets null.
    if (FAILED(pSource->GetPointer(&pSourceBuffer)) || FAILED(pDest->GetPointer(&pDestBuffer)) || cb > pDest->GetSize())
    {
        pDest->Release();
        return nullptr;
    }
    std::memcpy(pDestBuffer, pSourceBuffer, static_cast<size_t>(cb));
    pDest->SetActualDataLength(cb);
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    HRESULT hr = pSource->GetTime(&tStart, &tStop);
    if (hr == S_OK)
        pDest->SetTime(&tStart, &tStop);
    else if (hr == VFW_S_NO_STOP_TIME)
        pDest->SetTime(&tStart, nullptr);
    // These queries answer no with S_FALSE, which is 1, so the result must be compared with S_OK
    // and not used as a BOOL.
    pDest->SetSyncPoint(pSource->IsSyncPoint() == S_OK);
    pDest->SetDiscontinuity(pSource->IsDiscontinuity() == S_OK);
    pDest->SetPreroll(pSource->IsPreroll() == S_OK);
    return pDest;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample)
{
    IMediaSample* pWork = pSample;
    bool bCopied = false;
    if (UsingDifferentAllocators())
    {
        pWork = Copy(pSample);
        if (pWork == nullptr)
            return E_UNEXPECTED;
        bCopied = true;
    }
    HRESULT hr = Transform(pWork);
    if (SUCCEEDED(hr))
    {
        if (hr == S_OK)
            hr = m_pOutput->Deliver(pWork);
        else
            hr = S_OK; // S_FALSE: the sample is dropped on purpose
    }
    // Only the copy carries a reference taken here; the incoming sample's reference is the
    // caller's.
    if (bCopied)
        pWork->Release();
    return hr;
}
