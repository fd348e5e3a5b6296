// The engine's base pins: connecting and disconnecting running filters, and the failure paths
// that must leave both pins unconnected.

#include "GraphTestFilters.h"

#include <gtest/gtest.h>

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
