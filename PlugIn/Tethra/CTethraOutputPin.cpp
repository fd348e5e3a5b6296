/*
 * Checks and proposes audio types for one output of the filter and sizes its buffers, measuring
 * both against the input pin. The input must be connected before this pin can propose a type, take
 * one or size buffers. The pin keeps a reference count of its own, and each outside reference also
 * holds the filter, while ReleaseFromFilter drops the pin's count alone. Seeking and position
 * requests go to a helper tied to the input pin.
 */
#include "CTethraOutputPin.h"

#include "CTethraFilter.h"
#include "CTethraInputPin.h"

#include <cstring>
#include <new>

namespace Tethra
{
CTethraOutputPin::CTethraOutputPin(CTethraFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, int id)
    : CBaseOutputPin(u"CTethraOutputPin", pFilter, pLock, phr, pName), m_pTethra(pFilter), m_id(id)
{
}

CTethraOutputPin::~CTethraOutputPin()
{
    delete m_pPosition;
}

ULONG CTethraOutputPin::NonDelegatingAddRef()
{
    // Counting on the filter too keeps it alive for as long as a client holds just this pin.
    m_pFilter->AddRef();
    return static_cast<ULONG>(++m_cPinRefs);
}

ULONG CTethraOutputPin::NonDelegatingRelease()
{
    // Copied first, because the member cannot be read once the pin has deleted itself.
    CBaseFilter* pFilter = m_pFilter;
    const LONG c = --m_cPinRefs;
    if (c == 0)
        delete this; // the filter had removed it already
    // The filter goes last: its destruction may drop the pin (never touched after this).
    pFilter->Release();
    return static_cast<ULONG>(c);
}

void CTethraOutputPin::ReleaseFromFilter()
{
    // Touches no count on the filter. If a client still holds the pin, it lives on until that
    // client's last release.
    if (--m_cPinRefs == 0)
        delete this;
}

HRESULT CTethraOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition))
    {
        CAutoLock lock(m_pLock);
        // Made on the first request, under the lock so that two callers cannot each make one, and
        // kept until the pin is destroyed.
        if (m_pPosition == nullptr)
        {
            HRESULT hr = S_OK;
            m_pPosition = new (std::nothrow) CPosPassThru(u"Tethra position", GetOwner(), &hr, m_pTethra->InputPin());
            if (m_pPosition == nullptr)
                return E_OUTOFMEMORY;
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTethraOutputPin::CheckMediaType(const CMediaType* pmt)
{
    WAVEFORMATEX wfx;
    HRESULT hr = CTethraFilter::CheckAudioType(pmt, &wfx);
    if (hr != S_OK)
        return hr;
    CAutoLock lock(m_pLock);
    hr = m_pTethra->CheckOutputFormat(m_id, &wfx);
    // E_INVALIDARG is passed on as it is; any other answer, S_FALSE included, becomes a refusal of
    // the type.
    if (hr != S_OK)
        return hr == E_INVALIDARG ? E_INVALIDARG : VFW_E_TYPE_NOT_ACCEPTED;
    CTethraInputPin* pInput = m_pTethra->InputPin();
    // Without a connected input only the filter's own check applies, so a type can pass here that
    // SetMediaType still refuses.
    if (pInput->IsConnected())
    {
        WAVEFORMATEX in;
        if (CTethraFilter::CheckAudioType(&pInput->CurrentMediaType(), &in) != S_OK ||
            m_pTethra->CheckFormatPair(m_id, &in, &wfx) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTethraOutputPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CTethraInputPin* pInput = m_pTethra->InputPin();
    if (!pInput->IsConnected())
        return E_UNEXPECTED;
    if (iPosition < 0)
        return E_INVALIDARG;
    // There is one proposal, at position 0, derived from the input's type.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = pmt->Set(pInput->CurrentMediaType());
    if (FAILED(hr))
        return hr;
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, pmt->Format(), sizeof(wfx));
    // wfx goes in holding the input's format and comes back as the format suggested for this pin.
    hr = m_pTethra->SuggestOutputFormat(m_id, &wfx);
    if (FAILED(hr))
        return hr;
    // Only the head is written back; any bytes behind it stay as the input had them. The sample
    // size then has to follow the new block align.
    std::memcpy(pmt->Format(), &wfx, sizeof(wfx));
    pmt->SetSampleSize(wfx.nBlockAlign);
    return S_OK;
}

HRESULT CTethraOutputPin::SetMediaType(const CMediaType* pmt)
{
    CAutoLock lock(m_pLock);
    if (!m_pTethra->InputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::SetMediaType(pmt);
}

HRESULT CTethraOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (pAlloc == nullptr || pProps == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CTethraInputPin* pInput = m_pTethra->InputPin();
    IMemAllocator* pInputAllocator = pInput->Allocator();
    if (!pInput->IsConnected() || pInputAllocator == nullptr)
        return VFW_E_NOT_CONNECTED;
    ALLOCATOR_PROPERTIES request{};
    HRESULT hr = pInputAllocator->GetProperties(&request);
    if (FAILED(hr))
        return hr;
    WAVEFORMATEX in, out;
    // Going from mono to stereo doubles the bytes for the same number of frames: a 2048-byte input
    // buffer needs 4096 here.
    if (CTethraFilter::CheckAudioType(&pInput->CurrentMediaType(), &in) == S_OK &&
        CTethraFilter::CheckAudioType(&m_mt, &out) == S_OK && in.nChannels == 1 && out.nChannels == 2)
        request.cbBuffer *= 2;
    if (request.cBuffers < 1)
        request.cBuffers = 1;
    if (request.cbAlign < 1)
        request.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant less than was asked, and a smaller buffer could not take a full
    // block.
    return actual.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
}

WORD CTethraOutputPin::BlockAlign()
{
    WAVEFORMATEX wfx;
    // 0 means that the current type is not usable audio, so callers must test for it before
    // dividing.
    return CTethraFilter::CheckAudioType(&m_mt, &wfx) == S_OK ? wfx.nBlockAlign : 0;
}
} // namespace Tethra
