/*
 * Checks tracks through the calls a document makes: creation by class id, layering on a master,
 * live input settings, arming, identity and deletion. Tracks from AddTrack or AddLayer are entered
 * into the fixture's document, which TearDown releases. Tracks made by calling
 * CTrack::CreateWithInstrument directly never enter it, so those tests end them with
 * CTrack::Delete. The count of tracks asking for the card's input belongs to the whole program, so
 * it is compared with a value read at the start.
 */
#include "IOutputBranch.h"
#include "CPattern.h"
#include "SoundActivity.h"
#include "TrackTestSupport.h"

#include <functional>

TEST_F(TrackFixture, OutputsFollowTheInstrument)
{
    CTrack* pSynthless = AddTrack(CLSID_SynthlessTrack);
    // Having no synth does not mean having no output: the track still owns one branch, and that
    // branch starts enabled.
    EXPECT_EQ(nullptr, pSynthless->GetSynth(0));
    EXPECT_EQ(0, pSynthless->GetSynthCount());
    EXPECT_EQ(1, pSynthless->GetOutputCount());
    EXPECT_FALSE(pSynthless->GetOutputBranch(0)->IsOutputDisabled());

    CTrack* pTwo = AddTrack(CLSID_TestTwoOutputs, u"Two Out");
    ASSERT_NE(nullptr, pTwo->GetSynth(0));
    ASSERT_EQ(2, pTwo->GetOutputCount());
    // Of several outputs the first starts enabled and the second disabled.
    EXPECT_FALSE(pTwo->GetOutputBranch(0)->IsOutputDisabled());
    EXPECT_TRUE(pTwo->GetOutputBranch(1)->IsOutputDisabled());
    EXPECT_EQ(CString(u"Two Out"), pTwo->GetName());

    CTrack* pNull = nullptr;
    // A null class id pointer asks for the null synth outright, so the answer is S_OK and not the
    // S_FALSE given for a class that cannot be created.
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), nullptr, nullptr, &pNull));
    EXPECT_TRUE(pNull->HasNullSynth());
    EXPECT_EQ(1, pNull->GetOutputCount());
    // Delete takes the address of the pointer and sets it to null.
    CTrack::Delete(&pNull);
    EXPECT_EQ(nullptr, pNull);

    CPattern* pAutomation = pTwo->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    // The automation pattern spans the largest signed 32-bit length, and its lanes are found by
    // track id.
    EXPECT_EQ(0x7FFFFFFF, pAutomation->GetDuration());
    EXPECT_EQ(1, pAutomation->GetLaneKind(pTwo->GetId()));
}

TEST_F(TrackFixture, AClassThatCannotBeCreatedGivesTheNullSynth)
{
    // A new instrument that cannot be created is the null synth, without name;
    // only a loaded one keeps its class id as a placeholder.
    CTrack* pTrack = nullptr;
    // S_FALSE passes SUCCEEDED, and the track exists all the same. The factory is called directly
    // because AddTrack checks only SUCCEEDED and would hide the difference.
    EXPECT_EQ(S_FALSE, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestUnknown, u"Foreign", &pTrack));
    ASSERT_NE(nullptr, pTrack);
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_FALSE(pSynth->IsMissing());
    EXPECT_TRUE(pSynth->IsNullSynth());
    EXPECT_TRUE(IsEqualGUID(CLSID_NullSynth, pSynth->GetClassId()));
    // The requested name is dropped too: u"Foreign" does not reach the synth.
    EXPECT_EQ(CString(u""), pSynth->GetName());
    EXPECT_EQ(1, pTrack->GetOutputCount());
    CTrack::Delete(&pTrack);

    // A plug-in whose factory fails is the same.
    EXPECT_EQ(S_FALSE, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestFailingSynth, u"Broken", &pTrack));
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(pTrack->GetSynth(0)->IsNullSynth());
    CTrack::Delete(&pTrack);
}

TEST_F(TrackFixture, LayerAnswersWithItsMastersDataAndSurvivesItsDeletion)
{
    CTrack* pMaster = AddTrack(CLSID_TestTwoOutputs);
    CTrack* pLayer = AddLayer(pMaster);
    EXPECT_TRUE(pLayer->IsLayer());
    EXPECT_EQ(pMaster, pLayer->GetMasterTrack());
    EXPECT_EQ(pMaster, pLayer->GetRootTrack());
    // The layer lends out its master's synth and branches as the same objects while its own counts
    // stay 0, so GetOutputCount gives 2 where GetOwnOutputCount gives 0.
    EXPECT_EQ(pMaster->GetSynth(0), pLayer->GetSynth(0));
    EXPECT_EQ(0, pLayer->GetSynthCount());
    EXPECT_EQ(0, pLayer->GetOwnOutputCount());
    EXPECT_EQ(2, pLayer->GetOutputCount());
    EXPECT_EQ(pMaster->GetOutputBranch(1), pLayer->GetOutputBranch(1));
    // The link is kept on both sides: the master lists the layer's id, and its automation pattern
    // holds a lane for it.
    EXPECT_EQ(1u, pMaster->GetLayerSet().count(pLayer->GetId()));
    EXPECT_EQ(1, pMaster->GetAutomationPattern()->GetLaneKind(pLayer->GetId()));
    // Parameter operations go to the master's set.
    DWORD dwVolume = OutputHandle(pMaster, 0, 1);
    // The handle is the block's first handle plus 1, output 0 adding nothing. It is computed from
    // the master, yet the layer accepts it.
    EXPECT_EQ(S_OK, pLayer->SetParamValue(dwVolume, 0.25f));
    float v = 0.0f;
    EXPECT_EQ(S_OK, pMaster->GetParamValue(dwVolume, &v));
    EXPECT_FLOAT_EQ(0.25f, v);
    EXPECT_EQ(pMaster, pLayer->GetParamView());

    // A layer of a layer is refused.
    CTrack* pNested = nullptr;
    EXPECT_EQ(E_INVALIDARG, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pLayer, &pNested));
    EXPECT_EQ(nullptr, pNested);

    // From here on pMaster must not be used. The layer stays valid but falls back to master id -1
    // with no synth and no outputs, unlike a synthless track, which has one output.
    ASSERT_EQ(S_OK, m_pDoc->RemoveTrack(pMaster->GetId(), nullptr));
    EXPECT_FALSE(pLayer->IsLayer());
    EXPECT_EQ(-1, pLayer->GetMasterTrackId());
    EXPECT_EQ(nullptr, pLayer->GetSynth(0));
    EXPECT_EQ(0, pLayer->GetOutputCount());
}

TEST_F(TrackFixture, LiveInputSettingsRefuseValuesOutOfRange)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    // The refused values lie on both sides of the accepted 9.
    EXPECT_EQ(E_INVALIDARG, pTrack->SetMidiChannel(16));
    EXPECT_EQ(E_INVALIDARG, pTrack->SetMidiChannel(-2));
    EXPECT_EQ(S_OK, pTrack->SetMidiChannel(9));
    EXPECT_EQ(9, pTrack->GetMidiChannel());
    EXPECT_EQ(E_INVALIDARG, pTrack->SetInputTranspose(128));
    EXPECT_EQ(S_OK, pTrack->SetInputTranspose(-127));
    // Each number alone would be a valid key, but the low end may not lie above the high end.
    EXPECT_EQ(E_INVALIDARG, pTrack->SetKeyFilter(60, 40));
    EXPECT_EQ(E_INVALIDARG, pTrack->SetVelocityFilter(0, 128));
    EXPECT_EQ(E_INVALIDARG, pTrack->SetMidiInputPort(-2));
    // A null synth track has a single output, so index 1 is one past the last.
    EXPECT_EQ(E_INVALIDARG, pTrack->SetSelectedOutput(1));
    short lo = 0, hi = 0;
    // The refused 60 to 40 filter left nothing behind: the range is still the full 0 to 127.
    pTrack->GetKeyFilter(&lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(127, hi);
}

TEST_F(TrackFixture, ArmingRespectsBypassAndExclusivity)
{
    CTrack* pA = AddTrack(CLSID_NullSynth);
    CTrack* pB = AddTrack(CLSID_NullSynth);
    EXPECT_EQ(S_OK, pA->SetArmed(TRUE, FALSE));
    // The second argument asks for exclusivity: arming pB this way disarms pA.
    EXPECT_EQ(S_OK, pB->SetArmed(TRUE, TRUE));
    EXPECT_FALSE(pA->IsArmed());
    EXPECT_TRUE(pB->IsArmed());
    // Bypassing the only output makes the whole track count as bypassed.
    pA->GetOutputBranch(0)->SetBypass(TRUE);
    EXPECT_TRUE(pA->IsBypassed());
    // The refusal is 1, the value of S_FALSE, which still passes SUCCEEDED. A caller has to
    // compare the code or ask IsArmed.
    EXPECT_EQ(1, pA->SetArmed(TRUE, FALSE));
    EXPECT_FALSE(pA->IsArmed());
}

// The stopped render pass looks for a source taking the card's input only while some track asks
// for it: every way a track starts or stops asking moves the program-wide count, once per track.
TEST_F(TrackFixture, TheTracksAskingForTheCardsInputAreCounted)
{
    const LONG lBase = GetInputTakers();
    CTrack* pA = AddTrack(CLSID_TestSynth1, u"A");
    CTrack* pB = AddTrack(CLSID_NullSynth, u"B");
    // The steps build on each other, so their order matters. Exclusive arming of pB swaps one
    // asking track for another and the count stays 1; arming pA again without exclusivity makes it
    // 2.
    const struct
    {
        const char* pszStep;
        std::function<HRESULT()> step;
        LONG lAsking;
    } steps[] = {
        {"live input on", [&] { return pA->SetMidiInputActive(TRUE); }, 1},
        {"live input on again", [&] { return pA->SetMidiInputActive(TRUE); }, 1},
        {"the same track armed", [&] { return pA->SetArmed(TRUE, FALSE); }, 1},
        {"its live input off, still armed", [&] { return pA->SetMidiInputActive(FALSE); }, 1},
        {"another track armed, exclusively", [&] { return pB->SetArmed(TRUE, TRUE); }, 1},
        {"the first armed again", [&] { return pA->SetArmed(TRUE, FALSE); }, 2},
        {"the first disarmed", [&] { return pA->SetArmed(FALSE, FALSE); }, 1},
        {"the second disarmed", [&] { return pB->SetArmed(FALSE, FALSE); }, 0},
    };
    for (const auto& s : steps)
    {
        // Names the step in a failure message, since the checks share the same lines.
        SCOPED_TRACE(s.pszStep);
        EXPECT_EQ(S_OK, s.step());
        EXPECT_EQ(lBase + s.lAsking, GetInputTakers());
    }
    // A track that goes while it asks is no longer counted.
    CTrack* pGone = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Gone", &pGone)));
    // The track is asking when it is deleted, so only the deletion can bring the count back.
    ASSERT_EQ(S_OK, pGone->SetMidiInputActive(TRUE));
    EXPECT_EQ(lBase + 1, GetInputTakers());
    CTrack::Delete(&pGone);
    EXPECT_EQ(lBase, GetInputTakers());
}

TEST_F(TrackFixture, IdentityCarriesTheTrackId)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    GUID identity = pTrack->GetIdentity();
    // The id sits in Data1 alone, which lets IdFromIdentity read it back without a lookup.
    EXPECT_EQ(static_cast<DWORD>(pTrack->GetId()), identity.Data1);
    EXPECT_EQ(0, identity.Data2);
    EXPECT_EQ(pTrack->GetId(), CTrack::IdFromIdentity(identity));
}

TEST_F(TrackFixture, StandInsSayTheyDidNothing)
{
    // Operations whose work waits for later parts of the program never answer plain success:
    // S_FALSE says nothing was passed on or taken.
    // A track without plug-in passes no play state on.
    CTrack* pTrack = AddTrack(CLSID_SynthlessTrack);
    EXPECT_EQ(S_FALSE, pTrack->SetSynthPlayState(1));
    // Nor does live input reach an instrument it does not have.
    EXPECT_EQ(S_FALSE, pTrack->ProcessInput(0));
}
