/*
 * Negotiates the filter's downstream connection: it offers the type the input is connected with,
 * accepts the same float formats as the input, and requests a buffer. The input therefore has to
 * be connected first, or there is no type to offer.
 */
#include "CBufMatcherOutputPin.h"

#include "CBufMatcher.h"
#include "CBufMatcherInputPin.h"

#include <cstring>

CBufMatcherOutputPin::CBufMatcherOutputPin(CBufMatcher* pFilter, CCritSec* pLock, HRESULT* phr)
    : CEasyOutputPin(u"CBufMatcherOutputPin", pFilter, pLock, phr, u"Out"), m_pMatcher(pFilter)
{
}

HRESULT CBufMatcherOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return CBufMatcherInputPin::IsFloatType(pmt) ? S_OK : E_INVALIDARG;
}

HRESULT CBufMatcherOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    CBufMatcherInputPin* pInput = m_pMatcher->InputPin();
    // There is one type at most: position 0 gives the input's type, position 1 ends the
    // enumeration, and so does position 0 while the input is unconnected.
    if (iPosition > 0 || pInput == nullptr || !pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(pInput->CurrentMediaType());
}

HRESULT CBufMatcherOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request{};
    request.cBuffers = 1;
    request.cbAlign = pProps->cbAlign > 0 ? pProps->cbAlign : 1;
    request.cbPrefix = pProps->cbPrefix;
    WORD nBlockAlign = 8;
    if (m_mt.pbFormat != nullptr && m_mt.cbFormat >= sizeof(WAVEFORMATEX))
    {
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, m_mt.pbFormat, sizeof(wfx));
        nBlockAlign = wfx.nBlockAlign;
    }
    // The buffer holds at least one block of the format and grows to the announced block size when
    // that is larger. With nBlockAlign 8, an announced 4096 gives 4096 bytes, while the initial 0
    // leaves 8.
    request.cbBuffer = nBlockAlign;
    DWORD cbBlock = 0;
    m_pMatcher->GetBlockBytes(&cbBlock);
    if (static_cast<LONG>(cbBlock) > request.cbBuffer)
        request.cbBuffer = static_cast<LONG>(cbBlock);
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&request, &actual);
}
