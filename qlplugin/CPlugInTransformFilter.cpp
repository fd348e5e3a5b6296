/*
 * Negotiates formats and buffers for wrappers whose output format may differ from the input's.
 * Output types come from a fixed candidate list filtered by the plug-in, and a pair of types is
 * then checked with the plug-in before it is set. Setting the types records a frame size per pin,
 * and DecideBufferSize needs both to turn input bytes into frames and output frames into bytes.
 */
#include "CPlugInTransformFilter.h"

#include <climits>

namespace
{
// The type's WAVEFORMATEX when it is audio with a format block of 16 bytes or more and a block
// alignment, else null.
const WAVEFORMATEX* AudioFormat(const CMediaType* pmt)
{
    // Sixteen bytes reach to the end of wBitsPerSample, so nBlockAlign can be read, while cbSize
    // may lie outside the block.
    if (pmt == nullptr || *pmt->Type() != MEDIATYPE_Audio || pmt->Format() == nullptr || pmt->FormatLength() < 16)
        return nullptr;
    auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->Format());
    return pwfx->nBlockAlign != 0 ? pwfx : nullptr;
}
} // namespace

CPlugInTransformFilter::CPlugInTransformFilter(IProcessingFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CPlugInFilter(pFactory, false, phr, u"Plug-In Filter", pUnk, pFactory != nullptr ? *pFactory->GetCLSID() : GUID_NULL),
      m_pTransform(static_cast<IPlugInObjectTransform*>(m_pPlugIn))
{
    for (int& candidate : m_candidates)
        candidate = -1;
}

HRESULT CPlugInTransformFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    const WAVEFORMATEX* pIn = AudioFormat(mtIn);
    const WAVEFORMATEX* pOut = AudioFormat(mtOut);
    if (pIn == nullptr || pOut == nullptr || !m_pTransform->IsTransformSupported(pIn, pOut))
        return E_INVALIDARG;
    return S_OK;
}

// DecideBufferSize divides by the input size and multiplies by the output size, so one shared
// value would give wrong lengths when the formats differ.
void CPlugInTransformFilter::SetFrameSize(PIN_DIRECTION direction, int nBlockAlign)
{
    if (direction == PINDIR_INPUT)
        m_nInputFrameSize = nBlockAlign;
    else
        m_nFrameSize = nBlockAlign;
}

HRESULT CPlugInTransformFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    HRESULT hr = OnSetMediaType(direction, pmt);
    if (FAILED(hr))
        return hr;
    // The common part has accepted the type by now, so its format block can be handed to the
    // plug-in.
    if (direction == PINDIR_OUTPUT &&
        !m_pTransform->SetOutputFormat(reinterpret_cast<const WAVEFORMATEX*>(pmt->Format())))
        return E_INVALIDARG;
    return S_OK;
}

// For example, n = 13 is PCM, mono since 13 % 8 = 5, and 22050 frames per second since 13 % 4 = 1,
// which gives 2 bytes per frame and 44100 bytes per second.
WAVEFORMATEX CPlugInTransformFilter::CandidateFormat(int n)
{
    static const DWORD kRates[4] = {11025, 22050, 44100, 48000};
    const bool bFloat = n < 8;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = (n % 8) < 4 ? 2 : 1;
    wfx.nSamplesPerSec = kRates[n % 4];
    wfx.wBitsPerSample = bFloat ? 32 : 16;
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
    wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
    wfx.cbSize = 0;
    return wfx;
}

HRESULT CPlugInTransformFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition >= 16)
        return VFW_S_NO_MORE_ITEMS;
    if (pMediaType == nullptr)
        return E_POINTER;
    // Accepted candidates are packed to the front: if only 3 and 9 pass, the list is 3, 9, -1 and
    // so on, and position 2 ends the enumeration. The plug-in is not asked again later.
    if (!m_bCandidatesBuilt)
    {
        int nAccepted = 0;
        for (int n = 0; n < 16; ++n)
        {
            WAVEFORMATEX wfx = CandidateFormat(n);
            if (m_pTransform->IsOutputFormatSupported(&wfx))
                m_candidates[nAccepted++] = n;
        }
        m_bCandidatesBuilt = true;
    }
    if (m_candidates[iPosition] < 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX wfx = CandidateFormat(m_candidates[iPosition]);
    // Frees the format block the caller's type may still hold, which InitMediaType would otherwise
    // forget.
    FreeMediaType(*pMediaType);
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&GUID_NULL);
    pMediaType->SetTemporalCompression(FALSE);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    if (!pMediaType->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(WAVEFORMATEX)))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CPlugInTransformFilter::BufferCount(LONG* plCount)
{
    *plCount = 1;
    return S_OK;
}

HRESULT CPlugInTransformFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties)
{
    if (m_pInput == nullptr || !m_pInput->IsConnected() || pAllocator == nullptr || pProperties == nullptr)
        return E_UNEXPECTED;
    IMemAllocator* pInputAllocator = nullptr;
    HRESULT hr = m_pInput->GetAllocator(&pInputAllocator);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES input{};
    hr = pInputAllocator->GetProperties(&input);
    pInputAllocator->Release();
    if (FAILED(hr))
        return hr;
    int nOutputFrames = 0;
    // Dividing LONG_MAX keeps the product below from overflowing. An input buffer of 17640 bytes
    // at 4 per frame is 4410 frames; if the plug-in answers 8820 at 8 bytes each, the request is
    // 70560 bytes.
    if (!m_pTransform->GetOutputFrames(input.cbBuffer / m_nInputFrameSize, &nOutputFrames) || nOutputFrames <= 0 ||
        nOutputFrames > LONG_MAX / m_nFrameSize)
        return E_FAIL;
    ALLOCATOR_PROPERTIES request{};
    hr = BufferCount(&request.cBuffers);
    if (FAILED(hr))
        return hr;
    request.cbBuffer = nOutputFrames * m_nFrameSize;
    request.cbAlign = pProperties->cbAlign > 0 ? pProperties->cbAlign : 1;
    request.cbPrefix = pProperties->cbPrefix;
    ALLOCATOR_PROPERTIES actual{};
    hr = pAllocator->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than was asked.
    return actual.cbBuffer < request.cbBuffer || actual.cBuffers < request.cBuffers ? E_INVALIDARG : S_OK;
}
