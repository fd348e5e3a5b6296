// The functors that switch other tracks' instruments off around a freeze or a combine, and back.
#include "CBypassTracks.h"
#include "CUnbypassTracks.h"
#include "IOutputBranch.h"
#include "TrackTestSupport.h"

#include <string>

namespace
{
    // The instruments of a track as a string: '1' on, '0' off, one character per output.
    std::string States(CTrack* pTrack)
    {
        std::string s;
        for (int n = 0; n < pTrack->GetOutputCount(); ++n)
            s += pTrack->IsInstrumentBypassed(n) ? '0' : '1';
        return s;
    }

    class ExportFunctors : public TrackFixture
    {
    protected:
        void SetUp() override
        {
            TrackFixture::SetUp();
            // A new instrument's first output is on, the others off.
            m_pTwo = AddTrack(CLSID_TestTwoOutputs, u"Two");          // index 0: "10"
            m_pThree = AddTrack(CLSID_TestThreeOutputs, u"Three");    // index 1: "101" below
            m_pSpared = AddTrack(CLSID_TestTwoOutputs, u"Spared");    // index 2: "10"
            m_pOff = AddTrack(CLSID_TestTwoOutputs, u"Off");          // index 3: "00" (bypassed)
            m_pLayer = AddLayer(m_pTwo);                              // index 4: the master's
            ASSERT_EQ(S_OK, m_pThree->BypassInstrument(2, FALSE));
            ASSERT_EQ(S_OK, m_pOff->SetAllOutputsDisabled(TRUE));
            ASSERT_TRUE(m_pOff->IsBypassed());
        }
        std::string All() { return States(m_pTwo) + "|" + States(m_pThree) + "|" + States(m_pSpared) + "|" + States(m_pOff); }

        CTrack* m_pTwo = nullptr;
        CTrack* m_pThree = nullptr;
        CTrack* m_pSpared = nullptr;
        CTrack* m_pOff = nullptr;
        CTrack* m_pLayer = nullptr;
    };
}

TEST_F(ExportFunctors, InstrumentSwitch)
{
    EXPECT_EQ(S_FALSE, m_pTwo->BypassInstrument(1, TRUE));   // off already
    EXPECT_EQ(E_INVALIDARG, m_pTwo->BypassInstrument(2, TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pTwo->BypassInstrument(-1, FALSE));
    EXPECT_FALSE(m_pTwo->IsInstrumentBypassed(5));
    // A layer's instruments are its master's.
    ASSERT_EQ(S_OK, m_pLayer->BypassInstrument(0, TRUE));
    EXPECT_EQ("00", States(m_pTwo));
    EXPECT_TRUE(m_pTwo->IsBypassed());
    ASSERT_EQ(S_OK, m_pTwo->BypassInstrument(0, FALSE));
    EXPECT_FALSE(m_pTwo->IsBypassed());
}

TEST_F(ExportFunctors, BypassThenUnbypassRestoresExactlyWhatWasOn)
{
    struct Case
    {
        const char* name;
        int nFirst;
        int nLast;
        bool bSpareTrack;        // spare the track "Spared", else the third output of "Three"
        const char* during;      // Two|Three|Spared|Off while bypassed
        BypassedInstruments map;
    };
    const Case cases[] = {
        {"spared track", 0, 4, true, "00|000|10|00", {{0, {0}}, {1, {0, 2}}}},
        {"spared instrument", 0, 4, false, "00|001|00|00", {{0, {0}}, {1, {0}}, {2, {0}}}},
        {"one track of the range", 1, 1, true, "10|000|10|00", {{1, {0, 2}}}},
        {"range past the end", 2, 99, false, "10|101|00|00", {{2, {0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ("10|101|10|00", All());
        BypassedInstruments map;
        HRESULT hr = c.bSpareTrack
                         ? CBypassTracks(m_pDoc, c.nFirst, c.nLast, m_pSpared, &map).Apply()
                         : CBypassTracks(m_pDoc, c.nFirst, c.nLast, m_pThree->GetOutputBranch(2), &map).Apply();
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(c.during, All());
        std::map<short, std::vector<int>> byId;
        for (auto& [id, v] : c.map)
            byId[static_cast<short>(id == 0 ? m_pTwo->GetId() : id == 1 ? m_pThree->GetId() : m_pSpared->GetId())] = v;
        EXPECT_EQ(byId, map);
        ASSERT_EQ(S_OK, CUnbypassTracks(m_pDoc, c.nFirst, c.nLast, &map).Apply());
        // What was off when the freeze began stays off; the bypassed track is untouched.
        EXPECT_EQ("10|101|10|00", All());
    }
    EXPECT_EQ(E_POINTER, CBypassTracks(m_pDoc, 0, 4, m_pSpared, nullptr).Apply());
    EXPECT_EQ(E_POINTER, CUnbypassTracks(nullptr, 0, 4, nullptr).Apply());
}
