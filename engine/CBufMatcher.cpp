/*
 * Builds a two-pin pass-through filter and makes it creatable by class id. The constructor makes
 * both pins under one shared lock, GetPin hands them out, and the input pin reaches the output pin
 * through the filter. The control methods store two numbers, of which the block size is read back
 * when the output pin sizes its buffer. Audio goes from pin to pin without being stored here, so
 * there is nothing to count or flush.
 */
#include "CBufMatcher.h"

#include "CBufMatcherInputPin.h"
#include "CBufMatcherOutputPin.h"

#include <new>

namespace
{
const CFactoryTemplate g_matcherTemplate = {u"Buffer Matcher", &CLSID_BufMatcher, CBufMatcher::CreateInstance, nullptr, nullptr};
} // namespace

CBufMatcher::CBufMatcher(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(u"CBufMatcher", pUnk, &m_csFilter, CLSID_BufMatcher)
{
    HRESULT hr = S_OK;
    // Both pins report into the same hr, and a failed allocation overrides it with E_OUTOFMEMORY.
    // The caller's *phr is written only on failure, so it must hold a success code beforehand.
    m_pInput = new (std::nothrow) CBufMatcherInputPin(this, &m_csFilter, &hr);
    m_pOutput = new (std::nothrow) CBufMatcherOutputPin(this, &m_csFilter, &hr);
    if (m_pInput == nullptr || m_pOutput == nullptr)
        hr = E_OUTOFMEMORY;
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CBufMatcher::~CBufMatcher()
{
    delete m_pInput;
    delete m_pOutput;
}

CUnknown* CBufMatcher::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    auto* pMatcher = new (std::nothrow) CBufMatcher(pUnk, phr);
    if (pMatcher == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pMatcher;
}

HRESULT CBufMatcher::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IBufMatcherControl)
        return GetInterface(static_cast<IBufMatcherControl*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBufMatcher::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT CBufMatcher::SetBlockBytes(DWORD cbBlock)
{
    m_cbBlock = cbBlock;
    return S_OK;
}

HRESULT CBufMatcher::GetBlockBytes(DWORD* pcbBlock)
{
    if (pcbBlock == nullptr)
        return E_POINTER;
    *pcbBlock = m_cbBlock;
    return S_OK;
}

HRESULT CBufMatcher::GetPendingBytes(DWORD* pcbPending)
{
    // Zero is the true count: a sample is delivered inside the Receive that brought it, so no
    // bytes wait here.
    if (pcbPending == nullptr)
        return E_POINTER;
    *pcbPending = 0;
    return S_OK;
}

HRESULT CBufMatcher::Flush()
{
    return S_OK;
}

HRESULT CBufMatcher::SetLatencyBlocks(DWORD cBlocks)
{
    m_cLatencyBlocks = cBlocks;
    return S_OK;
}

HRESULT CBufMatcher::GetLatencyBlocks(DWORD* pcBlocks)
{
    if (pcBlocks == nullptr)
        return E_POINTER;
    *pcBlocks = m_cLatencyBlocks;
    return S_OK;
}

HRESULT CBufMatcher::Reset()
{
    // Only the latency goes back to 0; the block size set by SetBlockBytes stays.
    m_cLatencyBlocks = 0;
    return S_OK;
}

HRESULT RegisterBufMatcherClass(DWORD* pdwCookie)
{
    if (pdwCookie == nullptr)
        return E_POINTER;
    *pdwCookie = 0;
    IClassFactory* pFactory = nullptr;
    HRESULT hr = AMovieGetClassObject(&g_matcherTemplate, 1, CLSID_BufMatcher, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr))
        return hr;
    // The class table takes its own reference on the factory, so the local one is released whether
    // or not the registration succeeded. On failure the caller gets the code.
    hr = CoRegisterClassObject(CLSID_BufMatcher, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, pdwCookie);
    pFactory->Release();
    return hr;
}
