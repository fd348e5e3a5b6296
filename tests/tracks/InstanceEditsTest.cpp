// The track's instance edits and the compound steps that hold the list locks: labels, invalid
// results, the active instance, groove slots, retargeted automation, and a reader that only
// tries the read locks never seeing a list half changed.

#include "EditFixture.h"

#include "CGroovePaneList.h"
#include "CTimelineWriteLock.h"
#include "CUndoGroovePaneEditMultiStep.h"
#include "CUndoInsertPatInstStep.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CUndoTrackEditMultiStep.h"
#include "CPatternUsersLock.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
    using InstanceEditsTest = EditFixture;

    // Returns the start ticks in the order the timeline iterates them, so the expected vectors
    // below check the order of the list as well as the positions. It takes no lock, which suits
    // tests where no other thread edits the track.
    std::vector<LONG> Starts(CTrack* pTrack)
    {
        std::vector<LONG> starts;
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
            starts.push_back(instance.GetStart());
        return starts;
    }

    // A step that notes, while it is undone or redone, which lists are write-locked.
    class CLockProbeStep : public CUndoStep
    {
    public:
        // The locks are borrowed, not owned: the tracks whose lists they guard must outlive the
        // step.
        explicit CLockProbeStep(std::vector<CSpinRWLock*> locks) : m_locks(std::move(locks)) {}
        HRESULT Do() override { return S_OK; }
        HRESULT Undo() override { return Probe(); }
        HRESULT Redo() override { return Probe(); }
        // The number of listed locks that were write-locked during the latest Undo or Redo. The
        // test reads it afterwards, because the probe itself reports S_OK whatever it finds.
        int m_nLockedSeen = 0;

    private:
        HRESULT Probe()
        {
            // Starting again from zero makes each count stand alone: an Undo and then a Redo that
            // each see four locked lists give 4 and 4, not 4 and 8.
            m_nLockedSeen = 0;
            for (CSpinRWLock* pLock : m_locks)
                m_nLockedSeen += pLock->IsWriter() ? 1 : 0;
            return S_OK;
        }
        std::vector<CSpinRWLock*> m_locks;
    };
}

// Walks one instance through a trim, a transpose and a move. Later expectations build on the state
// earlier edits leave, so inserting or reordering an edit changes the numbers further down.
TEST_F(InstanceEditsTest, ChangesAreLabelledByWhatChangedAndUndoToTheSameState)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Hook");
    const LONG lId = Place(pTrack, pPattern, 0);
    Place(pTrack, pPattern, 1920);

    CInstanceChange change;
    // Setting the start trims the front and keeps the end: the instance goes from 0..960 to
    // 480..960. Setting moveTo instead shifts both ends together.
    change.start = 480;
    change.transpose = 5;
    ASSERT_EQ(S_OK, pTrack->EditPatternInstance(lId, change, TRUE, nullptr));
    // Two fields change at once, the start and the transpose, so the label is the general one.
    // Changes of a single field get a label of their own further down.
    EXPECT_EQ(CString(u"Change Pattern Attributes"), LastLabel());
    EXPECT_EQ((std::vector<LONG>{480, 1920}), Starts(pTrack));
    EXPECT_EQ(5, pTrack->FindPatternInstance(lId)->GetTranspose());
    EXPECT_TRUE(pTrack->GetTimeline()->IsConsistent());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<LONG>{0, 1920}), Starts(pTrack));
    EXPECT_EQ(0, pTrack->FindPatternInstance(lId)->GetTranspose());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ((std::vector<LONG>{480, 1920}), Starts(pTrack));

    // One change names the command.
    CInstanceChange transpose;
    transpose.transpose = -3;
    ASSERT_EQ(S_OK, pTrack->EditPatternInstance(lId, transpose, TRUE, nullptr));
    EXPECT_EQ(CString(u"Set Pattern Transpose to -3"), LastLabel());
    CInstanceChange move;
    move.moveTo = 960;
    ASSERT_EQ(S_OK, pTrack->EditPatternInstance(lId, move, TRUE, nullptr));
    EXPECT_EQ(CString(u"Move pattern"), LastLabel());

    // An end before the start, no change and absent IDs change nothing.
    const int nCommands = HistoryCount();
    CInstanceChange backwards;
    // By now the instance lies at 960..1440, so an end of 100 falls before its start.
    backwards.end = 100;
    EXPECT_EQ(E_INVALIDARG, pTrack->EditPatternInstance(lId, backwards, TRUE, nullptr));
    // A change with no field set is refused as invalid, not accepted as an edit that does nothing,
    // so no empty command reaches the history.
    EXPECT_EQ(E_INVALIDARG, pTrack->EditPatternInstance(lId, CInstanceChange(), TRUE, nullptr));
    EXPECT_EQ(E_INVALIDARG, pTrack->EditPatternInstance(-1, move, TRUE, nullptr));
    // The two kinds of bad ID get different codes: -1 is an invalid argument, while a possible ID
    // that the track does not hold is E_UNEXPECTED. The test relies on lId + 1 not being the ID of
    // the second instance.
    EXPECT_EQ(E_UNEXPECTED, pTrack->EditPatternInstance(lId + 1, move, TRUE, nullptr));
    EXPECT_EQ(nCommands, HistoryCount());
    EXPECT_EQ((std::vector<LONG>{960, 1920}), Starts(pTrack));
    // The length is still 480, what the trim left of 960: the move kept it and the refused edits
    // did not touch the end.
    EXPECT_EQ(480, pTrack->FindPatternInstance(lId)->GetEnd() - pTrack->FindPatternInstance(lId)->GetStart());
    // The refusals must not leave a command open either; the history count alone would not show
    // that.
    EXPECT_FALSE(CMvCommand::IsOpen());
}

// A single Undo has to bring back both the instance and its active state. If clearing the active
// instance were a separate command, the first Undo would restore just one of the two.
TEST_F(InstanceEditsTest, RemovingTheActiveInstanceClearsItInTheSameStep)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Hook");
    const LONG lId = Place(pTrack, pPattern, 0);
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lId, nullptr));
    ASSERT_EQ(S_OK, pTrack->RemovePatternInstance(lId, TRUE, nullptr));
    EXPECT_EQ(CString(u"Remove Pattern Hook from Track 1"), LastLabel());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternInstanceId());
    EXPECT_TRUE(pTrack->GetTimeline()->empty());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(lId, m_pDoc->GetActivePatternInstanceId());
    EXPECT_EQ(1u, pTrack->GetTimeline()->size());
    EXPECT_EQ(E_UNEXPECTED, pTrack->RemovePatternInstance(lId + 1, TRUE, nullptr));

    // The insert step: undoing the insert of the active instance leaves none active; redo
    // makes it active again; another instance's undo leaves the active one alone.
    CPatternInstance added(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(added, TRUE, nullptr));
    EXPECT_EQ(CString(u"Add Pattern Hook to Track 1"), LastLabel());
    // The ID is read from the local object after the add, and the test counts on it being the ID
    // of the instance on the timeline.
    const LONG lAdded = static_cast<LONG>(added.GetInstanceId());
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lAdded, nullptr));
    // This undoes the add, not the activation before it: SetActivePatternInstance with a null
    // second argument leaves no command in the history. Had it left one, this Undo would make lId
    // active again instead of giving -1.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(lAdded, m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lId, nullptr));
    // Undoes the same insert as before, but now lId is active, so the step must compare IDs before
    // it clears anything.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(lId, m_pDoc->GetActivePatternInstanceId());
}

// The timeline's first active instance is the one last marked through the track (the first one
// placed until another is): its mark survives edits of it and of others and the undo of its
// removal, and goes with its removal.
TEST_F(InstanceEditsTest, TheFirstActiveInstanceIsTheOneLastMarkedWhileItIsOnTheTimeline)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Hook");
    EXPECT_EQ(-1, pTrack->GetTimelineFirstActive()) << "an empty timeline";
    const LONG lFirst = Place(pTrack, pPattern, 0);
    const LONG lSecond = Place(pTrack, pPattern, 480);
    const LONG lThird = Place(pTrack, pPattern, 1920);
    CInstanceChange move;
    move.moveTo = 3840;
    struct Step
    {
        const char* what;
        std::function<HRESULT()> act;
        LONG lExpected;
    };
    // The rows run in order and each starts from the state the previous one left. The lambdas
    // capture by reference, and one of them changes the shared move from 3840 to 7680, so rows
    // cannot be reordered or run alone.
    const Step steps[] = {
        {"the first one placed", [] { return S_OK; }, lFirst},
        {"marked without being selected", [&] { pTrack->SelectInstance(lThird, FALSE); return S_OK; }, lThird},
        {"an id the track lacks leaves the mark", [&] { pTrack->SelectInstance(lThird + 100, TRUE); return S_OK; }, lThird},
        {"another one removed", [&] { return pTrack->RemovePatternInstance(lFirst, TRUE, nullptr); }, lThird},
        {"another one moved", [&] { return pTrack->EditPatternInstance(lSecond, move, TRUE, nullptr); }, lThird},
        {"the marked one moved past it", [&] { move.moveTo = 7680; return pTrack->EditPatternInstance(lThird, move, TRUE, nullptr); }, lThird},
        {"the marked one removed", [&] { return pTrack->RemovePatternInstance(lThird, TRUE, nullptr); }, -1},
        {"its removal undone", [] { return Undo(); }, lThird},
        {"the other one marked and selected", [&] { pTrack->SelectInstance(lSecond, TRUE); return S_OK; }, lSecond},
    };
    // The assertion on the action's own result comes first, so a failed edit is not mistaken for a
    // mark that stayed where it was. After the removal of the marked instance the answer is -1
    // although lSecond is still placed: no neighbour inherits the mark.
    for (const Step& step : steps)
    {
        ASSERT_EQ(S_OK, step.act()) << step.what;
        EXPECT_EQ(step.lExpected, pTrack->GetTimelineFirstActive()) << step.what;
    }
    // The mark and the selection are separate: SelectInstance moved the mark in both calls, but
    // selected just the instance that was passed TRUE.
    EXPECT_TRUE(pTrack->FindPatternInstance(lSecond)->IsSelected());
    EXPECT_FALSE(pTrack->FindPatternInstance(lThird)->IsSelected());
}

// Pattern A has ID 0 and pattern B has ID 1, so the pattern ID found in slot 3 tells which of the
// two instances holds it.
TEST_F(InstanceEditsTest, AGrooveInstanceReplacesWhatItsSlotHeld)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pA = AddPattern(0, 960, {0}, PATTERN_MIDI, u"A");
    CPattern* pB = AddPattern(1, 960, {0}, PATTERN_MIDI, u"B");
    CPatternInstanceGroove first(pA);
    first.SetSlot(3);
    ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(first, TRUE, nullptr));
    CPatternInstanceGroove other(pA);
    // An instance in another slot shows that the replacement goes by slot, not by pattern: it uses
    // pattern A like the one replaced, and has to stay.
    other.SetSlot(4);
    ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(other, TRUE, nullptr));
    CPatternInstanceGroove second(pB);
    second.SetSlot(3);
    ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(second, TRUE, nullptr));
    EXPECT_EQ(CString(u"Add Pattern B to Track 1, Groove 3 in Vuvado Viroru"), LastLabel());
    // Three instances were added and two remain, A in slot 4 and B in slot 3. Replacing is one
    // command, so one Undo takes B out and puts A back, and the size stays 2.
    ASSERT_EQ(2u, pTrack->GetGroovePane()->size());
    EXPECT_EQ(1, pTrack->GetGrooveInstanceInSlot(3)->GetPatternId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(0, pTrack->GetGrooveInstanceInSlot(3)->GetPatternId());
    EXPECT_EQ(2u, pTrack->GetGroovePane()->size());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_EQ(1, pTrack->GetGrooveInstanceInSlot(3)->GetPatternId());

    // A change of a groove instance, and its removal.
    CInstanceChange change;
    change.channel = 2;
    const LONG lSecond = static_cast<LONG>(second.GetInstanceId());
    ASSERT_EQ(S_OK, pTrack->EditInstance(lSecond, change, TRUE, nullptr));
    EXPECT_EQ(CString(u"Change Pattern MIDI Channel"), LastLabel());
    EXPECT_EQ(2, pTrack->FindGrooveInstance(lSecond)->GetChannel());
    ASSERT_EQ(S_OK, pTrack->RemoveGrooveInstance(lSecond, TRUE, nullptr));
    // Removing B leaves the slot empty. The A that B replaced comes back by undoing the
    // replacement, not by removing B.
    EXPECT_EQ(nullptr, pTrack->GetGrooveInstanceInSlot(3));
    CPatternInstanceGroove* pEmpty = reinterpret_cast<CPatternInstanceGroove*>(1);
    // An empty slot answers 1, which is S_FALSE and passes SUCCEEDED, so a caller must compare
    // with S_OK before using the pointer. The pointer starts as a non-null marker that must not be
    // dereferenced.
    EXPECT_EQ(1, pTrack->GetGrooveInstanceInSlotChecked(3, &pEmpty));
    EXPECT_EQ(E_POINTER, pTrack->GetGrooveInstanceInSlotChecked(3, nullptr));
}

// Three instances of pattern 0 are retargeted in one command. The two of full length end up
// sharing one new pattern, and the shortened one gets another.
TEST_F(InstanceEditsTest, AutomationMovedInOneGestureSharesOneNewPattern)
{
    CTrack* pTarget = AddTrack(u"2");
    CPattern* pAutomation = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Sweep");
    const LONG lFirst = Place(pTarget, pAutomation, 0);
    const LONG lSecond = Place(pTarget, pAutomation, 1920);
    CPatternInstance shifted(pAutomation);
    // The end is set before the move, while the instance still starts at 0: it becomes 0..480,
    // half the pattern's length, and the move then takes it to 3840..4320.
    ASSERT_EQ(S_OK, shifted.SetEnd(480));
    ASSERT_EQ(S_OK, shifted.MoveTo(3840));
    ASSERT_EQ(S_OK, pTarget->AddPatternInstance(shifted, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lFirst, nullptr));

    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, CString(u"Move"), 3));
    auto* pMulti = new CUndoTrackEditMultiStep(pTarget);
    // Carries the result of one call to the next: the second full-length instance finds the
    // pattern made for the first. A fresh table for each call would lose the sharing.
    std::map<short, short> table;
    LONG lNew1 = -1, lNew2 = -1, lNew3 = -1;
    {
        // The caller takes the write lock around all three calls, so no reader gets in between
        // them. The block ends it before the command is submitted.
        CTimelineWriteLock lock(pTarget);
        ASSERT_EQ(S_OK, pTarget->RetargetMovedAutomation(lFirst, &table, pMulti, &lNew1));
        ASSERT_EQ(S_OK, pTarget->RetargetMovedAutomation(lSecond, &table, pMulti, &lNew2));
        ASSERT_EQ(S_OK, pTarget->RetargetMovedAutomation(static_cast<LONG>(shifted.GetInstanceId()), &table, pMulti, &lNew3));
    }
    // The command takes over the step here; the test does not delete it.
    ASSERT_EQ(S_OK, pCommand->AddSubCommand(pMulti));
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));
    const short nShared = pTarget->FindPatternInstance(lNew1)->GetPatternId();
    // Pattern 0 is the original, so an ID other than 0 means the instance really was given a new
    // pattern.
    EXPECT_NE(0, nShared);
    EXPECT_EQ(nShared, pTarget->FindPatternInstance(lNew2)->GetPatternId());
    // A shortened instance takes a pattern of its own.
    const short nOwn = pTarget->FindPatternInstance(lNew3)->GetPatternId();
    EXPECT_NE(nShared, nOwn);
    EXPECT_NE(0, nOwn);
    // The original, the shared copy and the shortened instance's own copy make three. One Undo
    // removes both copies and leaves 1.
    EXPECT_EQ(3, m_pDoc->GetPatternCount());
    // The active instance moved to the new one.
    EXPECT_EQ(lNew1, m_pDoc->GetActivePatternInstanceId());
    EXPECT_EQ(E_UNEXPECTED, pTarget->RetargetMovedAutomation(lNew1, &table, nullptr, &lNew2));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(1, m_pDoc->GetPatternCount());
    EXPECT_EQ(lFirst, m_pDoc->GetActivePatternInstanceId());
    EXPECT_NE(nullptr, pTarget->FindPatternInstance(lSecond));
}

TEST_F(InstanceEditsTest, AMultiTrackStepLocksEveryListThatPlaysThePattern)
{
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Shared");
    std::vector<CTrack*> tracks;
    for (int i = 0; i < 3; ++i)
    {
        tracks.push_back(AddTrack(u"t"));
        Place(tracks.back(), pPattern, 0);
    }
    CTrack* pOther = AddTrack(u"other");
    CPatternInstanceGroove cell(pPattern);
    cell.SetSlot(1);
    ASSERT_EQ(S_OK, pOther->AddGrooveInstance(cell, FALSE, nullptr));

    // The step finds the lists by itself from pattern ID 0: three timelines and one groove pane.
    // The instances must therefore be placed before this line.
    CUndoMultiTrackEditMultiStep step(m_pDoc, 0);
    EXPECT_EQ(3u, step.GetTimelineTracks().size());
    EXPECT_EQ(1u, step.GetGroovePaneTracks().size());
    std::vector<CSpinRWLock*> locks;
    for (CTrack* pTrack : tracks)
        locks.push_back(&pTrack->GetTimeline()->GetLock());
    // The order matters to the checks below: indexes 0 to 3 are the lists that play the pattern,
    // and index 4 is the empty timeline of the track that plays it just in its groove pane. That
    // last one must stay unlocked, so four of five is the right count.
    locks.push_back(&pOther->GetGroovePane()->GetLock());
    locks.push_back(&pOther->GetTimeline()->GetLock());
    auto* pProbe = new CLockProbeStep(locks);
    ASSERT_EQ(S_OK, step.AddStep(pProbe));
    ASSERT_EQ(S_OK, step.Undo());
    EXPECT_EQ(4, pProbe->m_nLockedSeen);
    for (CSpinRWLock* pLock : locks)
    {
        EXPECT_FALSE(pLock->IsWriter());
        // Taking the read lock proves that the list is free again after the Undo. It has to be
        // given back at once, as the Redo below needs the same lists for writing.
        ASSERT_TRUE(pLock->TryLockRead());
        pLock->UnlockRead();
    }
    ASSERT_EQ(S_OK, step.Redo());
    EXPECT_EQ(4, pProbe->m_nLockedSeen);
    // The scoped lock of a pattern's users takes the same lists.
    CPatternUsersLock users(m_pDoc, 0);
    // This lock is held to the end of the test. Being declared after the step, it is released
    // before the step is destroyed.
    EXPECT_EQ(4, users.GetLockCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(locks[i]->IsWriter());
    EXPECT_FALSE(locks[4]->IsWriter());
}

TEST_F(InstanceEditsTest, AReaderTryingTheReadLocksNeverSeesAListBetweenStates)
{
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Shared");
    std::vector<CTrack*> tracks;
    std::vector<LONG> ids;
    for (int i = 0; i < 3; ++i)
    {
        tracks.push_back(AddTrack(u"t"));
        ids.push_back(Place(tracks.back(), pPattern, 0));
        Place(tracks.back(), pPattern, 7680);
    }
    // The reader: every list it can read holds both instances, and all three lists show the
    // moved instance at the same start (all before or all after an edit of all three).
    std::atomic<bool> bDone{false};
    // Tells the reader when to compare the lists with each other. During the single-track edits
    // they differ rightly, for example 960 on one track and 0 on the others, so only the sizes are
    // checked then.
    std::atomic<bool> bAcrossLists{false};
    std::atomic<int> nReads{0};
    // The reader counts what it finds and the test's own thread asserts on the total after the
    // join.
    std::atomic<int> nTorn{0};
    std::thread reader([&] {
        while (!bDone)
        {
            std::vector<CSpinRWLock*> held;
            for (CTrack* pTrack : tracks)
            {
                CSpinRWLock& lock = pTrack->GetTimeline()->GetLock();
                // The reader gives up on the first list it cannot get instead of waiting while it
                // holds others. Waiting here could deadlock with a writer that needs several of
                // the same lists.
                if (!lock.TryLockRead())
                    break;
                held.push_back(&lock);
            }
            // Only a round that got all three read locks is checked and counted. With fewer, a
            // writer may be between two lists, and comparing them would prove nothing.
            if (held.size() == tracks.size())
            {
                // Collects the start of the first instance of each list, so more than one value
                // means the lists disagree. The moved instance goes no further than 1920 and the
                // other sits at 7680, so index 0 stays the moved one.
                std::set<LONG> firstStarts;
                for (CTrack* pTrack : tracks)
                {
                    CTimeline* pTimeline = pTrack->GetTimeline();
                    if (pTimeline->size() != 2)
                        ++nTorn;
                    else
                        firstStarts.insert((*pTimeline)[0].GetStart());
                }
                // The flag is read while the locks are still held. If one list shows a
                // single-track edit, the Undo that takes it back cannot get its write lock yet, so
                // the flag cannot have been set.
                if (bAcrossLists && firstStarts.size() > 1)
                    ++nTorn;
                ++nReads;
            }
            // Runs after incomplete rounds too, since the locks taken before the failed try must
            // also be given back or the writers would be stuck.
            for (CSpinRWLock* pLock : held)
                pLock->UnlockRead();
        }
    });

    // Single-track edits: each removes and inserts under the timeline's lock.
    for (int i = 0; i < 100; ++i)
    {
        CInstanceChange change;
        change.moveTo = (i % 2) ? 0 : 960;
        ASSERT_EQ(S_OK, tracks[i % 3]->EditPatternInstance(ids[i % 3], change, TRUE, nullptr));
        ASSERT_EQ(S_OK, Undo());
        ASSERT_EQ(S_OK, Redo());
        // Each round ends undone, so all three instances are back at 0 when the comparison across
        // lists is switched on.
        ASSERT_EQ(S_OK, Undo());
    }
    // A multi-track step moving all three (made under the lock of the pattern's users), then
    // undone and redone: the three lists change together.
    bAcrossLists = true;
    CUndoMultiTrackEditMultiStep step(m_pDoc, 0);
    {
        // Covers the making of all three moves, so the reader cannot see one list at 1920 and
        // another at 0. It is released before the loop, where the step takes the locks itself.
        CPatternUsersLock users(m_pDoc, 0);
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto* pTrackStep = new CUndoTrackEditMultiStep(tracks[i]);
            CInstanceChange change;
            change.moveTo = 1920;
            // Makes the edit at once and records it in the given step instead of opening a
            // command, which lets three tracks' edits go into one multi-track step.
            ASSERT_EQ(S_OK, tracks[i]->EditPatternInstanceStep(ids[i], change, pTrackStep));
            ASSERT_EQ(S_OK, step.AddStep(pTrackStep));
        }
    }
    // The moves are already made, so the loop starts with Undo: 1920 to 0 and back to 1920, 200
    // times.
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(S_OK, step.Undo());
        ASSERT_EQ(S_OK, step.Redo());
    }
    // Let the reader see the last state.
    const int nSeen = nReads.load();
    // Writing has stopped, so the reader's tries now succeed and this wait ends after ten more
    // complete rounds.
    while (nReads.load() < nSeen + 10)
        std::this_thread::yield();
    // Must come before the join, because the reader loops until it sees the flag.
    bDone = true;
    reader.join();
    // Without this check a reader that never got all three locks would pass with no torn reads.
    EXPECT_GT(nReads.load(), 0);
    EXPECT_EQ(0, nTorn.load());
}

TEST_F(InstanceEditsTest, CopiedAutomationAddressesTheSameParametersOnTheTargetTrack)
{
    // Two plug-in classes: the source track holds X then Y and a Z the target lacks, the target
    // holds Y then X, so X's parameters sit in other handle blocks on the two tracks.
    const GUID kX = {0x0A11CE01, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID kY = {0x0A11CE02, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID kZ = {0x0A11CE03, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Registers a block of four float parameters for one plug-in instance and returns its first
    // handle. Each call has its own tag and so its own instance GUID: X is tag 1 on the source and
    // 5 on the target. A match between tracks can therefore rest on the class alone.
    auto addSource = [](CTrack* pTrack, REFGUID clsid, DWORD dwInstanceTag) {
        GUID instance = {0xB0B0B000 + dwInstanceTag, 0x3, 0x4, {8, 7, 6, 5, 4, 3, 2, 1}};
        DWORD dwFirst = 0;
        EXPECT_EQ(S_OK, pTrack->GetParamView()->GetParamHandle(clsid, instance, 4, &dwFirst));
        MP_PARAMINFO info = {};
        info.mpType = MPT_FLOAT;
        info.mpdMaxValue = 1.0f;
        for (DWORD i = 0; i < 4; ++i)
            EXPECT_EQ(S_OK, pTrack->GetParamView()->AddParam(dwFirst + i, info, 0.0f, TRUE));
        return dwFirst;
    };
    CTrack* pSource = AddTrack(u"1");
    CTrack* pTarget = AddTrack(u"2");
    const DWORD dwSourceX = addSource(pSource, kX, 1);
    const DWORD dwSourceY = addSource(pSource, kY, 2);
    const DWORD dwSourceZ = addSource(pSource, kZ, 3);
    const DWORD dwTargetY = addSource(pTarget, kY, 4);
    const DWORD dwTargetX = addSource(pTarget, kX, 5);
    // If both tracks gave X the same handles, the test would pass even when nothing was
    // retargeted.
    ASSERT_NE(dwSourceX, dwTargetX);

    // The track's own output parameters (block 0) are the same on every track.
    DWORD dwOwn = 0;
    ASSERT_EQ(S_OK, pSource->GetParamView()->FindSource(GUID_TrackOutputsSource, GUID_NULL, 1, &dwOwn));
    ASSERT_TRUE(pTarget->GetParamView()->HasParam(dwOwn));
    auto automation = [](LONG lTick, DWORD dwHandle) {
        CNivoEvent event(NIVO_AUTOMATION);
        event.SetTime(lTick);
        event.automation.lParam = static_cast<LONG>(dwHandle);
        event.automation.fValue = 0.5f;
        return event;
    };
    CPattern* pSweep = AddPattern(0, 960, {}, PATTERN_MIDI, u"Sweep");
    // One event for each outcome: X and Y at an offset within their blocks (2 and 1), to show that
    // the offset is kept, then Z, which has no counterpart, and the track's own parameter.
    const std::vector<CNivoEvent> events = {automation(0, dwSourceX + 2), automation(120, dwSourceY + 1),
                                            automation(240, dwSourceZ), automation(360, dwOwn)};
    for (const CNivoEvent& event : events)
        ASSERT_EQ(S_OK, pSweep->InsertEvent(event, FALSE, nullptr, FALSE, nullptr));
    Place(pSource, pSweep, 0);
    const LONG lCopied = Place(pTarget, pSweep, 0);

    CMvCommand* pCommand = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pDoc, CString(u"Copy"), 3));
    auto* pMulti = new CUndoTrackEditMultiStep(pTarget);
    std::map<short, short> table;
    LONG lNew = -1;
    {
        CTimelineWriteLock lock(pTarget);
        ASSERT_EQ(S_OK, pTarget->RetargetCopiedAutomation(lCopied, &table, pMulti, &lNew));
    }
    ASSERT_EQ(S_OK, pCommand->AddSubCommand(pMulti));
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));

    CPattern* pNew = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(pTarget->FindPatternInstance(lNew)->GetPatternId(), &pNew));
    // The source track still plays the sweep, so the copy must get a pattern of its own rather
    // than have the shared one rewritten.
    ASSERT_NE(pSweep, pNew);
    std::vector<std::pair<LONG, DWORD>> retargeted;
    for (int i = 0; i < pNew->GetEventCount(); ++i)
    {
        CNivoEvent event;
        ASSERT_EQ(S_OK, pNew->Get(i, &event));
        // The cast makes a temporary, so emplace_back does not bind a reference to the packed
        // field.
        retargeted.emplace_back(event.GetTime(), static_cast<DWORD>(event.automation.lParam));
    }
    // X's and Y's parameters follow into the target's blocks, Z's event is left out, the
    // track's own parameter stays.
    EXPECT_EQ((std::vector<std::pair<LONG, DWORD>>{{0, dwTargetX + 2}, {120, dwTargetY + 1}, {360, dwOwn}}), retargeted);
    // The source pattern is untouched.
    EXPECT_EQ(4, pSweep->GetEventCount());
    CNivoEvent first;
    ASSERT_EQ(S_OK, pSweep->Get(0, &first));
    const LONG lFirstParam = first.automation.lParam;   // a packed field: read through a copy
    EXPECT_EQ(static_cast<LONG>(dwSourceX + 2), lFirstParam);
}
