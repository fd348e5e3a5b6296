// Pattern edits: copy names, step conversions, combine and append, split, deleting patterns in
// use; each command's effect and label, then undo and redo to the same state.

#include "EditFixture.h"

#include "CCritSecPtr.h"
#include "CGroovePaneList.h"
#include "CNivoEventQueue.h"
#include "CTrackRenderer.h"

#include <atomic>
#include <set>
#include <thread>

#include <functional>
#include <tuple>

namespace
{
    // Holds the parts of one event that the undo checks compare. The duration and gate are 0 for
    // an event that is not a note, so such events compare by time and kind alone.
    struct EventState
    {
        LONG lTime;
        LONG lKind;
        DWORD dwDuration;
        BYTE bGate;
        bool operator==(const EventState&) const = default;
    };

    // A pattern copied out by value, so a snapshot taken before a command stays the same while the
    // command changes or removes the live pattern. The defaulted equality also compares the events
    // in their stored order.
    struct PatternState
    {
        short nId;
        std::u16string name;
        LONG lType;
        LONG lDuration;
        LONG lStepMult;
        std::vector<EventState> events;
        bool operator==(const PatternState&) const = default;
    };

    // Timelines and groove panes are recorded by size only. An edit that keeps those counts shows
    // in a snapshot only through the patterns or the active IDs.
    struct DocumentState
    {
        std::vector<PatternState> patterns;
        std::vector<size_t> timelineSizes;
        std::vector<size_t> paneSizes;
        short nActivePattern;
        LONG lActiveInstance;
        bool operator==(const DocumentState&) const = default;
    };

    class PatternEditsTest : public EditFixture
    {
    protected:
        // Builds a snapshot from the live document: first each pattern by ID, then two sizes for
        // each track in the track map. Equal snapshots need the same patterns and tracks visited
        // in the same order.
        DocumentState State()
        {
            DocumentState state{{}, {}, {}, m_pDoc->GetActivePatternId(), m_pDoc->GetActivePatternInstanceId()};
            for (short nId : m_pDoc->GetPatternIds())
            {
                CPattern* pPattern = nullptr;
                m_pDoc->GetPattern(nId, &pPattern);
                PatternState pattern{nId, pPattern->GetName().GetString(), pPattern->GetType(), pPattern->GetDuration(),
                                     pPattern->GetStepMult(), {}};
                // The note fields are read only after IsNote, because the other kinds of event
                // keep different data.
                for (const CNivoEvent& e : *pPattern)
                    pattern.events.push_back({e.GetTime(), e.GetKind(), e.IsNote() ? e.note.dwDuration : 0,
                                              e.IsNote() ? e.note.bGate : BYTE(0)});
                state.patterns.push_back(pattern);
            }
            for (auto& [id, pTrack] : m_pDoc->GetTrackMap())
            {
                state.timelineSizes.push_back(pTrack->GetTimeline()->size());
                state.paneSizes.push_back(pTrack->GetGroovePane()->size());
            }
            return state;
        }

        // Runs the command once, then undoes and redoes it, comparing whole snapshots. It ends in
        // the redone state, so the lines after a call check the command's result. Pointers to
        // anything the command creates should be fetched after this call. An ASSERT that fails
        // here leaves this helper only, not the calling test.
        void ExpectUndoable(const std::function<HRESULT()>& fnCommand, const char16_t* pszLabel)
        {
            const DocumentState before = State();
            ASSERT_EQ(S_OK, fnCommand());
            // The label is read before Undo and Redo run, so it is the one the command itself
            // left.
            EXPECT_EQ(CString(pszLabel), LastLabel());
            const DocumentState after = State();
            // Without this check a command that succeeds but changes nothing would pass the undo
            // and redo comparisons trivially.
            EXPECT_FALSE(before == after);
            ASSERT_EQ(S_OK, Undo());
            EXPECT_TRUE(before == State());
            ASSERT_EQ(S_OK, Redo());
            EXPECT_TRUE(after == State());
        }

        // Makes a step pattern of 3840 ticks from tuples of time, duration and flam. The checks
        // are EXPECT, not ASSERT, because ASSERT can only be used in a function that returns void.
        CPattern* StepPattern(short nId, LONG lMult, BYTE bGate, std::vector<std::tuple<LONG, DWORD, BYTE>> notes)
        {
            CPattern* pPattern = AddPattern(nId, 3840, {}, PATTERN_STEP);
            EXPECT_EQ(S_OK, pPattern->SetStepMult(lMult));
            EXPECT_EQ(S_OK, pPattern->SetStepGate(bGate));
            for (auto [lTime, dwDuration, bFlam] : notes)
            {
                CNivoEvent e = Note(lTime, dwDuration);
                // Each note gets the full gate of 240, so shortening seen in the tests comes from
                // the pattern's own step gate, bGate.
                e.note.bGate = 240;
                e.note.bFlam = bFlam;
                EXPECT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
            }
            return pPattern;
        }

        static std::vector<DWORD> NoteDurations(CPattern* pPattern)
        {
            std::vector<DWORD> durations;
            // Reads the note fields without asking for the kind, so the pattern must hold notes
            // only. The unary plus makes a temporary copy of the duration, since push_back takes a
            // reference and a packed field cannot be bound to one.
            for (const CNivoEvent& e : *pPattern)
                durations.push_back(+e.note.dwDuration);
            return durations;
        }
    };
}

// "Copy of Bass" is already taken by pattern 1, so the duplicate of pattern 0 has to move on to
// "Copy(2) of Bass". The label names the source, not the copy.
TEST_F(PatternEditsTest, CopiesTakeTheFirstFreeCopyName)
{
    AddPattern(0, 960, {0}, PATTERN_MIDI, u"Bass");
    AddPattern(1, 960, {}, PATTERN_MIDI, u"Copy of Bass");
    ExpectUndoable([&] { return m_pDoc->DuplicatePatternCommand(0, 2, TRUE, nullptr); }, u"Duplicate Pattern Bass");
    CPattern* pCopy = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(2, &pCopy));
    EXPECT_EQ(CString(u"Copy(2) of Bass"), pCopy->GetName());
    EXPECT_EQ(1, pCopy->GetEventCount());
    // Pattern 2 exists again after the redo, so its ID is refused as a target. The next call fails
    // for the other reason: there is no pattern 9 to copy.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->DuplicatePatternCommand(0, 2, TRUE, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->DuplicatePatternCommand(9, 3, TRUE, nullptr));
}

// Normalizing turns a step pattern into a MIDI pattern whose note times and lengths already
// contain the effect of multiplier, gate and flam.
TEST_F(PatternEditsTest, NormalizingAStepPatternMakesItsGatesAndFlamsPlain)
{
    // Multiplier 8, gate 240: a note of 480 keeps 480; with gate 120 it becomes 360.
    CPattern* pFull = StepPattern(0, 8, 240, {{0, 480, 0}});
    ExpectUndoable([&] { return m_pDoc->NormalizePatterns(0, nullptr); }, u"Normalize Pattern Pat 0");
    EXPECT_EQ((std::vector<DWORD>{480}), NoteDurations(pFull));
    EXPECT_EQ(PATTERN_MIDI, pFull->GetType());
    EXPECT_EQ(240, (*pFull)[0].note.bGate);
    CPattern* pHalf = StepPattern(1, 8, 120, {{0, 480, 0}});
    ASSERT_EQ(S_OK, m_pDoc->NormalizePatterns(1, nullptr));
    // At multiplier 8 a step is 240 ticks, so 480 is two steps. The result 360 is one whole step
    // plus half of the last one (240 + 120); halving the whole note would give 240.
    EXPECT_EQ((std::vector<DWORD>{360}), NoteDurations(pHalf));
    // Multiplier 9 doubles every time; a flammed note with flam 60 is followed 120 ticks later.
    CPattern* pDouble = StepPattern(2, 9, 240, {{240, 240, 0}, {480, 240, 1}});
    ASSERT_EQ(S_OK, pDouble->SetStepFlam(60));
    ASSERT_EQ(S_OK, m_pDoc->NormalizePatterns(2, nullptr));
    // The times 240 and 480 double to 480 and 960. The flam of 60 doubles as well, which puts the
    // extra note at 960 + 120 = 1080, and the length of 3840 becomes 7680.
    EXPECT_EQ((std::vector<LONG>{480, 960, 1080}), Times(pDouble));
    EXPECT_EQ(7680, pDouble->GetDuration());
    // The first call left pattern 2 as a MIDI pattern, so there are no steps left to normalize.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->NormalizePatterns(2, nullptr));
}

TEST_F(PatternEditsTest, MakingAPatternStepBasedRoundsToSteps)
{
    CPattern* pPattern = AddPattern(0, 3840);
    // The two start times lie on either side of half a step: with 240-tick steps the midpoint is
    // 120, so 100 goes down to 0 and 130 goes up to 240.
    for (CNivoEvent e : {Note(100, 480, 60), Note(130, 10, 62)})
        ASSERT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
    ExpectUndoable([&] { return m_pDoc->MakePatternsStepBased(0, 8, 0, nullptr); }, u"Make Pat 0 Step Based");
    EXPECT_EQ((std::vector<LONG>{0, 240}), Times(pPattern));
    // The note of 10 ticks grows to one full step of 240 instead of rounding to nothing; the 480
    // is already two steps and stays.
    EXPECT_EQ((std::vector<DWORD>{480, 240}), NoteDurations(pPattern));
    EXPECT_EQ(PATTERN_STEP, pPattern->GetType());
    // A step pattern, and settings the pattern refuses, are refused before anything happens.
    const int nCommands = HistoryCount();
    EXPECT_EQ(E_INVALIDARG, m_pDoc->MakePatternsStepBased(0, 8, 0, nullptr));
    AddPattern(1, 960, {0});
    EXPECT_EQ(E_INVALIDARG, m_pDoc->MakePatternsStepBased(1, 13, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->MakePatternsStepBased(1, 8, 3, nullptr));
    const LONG lBadMult = 4;
    // The multiplier is checked on this route too. Attributes are passed by pointer, and a null
    // pointer means that attribute is left alone.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetPatternAttributes(1, nullptr, nullptr, nullptr, nullptr, nullptr, &lBadMult,
                                                         nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nCommands, HistoryCount());
}

TEST_F(PatternEditsTest, AppendingAndCombiningPlaceTheSourcesEvents)
{
    AddPattern(0, 3840, {0}, PATTERN_MIDI, u"Target");
    AddPattern(1, 1920, {0, 960}, PATTERN_MIDI, u"Source");
    CPattern* pTarget = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(0, &pTarget));
    // TRUE appends: the source's events at 0 and 960 move by the target's length of 3840 to 3840
    // and 4800, and the length grows by 1920 to 5760.
    ExpectUndoable([&] { return m_pDoc->CombinePatterns({1}, 0, TRUE, nullptr); }, u"Append \"Source\" To \"Target\"");
    EXPECT_EQ((std::vector<LONG>{0, 3840, 4800}), Times(pTarget));
    EXPECT_EQ(5760, pTarget->GetDuration());
    // Combining goes to the edit marker; several sources name the target only.
    AddPattern(2, 960, {0}, PATTERN_MIDI, u"Other");
    ASSERT_EQ(S_OK, pTarget->SetEditMarker(480));
    ASSERT_EQ(S_OK, m_pDoc->CombinePatterns({1, 2}, 0, FALSE, nullptr));
    EXPECT_EQ(CString(u"Combine Multiple Clips Into Clip Target"), LastLabel());
    // With the marker at 480, the first source gives 480 and 1440 and the second gives another
    // 480. Both sources start at the marker, not one after the other, and two events at the same
    // time are kept. The inserted events end well inside 5760, so the length stays.
    EXPECT_EQ((std::vector<LONG>{0, 480, 480, 1440, 3840, 4800}), Times(pTarget));
    EXPECT_EQ(5760, pTarget->GetDuration());
    // Without a source that is a MIDI pattern with events nothing happens.
    AddPattern(3, 960);
    // Pattern 3 exists but is empty, while pattern 9 does not exist; both leave no usable source.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->CombinePatterns({3}, 0, TRUE, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->CombinePatterns({9}, 0, TRUE, nullptr));
}

// The events in the range are copied with times counted from its start: 960 becomes 0 and 1919
// becomes 959. The source keeps its three events.
TEST_F(PatternEditsTest, SplittingTakesTheRangeIntoANewActivePattern)
{
    AddPattern(0, 3840, {0, 960, 1919}, PATTERN_MIDI, u"Riff");
    CPattern* pSource = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetPattern(0, &pSource));
    ExpectUndoable([&] { return m_pDoc->SplitPattern(pSource, 960, 1920, 960); }, u"Split Off From Pattern Riff");
    CPattern* pSplit = nullptr;
    // SplitPattern is given no ID for the new pattern, so the test finds it through the active
    // pattern.
    ASSERT_EQ(S_OK, m_pDoc->GetActivePattern(&pSplit));
    ASSERT_NE(pSource, pSplit);
    EXPECT_EQ((std::vector<LONG>{0, 959}), Times(pSplit));
    EXPECT_EQ(960, pSplit->GetDuration());
    EXPECT_EQ(CString(u"Split of Riff"), pSplit->GetName());
    EXPECT_EQ(3, pSource->GetEventCount());
    // An empty range makes no pattern.
    const int nPatterns = m_pDoc->GetPatternCount();
    // This range is valid but holds no event, which gives E_FAIL. The next one has equal start and
    // end and is refused as an argument.
    EXPECT_EQ(E_FAIL, m_pDoc->SplitPattern(pSource, 2000, 3000, 960));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SplitPattern(pSource, 960, 960, 960));
    EXPECT_EQ(nPatterns, m_pDoc->GetPatternCount());
    // A split that fails must also close its command, or later edits could end up inside it.
    EXPECT_FALSE(CMvCommand::IsOpen());
}

// Pattern 0 is used in three places: a timeline instance on each track and a groove cell on the
// second. Pattern 1 shares the first track to show that only the deleted pattern's instances go.
TEST_F(PatternEditsTest, DeletingAPatternInUseRemovesItsInstancesEverywhere)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    CPattern* pUsed = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Used");
    CPattern* pOther = AddPattern(1, 960, {0});
    Place(p1, pUsed, 0);
    Place(p1, pOther, 960);
    const LONG lActive = Place(p2, pUsed, 1920);
    CPatternInstanceGroove cell(pUsed);
    cell.SetSlot(2);
    ASSERT_EQ(S_OK, p2->AddGrooveInstance(cell, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePatternInstance(lActive, nullptr));
    // Activating an instance also makes its pattern active, so the delete has two active IDs to
    // reset and its undo has two to restore.
    EXPECT_EQ(0, m_pDoc->GetActivePatternId());
    ExpectUndoable([&] { return m_pDoc->DeletePattern(0, TRUE, nullptr); }, u"Delete Pattern \"Used\"");
    EXPECT_EQ(1u, p1->GetTimeline()->size());
    EXPECT_EQ(0u, p2->GetTimeline()->size());
    EXPECT_EQ(0u, p2->GetGroovePane()->size());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternId());
    EXPECT_EQ(-1, m_pDoc->GetActivePatternInstanceId());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(0, m_pDoc->GetActivePatternId());
    EXPECT_EQ(lActive, m_pDoc->GetActivePatternInstanceId());
    EXPECT_EQ(1u, p2->GetGroovePane()->size());

    // Every pattern in use: nothing to delete, no command.
    const int nCommands = HistoryCount();
    // The undo put pattern 0 back into use and pattern 1 still has its timeline instance, so
    // S_FALSE reports success with no work done.
    EXPECT_EQ(S_FALSE, m_pDoc->DeleteUnusedPatterns(TRUE, nullptr));
    EXPECT_EQ(nCommands, HistoryCount());
    AddPattern(2, 960);
    AddPattern(3, 960);
    ASSERT_EQ(S_OK, m_pDoc->DeleteUnusedPatterns(TRUE, nullptr));
    EXPECT_EQ(CString(u"Delete Patterns from Bin"), LastLabel());
    // Patterns 2 and 3 were never placed, so they go and the two used ones remain.
    EXPECT_EQ(2, m_pDoc->GetPatternCount());
}

TEST_F(PatternEditsTest, AttributesAreOneStepEachUnderOneLabel)
{
    CPattern* pPattern = AddPattern(0, 960);
    // With every pointer null there is nothing to change, and the call is refused instead of
    // leaving an empty command.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetPatternAttributes(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_pDoc->SetPatternAttributes(-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr));
    const CString name(u"Lead");
    const LONG lDuration = 1920;
    // Name and length change in one call, so a single undo must take both back. Several attributes
    // share the general label, while the single swing change further down gets its own.
    ExpectUndoable(
        [&] {
            return m_pDoc->SetPatternAttributes(0, &name, &lDuration, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
        },
        u"Change Pattern Attributes");
    EXPECT_EQ(CString(u"Lead"), pPattern->GetName());
    EXPECT_EQ(1920, pPattern->GetDuration());
    const LONG lSwing = 2;
    ASSERT_EQ(S_OK, m_pDoc->SetPatternAttributes(0, nullptr, nullptr, nullptr, &lSwing, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr));
    EXPECT_EQ(CString(u"Enable Pattern Swing"), LastLabel());
    // A changed duration tells the main window.
    bool bPosted = false;
    // The log can hold other posts as well, so the loop looks for one match anywhere in it and
    // does not depend on position.
    for (auto [uMessage, wParam] : ShellLog().posts)
        bPosted = bPosted || (uMessage == 0x8007 && wParam == 6);
    EXPECT_TRUE(bPosted);
    // The imports wait for the importer.
    EXPECT_EQ(E_NOTIMPL, m_pDoc->ImportFileIntoProject(u"C:\\loops\\beat.wav", 0));
    EXPECT_FALSE(CMvCommand::IsOpen());
}

// The render path tries the document's graph lock and each list's read lock and stays silent for
// a window it cannot read; an edit that makes several changes holds the lists that play the
// pattern for all of them. So each window the instrument receives holds the events of one whole
// state: never some of an edit's changes without the others.
TEST_F(PatternEditsTest, RenderedWindowsNeverCarryAHalfMadeEdit)
{
    CTrack* pTrack = AddTrack(u"Lead");
    AddPattern(0, 960, {0}, PATTERN_MIDI, u"Target");
    AddPattern(1, 960, {0, 480}, PATTERN_MIDI, u"Source");
    CPattern* pPair = AddPattern(2, 960, {240}, PATTERN_MIDI, u"Pair");
    // The target loops over the whole timeline; the pair pattern plays twice on a second track.
    Place(pTrack, m_pDoc->GetPatternMap()[0], 0, 960 * 1000000);
    CTrack* pOther = AddTrack(u"Pair");
    // The pattern is placed twice over the same span, so each readable window holds its event at
    // 240 twice. One event alone would mean that only one instance had been removed.
    Place(pOther, pPair, 0, 960 * 1000000);
    Place(pOther, pPair, 0, 960 * 1000000);

    // The events per window: target 1 before a combine, 3 after (2 is torn); the pair 2 while
    // both instances stand, 0 once the pattern is deleted (1 is torn). A skipped window gives 0.
    std::atomic<bool> bDone{false};
    std::atomic<int> nWindows{0};
    std::atomic<int> nTorn{0};
    std::thread audio([&] {
        TrackRenderContext context;
        context.bArrangementPlaying = TRUE;
        // The largest window ends at 900000 * 960 = 864000000, which is inside the placed span of
        // 960000000 and fits a 32-bit LONG. The wrap keeps each window over the looping instances.
        for (LONG k = 0; !bDone; k = (k + 1) % 900000)
        {
            CRITICAL_SECTION* pGraph = m_pDoc->GetGraphLock().GetSection();
            // Only tries the lock, so this thread never waits for an edit. A window missed here is
            // not counted in nWindows.
            if (!TryEnterCriticalSection(pGraph))
                continue;
            // A render that fails leaves -1, which matches neither torn count.
            LONG lTarget = -1;
            LONG lPair = -1;
            if (SUCCEEDED(pTrack->GetRenderer()->RenderWindow(k * 960, k * 960 + 960, context)))
                lTarget = pTrack->GetRenderer()->GetOutputQueue()->GetCount();
            if (SUCCEEDED(pOther->GetRenderer()->RenderWindow(k * 960, k * 960 + 960, context)))
                lPair = pOther->GetRenderer()->GetOutputQueue()->GetCount();
            // The queue counts were taken while the lock was held. It is released before the yield
            // so that the editing thread gets a chance to take it.
            LeaveCriticalSection(pGraph);
            std::this_thread::yield();
            if (lTarget == 2 || lPair == 1)
                ++nTorn;
            ++nWindows;
        }
    });
    // Waits until five more windows have been counted, so windows are known to be rendered after
    // the edits before it. It depends on the audio thread still running, so it must not be called
    // once bDone is set.
    auto waitForWindows = [&] {
        const int nSeen = nWindows.load();
        while (nWindows.load() < nSeen + 5)
            std::this_thread::yield();
    };

    // Events added to a played pattern, undone and redone: the combine inserts them one by one.
    ASSERT_EQ(S_OK, m_pDoc->CombinePatterns({1}, 0, FALSE, nullptr));
    // The combine takes the target from one event to three, so each undo and redo passes through
    // the two-event state that the audio thread watches for.
    for (int i = 0; i < 150; ++i)
    {
        ASSERT_EQ(S_OK, Undo());
        ASSERT_EQ(S_OK, Redo());
    }
    waitForWindows();
    // A pattern played twice on one track deleted: both instances go in one step.
    for (int i = 0; i < 150; ++i)
    {
        // Each round ends with the undo, so the pattern and both instances are back for the next
        // delete and for the final size check.
        ASSERT_EQ(S_OK, m_pDoc->DeletePattern(2, TRUE, nullptr));
        ASSERT_EQ(S_OK, Undo());
    }
    waitForWindows();
    // Must be set before the join, since the audio loop ends only when it sees this flag.
    bDone = true;
    audio.join();
    EXPECT_EQ(0, nTorn.load());
    EXPECT_EQ(2u, pOther->GetTimeline()->size());
    EXPECT_EQ(3, m_pDoc->GetPatternMap()[0]->GetEventCount());
}

// After every command, its undo and its redo the tracks' preview queues are filled afresh: a
// deleted pattern leaves them (no track keeps playing it) and comes back with its undo.
TEST_F(PatternEditsTest, TheRepairsAfterACommandRefillThePreviewQueues)
{
    // Nothing is placed on this track's timeline, so its preview instances can only come from the
    // selected pattern.
    CTrack* pTrack = AddTrack(u"Lead");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Riff");
    AddPattern(1, 960, {0}, PATTERN_MIDI, u"Other");
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(0));
    ASSERT_TRUE(pPattern->IsSelected());
    // Selecting the pattern is followed by this call before the queue is checked; in the steps
    // below the commands are expected to do the refill themselves.
    ASSERT_EQ(S_OK, m_pDoc->ValidateActiveIds());
    ASSERT_TRUE(pTrack->GetRenderer()->HasPreviewInstances());

    ASSERT_EQ(S_OK, m_pDoc->DeletePattern(0, TRUE, nullptr));
    EXPECT_FALSE(pTrack->GetRenderer()->HasPreviewInstances());
    ASSERT_EQ(S_OK, Undo());
    EXPECT_TRUE(pTrack->GetRenderer()->HasPreviewInstances());
    ASSERT_EQ(S_OK, Redo());
    EXPECT_FALSE(pTrack->GetRenderer()->HasPreviewInstances());
}

// The groove-matrix cells are selected by ID, by groove (column) and all at once; the selection
// is listed per track in track order; selected patterns are listed by ID.
TEST_F(PatternEditsTest, GrooveCellsAreSelectedByIdByGrooveAndAll)
{
    CTrack* pFirst = AddTrack(u"One");
    CTrack* pSecond = AddTrack(u"Two");
    CPattern* pPattern = AddPattern(0, 960, {0}, PATTERN_MIDI, u"Cell");
    AddPattern(1, 960, {0}, PATTERN_MIDI, u"Other");
    AddPattern(2, 960, {0}, PATTERN_MIDI, u"Third");
    // Returns the ID read from the local cell after the add. The later lookups by ID rely on the
    // track's cell having that same ID.
    auto addCell = [&](CTrack* pTrack, LONG lSlot) {
        CPatternInstanceGroove cell(pPattern);
        cell.SetSlot(lSlot);
        EXPECT_EQ(S_OK, pTrack->AddGrooveInstance(cell, FALSE, nullptr));
        return static_cast<LONG>(cell.GetInstanceId());
    };
    const LONG lA = addCell(pFirst, 1);
    const LONG lB = addCell(pSecond, 1);
    const LONG lC = addCell(pSecond, 2);
    EXPECT_EQ(3, m_pDoc->CountGrooveInstances());
    EXPECT_FALSE(m_pDoc->AnyGrooveInstanceSelected());

    // Starts at -1, a value that is neither selected nor unselected, so the check for 1 proves
    // that the call wrote it.
    int nState = -1;
    ASSERT_EQ(S_OK, m_pDoc->ToggleGrooveInstanceSelected(lC, &nState));
    EXPECT_EQ(1, nState);
    EXPECT_EQ(S_FALSE, m_pDoc->ToggleGrooveInstanceSelected(12345, &nState));
    EXPECT_TRUE(m_pDoc->AnyGrooveInstanceSelected());
    EXPECT_TRUE(m_pDoc->IsGrooveCellSelected(2));
    EXPECT_FALSE(m_pDoc->IsGrooveCellSelected(1));
    // Selecting column 1 adds to the selection and does not replace it: cell lC in column 2 stays
    // selected, so the second track lists two cells.
    m_pDoc->SelectGrooveInstancesOfCell(1, TRUE);
    std::vector<CMidiDoc::CSelectedInstances> selected;
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedGrooveInstances(&selected));
    ASSERT_EQ(2u, selected.size());
    EXPECT_EQ(pFirst->GetId(), selected[0].nTrackId);
    EXPECT_EQ(std::vector<LONG>{lA}, selected[0].instanceIds);
    EXPECT_EQ(pSecond->GetId(), selected[1].nTrackId);
    // Compared as sets because the order of the IDs within one track is not part of what is
    // tested; the order of the tracks is.
    EXPECT_EQ((std::set<LONG>{lB, lC}), std::set<LONG>(selected[1].instanceIds.begin(), selected[1].instanceIds.end()));
    m_pDoc->SelectGrooveInstance(lB, FALSE);
    m_pDoc->SelectGrooveInstancesOfCell(2, FALSE);
    // Emptied before reuse, so the size check holds whether the call replaces the list or appends
    // to it.
    selected.clear();
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedGrooveInstances(&selected));
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(std::vector<LONG>{lA}, selected[0].instanceIds);
    m_pDoc->SelectAllGrooveInstances(FALSE);
    EXPECT_FALSE(m_pDoc->AnyGrooveInstanceSelected());
    // The timeline's selection is another.
    EXPECT_FALSE(m_pDoc->AnyInstanceSelected());

    // Selected in the order 2, 0 but expected as 0, 2, which shows that the list follows the IDs
    // and not the order of selection.
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(2));
    ASSERT_EQ(S_OK, m_pDoc->TogglePatternSelected(0));
    std::vector<short> ids;
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedPatternIds(&ids));
    EXPECT_EQ((std::vector<short>{0, 2}), ids);
    // Nothing is cached: a cached pattern's selection cannot be toggled.
    EXPECT_EQ(E_INVALIDARG, m_pDoc->ToggleCachedPatternSelection(0));
    EXPECT_EQ(S_OK, m_pDoc->SelectAllCachedPatterns(TRUE));
}
