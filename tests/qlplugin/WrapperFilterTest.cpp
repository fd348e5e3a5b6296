// The wrapper filters, each created by class id and streamed between a test source and sink
// in a test graph that records its events: in-place positions and processing, the output
// candidates, buffer sizes, the stereo-to-mono mix, drained tails, flushes, aborts, late
// delivery, state, timing.

#include "ManualClock.h"
#include "QlPlugInTestSupport.h"

using namespace qltest;

namespace
{
// Values rising by one from fStart. Ramp(128, 1.0f) runs from 1 to 128: 64 stereo frames or 512
// bytes, which exactly fills one buffer of the test source.
std::vector<float> Ramp(int nFloats, float fStart)
{
    std::vector<float> data(static_cast<size_t>(nFloats));
    for (int i = 0; i < nFloats; ++i)
        data[static_cast<size_t>(i)] = fStart + static_cast<float>(i);
    return data;
}

// Holds one reference each to the source, the sink and the filter under test. A test calls Make,
// connects the input and then the output, and pauses; TearDown undoes this in reverse and checks
// that no reference or plug-in object is left over.
class WrapperFilterTest : public CPlugInFixture
{
protected:
    void SetUp() override
    {
        CPlugInFixture::SetUp();
        Register();
        m_pSource = new CSource();
        m_pSink = new CSink();
    }
    void TearDown() override
    {
        // Null when a test made no filter or creating it failed; the source and the sink exist
        // either way.
        if (m_pFilter != nullptr)
        {
            // Stopping comes first because the kit's pins refuse to disconnect while their filter
            // is running or paused.
            StopAll();
            Disconnect();
            // Leaves the graph before the release, as a filter keeps its graph pointer without a
            // reference. A result of 0 from Release shows that nobody else still holds the filter.
            m_pFilter->JoinFilterGraph(nullptr, nullptr);
            EXPECT_EQ(0u, m_pFilter->Release());
        }
        EXPECT_EQ(0u, m_pSource->Release());
        EXPECT_EQ(0u, m_pSink->Release());
        // Checked while the library and its control record are still in use by the fixture, so the
        // base class's TearDown has to stay last.
        EXPECT_EQ(0, m_pControl->nObjects);
        EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());
        CPlugInFixture::TearDown();
    }

    // A failed ASSERT here returns from Make alone, not from the test that called it.
    void Make(REFCLSID clsid)
    {
        m_pFilter = Create<IBaseFilter>(clsid);
        m_bInPlace = clsid == CLSID_QlTestGain;  // the kit's in-place pins have other names
        ASSERT_NE(nullptr, m_pFilter);
        ASSERT_EQ(S_OK, m_pFilter->JoinFilterGraph(&m_graph, u"Plug-in"));
    }
    // Returns a borrowed pointer: FindPin adds a reference and it is dropped at once, so the
    // result must not be released and is good only while m_pFilter lives.
    IPin* Pin(LPCWSTR pszId)
    {
        IPin* pPin = nullptr;
        EXPECT_EQ(S_OK, m_pFilter->FindPin(pszId, &pPin));
        pPin->Release();  // the filter keeps its pins
        return pPin;
    }
    IPin* In() { return Pin(m_bInPlace ? u"Input" : u"XForm In"); }
    IPin* Out() { return Pin(m_bInPlace ? u"Output" : u"XForm Out"); }
    HRESULT ConnectInput() { return m_pSource->m_pPin->Connect(In(), nullptr); }
    HRESULT ConnectOutput() { return Out()->Connect(m_pSink->m_pPin.get(), nullptr); }
    void PauseAll()
    {
        // From the sink upwards, so that a receiver is ready before the filter ahead of it can
        // send anything.
        ASSERT_EQ(S_OK, m_pSink->Pause());
        ASSERT_EQ(S_OK, m_pFilter->Pause());
        ASSERT_EQ(S_OK, m_pSource->Pause());
    }
    void StopAll()
    {
        // The source goes first, so nothing new is sent into a filter that has already stopped.
        m_pSource->Stop();
        m_pFilter->Stop();
        m_pSink->Stop();
    }
    void Disconnect()
    {
        // Disconnect clears just the pin it is called on, so both ends of both connections are
        // listed. Results are ignored, since a pin that was never connected is fine here.
        for (IPin* pPin : {Out(), In(), static_cast<IPin*>(m_pSource->m_pPin.get()), static_cast<IPin*>(m_pSink->m_pPin.get())})
            pPin->Disconnect();
    }
    // Meaningful once the output is connected: the sink's pin then holds the allocator agreed with
    // the filter. GetAllocator adds a reference, which is released here.
    ALLOCATOR_PROPERTIES SinkAllocator()
    {
        ALLOCATOR_PROPERTIES props{};
        IMemAllocator* pAllocator = nullptr;
        EXPECT_EQ(S_OK, m_pSink->m_pPin->GetAllocator(&pAllocator));
        pAllocator->GetProperties(&props);
        pAllocator->Release();
        return props;
    }

    testsupport::CRecordingGraph m_graph;
    CSource* m_pSource = nullptr;
    CSink* m_pSink = nullptr;
    IBaseFilter* m_pFilter = nullptr;
    bool m_bInPlace = false;
};
} // namespace

TEST_F(WrapperFilterTest, InPlaceProcessesAtTheSamplePositionDrainsItsTailAndRestartsOnAFlush)
{
    Make(CLSID_QlTestGain);
    ASSERT_EQ(S_OK, ConnectInput());
    ASSERT_EQ(S_OK, ConnectOutput());
    EXPECT_EQ(1, m_pControl->Count("Gain.SetInputFormat"));

    // Streaming starts with every floating-point exception masked.
    _controlfp(_MCW_EM & ~_EM_ZERODIVIDE, _MCW_EM);
    // Division by zero was unmasked just above on this thread, so the check that follows shows
    // that pausing masked it again and did not merely find the default. _controlfp(0, 0) reads the
    // setting without changing it.
    PauseAll();
    EXPECT_EQ(unsigned(_MCW_EM), _controlfp(0, 0) & _MCW_EM);
    // Connecting supplied the format and pausing added the Start; the format is not handed over a
    // second time.
    ASSERT_EQ(std::vector<std::string>({"Gain.SetInputFormat", "Gain.Start"}), m_pControl->calls);

    // A sample at 1 s at 44100 frames per second is at frame 44100; one without times gets Process.
    // Each call takes 1 ms of a clock that moves only inside the plug-in.
    ManualClock clock;
    m_pControl->pInProcessContext = &clock;
    m_pControl->pfnInProcess = [](void* pClock) { static_cast<ManualClock*>(pClock)->AdvanceBy(std::chrono::milliseconds(1)); };
    IPlugInTiming* pTiming = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPlugInTiming, reinterpret_cast<void**>(&pTiming)));
    EXPECT_EQ(0.0f, pTiming->GetLoad());
    EXPECT_TRUE(pTiming->EnableTiming(TRUE));
    EXPECT_TRUE(pTiming->EnableTiming(5));  // already on: unchanged
    const REFERENCE_TIME oneSecond = 10000000;
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1.0f), &oneSecond));
    // Positions round to the nearest frame: 44100.498 and 44100.503 frames.
    const REFERENCE_TIME justBelowHalf = 10000000 + 113;
    // One unit of 100 ns is 0.00441 frames: 113 units make 0.498 and round down to frame 44100,
    // 114 make 0.503 and round up to 44101.
    const REFERENCE_TIME justAboveHalf = 10000000 + 114;
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1.0f), &justBelowHalf));
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1.0f), &justAboveHalf));
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1.0f)));
    // Three entries for four samples, because the last was sent without a time and went to
    // Process.
    EXPECT_EQ(std::vector<LONGLONG>({44100, 44100, 44101}), m_pControl->positions);
    EXPECT_EQ(1, m_pControl->Count("Gain.Process"));
    // 128 floats are 64 stereo frames. The four calls cover 256 frames, or about 5.805 ms of
    // audio, so 4 ms of processing gives the load of about 0.689 expected below.
    EXPECT_EQ(std::vector<int>({64, 64, 64, 64}), m_pControl->processFrames);
    ASSERT_EQ(4u, m_pSink->m_pPin->m_samples.size());
    EXPECT_EQ(Ramp(128, 1.0f).size(), m_pSink->m_pPin->Floats(3).size());
    // The default gain of 2 turns the ramp's first value 1 into 2 and its last value 128 into 256.
    EXPECT_EQ(2.0f, m_pSink->m_pPin->Floats(3)[0]);
    EXPECT_EQ(256.0f, m_pSink->m_pPin->Floats(3)[127]);
    // 4 ms for 4 x 64 frames at 44100 frames per second.
    EXPECT_FLOAT_EQ(0.004f / (256.0f / 44100.0f), pTiming->GetLoad());
    EXPECT_EQ(S_OK, pTiming->ResetTiming());
    EXPECT_EQ(0.0f, pTiming->GetLoad());
    EXPECT_FALSE(pTiming->EnableTiming(FALSE));
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1.0f)));
    EXPECT_EQ(0.0f, pTiming->GetLoad());  // off: nothing counted
    pTiming->Release();
    // The hook points at a clock local to this test, so it is removed before the clock goes out of
    // scope.
    m_pControl->pfnInProcess = nullptr;

    // A flush is a Stop and a Start of the plug-in.
    m_pControl->Clear();
    // The log was cleared just before, so the list compared below holds the calls of the flush and
    // nothing from the start of streaming.
    ASSERT_EQ(S_OK, m_pSource->m_pPin->DeliverBeginFlush());
    ASSERT_EQ(S_OK, m_pSource->m_pPin->DeliverEndFlush());
    EXPECT_EQ(std::vector<std::string>({"Gain.Stop", "Gain.Start"}), m_pControl->calls);

    // The end of the input: two drained samples (half a buffer each), then the end of stream.
    m_pSink->m_pPin->m_samples.clear();
    ASSERT_EQ(S_OK, m_pSource->m_pPin->DeliverEndOfStream());
    ASSERT_EQ(2u, m_pSink->m_pPin->m_samples.size());
    EXPECT_EQ(std::vector<size_t>({2}), m_pSink->m_pPin->m_eosAfter);
    // Half of 64 frames is 32; with 2 channels of 4 bytes that is 256 bytes, or 64 floats, so
    // index 63 is the last one.
    EXPECT_EQ(256u, m_pSink->m_pPin->m_samples[0].size());
    EXPECT_EQ(0.5f, m_pSink->m_pPin->Floats(1)[63]);
    // Two calls that produced a block and a third that returned FALSE and ended the draining.
    EXPECT_EQ(3, m_pControl->Count("Gain.DrainTail"));
    // The sink's pin notes the end of stream without telling the graph, so a clean run leaves no
    // event at all.
    EXPECT_TRUE(m_graph.events.empty());
}

TEST_F(WrapperFilterTest, APlugInThatRefusesAbortsTheGraph)
{
    Make(CLSID_QlTestGain);
    ASSERT_EQ(S_OK, ConnectInput());
    ASSERT_EQ(S_OK, ConnectOutput());
    PauseAll();
    // Set after pausing, so that Start has succeeded and the refusal comes from processing alone.
    m_pControl->bProcessResult = FALSE;
    EXPECT_EQ(E_FAIL, m_pSource->Send(Ramp(128, 1.0f)));
    // The gain had already scaled the buffer when it refused; the wrapper must still not pass that
    // sample on.
    EXPECT_TRUE(m_pSink->m_pPin->m_samples.empty());
    ASSERT_EQ(1u, m_graph.events.size());
    EXPECT_EQ(EC_ERRORABORT, m_graph.events[0].code);
    EXPECT_EQ(LONG_PTR(E_FAIL), m_graph.events[0].param1);

    // A Start that fails does too.
    StopAll();
    // The filter was stopped first, because Start is called again only on the way from stopped to
    // paused. The failure adds a second event to the one recorded above.
    m_pControl->bStartResult = FALSE;
    EXPECT_EQ(E_FAIL, m_pFilter->Pause());
    ASSERT_EQ(2u, m_graph.events.size());
    EXPECT_EQ(EC_ERRORABORT, m_graph.events[1].code);
    m_pControl->bStartResult = TRUE;
}

TEST_F(WrapperFilterTest, StateIsSavedAfterTheVersionAndLoadedBack)
{
    Make(CLSID_QlTestGain);
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    CLSID clsid{};
    EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QlTestGain, clsid);
    EXPECT_EQ(E_POINTER, pPersist->GetClassID(nullptr));
    ULARGE_INTEGER cbMax{};
    EXPECT_EQ(S_OK, pPersist->GetSizeMax(&cbMax));
    // 24 bytes of version text and the 8 bytes of QlTestGainState.
    EXPECT_EQ(32u, cbMax.QuadPart);

    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    // TRUE asks Save to clear the dirty flag, which is why IsDirty answers S_FALSE next.
    ASSERT_EQ(S_OK, pPersist->Save(pStream, TRUE));
    EXPECT_EQ(S_FALSE, pPersist->IsDirty());
    LARGE_INTEGER zero{};
    ULARGE_INTEGER size{};
    // Seeking by zero from the current position returns that position, here the number of bytes
    // Save wrote.
    pStream->Seek(zero, STREAM_SEEK_CUR, &size);
    ASSERT_EQ(32u, size.QuadPart);
    BYTE bytes[32] = {};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG cbRead = 0;
    pStream->Read(bytes, 32, &cbRead);
    const char16_t kVersion[] = u"00000000000 ";
    // Twelve UTF-16 characters make 24 bytes; the terminating zero of the array is not part of the
    // stream.
    EXPECT_EQ(0, std::memcmp(bytes, kVersion, 24));
    QlTestGainState saved{};
    std::memcpy(&saved, bytes + 24, sizeof(saved));
    EXPECT_EQ(2.0f, saved.fGain);

    // Loaded back with another state; a stream cut short reaches the plug-in not at all.
    QlTestGainState other{0.5f, 3};
    // Replaces just the state behind the version, so the version still matches when the stream is
    // loaded.
    std::memcpy(bytes + 24, &other, sizeof(other));
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    pStream->Write(bytes, 32, nullptr);
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(S_OK, pPersist->Load(pStream));
    EXPECT_EQ(0.5f, m_pControl->lastLoadedState.fGain);
    EXPECT_EQ(3, m_pControl->lastLoadedState.nMode);
    ULARGE_INTEGER cut{};
    // The version and half of the state: 24 + 4 bytes. The read of the state comes up short, so
    // LoadState must not be called with a partial one.
    cut.QuadPart = 28;
    pStream->SetSize(cut);
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    m_pControl->Clear();
    EXPECT_EQ(STG_E_READFAULT, pPersist->Load(pStream));
    EXPECT_EQ(0, m_pControl->Count("Gain.LoadState"));
    // A state the plug-in refuses.
    QlTestGainState refused{1.0f, -1};
    // A negative mode makes LoadState return FALSE, which Load reports as E_FAIL. Writing all 32
    // bytes from the start also grows the shortened stream back to full size.
    std::memcpy(bytes + 24, &refused, sizeof(refused));
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    pStream->Write(bytes, 32, nullptr);
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(E_FAIL, pPersist->Load(pStream));
    pStream->Release();
    pPersist->Release();

    // A plug-in without state persists the version alone: 24 bytes.
    IPersistStream* pMix = nullptr;
    // Created directly instead of through Make, so it never joins the graph and TearDown does not
    // know it. The test has to release it completely itself, hence the check for 0 at the end.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QlTestMix, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream,
                                     reinterpret_cast<void**>(&pMix)));
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ASSERT_EQ(S_OK, pMix->Save(pStream, FALSE));
    pStream->Seek(zero, STREAM_SEEK_CUR, &size);
    EXPECT_EQ(24u, size.QuadPart);
    EXPECT_EQ(S_OK, pMix->GetSizeMax(&cbMax));
    EXPECT_EQ(24u, cbMax.QuadPart);
    pStream->Release();
    EXPECT_EQ(0u, pMix->Release());
}

TEST_F(WrapperFilterTest, InterfacesComeInTheirOrderAndPagesAreThePlugInsOwn)
{
    Make(CLSID_QlTestMix);
    ISpecifyPropertyPages* pPages = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pPages)));
    CAUUID pages{};
    ASSERT_EQ(S_OK, pPages->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_EQ(CLSID_QlTestMixPage, pages.pElems[0]);
    // OnePage allocated the list with the task allocator, and the caller of GetPages owns it.
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(E_POINTER, pPages->GetPages(nullptr));
    pPages->Release();
    // The kit's interfaces, then what the plug-in object answers itself.
    for (const IID* pIid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup, &IID_IPlugInTiming})
    {
        IUnknown* pUnk = nullptr;
        EXPECT_EQ(S_OK, m_pFilter->QueryInterface(*pIid, reinterpret_cast<void**>(&pUnk)));
        pUnk->Release();
    }
    IPlugInObject* pObject = nullptr;
    ASSERT_EQ(S_OK, m_pFilter->QueryInterface(IID_IPlugInObject, reinterpret_cast<void**>(&pObject)));
    // Zero is the default of CTestObject, which the mix does not override, so the pointer really
    // leads to the plug-in object.
    EXPECT_EQ(0, pObject->GetStateSize());
    pObject->Release();
    IUnknown* pNone = nullptr;
    // Neither the filter nor the plug-in object serves IStream, so the request ends in
    // E_NOINTERFACE and no reference is handed out.
    EXPECT_EQ(E_NOINTERFACE, m_pFilter->QueryInterface(IID_IStream, reinterpret_cast<void**>(&pNone)));
}

TEST_F(WrapperFilterTest, CopyingKindOffersTheAcceptedCandidatesMixesToMonoAndDrainsItsTail)
{
    Make(CLSID_QlTestMix);
    // No output types before the input is connected.
    IEnumMediaTypes* pTypes = nullptr;
    ASSERT_EQ(S_OK, Out()->EnumMediaTypes(&pTypes));
    AM_MEDIA_TYPE* pType = nullptr;
    EXPECT_NE(S_OK, pTypes->Next(1, &pType, nullptr));
    pTypes->Release();
    // The plug-in is not even asked while the input is unconnected; otherwise the list compared
    // later would hold more than sixteen entries.
    EXPECT_TRUE(m_pControl->candidatesAsked.empty());

    ASSERT_EQ(S_OK, ConnectInput());
    // The candidates are asked once, in order; the accepted ones (mono float) come in that order.
    std::vector<DWORD> offered;
    // The second round shows that the answers are kept: the types come again, yet the plug-in has
    // still been asked 16 times, not 32.
    for (int round = 0; round < 2; ++round)
    {
        offered.clear();
        ASSERT_EQ(S_OK, Out()->EnumMediaTypes(&pTypes));
        while (pTypes->Next(1, &pType, nullptr) == S_OK)
        {
            auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pType->pbFormat);
            EXPECT_EQ(MEDIATYPE_Audio, pType->majortype);
            EXPECT_EQ(GUID_NULL, pType->subtype);
            EXPECT_EQ(FORMAT_WaveFormatEx, pType->formattype);
            EXPECT_EQ(18u, pType->cbFormat);
            EXPECT_EQ(1, pwfx->nChannels);
            EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, pwfx->wFormatTag);
            EXPECT_EQ(pwfx->nSamplesPerSec * 4, pwfx->nAvgBytesPerSec);
            offered.push_back(pwfx->nSamplesPerSec);
            // Next hands over each type with its format block, so both are freed here.
            DeleteMediaType(pType);
        }
        pTypes->Release();
    }
    // The default mask 0xF0 accepts candidates 4 to 7, which are mono float at these four rates in
    // this order.
    EXPECT_EQ(std::vector<DWORD>({11025, 22050, 44100, 48000}), offered);
    std::vector<int> allSixteen;
    for (int n = 0; n < 16; ++n)
        allSixteen.push_back(n);
    EXPECT_EQ(allSixteen, m_pControl->candidatesAsked);

    // The output at the input's rate; one buffer holding the frames of one input buffer.
    ASSERT_EQ(S_OK, ConnectOutput());
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, Out()->ConnectionMediaType(&mt));
    // Four rates were on offer, but the mix transforms only between equal rates, so the source's
    // 44100 is the one that connects.
    EXPECT_EQ(44100u, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec);
    FreeMediaType(mt);
    ALLOCATOR_PROPERTIES props = SinkAllocator();
    EXPECT_EQ(1, props.cBuffers);
    // An input buffer of 512 bytes holds 64 stereo frames of 8 bytes; as mono float they need 64 *
    // 4 = 256 bytes.
    EXPECT_EQ(64 * 4, props.cbBuffer);
    EXPECT_EQ(1, m_pControl->Count("Mix.SetOutputFormat"));

    PauseAll();
    std::vector<float> stereo(128);
    for (int i = 0; i < 64; ++i)
    {
        // Frame i holds i and i + 1, so its average is i + 0.5: frame 10 mixes 10 and 11 to 10.5.
        // Taking either channel alone would miss by a half.
        stereo[2 * i] = static_cast<float>(i);
        stereo[2 * i + 1] = static_cast<float>(i) + 1.0f;
    }
    const REFERENCE_TIME start = 5000000;
    ASSERT_EQ(S_OK, m_pSource->Send(stereo, &start));
    ASSERT_EQ(1u, m_pSink->m_pPin->m_samples.size());
    std::vector<float> mono = m_pSink->m_pPin->Floats(0);
    ASSERT_EQ(64u, mono.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<float>(i) + 0.5f, mono[static_cast<size_t>(i)]);
    EXPECT_EQ(std::vector<int>({64}), m_pControl->mixAvailable);

    ASSERT_EQ(S_OK, m_pSource->m_pPin->DeliverEndOfStream());
    ASSERT_EQ(2u, m_pSink->m_pPin->m_samples.size());
    // The tail is the smaller of the 64 frames of room and the 3 configured. It arrives as a
    // sample of its own before the end of stream.
    EXPECT_EQ(std::vector<float>({0.25f, 0.25f, 0.25f}), m_pSink->m_pPin->Floats(1));
    EXPECT_EQ(std::vector<size_t>({2}), m_pSink->m_pPin->m_eosAfter);
}

TEST_F(WrapperFilterTest, EachPinsFrameSizeComesFromItsOwnTypeOnly)
{
    Make(CLSID_QlTestMix);
    ASSERT_EQ(S_OK, ConnectInput());
    ASSERT_EQ(S_OK, ConnectOutput());
    // The input is connected again while the output stays: the output's frames stay 4 bytes.
    ASSERT_EQ(S_OK, In()->Disconnect());
    // Both ends are disconnected, as each pin clears just its own side and the source could not
    // connect again otherwise.
    ASSERT_EQ(S_OK, m_pSource->m_pPin->Disconnect());
    ASSERT_EQ(S_OK, ConnectInput());
    // Checking another pair changes nothing either.
    CMediaType other;
    AudioType(&other, FloatFormat(2, 44100));
    // QueryAccept is a question and must leave the agreed formats and frame sizes alone.
    EXPECT_EQ(S_OK, In()->QueryAccept(&other));
    PauseAll();
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 0.0f)));
    // The output buffer of 256 bytes holds 64 frames of 4 bytes. If the input's 8-byte frames had
    // replaced the output's size, the mix would be offered 32.
    EXPECT_EQ(std::vector<int>({64}), m_pControl->mixAvailable);
    EXPECT_EQ(std::vector<int>({64}), m_pControl->processFrames);
}

TEST_F(WrapperFilterTest, NoAcceptedCandidateMeansNoOutputTypeAndABlockAlignmentOfZeroIsRefused)
{
    // Set before anything is connected, because the answers about the candidates are kept once
    // they have been asked for.
    m_pControl->uMixAccepted = 0;
    Make(CLSID_QlTestMix);
    ASSERT_EQ(S_OK, ConnectInput());
    IEnumMediaTypes* pTypes = nullptr;
    ASSERT_EQ(S_OK, Out()->EnumMediaTypes(&pTypes));
    AM_MEDIA_TYPE* pType = nullptr;
    // Starts at 1 so that the check for 0 proves Next wrote the count.
    ULONG cFetched = 1;
    EXPECT_EQ(S_FALSE, pTypes->Next(1, &pType, &cFetched));
    EXPECT_EQ(0u, cFetched);
    pTypes->Release();
    EXPECT_NE(S_OK, ConnectOutput());
    // All candidates were asked once and refused; the failed connection did not ask again.
    EXPECT_EQ(16u, m_pControl->candidatesAsked.size());

    // A format whose frames have no size is no format: refused before anything divides by it.
    WAVEFORMATEX broken = FloatFormat(2, 44100);
    broken.nBlockAlign = 0;
    CMediaType type;
    AudioType(&type, broken);
    EXPECT_EQ(S_FALSE, In()->QueryAccept(&type));
    ASSERT_EQ(S_OK, In()->Disconnect());
    ASSERT_EQ(S_OK, m_pSource->m_pPin->Disconnect());
    // The source's own check looks at the major type alone, so it offers this format willingly and
    // the refusal has to come from the filter.
    m_pSource->m_pPin->m_wfx = broken;
    EXPECT_NE(S_OK, ConnectInput());
    EXPECT_FALSE(m_pSource->m_pPin->IsConnected());
}

TEST_F(WrapperFilterTest, AsynchronousKindDeliversEachBlockLateThroughItsOutputPin)
{
    Make(CLSID_QlTestDelay);
    ASSERT_EQ(S_OK, ConnectInput());
    ASSERT_EQ(S_OK, ConnectOutput());
    ALLOCATOR_PROPERTIES props = SinkAllocator();
    EXPECT_EQ(3, props.cBuffers);  // the plug-in's count
    // The delay keeps the input's two channels, so its output buffers are as large as the source's
    // 512 bytes.
    EXPECT_EQ(64 * 8, props.cbBuffer);
    PauseAll();
    // The output pin has to be handed over before Start, as Receive and EndOfStream deliver
    // through it.
    EXPECT_EQ(std::vector<std::string>({"Delay.SetInputFormat", "Delay.SetOutputFormat", "Delay.SetOutputPin", "Delay.Start"}),
              m_pControl->calls);

    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 0.0f)));
    // The first block is held, so nothing has come out yet; the second and third sends push out
    // the first and second blocks.
    EXPECT_TRUE(m_pSink->m_pPin->m_samples.empty());
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 1000.0f)));
    ASSERT_EQ(S_OK, m_pSource->Send(Ramp(128, 2000.0f)));
    ASSERT_EQ(2u, m_pSink->m_pPin->m_samples.size());
    EXPECT_EQ(Ramp(128, 0.0f), m_pSink->m_pPin->Floats(0));
    EXPECT_EQ(Ramp(128, 1000.0f), m_pSink->m_pPin->Floats(1));
    ASSERT_EQ(S_OK, m_pSource->m_pPin->DeliverEndOfStream());
    ASSERT_EQ(3u, m_pSink->m_pPin->m_samples.size());
    // The third block was still held and is delivered by EndOfStream, ahead of the end of stream
    // itself.
    EXPECT_EQ(Ramp(128, 2000.0f), m_pSink->m_pPin->Floats(2));
    EXPECT_EQ(std::vector<size_t>({3}), m_pSink->m_pPin->m_eosAfter);

    // A refused sample fails alone: the graph hears nothing.
    m_pSource->m_pPin->DeliverBeginFlush();
    // The flush ends the finished stream, so that the next sample is taken as the start of a new
    // one.
    m_pSource->m_pPin->DeliverEndFlush();
    m_pControl->bProcessResult = FALSE;
    EXPECT_EQ(E_FAIL, m_pSource->Send(Ramp(128, 0.0f)));
    // The in-place kind reports EC_ERRORABORT for such a refusal; here the error goes back to the
    // sender alone.
    EXPECT_TRUE(m_graph.events.empty());
}
