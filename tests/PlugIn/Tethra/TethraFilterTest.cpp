// The wrapper filter: its interfaces, output pins that come and go with the device, media types
// and buffers, seeking through the input.

#include "RecordingGraph.h"
#include "TethraStreamingTest.h"

using namespace tethratest;

namespace
{
// Checks what the filter shows to a graph and a host: interfaces, pins, media types, buffers and
// seeking. Apart from the interface test, each test starts from a fixture whose device is already
// open, changes pins or connections, and compares return codes, pin counts and recorded host
// calls. With the device open there are three pins, the input, a stereo output and a mono output;
// closing it leaves the input alone. Connections decide what is allowed: a connected output cannot
// be removed, and an output has no type to offer until the input is connected.
class TethraFilterTest : public TethraStreamingTest
{
};
} // namespace

TEST(TethraFilterInterfaces, OnePointerAnswersEachPairOfIds)
{
    CTestReWire rewire;
    FilterRef filter;
    ASSERT_EQ(filter.hr, S_OK);
    // The queries go through the owner, the object that answers for the filter's COM identity,
    // rather than through a typed filter pointer.
    IUnknown* pUnknown = static_cast<CBaseFilter*>(filter.get())->GetOwner();
    const std::pair<const GUID*, const GUID*> pairs[] = {
        {&IID_ITethraDevice, &IID_ITethraDevice2},
        {&IID_INivoSoftSynth, &IID_INivoSoftSynth2},
    };
    for (const auto& pair : pairs)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        ASSERT_EQ(pUnknown->QueryInterface(*pair.first, &p1), S_OK);
        ASSERT_EQ(pUnknown->QueryInterface(*pair.second, &p2), S_OK);
        // The second interface of a pair has to extend the first, because one pointer serves
        // callers of both ids.
        EXPECT_EQ(p1, p2);
        // Both queries succeeded, so each added a reference, even though the pointers are equal.
        static_cast<IUnknown*>(p1)->Release();
        static_cast<IUnknown*>(p2)->Release();
    }
    for (const GUID* iid : {&IID_INivoNotify, &IID_INivoInputPort, &IID_IPersistStream, &IID_IBaseFilter, &IID_IMediaFilter,
                            &IID_IPersist, &IID_IAMovieSetup})
    {
        IUnknown* p = nullptr;
        ASSERT_EQ(pUnknown->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        p->Release();
    }
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Tethra));
}

TEST_F(TethraFilterTest, PinsComeWithTheDeviceAndTellTheHostAndTheGraph)
{
    // The fixture's device is open: its pins were announced, kind 1 before and 2 after each.
    const std::vector<std::string> expected = {"notify 1=1", "notify 2=1", "notify 1=2", "notify 2=2"};
    EXPECT_EQ(m_openCalls, expected);
    testsupport::CRecordingGraph graph;
    ASSERT_EQ(filter->JoinFilterGraph(&graph, u"Tethra"), S_OK);
    // Drops what was recorded so far, so that the comparison below sees only the calls made by the
    // close.
    host.ClearCalls();
    ASSERT_EQ(filter->CloseDevice(0), S_OK);
    EXPECT_EQ(filter->GetPinCount(), 1);
    // The second number fits the count of outputs after the change: 1 and then 2 while opening.
    // Closing removes both pins as one change, so there is a single pair with 0.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"notify 1=0", "notify 2=0"}));
    ASSERT_FALSE(graph.events.empty());
    EXPECT_EQ(graph.events.back().code, EC_GRAPH_CHANGED);
    // The filter belongs to the fixture and outlives this local graph, so it must leave the graph
    // before the graph is destroyed.
    filter->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(TethraFilterTest, AHostThatRefusesTheChangeKeepsThePinsAsTheyAre)
{
    ASSERT_EQ(filter->CloseDevice(0), S_OK);
    // Kind 1 is the announcement made before a change, so refusing it stops the opening before a
    // pin is added.
    host.RefuseNotifyKind(1);
    EXPECT_EQ(filter->OpenDevice(), E_ACCESSDENIED);
    EXPECT_EQ(filter->GetPinCount(), 1);
    // An unknown id gives E_FAIL and not E_ACCESSDENIED, although the host still refuses kind 1.
    EXPECT_EQ(filter->RemoveOutputPin(12345), E_FAIL);
    host.RefuseNotifyKind(-1);
}

TEST_F(TethraFilterTest, AConnectedPinStaysAndAHeldPinOutlivesItsRemoval)
{
    ConnectAndPause();
    // Pins can be disconnected only while their filter is stopped.
    ASSERT_EQ(filter->Stop(), S_OK);
    // Connected pins block the removal.
    EXPECT_EQ(filter->RemoveAllOutputPins(), E_UNEXPECTED);
    EXPECT_EQ(filter->GetPinCount(), 3);
    Tethra::CTethraOutputPin* pMono = OutputPin(filter.get(), 1);
    EXPECT_EQ(filter->RemoveOutputPin(pMono->Id()), E_UNEXPECTED);
    // Each pin drops only its own side of a connection, so the sink's pin is disconnected
    // separately.
    ASSERT_EQ(pMono->Disconnect(), S_OK);
    ASSERT_EQ(monoSink->In()->Disconnect(), S_OK);
    // A host's reference keeps the pin (and the filter) after the filter drops it.
    pMono->AddRef();
    ASSERT_EQ(filter->RemoveOutputPin(pMono->Id()), S_OK);
    EXPECT_EQ(filter->GetPinCount(), 2);
    EXPECT_EQ(PinName(pMono), u"Mono");
    pMono->Release();
}

TEST_F(TethraFilterTest, TypesAreFloatOfEachPinsChannels)
{
    Tethra::CTethraOutputPin* pStereo = OutputPin(filter.get(), 0);
    Tethra::CTethraOutputPin* pMono = OutputPin(filter.get(), 1);
    CMediaType mt;
    EXPECT_EQ(pStereo->GetMediaType(0, &mt), E_UNEXPECTED); // no input yet
    FloatType(&mt, 2);
    // Setting a type without an input fails with a different code from asking for one.
    EXPECT_EQ(pStereo->SetMediaType(&mt), VFW_E_NOT_CONNECTED);

    // The input: float only, with a block alignment.
    struct Case
    {
        const char* what;
        WORD tag, bits, channels, align;
        HRESULT result;
    };
    // The first row is the accepted pattern: two channels of 4 bytes give an alignment of 8. The
    // "alignment 0" row differs from it in that field alone.
    const Case cases[] = {
        {"stereo float", WAVE_FORMAT_IEEE_FLOAT, 32, 2, 8, S_OK},
        {"mono float", WAVE_FORMAT_IEEE_FLOAT, 32, 1, 4, S_OK},
        {"16-bit PCM: audio, but not float", WAVE_FORMAT_PCM, 16, 2, 4, VFW_E_TYPE_NOT_ACCEPTED},
        {"three channels", WAVE_FORMAT_IEEE_FLOAT, 32, 3, 12, VFW_E_TYPE_NOT_ACCEPTED},
        {"alignment 0", WAVE_FORMAT_IEEE_FLOAT, 32, 2, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"24-bit PCM", WAVE_FORMAT_PCM, 24, 2, 6, VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const Case& c : cases)
    {
        // Builds a fresh type each time, so that no field from the previous case is carried over.
        FloatType(&mt, 2);
        WAVEFORMATEX* pwfx = reinterpret_cast<WAVEFORMATEX*>(mt.Format());
        pwfx->wFormatTag = c.tag;
        pwfx->wBitsPerSample = c.bits;
        pwfx->nChannels = c.channels;
        pwfx->nBlockAlign = c.align;
        EXPECT_EQ(filter->InputPin()->CheckMediaType(&mt), c.result) << c.what;
    }

    // Connected: each output offers one type, the input's with its own channels.
    source = new CTestSourceFilter(1, 256);
    stereoSink = new CTestSinkFilter(false);
    monoSink = new CTestSinkFilter(false);
    CMediaType mono;
    FloatType(&mono, 1);
    ASSERT_EQ(source->Out()->Connect(filter->InputPin(), &mono), S_OK);
    // The input is mono, yet this pin offers its own two channels: alignment 2 * 4 = 8 and 44100 *
    // 8 = 352800 bytes a second.
    ASSERT_EQ(pStereo->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nChannels, 2);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nBlockAlign, 8);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nAvgBytesPerSec, 44100u * 8);
    EXPECT_EQ(pStereo->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(pMono->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nChannels, 1);
    // The pin refuses the very type the input is connected with, because its channel count is not
    // the pin's own.
    EXPECT_EQ(pStereo->CheckMediaType(&mono), VFW_E_TYPE_NOT_ACCEPTED);
    // The buffers: the input's, twice as large for the stereo pin after a mono input.
    ASSERT_EQ(pStereo->Connect(stereoSink->In(), nullptr), S_OK);
    ASSERT_EQ(pMono->Connect(monoSink->In(), nullptr), S_OK);
    ALLOCATOR_PROPERTIES stereoProps{}, monoProps{};
    pStereo->Allocator()->GetProperties(&stereoProps);
    pMono->Allocator()->GetProperties(&monoProps);
    EXPECT_EQ(monoProps.cbBuffer, 256 * 4);
    EXPECT_EQ(stereoProps.cbBuffer, 2 * 256 * 4);
    // A new input must fit the connected outputs' rate.
    CMediaType other;
    // Two float channels were accepted at 44100 above; here only the rate differs, and both
    // outputs are already connected at 44100.
    FloatType(&other, 2, 48000);
    EXPECT_EQ(filter->InputPin()->CheckMediaType(&other), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST_F(TethraFilterTest, SeekingGoesUpstreamThroughTheInput)
{
    // The outputs can pass seeking on only while the input has a source connected to it.
    ConnectAndPause();
    IMediaSeeking* pSeeking = nullptr;
    ASSERT_EQ(OutputPin(filter.get(), 0)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(pSeeking->GetDuration(&duration), E_NOTIMPL); // the test source does not seek
    pSeeking->Release();
}
