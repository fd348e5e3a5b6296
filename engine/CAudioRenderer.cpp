/*
 * Moves audio between the device's buffers and the document's filter graph, one window at a time.
 * Capture becomes floats that the sources receive with each window; the mix comes back as a block
 * held at the main bus's buffer renderer, and CollectOutput measures it, writes it out and gives
 * it up. PullGraph delivers a block already waiting, RenderSources pushes a new window, and
 * SkipSources puts silence in its place. They share the rendered-sample count, from which a
 * window's start time is computed, and the discontinuity flag, which stays set until a window has
 * been rendered.
 */
#include "CAudioRenderer.h"

#include "CDxBufRenderer.h"
#include "CDxSource.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "IBufMatcherControl.h"
#include "MixUtils.h"
#include "SampleConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// A failed allocation leaves a null pointer instead of throwing; ConvertCapture checks both
// buffers and then holds no frames.
CAudioRenderer::CAudioRenderer()
    : m_pCaptureFloats(new (std::nothrow) float[2 * kMaxCaptureFrames]()),
      m_pCaptureSamples(new (std::nothrow) BYTE[8 * kMaxCaptureFrames]())
{
    m_lock.Create();
}

CAudioRenderer::~CAudioRenderer()
{
    m_lock.Destroy();
}

void CAudioRenderer::SetRenderedSamples(LONGLONG llPosition)
{
    // Release store, paired with the acquire load in GetRenderedSamples, so other threads read the
    // count without a lock.
    __atomic_store_n(&m_llRenderedSamples, llPosition, __ATOMIC_RELEASE);
    m_bDiscontinuity = TRUE;
}

HRESULT CAudioRenderer::SetCaptureChannels(LONG lPairs, LONG lOffset)
{
    // As the playback layout is checked: 1 pair for a count outside 1..255, offset 0 for a
    // pair index that is not one of them.
    if (lPairs < 1 || lPairs > 255)
        lPairs = 1;
    // Tested against the corrected pair count: 0 pairs with offset 2 becomes 1 pair, and offset 2
    // is then out of range and becomes 0.
    if (lOffset < 0 || lOffset >= lPairs)
        lOffset = 0;
    m_lCapturePairs = lPairs;
    m_lCaptureOffset = lOffset;
    return S_OK;
}

void CAudioRenderer::ConvertCapture(const void* pCapture, LONG lFrames)
{
    float* pFloats = m_pCaptureFloats.get();
    BYTE* pSamples = m_pCaptureSamples.get();
    if (!pFloats || !pSamples)
    {
        m_lCaptureFrames = 0;
        return;
    }
    // The buffers hold kMaxCaptureFrames; what lies beyond is not captured.
    lFrames = std::clamp<LONG>(lFrames, 0, kMaxCaptureFrames);
    m_lCaptureFrames = lFrames;
    m_fCapturePeak = 0.0f;
    if (!pCapture)
    {
        // Silence, written once: the frames zeroed already stay so until a capture comes.
        if (lFrames > m_lZeroedCaptureFrames)
        {
            // After 480 zeroed frames, a silent call for 256 writes nothing and one for 512 clears
            // all 512.
            std::memset(pFloats, 0, sizeof(float) * 2 * static_cast<size_t>(lFrames));
            m_lZeroedCaptureFrames = lFrames;
        }
        return;
    }
    // Real samples are about to overwrite the floats, so the next silent call has to clear them
    // again.
    m_lZeroedCaptureFrames = 0;
    const int nSampleBytes = GetSampleBytes();
    const int nPairBytes = 2 * nSampleBytes;
    // With 4 pairs of 3-byte samples a pair is 6 bytes and a device frame 24: offset 1 starts
    // reading at byte 6 and steps 24 bytes per frame.
    const int nStride = static_cast<int>(m_lCapturePairs) * nPairBytes;
    const BYTE* pFirst = static_cast<const BYTE*>(pCapture) + static_cast<size_t>(m_lCaptureOffset) * nPairBytes;
    const int n = static_cast<int>(lFrames);
    // The gathering depends on the pair's size alone: a 16-bit pair is 4 bytes and moves as one
    // 32-bit value. The sample format matters first in the float conversion below.
    if (nPairBytes == 4)
        GatherInt32(reinterpret_cast<INT32*>(pSamples), pFirst, n, nStride);
    else if (nPairBytes == 6)
        Pack24From32(pSamples, pFirst, n, nStride);
    else
        GatherPairs(pSamples, pFirst, n, nStride);
    // Each factor is the reciprocal of the format's full scale, so 16-bit 16384 becomes 0.5. Types
    // 1 and 3 are 32-bit integers scaled to a 24-bit range, types 2 and 4 use the whole 32 bits.
    // Any other type leaves no frames, and the peak then comes out 0.
    if (GetBitDepth() == 16)
        Convert16BitToFloat(pFloats, reinterpret_cast<const SHORT*>(pSamples), 2 * n, 1.0 / 32768.0);
    else if (GetSampleType() == 0)
        Convert24BitToFloat(pFloats, pSamples, 2 * n, 1.0 / 8388608.0);
    else if (GetSampleType() == 1 || GetSampleType() == 3)
        ConvertInt32ToFloat(pFloats, reinterpret_cast<const INT32*>(pSamples), 2 * n, 1.0 / 8388608.0);
    else if (GetSampleType() == 2 || GetSampleType() == 4)
        // +2^-31: the captured signal keeps the polarity of the other formats.
        ConvertInt32ToFloat(pFloats, reinterpret_cast<const INT32*>(pSamples), 2 * n, 1.0 / 2147483648.0);
    else
        m_lCaptureFrames = 0;
    float fPeak = 0.0f;
    for (LONG i = 0; i < 2 * m_lCaptureFrames; ++i)
        fPeak = std::max(fPeak, std::fabs(pFloats[i]));
    m_fCapturePeak = fPeak;
}

BOOL CAudioRenderer::HoldsBlock(const CDxBufRenderer* pRenderer)
{
    return pRenderer && (pRenderer->HasSample() || pRenderer->HasSilence());
}

CDxBufRenderer* CAudioRenderer::GetMainBufRenderer() const
{
    CMainBus* pBus = m_pDocument ? CMainBus::Of(m_pDocument) : nullptr;
    return pBus ? pBus->GetBufRenderer() : nullptr;
}

// The result code tells a missing document (E_UNEXPECTED) from a missing main bus (E_FAIL). A null
// matcher from the bus itself leaves S_OK, which PrepareOutput and FlushOutput pass on without
// doing anything.
IBufMatcherControl* CAudioRenderer::GetMainBufMatcher(HRESULT* phr) const
{
    *phr = S_OK;
    if (!m_pDocument)
    {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    CMainBus* pBus = CMainBus::Of(m_pDocument);
    if (!pBus)
    {
        *phr = E_FAIL;
        return nullptr;
    }
    return pBus->GetBufMatcherControl();
}

HRESULT CAudioRenderer::PrepareOutput(LONG lFrames, BOOL bReset)
{
    HRESULT hr = S_OK;
    IBufMatcherControl* pMatcher = GetMainBufMatcher(&hr);
    if (!pMatcher)
        return hr;
    // Bytes, not frames: a stereo float frame is 8 bytes, so 512 frames make a block of 4096.
    pMatcher->SetBlockBytes(static_cast<DWORD>(lFrames) * 8);
    pMatcher->SetLatencyBlocks(0);
    if (bReset)
        pMatcher->Reset();
    return S_OK;
}

HRESULT CAudioRenderer::FlushOutput()
{
    HRESULT hr = S_OK;
    IBufMatcherControl* pMatcher = GetMainBufMatcher(&hr);
    if (!pMatcher)
        return hr;
    pMatcher->Flush();
    return S_OK;
}

HRESULT CAudioRenderer::SetChainBufferFrames(LONG lChunkFrames, LONG lBufferFrames)
{
    UNREFERENCED_PARAMETER(lBufferFrames);
    if (!m_pDocument)
        return E_UNEXPECTED;
    for (IUnknown* pUnknown : m_pDocument->GetChainBufMatchers())
    {
        if (!pUnknown)
            return E_UNEXPECTED;
        // The entries are held as IUnknown but must be IBufMatcherControl pointers, since this
        // cast checks nothing at run time.
        static_cast<IBufMatcherControl*>(pUnknown)->SetBlockBytes(static_cast<DWORD>(lChunkFrames) * 8);
    }
    return S_OK;
}

HRESULT CAudioRenderer::ResetChains()
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    for (IUnknown* pUnknown : m_pDocument->GetChainBufMatchers())
    {
        if (!pUnknown)
            return E_UNEXPECTED;
        static_cast<IBufMatcherControl*>(pUnknown)->Flush();
    }
    return S_OK;
}

// The discontinuity mark is set before the lock is tried, so it holds even when a busy lock gives
// E_FAIL; the connected flag then keeps its old value.
HRESULT CAudioRenderer::Restart()
{
    m_bDiscontinuity = TRUE;
    m_lReserved = 0;
    if (!m_lock.TryLock())
        return E_FAIL;
    BOOL bConnected = FALSE;
    if (m_pDocument)
    {
        CDxSource* pLone = m_pDocument->GetLoneSource();
        bConnected = pLone && pLone->IsConnected();
        for (CDxSource* pSource : m_pDocument->GetSourcePool())
            bConnected = bConnected || (pSource && pSource->IsConnected());
    }
    m_bHasConnectedSource = bConnected;
    HRESULT hr = m_pDocument ? ResetChains() : S_OK;
    m_lock.Unlock();
    return hr;
}

// plTaken is what the block held, plWritten what reached the device. A held block of 512 frames
// with room for 200 gives 512 taken and, on the direct path, 200 written; the block is given up
// whole, so the other 312 are dropped.
HRESULT CAudioRenderer::CollectOutput(LONG* plTaken, LONG* plWritten, void* pBuffer, LONG lFrames, BOOL bDirect)
{
    *plTaken = 0;
    *plWritten = 0;
    m_fLastPeak = 0.0f;
    CDxBufRenderer* pRenderer = GetMainBufRenderer();
    if (!HoldsBlock(pRenderer))
        return S_FALSE;
    // A silent mix is a block too: its frames reach the device as silence. Only a graph that
    // delivered nothing at all leaves the window empty.
    BYTE* pData = nullptr;
    LONG lHeld = 0;
    const HRESULT hrData = pRenderer->HasSample() ? pRenderer->GetHeldSample(&pData, &lHeld)
                                                  : pRenderer->GetSilentSample(&pData, &lHeld);
    if (FAILED(hrData) || !pData)
    {
        // A block that cannot be read is taken too, or the next pass would find the same one
        // waiting.
        pRenderer->TakeSample();
        return S_FALSE;
    }
    // Never more than the destination holds.
    const LONG lWrite = std::clamp<LONG>(lHeld, 0, lFrames);
    const float* pMix = reinterpret_cast<const float*>(pData);
    float fPeak = 0.0f;
    for (LONG i = 0; i < 2 * lWrite; ++i)
        fPeak = std::max(fPeak, std::fabs(pMix[i]));
    m_fLastPeak = fPeak;
    if (bDirect)
    {
        // The direct path copies the float mix unconverted into the selected pair and leaves the
        // other pairs alone. With 4 pairs and offset 1, frame i lands at byte 32 * i + 8; with a
        // single pair the frames are contiguous and one copy is enough.
        const size_t nStride = static_cast<size_t>(GetChannelPairs()) * 8;
        BYTE* pOut = static_cast<BYTE*>(pBuffer) + static_cast<size_t>(GetChannelOffset()) * 8;
        if (nStride == 8)
        {
            std::memcpy(pOut, pMix, static_cast<size_t>(lWrite) * 8);
        }
        else
        {
            for (LONG i = 0; i < lWrite; ++i)
                std::memcpy(pOut + static_cast<size_t>(i) * nStride, pMix + 2 * i, 8);
        }
        *plWritten = lWrite;
    }
    else
    {
        int nWritten = 0;
        ConvertToDevice(pMix, lWrite, pBuffer, &nWritten);
        *plWritten = nWritten;
    }
    *plTaken = lHeld;
    pRenderer->TakeSample();
    return S_OK;
}

// The counts are cleared after the checks, so a refused call leaves the caller's values as they
// were.
HRESULT CAudioRenderer::BeginPass(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten) const
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    if (!pBuffer || !plTaken || !plWritten)
        return E_POINTER;
    if (lFrames <= 0)
        return E_INVALIDARG;
    *plTaken = 0;
    *plWritten = 0;
    return S_OK;
}

HRESULT CAudioRenderer::PullGraph(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, BOOL bDirect)
{
    HRESULT hr = BeginPass(pBuffer, lFrames, plTaken, plWritten);
    if (hr != S_OK)
        return hr;
    if (!HoldsBlock(GetMainBufRenderer()))
    {
        // Flushing may bring a partly gathered block out of the matcher. Both results are ignored
        // because the second HoldsBlock decides.
        PrepareOutput(lFrames, FALSE);
        FlushOutput();
    }
    if (!HoldsBlock(GetMainBufRenderer()))
        return S_FALSE;
    return CollectOutput(plTaken, plWritten, pBuffer, lFrames, bDirect);
}

HRESULT CAudioRenderer::SkipSources(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, LONG lRemaining,
                                    BOOL bDirect)
{
    HRESULT hr = BeginPass(pBuffer, lFrames, plTaken, plWritten);
    if (hr != S_OK)
        return hr;
    // An lRemaining of 0 or less sets no limit. With a window of 512 and 200 remaining, 200 silent
    // frames are written while the count still moves on by 512.
    const LONG lWrite = std::min(lFrames, lRemaining > 0 ? lRemaining : lFrames);
    if (bDirect)
    {
        const size_t nStride = static_cast<size_t>(GetChannelPairs()) * 8;
        BYTE* pOut = static_cast<BYTE*>(pBuffer) + static_cast<size_t>(GetChannelOffset()) * 8;
        for (LONG i = 0; i < lWrite; ++i)
            std::memset(pOut + static_cast<size_t>(i) * nStride, 0, 8);
    }
    else
    {
        std::memset(pBuffer, 0, static_cast<size_t>(lWrite) * static_cast<size_t>(GetFrameBytes()));
    }
    m_fLastPeak = 0.0f;
    __atomic_store_n(&m_llRenderedSamples, GetRenderedSamples() + lFrames, __ATOMIC_RELEASE);
    m_bDiscontinuity = TRUE;
    *plTaken = lFrames;
    *plWritten = lWrite;
    return S_OK;
}

HRESULT CAudioRenderer::RenderSources(void* pBuffer, LONG lFrames, LONG* plTaken, LONG* plWritten, LONG lRemaining,
                                      BOOL bDirect)
{
    HRESULT hr = BeginPass(pBuffer, lFrames, plTaken, plWritten);
    if (hr != S_OK)
        return hr;
    const LONG lRate = GetSampleRate();
    const LONGLONG llPosition = GetRenderedSamples();
    // Computed from the total count, so rounding errors do not add up from window to window: at
    // 44100 Hz, 512 samples give (5120000000 + 22050) / 44100 = 116100.
    const REFERENCE_TIME rtStart = lRate > 0 ? (llPosition * 10000000 + lRate / 2) / lRate : 0;
    // The captured input of the window: the capture buffer holds at most what was captured.
    const float* pCapture = m_pCaptureFloats.get();
    bool bRendered = false;
    CDxSource* pLone = m_pDocument->GetLoneSource();
    if (pLone && pLone->IsConnected())
    {
        pLone->ProduceBuffer(rtStart, pCapture, lFrames, m_bDiscontinuity);
        bRendered = true;
    }
    for (CDxSource* pSource : m_pDocument->GetSourcePool())
    {
        // bRendered is not part of the condition, so a source that rendered does not keep the
        // later ones from getting the window. Any result but S_FALSE counts as rendered, a failure
        // code included.
        if (pSource && pSource->IsConnected() && pSource->ProduceBuffer(rtStart, pCapture, lFrames, m_bDiscontinuity) != S_FALSE)
            bRendered = true;
    }
    if (bRendered)
    {
        // If no source took the window, the count and the flag stay, and the next call offers the
        // same position again.
        __atomic_store_n(&m_llRenderedSamples, llPosition + lFrames, __ATOMIC_RELEASE);
        m_bDiscontinuity = FALSE;
    }
    return CollectOutput(plTaken, plWritten, pBuffer, lRemaining > 0 ? lRemaining : lFrames, bDirect);
}
