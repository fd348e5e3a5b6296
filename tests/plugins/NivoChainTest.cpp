// The MIDI-effect chain: its undoable edits, the render and live passes through the test MIDI
// effects, the step-sequencer notifications, its chunk, edits while another thread renders it,
// and the track running it between its event queue and its instrument.
#include "Afx.h"
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNivoChain.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CTransport.h"
#include "ComStream.h"
#include "INivoEventFilter.h"
#include "IStepSeqPlugIn.h"
#include "InstrumentClassIds.h"
#include "PlugInClasses.h"
#include "PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Loads the test effect library once per process and asks its export for the record the effects
// report to. Nothing here frees the library, so the pointer stays valid from test to test. A
// missing export gives null, which SetUp refuses.
MvTestMidiFxControl* MidiFxControl()
{
    static const std::string s_path = plugintest::PlugInPath("MvTestMidiFx");
    // Each byte of the path becomes one UTF-16 unit, so the path has to be plain ASCII.
    static HMODULE s_module = LoadLibrary(std::u16string(s_path.begin(), s_path.end()).c_str());
    auto pfn = reinterpret_cast<PFN_MVTEST_MIDIFX_CONTROL>(GetProcAddress(s_module, "MvTestMidiFxControlRecord"));
    return pfn != nullptr ? pfn() : nullptr;
}

// Two event queues for one pass; the holders the chain swaps.
struct CQueuePair
{
    // The pair owns one reference to each queue. A pass swaps the pointers it is handed, so
    // callers give it copies of pIn and pOut and leave the members alone; the destructor then
    // still releases both queues once.
    CQueuePair()
    {
        CNivoEventQueue::Create(nullptr, 64, &pIn);
        CNivoEventQueue::Create(nullptr, 64, &pOut);
    }
    ~CQueuePair()
    {
        pIn->Release();
        pOut->Release();
    }
    // A copy would hold the same two pointers and release both queues a second time.
    CQueuePair(const CQueuePair&) = delete;
    CQueuePair& operator=(const CQueuePair&) = delete;
    // Every note starts at time 10, inside the window 0 to 479 that the passes here use, so a note
    // missing from the output was dropped by the chain and not by its time.
    void AddNotes(std::initializer_list<int> keys)
    {
        for (int key : keys)
        {
            NivoEvent e{};
            e.lTime = 10;
            e.lKind = NIVO_NOTE;
            e.note.bKey = static_cast<BYTE>(key);
            e.note.bVelocity = 100;
            e.note.dwDuration = 120;
            pIn->Add(&e);
        }
    }
    // Reads the keys in queue order without taking the events out. The kind of an event is not
    // looked at, so the queue must hold notes alone.
    static std::vector<int> Keys(CNivoEventQueue* pQueue)
    {
        std::vector<int> keys;
        for (LONG i = 0; i < pQueue->GetCount(); ++i)
        {
            NivoEvent e{};
            pQueue->GetAt(i, &e);
            keys.push_back(e.note.bKey);
        }
        return keys;
    }
    CNivoEventQueue* pIn = nullptr;
    CNivoEventQueue* pOut = nullptr;
};

// Copies the whole stream, whatever its current position. The size comes from Stat, and
// STATFLAG_NONAME spares the caller a name string it would have to free.
std::vector<BYTE> StreamBytes(IStream* pStream)
{
    STATSTG stat = {};
    pStream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    // Saving leaves the position behind the last byte written; without the rewind the read would
    // return nothing.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG cb = 0;
    pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
    return bytes;
}

// The caller owns the returned stream and releases it; the memory behind it goes with the last
// reference because CreateStreamOnHGlobal was given TRUE.
IStream* StreamOf(const std::vector<BYTE>& bytes)
{
    IStream* pStream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
    ULONG cb = 0;
    pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
    LARGE_INTEGER zero = {};
    // Load reads from the current position, so the stream is handed over rewound to its first
    // byte.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return pStream;
}

// Returns the chain's chunk as plain bytes, which a test can alter and load into another chain
// through StreamOf.
std::vector<BYTE> SaveChain(CNivoChain* pChain)
{
    IStream* pStream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
    EXPECT_EQ(S_OK, pChain->GetPersist()->Save(pStream, TRUE));
    std::vector<BYTE> bytes = StreamBytes(pStream);
    pStream->Release();
    return bytes;
}

// Every stored copy of one class id becomes another.
void ReplaceGuid(std::vector<BYTE>* pBytes, REFGUID from, REFGUID to)
{
    const BYTE* pFrom = reinterpret_cast<const BYTE*>(&from);
    int nReplaced = 0;
    // The id may sit at any offset, so the search moves one byte at a time. Adding the size on the
    // left keeps a buffer shorter than a GUID from wrapping around: with 20 bytes i runs from 0 to
    // 4, with 10 bytes the loop does not start.
    for (size_t i = 0; i + sizeof(GUID) <= pBytes->size(); ++i)
    {
        if (std::equal(pFrom, pFrom + sizeof(GUID), pBytes->begin() + static_cast<std::ptrdiff_t>(i)))
        {
            // Old and new id have the same length, so every other offset and length in the chunk
            // still holds.
            std::memcpy(pBytes->data() + i, &to, sizeof(GUID));
            ++nReplaced;
        }
    }
    // Without a replacement the test would go on with an intact chunk and prove nothing.
    EXPECT_LT(0, nReplaced);
}

// Each test gets a new document with one track, and m_pChain is that track's chain. The document
// owns the track and the track its chain, so the raw pointers are valid until TearDown releases
// the document. The effects count themselves in m_pControl, which lets the tests see when a
// wrapper is really destroyed.
class NivoChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::RegisterTestPlugIns();
        ASSERT_EQ(S_OK, RegisterPlugInClasses());
        m_pControl = MidiFxControl();
        ASSERT_NE(nullptr, m_pControl);
        // The record outlives a single test. One that stopped early with a failure code still set
        // would otherwise make the passes of the next test fail.
        m_pControl->hrFailEvents = S_OK;
        CMidiDoc::ResetIdCounters();
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        CMidiDoc::SetOpenDocument(m_pDoc);
        GetCommandHistory()->Clear();
        m_pTrack = AddTrack();
        m_pChain = CNivoChain::FromInterface(m_pTrack->GetNivoChain());
        ASSERT_NE(nullptr, m_pChain);
        // Taken while the chain is still empty, as the baseline that TearDown compares with.
        m_lObjectsBefore = m_pControl->nObjects;
    }
    void TearDown() override
    {
        // A test left early by a failed assertion may still have its command open; it is cancelled
        // before the history and the document go.
        if (CMvCommand* pOpen = CMvCommand::GetOpenCommand())
            pOpen->CancelAndDelete();
        // Undo steps can hold wrappers that are no longer in a chain. They have to go before the
        // objects are counted, and while the document they were made for still exists.
        GetCommandHistory()->Clear();
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        DestroyTransport();
        EXPECT_EQ(m_lObjectsBefore, m_pControl->nObjects) << "every effect the test made is gone with the document";
    }

    // Passing no class id gives a track whose step sequencers can be told of an instrument, unlike
    // CLSID_SynthlessTrack. The track belongs to the document once added, so the tests do not
    // delete it.
    CTrack* AddTrack()
    {
        CTrack* pTrack = nullptr;
        EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), nullptr, u"", &pTrack)));
        EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
        return pTrack;
    }
    std::vector<GUID> Classes() const
    {
        std::vector<GUID> classes;
        for (int i = 0; i < m_pChain->GetPlugInCount(); ++i)
            classes.push_back(m_pChain->GetPlugInClassId(i));
        return classes;
    }
    // Sets the value inside the plug-in itself, past the wrapper, so no undo step is involved. For
    // the transposer the value is the number of semitones added; a new one starts at 12.
    void SetAmount(int nPosition, LONG lAmount)
    {
        IMvTestState* pState = nullptr;
        ASSERT_EQ(S_OK, m_pChain->GetPlugIn(nPosition)->GetPlugin()->QueryInterface(IID_IMvTestState, reinterpret_cast<void**>(&pState)));
        pState->SetValue(lAmount);
        pState->Release();
    }
    std::vector<int> Run(std::initializer_list<int> keys) { return Run(m_pChain, keys); }
    // Sends the keys through one render pass of any chain and returns the keys that come out. It
    // uses its own queues, so successive runs do not affect each other.
    static std::vector<int> Run(CNivoChain* pChain, std::initializer_list<int> keys)
    {
        CQueuePair queues;
        queues.AddNotes(keys);
        // The pass may exchange these two pointers. The result is therefore read through the local
        // pOut, since queues.pOut may by then name the other queue.
        CNivoEventQueue* pIn = queues.pIn;
        CNivoEventQueue* pOut = queues.pOut;
        EXPECT_EQ(S_OK, pChain->ProcessEvents(0, 479, &pIn, &pOut));
        EXPECT_EQ(0, pIn->GetCount()) << "the input holder ends emptied";
        return CQueuePair::Keys(pOut);
    }
    static HRESULT Undo() { return GetCommandHistory()->Undo(); }
    static HRESULT Redo() { return GetCommandHistory()->Redo(); }

    MvTestMidiFxControl* m_pControl = nullptr;
    CMidiDoc* m_pDoc = nullptr;
    CTrack* m_pTrack = nullptr;
    CNivoChain* m_pChain = nullptr;
    LONG m_lObjectsBefore = 0;
};

const GUID kT = CLSID_MvTestTranspose;
const GUID kS = CLSID_MvTestStepSeq;

TEST_F(NivoChainTest, EditsKeepTheirPositionsAndRefuseOutOfRange)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(1, kS, MVTEST_STEPSEQ_NAME)) << "at the count: appended";
    // With two plug-ins an insertion may go to positions 0 to 2; 3 would leave a gap.
    EXPECT_EQ(E_INVALIDARG, m_pChain->CreatePlugIn(3, kT, MVTEST_TRANSPOSE_NAME));
    EXPECT_EQ(E_INVALIDARG, m_pChain->CreatePlugIn(-1, kT, MVTEST_TRANSPOSE_NAME));
    // Inserting at 0 pushes the others back: transposer, sequencer becomes sequencer, transposer,
    // sequencer.
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kS, MVTEST_STEPSEQ_NAME));
    EXPECT_EQ((std::vector<GUID>{kS, kT, kS}), Classes());
    EXPECT_EQ(CString(MVTEST_TRANSPOSE_NAME), m_pChain->GetPlugInName(1));
    // The getters answer a bad position with an empty value instead of an error code, so callers
    // can ask without checking the range first.
    EXPECT_EQ(GUID_NULL, m_pChain->GetPlugInClassId(3));
    EXPECT_EQ(GUID_NULL, m_pChain->GetPlugInInstanceId(-1));
    EXPECT_NE(GUID_NULL, m_pChain->GetPlugInInstanceId(0));
    EXPECT_TRUE(m_pChain->GetPlugInName(3).IsEmpty());

    struct Case
    {
        const char* what;
        HRESULT hr;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own call.
        HRESULT (*fn)(CNivoChain*);
    };
    // The chain holds three plug-ins here, so 3 is the first bad position. Copying to 3 is refused
    // although creating at the count appends: a copy's target must be an existing position.
    const Case cases[] = {
        {"remove at the count", E_INVALIDARG, [](CNivoChain* p) { return p->RemovePlugIn(3); }},
        {"move beyond the end", E_INVALIDARG, [](CNivoChain* p) { return p->MovePlugIn(0, 3); }},
        {"move from before the start", E_INVALIDARG, [](CNivoChain* p) { return p->MovePlugIn(-1, 0); }},
        {"copy to the count", E_INVALIDARG, [](CNivoChain* p) { return p->CopyPlugIn(0, 3); }},
        {"insert a null wrapper", E_INVALIDARG, [](CNivoChain* p) { return p->InsertPlugIn(0, nullptr); }},
        {"a page at the count", E_FAIL, [](CNivoChain* p) { return p->ShowPlugInPage(3, nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hr, c.fn(m_pChain)) << c.what;
    EXPECT_EQ(3, m_pChain->GetPlugInCount());

    // Moving from 0 to 2 in a chain of three gives (second, third, first).
    CNivoFilterWrap* pFirst = m_pChain->GetPlugIn(0);
    CNivoFilterWrap* pSecond = m_pChain->GetPlugIn(1);
    CNivoFilterWrap* pThird = m_pChain->GetPlugIn(2);
    ASSERT_EQ(S_OK, m_pChain->MovePlugIn(0, 2));
    EXPECT_EQ(pSecond, m_pChain->GetPlugIn(0));
    EXPECT_EQ(pThird, m_pChain->GetPlugIn(1));
    EXPECT_EQ(pFirst, m_pChain->GetPlugIn(2));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(pFirst, m_pChain->GetPlugIn(0));

    // A copy is a second plug-in of the same class with the same state.
    SetAmount(1, 5);
    // The copy goes in front of its source, so the source moves from position 1 to 2. That is why
    // positions 0 and 2 are compared below.
    ASSERT_EQ(S_OK, m_pChain->CopyPlugIn(1, 0));
    EXPECT_EQ((std::vector<GUID>{kT, kS, kT, kS}), Classes());
    EXPECT_NE(m_pChain->GetPlugIn(0), m_pChain->GetPlugIn(2));
    EXPECT_EQ((std::vector<int>{70}), Run({60})) << "5 + 5";
    ASSERT_EQ(S_OK, m_pChain->RemovePlugIn(0));
    EXPECT_EQ((std::vector<GUID>{kS, kT, kS}), Classes());
    // One undo takes back just the removal; the copy is a step of its own and stays.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<GUID>{kT, kS, kT, kS}), Classes()) << "the removed copy comes back";
}

TEST_F(NivoChainTest, UndoKeepsAnInsertedWrapperAliveUntilTheCommandGoes)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    CNivoFilterWrap* pWrap = m_pChain->GetPlugIn(0);
    // Counted with the new effect alive, so one less than this means that effect was destroyed.
    const LONG lAlive = m_pControl->nObjects;
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(0, m_pChain->GetPlugInCount());
    // The map must lose the wrapper as well as the ordered list, or a lookup by id would still
    // find a plug-in that is no longer in the chain.
    EXPECT_EQ(0u, m_pChain->GetMap().size());
    EXPECT_EQ(lAlive, m_pControl->nObjects) << "the undo step holds it";
    EXPECT_EQ((std::vector<int>{60}), Run({60})) << "the passes no longer see it";
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(pWrap, m_pChain->GetPlugIn(0)) << "the same wrapper comes back";
    EXPECT_EQ((std::vector<int>{72}), Run({60}));
    ASSERT_EQ(S_OK, Undo());
    // Deleting the undone command destroys the wrapper.
    GetCommandHistory()->Clear();
    EXPECT_EQ(lAlive - 1, m_pControl->nObjects);

    // Removing: the step holds the wrapper while the removal stands, the chain after its undo.
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    ASSERT_EQ(S_OK, m_pChain->RemovePlugIn(0));
    // The first effect is gone and a second one was made, so the count is lAlive - 1 + 1.
    EXPECT_EQ(lAlive, m_pControl->nObjects);
    ASSERT_EQ(S_OK, Undo());
    ASSERT_EQ(1, m_pChain->GetPlugInCount());
    // This deletes the creation step and the undone removal together. Neither may destroy the
    // wrapper, because the chain holds it again.
    GetCommandHistory()->Clear();
    EXPECT_EQ(lAlive, m_pControl->nObjects) << "back in the chain: the chain owns it";
}

TEST_F(NivoChainTest, AnEditWhileAnotherCommandIsOpenChangesNothing)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    const LONG lAlive = m_pControl->nObjects;
    CMvCommand* pOther = nullptr;
    // While this command is open, an edit of the chain cannot open one of its own.
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOther, m_pDoc, CString(u"Other"), 0));
    // S_FALSE passes a SUCCEEDED test, so a caller that needs to know whether the edit happened
    // must compare with S_OK.
    EXPECT_EQ(S_FALSE, m_pChain->CreatePlugIn(1, kS, MVTEST_STEPSEQ_NAME));
    EXPECT_EQ(lAlive, m_pControl->nObjects) << "the new wrapper was destroyed";
    EXPECT_EQ(S_FALSE, m_pChain->RemovePlugIn(0));
    // Position 0 exists, so this call and the move below are refused for the open command and not
    // for their range.
    EXPECT_EQ(S_FALSE, m_pChain->CopyPlugIn(0, 0));
    EXPECT_EQ(S_FALSE, m_pChain->MovePlugIn(0, 0));
    EXPECT_EQ((std::vector<GUID>{kT}), Classes());
    EXPECT_EQ(lAlive, m_pControl->nObjects);
    pOther->CancelAndDelete();
}

TEST_F(NivoChainTest, AnInsertionWhoseNotificationFailsIsTakenBack)
{
    // A track without instrument: the step-sequencer plug-ins cannot be told of one.
    CTrack* pBare = nullptr;
    const CLSID synthless = CLSID_SynthlessTrack;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &synthless, u"", &pBare)));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pBare, nullptr));
    CNivoChain* pChain = CNivoChain::FromInterface(pBare->GetNivoChain());
    const LONG lAlive = m_pControl->nObjects;
    // The position in the history would move if the failed insertion left a step behind, and an
    // undo would then act on a wrapper that no longer exists.
    const int nHistory = GetCommandHistory()->GetPosition();
    EXPECT_EQ(E_UNEXPECTED, pChain->CreatePlugIn(0, kS, MVTEST_STEPSEQ_NAME));
    // Count, map and vector are checked separately, since an insertion that is taken back has to
    // leave all of them as they were.
    EXPECT_EQ(0, pChain->GetPlugInCount());
    EXPECT_EQ(0u, pChain->GetMap().size());
    EXPECT_EQ(0u, pChain->GetVector().size());
    EXPECT_EQ(lAlive, m_pControl->nObjects) << "the wrapper went back to its creator, which destroyed it";
    EXPECT_EQ(nHistory, GetCommandHistory()->GetPosition()) << "no command recorded";
    EXPECT_FALSE(CMvCommand::IsOpen());
}

TEST_F(NivoChainTest, PassesRunThePlugInsInChainOrder)
{
    EXPECT_EQ((std::vector<int>{60, 64}), Run({60, 64})) << "an empty chain hands the events through";

    // A wrapper whose plug-in was not created (a stored plug-in whose library has no entry
    // point) passes nothing.
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    std::vector<BYTE> bytes = SaveChain(m_pChain);
    ReplaceGuid(&bytes, kT, CLSID_MvTestNoEntry);
    CNivoChain* pBroken = CNivoChain::FromInterface(AddTrack()->GetNivoChain());
    IStream* pStream = StreamOf(bytes);
    // Loading succeeds although the plug-in cannot be created: the wrapper keeps its place in the
    // chain with a null plug-in.
    ASSERT_EQ(S_OK, pBroken->GetPersist()->Load(pStream));
    pStream->Release();
    ASSERT_EQ(1, pBroken->GetPlugInCount());
    EXPECT_EQ(nullptr, pBroken->GetPlugIn(0)->GetPlugin());
    EXPECT_EQ(std::vector<int>{}, Run(pBroken, {60}));
    // The return value is either a count or a failure code. Failure codes are negative, so callers
    // must check the sign before using it as a number.
    EXPECT_EQ(E_UNEXPECTED, pBroken->CountPlugInsWithInterface());
    ASSERT_EQ(S_OK, m_pChain->RemovePlugIn(0));

    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(1, kS, MVTEST_STEPSEQ_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(2, kT, MVTEST_TRANSPOSE_NAME));
    SetAmount(2, -1);
    // 60 becomes 72 and then 71; 120 becomes 132, is held at 127 and ends at 126. The second key
    // proves the order: with -1 first it would be 119, then 131, held at 127. The sequencer in the
    // middle passes the notes on unchanged.
    EXPECT_EQ((std::vector<int>{71, 126}), Run({60, 120})) << "+12 (clamped at 127), then -1";

    // The live pass walks the same plug-ins with data records.
    CNivoDataQueue* pIn = CNivoDataQueue::Create();
    CNivoDataQueue* pOut = CNivoDataQueue::Create();
    // The pass may swap the holders, so pIn and pOut are kept apart for the release at the end.
    CNivoDataQueue* pInHolder = pIn;
    CNivoDataQueue* pOutHolder = pOut;
    // A packed MIDI message: status 0x90 (note on) in the low byte, then key 64, then velocity 90.
    const NivoData on{0, 0x90u | (64u << 8) | (90u << 16)};
    pInHolder->Add(&on);
    ASSERT_EQ(S_OK, m_pChain->ProcessInput(&pInHolder, &pOutHolder));
    ASSERT_EQ(1, pOutHolder->GetCount());
    NivoData d{};
    pOutHolder->GetAt(0, &d);
    // The key is the second byte: 64 + 12 - 1 = 75.
    EXPECT_EQ(75u, (d.dwMessage >> 8) & 0x7F);
    EXPECT_EQ(0, pInHolder->GetCount());
    pIn->Release();
    pOut->Release();

    // The first failure ends the pass and is returned.
    m_pControl->hrFailEvents = E_ABORT;
    CQueuePair queues;
    queues.AddNotes({60});
    CNivoEventQueue* pEvIn = queues.pIn;
    CNivoEventQueue* pEvOut = queues.pOut;
    EXPECT_EQ(E_ABORT, m_pChain->ProcessEvents(0, 479, &pEvIn, &pEvOut));
    EXPECT_EQ(queues.pIn, pEvIn) << "the holders stand as they were";
    // Cleared before the next calls, so the start, loop and stop results below do not depend on
    // the forced failure.
    m_pControl->hrFailEvents = S_OK;
    EXPECT_EQ(S_OK, m_pChain->StartPlugIns(0, queues.pIn));
    EXPECT_EQ(S_OK, m_pChain->LoopPlugIns(0, 1920, queues.pIn));
    EXPECT_EQ(S_OK, m_pChain->StopPlugIns(480, queues.pIn));
}

TEST_F(NivoChainTest, StepSequencerPlugInsHearOfInstrumentIdAndSwing)
{
    // Set before any plug-in exists, so the sequencer can learn this value only from its own
    // insertion.
    ASSERT_EQ(S_OK, m_pDoc->SetSwing(0.2f));
    // A copy of the record, not a reference: the checks below compare the live counters with these
    // values.
    const MvTestMidiFxControl before = *m_pControl;
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(1, kS, MVTEST_STEPSEQ_NAME));
    EXPECT_EQ(before.nSynthFilterCalls + 1, m_pControl->nSynthFilterCalls) << "only the step sequencer, once";
    EXPECT_EQ(before.nTrackIdCalls + 1, m_pControl->nTrackIdCalls);
    EXPECT_EQ(m_pTrack->GetId(), m_pControl->nLastTrackId);
    EXPECT_EQ(60, m_pControl->nLastSwing) << "(0.2 + 1) x 50";
    // The track they play for changes when the track's master does (a layer's links are set
    // right after loading).
    CTrack* pMaster = AddTrack();
    const LONG lCalls = m_pControl->nTrackIdCalls;
    m_pTrack->SetMasterTrackIdRaw(pMaster->GetId());
    EXPECT_EQ(lCalls + 1, m_pControl->nTrackIdCalls);
    EXPECT_EQ(pMaster->GetId(), m_pControl->nLastTrackId);
    m_pTrack->SetMasterTrackIdRaw(-1);
    EXPECT_EQ(m_pTrack->GetId(), m_pControl->nLastTrackId);
    m_pTrack->SetMasterTrackIdRaw(-1);
    // Setting the master and clearing it make two calls; clearing it again adds none.
    EXPECT_EQ(lCalls + 2, m_pControl->nTrackIdCalls) << "no change, no call";

    EXPECT_EQ(1, m_pChain->CountPlugInsWithInterface());
    EXPECT_EQ(1, m_pTrack->CountInputPulsePlugins());
    IStepSeqPlugIn* pExtended = nullptr;
    // The index counts only plug-ins that have the interface. The sequencer is at chain position 1
    // but has index 0 here, and index 1 is already out of range.
    ASSERT_EQ(S_OK, m_pChain->GetExtendedPlugIn(0, &pExtended));
    pExtended->Release();
    EXPECT_EQ(E_INVALIDARG, m_pChain->GetExtendedPlugIn(1, &pExtended));
    // The pointer still held the interface released above; a refused call sets it to null so that
    // it cannot be used by mistake.
    EXPECT_EQ(nullptr, pExtended);

    struct Case
    {
        float fSwing;
        HRESULT hr;
        LONG lPercent;
    };
    // Valid amounts run from 0 to 1 with both ends included, and map to 50 to 100 percent. The
    // order of the rows matters: the two refused values must leave the 100 sent by the row before
    // them.
    const Case cases[] = {{0.5f, S_OK, 75}, {0.0f, S_OK, 50}, {1.0f, S_OK, 100}, {1.5f, E_INVALIDARG, 100}, {-0.1f, E_INVALIDARG, 100}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.hr, m_pChain->SetDocumentAmount(c.fSwing)) << c.fSwing;
        EXPECT_EQ(c.lPercent, m_pControl->nLastSwing) << c.fSwing;
    }
    // The song's swing reaches the chain through the track.
    ASSERT_EQ(S_OK, m_pDoc->SetSwing(0.9f));
    // (0.9 + 1) x 50 = 95.
    EXPECT_EQ(95, m_pControl->nLastSwing);
}

TEST_F(NivoChainTest, TheChunkRestoresTheOrderAndRefusesDamage)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(1, kS, MVTEST_STEPSEQ_NAME));
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(2, kT, MVTEST_TRANSPOSE_NAME));
    SetAmount(2, 3);
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ASSERT_EQ(S_OK, m_pChain->GetPersist()->Save(pStream, TRUE));
    const std::vector<BYTE> saved = StreamBytes(pStream);
    pStream->Release();

    CTrack* pOther = AddTrack();
    CNivoChain* pLoaded = CNivoChain::FromInterface(pOther->GetNivoChain());
    // Taken before loading, so that only the calls made by the load are counted.
    const LONG lAdded = m_pControl->nTrackIdCalls;
    IStream* pIn = StreamOf(saved);
    ASSERT_EQ(S_OK, pLoaded->GetPersist()->Load(pIn));
    pIn->Release();
    EXPECT_EQ((std::vector<GUID>{kT, kS, kT}), [&] {
        std::vector<GUID> classes;
        for (int i = 0; i < pLoaded->GetPlugInCount(); ++i)
            classes.push_back(pLoaded->GetPlugInClassId(i));
        return classes;
    }());
    // Instance ids are stored in the chunk and kept on loading; no new ones are made.
    EXPECT_EQ(m_pChain->GetPlugInInstanceId(1), pLoaded->GetPlugInInstanceId(1));
    // Each of the three insertions tells every step sequencer the map holds by then: the one.
    EXPECT_EQ(lAdded + 2, m_pControl->nTrackIdCalls);
    EXPECT_EQ(pOther->GetId(), m_pControl->nLastTrackId);
    CQueuePair queues;
    queues.AddNotes({60});
    CNivoEventQueue* pQIn = queues.pIn;
    CNivoEventQueue* pQOut = queues.pOut;
    ASSERT_EQ(S_OK, pLoaded->ProcessEvents(0, 479, &pQIn, &pQOut));
    // 60 + 12 + 3 = 75. With the amounts lost, both transposers would add 12 and give 84.
    EXPECT_EQ((std::vector<int>{75}), CQueuePair::Keys(pQOut)) << "the states came along: +12, +3";

    // The count and the version are checked before anything is made. The chunk of an empty chain
    // ends with its count.
    CTrack* pThird = AddTrack();
    CNivoChain* pDamaged = CNivoChain::FromInterface(pThird->GetNivoChain());
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ASSERT_EQ(S_OK, pDamaged->GetPersist()->Save(pStream, TRUE));
    const std::vector<BYTE> empty = StreamBytes(pStream);
    pStream->Release();
    ASSERT_GE(empty.size(), 4u);
    // This makes sure that the last four bytes are the count before the cases below overwrite
    // them.
    ASSERT_EQ((std::vector<BYTE>{0, 0, 0, 0}), std::vector<BYTE>(empty.end() - 4, empty.end()));
    const LONG lAlive = m_pControl->nObjects;
    struct Damage
    {
        const char* what;
        std::vector<BYTE> count;
    };
    // The count is stored low byte first, so the rows read as 65535, -1 and 1.
    const Damage damages[] = {
        {"a count beyond the chunk", {0xFF, 0xFF, 0x00, 0x00}},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"one wrapper but no bytes for it", {0x01, 0x00, 0x00, 0x00}},
    };
    for (const Damage& d : damages)
    {
        std::vector<BYTE> bytes = empty;
        std::copy(d.count.begin(), d.count.end(), bytes.end() - 4);
        IStream* pBad = StreamOf(bytes);
        EXPECT_TRUE(FAILED(pDamaged->GetPersist()->Load(pBad))) << d.what;
        pBad->Release();
        EXPECT_EQ(0, pDamaged->GetPlugInCount()) << d.what;
        // A refused load must not leave effects behind that were made before the damage was
        // noticed.
        EXPECT_EQ(lAlive, m_pControl->nObjects) << d.what;
    }
    CPersistArchive archive;
    // The archive has nothing to read from, so getting this code and no read error shows that the
    // version is checked first.
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, pDamaged->PersistData(MakePersistTag(CNivoChain::kClassId, 1), &archive));
}

TEST_F(NivoChainTest, EditsWhileAnotherThreadRendersLeaveEveryWindowWhole)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    // Both threads use these three, hence the atomics. The renderer counts bad windows, and the
    // test thread checks the total after the join.
    std::atomic<bool> bStop{false};
    std::atomic<int> nWindows{0};
    std::atomic<int> nBad{0};
    std::thread render([&] {
        CQueuePair queues;
        while (!bStop.load())
        {
            // The same two queues serve every window. The members still name both of them after a
            // swap, so clearing them here removes the notes of the last pass.
            queues.pIn->Clear();
            queues.pOut->Clear();
            queues.AddNotes({40});
            CNivoEventQueue* pIn = queues.pIn;
            CNivoEventQueue* pOut = queues.pOut;
            if (FAILED(m_pChain->ProcessEvents(0, 479, &pIn, &pOut)))
                ++nBad;
            // Every plug-in adds 12: one note whose key is 40 plus a multiple of 12.
            const std::vector<int> keys = CQueuePair::Keys(pOut);
            // The edits below keep one or two plug-ins in the chain, so the expected keys are 52
            // and 64. The upper limit of 88 is wider than that; a lost or doubled note fails
            // through the size.
            if (keys.size() != 1 || (keys[0] - 40) % 12 != 0 || keys[0] > 40 + 12 * 4)
                ++nBad;
            ++nWindows;
        }
    });
    // Wait for the renderer to run before editing under it.
    while (nWindows.load() < 10)
        std::this_thread::yield();
    for (int round = 0; round < 150; ++round)
    {
        // Each round starts with one plug-in, so round % 2 inserts in front of it and behind it in
        // turn. The count then goes 2, 2 after the move, 1, 2 after the undo and 1 again.
        ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(round % (m_pChain->GetPlugInCount() + 1), kT, MVTEST_TRANSPOSE_NAME));
        ASSERT_EQ(S_OK, m_pChain->MovePlugIn(0, m_pChain->GetPlugInCount() - 1));
        ASSERT_EQ(S_OK, m_pChain->RemovePlugIn(0));
        ASSERT_EQ(S_OK, Undo());
        ASSERT_EQ(S_OK, m_pChain->RemovePlugIn(m_pChain->GetPlugInCount() - 1));
        // Deleting the commands destroys the wrappers they hold while the renderer runs on.
        GetCommandHistory()->Clear();
    }
    // Waits for ten more windows, so that the chain is also rendered after the last edit and the
    // last deletion.
    const int nSeen = nWindows.load();
    while (nWindows.load() < nSeen + 10)
        std::this_thread::yield();
    bStop = true;
    // The thread uses the locals above by reference, so it has to end before they do and before
    // the total is read.
    render.join();
    EXPECT_EQ(0, nBad.load());
    EXPECT_EQ(1, m_pChain->GetPlugInCount());
}

TEST_F(NivoChainTest, TheTrackRunsItsChainBeforeTheInstrumentAndSavesIt)
{
    ASSERT_EQ(S_OK, m_pChain->CreatePlugIn(0, kT, MVTEST_TRANSPOSE_NAME));
    // A note on the timeline reaches the instrument's queue transposed.
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(1, 0, &pPattern));
    ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(240);
    note.note.bKey = 60;
    note.note.bVelocity = 100;
    note.note.dwDuration = 120;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    instance.SetEnd(1920);
    instance.SetStart(0);
    CTimeline* pTimeline = m_pTrack->GetTimeline();
    ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    TrackRenderContext context;
    context.bArrangementPlaying = TRUE;
    // The track is started before its first window is rendered, with the same context.
    ASSERT_EQ(S_OK, m_pTrack->OnStart(0, context));
    CTrackRenderer* pRenderer = m_pTrack->GetRenderer();
    // The window from 0 to 480 contains the note at 240. Its key 60 leaves the chain as 72, and
    // the renderer's output queue holds what the chain passed on.
    ASSERT_EQ(0, pRenderer->RenderWindow(0, 480, context));
    EXPECT_EQ((std::vector<int>{72}), CQueuePair::Keys(pRenderer->GetOutputQueue()));

    // The track chunk carries the chain; a track read from it runs the same plug-in.
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ASSERT_EQ(S_OK, m_pTrack->AsPersistStreamInit()->Save(pStream, TRUE));
    const std::vector<BYTE> saved = StreamBytes(pStream);
    pStream->Release();
    CTrack* pLoaded = nullptr;
    const CLSID synthless = CLSID_SynthlessTrack;
    // Made with the synthless class and an empty chain, so the plug-in found after loading can
    // only come from the chunk.
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &synthless, u"", &pLoaded)));
    IStream* pIn = StreamOf(saved);
    ASSERT_EQ(S_OK, pLoaded->AsPersistStreamInit()->Load(pIn));
    pIn->Release();
    CNivoChain* pChain = CNivoChain::FromInterface(pLoaded->GetNivoChain());
    ASSERT_EQ(1, pChain->GetPlugInCount());
    EXPECT_EQ(kT, pChain->GetPlugInClassId(0));
    // This track was never added to the document, so the test has to delete it; otherwise its
    // effect would still be counted in TearDown.
    CTrack::Delete(&pLoaded);
}
} // namespace
