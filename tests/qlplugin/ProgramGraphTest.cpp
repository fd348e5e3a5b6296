// The in-place wrapper in the program's own graph: created by class id from the registered
// plug-in library, connected between a source and the buffer renderer, run, and heard at the
// renderer.

#include "CDxBufRenderer.h"
#include "GraphTestFilters.h"
#include "QlPlugInTestSupport.h"

using namespace qltest;

namespace
{
// Pushes one buffer by hand through a three-filter graph and checks it from two sides: the
// plug-in's control record tells what the wrapper passed in, and the sample held by the renderer
// tells what came out. The graph is built, connected, given its buffers and run before any data is
// produced, and it is stopped before its filters are retired. The clock stands at zero throughout.
class CStoppedClock final : public IReferenceClock
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers, not a count: the clock is a local of the test and is not destroyed by its
    // last Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTime(REFERENCE_TIME* pTime) override
    {
        *pTime = 0;
        return S_OK;
    }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

} // namespace

TEST_F(CPlugInFixture, InPlaceWrapperRunsInTheProgramsGraphBetweenASourceAndTheBufferRenderer)
{
    // Create goes through CoCreateInstance, which needs the class registered first.
    Register();
    HRESULT hr = E_FAIL;
    auto pGraph = std::make_unique<CDxFilterGraph>(&hr);
    ASSERT_EQ(S_OK, hr);
    CStoppedClock clock;
    ASSERT_EQ(S_OK, pGraph->SetSyncSource(&clock));
    graphtest::CCopySource* pSource = graphtest::CCopySource::Create(pGraph.get(), 3);
    CDxBufRenderer* pRenderer = nullptr;
    ASSERT_EQ(S_OK, pGraph->CreateBufRenderer(&pRenderer));
    IBaseFilter* pGain = Create<IBaseFilter>(CLSID_QlTestGain);
    ASSERT_NE(nullptr, pGain);
    ASSERT_EQ(S_OK, pGraph->AddFilter(pRenderer, u"Render"));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pGain, u"QlTest Gain"));
    ASSERT_EQ(S_OK, pGraph->AddFilter(pSource, u"Src"));
    ASSERT_EQ(S_OK, pGraph->ConnectFilters(pSource, 0, pGain, 0));
    ASSERT_EQ(S_OK, pGraph->ConnectFilters(pGain, 0, pRenderer, 0));
    ASSERT_EQ(S_OK, pGraph->SetSourceAllocatorCount(8));
    ASSERT_EQ(S_OK, pGraph->CommitSourceAllocator());
    ASSERT_EQ(S_OK, pGraph->Run());
    EXPECT_EQ(1, m_pControl->Count("Gain.Start"));

    // One buffer at 1 s: the plug-in is told frame 44100 and the renderer holds twice the input.
    const LONG lFrames = pGraph->GetBufferFrames();
    // Two floats per frame. The ramp gives neighbouring samples different values, so a shift or a
    // channel swap would show.
    std::vector<float> input(static_cast<size_t>(lFrames) * 2);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.001f * static_cast<float>(i);
    // Times count 100 ns units: 10000000 is one second, hence frame 44100 at 44100 frames per
    // second.
    ASSERT_EQ(S_OK, pSource->ProduceBuffer(10000000, input.data(), lFrames, FALSE));
    EXPECT_EQ(std::vector<LONGLONG>({44100}), m_pControl->positions);
    EXPECT_EQ(std::vector<int>({lFrames}), m_pControl->processFrames);
    BYTE* pData = nullptr;
    LONG lHeld = 0;
    ASSERT_EQ(S_OK, pRenderer->GetHeldSample(&pData, &lHeld));
    ASSERT_EQ(lFrames, lHeld);
    auto* pOut = reinterpret_cast<const float*>(pData);
    // Doubling a float is exact, so plain equality holds without a tolerance.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(input[i] * 2.0f, pOut[i]) << i;
    pRenderer->TakeSample();

    ASSERT_EQ(S_OK, pGraph->Stop());
    EXPECT_EQ(1, m_pControl->Count("Gain.Stop"));
    for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(pSource), pGain, static_cast<IBaseFilter*>(pRenderer)})
        pGraph->RetireFilter(pFilter);
    pGraph->RemoveRetiredFilters();
    pGraph->ReleaseRetiredFilters();
    pSource->Release();
    pRenderer->Release();
    // Zero means the graph and the connections have dropped their references; the test's own was
    // the last.
    EXPECT_EQ(0u, pGain->Release());
    // Destroyed explicitly because the clock, declared later, would otherwise go first at the end
    // of the scope.
    pGraph.reset();
    EXPECT_EQ(0, m_pControl->nObjects);
}
