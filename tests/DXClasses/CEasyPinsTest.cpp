// The engine's base pins: connecting and disconnecting running filters, and the failure paths
// that must leave both pins unconnected.

#include "GraphTestFilters.h"

#include <gtest/gtest.h>

#include <thread>

using namespace graphtest;

namespace
{
// An output pin whose buffers can never be agreed.
class CNoBufferFilter : public CPassFilter
{
public:
    CNoBufferFilter() : CPassFilter("nobuf", 0, 0)
    {
        HRESULT hr = S_OK;
        m_pOut = std::make_unique<COut>(this, &m_csOwn, &hr);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pOut.get() : nullptr; }

    class COut : public CEasyOutputPin
    {
    public:
        COut(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CEasyOutputPin(u"out", pFilter, pLock, phr, u"Out") {}
        HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
        HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_FAIL; }
    };
    CCritSec m_csOwn;
    std::unique_ptr<COut> m_pOut;
};

// TRUE when another thread cannot take the lock now (a render thread's try-lock would fail).
BOOL HeldAgainstOthers(CCritSec* pLock)
{
    BOOL got = FALSE;
    std::thread other([&] {
        got = pLock->TryLock();
        if (got)
            pLock->Unlock();
    });
    other.join();
    return !got;
}

// A filter with one input and one output whose connection hooks note whether the filter's lock
// was held against other threads while they ran.
class CProbeFilter : public CPassFilter
{
public:
    explicit CProbeFilter(std::vector<std::string>* pLog) : CPassFilter("probe", 0, 0)
    {
        HRESULT hr = S_OK;
        m_pIn = std::make_unique<CIn>(this, &m_csOwn, &hr, pLog);
        m_pOut = std::make_unique<COut>(this, &m_csOwn, &hr, pLog);
    }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(m_pIn.get()) : n == 1 ? m_pOut.get() : nullptr; }

    template <class TPin>
    class CProbe : public TPin
    {
    public:
        CProbe(CPassFilter* pFilter, CCritSec* pLock, HRESULT* phr, std::vector<std::string>* pLog, LPCWSTR pName, const char* tag)
            : TPin(pFilter, pLock, phr, pName), m_pLog(pLog), m_tag(tag)
        {
        }
        HRESULT CompleteConnect(IPin* pPeer) override
        {
            Note("CompleteConnect");
            return TPin::CompleteConnect(pPeer);
        }
        HRESULT BreakConnect() override
        {
            Note("BreakConnect");
            return TPin::BreakConnect();
        }

    private:
        void Note(const char* hook)
        {
            m_pLog->push_back(m_tag + "." + hook + (HeldAgainstOthers(this->m_pLock) ? ": held" : ": free"));
        }
        std::vector<std::string>* m_pLog;
        std::string m_tag;
    };
    struct CIn : CProbe<CPassInputPin>
    {
        CIn(CPassFilter* f, CCritSec* l, HRESULT* phr, std::vector<std::string>* pLog) : CProbe(f, l, phr, pLog, u"In", "in") {}
    };
    struct COut : CProbe<CPassOutputPin>
    {
        COut(CPassFilter* f, CCritSec* l, HRESULT* phr, std::vector<std::string>* pLog) : CProbe(f, l, phr, pLog, u"Out", "out") {}
    };
    CCritSec m_csOwn;
    std::unique_ptr<CIn> m_pIn;
    std::unique_ptr<COut> m_pOut;
};

ULONG RefCount(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}
} // namespace

TEST(EasyPins, RunningFiltersConnectAndDisconnect)
{
    auto* src = new CPassFilter("src", 0, 1);
    auto* dst = new CPassFilter("dst", 1, 0);
    src->Run(0);
    dst->Run(0);
    CMediaType mt;
    FloatType(&mt, 2);
    EXPECT_EQ(src->Out(0)->Connect(dst->In(0), &mt), S_OK);
    EXPECT_EQ(src->Out(0)->Connect(dst->In(0), &mt), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(src->Out(0)->GetConnected(), static_cast<IPin*>(dst->In(0)));
    EXPECT_EQ(dst->In(0)->Disconnect(), S_OK);
    EXPECT_EQ(src->Out(0)->Disconnect(), S_OK);
    EXPECT_EQ(src->Out(0)->Disconnect(), S_FALSE);
    src->Stop();
    dst->Stop();
    EXPECT_EQ(src->Release(), 0u);
    EXPECT_EQ(dst->Release(), 0u);
}

TEST(EasyPins, RefusedTypesAndFailedAllocatorsLeaveBothPinsUnconnected)
{
    auto* src = new CPassFilter("src", 0, 1);
    auto* mono = new CPassFilter("mono", 1, 0);
    mono->m_monoOnly = 1;
    CMediaType stereo;
    FloatType(&stereo, 2);
    EXPECT_EQ(mono->In(0)->ReceiveConnection(src->Out(0), &stereo), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(mono->In(0)->IsConnected());
    EXPECT_EQ(mono->In(0)->ReceiveConnection(nullptr, &stereo), E_POINTER);

    auto* nobuf = new CNoBufferFilter();
    ULONG before = RefCount(static_cast<IBaseFilter*>(mono));
    EXPECT_TRUE(FAILED(nobuf->m_pOut->Connect(mono->In(0), nullptr)));
    EXPECT_FALSE(nobuf->m_pOut->IsConnected());
    EXPECT_FALSE(mono->In(0)->IsConnected());
    EXPECT_EQ(RefCount(static_cast<IBaseFilter*>(mono)), before);

    EXPECT_EQ(src->Release(), 0u);
    EXPECT_EQ(mono->Release(), 0u);
    EXPECT_EQ(nobuf->Release(), 0u);
}

// A render thread reads a pin's connection under its filter's lock (only tried on the device
// thread): every change of the connection, on either side and on every path, holds that lock.
TEST(EasyPins, EveryConnectionChangeHoldsTheFiltersLockAgainstOtherThreads)
{
    std::vector<std::string> log;
    auto* up = new CProbeFilter(&log);
    auto* down = new CProbeFilter(&log);
    up->Run(0);
    down->Run(0);
    CMediaType stereo;
    FloatType(&stereo, 2);

    ASSERT_EQ(up->m_pOut->Connect(down->m_pIn.get(), &stereo), S_OK);
    EXPECT_EQ(down->m_pIn->Disconnect(), S_OK);
    EXPECT_EQ(up->m_pOut->Disconnect(), S_OK);
    down->m_monoOnly = 1;   // refused: the receiving side breaks what it began
    EXPECT_EQ(down->m_pIn->ReceiveConnection(up->m_pOut.get(), &stereo), VFW_E_TYPE_NOT_ACCEPTED);

    const std::vector<std::string> expected = {
        "in.CompleteConnect: held",  "out.CompleteConnect: held", "in.BreakConnect: held",
        "out.BreakConnect: held",    "in.BreakConnect: held",
    };
    EXPECT_EQ(log, expected);
    up->Stop();
    down->Stop();
    EXPECT_EQ(up->Release(), 0u);
    EXPECT_EQ(down->Release(), 0u);
}
