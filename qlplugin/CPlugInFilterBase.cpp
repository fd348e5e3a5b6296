/*
 * Holds what the wrapper filters share: the plug-in object, its saved state, the load measurement,
 * the format checks and the start, stop and tail of a stream. The constructor makes the object and
 * sizes the state buffer, which both stream functions then use. A format has to be set before
 * samples flow, because OnSetMediaType supplies the frame size and sample rate that DrainTail and
 * GetLoad divide by. The kit's half of the filter is reached through KitFilter, FilterLock and
 * ReceiveLock.
 */
#include "CPlugInFilterBase.h"

#include "FactoryTables.h"
#include "PlugInSetup.h"

#include <new>

namespace
{
// The type's WAVEFORMATEX, or null unless it is an audio format block with a block alignment.
const WAVEFORMATEX* WaveFormat(const CMediaType* pmt)
{
    // The first 16 bytes of a WAVEFORMATEX run through wBitsPerSample, so nBlockAlign can be read.
    // A zero alignment is refused below because frame counts are found by dividing by it.
    if (pmt == nullptr || pmt->FormatLength() < 16 || pmt->Format() == nullptr)
        return nullptr;
    auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->Format());
    return pwfx->nBlockAlign != 0 ? pwfx : nullptr;
}
} // namespace

CPlugInFilterBase::CPlugInFilterBase(IProcessingFactory* pFactory, bool bInPlace, HRESULT* phr)
    : CPersistStream(nullptr, phr), m_pFactory(pFactory), m_bInPlace(bInPlace)
{
    // Counted before the first early return, because the destructor takes one off even for an
    // object whose construction reported a failure.
    QlTables::KitServer().ObjectCreated();
    if (FAILED(*phr))
        return;
    if (pFactory == nullptr)
    {
        *phr = E_OUTOFMEMORY;
        return;
    }
    IUnknown* pObject = pFactory->CreatePlugIn();
    if (pObject == nullptr)
    {
        *phr = E_OUTOFMEMORY;
        return;
    }
    // The object comes with no reference for the caller: one for the query, dropped after it.
    pObject->AddRef();
    *phr = pObject->QueryInterface(IID_IPlugInObject, reinterpret_cast<void**>(&m_pPlugIn));
    // After a successful query m_pPlugIn holds a reference of its own and the object lives on.
    // After a failed one this release gives up the constructor's only hold on it.
    pObject->Release();
    if (FAILED(*phr))
    {
        m_pPlugIn = nullptr;
        return;
    }
    int cbState = m_pPlugIn->GetStateSize();
    if (cbState > 0)
    {
        m_pState = new (std::nothrow) BYTE[cbState];
        if (m_pState == nullptr)
        {
            *phr = E_OUTOFMEMORY;
            return;
        }
        // Set only once the buffer exists. A plug-in with a size of zero or less gets no buffer,
        // and saving and loading then succeed without touching the stream.
        m_cbState = cbState;
    }
}

CPlugInFilterBase::~CPlugInFilterBase()
{
    delete[] m_pState;
    if (m_pPlugIn != nullptr)
        m_pPlugIn->Release();
    QlTables::KitServer().ObjectDestroyed();
}

HRESULT CPlugInFilterBase::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = *m_pFactory->GetCLSID();
    return S_OK;
}

HRESULT CPlugInFilterBase::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr)
        return E_POINTER;
    return m_pPlugIn->GetPages(pPages);
}

BOOL CPlugInFilterBase::EnableTiming(BOOL bEnable)
{
    if (bEnable == m_bTiming.load())
        return bEnable;
    if (!bEnable)
    {
        m_bTiming = FALSE;
        return FALSE;
    }
    LARGE_INTEGER frequency{};
    BOOL bCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    // The frequency is stored before the flag goes on. Without a usable counter it is 0, timing
    // stays off and GetLoad returns 0.
    m_llFrequency = bCounter ? frequency.QuadPart : 0;
    m_bTiming = bCounter;
    return bCounter;
}

HRESULT CPlugInFilterBase::ResetTiming()
{
    m_llTicks = 0;
    m_llFrames = 0;
    return S_OK;
}

float CPlugInFilterBase::GetLoad()
{
    const LONGLONG llFrames = m_llFrames.load();
    const LONGLONG llFrequency = m_llFrequency.load();
    if (llFrames == 0 || m_nSampleRate == 0 || llFrequency == 0)
        return 0.0f;
    const double seconds = static_cast<double>(m_llTicks.load()) / static_cast<double>(llFrequency);
    // Time spent over the playing time of the frames handled. With 1,000,000 ticks at 10,000,000 a
    // second and 48,000 frames at 48,000 a second, 0.1 s over 1 s gives a load of 0.1.
    return static_cast<float>(seconds / (static_cast<double>(llFrames) / m_nSampleRate));
}

LONGLONG CPlugInFilterBase::TimingStart() const
{
    if (!m_bTiming.load(std::memory_order_relaxed))
        return 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void CPlugInFilterBase::TimingStop(LONGLONG llStart, LONGLONG llFrames)
{
    if (!m_bTiming.load(std::memory_order_relaxed))
        return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    m_llTicks.fetch_add(now.QuadPart - llStart, std::memory_order_relaxed);
    m_llFrames.fetch_add(llFrames, std::memory_order_relaxed);
}

HRESULT CPlugInFilterBase::WriteToStream(IStream* pStream)
{
    if (m_cbState == 0)
        return S_OK;
    if (!m_pPlugIn->SaveState(m_pState, m_cbState))
        return E_FAIL;
    ULONG cbWritten = 0;
    HRESULT hr = pStream->Write(m_pState, static_cast<ULONG>(m_cbState), &cbWritten);
    if (FAILED(hr))
        return hr;
    // A write can succeed and still store fewer bytes than asked, so the count is checked as well.
    return cbWritten == static_cast<ULONG>(m_cbState) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CPlugInFilterBase::ReadFromStream(IStream* pStream)
{
    if (m_cbState == 0)
        return S_OK;
    ULONG cbRead = 0;
    HRESULT hr = pStream->Read(m_pState, static_cast<ULONG>(m_cbState), &cbRead);
    if (FAILED(hr))
        return hr;
    // A stream that ends early holds no whole state: the plug-in is not given a partial one.
    if (cbRead != static_cast<ULONG>(m_cbState))
        return STG_E_READFAULT;
    return m_pPlugIn->LoadState(m_pState, m_cbState) ? S_OK : E_FAIL;
}

const AMOVIESETUP_FILTER* CPlugInFilterBase::GetSetupData()
{
    return PlugInSetup::FilterSetup(*m_pFactory->GetCLSID(), m_pFactory->GetName());
}

HRESULT CPlugInFilterBase::AbortOnFailure(HRESULT hr)
{
    // Tells the graph that streaming cannot go on. The result comes back unchanged, so a caller
    // can wrap its own return value in this call.
    if (FAILED(hr))
        KitFilter()->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT CPlugInFilterBase::StartStreaming()
{
    // The filter lock comes before the receive lock, here and in StopStreaming; taking them the
    // other way round could deadlock. Holding the receive lock keeps Start and Stop from running
    // in the middle of a sample.
    CAutoLock filterLock(FilterLock());
    CAutoLock receiveLock(ReceiveLock());
    // Masks all floating-point exceptions on the calling thread, so that a division by zero gives
    // an infinity instead of stopping the program.
    _controlfp(_MCW_EM, _MCW_EM);
    return AbortOnFailure(m_pPlugIn->Start() ? S_OK : E_FAIL);
}

HRESULT CPlugInFilterBase::StopStreaming()
{
    CAutoLock filterLock(FilterLock());
    CAutoLock receiveLock(ReceiveLock());
    return AbortOnFailure(m_pPlugIn->Stop() ? S_OK : E_FAIL);
}

HRESULT CPlugInFilterBase::CheckInputType(const CMediaType* pmt)
{
    if (pmt == nullptr || *pmt->Type() != MEDIATYPE_Audio || pmt->IsTemporalCompressed())
        return E_INVALIDARG;
    const WAVEFORMATEX* pwfx = WaveFormat(pmt);
    if (pwfx == nullptr || !m_pPlugIn->IsInputFormatSupported(pwfx))
        return E_INVALIDARG;
    return S_OK;
}

void CPlugInFilterBase::SetFrameSize(PIN_DIRECTION, int nBlockAlign)
{
    m_nFrameSize = nBlockAlign;
}

HRESULT CPlugInFilterBase::OnSetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    const WAVEFORMATEX* pwfx = WaveFormat(pmt);
    if (pwfx == nullptr)
        return E_INVALIDARG;
    // The plug-in is asked before anything is stored, so a refused input type leaves the frame
    // size and sample rate as they were. An output type is not shown to it here.
    if (direction == PINDIR_INPUT && !m_pPlugIn->SetInputFormat(pwfx))
        return E_INVALIDARG;
    SetFrameSize(direction, pwfx->nBlockAlign);
    m_nSampleRate = static_cast<int>(pwfx->nSamplesPerSec);
    CTransformFilter* pFilter = KitFilter();
    CTransformInputPin* pInput = pFilter->InputPin();
    CTransformOutputPin* pOutput = pFilter->OutputPin();
    if (direction == PINDIR_OUTPUT && pInput != nullptr && pOutput != nullptr && pInput->IsConnected() &&
        pOutput->IsConnected() && *pmt != pInput->CurrentMediaType())
    {
        // In place both pins carry one type: the input follows the output's. A copying kind
        // keeps its input type; the graph connects it again as it is.
        pFilter->ReconnectPin(pInput, m_bInPlace ? pmt : nullptr);
    }
    return S_OK;
}

HRESULT CPlugInFilterBase::DrainTail()
{
    CAutoLock receiveLock(ReceiveLock());
    CTransformOutputPin* pOutput = KitFilter()->OutputPin();
    if (pOutput == nullptr)
        return S_OK;
    for (;;)
    {
        IMediaSample* pSample = nullptr;
        if (FAILED(pOutput->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0)))
            break;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        const int nFrames = pSample->GetSize() / m_nFrameSize;
        int nProduced = nFrames;
        // A count past the buffer ends the tail: the buffer cannot hold what it claims.
        const bool bProduced = m_pPlugIn->DrainTail(pData, nFrames, &nProduced) && nProduced >= 0 && nProduced <= nFrames;
        // A refused call or a bad count sends nothing from this buffer and ends the loop. A count
        // of 0 with TRUE still delivers an empty sample and asks again. An 8192-byte buffer at 4
        // bytes a frame allows 0 to 2048.
        if (bProduced)
        {
            pSample->SetActualDataLength(nProduced * m_nFrameSize);
            pOutput->Deliver(pSample);
        }
        pSample->Release();
        if (!bProduced)
            break;
    }
    // Reached however the loop ended, also when no buffer could be had, so that the filters
    // downstream still learn that the stream is over.
    pOutput->DeliverEndOfStream();
    return S_OK;
}

HRESULT CPlugInFilterBase::QueryBaseInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    if (riid == IID_IPlugInTiming)
        return GetInterface(static_cast<IPlugInTiming*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CPlugInFilterBase::QueryPlugInInterface(REFIID riid, void** ppv)
{
    // CPlugInFilter asks here last, so the plug-in cannot replace an interface that the wrapper or
    // the kit already answers.
    return m_pPlugIn->QueryInterface(riid, ppv);
}
