/*
 * Checks the life of an undoable command and what its replay does to the document and engine. Open
 * takes the one program-wide slot, model calls given the command record their steps in it, and
 * Submit frees the slot and puts the command in a history, where Undo and Redo replay it. Engine
 * refreshes are observed through the transport's disk reader kicks, and topology changes through
 * the document's invalidation count. The tests use the fixture's own history, except the last,
 * whose map edits go to the program's.
 */
#include "CCommandHistory.h"
#include "IBus.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoInsertStep.h"
#include "CUndoVector.h"
#include "InstrumentClassIds.h"
#include "UndoRecord.h"

#include <gtest/gtest.h>

namespace
{
    class MvCommandTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            m_history.SetDepth(16);
        }
        void TearDown() override
        {
            // The history goes first: its commands hold steps on the document, which is released
            // next.
            m_history.Clear();
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
        }

        // Opens, adds one track and submits; the command stays in the history.
        CMvCommand* AddTrackCommand(int nHint)
        {
            CMvCommand* pCommand = nullptr;
            EXPECT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, CString(u"Add Track"), nHint));
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
            // Passing the command is what makes the document record the step; with null the track
            // would be added without undo.
            EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, pCommand));
            // From here the command belongs to the history: callers may look at the returned
            // pointer but must not delete it.
            EXPECT_EQ(S_OK, pCommand->Submit(&m_history));
            return pCommand;
        }

        CMidiDoc* m_pDoc = nullptr;
        CCommandHistory m_history;
    };
}

TEST_F(MvCommandTest, OnlyOneCommandIsOpenAtATime)
{
    CMvCommand* pFirst = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pFirst, m_pDoc, CString(u"One"), 0));
    EXPECT_TRUE(CMvCommand::IsOpen());
    // A non-null dummy, never dereferenced, shows that a failed Open sets the caller's pointer to
    // null.
    CMvCommand* pSecond = reinterpret_cast<CMvCommand*>(0x1);
    EXPECT_EQ(E_FAIL, CMvCommand::Open(&pSecond, m_pDoc, CString(u"Two"), 0));
    EXPECT_EQ(nullptr, pSecond);
    // The null pointer is reported even though a command is open, so the argument check comes
    // before the check of the slot.
    EXPECT_EQ(E_INVALIDARG, CMvCommand::Open(nullptr, m_pDoc, CString(u"Three"), 0));
    EXPECT_EQ(S_OK, pFirst->CancelAndDelete());
    EXPECT_FALSE(CMvCommand::IsOpen());
    ASSERT_EQ(S_OK, CMvCommand::Open(&pSecond, m_pDoc, CString(u"Two"), 0));
    // Cancel frees the slot but leaves the object to the caller, hence the delete below;
    // CancelAndDelete does both.
    pSecond->Cancel();
    EXPECT_FALSE(CMvCommand::IsOpen());
    delete pSecond;
}

TEST_F(MvCommandTest, SubmitWithoutAnOpenCommandDoesNothing)
{
    CMvCommand* pCommand = AddTrackCommand(0x8);
    int nCount = 0;
    m_history.GetCount(&nCount);
    EXPECT_EQ(1, nCount);
    // The command was already submitted by the helper, so a second Submit returns S_FALSE and must
    // not enter it in the history twice.
    EXPECT_EQ(S_FALSE, pCommand->Submit(&m_history));
    m_history.GetCount(&nCount);
    EXPECT_EQ(1, nCount);
}

TEST_F(MvCommandTest, SubmittingAnotherCommandLeavesTheOpenOneOpen)
{
    CMvCommand* pOpen = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, m_pDoc, CString(u"Open"), 0));
    // Built with the constructor and not through Open, so it never holds the slot; submitting it
    // must not free the slot for the command that does.
    CMvCommand* pOther = new CMvCommand(m_pDoc, u"Other", 0, 0, 0, 0, 0);
    EXPECT_EQ(S_OK, pOther->Submit(&m_history));
    EXPECT_EQ(pOpen, CMvCommand::GetOpenCommand());
    pOpen->CancelAndDelete();
}

TEST_F(MvCommandTest, EngineIsRefreshedOnlyForTheEngineHints)
{
    struct Case
    {
        int hint;
        bool kicks;
    };
    // Hints 0x8 and 0x1000 refresh the engine, 0x100 and 0x2 do not. The commands pile up in the
    // history, but Redo closes each round, so the next one starts with its predecessors applied.
    for (Case c : {Case{0x100, false}, Case{0x8, true}, Case{0x1000, true}, Case{0x2, false}})
    {
        CMvCommand* pCommand = AddTrackCommand(c.hint);
        // Read after the submit, so a refresh caused by submitting is not counted; the undo must
        // add exactly one.
        LONG lBefore = GetTransport()->GetDiskReaderKicks();
        ASSERT_EQ(S_OK, m_history.Undo());
        EXPECT_EQ(c.kicks ? lBefore + 1 : lBefore, GetTransport()->GetDiskReaderKicks()) << std::hex << c.hint;
        lBefore = GetTransport()->GetDiskReaderKicks();
        ASSERT_EQ(S_OK, m_history.Redo());
        EXPECT_EQ(c.kicks ? lBefore + 1 : lBefore, GetTransport()->GetDiskReaderKicks()) << std::hex << c.hint;
        (void)pCommand;
    }
}

TEST_F(MvCommandTest, ThreeTrackChangesReplayedMarkTheTopologyOnce)
{
    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, CString(u"Add Tracks"), 0x8));
    for (int i = 0; i < 3; ++i)
    {
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
        ASSERT_EQ(S_OK, m_pDoc->AddTrack(pTrack, pCommand));
    }
    // Three steps, one command: a single Undo below removes the three tracks.
    ASSERT_EQ(S_OK, pCommand->Submit(&m_history));
    // The rebuild takes up the change.
    m_pDoc->ClearTopologyDirty();
    // Taken after the submit, so the invalidations from adding the tracks are left out.
    LONG lBefore = m_pDoc->GetTopologyInvalidationCount();
    ASSERT_EQ(S_OK, m_history.Undo());
    EXPECT_EQ(0, m_pDoc->GetTrackCount());
    EXPECT_EQ(lBefore + 1, m_pDoc->GetTopologyInvalidationCount());
    EXPECT_TRUE(m_pDoc->IsTopologyDirty());

    // The flag is cleared again before the redo. The counter is not reset, so + 2 below means one
    // invalidation for the undo and one for the redo.
    m_pDoc->ClearTopologyDirty();
    ASSERT_EQ(S_OK, m_history.Redo());
    EXPECT_EQ(3, m_pDoc->GetTrackCount());
    EXPECT_EQ(lBefore + 2, m_pDoc->GetTopologyInvalidationCount());
}

TEST_F(MvCommandTest, AnEngineStopAndRestartIsNotDeferredByAnUndoOrRedo)
{
    // An undo or redo defers the model's invalidations to its end; a new buffer length or format
    // for the engine (an export's block, asked for by a freeze the redo renders) marks the
    // topology at once, so that the rebuild the render runs sizes the graph's allocators anew.
    m_pDoc->ClearTopologyDirty();
    {
        // While the lock lives, an ordinary invalidation returns S_FALSE and leaves the flag
        // alone; the variant that also stops the engine gets through. The lock ends with this
        // block.
        CTopologyInvalidationLock lock(m_pDoc);
        EXPECT_EQ(S_FALSE, m_pDoc->InvalidateTopology());
        EXPECT_FALSE(m_pDoc->IsTopologyDirty());
        EXPECT_EQ(S_OK, m_pDoc->InvalidateTopologyAndStop());
        EXPECT_TRUE(m_pDoc->IsTopologyDirty());
    }
    // The mark must outlast the lock, or the rebuild would not take place.
    EXPECT_TRUE(m_pDoc->IsTopologyDirty());
}

TEST_F(MvCommandTest, CommandWithoutDocumentOnlyReplaysItsSteps)
{
    CUndoVector<int> values;
    CMvCommand* pCommand = nullptr;
    // 0x1000 is a hint that refreshes the engine for a document's command, so an unchanged kick
    // count can be put down to the null document alone.
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, nullptr, CString(u"Values"), 0x1000));
    UndoRecord::Record(pCommand, new CUndoInsertStep<int, int>(&values, 0, 7));
    // Read before the submit, so the final comparison covers submit, undo and redo together.
    LONG lKicks = GetTransport()->GetDiskReaderKicks();
    ASSERT_EQ(S_OK, pCommand->Submit(&m_history));
    ASSERT_EQ(S_OK, m_history.Undo());
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(S_OK, m_history.Redo());
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(lKicks, GetTransport()->GetDiskReaderKicks());
}

TEST_F(MvCommandTest, UndoRepairsTheActiveContainer)
{
    CMvCommand* pCommand = AddTrackCommand(0x8);
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(0, &pTrack));
    // Made active without an undo record, so the command has no step that could put the old choice
    // back; the repair has to come from the undo itself.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_history.Undo());
    // The track is gone: the main bus becomes active.
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetMainBus(&pMain));
    // The removed track's ID must not stay behind as the active one: the active ID has to equal
    // the one the document considers valid, and not be -1.
    EXPECT_EQ(m_pDoc->GetValidActiveContainerId(), m_pDoc->GetActiveContainerId());
    EXPECT_NE(-1, m_pDoc->GetActiveContainerId());
    (void)pCommand;
}

TEST_F(MvCommandTest, TheDocumentsOwnMapEditsAreDocumentCommands)
{
    // Clearing tempo changes (hint 0x1100) and inserting a meter change (hint 0x1000) refresh
    // the engine after submit, as every command of the document does; a command of no document
    // would skip the document's repairs.
    CTempoMap& tempo = m_pDoc->GetSongTempoMap();
    ASSERT_EQ(S_OK, tempo.Insert(1, CTempo(1920, 9000)));
    ASSERT_EQ(S_OK, tempo.Insert(2, CTempo(3840, 6000)));
    // The two inserts above are direct edits, so counting starts after them.
    LONG lKicks = GetTransport()->GetDiskReaderKicks();
    // The range holds the change at 3840 but not the one at 1920, which the ClearFrom below
    // removes. The entry at the start of the song remains, hence a size of 1.
    ASSERT_EQ(S_OK, tempo.ClearRange(3000, 4000, TRUE, nullptr));
    // The expected count rises by one per command, so a missing refresh and a doubled one both
    // fail.
    EXPECT_EQ(++lKicks, GetTransport()->GetDiskReaderKicks());
    ASSERT_EQ(S_OK, tempo.ClearFrom(960, TRUE, nullptr));
    EXPECT_EQ(++lKicks, GetTransport()->GetDiskReaderKicks());
    EXPECT_EQ(1u, tempo.size());
    CMeterKey change(2, 3, 2, 0);
    ASSERT_EQ(S_OK, m_pDoc->GetMeterKeySigMap().InsertMeterKey(3840, &change, true, nullptr));
    EXPECT_EQ(++lKicks, GetTransport()->GetDiskReaderKicks());
    // These commands are in the program's history, which the fixture does not clear; they must go
    // before TearDown releases the document whose maps they edit.
    GetCommandHistory()->Clear();
}
