#include "CCommandHistory.h"
#include "IOutputBranch.h"
#include "MediaParams.h"
#include "PatternInstanceHooks.h"

#include <cmath>
#include "TrackTestSupport.h"

namespace
{
    float GainPanValue(IOutputBranch* pBranch, DWORD dwIndex)
    {
        IMediaParams* pParams = nullptr;
        EXPECT_EQ(S_OK, pBranch->GetGainPanFilter()->QueryInterface(__uuidof(IMediaParams),
                                                                    reinterpret_cast<void**>(&pParams)));
        MP_DATA v = -1;
        EXPECT_EQ(S_OK, pParams->GetParam(dwIndex, &v));
        pParams->Release();
        return v;
    }
}

TEST_F(TrackFixture, TwoOutputsOwnTwoGroupsOfHandles)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs);
    DWORD dwFirst = 99;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
    EXPECT_EQ(0u, dwFirst);
    for (DWORD h = 0; h < 128; ++h)
    {
        EXPECT_TRUE(pTrack->HasParam(h)) << h;
        EXPECT_TRUE(pTrack->IsOutputParam(h)) << h;
    }
    EXPECT_FALSE(pTrack->IsOutputParam(128));
    CString label;
    ASSERT_EQ(S_OK, pTrack->GetParamLabel(65, &label));
    EXPECT_EQ(CString(u"Volume(Out 2)"), label);
    ASSERT_EQ(S_OK, pTrack->GetParamLabel(8 + 8 + 1, &label));
    EXPECT_EQ(CString(u"Aux2 Send Volume(Out 1)"), label);
    EXPECT_TRUE(pTrack->IsListedOutputParam(1));
    EXPECT_FALSE(pTrack->IsListedOutputParam(0));
    EXPECT_FALSE(pTrack->IsListedOutputParam(44));
}

TEST_F(TrackFixture, ValuesReachTheGainPanFilter)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs);
    // Pan of output 2: normalised 0.75 of -45..45.
    ASSERT_EQ(S_OK, pTrack->SetParamValue(64 + 2, 0.75f));
    EXPECT_FLOAT_EQ(22.5f, GainPanValue(pTrack->GetOutputBranch(1), 2));
    EXPECT_FLOAT_EQ(0.0f, GainPanValue(pTrack->GetOutputBranch(0), 2));
    // Enable Aux 1 switches the send only while the branch is connected (it is in the document).
    ASSERT_EQ(S_OK, pTrack->SetParamValue(40, 1.0f));
    EXPECT_TRUE(pTrack->GetOutputBranch(0)->IsSendEnabled(0));
    // A value outside 0..1 is clamped, NaN refused.
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 7.0f));
    EXPECT_FLOAT_EQ(100.0f, GainPanValue(pTrack->GetOutputBranch(0), 1));
    EXPECT_EQ(E_INVALIDARG, pTrack->SetParamValue(1, std::nanf("")));
}

// A new track plays once, through its fader: the four send switches of every output start off
// (and reset to off), and so do the branches' sends; Solo starts at its own off value.
TEST_F(TrackFixture, ANewTracksSendsStartOff)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs);
    for (DWORD b = 0; b < 2; ++b)
    {
        for (DWORD a = 0; a < 4; ++a)
        {
            const DWORD dwHandle = 64 * b + 40 + a;
            float v = -1.0f;
            ASSERT_EQ(S_OK, pTrack->GetParamValue(dwHandle, &v));
            EXPECT_EQ(0.0f, v) << dwHandle;
            ASSERT_EQ(S_OK, pTrack->GetNeutralNormalized(dwHandle, &v));
            EXPECT_EQ(0.0f, v) << dwHandle;
            EXPECT_FALSE(pTrack->GetOutputBranch(static_cast<int>(b))->IsSendEnabled(static_cast<int>(a))) << dwHandle;
        }
        EXPECT_FALSE(pTrack->IsSoloed(static_cast<int>(b)));
    }
}

TEST_F(TrackFixture, PadHandlesRefuseValuesAndChangeNothing)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    for (DWORD i : {45u, 50u, 63u})
    {
        float before = 0.0f;
        ASSERT_EQ(S_OK, pTrack->GetParamValue(i, &before));
        EXPECT_EQ(E_INVALIDARG, pTrack->SetParamValue(i, 1.0f)) << i;
        EXPECT_EQ(E_INVALIDARG, pTrack->ApplyParamValue(i, 1.0f, 0)) << i;
        float after = -1.0f;
        ASSERT_EQ(S_OK, pTrack->GetParamValue(i, &after));
        EXPECT_EQ(before, after);
    }
    EXPECT_EQ(E_INVALIDARG, pTrack->ApplyParamValue(5000, 1.0f, 0));
}

TEST_F(TrackFixture, RegisteringAgainKeepsKnownValues)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 0.3f));
    ASSERT_EQ(S_OK, pTrack->RegisterOutputParams());
    float v = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValue(1, &v));
    EXPECT_FLOAT_EQ(0.3f, v);
}

TEST_F(TrackFixture, ValueTexts)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    struct Case
    {
        DWORD handle;
        float value;
        const char16_t* text;
    };
    const Case cases[] = {
        {5, 1.0f, u"On"},    {5, 0.0f, u"Off"},   {3, 0.75f, u"90\u00BA"}, {2, 0.5f, u"C"},
        {1, 0.0f, u"-INF"},  {44, 1.0f, u"On"},   {40, 0.0f, u"Off"},     {4, 0.5f, u"50%"},
        {0, 1.0f, u"On"},
        // Volume: the fader taper's gain, +6.02 dB at the top, about -8.7 dB half way.
        {1, 1.0f, u"6.0dB"}, {1, 0.5f, u"-8.7dB"}, {1, 0.25f, u"-23.2dB"}, {1, 0.05f, u"-59.3dB"},
    };
    for (const Case& c : cases)
    {
        CString text;
        ASSERT_EQ(S_OK, pTrack->FormatValue(c.handle, c.value, &text)) << c.handle;
        EXPECT_EQ(CString(c.text), text) << c.handle;
    }
    CString text;
    EXPECT_EQ(E_INVALIDARG, pTrack->FormatValue(70000, 0.5f, &text));
    ASSERT_EQ(S_OK, pTrack->FormatValue(1, 79.52756f / 100.0f, &text));
    EXPECT_EQ(CString(u"0.0dB"), text);
}

TEST_F(TrackFixture, LayerMuteSuppressesOnlyTheLayer)
{
    CTrack* pMaster = AddTrack(CLSID_NullSynth);
    CTrack* pLayer = AddLayer(pMaster);
    ASSERT_EQ(S_OK, pLayer->SetMuted(0, TRUE));
    EXPECT_TRUE(pLayer->IsMuted(0));
    EXPECT_TRUE(pLayer->IsLayerMuted());
    EXPECT_FALSE(pMaster->IsMuted(0));
    EXPECT_FALSE(pMaster->IsLayerMuted());
    EXPECT_FLOAT_EQ(0.0f, GainPanValue(pMaster->GetOutputBranch(0), TRACK_PARAM_MUTE));
}

TEST_F(TrackFixture, SoloingALayerMutesTheMastersOwnEventsOnly)
{
    CTrack* pMaster = AddTrack(CLSID_NullSynth);
    CTrack* pLayer = AddLayer(pMaster);
    CTrack* pOther = AddTrack(CLSID_NullSynth);
    ASSERT_EQ(S_OK, pLayer->SetSoloed(0, TRUE));
    EXPECT_TRUE(pLayer->IsSoloed(0));
    EXPECT_FALSE(m_pDoc->IsNoTrackSoloed());
    EXPECT_TRUE(pMaster->AnyLayerSoloed());
    EXPECT_TRUE(pMaster->IsMutedBySolo());
    EXPECT_FALSE(pLayer->IsMutedBySolo());
    // The master's audio stays open for the layer; the other track is muted for solo.
    EXPECT_FLOAT_EQ(0.0f, GainPanValue(pMaster->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO));
    EXPECT_FLOAT_EQ(1.0f, GainPanValue(pOther->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO));

    ASSERT_EQ(S_OK, pLayer->SetSoloed(0, FALSE));
    EXPECT_TRUE(m_pDoc->IsNoTrackSoloed());
    EXPECT_FALSE(pMaster->IsMutedBySolo());
    EXPECT_FLOAT_EQ(0.0f, GainPanValue(pOther->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO));
}

TEST_F(TrackFixture, SoloOfAnOutputOpensOnlySoloedPaths)
{
    CTrack* pA = AddTrack(CLSID_NullSynth);
    CTrack* pB = AddTrack(CLSID_NullSynth);
    ASSERT_EQ(S_OK, pA->SetSoloed(0, TRUE));
    EXPECT_FLOAT_EQ(0.0f, GainPanValue(pA->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO));
    EXPECT_FLOAT_EQ(1.0f, GainPanValue(pB->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO));
    EXPECT_FALSE(pA->IsSoloed(1));
    EXPECT_EQ(S_FALSE, pA->SetSoloed(3, TRUE));
}

TEST_F(TrackFixture, SourceNamesAndTrackName)
{
    CTrack* pTrack = AddTrack(CLSID_SynthlessTrack);
    EXPECT_EQ(CString(u"Audio Track"), pTrack->GetName());
    pTrack->SetName(u"Drums");
    EXPECT_EQ(CString(u"Drums"), pTrack->GetName());
    EXPECT_EQ(CString(u"Track"), pTrack->GetSourceName(GUID_TrackOutputsSource, GUID_NULL));
    EXPECT_EQ(CString(u"unknown"), pTrack->GetSourceName(CLSID_TestUnknown, GUID_NULL));
    GUID gone = GUID_NULL;
    gone.Data1 = 4000;
    EXPECT_EQ(CString(u"Layer "), pTrack->GetSourceName(GUID_DocumentSource, gone));
    EXPECT_EQ(E_UNEXPECTED, pTrack->FlushEnvelopes());
}

TEST_F(TrackFixture, AnEditBecomesOneUndoableStep)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    CCommandHistory* pHistory = GetCommandHistory();
    pHistory->Clear();
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 0.5f));
    ASSERT_EQ(S_OK, pTrack->BeginParamEdit(1, 0));
    for (float v : {0.55f, 0.6f, 0.7f})
        ASSERT_EQ(S_OK, pTrack->SetParamValue(1, v));
    ASSERT_EQ(S_OK, pTrack->EndParamEdit(1, 0));
    int nCount = 0;
    pHistory->GetCount(&nCount);
    ASSERT_EQ(1, nCount);
    EXPECT_EQ(CString(u"Set Track 1 Volume = -2.8dB"), pHistory->GetCommandName(0));
    ASSERT_EQ(S_OK, pHistory->Undo());
    float v = 0.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValue(1, &v));
    EXPECT_FLOAT_EQ(0.5f, v);
    ASSERT_EQ(S_OK, pHistory->Redo());
    ASSERT_EQ(S_OK, pTrack->GetParamValue(1, &v));
    EXPECT_FLOAT_EQ(0.7f, v);
    // An edit that ends where it began records nothing.
    ASSERT_EQ(S_OK, pTrack->BeginParamEdit(1, 0));
    ASSERT_EQ(S_OK, pTrack->EndParamEdit(1, 0));
    pHistory->GetCount(&nCount);
    EXPECT_EQ(1, nCount);
    pHistory->Clear();
}

TEST_F(TrackFixture, ALayerHasItsMuteAndSoloFromTheMomentItIsMade)
{
    CTrack* pMaster = AddTrack(CLSID_NullSynth);
    const int nBefore = pMaster->GetParamCount();
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pMaster, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    // The master's set is the one a reload gives it: the layer's three entries are there.
    EXPECT_EQ(nBefore + 3, pMaster->GetParamCount());
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pMaster->FindBlock(GUID_DocumentSource, pLayer->GetIdentity(), &dwFirst));
    CString label;
    ASSERT_EQ(S_OK, pMaster->CControlParamSet::GetParamLabel(dwFirst, &label));
    EXPECT_EQ(CString(u"Mute"), label);
    ASSERT_EQ(S_OK, pMaster->CControlParamSet::GetParamLabel(dwFirst + 1, &label));
    EXPECT_EQ(CString(u"Solo"), label);
    ASSERT_EQ(S_OK, pLayer->SetMuted(0, TRUE));
    EXPECT_TRUE(pLayer->IsLayerMuted());
    // Deleting the layer (removed without an undo record) takes its entries out again.
    ASSERT_EQ(S_OK, m_pDoc->RemoveTrack(pLayer->GetId(), nullptr));
    EXPECT_EQ(nBefore, pMaster->GetParamCount());
}

namespace
{
    // What the MIDI recorder was asked: 'B'egin, 'E'nd or 'V'alue, handle, track.
    struct RecorderCall
    {
        char cKind;
        DWORD dwHandle;
        short nTrackId;
        bool operator==(const RecorderCall&) const = default;
    };
    std::vector<RecorderCall>& RecorderCalls()
    {
        static std::vector<RecorderCall> s_calls;
        return s_calls;
    }
}

// Automation of a listed parameter is recorded for the track that plays live input: the track
// itself, else its first layer that does; an edit's start and end reach the recorder while the
// track or a layer plays live input.
TEST_F(TrackFixture, AutomatedValuesReachTheRecorderForTheLiveTrack)
{
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnBeginParamRecord = [](DWORD h, short id) { RecorderCalls().push_back({'B', h, id}); };
    hooks.pfnEndParamRecord = [](DWORD h, short id) { RecorderCalls().push_back({'E', h, id}); };
    hooks.pfnRecordParamValue = [](DWORD h, short id, double) { RecorderCalls().push_back({'V', h, id}); };
    SetPatternInstanceHooks(&hooks);
    RecorderCalls().clear();
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs);
    CTrack* pLayer = AddLayer(pTrack);
    const short nTrack = pTrack->GetId();
    const short nLayer = pLayer->GetId();

    // Nobody plays live input: nothing is recorded.
    ASSERT_EQ(S_OK, pTrack->ApplyNormalizedValue(1, 0.5));
    EXPECT_TRUE(RecorderCalls().empty());
    // The layer plays live input: Volume (listed) is recorded for it, Enabled (not listed) not.
    ASSERT_EQ(S_OK, pLayer->SetMidiInputActive(TRUE));
    ASSERT_EQ(S_OK, pTrack->ApplyNormalizedValue(1, 0.25));
    ASSERT_EQ(S_OK, pTrack->ApplyNormalizedValue(0, 0.0));
    // The track itself plays live input: recorded for the track, also when set through the layer.
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    ASSERT_EQ(S_OK, pLayer->ApplyNormalizedValue(2, 0.75));
    ASSERT_EQ(S_OK, pTrack->BeginParamEdit(1, 0));
    ASSERT_EQ(S_OK, pTrack->EndParamEdit(1, 0));
    const std::vector<RecorderCall> expected = {{'V', 1, nLayer}, {'V', 2, nTrack}, {'B', 1, nTrack}, {'E', 1, nTrack}};
    EXPECT_EQ(expected, RecorderCalls());
    SetPatternInstanceHooks(nullptr);
}

// Whether a track is muted for solo follows every solo change and every track added, whether
// another track is soloed at the time or not.
TEST_F(TrackFixture, MutingForSoloFollowsEachSoloChangeAndEachTrackAddedOrDeleted)
{
    std::vector<CTrack*> tracks{AddTrack(CLSID_NullSynth), AddTrack(CLSID_NullSynth)};
    auto muted = [&]() {
        std::vector<bool> out;
        for (CTrack* pTrack : tracks)
            out.push_back(GainPanValue(pTrack->GetOutputBranch(0), TRACK_PARAM_MUTEFORSOLO) == 1.0f);
        return out;
    };
    struct Step
    {
        int nAdd;      // tracks to add first
        int nTrack;    // the track whose solo changes (-1 none)
        BOOL bSolo;
        std::vector<bool> muted;
        int nRemove = -1; // the track deleted after the adds, before the solo change
    };
    const Step steps[] = {
        {1, -1, FALSE, {false, false, false}},
        {0, 1, TRUE, {true, false, true}},
        {1, -1, FALSE, {true, false, true, true}},   // added while another is soloed
        {0, 3, TRUE, {true, false, true, false}},
        {0, 1, FALSE, {true, true, true, false}},
        {0, 3, FALSE, {false, false, false, false}},
        {1, -1, FALSE, {false, false, false, false, false}},
        {0, 0, TRUE, {false, true, true, true, true}},
        {0, -1, FALSE, {false, true, true, true}, 2}, // one not soloed leaves
        {0, -1, FALSE, {false, false, false}, 0},     // the soloed one leaves
        {0, -1, FALSE, {false, false}, 1},            // one leaves while nothing is soloed
        {0, 1, TRUE, {true, false}},
        {1, -1, FALSE, {true, false, true}},
        {0, -1, FALSE, {true, false}, 2},
        {0, 1, FALSE, {false, false}},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(testing::Message() << "step " << i);
        for (int n = 0; n < steps[i].nAdd; ++n)
            tracks.push_back(AddTrack(CLSID_NullSynth));
        if (steps[i].nRemove >= 0)
        {
            const auto it = tracks.begin() + steps[i].nRemove;
            ASSERT_EQ(S_OK, m_pDoc->DeleteTrackAt(m_pDoc->IndexOfTrack((*it)->GetId()), FALSE));
            tracks.erase(it);
        }
        if (steps[i].nTrack >= 0)
        {
            ASSERT_EQ(S_OK, tracks[static_cast<size_t>(steps[i].nTrack)]->SetSoloed(0, steps[i].bSolo));
        }
        EXPECT_EQ(steps[i].muted, muted());
    }
}

// Mute is on from half way up, as its automation envelope and the gain/pan switch: a value of
// exactly 0.5 mutes what the track reports, what the gain/pan applies and what a layer's events
// do alike. (Solo is a float whose resting value is 0.5: it is on only above it.)
TEST_F(TrackFixture, MuteIsOnFromHalfWayUpEverywhere)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    CTrack* pLayer = AddLayer(AddTrack(CLSID_NullSynth));
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
    CTrack* pMaster = pLayer->GetRootTrack();
    DWORD dwLayer = 0;
    ASSERT_EQ(S_OK, pMaster->FindBlock(GUID_DocumentSource, pLayer->GetIdentity(), &dwLayer));
    for (float fValue : {0.0f, 0.49f, 0.5f, 1.0f, 0.0f})
    {
        const bool bOn = fValue >= 0.5f;
        ASSERT_EQ(S_OK, pTrack->SetParamValue(dwFirst + TRACK_PARAM_MUTE, fValue));
        EXPECT_EQ(bOn, pTrack->IsMuted(0) != FALSE) << fValue;
        EXPECT_EQ(bOn ? 1.0f : 0.0f, GainPanValue(pTrack->GetOutputBranch(0), TRACK_PARAM_MUTE)) << fValue;
        ASSERT_EQ(S_OK, pMaster->SetParamValue(dwLayer, fValue));
        EXPECT_EQ(bOn, pLayer->IsMuted(0) != FALSE) << fValue;
        EXPECT_EQ(bOn, pLayer->IsLayerMuted() != FALSE) << fValue;
        EXPECT_EQ(bOn, m_pDoc->IsNothingMuted() == FALSE) << fValue;
    }
    EXPECT_FALSE(pTrack->IsSoloed(0));
    EXPECT_TRUE(m_pDoc->IsNoTrackSoloed());
}
