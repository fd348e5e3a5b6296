// Learning a binding from incoming MIDI, and the remote-control dialog's controls read from and
// written into a binding.
#include "CAppConfig.h"
#include "CMidiSource.h"
#include "CMvRCCommand.h"
#include "CRCLearner.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "RCQuickModControls.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
    // A parameter-kind target without a parameter set, as the dialog's copy of one.
    struct CCopyTarget : CRCTarget
    {
        // The kind decides which mode values are written for a radio. The last test shows the
        // difference: the same controls give a command other modes than a parameter.
        int GetTargetKind() override { return kParamTarget; }
        DWORD GetTargetId() override { return 0; }
    };

    struct CTestLearner : CRCLearner
    {
        // Only counts; the learned pattern stays in the base until ApplyLearned is called.
        void OnLearned() override { ++learned; }
        std::atomic<int> learned{0};
    };

    // Learns from what a port of the loopback backend sends (port 0 "A", port 1 "B").
    class RemoteControlLearnTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Inputs left by an earlier test are removed first, so that A becomes port 0 and B
            // port 1. The OpenPort calls and the nPort checks rely on this numbering.
            MidiLoopback::Clear();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
            const std::string& dir = TestEnvironment::ScratchDir();
            CString ini = CString(std::u16string(dir.begin(), dir.end()).c_str()) + u"/MORVANE.INI";
            // Deleting the file keeps settings from a previous run out of this one.
            DeleteFileW(ini);
            GetAppConfig()->SetIniFile(ini);
            GetAppConfig()->SetReWirePanelMode(FALSE);
            GetAppConfig()->SetMidiInPortCount(0);
            m_uA = MidiLoopback::AddInput(u"A");
            m_uB = MidiLoopback::AddInput(u"B");
            ASSERT_EQ(S_OK, source.OpenPort(0));
            ASSERT_EQ(S_OK, source.OpenPort(1));
            ASSERT_EQ(S_OK, learner.SetTarget(&copy));
            ASSERT_EQ(S_OK, source.AddSink(&learner));
        }
        void TearDown() override
        {
            // learner is declared after source, so it is destroyed first. It has to be detached
            // here, before source is left with a pointer to it.
            source.RemoveSink(&learner);
            MidiLoopback::Clear();
        }

        // Moves what was learned into copy, then reads it back as the dialog's controls. Something
        // must have been learned since the last call, because ApplyLearned returns S_FALSE when
        // nothing is waiting and the expectation fails.
        CRCQuickModControls Learned()
        {
            EXPECT_EQ(S_OK, learner.ApplyLearned());
            CRCQuickModControls c;
            EXPECT_EQ(S_OK, ShowRCTarget(&copy, &c));
            return c;
        }

        CMidiSource source;
        CCopyTarget copy;
        CTestLearner learner;
        UINT m_uA = 0;
        UINT m_uB = 0;
    };
}

TEST_F(RemoteControlLearnTest, AKnobOnChannel3OfPort1ShowsAsOtherController74)
{
    // The low byte 0xB2 is a controller on channel index 2, the middle byte 0x4A is controller 74,
    // and the high byte is the value, 74 and then 75. The count is checked at once, so delivery
    // must finish inside FeedShort.
    MidiLoopback::FeedShort(m_uB, 0x4A4AB2, 0);
    MidiLoopback::FeedShort(m_uB, 0x4B4AB2, 5);
    EXPECT_EQ(2, learner.learned.load());
    EXPECT_EQ(DWORD(CMidiMsg::kController), copy.GetPattern().m_dwType) << "untouched until the dialog applies it";
    // A new pattern already has the controller type, so the number, still 0 and not 74, is what
    // proves that learning left the target alone.
    EXPECT_EQ(0, copy.GetPattern().m_wNumber);
    const CRCQuickModControls c = Learned();
    EXPECT_EQ(CRCQuickModControls::kOtherController, c.nRadio);
    EXPECT_EQ(74u, c.dwController);
    EXPECT_EQ(2, c.nChannel) << "the channel combo's entry 3";
    EXPECT_EQ(1, c.nPort);
    EXPECT_EQ(127u, copy.GetPattern().m_dwRange);
    EXPECT_EQ(S_FALSE, learner.ApplyLearned()) << "taken once";
}

TEST_F(RemoteControlLearnTest, NotesNrpnsAndWhatIsNotLearnable)
{
    // Note On for key 0x3C (60) on channel index 0, with velocity 64.
    MidiLoopback::FeedShort(m_uA, 0x403C90, 0);
    CRCQuickModControls c = Learned();
    EXPECT_EQ(CRCQuickModControls::kNoteOn, c.nRadio);
    EXPECT_EQ(60u, c.dwNoteOnKey);
    EXPECT_EQ(0, c.nPort);

    // Note Off for key 0x3E (62) on channel index 1. Learning from a Note Off selects the on/off
    // radio instead of the Note On one.
    MidiLoopback::FeedShort(m_uA, 0x003E81, 0);
    c = Learned();
    EXPECT_EQ(CRCQuickModControls::kNoteOnOff, c.nRadio);
    EXPECT_EQ(62u, c.dwNoteOnOffKey);
    EXPECT_EQ(1, c.nChannel);

    // NRPN 1000 (MSB 7, LSB 104) on channel 5, completed by its first Data Entry.
    for (DWORD message : {0x0763B4u, 0x6862B4u, 0x4006B4u})
        MidiLoopback::FeedShort(m_uA, message, 0);
    // Controllers 99 and 98 carry the two halves of the number: 7 * 128 + 104 = 1000. The range
    // becomes 16383 because an NRPN value has fourteen bits, against 127 for a plain controller.
    c = Learned();
    EXPECT_EQ(CRCQuickModControls::kNrpn, c.nRadio);
    EXPECT_EQ(1000u, c.dwNrpn);
    EXPECT_EQ(4, c.nChannel);
    EXPECT_EQ(16383u, copy.GetPattern().m_dwRange);

    // A program change is not learnable: it is not consumed and nothing changes.
    const int before = learner.learned.load();
    // Calls the learner directly, because the return value is what matters here: 0 means the
    // message was not consumed. Learned() has already taken the NRPN, so ApplyLearned then finds
    // nothing waiting.
    EXPECT_EQ(0, learner.OnShortMsg(0x05C0, 0, 0));
    EXPECT_EQ(before, learner.learned.load());
    EXPECT_EQ(S_FALSE, learner.ApplyLearned());
    EXPECT_EQ(E_INVALIDARG, learner.SetTarget(nullptr));
}

TEST(RemoteControlControls, EachRadioWritesItsPatternAndModeAndShowsAgain)
{
    const struct
    {
        // Rows 1, 2, 3 and 8 expect the same type, range and modes, so showing them again has to
        // tell them apart by controller number. Rows 6 and 7 are both notes and differ in their
        // modes.
        int radio;
        DWORD type;
        DWORD range;
        DWORD paramMode;
        DWORD commandMode;
    } rows[] = {
        {0, CMidiMsg::kPitchWheel, 16383, 0, 9},  {1, CMidiMsg::kController, 127, 0, 8},
        {2, CMidiMsg::kController, 127, 0, 8},    {3, CMidiMsg::kController, 127, 0, 8},
        {4, CMidiMsg::kAnyNote, 127, 0, 8},       {5, CMidiMsg::kChannelAftertouch, 127, 0, 8},
        {6, CMidiMsg::kNote, 127, 6, 6},          {7, CMidiMsg::kNote, 127, 7, 5},
        {8, CMidiMsg::kController, 127, 0, 8},    {9, CMidiMsg::kRpn, 16383, 0, 8},
        {10, CMidiMsg::kNrpn, 16383, 0, 8},
    };
    for (const auto& row : rows)
    {
        // Every number field is filled for each row and only the radio changes, so a row that used
        // another radio's field would not come back on its own radio.
        CRCQuickModControls controls;
        controls.nRadio = row.radio;
        controls.nPort = 3;
        controls.nChannel = 9;
        controls.dwController = 74;
        controls.dwNoteOnKey = 60;
        controls.dwNoteOnOffKey = 61;
        controls.dwRpn = 2;
        controls.dwNrpn = 1000;
        CCopyTarget param;
        CMvRCCommand command;
        ASSERT_EQ(S_OK, WriteRCTarget(controls, &param)) << row.radio;
        ASSERT_EQ(S_OK, WriteRCTarget(controls, &command)) << row.radio;
        EXPECT_EQ(row.type, param.GetPattern().m_dwType) << row.radio;
        EXPECT_EQ(row.range, param.GetPattern().m_dwRange) << row.radio;
        EXPECT_EQ(row.paramMode, param.m_dwMode) << row.radio;
        EXPECT_EQ(row.commandMode, command.m_dwMode) << row.radio;
        EXPECT_EQ(3, param.GetPattern().m_lPort);
        EXPECT_EQ(9, param.GetPattern().m_nChannel);
        // Shown again, both kinds come back on the radio they were written from.
        for (CRCTarget* pTarget : {static_cast<CRCTarget*>(&param), static_cast<CRCTarget*>(&command)})
        {
            // Fresh controls for each target, so a result cannot be left over from the previous
            // one.
            CRCQuickModControls shown;
            ASSERT_EQ(S_OK, ShowRCTarget(pTarget, &shown));
            EXPECT_EQ(row.radio, shown.nRadio) << row.radio;
            EXPECT_EQ(3, shown.nPort);
            EXPECT_EQ(9, shown.nChannel);
        }
    }
    CRCQuickModControls outside;
    // The table ends at radio 10, so 11 is the first value out of range and must be refused.
    outside.nRadio = 11;
    CCopyTarget param;
    EXPECT_EQ(E_INVALIDARG, WriteRCTarget(outside, &param));
    param.GetPattern().m_dwType = CMidiMsg::kController;
    // Controller numbers end at 127. A pattern holding 128 matches no radio, so showing it fails.
    param.GetPattern().m_wNumber = 128;
    EXPECT_EQ(E_UNEXPECTED, ShowRCTarget(&param, &outside));
}
