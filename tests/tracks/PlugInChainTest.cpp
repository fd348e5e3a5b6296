// The plug-in wrappers, an output branch's effect chain with its undoable edits, the track's
// instrument and outputs, and freeze, on the test plug-ins in the engine's graph.
#include "BuildTreePath.h"
#include "CAuxBus.h"
#include "CChainHost.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CFilterWrap.h"
#include "CFxChain.h"
#include "CDataRenderer.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CFxWrap.h"
#include "CMainBus.h"
#include "CMvFile.h"
#include "CProjectFileBinding.h"
#include "CNivoChain.h"
#include "CNivoHostSite.h"
#include "CArpeggiator.h"
#include "PersistClassFactory.h"
#include "PlugInClasses.h"
#include "ChildProcess.h"
#include "FilterHarness.h"
#include "CMergeSwitch.h"
#include "CMidiInputRouter.h"
#include "CRCParamMap.h"
#include "IMidiRouterHost.h"
#include "FreezeRender.h"
#include "Utf16To8.h"
#include "GainPanFilter.h"
#include "CNivoEventQueue.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "CTransport.h"
#include "ComStream.h"
#include "CoreShellHooks.h"
#include "CSynthWrap.h"
#include "IBus.h"
#include "IOutputBranch.h"
#include "ITethraDevice.h"
#include "TestPlugInIds.h"
#include "RenderChecks.h"
#include "TestEnvironment.h"
#include "TrackTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <initializer_list>
#include <thread>
#include <vector>

namespace
{
    class PlugInChainTest : public TrackFixture
    {
    protected:
        void TearDown() override
        {
            if (m_pRunning)
            {
                m_pRunning->Stop();
                m_pRunning->SetSyncSource(nullptr);
            }
            CMidiDoc::SetSourceFactory(nullptr);
            GetCommandHistory()->Clear();
            SetFreezeRenderer(nullptr);
            TrackFixture::TearDown();
        }

        // A track of the test instrument whose chain holds the transposer (an octave up):
        // the instrument's test interface (a reference), or null.
        ITestPlugIn* AddTransposingTrack(CTrack** ppTrack)
        {
            *ppTrack = AddTrack(CLSID_TestSynth1, u"Synth");
            CNivoChain* pChain = CNivoChain::FromInterface((*ppTrack)->GetNivoChain());
            if (!pChain || pChain->CreatePlugIn(0, CLSID_MvTestTranspose, MVTEST_TRANSPOSE_NAME) != S_OK)
                return nullptr;
            return testplugins::QueryTest((*ppTrack)->GetSynth(0)->GetFilter());
        }

        // The graph's sources produce silence, as the engine's do without audio to play.
        static void UseSilentSources()
        {
            CMidiDoc::SetSourceFactory([](CDxFilterGraph* pGraph, CDxSource** ppSource) -> HRESULT {
                *ppSource = FilterHarness::CreateSource<FilterHarness::CConstantSource>(pGraph, 0.0f);
                return S_OK;
            });
        }

        // After a rebuild: the allocators committed and the graph running on a still clock.
        void RunGraph()
        {
            CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
            ASSERT_NE(nullptr, CMainBus::Of(m_pDoc));
            ASSERT_NE(nullptr, CMainBus::Of(m_pDoc)->GetBufRenderer());
            ASSERT_EQ(S_OK, pGraph->SetSourceAllocatorCount(8));
            ASSERT_EQ(S_OK, pGraph->CommitSourceAllocator());
            ASSERT_EQ(S_OK, pGraph->CommitRendererAllocator());
            static FilterHarness::CStillClock s_clock;
            ASSERT_EQ(S_OK, pGraph->SetSyncSource(&s_clock));
            ASSERT_EQ(S_OK, pGraph->Run());
            m_pRunning = pGraph;
        }

        // One pass as the device thread runs it, only trying the graph lock: every connected
        // source produces a buffer starting at the sample; the mix held at "Render" is taken.
        // FALSE when the lock was busy or nothing reached the renderer.
        BOOL Pass(LONGLONG llAt, std::vector<float>* pHeld)
        {
            pHeld->clear();
            CCritSecPtr& graphLock = m_pDoc->GetGraphLock();
            if (!graphLock.TryLock())
                return FALSE;
            const LONG lRate = GetTransport()->GetSampleRate();
            const LONG lFrames = m_pRunning->GetBufferFrames();
            for (CDxSource* pSource : m_pDoc->GetSourcePool())
            {
                if (pSource->IsConnected())
                    pSource->ProduceBuffer(llAt * 10000000 / lRate, nullptr, lFrames, llAt == 0);
            }
            const bool bHeld = FilterHarness::TakeHeld(CMainBus::Of(m_pDoc)->GetBufRenderer(), pHeld);
            graphLock.Unlock();
            return bHeld ? TRUE : FALSE;
        }

        // The render pass's events from tick 0 to the end, in steps, under the graph lock, with
        // the document open and the transport playing (the caller ends both).
        void PlayEvents(CDataRenderer& renderer, LONG lEnd, LONG lStep)
        {
            CMidiDoc::SetOpenDocument(m_pDoc);
            GetTransport()->SetPlayState(TRUE, TRUE);
            renderer.SetDocument(m_pDoc);
            CCritSecPtr& graphLock = m_pDoc->GetGraphLock();
            ASSERT_TRUE(graphLock.TryLock());
            EXPECT_TRUE(SUCCEEDED(renderer.OnStart(0)));
            for (LONG t = 0; t < lEnd; t += lStep)
                EXPECT_TRUE(SUCCEEDED(renderer.RenderEvents(t, t + lStep))) << t;
            graphLock.Unlock();
        }

        // The left channel held at "Render" from the song's start, buffer after buffer, until
        // sample llUntil is heard.
        void Hear(LONGLONG llUntil, std::vector<float>* pHeard)
        {
            pHeard->clear();
            const LONG lFrames = m_pRunning->GetBufferFrames();
            for (LONGLONG llAt = 0; llAt < llUntil; llAt += lFrames)
            {
                std::vector<float> held;
                ASSERT_TRUE(Pass(llAt, &held)) << llAt;
                for (size_t i = 0; i < held.size(); i += 2)
                    pHeard->push_back(held[i]);
            }
        }

        // A pattern of the document holding one note, placed at the song's start on the track.
        void PlaceNote(CTrack* pTrack, short nPattern, LONG lDuration, LONG lTick, BYTE bKey, BYTE bVelocity, DWORD dwLength)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, CPattern::Create(nPattern, 0, &pPattern));
            ASSERT_EQ(S_OK, pPattern->SetDuration(lDuration));
            CNivoEvent note(NIVO_NOTE);
            note.SetTime(lTick);
            note.note.bKey = bKey;
            note.note.bVelocity = bVelocity;
            note.note.dwDuration = dwLength;
            ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
            ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
            CPatternInstance instance(pPattern);
            ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        }

        // The test synth of the track adds a constant level to each output, in order.
        static void SetLevels(CTrack* pTrack, std::initializer_list<float> levels)
        {
            ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
            ASSERT_NE(nullptr, pSynth);
            int nOutput = 0;
            for (float fLevel : levels)
                pSynth->SetLevel(nOutput++, fLevel);
            pSynth->Release();
        }

        // The track's outputs send to no aux bus (a new track's sends start on), so that only
        // the direct path reaches the main bus.
        static void SendsOff(CTrack* pTrack)
        {
            for (int i = 0; i < pTrack->GetOutputCount(); ++i)
                for (int s = 0; s < OUTPUT_BRANCH_SEND_COUNT; ++s)
                    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(i)->SetSendEnabled(s, FALSE)));
        }

        // On silent sources, a track of the constant-level test synth at a quarter with its sends
        // off: its direct path alone brings 0.25 to the renderer.
        CTrack* AddQuarterLevelTrack()
        {
            UseSilentSources();
            CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
            SendsOff(pTrack);
            SetLevels(pTrack, {0.25f});
            return pTrack;
        }

        static bool AllEqual(const std::vector<float>& samples, float f)
        {
            return !samples.empty() && std::all_of(samples.begin(), samples.end(), [f](float x) { return x == f; });
        }

        CDxFilterGraph* m_pRunning = nullptr;

        static CChainHost* HostOf(CTrack* pTrack, int nOutput = 0)
        {
            return static_cast<COutputBranch*>(pTrack->GetOutputBranch(nOutput));
        }

        // The chain's effects by name, in order.
        static std::vector<CString> Names(CChainHost* pHost)
        {
            std::vector<CString> names;
            for (int i = 0; i < pHost->GetChain()->GetEffectCount(); ++i)
                names.push_back(pHost->GetChain()->GetEffect(i)->GetName());
            return names;
        }

        static LONG StateValueOf(CFxWrap* pWrap)
        {
            ITestPlugIn* pTest = testplugins::QueryTest(pWrap->GetFilter());
            if (!pTest)
                return -1;
            LONG lValue = pTest->GetStateValue();
            pTest->Release();
            return lValue;
        }

        // One topology rebuild; a failure is reported with its code.
        HRESULT Rebuild()
        {
            HRESULT hr = m_pDoc->RebuildTopology();
            if (FAILED(hr))
                ADD_FAILURE() << "rebuild: 0x" << std::hex << static_cast<unsigned long>(hr);
            return hr;
        }
    };

    // What the MIDI-effect tests need, for their scope: the test sine synth and the test MIDI
    // effects registered as plug-ins outside the program are, the host site the start-up hands
    // to plug-ins, and the plug-in hosting's classes, so that tracks made meanwhile get their
    // MIDI-effect chain and arpeggiator.
    class CMidiEffectHosting
    {
    public:
        explicit CMidiEffectHosting(CMidiDoc* pDoc)
        {
            EXPECT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}));
            EXPECT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_MIDIFX_PATH}));
            EXPECT_EQ(S_OK, RegisterPlugInClasses());
            EXPECT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
            m_pSite->SetDocument(pDoc);
            static_cast<CTransport*>(GetTransport())->SetNivoHostSite(static_cast<INivoTempoMap*>(m_pSite));
        }
        ~CMidiEffectHosting()
        {
            static_cast<CTransport*>(GetTransport())->SetNivoHostSite(nullptr);
            m_pSite->SetDocument(nullptr);
            m_pSite->Release();
            RegisterPersistClass(PersistClassId::Arpeggiator, nullptr);
            RegisterPersistClass(PersistClassId::NivoChain, nullptr);
            ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_MIDIFX_PATH});
            ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_SYNTH_PATH});
        }
        CMidiEffectHosting(const CMidiEffectHosting&) = delete;
        CMidiEffectHosting& operator=(const CMidiEffectHosting&) = delete;

    private:
        CNivoHostSite* m_pSite = nullptr;
    };

    std::vector<CString> List(std::initializer_list<LPCWSTR> names)
    {
        std::vector<CString> out;
        for (LPCWSTR psz : names)
            out.emplace_back(psz);
        return out;
    }
}

TEST_F(PlugInChainTest, ChainEditsUndoAndRedoKeepPositionStateAndInstance)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"A"));
    ASSERT_EQ(S_OK, pHost->InsertEffect(1, CLSID_TestGain, u"B"));
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"C"));
    EXPECT_EQ(E_INVALIDARG, pHost->InsertEffect(4, CLSID_TestGain, u"D"));
    EXPECT_EQ(List({u"C", u"A", u"B"}), Names(pHost));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));

    CFxWrap* pA = pHost->GetChain()->GetEffect(1);
    const GUID instanceA = pA->GetInstanceId();
    ITestPlugIn* pTest = testplugins::QueryTest(pA->GetFilter());
    ASSERT_NE(nullptr, pTest);
    pTest->SetStateValue(7);
    pTest->Release();

    // Removed, the wrapper waits in the history with its state; undo puts it back in place.
    ASSERT_EQ(S_OK, pHost->RemoveEffect(1));
    EXPECT_EQ(List({u"C", u"B"}), Names(pHost));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(List({u"C", u"A", u"B"}), Names(pHost));
    EXPECT_EQ(pA, pHost->GetChain()->GetEffect(1));
    EXPECT_TRUE(IsEqualGUID(instanceA, pA->GetInstanceId()));
    EXPECT_EQ(7, StateValueOf(pA));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(List({u"C", u"B"}), Names(pHost));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());

    // Moves.
    ASSERT_EQ(S_OK, pHost->MoveEffect(0, 2));
    EXPECT_EQ(List({u"A", u"B", u"C"}), Names(pHost));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(List({u"C", u"A", u"B"}), Names(pHost));
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(List({u"A", u"B", u"C"}), Names(pHost));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));

    // Undoing the inserts empties the chain; the wrappers die with the history's steps.
    while (GetCommandHistory()->CanUndo())
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(0, pHost->GetChain()->GetEffectCount());
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    GetCommandHistory()->Clear();
    EXPECT_EQ(0, pHost->GetChain()->GetEffectCount());
}

TEST_F(PlugInChainTest, AFailingEffectIsNotInserted)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    EXPECT_TRUE(FAILED(pHost->InsertEffect(0, CLSID_TestFailingEffect, u"Broken")));
    EXPECT_EQ(0, pHost->GetChain()->GetEffectCount());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

// A step that cannot be made cancels the insertion: the wrapper is destroyed exactly once
// (AddressSanitizer reports a second destruction, LeakSanitizer a missing one) and the chain and
// the history are as before.
TEST_F(PlugInChainTest, AnInsertionWhoseStepCannotBeMadeDestroysTheWrapperOnce)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Kept"));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    // 0: the map's step fails (the wrapper is still the caller's); 1: the order's step fails
    // after the map took the wrapper.
    for (int nSteps : {0, 1})
    {
        SCOPED_TRACE(nSteps);
        CChainHost::SetStepAllocFailureForTest(nSteps);
        EXPECT_EQ(E_OUTOFMEMORY, pHost->InsertEffect(1, CLSID_TestGain, u"Lost"));
        CChainHost::SetStepAllocFailureForTest(-1);
        EXPECT_EQ(List({u"Kept"}), Names(pHost));
        EXPECT_EQ(1u, pHost->GetChain()->GetMap().size());
    }
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(0, pHost->GetChain()->GetEffectCount());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

// An effect whose parameters cannot be read is refused after the map took it: the map lets it go
// again, so the cancelled insertion destroys it once and the chain holds nothing of it.
TEST_F(PlugInChainTest, AnEffectRefusedAfterTheMapTookItIsDestroyedOnce)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Kept"));
    testplugins::SetNewInstanceFailures(testplugins::kFailParamCount);
    EXPECT_TRUE(FAILED(pHost->InsertEffect(1, CLSID_TestGain, u"Refused")));
    testplugins::SetNewInstanceFailures(0);
    EXPECT_EQ(List({u"Kept"}), Names(pHost));
    EXPECT_EQ(1u, pHost->GetChain()->GetMap().size());
    EXPECT_EQ(S_OK, pHost->InsertEffect(1, CLSID_TestGain, u"Next"));
    EXPECT_EQ(List({u"Kept", u"Next"}), Names(pHost));
}

TEST_F(PlugInChainTest, ALoadedChainKeepsItsBypasses)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"A"));
    ASSERT_EQ(S_OK, pHost->InsertEffect(1, CLSID_TestGain, u"B"));
    ASSERT_EQ(S_OK, pHost->GetChain()->SetEffectBypass(1, TRUE));
    ASSERT_EQ(S_OK, pHost->GetChain()->SetChainBypass(TRUE));

    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    {
        CPersistArchive archive(pStream, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(pHost->GetChain()->AsPersistStreamInit()));
    }
    LARGE_INTEGER zero = {};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CTrack* pOther = AddTrack(CLSID_TestSynth1, u"Other");
    CFxChain* pLoaded = HostOf(pOther)->GetChain();
    {
        CPersistArchive archive(pStream, FALSE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(pLoaded->AsPersistStreamInit()));
    }
    pStream->Release();
    ASSERT_EQ(2, pLoaded->GetEffectCount());
    EXPECT_FALSE(pLoaded->IsEffectBypassed(0));
    EXPECT_TRUE(pLoaded->IsEffectBypassed(1));
    EXPECT_TRUE(pLoaded->IsChainBypassed());
    EXPECT_TRUE(IsEqualGUID(pHost->GetChain()->GetEffectInstanceGuid(1), pLoaded->GetEffectInstanceGuid(1)));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
}

// A stored effect whose parameters cannot be registered fails the load and, as a refused
// insertion, leaves nothing behind: not in the order, not in the map, not leaked.
TEST_F(PlugInChainTest, ALoadedEffectRefusedByTheMapLeavesTheChainEmpty)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"A"));
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    {
        CPersistArchive archive(pStream, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(pHost->GetChain()->AsPersistStreamInit()));
    }
    LARGE_INTEGER zero = {};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CTrack* pOther = AddTrack(CLSID_TestSynth1, u"Other");
    CFxChain* pLoaded = HostOf(pOther)->GetChain();
    testplugins::SetNewInstanceFailures(testplugins::kFailParamCount);
    {
        CPersistArchive archive(pStream, FALSE, FALSE);
        EXPECT_TRUE(FAILED(archive.SerializeObject(pLoaded->AsPersistStreamInit())));
    }
    testplugins::SetNewInstanceFailures(0);
    EXPECT_EQ(0, pLoaded->GetEffectCount());
    EXPECT_EQ(nullptr, pLoaded->GetEffect(0));
    ASSERT_EQ(S_OK, HostOf(pOther)->InsertEffect(0, CLSID_TestGain, u"Next"));
    EXPECT_EQ(List({u"Next"}), Names(HostOf(pOther)));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    // What the chain stores is that one effect.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    {
        CPersistArchive archive(pStream, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(pLoaded->AsPersistStreamInit()));
    }
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CFxChain* pThird = HostOf(AddTrack(CLSID_TestSynth1, u"Third"))->GetChain();
    {
        CPersistArchive archive(pStream, FALSE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(pThird->AsPersistStreamInit()));
    }
    pStream->Release();
    EXPECT_EQ(1, pThird->GetEffectCount());
}

TEST_F(PlugInChainTest, GroovePlayerIdsMapBothWays)
{
    const GUID stored[] = {CLSID_GroovePlayer, CLSID_GroovePlayerStored, CLSID_GroovePlayerStored2, CLSID_GroovePlayerStored3};
    for (const GUID& id : stored)
    {
        EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, CFilterWrap::MapStoredClassId(id)));
        EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayerStored, CFilterWrap::StoredFormOf(id)));
    }
    EXPECT_TRUE(IsEqualGUID(CLSID_TestGain, CFilterWrap::MapStoredClassId(CLSID_TestGain)));
    EXPECT_TRUE(IsEqualGUID(CLSID_TestGain, CFilterWrap::StoredFormOf(CLSID_TestGain)));
}

TEST_F(PlugInChainTest, AFailingSaveKeepsTheEarlierStateAndSaysSo)
{
    CFxWrap* pWrap = nullptr;
    ASSERT_EQ(S_OK, CFxWrap::Create(CLSID_TestGain, u"Gain", GetTransport()->GetFilterGraph(), nullptr, &pWrap, -1, FALSE));
    ITestPlugIn* pTest = testplugins::QueryTest(pWrap->GetFilter());
    ASSERT_NE(nullptr, pTest);
    pTest->SetStateValue(3);
    HGLOBAL hState = nullptr;
    ASSERT_EQ(S_OK, pWrap->SaveState(&hState));
    ASSERT_NE(nullptr, hState);
    const SIZE_T cbBefore = GlobalSize(hState);
    std::vector<BYTE> before(static_cast<const BYTE*>(GlobalLock(hState)), static_cast<const BYTE*>(GlobalLock(hState)) + cbBefore);
    GlobalUnlock(hState);
    GlobalUnlock(hState);

    pTest->SetStateValue(9);
    pTest->SetFailures(testplugins::kFailSave);
    EXPECT_TRUE(FAILED(pWrap->SaveState(&hState)));
    ASSERT_NE(nullptr, hState);
    ASSERT_EQ(cbBefore, GlobalSize(hState));
    const BYTE* pAfter = static_cast<const BYTE*>(GlobalLock(hState));
    EXPECT_EQ(before, std::vector<BYTE>(pAfter, pAfter + cbBefore));
    GlobalUnlock(hState);
    GlobalFree(hState);
    pTest->SetFailures(0);
    pTest->Release();
    CFxWrap::Destroy(pWrap);
}

TEST_F(PlugInChainTest, BanksAndPatchesOfAChannel)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_EQ(E_INVALIDARG, pSynth->SetChannelBank(0, 16384));
    EXPECT_EQ(E_INVALIDARG, pSynth->SetChannelPatch(0, -2));
    EXPECT_EQ(E_INVALIDARG, pSynth->SetChannelPatch(16, 1));
    CString bank;
    CString patch;
    EXPECT_EQ(S_FALSE, pSynth->FormatChannelPatch(3, &bank, &patch));
    ASSERT_EQ(S_OK, pSynth->SetChannelBank(3, 2));
    ASSERT_EQ(S_OK, pSynth->SetChannelPatch(3, 5));
    ASSERT_EQ(S_OK, pSynth->FormatChannelPatch(3, &bank, &patch));
    EXPECT_EQ(CString(u"2-Pianos"), bank);
    EXPECT_EQ(CString(u"5 ---"), patch);
    ASSERT_EQ(S_OK, pSynth->SetChannelPatch(3, 1));
    ASSERT_EQ(S_OK, pSynth->FormatChannelPatch(3, nullptr, &patch));
    EXPECT_EQ(CString(u"1-Grand"), patch);
    ASSERT_EQ(S_OK, pSynth->SetChannelBank(3, -1));
    LONG lBank = 0;
    ASSERT_EQ(S_OK, pSynth->GetChannelBank(3, &lBank));
    EXPECT_EQ(-1, lBank);
}

TEST_F(PlugInChainTest, APlugInOfMoreThan64OutputsKeepsTheFirst64)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth65, u"Wide");
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_FALSE(pSynth->IsNullSynth());
    EXPECT_EQ(64, pSynth->GetOutputCount());
    EXPECT_EQ(64, pTrack->GetOutputCount());
}

TEST_F(PlugInChainTest, TheLookupAddressEncodesTheName)
{
    CString address = CChainHost::GetLookupAddress(CLSID_TestGain, u"A b/\u00e9&x");
    EXPECT_NE(-1, address.Find(u"A%20b%2F%C3%A9%26x"));
    EXPECT_EQ(-1, address.Find(u" "));
}

TEST_F(PlugInChainTest, OutputsFollowTheInstrumentWithUndoAndRedo)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"One");
    ASSERT_EQ(1, pTrack->GetOutputCount());
    ASSERT_EQ(S_OK, pTrack->SetInstrument(CLSID_TestSynth4, u"Four"));
    ASSERT_EQ(4, pTrack->GetOutputCount());
    EXPECT_FALSE(pTrack->GetOutputBranch(0)->IsOutputDisabled());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(pTrack->GetOutputBranch(i)->IsOutputDisabled()) << i;
    EXPECT_TRUE(SUCCEEDED(Rebuild()));

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1, pTrack->GetOutputCount());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestSynth1, pTrack->GetSynth(0)->GetClassId()));
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(4, pTrack->GetOutputCount());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestSynth4, pTrack->GetSynth(0)->GetClassId()));

    ASSERT_EQ(S_OK, pTrack->SetInstrument(CLSID_TestSynth2, u"Two"));
    ASSERT_EQ(2, pTrack->GetOutputCount());
    EXPECT_EQ(S_OK, pTrack->SetSelectedOutput(1));
    EXPECT_EQ(E_INVALIDARG, pTrack->SetSelectedOutput(2));
    EXPECT_EQ(1u, pTrack->GetSelectedOutput());
    EXPECT_TRUE(SUCCEEDED(Rebuild()));
}

// An instrument that cannot be made replaces nothing: the track keeps its instrument and
// outputs, no command is recorded or left open, and the answer tells the caller (S_FALSE).
TEST_F(PlugInChainTest, AReplacementThatCannotBeMadeLeavesTheInstrumentAndNoCommand)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth2, u"Two");
    ASSERT_EQ(2, pTrack->GetOutputCount());
    int nBefore = 0;
    GetCommandHistory()->GetCount(&nBefore);
    EXPECT_EQ(S_FALSE, pTrack->SetInstrument(CLSID_TestFailingSynth, u"Broken"));
    EXPECT_TRUE(IsEqualGUID(CLSID_TestSynth2, pTrack->GetSynth(0)->GetClassId()));
    EXPECT_EQ(2, pTrack->GetOutputCount());
    int nAfter = 0;
    GetCommandHistory()->GetCount(&nAfter);
    EXPECT_EQ(nBefore, nAfter);
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    // Asking for the null synth itself still replaces the instrument.
    EXPECT_EQ(S_OK, pTrack->SetInstrument(CLSID_NullSynth, u""));
    EXPECT_TRUE(pTrack->HasNullSynth());
}

namespace
{
    // The freeze render as the branches ask for it: what they asked, answered with a result.
    struct FakeFreezeRender
    {
        static HRESULT Render(const FreezeRenderRequest& request, FreezeRenderResult* pResult)
        {
            s_requests.push_back(request);
            s_paths.emplace_back(request.pszPath ? request.pszPath : u"");
            s_captions.emplace_back(request.pszCaption ? request.pszCaption : u"");
            pResult->llStartSample = 0;
            pResult->llEndSample = 0;
            return s_hr;
        }
        static void Reset(HRESULT hr)
        {
            s_hr = hr;
            s_requests.clear();
            s_paths.clear();
            s_captions.clear();
        }
        static inline HRESULT s_hr = S_OK;
        static inline std::vector<FreezeRenderRequest> s_requests;
        static inline std::vector<std::u16string> s_paths;
        static inline std::vector<std::u16string> s_captions;
    };
}

// A freeze asks for one render per enabled output: over the instances of the track and its
// layers, with the effects' tail, into a file named after the track and the output, taken at the
// output's pad; a failing or cancelled render leaves the track live without frozen audio.
TEST_F(PlugInChainTest, AFreezeRendersEachEnabledOutputAndAFailedOneLeavesTheTrackLive)
{
    CTrack* pTrack = AddTrack(CLSID_TestThreeOutputs, u"Synth");
    ASSERT_EQ(3, pTrack->GetOutputCount());
    ASSERT_TRUE(pTrack->IsInstrumentBypassed(1));   // further outputs start switched off
    ASSERT_TRUE(SUCCEEDED(pTrack->BypassInstrument(2, FALSE)));
    CTrack* pLayer = AddLayer(pTrack);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(3, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(960));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_TRUE(SUCCEEDED(instance.MoveTo(1920)));
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
    CPatternInstance early(pPattern);
    ASSERT_TRUE(SUCCEEDED(early.MoveTo(480)));
    ASSERT_EQ(S_OK, pLayer->GetTimeline()->Insert(0, early));
    const BOOL bMidiInput = GetTransport()->IsMidiInputEnabled();

    // Without the audio-file layer's renderer nothing is frozen.
    EXPECT_EQ(E_NOTIMPL, pTrack->Freeze());
    EXPECT_FALSE(pTrack->IsFrozen());

    SetFreezeRenderer(FakeFreezeRender::Render);
    for (HRESULT hr : {E_FAIL, E_ABORT})
    {
        FakeFreezeRender::Reset(hr);
        EXPECT_EQ(hr, pTrack->Freeze());
        EXPECT_FALSE(pTrack->IsFrozen());
        EXPECT_FALSE(pTrack->HasFrozenAudio());
        EXPECT_EQ(bMidiInput, GetTransport()->IsMidiInputEnabled());
        ASSERT_EQ(1u, FakeFreezeRender::s_requests.size());   // the first failure ends it
    }

    // The file takes the project's format, not the transport's rate.
    ASSERT_NE(48000, GetTransport()->GetSampleRate());
    m_pDoc->SetProjectAudioFormat(24, 48000);

    // A render that writes no file: the pattern cannot be made, the track stays live.
    FakeFreezeRender::Reset(S_OK);
    EXPECT_TRUE(FAILED(pTrack->Freeze()));
    EXPECT_FALSE(pTrack->IsFrozen());
    ASSERT_EQ(1u, FakeFreezeRender::s_requests.size());
    const FreezeRenderRequest& request = FakeFreezeRender::s_requests[0];
    EXPECT_EQ(m_pDoc, request.pDocument);
    EXPECT_EQ(pTrack->GetOutputBranch(0), request.pBranch);
    EXPECT_EQ(static_cast<IAudioTapHost*>(static_cast<COutputBranch*>(pTrack->GetOutputBranch(0))->GetAudioInsert()),
              request.pTapHost);
    EXPECT_EQ(480, request.lStart);           // the layer's instance starts first
    EXPECT_EQ(1920 + 960, request.lEnd);
    EXPECT_EQ(3000, request.lTailMs);         // the default tail of 3 seconds
    EXPECT_EQ(2, request.nChannels);
    EXPECT_EQ(48000, request.nSampleRate);
    EXPECT_EQ(24, request.nBitDepth);
    EXPECT_EQ(u"Freezing Track", FakeFreezeRender::s_captions[0]);
    const std::string id = std::to_string(pTrack->GetId());
    const std::u16string name = u"Synth(ID" + std::u16string(id.begin(), id.end()) + u") Out0";
    const std::u16string& path = FakeFreezeRender::s_paths[0];
    EXPECT_NE(std::u16string::npos, path.find(name)) << Utf16ToUtf8(path.c_str(), path.size());

    // A track name with separators and a drive colon stays one file name in the same folder.
    pTrack->SetName(u"../..\\evil:name");
    FakeFreezeRender::Reset(E_FAIL);
    EXPECT_EQ(E_FAIL, pTrack->Freeze());
    ASSERT_EQ(1u, FakeFreezeRender::s_paths.size());
    const std::u16string& hostile = FakeFreezeRender::s_paths[0];
    const size_t nFolder = path.rfind(u'\\');
    ASSERT_NE(std::u16string::npos, nFolder);
    EXPECT_EQ(path.substr(0, nFolder + 1), hostile.substr(0, nFolder + 1)) << Utf16ToUtf8(hostile.c_str(), hostile.size());
    const std::u16string file = hostile.substr(nFolder + 1);
    EXPECT_EQ(std::u16string::npos, file.find_first_of(u"/\\:")) << Utf16ToUtf8(hostile.c_str(), hostile.size());
}

TEST_F(PlugInChainTest, ABranchAnswersForItsFrozenAudioWithTheProjectsFormatAndStartsItsCursorsOver)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    COutputBranch* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    ASSERT_NE(nullptr, pBranch);

    // The value handed with every mix is the project's bit depth, which the document answers as
    // its audio face; its own GetSampleRate stays the transport's rate.
    m_pDoc->SetProjectAudioFormat(24, 48000);
    IAudDocument* pAudio = m_pDoc;
    EXPECT_EQ(24, pAudio->GetBitDepth());
    EXPECT_EQ(48000, pAudio->GetSampleRate());
    EXPECT_EQ(static_cast<int>(GetTransport()->GetSampleRate()), m_pDoc->GetSampleRate());
    EXPECT_EQ(24, pBranch->GetBitDepth());
    EXPECT_EQ(24, static_cast<CAudioTimelinePlayer*>(pBranch)->GetMixValue());

    // A parameter source is named as the owner track names it.
    EXPECT_EQ(pTrack->GetSourceName(GUID_TrackOutputsSource, GUID_NULL),
              pBranch->GetSourceName(GUID_TrackOutputsSource, GUID_NULL));

    // Two instances on the branch's timeline, both cursors moved: the reset starts every
    // instance's cursor over and has the player seek its own before it plays.
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(3, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(960));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CTimeline* pTimeline = pBranch->GetTimeline();
    ASSERT_NE(nullptr, pTimeline);
    for (LONG lStart : {0L, 1920L})
    {
        CPatternInstance instance(pPattern);
        ASSERT_TRUE(SUCCEEDED(instance.MoveTo(lStart)));
        ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    }
    ASSERT_EQ(2, static_cast<int>(pTimeline->size()));
    for (CPatternInstance& instance : *pTimeline)
    {
        ASSERT_EQ(S_OK, instance.SeekRenderCursor(instance.GetStart() + 100));
        ASSERT_NE(-1, instance.GetRenderCursor());
    }
    pBranch->ClearRenderCursorChanged();
    EXPECT_EQ(S_OK, pBranch->ResetTimelineCursors());
    for (CPatternInstance& instance : *pTimeline)
        EXPECT_EQ(-1, instance.GetRenderCursor());
    EXPECT_TRUE(pBranch->IsRenderCursorChanged());
    while (!pTimeline->empty())
        ASSERT_EQ(S_OK, pTimeline->Remove(0));
}

TEST_F(PlugInChainTest, ALoneSourceFeedsTheMainMixerOnlyWhileNoTrackPlays)
{
    ASSERT_TRUE(SUCCEEDED(m_pDoc->InvalidateTopology()));
    EXPECT_EQ(S_FALSE, m_pDoc->InvalidateTopology());
    ASSERT_EQ(S_OK, Rebuild());
    EXPECT_FALSE(m_pDoc->IsTopologyDirty());
    EXPECT_EQ(S_FALSE, Rebuild());
    EXPECT_NE(nullptr, m_pDoc->GetLoneSource());

    // A bypassed track changes nothing; a playing one takes the lone source's place.
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    ASSERT_EQ(S_OK, pTrack->SetAllOutputsDisabled(TRUE));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_NE(nullptr, m_pDoc->GetLoneSource());
    // The renderer hears of the chains in use: the main bus's only.
    EXPECT_EQ(1u, m_pDoc->GetChainBufMatchers().size());
    ASSERT_EQ(S_OK, pTrack->SetAllOutputsDisabled(FALSE));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(nullptr, m_pDoc->GetLoneSource());
    // Now the track's output chain too (a new track's sends are off)...
    EXPECT_EQ(2u, m_pDoc->GetChainBufMatchers().size());
    // ...and with its four send switches on, the chains of the four aux buses they feed.
    for (DWORD a = 0; a < OUTPUT_BRANCH_SEND_COUNT; ++a)
        ASSERT_EQ(S_OK, pTrack->SetParamValue(TRACK_PARAM_ENABLE_AUX + a, 1.0f));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(6u, m_pDoc->GetChainBufMatchers().size());
    SendsOff(pTrack);
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(2u, m_pDoc->GetChainBufMatchers().size());

    // An unconnected pooled source is reused before a new one is made.
    CDxSource* pFirst = m_pDoc->AcquireSourceFilter();
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(pFirst, m_pDoc->AcquireSourceFilter());
}

TEST_F(PlugInChainTest, ANotePlayedOnATrackReachesTheEndOfTheGraphAsTheSynthsTone)
{
    UseSilentSources();
    // The test sine synth's library, registered as soft synths outside the program are, and the
    // host site the start-up hands to plug-ins.
    ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}));
    CNivoHostSite* pSite = nullptr;
    ASSERT_EQ(S_OK, CNivoHostSite::Create(&pSite));
    pSite->SetDocument(m_pDoc);
    static_cast<CTransport*>(GetTransport())->SetNivoHostSite(static_cast<INivoTempoMap*>(pSite));
    struct Undo
    {
        CNivoHostSite* pSite;
        ~Undo()
        {
            static_cast<CTransport*>(GetTransport())->SetNivoHostSite(nullptr);
            pSite->SetDocument(nullptr);
            pSite->Release();
            ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_SYNTH_PATH});
        }
    } undo{pSite};
    // Two tracks playing one note of a pattern: one on that synth, one on the in-process test
    // synth, which tells what it was sent.
    CTrack* pSine = AddTrack(CLSID_MvTestSynth, u"Sine");
    ASSERT_FALSE(pSine->GetSynth(0)->IsNullSynth());
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    SendsOff(pSine);
    SendsOff(pTrack);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(5, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(480);
    note.note.bKey = 69;
    note.note.bVelocity = 127;
    note.note.dwDuration = 480;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    // A patch change of the pattern, which the patch the user chose for the channel overrides.
    CNivoEvent patch(NIVO_PATCH);
    patch.SetTime(0);
    patch.bChannel = 0;
    patch.patch.bPatch = 3;
    patch.patch.nBank = 0;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(patch, FALSE, nullptr, FALSE, nullptr)));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
    CPatternInstance sineInstance(pPattern);
    ASSERT_EQ(S_OK, pSine->GetTimeline()->Insert(0, sineInstance));
    ASSERT_EQ(S_OK, pTrack->GetSynth(0)->SetChannelPatch(0, 7));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));

    RunGraph();

    // The events go to the synth as the render pass sends them, under the graph lock.
    CDataRenderer renderer;
    PlayEvents(renderer, 1920, 1920);
    // The test synth started at the tick, with the user's patch and never the pattern's.
    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(1, pTest->Query(testplugins::kStarts, 0));
    EXPECT_EQ(0, pTest->Query(testplugins::kLastStartTick, 0));
    EXPECT_EQ(7, pTest->Query(testplugins::kPatchOfChannel, 0));
    EXPECT_EQ(1, pTest->Query(testplugins::kPatchEvents, 0));
    EXPECT_EQ(1, pTest->Query(testplugins::kNotes, 0));
    pTest->Release();
    LONGLONG llOn = 0;
    LONGLONG llOff = 0;
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(480, &llOn));
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(960, &llOff));
    const LONG lRate = GetTransport()->GetSampleRate();

    // Buffers of the graph's size pushed by the sources, read at "Render".
    const LONG lFrames = m_pRunning->GetBufferFrames();
    std::vector<float> heard;
    Hear(llOff + 2 * lFrames, &heard);
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMidiDoc::SetOpenDocument(nullptr);

    ASSERT_GE(static_cast<LONGLONG>(heard.size()), llOff + lFrames);
    int nWrong = 0;
    for (LONGLONG n = 0; n < static_cast<LONGLONG>(heard.size()); ++n)
    {
        // The sine synth's tone (a sine of 440 Hz at full velocity) and the test synth's.
        float fExpected = 0.0f;
        if (n >= llOn && n < llOff)
            fExpected = static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n - llOn) / lRate)) +
                        testplugins::ExpectedToneSample(69, 127, n - llOn, lRate);
        if (heard[static_cast<size_t>(n)] != fExpected && ++nWrong < 5)
            ADD_FAILURE() << "sample " << n << ": " << heard[static_cast<size_t>(n)] << " instead of " << fExpected;
    }
    EXPECT_EQ(0, nWrong);
}

namespace
{
    // A preset stream whose loading stops inside the plug-in, as a slow disk would: the second
    // read (the plug-in's own, under its lock) tells the test it has come and waits until the
    // test lets it go; the bytes are those of a stream the plug-in saved.
    class CGateStream : public IStream
    {
    public:
        explicit CGateStream(IStream* pInner) : m_pInner(pInner) {}
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
        {
            if (++m_nReads == 2)
            {
                reached.set_value();
                released.get_future().wait();
            }
            return m_pInner->Read(pv, cb, pcbRead);
        }
        HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
        HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
        HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
        HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
        HRESULT Commit(DWORD) override { return E_NOTIMPL; }
        HRESULT Revert() override { return E_NOTIMPL; }
        HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
        HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
        HRESULT Clone(IStream**) override { return E_NOTIMPL; }

        std::promise<void> reached;
        std::promise<void> released;

    private:
        IStream* m_pInner;
        int m_nReads = 0;
    };
}

// While the user loads a preset into the sine synth (the loading thread holds the synth's lock),
// the render pass sends the window holding a note: the synth keeps the note aside instead of
// dropping it, waiting for nothing and allocating nothing. When the note's buffers come after the
// load it sounds at its own samples; when they went by during the load (the synth passes its
// input on unprocessed, silence here) it sounds from the first buffer after, for its whole length.
TEST_F(PlugInChainTest, ANoteSentWhileAPresetLoadHoldsTheSynthStillSounds)
{
    UseSilentSources();
    ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_SYNTH_PATH}));
    CNivoHostSite* pSite = nullptr;
    ASSERT_EQ(S_OK, CNivoHostSite::Create(&pSite));
    pSite->SetDocument(m_pDoc);
    static_cast<CTransport*>(GetTransport())->SetNivoHostSite(static_cast<INivoTempoMap*>(pSite));
    struct Undo
    {
        CNivoHostSite* pSite;
        ~Undo()
        {
            static_cast<CTransport*>(GetTransport())->SetNivoHostSite(nullptr);
            pSite->SetDocument(nullptr);
            pSite->Release();
            ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_SYNTH_PATH});
        }
    } undo{pSite};
    CTrack* pSine = AddTrack(CLSID_MvTestSynth, u"Sine");
    ASSERT_FALSE(pSine->GetSynth(0)->IsNullSynth());
    SendsOff(pSine);
    PlaceNote(pSine, 5, 3840, 480, 69, 127, 480);
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();
    IPersistStream* pPersist = nullptr;
    ASSERT_EQ(S_OK, pSine->GetSynth(0)->GetFilter()->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));
    LONGLONG llOn = 0, llOff = 0;
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(480, &llOn));
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(960, &llOff));
    const LONG lRate = GetTransport()->GetSampleRate();
    const LONG lFrames = m_pRunning->GetBufferFrames();
    CCritSecPtr& graphLock = m_pDoc->GetGraphLock();
    CMidiDoc::SetOpenDocument(m_pDoc);
    GetTransport()->SetPlayState(TRUE, TRUE);

    for (const bool bBuffersGoByDuringTheLoad : {false, true})
    {
        SCOPED_TRACE(bBuffersGoByDuringTheLoad ? "the note's buffers go by during the load" : "the buffers come after the load");
        CDataRenderer renderer;
        renderer.SetDocument(m_pDoc);
        auto window = [&](LONG lFrom) {
            ASSERT_TRUE(graphLock.TryLock());
            EXPECT_TRUE(SUCCEEDED(renderer.RenderEvents(lFrom, lFrom + 240))) << lFrom;
            graphLock.Unlock();
        };
        std::vector<float> heard;
        auto hearUntil = [&](LONGLONG llUntil) {
            for (LONGLONG llAt = static_cast<LONGLONG>(heard.size()); llAt < llUntil; llAt += lFrames)
            {
                std::vector<float> held;
                ASSERT_TRUE(Pass(llAt, &held)) << llAt;
                for (size_t i = 0; i < held.size(); i += 2)
                    heard.push_back(held[i]);
            }
        };
        ASSERT_TRUE(graphLock.TryLock());
        EXPECT_TRUE(SUCCEEDED(renderer.OnStart(0)));
        graphLock.Unlock();
        window(0);
        window(240);

        // A preset saved from the synth, loaded on another thread that stops inside the synth.
        IStream* pSaved = nullptr;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pSaved));
        ASSERT_EQ(S_OK, pPersist->Save(pSaved, FALSE));
        LARGE_INTEGER zero{};
        ASSERT_EQ(S_OK, pSaved->Seek(zero, STREAM_SEEK_SET, nullptr));
        CGateStream gate(pSaved);
        std::thread loader([&] { EXPECT_EQ(S_OK, pPersist->Load(&gate)); });
        gate.reached.get_future().wait();
        RenderChecks::Take();
        window(480);   // the note's window
        if (bBuffersGoByDuringTheLoad)
            hearUntil(llOn + lFrames);
        const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
        gate.released.set_value();
        loader.join();
        pSaved->Release();
        EXPECT_EQ(0, counts.llBlockingWaits);
        EXPECT_EQ(0, counts.llAllocations);

        const LONGLONG llFrom = bBuffersGoByDuringTheLoad ? static_cast<LONGLONG>(heard.size()) : llOn;
        const LONGLONG llTo = llFrom + (llOff - llOn);
        for (LONG lTick = 720; lTick < 1920; lTick += 240)
            window(lTick);
        hearUntil(llTo + 2 * lFrames);
        int nWrong = 0;
        for (LONGLONG n = 0; n < static_cast<LONGLONG>(heard.size()); ++n)
        {
            const float fExpected = n >= llFrom && n < llTo
                                        ? static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n - llFrom) / lRate))
                                        : 0.0f;
            if (std::fabs(heard[static_cast<size_t>(n)] - fExpected) > 1e-4f && ++nWrong < 5)
                ADD_FAILURE() << "sample " << n << ": " << heard[static_cast<size_t>(n)] << " instead of " << fExpected;
        }
        EXPECT_EQ(0, nWrong);
    }
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMidiDoc::SetOpenDocument(nullptr);
    pPersist->Release();
}

TEST_F(PlugInChainTest, ANoteThroughTheMidiEffectAndTheArpeggiatorSoundsAsTheirNotes)
{
    UseSilentSources();
    CMidiEffectHosting hosting(m_pDoc);

    // The sine synth behind the transposer (+12) and the arpeggiator: up through the held keys,
    // one octave, sixteenths of half their length.
    CTrack* pTrack = AddTrack(CLSID_MvTestSynth, u"Sine");
    ASSERT_FALSE(pTrack->GetSynth(0)->IsNullSynth());
    SendsOff(pTrack);
    CNivoChain* pChain = CNivoChain::FromInterface(pTrack->GetNivoChain());
    ASSERT_NE(nullptr, pChain);
    ASSERT_EQ(S_OK, pChain->CreatePlugIn(0, CLSID_MvTestTranspose, MVTEST_TRANSPOSE_NAME));
    ASSERT_NE(nullptr, pChain->GetPlugIn(0)->GetPlugin());
    ASSERT_NE(nullptr, pTrack->GetArpeggiatorWrap()->GetOwn()) << "the arpeggiator connected to the site";
    DWORD dwArp = 0;
    ASSERT_EQ(S_OK, pTrack->GetArpeggiatorBlock(&dwArp));
    const std::pair<DWORD, float> settings[] = {{ARP_ENABLED, 1}, {ARP_OCTAVES, 1}, {ARP_RATE, 11}, {ARP_GATE, 50}, {ARP_SHAPE, 1}};
    for (const auto& [dwIndex, fPlain] : settings)
    {
        const CControlParamSet::CParamEntry* pEntry = pTrack->GetEntry(dwArp + dwIndex);
        ASSERT_NE(nullptr, pEntry);
        const MP_PARAMINFO& info = pEntry->info;
        ASSERT_EQ(S_OK, pTrack->SetParamValue(dwArp + dwIndex, (fPlain - info.mpdMinValue) / (info.mpdMaxValue - info.mpdMinValue)));
    }
    // A chord of two keys held for a bar.
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(5, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    for (int key : {57, 64})
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(0);
        note.note.bKey = static_cast<BYTE>(key);
        note.note.bVelocity = 127;
        note.note.dwDuration = 1920;
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();

    CDataRenderer renderer;
    PlayEvents(renderer, 1920, 240);
    LONGLONG llEnd = 0;
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(1920, &llEnd));
    const LONG lRate = GetTransport()->GetSampleRate();
    std::vector<float> heard;
    Hear(llEnd + 2 * m_pRunning->GetBufferFrames(), &heard);
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMidiDoc::SetOpenDocument(nullptr);
    ASSERT_GE(static_cast<LONGLONG>(heard.size()), llEnd);

    // The notes the instrument should have played: the chord moved up an octave (69, 76),
    // walked upwards one key per sixteenth, each sounding for half of it at velocity 100.
    struct Sounding
    {
        LONGLONG llOn;
        LONGLONG llOff;
        int nKey;
    };
    std::vector<Sounding> expected;
    for (int step = 0; step < 8; ++step)
    {
        Sounding s = {0, 0, step % 2 == 0 ? 69 : 76};
        ASSERT_EQ(S_OK, GetTransport()->TickToSample(step * 240, &s.llOn));
        ASSERT_EQ(S_OK, GetTransport()->TickToSample(step * 240 + 120, &s.llOff));
        expected.push_back(s);
    }
    // Each note's onset and pitch from the samples: silence before it, then the sine of its key
    // (a pitch off by a semitone differs by far more than the tolerance within a few hundred
    // samples), and silence after it until the next.
    int nWrong = 0;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const Sounding& s = expected[k];
        const LONGLONG llSilentUntil = k + 1 < expected.size() ? expected[k + 1].llOn : llEnd;
        ASSERT_NE(0.0f, heard[static_cast<size_t>(s.llOn + 1)]) << "note " << k << " starts at its sample";
        if (s.llOn > 0)
        {
            EXPECT_EQ(0.0f, heard[static_cast<size_t>(s.llOn - 1)]) << "note " << k << " starts no earlier";
        }
        const double frequency = 440.0 * std::pow(2.0, (s.nKey - 69) / 12.0);
        for (LONGLONG n = s.llOn; n < llSilentUntil; ++n)
        {
            const double fExpected = n < s.llOff ? 100.0 / 127.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(n - s.llOn) / lRate) : 0.0;
            if (std::fabs(heard[static_cast<size_t>(n)] - fExpected) > 1e-4 && ++nWrong < 5)
                ADD_FAILURE() << "note " << k << " (key " << s.nKey << "), sample " << n << ": " << heard[static_cast<size_t>(n)]
                              << " instead of " << fExpected;
        }
    }
    EXPECT_EQ(0, nWrong);
}

TEST_F(PlugInChainTest, TheEffectsGainAutomationReachesItAsEnvelopesAndItsLevelFollowsThem)
{
    UseSilentSources();
    CMidiEffectHosting hosting(m_pDoc);
    ASSERT_EQ(0, ChildProcess::Run({MORVANE_REGSVR_PATH, "/s", MORVANE_MVTEST_GAIN_PATH}));
    struct Unregister
    {
        ~Unregister() { ChildProcess::Run({MORVANE_REGSVR_PATH, "/u", "/s", MORVANE_MVTEST_GAIN_PATH}); }
    } unregister;

    // The sine synth holding one note for a bar, the test gain on its output.
    CTrack* pTrack = AddTrack(CLSID_MvTestSynth, u"Sine");
    ASSERT_FALSE(pTrack->GetSynth(0)->IsNullSynth());
    SendsOff(pTrack);
    ASSERT_EQ(S_OK, HostOf(pTrack)->InsertEffect(0, CLSID_MvTestGain, u"Gain"));
    CFxWrap* pGain = HostOf(pTrack)->GetChain()->GetEffect(0);
    ASSERT_NE(nullptr, pGain);
    ASSERT_NE(nullptr, pGain->GetFilter());
    DWORD dwGain = 0;
    ASSERT_EQ(S_OK, pTrack->FindSource(pGain->GetClassId(), pGain->GetInstanceId(), 0, &dwGain)) << "the gain's parameter is the track's";
    PlaceNote(pTrack, 5, 3840, 0, 69, 127, 1920);

    // The gain's automation (0..1 over its 0 to 400 percent): two points fall in one render
    // window, the last differs from the level the plug-in had.
    struct Point
    {
        LONG lTick;
        float fValue;
        float fPercent;
    };
    const Point points[] = {{0, 0.125f, 50}, {480, 0.5f, 200}, {1200, 0.0625f, 25}, {1320, 0.25f, 100}, {1500, 0.1875f, 75}};
    for (const Point& p : points)
    {
        CNivoEvent automation(NIVO_AUTOMATION);
        automation.SetTime(p.lTick);
        automation.automation.lParam = static_cast<LONG>(dwGain);
        automation.automation.fValue = p.fValue;
        ASSERT_TRUE(SUCCEEDED(pTrack->GetAutomationPattern()->InsertEvent(automation, FALSE, nullptr, FALSE, nullptr)));
    }
    // The envelope targets of the automation, as the transport's start makes them.
    ASSERT_EQ(S_OK, m_pDoc->PrepareAutomationTargets());
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();

    // All of the bar's events first, then its audio: the plug-in's level at the end of the
    // rendering is the last point's, so only the envelope can give each stretch its own.
    CDataRenderer renderer;
    PlayEvents(renderer, 1920, 240);
    IMvTestState* pState = nullptr;
    ASSERT_EQ(S_OK, pGain->GetFilter()->QueryInterface(IID_IMvTestState, reinterpret_cast<void**>(&pState)));
    EXPECT_EQ(75, pState->GetValue());
    pState->Release();

    LONGLONG llEnd = 0;
    ASSERT_EQ(S_OK, GetTransport()->TickToSample(1920, &llEnd));
    const LONG lRate = GetTransport()->GetSampleRate();
    std::vector<float> heard;
    Hear(llEnd, &heard);
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMidiDoc::SetOpenDocument(nullptr);
    ASSERT_GE(static_cast<LONGLONG>(heard.size()), llEnd);

    // Each stretch sounds the tone at its point's level, changing within a sample of the point.
    std::vector<LONGLONG> starts;
    for (const Point& p : points)
    {
        LONGLONG llAt = 0;
        ASSERT_EQ(S_OK, GetTransport()->TickToSample(p.lTick, &llAt));
        starts.push_back(llAt);
    }
    int nWrong = 0;
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const LONGLONG llTo = k + 1 < starts.size() ? starts[k + 1] : llEnd;
        for (LONGLONG n = starts[k] + 1; n + 1 < llTo; ++n)
        {
            const double fExpected = points[k].fPercent / 100.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / lRate);
            if (std::fabs(heard[static_cast<size_t>(n)] - fExpected) > 1e-4 && ++nWrong < 5)
                ADD_FAILURE() << "point " << k << ", sample " << n << ": " << heard[static_cast<size_t>(n)] << " instead of " << fExpected;
        }
    }
    EXPECT_EQ(0, nWrong);
}

TEST_F(PlugInChainTest, TheInputPulseRunsTheLiveQueueThroughTheChainIntoTheInstrument)
{
    CMidiEffectHosting hosting(m_pDoc);
    CTrack* pTrack = nullptr;
    ITestPlugIn* pSynth = AddTransposingTrack(&pTrack);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_EQ(0, pTrack->CountInputPulsePlugins()) << "the transposer is no step sequencer";

    ASSERT_EQ(S_OK, pTrack->SendMessage3(0x90, 60, 100));
    // While the instrument's outputs wait to be connected, the pulse leaves the queue alone.
    ASSERT_TRUE(pTrack->IsReconnectNeeded());
    EXPECT_EQ(S_OK, m_pDoc->ForEachTrackLocked());
    EXPECT_EQ(0, pSynth->Query(testplugins::kLiveMessages, 0));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_FALSE(pTrack->IsReconnectNeeded());
    EXPECT_EQ(S_OK, m_pDoc->ForEachTrackLocked());
    EXPECT_EQ(1, pSynth->Query(testplugins::kLiveMessages, 0));
    EXPECT_EQ(static_cast<LONG>(0x90u | (72u << 8) | (100u << 16)), pSynth->Query(testplugins::kLastLiveMessage, 0))
        << "the key moved by the transposer";
    EXPECT_EQ(pTrack->GetId(), pSynth->Query(testplugins::kLastLiveSource, 0));
    // The queue was taken: another pulse delivers nothing new.
    EXPECT_EQ(S_OK, m_pDoc->ForEachTrackLocked());
    EXPECT_EQ(1, pSynth->Query(testplugins::kLiveMessages, 0));
    pSynth->Release();
}

TEST_F(PlugInChainTest, EachBuffersLivePassRunsTheQueuedInputThroughTheChainIntoTheInstrument)
{
    CMidiEffectHosting hosting(m_pDoc);
    CTrack* pTrack = nullptr;
    ITestPlugIn* pSynth = AddTransposingTrack(&pTrack);
    ASSERT_NE(nullptr, pSynth);

    // A note-on and its note-off, queued as the input port queues them, reach the instrument
    // moved by the transposer at the next buffer, in order, with the track's ID.
    ASSERT_EQ(S_OK, pTrack->SendMessage3(0x90, 60, 100));
    ASSERT_EQ(S_OK, pTrack->SendMessage3(0x80, 60, 0));
    ASSERT_EQ(S_OK, pTrack->ProcessInput(0));
    ASSERT_EQ(2, pSynth->Query(testplugins::kLiveMessages, 0));
    EXPECT_EQ(static_cast<LONG>(0x90u | (72u << 8) | (100u << 16)), pSynth->Query(testplugins::kLiveMessageAt, 0));
    EXPECT_EQ(static_cast<LONG>(0x80u | (72u << 8)), pSynth->Query(testplugins::kLiveMessageAt, 1));
    EXPECT_EQ(pTrack->GetId(), pSynth->Query(testplugins::kLastLiveSource, 0));
    // The queue was taken: neither the next buffer nor the pulse delivers it again.
    ASSERT_EQ(S_OK, pTrack->ProcessInput(0));
    EXPECT_EQ(S_OK, m_pDoc->ForEachTrackLocked());
    EXPECT_EQ(2, pSynth->Query(testplugins::kLiveMessages, 0));
    pSynth->Release();
}

TEST_F(PlugInChainTest, ATrackReadFromADeviceChainFilePlaysItsNotesThroughTheChainIntoItsInstrument)
{
    CMidiEffectHosting hosting(m_pDoc);
    CTrack* pSource = nullptr;
    ITestPlugIn* pSourceSynth = AddTransposingTrack(&pSource);
    ASSERT_NE(nullptr, pSourceSynth);
    pSourceSynth->Release();
    // The chain saved to a file, and a new track read from it.
    const std::string file = TestEnvironment::ScratchDir() + "/transposing.MvH";
    CString path;
    for (char c : file)
        path += static_cast<WCHAR>(static_cast<unsigned char>(c));
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pSource, path));
    ASSERT_EQ(S_OK, m_pDoc->CreateTrackFromFile(m_pDoc->GetTrackCount(), FALSE, path, u"From File", nullptr));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(m_pDoc->GetTrackCount() - 1, &pTrack));
    ASSERT_NE(pSource, pTrack);
    std::remove(file.c_str());
    CNivoChain* pChain = CNivoChain::FromInterface(pTrack->GetNivoChain());
    ASSERT_NE(nullptr, pChain);
    ASSERT_NE(nullptr, pChain->GetPlugIn(0)) << "the file's MIDI effect";
    SendsOff(pTrack);

    // One note of a pattern on the new track, rendered as the render pass sends it.
    PlaceNote(pTrack, 6, 1920, 480, 60, 100, 480);
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();
    CDataRenderer renderer;
    PlayEvents(renderer, 1920, 1920);
    GetTransport()->SetPlayState(FALSE, FALSE);
    CMidiDoc::SetOpenDocument(nullptr);
    // The file's instrument got the note, moved an octave up by the file's MIDI effect.
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    EXPECT_EQ(1, pSynth->Query(testplugins::kNotes, 0));
    EXPECT_EQ(72, pSynth->Query(testplugins::kLastNoteKey, 0));
    EXPECT_EQ(480, pSynth->Query(testplugins::kLastNoteTick, 0));
    pSynth->Release();
}

TEST_F(PlugInChainTest, AReWireInstrumentOpensItsDeviceByNameAndClosesItWhenTheTrackGoes)
{
    // The ReWire double lists "Test Device A" and "Test Device B"; the track's name chooses one.
    CTrack* pTrack = AddTrack(CLSID_Tethra, u"" TEST_REWIRE_DEVICE_A);
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_FALSE(pSynth->IsNullSynth());
    EXPECT_TRUE(pSynth->IsRewireDevice());
    ITestPlugIn* pTest = testplugins::QueryTest(pSynth->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(1, pTest->Query(testplugins::kRewireOpens, 0));

    // The transport's play state reaches the device; a pending panel is launched once.
    ASSERT_EQ(S_OK, pSynth->SetRewireHostPlayState(1));
    EXPECT_EQ(1, pTest->Query(testplugins::kRewireHostPlayState, 0));
    ITethraDevice* pDevice = nullptr;
    ASSERT_EQ(S_OK, pSynth->GetFilter()->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice)));
    ASSERT_EQ(S_OK, pSynth->LaunchPendingRewirePanel());
    EXPECT_EQ(0, pTest->Query(testplugins::kRewirePanelLaunches, 0));
    pDevice->SetPanelLaunchPending(TRUE);
    ASSERT_EQ(S_OK, pSynth->LaunchPendingRewirePanel());
    ASSERT_EQ(S_OK, pSynth->LaunchPendingRewirePanel());
    EXPECT_EQ(1, pTest->Query(testplugins::kRewirePanelLaunches, 0));
    EXPECT_EQ(S_FALSE, pDevice->IsPanelLaunchPending());
    pDevice->Release();

    // A name the device list does not hold leaves the silent instrument in its place.
    CTrack* pUnknown = AddTrack(CLSID_Tethra, u"No Such Device");
    EXPECT_TRUE(pUnknown->GetSynth(0)->IsNullSynth());

    // The device closes when the deleted track's filters leave the graph.
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(0, pTest->Query(testplugins::kRewireCloses, 0));
    ASSERT_TRUE(SUCCEEDED(m_pDoc->DeleteTrack(pTrack->GetId(), FALSE, 0)));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(1, pTest->Query(testplugins::kRewireCloses, 0));
    pTest->Release();
}

namespace
{
    std::vector<std::u16string> g_messageBoxes;
    int RecordMessageBox(LPCWSTR pszText, UINT)
    {
        g_messageBoxes.emplace_back(pszText);
        return 1;   // OK
    }
}

TEST_F(PlugInChainTest, AChainWhoseReWireDeviceAnotherTrackHoldsIsStillAddedAndTheUserIsTold)
{
    static CoreShellHooks s_hooks = GetCoreShellHooks();   // installed by address
    s_hooks.pfnMessageBox = &RecordMessageBox;
    SetCoreShellHooks(&s_hooks);
    g_messageBoxes.clear();
    CTrack* pSource = AddTrack(CLSID_Tethra, u"" TEST_REWIRE_DEVICE_A);
    ASSERT_TRUE(pSource->GetSynth(0)->IsRewireDevice());
    const std::string file = TestEnvironment::ScratchDir() + "/rewire.MvH";
    CString path;
    for (char c : file)
        path += static_cast<WCHAR>(static_cast<unsigned char>(c));
    ASSERT_EQ(S_OK, m_pDoc->SaveTrackDeviceChainTo(pSource, path));
    EXPECT_TRUE(g_messageBoxes.empty());

    const int nTracks = m_pDoc->GetTrackCount();
    ASSERT_EQ(S_OK, m_pDoc->CreateTrackFromFile(nTracks, FALSE, path, u"Second", nullptr));
    SetCoreShellHooks(nullptr);
    ASSERT_EQ(1u, g_messageBoxes.size());
    EXPECT_NE(std::u16string::npos, g_messageBoxes[0].find(u"" TEST_REWIRE_DEVICE_A u" is currently open"));
    EXPECT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
}

TEST_F(PlugInChainTest, ChainEditsWhileAnotherThreadRendersGiveWholeBuffersAndNeverDeadlock)
{
    // The synth adds a constant level; every effect passes it at unity gain.
    CTrack* pTrack = AddQuarterLevelTrack();
    CChainHost* pHost = HostOf(pTrack);
    auto unityGain = [&](int nIndex) {
        ITestPlugIn* pGain = testplugins::QueryTest(pHost->GetChain()->GetEffect(nIndex)->GetFilter());
        ASSERT_NE(nullptr, pGain);
        pGain->SetLevel(0, 1.0f);
        pGain->Release();
    };
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"First"));
    unityGain(0);
    ASSERT_TRUE(SUCCEEDED(Rebuild()));

    RunGraph();
    // Whole buffers only: the synth's level through the chain, or silence.
    auto pass = [&](int* pnRight, int* pnSilent, int* pnBad) {
        std::vector<float> held;
        if (!Pass(1, &held))
            return;
        ++*(AllEqual(held, 0.25f) ? pnRight : AllEqual(held, 0.0f) ? pnSilent : pnBad);
    };

    std::atomic<bool> bStop{false};
    std::atomic<int> nRight{0}, nSilent{0}, nBad{0};
    std::thread device([&] {
        while (!bStop.load())
        {
            int r = 0, s = 0, b = 0;
            pass(&r, &s, &b);
            nRight += r;
            nSilent += s;
            nBad += b;
            std::this_thread::yield();
        }
    });
    HRESULT hrEdits = S_OK;
    for (int i = 0; i < 12 && SUCCEEDED(hrEdits); ++i)
    {
        hrEdits = pHost->InsertEffect(i % 2, CLSID_TestGain, u"More");
        if (SUCCEEDED(hrEdits))
        {
            unityGain(i % 2);
            hrEdits = m_pDoc->RebuildTopology();
        }
        if (SUCCEEDED(hrEdits) && i % 3 == 2)
        {
            hrEdits = pHost->RemoveEffect(0);
            if (SUCCEEDED(hrEdits))
                hrEdits = m_pDoc->RebuildTopology();
        }
        if (SUCCEEDED(hrEdits) && i % 4 == 3)
        {
            hrEdits = GetCommandHistory()->Undo();
            if (SUCCEEDED(hrEdits))
                hrEdits = m_pDoc->RebuildTopology();
        }
    }
    bStop.store(true);
    device.join();
    EXPECT_TRUE(SUCCEEDED(hrEdits)) << std::hex << static_cast<unsigned long>(hrEdits);
    EXPECT_EQ(0, nBad.load());

    // After the last rebuild the chain passes the synth's level again.
    int r = 0, s = 0, b = 0;
    pass(&r, &s, &b);
    EXPECT_EQ(1, r);
}

TEST_F(PlugInChainTest, ABypassedEffectIsRoutedAroundAtOnceAndComesBack)
{
    CTrack* pTrack = AddQuarterLevelTrack();
    CChainHost* pHost = HostOf(pTrack);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Half"));   // a gain of one half
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();

    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.125f));
    ASSERT_EQ(S_OK, pHost->GetChain()->SetEffectBypass(0, TRUE));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
    ASSERT_EQ(S_OK, pHost->GetChain()->SetEffectBypass(0, FALSE));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.125f));

    // The chain bypass routes around every effect.
    ASSERT_EQ(S_OK, pHost->GetChain()->SetChainBypass(TRUE));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
    ASSERT_EQ(S_OK, pHost->GetChain()->SetChainBypass(FALSE));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.125f));
}

// An empty chain is no hop: the instrument feeds the strip's insert straight, and inside the chain
// the head feeds the tail straight, the pad and the matcher wait unconnected. The first effect's
// rebuild puts the chain, the effect, the pad and the matcher in the path and the effect is heard;
// the last one removed, the chain is connected around again; undo brings the effect back.
TEST_F(PlugInChainTest, AnEmptyChainIsConnectedAroundAndAnInsertedEffectIsHeardUntilItGoes)
{
    CTrack* pTrack = AddQuarterLevelTrack();
    CChainHost* pHost = HostOf(pTrack);
    CFxChain* pChain = pHost->GetChain();
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    RunGraph();
    IPin* pHeadOut = ::GetOutputPin(pChain->GetMsMain(), 0);
    IBaseFilter* pTail = pChain->GetMsFinal();
    IBaseFilter* pMatcher = pChain->GetBufMatcherFilter();
    IPin* pInstrumentOut = pTrack->GetSynth(0)->GetOutputPin(0);
    IBaseFilter* pInsert = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0))->GetAudioInsert();
    ASSERT_TRUE(pHeadOut && pTail && pMatcher && pInstrumentOut && pInsert);
    std::vector<float> held;
    // Each step: the level at the renderer, and whether the chain is in the track's path (the
    // effects' path through the matcher) or connected around (the instrument feeding the insert
    // straight, the chain's head feeding its tail straight).
    auto expectPass = [&](float fLevel, bool bThroughChain, const char* pszStep) {
        SCOPED_TRACE(pszStep);
        ASSERT_TRUE(Pass(1, &held));
        EXPECT_TRUE(AllEqual(held, fLevel));
        EXPECT_EQ(bThroughChain ? pTail : nullptr, FilterHarness::Peer(::GetOutputPin(pMatcher, 0)));
        EXPECT_EQ(bThroughChain ? static_cast<IBaseFilter*>(pChain->GetMsMain()) : pInsert,
                  FilterHarness::Peer(pInstrumentOut));
        EXPECT_EQ(bThroughChain ? pInsert : nullptr, FilterHarness::Peer(pChain->GetOutputPin()));
        if (!bThroughChain)
        {
            EXPECT_EQ(pTail, FilterHarness::Peer(pHeadOut));
        }
    };
    expectPass(0.25f, false, "empty");
    // The chain bypass still flushes its (empty) effects' path and passes the signal.
    ASSERT_EQ(S_OK, pChain->SetChainBypass(TRUE));
    expectPass(0.25f, false, "empty and bypassed");
    ASSERT_EQ(S_OK, pChain->SetChainBypass(FALSE));
    expectPass(0.25f, false, "empty again");

    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Half"));   // a gain of one half
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    expectPass(0.125f, true, "one effect");
    EXPECT_TRUE(ArePinsConnected(pHeadOut, pChain->GetEffect(0)->GetInputPin()));
    ASSERT_EQ(S_OK, pHost->InsertEffect(1, CLSID_TestGain, u"Half again"));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    expectPass(0.0625f, true, "two effects");

    ASSERT_EQ(S_OK, pHost->RemoveEffect(0));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    expectPass(0.125f, true, "the first removed");
    ASSERT_EQ(S_OK, pHost->RemoveEffect(0));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    expectPass(0.25f, false, "the last removed");
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    expectPass(0.125f, true, "the removal undone");
}

// When the document leaves the engine its tracks' MIDI effects leave the engine's host site
// too, once, and keep their plug-ins.
TEST_F(PlugInChainTest, MidiEffectsLeaveTheHostSiteWhenTheEngineGoes)
{
    CMidiEffectHosting hosting(m_pDoc);
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CNivoChain* pChain = CNivoChain::FromInterface(pTrack->GetNivoChain());
    ASSERT_NE(nullptr, pChain);
    ASSERT_EQ(S_OK, pChain->CreatePlugIn(0, CLSID_TestTransposer, u"Transposer"));
    ITestPlugIn* pTest = testplugins::QueryTest(pChain->GetPlugIn(0)->GetPlugin());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(1, pTest->Query(testplugins::kConnects, 0));
    EXPECT_EQ(0, pTest->Query(testplugins::kDisconnects, 0));
    m_pDoc->DetachTracks();
    EXPECT_EQ(1, pTest->Query(testplugins::kDisconnects, 0));
    EXPECT_FALSE(pChain->GetPlugIn(0)->IsHostAttached());
    EXPECT_NE(nullptr, pChain->GetPlugIn(0)->GetPlugin());
    m_pDoc->DetachTracks();
    EXPECT_EQ(1, pTest->Query(testplugins::kDisconnects, 0));
    pTest->Release();
}

// A project loaded into a document in the engine replaces its main bus: the replaced bus's
// filters and its effect leave the graph at the next rebuild and are freed, with nothing left
// on the graph's deferred lists; the loaded bus and its effect take their places.
TEST_F(PlugInChainTest, TheMainBusALoadReplacesLeavesTheGraphWithItsEffect)
{
    CMainBus* pMain = CMainBus::Of(m_pDoc);
    ASSERT_NE(nullptr, pMain);
    ASSERT_EQ(S_OK, pMain->InsertEffect(0, CLSID_TestGain, u"Gain"));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    // The effect, the chain's merge switch, the bus's mixer and gain/pan: what a load's teardown
    // of the graph (merge switches released, plug-ins restarted, filters removed) would free.
    const std::vector<IBaseFilter*> replaced = {pMain->GetChain()->GetEffectFilter(0),
                                                static_cast<IBaseFilter*>(pMain->GetChain()->GetMsMain()),
                                                FilterHarness::Named(pGraph, u"MainSumMixer"),
                                                FilterHarness::Named(pGraph, u"MainBusGainPan")};
    for (IBaseFilter* pFilter : replaced)
    {
        ASSERT_NE(nullptr, pFilter);
        pFilter->AddRef();
    }

    const std::string folder = TestEnvironment::ScratchDir();
    const std::string file = folder + "/buses.mvp";
    const CString path(std::u16string(file.begin(), file.end()).c_str());
    m_pDoc->SetPathName(CString(std::u16string(folder.begin(), folder.end()).c_str()));
    CProjectFileBinding::InstallProjectFileHooks();
    {
        CProjectFileBinding binding(m_pDoc, &m_pDoc->GetSongTempoMap(), &m_pDoc->GetMeterKeySigMap());
        CMvFile root(m_pDoc, path);
        ASSERT_EQ(S_OK, root.SaveToFile(nullptr));
    }
    {
        CProjectFileBinding binding(m_pDoc, &m_pDoc->GetSongTempoMap(), &m_pDoc->GetMeterKeySigMap());
        CMvFile root(m_pDoc, path);
        ASSERT_EQ(S_OK, root.LoadFromFile(nullptr));
    }
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_EQ(0u, pGraph->CountRetiredFilters());
    EXPECT_EQ(0u, pGraph->CountDeferredCatchUps());
    EXPECT_EQ(0u, pGraph->CountDeferredDisconnects());
    for (IBaseFilter* pFilter : replaced)
    {
        FILTER_INFO info{};
        ASSERT_EQ(S_OK, pFilter->QueryFilterInfo(&info));
        EXPECT_EQ(nullptr, info.pGraph);
        if (info.pGraph)
            info.pGraph->Release();
        EXPECT_EQ(0u, pFilter->Release());
    }
    CMainBus* pLoaded = CMainBus::Of(m_pDoc);
    ASSERT_NE(nullptr, pLoaded);
    ASSERT_EQ(1, pLoaded->GetChain()->GetEffectCount());
    IBaseFilter* pEffect = pLoaded->GetChain()->GetEffectFilter(0);
    ASSERT_NE(nullptr, pEffect);
    FILTER_INFO info{};
    ASSERT_EQ(S_OK, pEffect->QueryFilterInfo(&info));
    EXPECT_NE(nullptr, info.pGraph);
    if (info.pGraph)
        info.pGraph->Release();
}

TEST_F(PlugInChainTest, AnInstrumentDetachedFromTheEngineLeavesTheGraphAndIsFreed)
{
    // A filter left connected to its pads in the graph would keep them, and they it, alive.
    for (const CLSID* pClsid : {&CLSID_NullSynth, &CLSID_TestTwoOutputs})
    {
        CTrack* pTrack = AddTrack(*pClsid);
        ASSERT_TRUE(SUCCEEDED(Rebuild()));
        IBaseFilter* pFilter = pTrack->GetSynth(0)->GetFilter();
        ASSERT_NE(nullptr, pFilter);
        pFilter->AddRef();
        ASSERT_EQ(S_OK, pFilter->Pause());   // as the transport leaves an instrument added while it runs

        // As when the document leaves the engine: the tracks detach, the document lets go.
        pTrack->DetachFromEngine();
        EXPECT_EQ(nullptr, pTrack->GetSynth(0)->GetFilter());
        m_pDoc->ReleaseEngineFilters();
        FILTER_INFO info{};
        ASSERT_EQ(S_OK, pFilter->QueryFilterInfo(&info));
        EXPECT_EQ(nullptr, info.pGraph);
        if (info.pGraph)
            info.pGraph->Release();
        EXPECT_EQ(0u, pFilter->Release());
    }
}

namespace
{
    using FilterHarness::Named;
    using FilterHarness::Peer;
    using FilterHarness::PeerName;

    std::u16string Text(const char* psz)
    {
        return std::u16string(psz, psz + std::char_traits<char>::length(psz));
    }
}

TEST_F(PlugInChainTest, ATracksOutputRunsThroughItsStripAndItsSendsThroughTheAuxBusesIntoTheMainBus)
{
    CTrack* pTrack = AddQuarterLevelTrack();
    COutputBranch* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(2, TRUE));
    ASSERT_EQ(S_OK, Rebuild());

    // The strip's filters under their names, in signal order (the pad before the gain/pan is in
    // the graph but connected around); output n + 1 of the tee feeds send n, which feeds the sum
    // mixer of the aux bus at position n; that bus ends in the main mixer.
    CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
    char sz[64];
    auto chan = [&](const char* pszWhat) {
        std::snprintf(sz, sizeof(sz), "Chan%d %s", pTrack->GetId(), pszWhat);
        return Text(sz);
    };
    IBaseFilter* pInsert = Named(pGraph, chan("AudioInsert"));
    IBaseFilter* pPad = Named(pGraph, chan("VolPan Pad"));
    IBaseFilter* pVolPan = Named(pGraph, chan("VolPan"));
    IBaseFilter* pTee = Named(pGraph, chan("AuxTee"));
    ASSERT_TRUE(pInsert && pPad && pVolPan && pTee);
    EXPECT_EQ(pVolPan, pBranch->GetGainPanFilter());
    // The chain has no effects: it is connected around, the instrument feeding the insert.
    EXPECT_EQ(pInsert, Peer(pTrack->GetSynth(0)->GetOutputPin(0)));
    EXPECT_EQ(u"", PeerName(pBranch->GetChain()->GetOutputPin()));
    EXPECT_EQ(chan("VolPan"), PeerName(GetOutputPin(pInsert, 0)));
    EXPECT_EQ(u"", PeerName(GetInputPin(pPad, 0)));
    EXPECT_EQ(u"", PeerName(GetOutputPin(pPad, 0)));
    EXPECT_EQ(chan("AuxTee"), PeerName(GetOutputPin(pVolPan, 0)));
    EXPECT_EQ(u"MainSumMixer", PeerName(GetOutputPin(pTee, 0)));
    // The main bus: its chain, the pads around the metronome's and the preview player's places,
    // the gain/pan, the buffer matcher and the renderer.
    CMainBus* pMain = CMainBus::Of(m_pDoc);
    ASSERT_NE(nullptr, pMain);
    EXPECT_EQ(u"MetroPad", PeerName(pMain->GetChain()->GetOutputPin()));
    IBaseFilter* pAt = Peer(pMain->GetChain()->GetOutputPin());
    for (const char16_t* pszNext : {u"PrevPad", u"MainBusGainPan", u"GPPad", u"MainBusBufMatcher", u"Render"})
    {
        EXPECT_EQ(pszNext, PeerName(GetOutputPin(pAt, 0)));
        pAt = Peer(GetOutputPin(pAt, 0));
    }
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(2, &pAux));
    std::snprintf(sz, sizeof(sz), "AuxSumMixer%d", pAux->GetId());
    const std::u16string auxMixer = Text(sz);
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
    {
        std::snprintf(sz, sizeof(sz), "Chan%d AuxSnd%d", pTrack->GetId(), n);
        IBaseFilter* pSend = Named(pGraph, Text(sz));
        ASSERT_NE(nullptr, pSend) << n;
        EXPECT_EQ(pSend, pBranch->GetSendFilter(n));
        EXPECT_EQ(n == 2 ? Text(sz) : u"", PeerName(GetOutputPin(pTee, n + 1))) << n;
        EXPECT_EQ(n == 2 ? auxMixer : u"", PeerName(GetOutputPin(pSend, 0))) << n;
    }
    IBaseFilter* pAuxGainPan = static_cast<CAuxBus*>(static_cast<CBus*>(pAux))->GetGainPan();
    ASSERT_NE(nullptr, pAuxGainPan);
    EXPECT_EQ(u"MainSumMixer", PeerName(GetOutputPin(pAuxGainPan, 0)));
    // The other buses are not fed: their outputs stay unconnected.
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(0, &pAux));
    IBaseFilter* pIdle = static_cast<CAuxBus*>(static_cast<CBus*>(pAux))->GetGainPan();
    ASSERT_NE(nullptr, pIdle);
    EXPECT_EQ(u"", PeerName(GetOutputPin(pIdle, 0)));

    // At unity the direct path and the send each carry the level: both arrive at "Render".
    RunGraph();
    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.5f));

    // The last send off cuts the bus's path at the next rebuild.
    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(2, FALSE));
    ASSERT_EQ(S_OK, Rebuild());
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
    EXPECT_EQ(u"", PeerName(GetOutputPin(pTee, 3)));
    EXPECT_EQ(u"", PeerName(GetOutputPin(pAuxGainPan, 0)));

    // A send to the first bus arrives through that bus; a bypass cuts the whole strip.
    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(0, TRUE));
    ASSERT_EQ(S_OK, Rebuild());
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.5f));
    ASSERT_EQ(S_OK, pBranch->SetBypass(TRUE));
    ASSERT_EQ(S_OK, Rebuild());
    // Nothing of the track reaches the renderer (the lone source feeds the main mixer).
    const BOOL bHeld = Pass(1, &held);
    EXPECT_TRUE(!bHeld || AllEqual(held, 0.0f));
    EXPECT_EQ(u"", PeerName(GetOutputPin(pTee, 0)));
    EXPECT_EQ(u"", PeerName(GetOutputPin(pTee, 1)));
    ASSERT_EQ(S_OK, pBranch->SetBypass(FALSE));
    ASSERT_EQ(S_OK, Rebuild());
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.5f));
}

TEST_F(PlugInChainTest, AGraphResetPutsTheTailsBackInPlaceAndTheMixStaysWhole)
{
    CTrack* pTrack = AddQuarterLevelTrack();
    COutputBranch* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    ASSERT_EQ(S_OK, pBranch->SetSendEnabled(2, TRUE));
    ASSERT_EQ(S_OK, Rebuild());
    RunGraph();
    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    ASSERT_TRUE(AllEqual(held, 0.5f));

    // The filters a reset keeps: the strip's, the buses' mixers and gain/pans.
    CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
    CMainBus* pMain = CMainBus::Of(m_pDoc);
    IBus* pBus = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(2, &pBus));
    CAuxBus* pAux = static_cast<CAuxBus*>(static_cast<CBus*>(pBus));
    IBaseFilter* pVolPan = static_cast<IBaseFilter*>(pBranch->GetGainPanFilter());
    IBaseFilter* pSend = static_cast<IBaseFilter*>(pBranch->GetSendFilter(2));
    IBaseFilter* pMainGainPan = pMain->GetGainPan();
    IBaseFilter* pAuxGainPan = pAux->GetGainPan();
    char sz[64];
    auto text = [&](const char* pszFormat, int nId) {
        std::snprintf(sz, sizeof(sz), pszFormat, nId);
        return Text(sz);
    };
    const std::u16string volPan = text("Chan%d VolPan", pTrack->GetId());
    const std::u16string send = text("Chan%d AuxSnd2", pTrack->GetId());
    const std::u16string auxGainPan = text("AuxBusGainPan%d", pAux->GetId());
    const std::u16string auxMixer = text("AuxSumMixer%d", pAux->GetId());

    // A device, rate or buffer change: the next rebuild stops the graph and resets every part.
    ASSERT_TRUE(SUCCEEDED(m_pDoc->InvalidateTopologyAndStop()));
    ASSERT_EQ(S_OK, Rebuild());
    // The same filters, back in the graph under their names and linked in signal order.
    EXPECT_EQ(pVolPan, Named(pGraph, volPan));
    EXPECT_EQ(pSend, Named(pGraph, send));
    EXPECT_EQ(pMainGainPan, FilterHarness::Named(pGraph, u"MainBusGainPan"));
    EXPECT_EQ(pAuxGainPan, Named(pGraph, auxGainPan));
    EXPECT_EQ(volPan, PeerName(GetOutputPin(Named(pGraph, text("Chan%d AudioInsert", pTrack->GetId())), 0)));
    EXPECT_EQ(text("Chan%d AuxTee", pTrack->GetId()), PeerName(GetOutputPin(pVolPan, 0)));
    EXPECT_EQ(auxMixer, PeerName(GetOutputPin(pSend, 0)));
    EXPECT_EQ(u"MainSumMixer", PeerName(GetOutputPin(pAuxGainPan, 0)));
    EXPECT_EQ(u"GPPad", PeerName(GetOutputPin(pMainGainPan, 0)));
    EXPECT_EQ(u"Render", PeerName(GetOutputPin(Named(pGraph, u"MainBusBufMatcher"), 0)));
    // The direct path and the send both arrive once: nothing is lost, nothing doubled.
    RunGraph();
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.5f));
}

namespace
{
    // Serves the gain/pan filter through the class's own factory, but fails one creation.
    class CFailingGainPanFactory final : public IClassFactory
    {
    public:
        CFailingGainPanFactory(IClassFactory* pInner, int nFailAt) : m_pInner(pInner), m_nFailAt(nFailAt) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
            {
                *ppv = static_cast<IClassFactory*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++m_cRef; }
        ULONG Release() override { return --m_cRef; }
        HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
        {
            if (++m_nCalls == m_nFailAt)
            {
                *ppv = nullptr;
                return E_OUTOFMEMORY;
            }
            return m_pInner->CreateInstance(pOuter, riid, ppv);
        }
        HRESULT LockServer(BOOL) override { return S_OK; }

    private:
        IClassFactory* m_pInner;
        int m_nFailAt;
        int m_nCalls = 0;
        ULONG m_cRef = 1;
    };
}

TEST_F(PlugInChainTest, ASendWhoseGainPanCouldNotBeMadeIsSkippedAndTheRestWorks)
{
    UseSilentSources();
    IClassFactory* pInner = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_GainPanFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&pInner)));
    // The branch makes its gain/pan, then its sends 0 to 3: the third send fails.
    CFailingGainPanFactory factory(pInner, 4);
    DWORD dwCookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_GainPanFilter, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie));
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    CoRevokeClassObject(dwCookie);
    pInner->Release();
    COutputBranch* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    ASSERT_NE(nullptr, pBranch->GetGainPanFilter());
    EXPECT_NE(nullptr, pBranch->GetSendFilter(1));
    EXPECT_EQ(nullptr, pBranch->GetSendFilter(2));
    EXPECT_NE(nullptr, pBranch->GetSendFilter(3));

    SendsOff(pTrack);
    SetLevels(pTrack, {0.25f});
    // The missing send switched on changes nothing; the others still work.
    ASSERT_TRUE(SUCCEEDED(pBranch->SetSendEnabled(2, TRUE)));
    ASSERT_TRUE(SUCCEEDED(pBranch->SetSendEnabled(1, TRUE)));
    ASSERT_EQ(S_OK, Rebuild());
    RunGraph();
    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.5f));
    ASSERT_TRUE(SUCCEEDED(pBranch->SetSendEnabled(2, FALSE)));
    ASSERT_TRUE(SUCCEEDED(pBranch->SetSendEnabled(1, FALSE)));
    ASSERT_EQ(S_OK, Rebuild());
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
}

TEST_F(PlugInChainTest, AnAuxBusWhoseOnlySenderIsBypassedDoesNotHoldTheMainMix)
{
    UseSilentSources();
    CTrack* pTrack = AddTrack(CLSID_TestSynth2, u"Two");
    SendsOff(pTrack);
    SetLevels(pTrack, {0.25f, 0.5f});
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(0)->SetBypass(FALSE)));
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(1)->SetBypass(FALSE)));
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(1)->SetSendEnabled(0, TRUE)));
    ASSERT_EQ(S_OK, Rebuild());
    RunGraph();
    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    // Each sample of the mix: output 0, output 1 and output 1's send.
    EXPECT_TRUE(AllEqual(held, 1.25f));

    // The second output off: the bus it fed keeps no input, and the main mix goes on without it.
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(0, &pAux));
    CAuxBus* pBus = static_cast<CAuxBus*>(static_cast<CBus*>(pAux));
    ASSERT_TRUE(SUCCEEDED(pTrack->GetOutputBranch(1)->SetBypass(TRUE)));
    ASSERT_EQ(S_OK, Rebuild());
    EXPECT_FALSE(pBus->HasConnectedInputs());
    EXPECT_FALSE(IsPinConnected(GetOutputPin(pBus->GetGainPan(), 0)));
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
}

namespace
{
    std::vector<UINT> g_mainWindowPosts;
    BOOL RecordMainWindowPost(UINT uMessage, WPARAM, LPARAM)
    {
        g_mainWindowPosts.push_back(uMessage);
        return TRUE;
    }
}

TEST_F(PlugInChainTest, TenFailedRebuildsInARowAreToldToTheMainWindowOnce)
{
    static CoreShellHooks s_hooks = GetCoreShellHooks();   // installed by address
    s_hooks.pfnPostMainWindowMessage = &RecordMainWindowPost;
    SetCoreShellHooks(&s_hooks);
    g_mainWindowPosts.clear();
    // No source can be made, so the lone source of a project without tracks never connects.
    CMidiDoc::SetSourceFactory([](CDxFilterGraph*, CDxSource** ppSource) -> HRESULT {
        *ppSource = nullptr;
        return E_FAIL;
    });
    ASSERT_TRUE(SUCCEEDED(m_pDoc->InvalidateTopology()));
    for (LONG i = 1; i <= 9; ++i)
    {
        EXPECT_EQ(E_FAIL, m_pDoc->RebuildTopology()) << i;
        EXPECT_TRUE(m_pDoc->IsTopologyDirty()) << i;
        EXPECT_EQ(i, m_pDoc->GetRebuildFailureCount());
    }
    EXPECT_TRUE(g_mainWindowPosts.empty());
    // The tenth gives up: the topology counts as rebuilt and the main window hears of it once.
    EXPECT_EQ(E_FAIL, m_pDoc->RebuildTopology());
    EXPECT_FALSE(m_pDoc->IsTopologyDirty());
    EXPECT_EQ(std::vector<UINT>{0x8001u}, g_mainWindowPosts);
    EXPECT_EQ(0, m_pDoc->GetRebuildFailureCount());
    // The count starts again; a rebuild that connects clears it.
    ASSERT_TRUE(SUCCEEDED(m_pDoc->InvalidateTopology()));
    EXPECT_EQ(E_FAIL, m_pDoc->RebuildTopology());
    EXPECT_EQ(1, m_pDoc->GetRebuildFailureCount());
    CMidiDoc::SetSourceFactory(nullptr);
    EXPECT_EQ(S_OK, m_pDoc->RebuildTopology());
    EXPECT_EQ(0, m_pDoc->GetRebuildFailureCount());
    EXPECT_EQ(1u, g_mainWindowPosts.size());
    SetCoreShellHooks(nullptr);
}

TEST_F(PlugInChainTest, AProjectRateTheGraphFollowsReachesThePooledSourcesAtTheNextRebuild)
{
    CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
    ASSERT_NE(nullptr, pGraph);
    const DWORD dwEngineRate = pGraph->GetSampleRate();
    ASSERT_TRUE(SUCCEEDED(m_pDoc->InvalidateTopology()));
    ASSERT_EQ(S_OK, Rebuild());
    CDxSource* pSource = m_pDoc->AcquireSourceFilter();
    ASSERT_NE(nullptr, pSource);
    // The type the source's pin offers.
    auto rateOf = [](CDxSource* p) {
        CMediaType mt;
        if (p->GetPin(0)->GetMediaType(0, &mt) != S_OK || !mt.pbFormat)
            return 0u;
        return static_cast<unsigned>(reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec);
    };
    EXPECT_EQ(dwEngineRate, rateOf(pSource));

    // The project's own rate equal to the engine's changes nothing.
    m_pDoc->SetProjectAudioFormat(24, static_cast<LONG>(dwEngineRate));
    EXPECT_EQ(S_FALSE, m_pDoc->FollowProjectSampleRate());
    EXPECT_FALSE(m_pDoc->IsTopologyDirty());

    // Another rate: the graph takes it, and the next rebuild brings the sources to it.
    const DWORD dwProjectRate = dwEngineRate == 48000 ? 96000 : 48000;
    m_pDoc->SetProjectAudioFormat(24, static_cast<LONG>(dwProjectRate));
    EXPECT_EQ(S_OK, m_pDoc->FollowProjectSampleRate());
    EXPECT_EQ(dwProjectRate, pGraph->GetSampleRate());
    EXPECT_TRUE(m_pDoc->IsTopologyDirty());
    EXPECT_EQ(S_FALSE, m_pDoc->FollowProjectSampleRate());
    EXPECT_EQ(dwEngineRate, rateOf(pSource));
    ASSERT_EQ(S_OK, Rebuild());
    EXPECT_EQ(dwProjectRate, rateOf(pSource));

    // A groove pattern whose clip cannot be found fails the walk.
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(7, 1, &pGroove));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pGroove, nullptr));
    EXPECT_EQ(E_UNEXPECTED, m_pDoc->ApplyGraphFormat());
    pGraph->SetSampleRate(dwEngineRate);
}

TEST_F(PlugInChainTest, ATrackMapChangeConnectsTheTracksOutputsAgainAtTheNextRebuild)
{
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    ASSERT_FALSE(pTrack->IsReconnectNeeded());
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    IPin* pOut = pSynth->GetOutputPin(0);
    ASSERT_NE(nullptr, pOut);
    IPin* pPeer = nullptr;
    ASSERT_EQ(S_OK, pOut->ConnectedTo(&pPeer));
    // Its output cut behind the document's back, as a failed connect leaves it.
    CDxFilterGraph* pGraph = GetTransport()->GetFilterGraph();
    ASSERT_EQ(S_OK, pGraph->Disconnect(pOut));
    ASSERT_EQ(S_OK, pGraph->Disconnect(pPeer));
    pPeer->Release();
    ASSERT_FALSE(m_pDoc->IsTopologyDirty());

    ASSERT_TRUE(SUCCEEDED(m_pDoc->OnTrackMapChanged(pTrack)));
    EXPECT_TRUE(pTrack->IsReconnectNeeded());
    EXPECT_TRUE(m_pDoc->IsTopologyDirty());
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    EXPECT_FALSE(pTrack->IsReconnectNeeded());
    pPeer = nullptr;
    EXPECT_EQ(S_OK, pOut->ConnectedTo(&pPeer));
    if (pPeer)
        pPeer->Release();
}

TEST_F(PlugInChainTest, InstrumentAndEffectParametersReachTheirPlugInsAndAreNamedAndFlushed)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Synth");
    CChainHost* pHost = HostOf(pTrack, 1);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Gain"));
    ASSERT_TRUE(SUCCEEDED(Rebuild()));
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    CFxWrap* pEffect = pHost->GetChain()->GetEffect(0);
    ITestPlugIn* pSynthTest = testplugins::QueryTest(pSynth->GetFilter());
    ITestPlugIn* pEffectTest = testplugins::QueryTest(pEffect->GetFilter());
    ASSERT_NE(nullptr, pSynthTest);
    ASSERT_NE(nullptr, pEffectTest);
    pSynthTest->EnableMediaParams(TRUE);
    pEffectTest->EnableMediaParams(TRUE);

    // The instrument's block and the effect's, as reading the plug-ins' parameters makes them.
    MP_PARAMINFO mode = {};
    mode.mpType = MPT_FLOAT;
    mode.mpdMaxValue = 100.0f;
    DWORD dwSynth = 0;
    DWORD dwEffect = 0;
    ASSERT_EQ(S_OK, pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 4, &dwSynth));
    ASSERT_EQ(S_OK, pTrack->GetParamHandle(pEffect->GetClassId(), pEffect->GetInstanceId(), 2, &dwEffect));
    for (DWORD i = 0; i < 4; ++i)
        ASSERT_EQ(S_OK, pTrack->AddParam(dwSynth + i, mode, 0.0f, TRUE));
    ASSERT_EQ(S_OK, pTrack->AddParam(dwEffect + 1, mode, 0.0f, TRUE));
    EXPECT_TRUE(pTrack->IsInstrumentParam(dwSynth + 1));
    EXPECT_FALSE(pTrack->IsInstrumentParam(dwEffect + 1));

    // Kind 0: the plug-in parameter of the handle's index takes the plain value.
    ASSERT_EQ(S_OK, pTrack->SetParamValue(dwSynth + 1, 0.25f));
    EXPECT_EQ(1, pSynthTest->Query(testplugins::kLastParamIndex, 0));
    EXPECT_EQ(25000, pSynthTest->Query(testplugins::kLastParamValue, 0));
    ASSERT_EQ(S_OK, pTrack->SetParamValue(dwEffect + 1, 0.75f));
    EXPECT_EQ(1, pEffectTest->Query(testplugins::kLastParamIndex, 0));
    EXPECT_EQ(75000, pEffectTest->Query(testplugins::kLastParamValue, 0));
    DWORD dwIndex = 0;
    IUnknown* pTarget = nullptr;
    ASSERT_EQ(S_OK, pTrack->FindParamTarget(dwEffect + 1, &dwIndex, &pTarget));
    EXPECT_EQ(1u, dwIndex);
    EXPECT_EQ(static_cast<IUnknown*>(pEffect->GetFilter()), pTarget);
    pTarget->Release();

    // Kinds 1 to 3 go to the instrument as MIDI through its live input (a controller; four
    // controllers of an RPN or NRPN), never to a plug-in parameter.
    const LONG lSetsBefore = pSynthTest->Query(testplugins::kParamSets, 0);
    const BYTE kinds[3] = {1, 2, 3};
    const LONG lMessages[3] = {1, 4, 4};
    const BYTE bSecond[3] = {0, 100, 98};   // the number's controller of an RPN and an NRPN
    for (DWORD i = 0; i < 3; ++i)
    {
        pTrack->GetEntry(dwSynth + 2)->kind = kinds[i];
        pTrack->GetEntry(dwSynth + 2)->number = 74;
        const LONG lBefore = pSynthTest->Query(testplugins::kLiveMessages, 0);
        EXPECT_EQ(S_OK, pTrack->SetParamValue(dwSynth + 2, 0.5f)) << i;
        ASSERT_EQ(S_FALSE, pTrack->FindParamTarget(dwSynth + 2, &dwIndex, &pTarget));
        ASSERT_EQ(S_OK, pTrack->ProcessLiveInput());
        ASSERT_EQ(lBefore + lMessages[i], pSynthTest->Query(testplugins::kLiveMessages, 0)) << i;
        const DWORD dwFirst = static_cast<DWORD>(pSynthTest->Query(testplugins::kLiveMessageAt, lBefore));
        EXPECT_EQ(0xB0u, dwFirst & 0xF0) << i;
        const DWORD dwNumber = i == 0 ? dwFirst : static_cast<DWORD>(pSynthTest->Query(testplugins::kLiveMessageAt, lBefore + 1));
        if (i == 0)
        {
            EXPECT_EQ(74u, (dwNumber >> 8) & 0x7F);
        }
        else
        {
            EXPECT_EQ((DWORD{bSecond[i]} << 8) | (74u << 16), dwNumber & 0x7F7F00) << i;
        }
    }
    pTrack->GetEntry(dwSynth + 3)->kind = 2;
    pTrack->GetEntry(dwSynth + 3)->number = 16384;
    EXPECT_EQ(E_INVALIDARG, pTrack->SetParamValue(dwSynth + 3, 0.5f));
    EXPECT_EQ(lSetsBefore, pSynthTest->Query(testplugins::kParamSets, 0));
    EXPECT_EQ(E_INVALIDARG, pTrack->SendRpnNrpn(16, 0, 0, TRUE));
    EXPECT_EQ(E_INVALIDARG, pTrack->SendRpnNrpn(0, 0, 16384, FALSE));

    // Names: the instrument's, and the effect's with its output on a two-output track.
    EXPECT_EQ(pSynth->GetDisplayName(), pTrack->GetSourceName(pSynth->GetClassId(), pSynth->GetInstanceId()));
    EXPECT_EQ(pHost->GetChain()->GetEffectName(0) + CString(u"(Out 2)"), pTrack->GetSourceName(pEffect->GetClassId(), pEffect->GetInstanceId()));

    // Flushing the envelopes reaches the instrument and the effect, every parameter of each.
    const LONG lSynthFlushes = pSynthTest->Query(testplugins::kEnvelopeFlushes, 0);
    const LONG lEffectFlushes = pEffectTest->Query(testplugins::kEnvelopeFlushes, 0);
    EXPECT_EQ(S_OK, pTrack->FlushEnvelopes());
    EXPECT_EQ(lSynthFlushes + 2, pSynthTest->Query(testplugins::kEnvelopeFlushes, 0));
    EXPECT_EQ(lEffectFlushes + 2, pEffectTest->Query(testplugins::kEnvelopeFlushes, 0));
    pSynthTest->Release();
    pEffectTest->Release();

    // The track is in the graph already; taken out, it enters again.
    EXPECT_EQ(S_FALSE, pTrack->RegisterWithGraph());
    ASSERT_EQ(S_OK, pTrack->DisconnectInstrument());
    EXPECT_EQ(S_OK, pTrack->RegisterWithGraph());
    EXPECT_TRUE(pTrack->IsGraphConnected());
    EXPECT_NE(nullptr, pTrack->GetSynth(0)->GetFilter());
}

TEST_F(PlugInChainTest, TheMainBusVolumesAutomationIsHeardAtTheEndOfTheGraphOnlyInSongPlay)
{
    ASSERT_NE(nullptr, AddQuarterLevelTrack());
    ASSERT_EQ(S_OK, Rebuild());
    RunGraph();
    std::vector<float> held;
    ASSERT_TRUE(Pass(1, &held));
    ASSERT_TRUE(AllEqual(held, 0.25f));

    // The main bus's lane turns its volume down to silence from the song's start.
    CMainBus* pMain = CMainBus::Of(m_pDoc);
    DWORD dwVolume = 0;
    ASSERT_EQ(S_OK, pMain->FindSource(GUID_MainBusSource, GUID_NULL, 1, &dwVolume));
    CNivoEvent event(NIVO_AUTOMATION);
    event.SetTime(0);
    event.automation.lParam = static_cast<LONG>(dwVolume);
    event.automation.fValue = 0.0f;
    ASSERT_EQ(S_OK, pMain->GetAutomationPattern()->InsertEvent(event, FALSE, nullptr, FALSE, nullptr));
    // The lane's envelope target, as the transport's start makes it.
    ASSERT_EQ(S_OK, m_pDoc->PrepareAutomationTargets());

    // The render pass's windows, as the device thread runs them under the graph lock.
    CMidiDoc::SetOpenDocument(m_pDoc);
    CDataRenderer renderer;
    renderer.SetDocument(m_pDoc);
    auto window = [&](LONG t0, LONG t1) {
        CCritSecPtr& graphLock = m_pDoc->GetGraphLock();
        ASSERT_TRUE(graphLock.TryLock());
        EXPECT_TRUE(SUCCEEDED(renderer.Locate(t0)));
        EXPECT_TRUE(SUCCEEDED(renderer.RenderEvents(t0, t1)));
        graphLock.Unlock();
    };
    // A pattern preview plays no bus automation: the level stays.
    ASSERT_EQ(S_OK, GetAudioTransport()->SetSongPlay(FALSE));
    window(0, 480);
    ASSERT_TRUE(Pass(1, &held));
    EXPECT_TRUE(AllEqual(held, 0.25f));
    // In song play the gain/pan follows the lane's envelope: its level glides down within a
    // few buffers and stays silent.
    ASSERT_EQ(S_OK, GetAudioTransport()->SetSongPlay(TRUE));
    window(0, 480);
    const LONGLONG llFrames = m_pRunning->GetBufferFrames();
    float fFirst = -1.0f;
    for (int i = 0; i < 8 && !AllEqual(held, 0.0f); ++i)
    {
        ASSERT_TRUE(Pass(1 + i * llFrames, &held));
        if (i == 0)
            fFirst = held.back();
    }
    EXPECT_LT(fFirst, 0.25f);
    EXPECT_TRUE(AllEqual(held, 0.0f)) << held.back();
    GetAudioTransport()->SetSongPlay(FALSE);
    CMidiDoc::SetOpenDocument(nullptr);
}

namespace
{
    // Remote control for one test: a router of its own and the program's map factory.
    struct CRemoteControlScope : IMidiRouterHost
    {
        CRemoteControlScope() : pPreviousHost(SetRemoteControlHost(this)), pPreviousFactory(GetRCFactory())
        {
            CRCParamMap::InstallFactory();
        }
        ~CRemoteControlScope()
        {
            SetRCFactory(pPreviousFactory);
            SetRemoteControlHost(pPreviousHost);
        }
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }

        // The targets the tracks still bind leave the router while it exists (the tracks outlive
        // the test's scope); the history's copies go first.
        void Forget(std::initializer_list<CTrack*> tracks)
        {
            GetCommandHistory()->Clear();
            for (CTrack* pTrack : tracks)
            {
                std::vector<DWORD> handles;
                pTrack->ListBoundRemoteControls(&handles);
                for (DWORD dwHandle : handles)
                    pTrack->UnassignRemoteControl(dwHandle, FALSE, nullptr);
            }
        }

        // A target of the set's handle on a controller, bound (its own command, then cleared).
        CRCTarget* Bind(CControlParamSet* pSet, DWORD dwHandle, WORD wController)
        {
            CRCTarget* pTarget = nullptr;
            EXPECT_EQ(S_OK, pSet->CreateRCParam(dwHandle, &pTarget));
            if (!pTarget)
                return nullptr;
            pTarget->GetPattern().m_dwType = CMidiMsg::kController;
            pTarget->GetPattern().m_wNumber = wController;
            pTarget->GetPattern().m_dwRange = 127;
            EXPECT_EQ(S_OK, pSet->AddRCParam(dwHandle, pTarget, nullptr));
            GetCommandHistory()->Clear();
            return pTarget;
        }

        CMidiInputRouter router;
        IMidiRouterHost* pPreviousHost;
        IRCFactory* pPreviousFactory;
    };
}

TEST_F(PlugInChainTest, AFrozenTrackKeepsOnlyItsOutputBindingsUntilItIsUnfrozen)
{
    CRemoteControlScope rc;
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    DWORD dwSynth = 0;
    ASSERT_EQ(S_OK, pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 2, &dwSynth));
    MP_PARAMINFO info = {};
    info.mpdMaxValue = 1.0f;
    ASSERT_EQ(S_OK, pTrack->AddParam(dwSynth, info, 0.0f, TRUE));
    ASSERT_EQ(S_OK, pTrack->AddParam(dwSynth + 1, info, 0.0f, TRUE));
    DWORD dwOutputs = 0;
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwOutputs));
    const DWORD dwVolume = dwOutputs + 1;
    rc.Bind(pTrack, dwVolume, 7);
    CRCTarget* pPlugIn = rc.Bind(pTrack, dwSynth, 74);
    CRCTarget* pIdle = rc.Bind(pTrack, dwSynth + 1, 75);
    ASSERT_NE(nullptr, pPlugIn);
    ASSERT_NE(nullptr, pIdle);
    ASSERT_EQ(S_OK, GetRCFactory()->BindTarget(pIdle, FALSE));   // unbound before the freeze
    ASSERT_EQ(2u, rc.router.GetBindingCount());

    ASSERT_EQ(S_OK, pTrack->Freeze());
    ASSERT_TRUE(pTrack->IsFrozen());
    EXPECT_EQ(1u, rc.router.GetBindingCount()) << "only the volume can be driven";
    EXPECT_FALSE(pPlugIn->IsBound());
    CRCTarget* pKept = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwSynth, &pKept)) << "the binding is kept, only silenced";
    EXPECT_EQ(pPlugIn, pKept);

    ASSERT_EQ(S_OK, pTrack->Unfreeze());
    EXPECT_EQ(2u, rc.router.GetBindingCount());
    EXPECT_TRUE(pPlugIn->IsBound());
    EXPECT_FALSE(pIdle->IsBound()) << "what freeze did not unbind stays as it was";
    rc.Forget({pTrack});
}

TEST_F(PlugInChainTest, CopyTrackDataBringsTheSourcesOutputBindingsAsTheyAre)
{
    CRemoteControlScope rc;
    CTrack* pSource = AddTrack(CLSID_TestSynth1, u"Source");
    CTrack* pTrack = AddTrack(CLSID_TestSynth1, u"Synth");
    DWORD dwSource = 0;
    DWORD dwOwn = 0;
    ASSERT_EQ(S_OK, pSource->GetOutputBlock(&dwSource));
    ASSERT_EQ(S_OK, pTrack->GetOutputBlock(&dwOwn));
    constexpr DWORD kVolume = 1;
    constexpr DWORD kPan = 2;
    constexpr DWORD kWidth = 3;
    rc.Bind(pSource, dwSource + kVolume, 7);
    CRCTarget* pSourceWidth = rc.Bind(pSource, dwSource + kWidth, 12);
    ASSERT_NE(nullptr, pSourceWidth);
    ASSERT_EQ(S_OK, GetRCFactory()->BindTarget(pSourceWidth, FALSE));
    CRCTarget* pOwnVolume = rc.Bind(pTrack, dwOwn + kVolume, 70);
    rc.Bind(pTrack, dwOwn + kPan, 10);
    ASSERT_EQ(3u, rc.router.GetBindingCount());

    ASSERT_EQ(S_OK, pTrack->CopyParamsFrom(pSource, TRUE));
    int nCount = 0;
    GetCommandHistory()->GetCount(&nCount);
    EXPECT_EQ(1, nCount) << "one command";
    EXPECT_EQ(CString(u"Copy Track Data"), GetCommandHistory()->GetCommandName(0));
    struct Expected
    {
        DWORD dwHandle;
        WORD wController;
        BOOL bBound;
    };
    // The source's volume replaces the track's own, its pan stays (the source has none there),
    // its width comes along unbound as on the source.
    const Expected expected[] = {{kVolume, 7, TRUE}, {kPan, 10, TRUE}, {kWidth, 12, FALSE}};
    for (const Expected& e : expected)
    {
        CRCTarget* pTarget = nullptr;
        ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwOwn + e.dwHandle, &pTarget)) << e.dwHandle;
        EXPECT_EQ(e.wController, pTarget->GetPattern().m_wNumber) << e.dwHandle;
        EXPECT_EQ(e.bBound, pTarget->IsBound()) << e.dwHandle;
        EXPECT_EQ(dwOwn + e.dwHandle, GetRCFactory()->GetTargetId(pTarget)) << "the copy drives the track's own parameter";
    }
    EXPECT_FALSE(pOwnVolume->IsBound());
    EXPECT_EQ(3u, rc.router.GetBindingCount()) << "the source's volume, its copy and the track's pan";

    // Undo brings the track's own bindings back.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    CRCTarget* pTarget = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwOwn + kVolume, &pTarget));
    EXPECT_EQ(70, pTarget->GetPattern().m_wNumber);
    EXPECT_TRUE(pTarget->IsBound());
    EXPECT_EQ(S_FALSE, pTrack->GetRemoteControl(dwOwn + kWidth, &pTarget));
    rc.Forget({pSource, pTrack});
}
