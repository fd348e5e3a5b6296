// The program's own graph object: names, direct connections, disconnection, the filter order
// of Stop, Pause and Run, and filter enumeration.

#include "CDxGraphBuilder.h"
#include "GraphTestFilters.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace
{
// Drives the graph builder through its COM interfaces with small test filters and reads the
// outcome back from pins, filter names and a shared log. The filters write their state calls into
// that one log, so a test clears it just before the call it examines and then compares order or
// length. The fixture owns the first reference to each filter it makes; teardown releases the
// builder first, then the filters, and expects each count to reach zero. Tests therefore undo
// their own connections and remove added filters before they end.
std::u16string NameOf(IBaseFilter* pFilter)
{
    // QueryFilterInfo hands out a counted reference to the graph along with the name. Unless it is
    // given back, the builder's last Release in teardown would not return zero.
    FILTER_INFO info{};
    pFilter->QueryFilterInfo(&info);
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    return info.achName;
}

// A clock that stands still, so a start time taken from it can be compared exactly. It lives on
// the test's stack and counts references without ever deleting itself, so the graph must be told
// to drop it with SetSyncSource(nullptr) before the test returns.
class FakeClock : public IReferenceClock
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    HRESULT GetTime(REFERENCE_TIME* pTime) override { *pTime = m_now; return S_OK; }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
    ULONG m_cRef = 1;
    REFERENCE_TIME m_now = 12345;
};

class GraphBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateGraphBuilder(&m_pBuilder), S_OK);
        ASSERT_EQ(m_pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl)), S_OK);
        ASSERT_EQ(m_pBuilder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&m_pMediaFilter)), S_OK);
    }
    // The two queried interfaces are references to the same builder, so they go first and the
    // builder's own Release must then be the last one. The filters outlive the builder, which lets
    // their final counts show whether it kept any reference.
    void TearDown() override
    {
        m_pMediaFilter->Release();
        m_pControl->Release();
        EXPECT_EQ(m_pBuilder->Release(), 0u);
        for (CPassFilter* pFilter : m_owned)
            EXPECT_EQ(pFilter->Release(), 0u);
    }
    // The returned pointer is borrowed: the first reference stays in m_owned until teardown.
    // Adding the filter to the graph is left to the test, because some tests connect filters that
    // are never added.
    CPassFilter* Make(const std::string& name, int nIn, int nOut)
    {
        m_owned.push_back(new CPassFilter(name, nIn, nOut, &m_log));
        return m_owned.back();
    }
    // Offers two-channel float, since ConnectDirect refuses a call without a media type.
    HRESULT Connect(IPin* pOut, IPin* pIn)
    {
        CMediaType mt;
        FloatType(&mt, 2);
        return m_pBuilder->ConnectDirect(pOut, pIn, &mt);
    }

    IGraphBuilder* m_pBuilder = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaFilter* m_pMediaFilter = nullptr;
    std::vector<CPassFilter*> m_owned;
    // Filters hold a pointer to this log, so it has to outlive them; teardown releases them while
    // the fixture's members still exist.
    std::vector<std::string> m_log;
};
} // namespace

TEST_F(GraphBuilderTest, ClashingNamesGetTheProgramWideSuffixAndUnnamedFiltersAreFilter)
{
    CPassFilter* a = Make("a", 1, 0);
    CPassFilter* b = Make("b", 1, 0);
    CPassFilter* c = Make("c", 1, 0);
    CPassFilter* d = Make("d", 0, 1);
    ASSERT_EQ(m_pBuilder->AddFilter(a, u"Render"), S_OK);
    ASSERT_EQ(m_pBuilder->AddFilter(b, u"Render"), S_OK);
    ASSERT_EQ(m_pBuilder->AddFilter(c, u"Render"), S_OK);
    ASSERT_EQ(m_pBuilder->AddFilter(d, nullptr), S_OK);
    EXPECT_EQ(NameOf(a), u"Render");
    std::u16string second = NameOf(b);
    std::u16string third = NameOf(c);
    ASSERT_EQ(second.substr(0, 7), u"Render.");
    ASSERT_EQ(third.substr(0, 7), u"Render.");
    // "Render." is seven characters long, so the digits start at index 7. The number is read back
    // instead of being fixed because the counter is shared by the whole program and other tests
    // may already have advanced it.
    int n2 = std::stoi(std::string(second.begin() + 7, second.end()));
    int n3 = std::stoi(std::string(third.begin() + 7, third.end()));
    EXPECT_EQ(n3, n2 + 1);
    EXPECT_EQ(NameOf(d), u"Filter");

    IBaseFilter* pFound = nullptr;
    EXPECT_EQ(m_pBuilder->FindFilterByName(second.c_str(), &pFound), S_OK);
    EXPECT_EQ(pFound, static_cast<IBaseFilter*>(b));
    // The lookup returned a counted reference, which has to be given back here. The failing lookup
    // below must then overwrite the old pointer with null.
    pFound->Release();
    EXPECT_EQ(m_pBuilder->FindFilterByName(u"Nothing", &pFound), E_FAIL);
    EXPECT_EQ(pFound, nullptr);
    for (CPassFilter* p : {a, b, c, d})
        m_pBuilder->RemoveFilter(p);
}

// Suppose the second filter becomes "Tee.7". The squatter takes "Tee.8" outright, without a clash
// and so without using a number. The next "Tee" is given "Tee.8", finds it taken and is refused,
// but 8 is spent all the same, so the last filter becomes "Tee.9".
TEST_F(GraphBuilderTest, ANameWhoseSuffixedFormIsTakenTooIsRefusedAndTheCounterAdvances)
{
    CPassFilter* first = Make("first", 1, 0);
    CPassFilter* second = Make("second", 1, 0);
    CPassFilter* squatter = Make("squatter", 1, 0);
    CPassFilter* refused = Make("refused", 1, 0);
    CPassFilter* last = Make("last", 1, 0);
    ASSERT_EQ(m_pBuilder->AddFilter(first, u"Tee"), S_OK);
    ASSERT_EQ(m_pBuilder->AddFilter(second, u"Tee"), S_OK);
    std::u16string name = NameOf(second);
    int n = std::stoi(std::string(name.begin() + 4, name.end()));
    std::string next = "Tee." + std::to_string(n + 1);
    ASSERT_EQ(m_pBuilder->AddFilter(squatter, std::u16string(next.begin(), next.end()).c_str()), S_OK);
    EXPECT_EQ(m_pBuilder->AddFilter(refused, u"Tee"), VFW_E_DUPLICATE_NAME);
    // A refused filter must not be left pointing at the graph. It never joined, so it is also
    // absent from the removal loop at the end.
    EXPECT_EQ(refused->GetFilterGraph(), nullptr);
    ASSERT_EQ(m_pBuilder->AddFilter(last, u"Tee"), S_OK);
    std::string after = "Tee." + std::to_string(n + 2);
    EXPECT_EQ(NameOf(last), std::u16string(after.begin(), after.end()));
    for (CPassFilter* p : {first, second, squatter, last})
        m_pBuilder->RemoveFilter(p);
}

TEST_F(GraphBuilderTest, ConnectDirectNeedsAMediaTypeAndDisconnectUndoesBothEnds)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* dst = Make("dst", 1, 0);
    EXPECT_EQ(m_pBuilder->ConnectDirect(src->Out(0), dst->In(0), nullptr), E_POINTER);
    EXPECT_FALSE(src->Out(0)->IsConnected());

    // Disconnecting through either pin has to free both, so the pair is connected anew and undone
    // once from the output and once from the input.
    for (bool fromInput : {false, true})
    {
        ASSERT_EQ(Connect(src->Out(0), dst->In(0)), S_OK);
        EXPECT_EQ(src->Out(0)->GetConnected(), static_cast<IPin*>(dst->In(0)));
        EXPECT_EQ(m_pBuilder->Disconnect(fromInput ? static_cast<IPin*>(dst->In(0)) : src->Out(0)), S_OK);
        EXPECT_FALSE(src->Out(0)->IsConnected());
        EXPECT_FALSE(dst->In(0)->IsConnected());
    }
    EXPECT_EQ(m_pBuilder->Disconnect(src->Out(0)), S_OK); // nothing to undo
}

// Cleaning up after a failed connection may undo only what that same call began. Breaking whatever
// the two pins are connected to would cut the earlier src to dst link.
TEST_F(GraphBuilderTest, FailedConnectDirectKeepsConnectionsThatExistedBefore)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* other = Make("other", 0, 1);
    CPassFilter* dst = Make("dst", 1, 0);
    CPassFilter* spare = Make("spare", 1, 0);
    ASSERT_EQ(Connect(src->Out(0), dst->In(0)), S_OK);

    // The output is taken: the call fails and src -> dst stays.
    EXPECT_EQ(Connect(src->Out(0), spare->In(0)), VFW_E_ALREADY_CONNECTED);
    // The input is taken: the call fails, other stays unconnected and src -> dst stays.
    EXPECT_TRUE(FAILED(Connect(other->Out(0), dst->In(0))));
    EXPECT_EQ(src->Out(0)->GetConnected(), static_cast<IPin*>(dst->In(0)));
    EXPECT_EQ(dst->In(0)->GetConnected(), static_cast<IPin*>(src->Out(0)));
    EXPECT_FALSE(other->Out(0)->IsConnected());
    EXPECT_FALSE(spare->In(0)->IsConnected());
    m_pBuilder->Disconnect(src->Out(0));
}

TEST_F(GraphBuilderTest, RunPausesThenRunsFromTheSinkUpstreamAndSkipsUnconnectedFilters)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* mid = Make("mid", 1, 1);
    CPassFilter* sink = Make("sink", 1, 0);
    CPassFilter* loose = Make("loose", 1, 1);
    // Filters are added source first, yet the log below starts at the sink: the order follows the
    // connections and not the order of adding.
    for (CPassFilter* p : {src, mid, sink, loose})
        ASSERT_EQ(m_pBuilder->AddFilter(p, nullptr), S_OK);
    ASSERT_EQ(Connect(src->Out(0), mid->In(0)), S_OK);
    ASSERT_EQ(Connect(mid->Out(0), sink->In(0)), S_OK);

    // Without a clock the graph is paused and then Run fails.
    m_log.clear();
    EXPECT_EQ(m_pControl->Run(), E_FAIL);
    EXPECT_EQ(m_log, (std::vector<std::string>{"sink:Pause", "mid:Pause", "src:Pause"}));
    OAFilterState state = -1;
    m_pControl->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);

    FakeClock clock;
    ASSERT_EQ(m_pMediaFilter->SetSyncSource(&clock), S_OK);
    m_log.clear();
    EXPECT_EQ(m_pControl->Run(), S_OK);
    // The failed Run above already left the graph paused, so this one logs no Pause calls.
    EXPECT_EQ(m_log, (std::vector<std::string>{"sink:Run", "mid:Run", "src:Run"}));
    // The start time is the clock's present time, 12345, with nothing added.
    EXPECT_EQ(src->m_tLastRun, clock.m_now);

    m_log.clear();
    EXPECT_EQ(m_pControl->Stop(), S_OK);
    // Stopping a running graph passes through Pause: all three filters are paused before the first
    // is stopped, which gives six entries.
    EXPECT_EQ(m_log, (std::vector<std::string>{"sink:Pause", "mid:Pause", "src:Pause", "sink:Stop", "mid:Stop", "src:Stop"}));

    // A failing filter does not keep the others from their call; the state stays.
    mid->m_hrState = E_FAIL;
    m_log.clear();
    EXPECT_EQ(m_pControl->Pause(), E_FAIL);
    // All of sink, mid and src were called although mid failed, and the graph still reports the
    // state it had before.
    EXPECT_EQ(m_log.size(), 3u);
    m_pControl->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);

    m_pMediaFilter->SetSyncSource(nullptr);
    for (CPassFilter* p : {src, mid, sink, loose})
        m_pBuilder->RemoveFilter(p);
}

TEST_F(GraphBuilderTest, WithoutSinkTheNestedFilterAnswersSFalseWhileMediaControlStillMoves)
{
    CPassFilter* src = Make("src", 0, 1);
    ASSERT_EQ(m_pBuilder->AddFilter(src, u"Src"), S_OK);
    FakeClock clock;
    m_pMediaFilter->SetSyncSource(&clock);
    // With no sink to start from, IMediaFilter reports S_FALSE, whereas IMediaControl below
    // succeeds and changes the state. Neither calls the unconnected source, so the log stays
    // empty.
    EXPECT_EQ(m_pMediaFilter->Run(0), S_FALSE);
    EXPECT_EQ(m_pControl->Run(), S_OK);
    OAFilterState state = -1;
    m_pControl->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    EXPECT_TRUE(m_log.empty());
    m_pControl->Stop();
    m_pMediaFilter->SetSyncSource(nullptr);
    m_pBuilder->RemoveFilter(src);
}

// The state is read under the builder's lock, as Run, Pause and Stop write it. (The probe opens a
// render scope only to count the lock the call takes.)
TEST_F(GraphBuilderTest, GetStateReadsTheStateUnderTheBuilderLock)
{
    ASSERT_EQ(m_pControl->Pause(), S_OK);
    OAFilterState state = -1;
    RENDER_CHECK_COUNTS counts{};
    {
        CRenderScope probe;
        // Drops the counts gathered so far, so the second Take reports GetState alone.
        RenderChecks::Take();
        EXPECT_EQ(m_pControl->GetState(0, &state), S_OK);
        counts = RenderChecks::Take();
    }
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(counts.llBlockingWaits, 1);
    m_pControl->Stop();
}

TEST_F(GraphBuilderTest, FilterOrderReachesConnectedFiltersBeyondTheTableWithoutOverflow)
{
    // Only the sink is in the table; a long chain of connected filters feeds it.
    CPassFilter* sink = Make("sink", 1, 0);
    ASSERT_EQ(m_pBuilder->AddFilter(sink, u"Sink"), S_OK);
    CPassFilter* downstream = sink;
    const int kChain = 200;
    for (int i = 0; i < kChain; i++)
    {
        // Each new filter is placed upstream of the previous one. The last, at i = 199, gets no
        // input because it is the source of the chain.
        CPassFilter* p = Make("f" + std::to_string(i), i + 1 < kChain ? 1 : 0, 1);
        ASSERT_EQ(Connect(p->Out(0), downstream->In(0)), S_OK);
        downstream = p;
    }
    auto* pBuilder = static_cast<CDxGraphBuilder*>(m_pBuilder);
    std::vector<IBaseFilter*> order;
    EXPECT_EQ(pBuilder->BuildFilterOrder(order), S_OK);
    // 200 chained filters and the sink make 201, although the table holds one. The list carries no
    // references for the caller to release, as the counts in teardown confirm.
    EXPECT_EQ(order.size(), static_cast<size_t>(kChain + 1));
    m_log.clear();
    EXPECT_EQ(m_pMediaFilter->Pause(), S_OK);
    EXPECT_EQ(m_log.size(), static_cast<size_t>(kChain + 1));
    m_pMediaFilter->Stop();
    // The chained filters were never added, so removing the sink alone would not undo the links
    // between them. Each link is visited from both ends, which is harmless because Disconnect on a
    // free pin succeeds.
    for (CPassFilter* p : m_owned)
        for (int i = 0; i < p->GetPinCount(); i++)
            m_pBuilder->Disconnect(p->GetPin(i));
    m_pBuilder->RemoveFilter(sink);
}

TEST_F(GraphBuilderTest, RemovingTheSinkClearsItAndRemoveDisconnectsThePins)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* sink = Make("sink", 1, 0);
    m_pBuilder->AddFilter(src, u"Src");
    m_pBuilder->AddFilter(sink, u"Sink");
    ASSERT_EQ(Connect(src->Out(0), sink->In(0)), S_OK);
    auto* pBuilder = static_cast<CDxGraphBuilder*>(m_pBuilder);
    EXPECT_EQ(pBuilder->GetSink(), static_cast<IBaseFilter*>(sink));
    EXPECT_EQ(m_pBuilder->RemoveFilter(sink), S_OK);
    EXPECT_EQ(pBuilder->GetSink(), nullptr);
    EXPECT_FALSE(src->Out(0)->IsConnected());
    EXPECT_EQ(sink->GetFilterGraph(), nullptr);
    // Removing a filter that is no longer in the graph is not an error but answers S_FALSE.
    EXPECT_EQ(m_pBuilder->RemoveFilter(sink), S_FALSE);
    m_pBuilder->RemoveFilter(src);
}

TEST_F(GraphBuilderTest, EnumFiltersHandsOutWhatRemainsAndClonesStartAtTheFirst)
{
    for (const char* name : {"a", "b", "c"})
        m_pBuilder->AddFilter(Make(name, 0, 1), nullptr);
    IEnumFilters* pEnum = nullptr;
    ASSERT_EQ(m_pBuilder->EnumFilters(&pEnum), S_OK);
    IBaseFilter* filters[5] = {};
    ULONG fetched = 0;
    // Asking for five when three remain still gives S_OK; S_FALSE is kept for the call that finds
    // nothing left.
    EXPECT_EQ(pEnum->Next(5, filters, &fetched), S_OK);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; i++)
        filters[i]->Release();
    // A pointer that is neither null nor valid shows that Next clears the slot itself when it has
    // nothing to return.
    filters[0] = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(pEnum->Next(5, filters, &fetched), S_FALSE);
    EXPECT_EQ(filters[0], nullptr);
    // The count may be left out only when a single filter is asked for, as the clone does below;
    // with two, the caller could not tell how many slots were filled.
    EXPECT_EQ(pEnum->Next(2, filters, nullptr), E_POINTER);

    IEnumFilters* pClone = nullptr;
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    // The original enumerator is at its end, so a clone that kept its position would have nothing
    // to give.
    EXPECT_EQ(pClone->Next(1, filters, nullptr), S_OK);
    filters[0]->Release();
    pClone->Release();
    pEnum->Release();
    for (CPassFilter* p : m_owned)
        m_pBuilder->RemoveFilter(p);
}

TEST_F(GraphBuilderTest, ReconnectExWithTheCurrentTypeChangesNothing)
{
    CPassFilter* src = Make("src", 0, 1);
    CPassFilter* dst = Make("dst", 1, 0);
    auto* pGraph2 = static_cast<IFilterGraph2*>(static_cast<CDxGraphBuilder*>(m_pBuilder));
    EXPECT_EQ(pGraph2->ReconnectEx(src->Out(0), nullptr), S_FALSE);
    ASSERT_EQ(Connect(src->Out(0), dst->In(0)), S_OK);
    CMediaType stereo;
    FloatType(&stereo, 2);
    EXPECT_EQ(pGraph2->ReconnectEx(src->Out(0), &stereo), S_OK);
    CMediaType mono;
    FloatType(&mono, 1);
    // A different type does take effect, here asked for through the input pin, and the pin's
    // current type then reads one channel.
    EXPECT_EQ(pGraph2->ReconnectEx(dst->In(0), &mono), S_OK);
    EXPECT_EQ(ChannelsOf(&dst->In(0)->CurrentMediaType()), 1);
    m_pBuilder->Disconnect(src->Out(0));
}
