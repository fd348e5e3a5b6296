// One whole render pass through the mixer, as the sound card's thread runs it: the transport's
// render operation on a virtual WDM card (on-demand clock: on this thread), playing the song in
// a loop. 1, 16, 64 and 128 tracks, each with an audible source (a sine) at its channel strip
// (insert, pad, gain/pan, aux tee), one aux send per track (track i feeds aux bus i mod 4), a
// meter client on every strip's gain/pan; the four aux buses sum into the main bus, whose
// volume is automated (a point every 120 ticks, so every buffer renders envelope segments) and
// whose chain ends at "Render", converted to the card's 16-bit format. Buffers of 64, 441 and
// 1024 frames asked; the engine's buffers are whole milliseconds of at least 2, so the first
// and the last run at 88 and 1014 (the counter "frames"). Counters: the time per buffer, its share of the buffer period (goal: well under
// 1), the 99th percentile, heap allocations and blocking lock entries per buffer after warm-up
// (goal: 0), and the buffers the pass answered with silence (goal: 0).

#include "AllocationCounters.h"
#include "AudioDevices.h"
#include "BufferTimes.h"
#include "CAppConfig.h"
#include "CBus.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CardEndpoint.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "IVUMeter.h"
#include "InstrumentClassIds.h"
#include "MathApi.h"
#include "VirtualCardRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace benchcount;

namespace
{
constexpr LONG kRate = 44100;
constexpr LONG kLoopTicks = 3840 * 4;

// A sine at a quarter of full scale; each source a little higher than the one before.
class CSineSource : public CDxSource
{
public:
    CSineSource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph)
        : CDxSource(nullptr, phr, pwfx, pGraph), m_step(2.0 * 3.14159265358979 * (220.0 + 3.0 * s_count++) / kRate)
    {
    }
    int GetCopyMode() override { return 0; }
    HRESULT FillSample(IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        if (FAILED(pSample->GetPointer(&pData)))
            return E_FAIL;
        auto* p = reinterpret_cast<float*>(pData);
        const LONG frames = pSample->GetActualDataLength() / 8;
        for (LONG f = 0; f < frames; ++f)
        {
            const float v = static_cast<float>(0.25 * std::sin(m_phase));
            p[2 * f] = v;
            p[2 * f + 1] = v;
            m_phase += m_step;
        }
        m_phase = std::fmod(m_phase, 2.0 * 3.14159265358979);
        return S_OK;
    }
    static inline int s_count = 0;

private:
    double m_step;
    double m_phase = 0.0;
};

HRESULT MakeSine(CDxFilterGraph* pGraph, CDxSource** ppSource)
{
    CMediaType mt;
    pGraph->BuildFloatMediaType(&mt, 2);
    HRESULT hr = S_OK;
    auto* pSource = new CSineSource(&hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), pGraph);
    pSource->AddRef();
    IMemAllocator* pAllocator = nullptr;
    pGraph->GetSourceAllocator(&pAllocator);
    if (pAllocator != nullptr)
    {
        pSource->SetAllocator(pAllocator);
        pAllocator->Release();
    }
    *ppSource = pSource;
    return hr;
}

// 16-bit stereo opens lFrames frames only.
VirtualCardEndpoint Endpoint(const char16_t* pszName, LONG lFrames)
{
    VirtualCardEndpoint e = enginetest::Endpoint(pszName, 0x300);
    e.profile.Min[8] = e.profile.Max[8] = lFrames;
    return e;
}

// The engine on a virtual WDM card and a document of n tracks as above; the song playing.
class CMixFixture
{
public:
    CMixFixture(int nTracks, LONG lFrames)
    {
        RegisterAudioDevices();
        CAppConfig* pConfig = GetAppConfig();
        pConfig->SetDriverType(0);
        pConfig->SetDisableDSound(1);
        pConfig->SetDisableAsio(1);
        pConfig->SetSampleRate(kRate);
        pConfig->SetBitDepth(16);
        pConfig->Set24BitMode(0);
        pConfig->SetBufferMsec(std::max<LONG>(2, static_cast<LONG>(std::lround(lFrames * 1000.0 / kRate))));
        pConfig->SetWDMInput(u"");
        m_card.SetClock(CVirtualSoundCard::kOnDemand);
        m_card.AddOutput(Endpoint(u"Speakers", lFrames));
        m_card.AddInput(Endpoint(u"Line In", lFrames));
        InstallVirtualCard(kVirtualCardWdm, &m_card);
        CWDMAudio(nullptr, pConfig).Profile();
        m_pTransport = GetTransport();
        if (m_pTransport == nullptr || FAILED(m_pTransport->Init(FALSE)))
        {
            m_pszError = "no engine";
            return;
        }
        CMidiDoc::SetSourceFactory(MakeSine);
        CMidiDoc::ResetIdCounters();
        if (CMidiDoc::CreateMidiDoc(&m_pDoc) != S_OK)
        {
            m_pszError = "no document";
            return;
        }
        CMidiDoc::SetOpenDocument(m_pDoc);
        for (int i = 0; i < nTracks && m_pszError == nullptr; ++i)
            AddTrack(i);
        if (m_pszError == nullptr)
            AutomateMainVolume();
        if (m_pszError != nullptr)
            return;
        m_pTransport->UpdateEngine();
        // Every strip's chain, the fed aux buses' (one per send in use) and the main bus's.
        const size_t nChains = static_cast<size_t>(nTracks) + std::min(nTracks, OUTPUT_BRANCH_SEND_COUNT) + 1u;
        // The engine's buffers are whole milliseconds, 2 at least: 64 frames asked give 88,
        // 1024 give 1014.
        const LONG lExpected = MulDiv(pConfig->GetBufferMsec(), kRate, 1000);
        if (!m_pTransport->IsDeviceOpen() || m_pTransport->GetBufferFrames() != lExpected)
        {
            m_message = "the card did not open at the buffer size (" + std::to_string(m_pTransport->GetBufferFrames()) + " frames)";
            m_pszError = m_message.c_str();
        }
        else if (m_pDoc->GetChainBufMatchers().size() != nChains)
        {
            m_message = "the strips and buses are not all in the graph (" + std::to_string(m_pDoc->GetChainBufMatchers().size()) +
                        " chains)";
            m_pszError = m_message.c_str();
        }
        else if (FAILED(m_pTransport->LocateAndRestart(0, TRUE)) || FAILED(m_pTransport->SetLoop(0, kLoopTicks, TRUE, FALSE)) ||
                 FAILED(m_pTransport->Play()))
            m_pszError = "the song did not play";
    }

    ~CMixFixture()
    {
        if (m_pTransport != nullptr)
        {
            m_pTransport->Stop();
            m_pTransport->CloseAudioDevice();
        }
        for (IVUMeter* pMeter : m_meters)
            pMeter->Release();
        if (m_pDoc != nullptr)
        {
            m_pDoc->ReleaseEngineFilters();
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        }
        CMidiDoc::SetSourceFactory(nullptr);
        DestroyTransport();
        InstallVirtualCard(kVirtualCardWdm, nullptr);
    }

    const char* Error() const { return m_pszError; }
    CTransport* Transport() const { return m_pTransport; }
    CVirtualSoundCard& Card() { return m_card; }
    // What the views do between buffers: every strip's meter read.
    void ReadMeters()
    {
        CVUMeterLevel levels[2];
        for (IVUMeter* pMeter : m_meters)
            pMeter->GetLevels(2, levels);
    }

private:
    void AddTrack(int nIndex)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)) ||
            m_pDoc->AddTrack(pTrack, nullptr) != S_OK)
        {
            m_pszError = "no track";
            return;
        }
        auto* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
        for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
        {
            if (FAILED(pBranch->SetSendEnabled(s, s == nIndex % OUTPUT_BRANCH_SEND_COUNT)))
                m_pszError = "a send did not switch";
        }
        IVUMeter* pMeter = nullptr;
        if (FAILED(pBranch->GetVUMeter(1, &pMeter)) || pMeter == nullptr || FAILED(pMeter->SetMode(VU_MODE_PEAK | VU_MODE_RMS)))
        {
            m_pszError = "no meter client";
            if (pMeter != nullptr)
                pMeter->Release();
            return;
        }
        m_meters.push_back(pMeter);
    }

    void AutomateMainVolume()
    {
        CMainBus* pMain = CMainBus::Of(m_pDoc);
        DWORD dwVolume = 0;
        if (pMain == nullptr || pMain->FindSource(pMain->GetOwnGuid(), GUID_NULL, CBus::kVolume, &dwVolume) != S_OK)
        {
            m_pszError = "no main bus volume";
            return;
        }
        CPattern* pAutomation = pMain->GetAutomationPattern();
        for (LONG lTick = 0; lTick < kLoopTicks; lTick += 120)
        {
            CNivoEvent point(NIVO_AUTOMATION);
            point.SetTime(lTick);
            point.automation.lParam = static_cast<LONG>(dwVolume);
            point.automation.fValue = (lTick / 120) % 2 ? 0.7f : 0.8f;
            if (FAILED(pAutomation->InsertEvent(point, FALSE, nullptr, FALSE, nullptr)))
            {
                m_pszError = "no automation";
                return;
            }
        }
    }

    const char* m_pszError = nullptr;
    std::string m_message;
    CVirtualSoundCard m_card;
    CTransport* m_pTransport = nullptr;
    CMidiDoc* m_pDoc = nullptr;
    std::vector<IVUMeter*> m_meters;
};

void BM_BusRender(benchmark::State& state)
{
    const int nTracks = static_cast<int>(state.range(0));
    const LONG lFrames = static_cast<LONG>(state.range(1));
    CMixFixture fixture(nTracks, lFrames);
    if (fixture.Error() != nullptr)
    {
        state.SkipWithError(fixture.Error());
        return;
    }
    // Warm-up: a few passes of the loop, so that every envelope and meter buffer has grown.
    const LONG lWarmUp = std::max<LONG>(200, 4 * 8 * kRate / lFrames);
    // The last warm-up buffers are kept: the card must hear the sines.
    fixture.Card().RunBuffers(lWarmUp - 20);
    fixture.Card().PlayIntoMemory(static_cast<size_t>(lFrames) * 4 * 40);
    fixture.Card().RunBuffers(20);
    const std::vector<BYTE> played = fixture.Card().TakePlayed();
    int loudest = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2)
        loudest = std::max(loudest, std::abs(static_cast<int>(static_cast<SHORT>(played[i] | (played[i + 1] << 8)))));
    fixture.Card().PlayIntoMemory(0);
    if (loudest < 4000)
    {
        state.SkipWithError(("the card hears at most " + std::to_string(loudest)).c_str());
        return;
    }
    const LONG lSilentBefore = fixture.Transport()->GetSilentBufferCount();
    const LONG lSleepsBefore = fixture.Transport()->GetThrottleSleeps();
    BufferTimes times;
    g_allocations = 0;
    g_lockEntries = 0;
    long buffers = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        t_counting = true;
        fixture.Card().RunBuffers(1);
        t_counting = false;
        times.Add(start);
        ++buffers;
        fixture.ReadMeters();
    }
    times.Finish();
    const LONG lRan = fixture.Transport()->GetBufferFrames();
    const double periodNs = lRan * 1e9 / kRate;
    state.counters["frames"] = lRan;
    state.counters["us_per_buffer"] = times.MeanNs() / 1000.0;
    state.counters["period_share"] = times.MeanNs() / periodNs;
    state.counters["p99_us"] = times.P99Ns() / 1000.0;
    state.counters["allocs_per_buffer"] = buffers ? static_cast<double>(g_allocations.load()) / buffers : 0.0;
    state.counters["locks_per_buffer"] = buffers ? static_cast<double>(g_lockEntries.load()) / buffers : 0.0;
    state.counters["silent"] = static_cast<double>(fixture.Transport()->GetSilentBufferCount() - lSilentBefore);
    // The pass sleeps when the time keeper finds it busier than the buffer period allows.
    state.counters["throttle_sleeps"] = static_cast<double>(fixture.Transport()->GetThrottleSleeps() - lSleepsBefore);
}
} // namespace

BENCHMARK(BM_BusRender)->ArgsProduct({{1, 16, 64, 128}, {64, 441, 1024}})->Unit(benchmark::kMicrosecond);
