// A track played live: the document hands each message to the input-active tracks, each takes
// what its port, channel, filters and the selection give it, transposes and forces its channel,
// counts its held notes, and its queue takes the messages to the instrument once per buffer.
#include "TrackTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace
{
    class TrackLiveInputTest : public TrackFixture
    {
    protected:
        CTrack* AddLiveTrack()
        {
            CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
            EXPECT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
            return pTrack;
        }

        // What the track's instrument received since the last call, after one buffer's input
        // step.
        std::vector<DWORD> Played(CTrack* pTrack)
        {
            EXPECT_TRUE(SUCCEEDED(pTrack->ProcessLiveInput()));
            std::vector<DWORD> out;
            ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (!pTest)
                return out;
            LONG& lSeen = m_seen[pTrack];
            const LONG lCount = pTest->Query(testplugins::kLiveMessages, 0);
            for (; lSeen < lCount; ++lSeen)
                out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, lSeen)));
            pTest->Release();
            return out;
        }

        LONG HeldCount(CTrack* pTrack, DWORD dwKey)
        {
            std::map<DWORD, CNoteInfo> held;
            EXPECT_EQ(S_OK, pTrack->GetHeldNotes(&held));
            auto it = held.find(dwKey);
            return it == held.end() ? 0 : it->second.lNoteOns;
        }

        std::map<CTrack*, LONG> m_seen;
    };

    DWORD Msg(BYTE bStatus, BYTE b1, BYTE b2 = 0)
    {
        return bStatus | (static_cast<DWORD>(b1) << 8) | (static_cast<DWORD>(b2) << 16);
    }
}

TEST_F(TrackLiveInputTest, EachTrackTakesWhatItsPortChannelFiltersAndTheSelectionGiveIt)
{
    ASSERT_EQ(0, m_pDoc->GetTrackCount());
    EXPECT_EQ(0, m_pDoc->OnShortMsg(Msg(0x90, 60, 100), 0, 0)) << "no track: nothing to do";
    CTrack* pAny = AddLiveTrack();
    CTrack* pChannel2 = AddLiveTrack();
    ASSERT_EQ(S_OK, pChannel2->SetMidiInput(0xFFFFFFFF, 2));
    CTrack* pPort1 = AddLiveTrack();
    ASSERT_EQ(S_OK, pPort1->SetMidiInputPort(1));
    CTrack* pLowKeys = AddLiveTrack();
    ASSERT_EQ(S_OK, pLowKeys->SetKeyFilter(0, 59));
    ASSERT_EQ(S_OK, pLowKeys->SetVelocityFilter(0, 90));
    CTrack* pOff = AddTrack(CLSID_TestSynth1, u"Not live");

    struct Case
    {
        DWORD dwMessage;
        int nPort;
        bool any, channel2, port1, lowKeys;
    };
    const Case cases[] = {
        {Msg(0x90, 60, 100), 0, true, false, false, false},   // key above the low track's filter
        {Msg(0x92, 50, 80), 1, true, true, true, true},        // channel 2 on port 1: everybody
        {Msg(0x92, 50, 0), 1, true, true, true, true},         // its note-off
        {Msg(0x91, 40, 100), 0, true, false, false, false},    // velocity above the low filter
        {Msg(0xB2, 7, 100), 0, true, true, false, true},       // a controller needs only the routing
        {Msg(0xF8, 0), 0, false, false, false, false},         // a system message is for no track
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(0, m_pDoc->OnShortMsg(c.dwMessage, 0, c.nPort)) << "the document never consumes";
        const std::vector<DWORD> one{c.dwMessage};
        const std::vector<DWORD> none;
        EXPECT_EQ(c.any ? one : none, Played(pAny)) << std::hex << c.dwMessage;
        EXPECT_EQ(c.channel2 ? one : none, Played(pChannel2)) << std::hex << c.dwMessage;
        EXPECT_EQ(c.port1 ? one : none, Played(pPort1)) << std::hex << c.dwMessage;
        EXPECT_EQ(c.lowKeys ? one : none, Played(pLowKeys)) << std::hex << c.dwMessage;
        EXPECT_EQ(none, Played(pOff)) << "input off";
    }

    // Once a track is selected only selected tracks play, and from every port and channel.
    pPort1->SetSelected(TRUE);
    ASSERT_EQ(0, m_pDoc->OnShortMsg(Msg(0x95, 70, 64), 0, 3));
    EXPECT_TRUE(Played(pAny).empty());
    EXPECT_TRUE(Played(pChannel2).empty());
    EXPECT_EQ(std::vector<DWORD>{Msg(0x95, 70, 64)}, Played(pPort1));
    pPort1->SetSelected(FALSE);
}

TEST_F(TrackLiveInputTest, HeldNotesCountTheirNoteOnsAndAStrayNoteOffOnlyReachesAnAcceptingTrack)
{
    CTrack* pTrack = AddLiveTrack();
    CTrack* pChannel2 = AddLiveTrack();
    ASSERT_EQ(S_OK, pChannel2->SetMidiInput(0xFFFFFFFF, 2));
    const DWORD dwKey = 0x3C00 | (0u << 16);   // channel 0, key 60, port 0

    m_pDoc->OnShortMsg(Msg(0x90, 60, 100), 0, 0);
    m_pDoc->OnShortMsg(Msg(0x90, 60, 90), 0, 0);
    EXPECT_EQ(2, HeldCount(pTrack, dwKey));
    m_pDoc->OnShortMsg(Msg(0x80, 60, 10), 0, 0);
    EXPECT_EQ(1, HeldCount(pTrack, dwKey)) << "the first note-off leaves one";
    m_pDoc->OnShortMsg(Msg(0x90, 60, 0), 0, 0);
    EXPECT_EQ(0, HeldCount(pTrack, dwKey)) << "the second removes it";
    EXPECT_EQ((std::vector<DWORD>{Msg(0x90, 60, 100), Msg(0x90, 60, 90), Msg(0x80, 60, 10), Msg(0x90, 60, 0)}), Played(pTrack));

    // A note-off of a note never held: the channel-2 track does not accept channel 0.
    m_pDoc->OnShortMsg(Msg(0x80, 61, 0), 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Msg(0x80, 61, 0)}, Played(pTrack));
    EXPECT_TRUE(Played(pChannel2).empty());
    // Selected, it takes it.
    pChannel2->SetSelected(TRUE);
    m_pDoc->OnShortMsg(Msg(0x80, 61, 0), 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Msg(0x80, 61, 0)}, Played(pChannel2));
    pChannel2->SetSelected(FALSE);

    // Flushing sends a note-off (no velocity) for every held note and empties the table.
    m_pDoc->OnShortMsg(Msg(0x93, 64, 100), 0, 2);
    Played(pTrack);
    ASSERT_EQ(S_OK, pTrack->FlushHeldNotes());
    EXPECT_EQ(std::vector<DWORD>{Msg(0x83, 64)}, Played(pTrack));
    std::map<DWORD, CNoteInfo> held;
    ASSERT_EQ(S_OK, pTrack->GetHeldNotes(&held));
    EXPECT_TRUE(held.empty());
}

TEST_F(TrackLiveInputTest, TransposeAndTheForcedChannelApplyAndATransposeChangeReStrikesHeldNotes)
{
    CTrack* pTrack = AddLiveTrack();
    ASSERT_EQ(S_OK, pTrack->SetMidiChannel(5));
    ASSERT_EQ(S_OK, pTrack->SetInputTranspose(-2));
    m_pDoc->OnShortMsg(Msg(0x91, 60, 100), 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Msg(0x95, 58, 100)}, Played(pTrack));
    EXPECT_EQ(1, HeldCount(pTrack, 0x3A05));

    // +12 while it is held: a note-off for the sounding key, a note-on at the new pitch with the
    // held velocity.
    ASSERT_EQ(S_OK, pTrack->SetInputTranspose(12));
    EXPECT_EQ((std::vector<DWORD>{Msg(0x85, 58), Msg(0x95, 72, 100)}), Played(pTrack));
    EXPECT_EQ(0, HeldCount(pTrack, 0x3A05));
    EXPECT_EQ(1, HeldCount(pTrack, 0x4805));
    // The note-off of the key as played releases the new pitch.
    m_pDoc->OnShortMsg(Msg(0x81, 60, 0), 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Msg(0x85, 72, 0)}, Played(pTrack));
    EXPECT_EQ(0, HeldCount(pTrack, 0x4805));

    // Keys clamp at the ends.
    m_pDoc->OnShortMsg(Msg(0x90, 120, 1), 0, 0);
    EXPECT_EQ(std::vector<DWORD>{Msg(0x95, 127, 1)}, Played(pTrack));
}

TEST_F(TrackLiveInputTest, BankProgramAndParameterMessagesGoThroughTheLiveQueue)
{
    CTrack* pTrack = AddLiveTrack();
    struct Case
    {
        LONG lBank;
        LONG lMethod;
        std::vector<DWORD> sent;
    };
    const Case cases[] = {
        {200, 0, {Msg(0xB3, 0, 1), Msg(0xB3, 32, 72)}},
        {200, 1, {Msg(0xB3, 0, 72)}},
        {200, 2, {Msg(0xB3, 32, 1)}},
        {100, 2, {Msg(0xB3, 32, 100)}},
        {200, 3, {Msg(0xC3, 127)}},
        {5, 3, {Msg(0xC3, 105)}},
        {20000, 0, {}},   // past 14 bits
        {-1, 0, {}},
        {5, 4, {}},
        {5, 0x103, {Msg(0xC3, 105)}},   // only the low byte is the method
    };
    for (const Case& c : cases)
    {
        pTrack->SendBankSelect(3, c.lBank, c.lMethod);
        EXPECT_EQ(c.sent, Played(pTrack)) << c.lBank << " method " << c.lMethod;
    }
    ASSERT_EQ(S_OK, pTrack->SendProgramChange(3, 130));
    EXPECT_EQ(std::vector<DWORD>{Msg(0xC3, 2)}, Played(pTrack));
    EXPECT_EQ(S_FALSE, pTrack->SendProgramChange(-1, 5));
    ASSERT_EQ(S_OK, pTrack->SendRpnNrpn(3, 0x81, 0x102, TRUE));
    ASSERT_EQ(S_OK, pTrack->SendRpnNrpn(3, 5, 127, FALSE));
    EXPECT_EQ((std::vector<DWORD>{Msg(0xB3, 101, 1), Msg(0xB3, 100, 1), Msg(0xB3, 6, 2), Msg(0xB3, 38, 2), Msg(0xB3, 99, 0),
                                  Msg(0xB3, 98, 5), Msg(0xB3, 6, 0), Msg(0xB3, 38, 127)}),
              Played(pTrack));

    // A bypassed track sends nothing and says so.
    ASSERT_TRUE(SUCCEEDED(pTrack->SetAllOutputsDisabled(TRUE)));
    EXPECT_EQ(1, pTrack->SendMessage3(0xB0, 7, 1));
    EXPECT_TRUE(Played(pTrack).empty());
}

TEST_F(TrackLiveInputTest, AResetOfTheTransportStateEndsEveryTracksHeldNotes)
{
    CTrack* pFirst = AddLiveTrack();
    CTrack* pSecond = AddLiveTrack();
    m_pDoc->OnShortMsg(Msg(0x90, 60, 100), 0, 0);
    m_pDoc->OnShortMsg(Msg(0x90, 64, 90), 0, 0);
    Played(pFirst);
    Played(pSecond);
    ASSERT_EQ(1, HeldCount(pSecond, 0x4000));

    ASSERT_EQ(S_OK, m_pDoc->ResetTransportState());
    for (CTrack* pTrack : {pFirst, pSecond})
    {
        EXPECT_EQ((std::vector<DWORD>{Msg(0x80, 60), Msg(0x80, 64)}), Played(pTrack));
        std::map<DWORD, CNoteInfo> held;
        ASSERT_EQ(S_OK, pTrack->GetHeldNotes(&held));
        EXPECT_TRUE(held.empty());
    }
}

TEST_F(TrackLiveInputTest, NextAndPreviousPatchMoveThroughTheInstrumentsBanks)
{
    // The test instrument has banks 0 and 1; the track plays on channel 2.
    CTrack* pTrack = AddLiveTrack();
    ASSERT_TRUE(SUCCEEDED(pTrack->SetMidiChannel(2)));
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    struct Case
    {
        LONG lBank;       // what the instrument remembers before the step
        LONG lPatch;
        int nDirection;
        LONG lNewBank;    // and after it
        LONG lNewPatch;
        std::vector<DWORD> sent;
    };
    const DWORD bank0[] = {Msg(0xB2, 0, 0), Msg(0xB2, 32, 0)};
    const DWORD bank1[] = {Msg(0xB2, 0, 0), Msg(0xB2, 32, 1)};
    const Case cases[] = {
        {-1, -1, 1, 0, 0, {bank0[0], bank0[1], Msg(0xC2, 0)}},      // from nothing: the first bank's first patch
        {-1, 5, 1, 0, 6, {bank0[0], bank0[1], Msg(0xC2, 6)}},       // no bank chosen: the first
        {0, 126, 1, 0, 127, {bank0[0], bank0[1], Msg(0xC2, 127)}},
        {0, 127, 1, 1, 0, {bank1[0], bank1[1], Msg(0xC2, 0)}},      // past the last patch: the next bank
        {1, 127, 1, -1, -1, {}},                                    // past the last bank: nothing chosen
        {1, 0, -1, 0, 127, {bank0[0], bank0[1], Msg(0xC2, 127)}},   // before the first patch: the previous bank
        {0, 0, -1, -1, -1, {}},                                     // before the first bank: nothing
        {-1, -1, -1, 1, 127, {bank1[0], bank1[1], Msg(0xC2, 127)}}, // from nothing back: the last bank's last
        {1, 64, 0, 1, 64, {}},                                      // no direction: nothing
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SUCCEEDED(pSynth->SetChannelBank(2, c.lBank)));
        ASSERT_TRUE(SUCCEEDED(pSynth->SetChannelPatch(2, c.lPatch)));
        Played(pTrack);
        EXPECT_EQ(c.nDirection == 0 ? S_FALSE : S_OK, pTrack->StepPatch(c.nDirection));
        LONG lBank = 0;
        LONG lPatch = 0;
        ASSERT_TRUE(SUCCEEDED(pSynth->GetChannelBank(2, &lBank)));
        ASSERT_TRUE(SUCCEEDED(pSynth->GetChannelPatch(2, &lPatch)));
        const std::string strCase = std::to_string(c.lBank) + "/" + std::to_string(c.lPatch) + " step " + std::to_string(c.nDirection);
        EXPECT_EQ(c.lNewBank, lBank) << strCase;
        EXPECT_EQ(c.lNewPatch, lPatch) << strCase;
        EXPECT_EQ(c.sent, Played(pTrack)) << strCase;
    }
}

TEST_F(TrackLiveInputTest, AnExclusiveSelectionClearsTheOtherTracks)
{
    CTrack* pFirst = AddLiveTrack();
    CTrack* pSecond = AddLiveTrack();
    CTrack* pThird = AddLiveTrack();
    pFirst->SetSelected(TRUE, FALSE);
    pSecond->SetSelected(TRUE, FALSE);
    EXPECT_TRUE(pFirst->IsSelected() && pSecond->IsSelected());
    pThird->SetSelected(TRUE, TRUE);
    EXPECT_FALSE(pFirst->IsSelected());
    EXPECT_FALSE(pSecond->IsSelected());
    EXPECT_TRUE(pThird->IsSelected());
    pThird->SetSelected(FALSE, TRUE);   // deselecting touches no other track
    pFirst->SetSelected(TRUE, FALSE);
    pSecond->SetSelected(FALSE, TRUE);
    EXPECT_TRUE(pFirst->IsSelected());
    EXPECT_FALSE(pThird->IsSelected());
}
