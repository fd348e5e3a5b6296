// The system's LV2 plug-ins through the program as it assembles itself: the LV2 module
// registered before the start, the plug-in managers listing its plug-ins, an instrument chosen
// in the popup's plug-in browser, notes of a pattern played at the virtual card.

#include "Lv2ClassId.h"
#include "CMorvaDoc.h"
#include "Lv2OnACard.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class Lv2InstrumentOnACard : public lv2test::Lv2OnACard
{
};
}  // namespace

// The managers list the mda instruments among the soft synths and its effects among the audio
// effects, by their names (grouped under the maker's word, "MDA").
TEST_F(Lv2InstrumentOnACard, TheManagersListTheInstrumentsAndEffectsByName)
{
    const int nJx10 = IndexOf(GetSynthPlugInManager(), Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_GE(nJx10, 0);
    EXPECT_EQ(CString(u"MDA"), GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(nJx10))->GetName());
    EXPECT_EQ(CString(u"JX10"), GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(nJx10))->GetLabel());
    EXPECT_LT(IndexOf(GetAudioPlugInManager(), Lv2ClassIdOfUri(lv2test::kJx10)), 0) << "an instrument is no effect";
    const int nDelay = IndexOf(GetAudioPlugInManager(), Lv2ClassIdOfUri(lv2test::kDelay));
    ASSERT_GE(nDelay, 0);
    EXPECT_EQ(CString(u"Delay"), GetAudioPlugInManager()->GetPlugIn(static_cast<UINT>(nDelay))->GetLabel());
    EXPECT_LT(IndexOf(GetSynthPlugInManager(), Lv2ClassIdOfUri(lv2test::kDelay)), 0);
}

// A JX10 track chosen in the browser plays a held A4 at the card: not silent, and its strongest
// partial at 440 Hz.
TEST_F(Lv2InstrumentOnACard, AHeldA4OfAnLv2SynthSoundsAt440HzAtTheCard)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, AddNotes(pTrack, {{69, 0, 3840 * 4}}));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    PlayBuffers(20);
    const std::vector<float> held = PlayBuffers(120);
    ASSERT_GE(held.size(), 44100u);
    EXPECT_GT(Peak(held), 0.01f);
    EXPECT_NEAR(440, StrongestPartial(held), 3);
    ASSERT_EQ(S_OK, GetTransport()->Stop());
}

// A Standard MIDI File imported at the active track, an LV2 instrument's: its notes are heard.
TEST_F(Lv2InstrumentOnACard, AStandardMidiFileImportedOntoAnLv2InstrumentIsHeard)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    EXPECT_LT(Peak(PlayBuffers(10)), 0.001f) << "nothing to play yet";
    ASSERT_EQ(S_OK, GetTransport()->Stop());

    // Three notes of a format-0 file, a few tenths of a second from the start.
    const std::string path = TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid";
    ASSERT_TRUE(SUCCEEDED(m_pDoc->ImportFile(CString(WindowsPathFromHost(path.c_str()).c_str()), 0, TRUE, FALSE)));
    ASSERT_EQ(1, m_pModel->GetTrackCount()) << "onto the LV2 instrument's track";
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    EXPECT_GT(Peak(PlayBuffers(10)), 0.01f);
    ASSERT_EQ(S_OK, GetTransport()->Stop());
}
