// The engine's filter graph manager: buffer format, connection helpers, allocators, plug-in
// state, and the deferred-edit lists.

#include "CDxFilterGraph.h"
#include "CPersistArchive.h"
#include "CMergeSwitch.h"
#include "FakeSoftSynth.h"
#include "GraphTestFilters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace graphtest;

namespace
{
// Owns the graph, the filters made through Make and the log they write to. Filters are released in
// TearDown, before the log they point to is destroyed.
class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        m_pGraph = std::make_unique<CDxFilterGraph>(&hr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        // The deferred lists are emptied first, since they hold references to filters. Then the
        // filters leave the graph and the graph itself goes, so that the test's reference is the
        // last one and a leaked reference shows as a nonzero Release.
        m_pGraph->RemoveRetiredFilters();
        m_pGraph->ReleaseRetiredFilters();
        m_pGraph->FlushDeferredDisconnects();
        for (CPassFilter* p : m_owned)
            m_pGraph->RemoveFilter(p);
        m_pGraph.reset();
        for (CPassFilter* p : m_owned)
            EXPECT_EQ(p->Release(), 0u);
    }
    CPassFilter* Make(const std::string& name, int nIn, int nOut)
    {
        // The vector keeps the filter's first reference; tests use the returned pointer without
        // releasing it.
        m_owned.push_back(new CPassFilter(name, nIn, nOut, &m_log));
        return m_owned.back();
    }

    std::unique_ptr<CDxFilterGraph> m_pGraph;
    std::vector<CPassFilter*> m_owned;
    std::vector<std::string> m_log;
};

// A filter whose IPersistStream saves part of its state and then fails or throws.
class CFaultyPersistFilter : public CPassFilter, public IPersistStream
{
public:
    explicit CFaultyPersistFilter(bool bThrow) : CPassFilter("persist", 0, 1), m_bThrow(bThrow) {}
    // Both bases bring in the IUnknown methods; these overrides send them to one implementation,
    // so there is a single reference count whichever interface is used.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CPassFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CPassFilter::AddRef(); }
    ULONG Release() override { return CPassFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The extra interface is answered here; without this the graph would see a filter that has
        // no state to save.
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        return CPassFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT GetClassID(CLSID* p) override { return CPassFilter::GetClassID(p); }
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream* pStream, BOOL) override
    {
        ULONG written = 0;
        // Four bytes reach the stream before the failure, so the caller has to cope with a
        // half-written state as well as with the error.
        pStream->Write("half", 4, &written);
        if (m_bThrow)
            throw std::runtime_error("plug-in fault");
        return STG_E_MEDIUMFULL;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    bool m_bThrow;
};
} // namespace

TEST_F(GraphTest, FreshGraphFormatAndRendererBufferCounts)
{
    EXPECT_EQ(m_pGraph->GetBufferFrames(), 441);
    EXPECT_EQ(m_pGraph->GetSampleRate(), 44100u);
    EXPECT_EQ(m_pGraph->GetGraphBufferSize(), 3560);
    EXPECT_EQ(m_pGraph->GetRendererBufferCount(), 50);
    // A refused value must leave the former one in place.
    EXPECT_EQ(m_pGraph->SetBufferFrames(0), E_INVALIDARG);
    EXPECT_EQ(m_pGraph->GetBufferFrames(), 441);

    struct Case
    {
        DWORD rate;
        LONG frames;
        // The counts fit half a second of audio, rounded up, with a floor of 8. At 96000 Hz, 48000
        // frames over 64 give 750; at 48000 Hz, 24000 over 1024 give 23.4, so 24; at 8000 Hz, 4000
        // over 2048 would give 2, and 8 is expected.
        LONG count;
    } cases[] = {{96000, 64, 750}, {8000, 2048, 8}, {48000, 1024, 24}};
    for (const Case& c : cases)
    {
        m_pGraph->SetSampleRate(c.rate);
        m_pGraph->SetBufferFrames(c.frames);
        EXPECT_EQ(m_pGraph->GetRendererBufferCount(), c.count) << c.rate << "/" << c.frames;
    }
}

TEST_F(GraphTest, FloatMediaTypeCarriesTagThreeUnderThePcmSubtype)
{
    m_pGraph->SetSampleRate(48000);
    CMediaType mt;
    ASSERT_EQ(m_pGraph->BuildFloatMediaType(&mt, 2), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_PCM));
    EXPECT_TRUE(IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx));
    ASSERT_EQ(mt.cbFormat, 18u);
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
    EXPECT_EQ(wfx.wFormatTag, 3);
    // Two channels of 4-byte floats make 8 bytes a frame, and 48000 frames a second make 384000
    // bytes.
    EXPECT_EQ(wfx.nBlockAlign, 8);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 384000u);
    EXPECT_EQ(mt.lSampleSize, 8u);
    // The same media type object is filled again, so the builder has to replace the format block
    // left by the float type.
    ASSERT_EQ(m_pGraph->BuildPcm16MediaType(&mt, 1), S_OK);
    std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
    EXPECT_EQ(wfx.wFormatTag, 1);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    EXPECT_EQ(wfx.nBlockAlign, 2);
}

TEST_F(GraphTest, ConnectPinsFallsBackToMonoFloatAndMissingPinsAreRefused)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* mono = Make("mono", 1, 0);
    // The sink takes mono only, so the connection succeeds only if the graph goes on to offer a
    // one-channel type.
    mono->m_monoOnly = 1;
    ASSERT_EQ(m_pGraph->AddFilter(src, u"Src"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(mono, u"Mono"), S_OK);
    EXPECT_EQ(m_pGraph->ConnectFilters(src, 0, mono, 0), S_OK);
    EXPECT_EQ(ChannelsOf(&mono->In(0)->CurrentMediaType()), 1);
    EXPECT_TRUE(IsPinConnected(GetOutputPin(src, 0)));

    EXPECT_EQ(GetInputPin(src, 0), nullptr);
    // Here the arguments are valid but the pins do not exist: mono has no output and src no input.
    // That gives E_POINTER, while a negative index or a null filter gives E_INVALIDARG.
    EXPECT_EQ(m_pGraph->ConnectFilters(mono, 0, src, 0), E_POINTER);
    EXPECT_EQ(m_pGraph->ConnectFilters(src, -1, mono, 0), E_INVALIDARG);
    EXPECT_EQ(m_pGraph->ConnectFilterToPin(nullptr, 0, mono->In(0)), E_INVALIDARG);

    int count = -1;
    EXPECT_EQ(m_pGraph->CountOutputPins(src, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m_pGraph->CountInputPins(src, &count), S_OK);
    EXPECT_EQ(count, 0);

    // Only the sink is named, yet the source's pin must come free too, because a connection has
    // two ends.
    EXPECT_EQ(m_pGraph->DisconnectFilter(mono), S_OK);
    EXPECT_FALSE(IsPinConnected(src->Out(0)));
    EXPECT_EQ(m_pGraph->DisconnectFilter(nullptr), E_INVALIDARG);
}

TEST_F(GraphTest, AllocatorsAreCreatedOnceAndCommittedOnlyByTheGraph)
{
    // Nothing has asked for the allocator yet, and neither call creates it on its own.
    EXPECT_EQ(m_pGraph->CommitSourceAllocator(), E_UNEXPECTED);
    EXPECT_EQ(m_pGraph->SetSourceAllocatorCount(4), E_UNEXPECTED);
    IMemAllocator* pFirst = nullptr;
    IMemAllocator* pSecond = nullptr;
    // Each successful call hands out a reference, even though both return the same object; hence
    // the two releases at the end.
    ASSERT_EQ(m_pGraph->GetSourceAllocator(&pFirst), S_OK);
    ASSERT_EQ(m_pGraph->GetSourceAllocator(&pSecond), S_OK);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(m_pGraph->GetSourceAllocator(nullptr), E_POINTER);

    ALLOCATOR_PROPERTIES request{2, 100, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(pFirst->SetProperties(&request, &actual), S_OK);
    // A filter that commits the shared allocator gets S_OK but does not open the pool.
    EXPECT_EQ(pFirst->Commit(), S_OK);
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(pFirst->GetBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);

    // The graph's own settings win over the filter's earlier request: 3 buffers instead of 2, and
    // 3568 bytes instead of the 112 that 100 would round to.
    ASSERT_EQ(m_pGraph->SetSourceAllocatorCount(3), S_OK);
    ASSERT_EQ(m_pGraph->CommitSourceAllocator(), S_OK);
    ALLOCATOR_PROPERTIES props{};
    pFirst->GetProperties(&props);
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_EQ(props.cbBuffer, 3568); // 3560 rounded to the alignment of 16
    ASSERT_EQ(pFirst->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(pSample->GetSize(), 3568);
    pSample->Release();
    EXPECT_EQ(m_pGraph->DecommitSourceAllocator(), S_OK);
    pFirst->Release();
    pSecond->Release();
}

TEST_F(GraphTest, PersistFilterStateReportsAFailingOrFaultingPlugIn)
{
    IStream* pStream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &pStream), S_OK);
    {
        // The inner scope destroys the archive before the stream it writes to is released.
        CPersistArchive archive(pStream, TRUE, FALSE);
        CPassFilter* plain = Make("plain", 0, 1);
        // A filter without IPersistStream is no error; S_FALSE says there was nothing to save.
        EXPECT_EQ(m_pGraph->PersistFilterState(plain, &archive), S_FALSE);

        for (bool bThrow : {false, true})
        {
            auto* pFilter = new CFaultyPersistFilter(bThrow);
            // Save fails once by its return value and once by an exception. Both must arrive as a
            // failed HRESULT, and the exception must not leave the graph.
            HRESULT hr = m_pGraph->PersistFilterState(pFilter, &archive);
            EXPECT_TRUE(FAILED(hr)) << "throw=" << bThrow;
            // A count of 0 shows that the interface reference used for saving was given back, even
            // when Save threw.
            EXPECT_EQ(pFilter->Release(), 0u);
        }
    }
    pStream->Release();
}

TEST_F(GraphTest, RetiredFiltersAreListedOnceThenStoppedDisconnectedRemovedAndReleased)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* sink = Make("sink", 1, 0);
    ASSERT_EQ(m_pGraph->AddFilter(src, u"Src"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(sink, u"Sink"), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(src, 0, sink, 0), S_OK);

    EXPECT_EQ(m_pGraph->RetireFilter(src), S_OK);
    // A second listing is refused, so the filter is not stopped and released twice.
    EXPECT_EQ(m_pGraph->RetireFilter(src), E_UNEXPECTED);
    EXPECT_EQ(m_pGraph->RetireFilter(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_pGraph->CountRetiredFilters(), 1u);

    m_log.clear();
    // Removal stops the filter, breaks its connections and takes it out of the graph, but leaves
    // it on the list. The list's reference goes only in ReleaseRetiredFilters.
    EXPECT_EQ(m_pGraph->RemoveRetiredFilters(), S_OK);
    EXPECT_EQ(m_log, std::vector<std::string>{"src:Stop"});
    EXPECT_FALSE(IsPinConnected(sink->In(0)));
    EXPECT_EQ(src->GetFilterGraph(), nullptr);
    // Removed a second time: still stopped, RemoveFilter finds nothing.
    m_log.clear();
    EXPECT_EQ(m_pGraph->RemoveRetiredFilters(), S_OK);
    EXPECT_EQ(m_log, std::vector<std::string>{"src:Stop"});

    // AddRef followed by Release reads the count. The list took its own reference when the filter
    // was retired; had it kept that, the Release below would return 2.
    src->AddRef();
    EXPECT_EQ(m_pGraph->ReleaseRetiredFilters(), S_OK);
    EXPECT_EQ(m_pGraph->CountRetiredFilters(), 0u);
    EXPECT_EQ(src->Release(), 1u); // only the test's own reference is left
}

TEST_F(GraphTest, DeferredDisconnectsHoldThePlugInAndRestartItAroundTheDisconnect)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* sink = Make("sink", 1, 0);
    ASSERT_EQ(m_pGraph->AddFilter(src, u"Src"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(sink, u"Sink"), S_OK);
    ASSERT_EQ(m_pGraph->ConnectFilters(src, 0, sink, 0), S_OK);

    // A plug-in that its owner lets go of before the rebuild.
    auto* plugIn = new CPassFilter("plugin", 1, 1, &m_log);
    EXPECT_EQ(m_pGraph->DeferDisconnect(src->Out(0), plugIn), S_OK);
    // The same pin with the same plug-in is not listed again, while the same pin without a plug-in
    // counts as another entry, which makes two.
    EXPECT_EQ(m_pGraph->DeferDisconnect(src->Out(0), plugIn), S_FALSE);
    EXPECT_EQ(m_pGraph->DeferDisconnect(src->Out(0)), S_OK);
    EXPECT_EQ(m_pGraph->DeferDisconnect(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_pGraph->CountDeferredDisconnects(), 2u);
    EXPECT_EQ(plugIn->Release(), 1u); // the list holds it

    m_log.clear();
    // The list may hold the plug-in's last reference, so plugIn must not be used from here on. The
    // second entry finds its pin already disconnected, which must do no harm.
    EXPECT_EQ(m_pGraph->FlushDeferredDisconnects(), S_OK);
    EXPECT_EQ(m_log, (std::vector<std::string>{"plugin:Stop", "plugin:Pause", "plugin:Run"}));
    EXPECT_FALSE(IsPinConnected(src->Out(0)));
    EXPECT_FALSE(IsPinConnected(sink->In(0)));
    EXPECT_EQ(m_pGraph->CountDeferredDisconnects(), 0u);
}

namespace
{

// A plug-in that faults when the graph lets go of it.
class CFaultOnReleaseFilter : public CPassFilter
{
public:
    CFaultOnReleaseFilter() : CPassFilter("faulty", 1, 1) {}
    ULONG Release() override
    {
        // The reference is dropped before the throw, so the count stays right despite the fault.
        ULONG cRef = CPassFilter::Release();
        // The count is tested first: at 0 the object may already be deleted, and m_bArmed must not
        // be read. One remaining reference is the test's own, so the fault strikes when the list
        // lets go.
        if (cRef == 1 && m_bArmed)
        {
            m_bArmed = false;
            throw std::runtime_error("fault in the plug-in's release");
        }
        return cRef;
    }
    bool m_bArmed = true;
};
} // namespace

TEST_F(GraphTest, AFaultingReleaseDoesNotStopTheReleaseOfTheOtherRetiredFilters)
{
    auto* faulty = new CFaultOnReleaseFilter();
    CPassFilter* normal = Make("normal", 1, 1);
    // The faulty filter is listed ahead of the normal one, so a loop broken off by its exception
    // would leave the normal one unreleased.
    ASSERT_EQ(m_pGraph->RetireFilter(faulty), S_OK);
    ASSERT_EQ(m_pGraph->RetireFilter(normal), S_OK);
    EXPECT_EQ(m_pGraph->ReleaseRetiredFilters(), S_OK);
    EXPECT_EQ(m_pGraph->CountRetiredFilters(), 0u);
    EXPECT_FALSE(faulty->m_bArmed);
    normal->AddRef();
    EXPECT_EQ(normal->Release(), 1u);
    // Now disarmed and not in m_owned, so the test drops the last reference itself.
    EXPECT_EQ(faulty->Release(), 0u);
}

TEST_F(GraphTest, DeferredCatchUpsAndSoftSynthsAreWorkedOffAndReleased)
{
    // A main switch ahead of its final partner: the deferred catch-up pads the partner.
    CMergeSwitch* pMain = nullptr;
    ASSERT_EQ(CMergeSwitch::Create(m_pGraph.get(), 1, 2, &pMain), S_OK);
    pMain->AddRef();
    EXPECT_EQ(pMain->Release(), 1u);
    EXPECT_EQ(m_pGraph->DeferCatchUp(pMain, TRUE), S_OK);
    // The same switch may wait twice with different flags. Each entry holds a reference, and the
    // count of 1 further down shows that both were returned.
    EXPECT_EQ(m_pGraph->DeferCatchUp(pMain, FALSE), S_OK);
    EXPECT_EQ(m_pGraph->CountDeferredCatchUps(), 2u);
    EXPECT_EQ(m_pGraph->CatchUpMergeSwitches(), S_OK);
    EXPECT_EQ(m_pGraph->CountDeferredCatchUps(), 0u);
    pMain->AddRef();
    EXPECT_EQ(pMain->Release(), 1u); // both references given back
    pMain->Release();

    auto* pSynth = new testsupport::CFakeSoftSynth();
    EXPECT_EQ(m_pGraph->DeferRelease(pSynth), S_OK);
    // A synth already waiting is not added again and gains no reference, so the count is 2: the
    // test's and the list's.
    EXPECT_EQ(m_pGraph->DeferRelease(pSynth), S_FALSE);
    EXPECT_EQ(pSynth->RefCount(), 2);
    // With -1 the synth is released without being started; the log checked below holds only the
    // start from the later call.
    EXPECT_EQ(m_pGraph->ReleaseDeferred(-1), S_OK);
    EXPECT_EQ(pSynth->RefCount(), 1);
    // Once worked off, the synth can be listed again. This time 960 is passed on as its start
    // value before the release.
    EXPECT_EQ(m_pGraph->DeferRelease(pSynth), S_OK);
    EXPECT_EQ(m_pGraph->ReleaseDeferred(960), S_OK);
    EXPECT_EQ(pSynth->log, (std::vector<std::string>{"start 960"}));
    EXPECT_EQ(pSynth->RefCount(), 1);
    pSynth->Release();
}
