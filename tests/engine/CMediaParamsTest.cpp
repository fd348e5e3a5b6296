// The parameter object behind the media-parameter interfaces: the arpeggiator's table, value
// mapping, envelopes through the interface, parameter texts, change points, the changed flag and
// the capture callbacks.

#include "CMediaParams.h"
#include "Com.h"
#include "MediaParamsHelpers.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// An owner that counts what the parameter object asks of it.
class CFakeOwner : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        ++m_queries;
        m_lastIid = riid;
        *ppv = nullptr;
        if (riid == IID_IUnknown)
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }

    int m_queries = 0;
    ULONG m_refs = 1;
    GUID m_lastIid = GUID_NULL;
};

class CFakeCallback : public IMediaParamsUICallback
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT ParamsBeginCapture(DWORD*, DWORD n) override
    {
        m_begun += n;
        return S_OK;
    }
    HRESULT ParamsChanged(DWORD*, DWORD n, MP_DATA*) override
    {
        m_changed += n;
        return S_FALSE;
    }
    HRESULT ParamsEndCapture(DWORD*, DWORD n) override
    {
        m_ended += n;
        return S_OK;
    }

    ULONG m_refs = 1;
    DWORD m_begun = 0, m_changed = 0, m_ended = 0;
};

class MediaParamsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(S_OK, CMediaParams::Create(&m_params, &m_owner)); }
    void TearDown() override
    {
        if (m_params != nullptr)
        {
            EXPECT_EQ(0u, m_params->Release());
        }
    }

    CFakeOwner m_owner;
    CMediaParams* m_params = nullptr;
};

TEST(MediaParamsCreate, RefusesNullArguments)
{
    CFakeOwner owner;
    CMediaParams* p = reinterpret_cast<CMediaParams*>(1);
    EXPECT_EQ(E_POINTER, CMediaParams::Create(nullptr, &owner));
    EXPECT_EQ(E_POINTER, CMediaParams::Create(&p, nullptr));
    EXPECT_EQ(nullptr, p);
}

TEST_F(MediaParamsTest, ArpeggiatorTableAndIndexRules)
{
    DWORD count = 0;
    ASSERT_EQ(S_OK, m_params->GetParamCount(&count));
    EXPECT_EQ(11u, count);
    MP_PARAMINFO info;
    ASSERT_EQ(S_OK, m_params->GetParamInfo(6, &info));
    EXPECT_EQ(std::u16string(u"Gate"), std::u16string(info.szLabel));
    EXPECT_EQ(std::u16string(u"%"), std::u16string(info.szUnitText));
    EXPECT_EQ(MPT_FLOAT, info.mpType);
    EXPECT_EQ(0xFu, info.mopCaps);
    EXPECT_EQ(100.0f, info.mpdNeutralValue);
    EXPECT_EQ(E_INVALIDARG, m_params->GetParamInfo(11, &info));
    EXPECT_EQ(E_POINTER, m_params->GetParamInfo(0, nullptr));

    float v = -1.0f;
    EXPECT_EQ(S_OK, m_params->GetParam(4, &v));
    EXPECT_EQ(11.0f, v); // Rate's neutral value
    EXPECT_EQ(S_OK, m_params->GetParam(11, &v)); // the closing entry answers too
    EXPECT_EQ(E_INVALIDARG, m_params->GetParam(12, &v));
    EXPECT_EQ(E_POINTER, m_params->GetParam(0, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_params->SetParam(12, 1.0f));
}

TEST_F(MediaParamsTest, SetParamThenGetParamGivesTheValueBackThroughTheMapping)
{
    struct Case
    {
        DWORD index;
        float set;
        float expected;
    };
    const Case cases[] = {
        {1, 37.0f, 37.0f},  // Chord Mix, FLOAT 0..100 as 0..1
        {6, 150.0f, 150.0f}, // Gate, FLOAT 1..200 as 0..2
        {7, 5.4f, 5.0f},    // Pitch, INT: rounded to the nearest step
        {7, -5.6f, -6.0f},
        {0, 0.7f, 1.0f},    // Enabled, BOOL: 1 from 0.5 up
        {9, 0.2f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, m_params->SetParam(c.index, c.set));
        float v = 0.0f;
        ASSERT_EQ(S_OK, m_params->GetParam(c.index, &v));
        EXPECT_NEAR(c.expected, v, 1e-4) << c.index;
    }
    EXPECT_EQ(S_OK, m_params->TestAndClearChanged());
    EXPECT_EQ(S_FALSE, m_params->TestAndClearChanged());
    EXPECT_EQ(E_INVALIDARG, m_params->SetParam(1, std::nanf("")));
}

TEST_F(MediaParamsTest, EnvelopesThroughTheInterface)
{
    MP_ENVELOPE_SEGMENT seg{0, 10000000, 0.0f, 100.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(S_OK, m_params->AddEnvelope(1, 0, nullptr)); // count 0 touches nothing
    EXPECT_EQ(E_POINTER, m_params->AddEnvelope(1, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_params->AddEnvelope(11, 1, &seg));
    ASSERT_EQ(S_OK, m_params->AddEnvelope(1, 1, &seg));
    // The answer is the last envelope's: S_FALSE, it has no segments.
    ASSERT_EQ(S_FALSE, m_params->UpdateValuesAt(22050));
    float v = 0.0f;
    ASSERT_EQ(S_OK, m_params->GetParam(1, &v));
    EXPECT_NEAR(50.0f, v, 1e-3);
    EXPECT_EQ(S_OK, m_params->TestAndClearChanged()); // an evaluated envelope marks a change

    ASSERT_EQ(S_OK, m_params->AddEnvelope(static_cast<DWORD>(-1), 1, &seg)); // every parameter
    EXPECT_EQ(1u, m_params->GetEnvelope(5)->GetSegments().size());
    EXPECT_EQ(0u, m_params->GetEnvelope(11)->GetSegments().size()); // not the closing entry

    EXPECT_EQ(E_INVALIDARG, m_params->FlushEnvelope(1, 10, 5));
    EXPECT_EQ(S_OK, m_params->FlushEnvelope(static_cast<DWORD>(-1), 0, 20000000));
    EXPECT_TRUE(m_params->GetEnvelope(1)->GetSegments().empty());
}

// The room asked for through IMediaParamsRoom: a send of that many segments on the render path
// allocates nothing; on the render path a send beyond the room keeps the first segments that fit,
// counts the rest and answers S_FALSE, which the host reads as a call for more room. Off the
// render path the list still grows.
TEST_F(MediaParamsTest, TheRoomAskedForTakesARenderSendAndWhatDoesNotFitIsDroppedAndTold)
{
    IMediaParamsRoom* pRoom = nullptr;
    ASSERT_EQ(S_OK, QueryMediaParamInterface(m_params, IID_IMediaParamsRoom, reinterpret_cast<void**>(&pRoom)));
    EXPECT_EQ(E_INVALIDARG, pRoom->ReserveEnvelope(11, 4));
    ASSERT_EQ(S_OK, pRoom->ReserveEnvelope(1, 4));
    std::vector<MP_ENVELOPE_SEGMENT> segments;
    for (LONGLONG k = 0; k < 6; ++k)
        segments.push_back(MP_ENVELOPE_SEGMENT{k * 1000000, k * 1000000 + 10000, 10.0f * k, 10.0f * k, MP_CURVE_JUMP, 0});
    RenderChecks::Take();
    {
        CRenderScope render;
        EXPECT_EQ(S_OK, m_params->AddEnvelope(1, 4, segments.data()));
        EXPECT_EQ(S_OK, m_params->FlushEnvelope(1, 0, 0x7FFFFFFFFFFFFFFFLL));
        EXPECT_EQ(S_FALSE, m_params->AddEnvelope(1, 6, segments.data()));
        // A parameter that was given no room takes nothing there.
        EXPECT_EQ(S_FALSE, m_params->AddEnvelope(2, 1, segments.data()));
    }
    EXPECT_EQ(0, RenderChecks::Take().llAllocations);
    const std::vector<MP_ENVELOPE_SEGMENT> kept = m_params->GetEnvelope(1)->GetSegments();
    ASSERT_EQ(4u, kept.size());
    EXPECT_EQ(segments[3].rtStart, kept[3].rtStart);
    EXPECT_EQ(2, m_params->GetEnvelope(1)->GetDroppedSegments());
    EXPECT_EQ(1, m_params->GetEnvelope(2)->GetDroppedSegments());
    EXPECT_EQ(S_OK, m_params->AddEnvelope(2, 6, segments.data()));
    EXPECT_EQ(6u, m_params->GetEnvelope(2)->GetSegments().size());
    pRoom->Release();
}

TEST_F(MediaParamsTest, ParamTextListsLabelUnitAndEnumerationNames)
{
    WCHAR* text = nullptr;
    ASSERT_EQ(S_OK, m_params->GetParamText(1, &text));
    const WCHAR expected[] = u"Chord Mix\0%\0"; // label, NUL, unit, NUL, and the closing NUL
    EXPECT_EQ(0, std::memcmp(expected, text, sizeof(expected)));
    CoTaskMemFree(text);
    EXPECT_EQ(E_INVALIDARG, m_params->GetParamText(11, &text));
    EXPECT_EQ(E_POINTER, m_params->GetParamText(0, nullptr));

    MediaParamEntry table[2] = {};
    table[0].info.mpType = MPT_ENUM;
    std::memcpy(table[0].info.szLabel, u"Mode", 10);
    table[0].info.mpdMaxValue = 2.0f;
    table[0].internalMax = 2.0f;
    table[0].enumText = u"Up,Down,Both";
    CFakeOwner owner;
    CMediaParams* p = nullptr;
    ASSERT_EQ(S_OK, CMediaParams::CreateWithTable(&p, &owner, table, 1));
    ASSERT_EQ(S_OK, p->GetParamText(0, &text));
    const WCHAR withNames[] = u"Mode\0\0Up\0Down\0Both\0";
    EXPECT_EQ(0, std::memcmp(withNames, text, sizeof(withNames)));
    CoTaskMemFree(text);
    p->Release();
}

TEST_F(MediaParamsTest, TimeFormats)
{
    DWORD n = 0;
    EXPECT_EQ(S_OK, m_params->GetNumTimeFormats(&n));
    EXPECT_EQ(1u, n);
    GUID g = GUID_NULL;
    EXPECT_EQ(S_OK, m_params->GetSupportedTimeFormat(0, &g));
    EXPECT_EQ(GUID_TIME_REFERENCE, g);
    EXPECT_EQ(E_INVALIDARG, m_params->GetSupportedTimeFormat(1, &g));
    MP_TIMEDATA data = 7;
    EXPECT_EQ(S_OK, m_params->GetCurrentTimeFormat(&g, &data));
    EXPECT_EQ(S_OK, m_params->SetTimeFormat(GUID_TIME_REFERENCE, 0));
    EXPECT_EQ(E_INVALIDARG, m_params->SetTimeFormat(GUID_TIME_MUSIC, 0));
}

TEST_F(MediaParamsTest, ChangePointsHoldTheGridOnlyWhenSegmentsExist)
{
    std::vector<LONGLONG> list;
    ASSERT_EQ(S_OK, m_params->GetChangePoints(0, 2000, &list));
    EXPECT_TRUE(list.empty());

    // A segment from frame 100 to frame 1000 (in 100 ns at 44100 Hz).
    MP_ENVELOPE_SEGMENT seg{100 * 10000000LL / 44100 + 1, 1000 * 10000000LL / 44100 + 1, 0.0f, 1.0f, MP_CURVE_LINEAR, 0};
    ASSERT_EQ(S_OK, m_params->AddEnvelope(3, 1, &seg));
    ASSERT_EQ(S_OK, m_params->GetChangePoints(0, 2000, &list));
    const std::vector<LONGLONG> expected = {0, 100, 882, 1000, 1764};
    EXPECT_EQ(expected, list);

    list.clear();
    ASSERT_EQ(S_OK, m_params->GetChangePoints(883, 1764, &list));
    EXPECT_EQ(std::vector<LONGLONG>{1000}, list); // the next grid point, 1764, lies at the end

    // A second parameter's segment, then the first's flushed: the second's points stay; both
    // flushed (and a flush of an envelope without segments): no points and no value evaluated,
    // until a segment comes again.
    MP_ENVELOPE_SEGMENT later{1500 * 10000000LL / 44100 + 1, 1600 * 10000000LL / 44100 + 1, 0.0f, 1.0f, MP_CURVE_LINEAR, 0};
    ASSERT_EQ(S_OK, m_params->AddEnvelope(4, 1, &later));
    ASSERT_EQ(S_OK, m_params->FlushEnvelope(3, 0, 0x7FFFFFFFFFFFFFFFLL));
    list.clear();
    ASSERT_EQ(S_OK, m_params->GetChangePoints(0, 2000, &list));
    EXPECT_EQ((std::vector<LONGLONG>{0, 882, 1500, 1600, 1764}), list);
    ASSERT_EQ(S_OK, m_params->FlushEnvelope(4, 0, 0x7FFFFFFFFFFFFFFFLL));
    ASSERT_EQ(S_OK, m_params->FlushEnvelope(3, 0, 0x7FFFFFFFFFFFFFFFLL));
    list.clear();
    ASSERT_EQ(S_OK, m_params->GetChangePoints(0, 2000, &list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(S_FALSE, m_params->UpdateValuesAt(1550));
    ASSERT_EQ(S_OK, m_params->AddEnvelope(3, 1, &seg));
    ASSERT_EQ(S_OK, m_params->GetChangePoints(0, 2000, &list));
    EXPECT_EQ(expected, list);
}

TEST_F(MediaParamsTest, RateMustBePositive)
{
    EXPECT_EQ(E_INVALIDARG, m_params->SetSampleRate(0));
    EXPECT_EQ(E_INVALIDARG, m_params->SetSampleRate(-44100));
    EXPECT_EQ(44100, m_params->GetSampleRate());
    EXPECT_EQ(S_OK, m_params->SetSampleRate(48000));
}

TEST_F(MediaParamsTest, CaptureCallbacksSetFlagsAndValuesThenPassOn)
{
    CFakeCallback cb;
    ASSERT_EQ(S_OK, m_params->SetUICallback(&cb));
    EXPECT_EQ(2u, cb.m_refs);
    DWORD idx[3] = {1, 40, 5};
    MP_DATA values[3] = {25.0f, 1.0f, 64.0f};
    EXPECT_EQ(S_OK, m_params->ParamsBeginCapture(idx, 3));
    EXPECT_TRUE(m_params->GetEnvelope(1)->IsCaptured());
    EXPECT_EQ(S_FALSE, m_params->ParamsChanged(idx, 3, values)); // the callback's answer
    float v = 0.0f;
    ASSERT_EQ(S_OK, m_params->GetParam(5, &v));
    EXPECT_EQ(64.0f, v);
    EXPECT_EQ(S_OK, m_params->ParamsEndCapture(idx, 3));
    EXPECT_FALSE(m_params->GetEnvelope(1)->IsCaptured());
    EXPECT_EQ(3u, cb.m_begun);
    EXPECT_EQ(3u, cb.m_changed);
    EXPECT_EQ(3u, cb.m_ended);
    ASSERT_EQ(S_OK, m_params->SetUICallback(nullptr));
    EXPECT_EQ(1u, cb.m_refs);
}

TEST_F(MediaParamsTest, EveryInterfaceQueryGoesToTheOwner)
{
    void* p = nullptr;
    EXPECT_EQ(E_NOINTERFACE, m_params->QueryInterface(IID_IMediaParams, &p));
    EXPECT_EQ(1, m_owner.m_queries);
    EXPECT_EQ(IID_IMediaParams, m_owner.m_lastIid);
    EXPECT_EQ(S_OK, m_params->QueryInterface(IID_IUnknown, &p));
    EXPECT_EQ(static_cast<IUnknown*>(&m_owner), p); // one identity: the owner's
    EXPECT_EQ(2u, m_owner.m_refs);
    m_owner.Release();
}

} // namespace
