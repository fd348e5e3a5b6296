// The program's clipboard: which content may go where, copy, cut and paste of pattern IDs,
// events, instances with their automation and groove cells, as undoable commands; and the
// payload of a pattern drag.

#include "EditFixture.h"

#include "CClipboard.h"
#include "CFxWrap.h"
#include "CNivoFilterWrap.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "ClipboardApi.h"
#include "Memory.h"
#include "IGroovePane.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
    // Stands in for the groove pane. A paste into the matrix takes two things from it: the column
    // OnEditPaste aims at and the number of columns that exist. The other methods are stubs that
    // satisfy the interface.
    struct FakeGroovePane : IGroovePane
    {
        int nCurrent = 0;
        // Columns count from 0, so 8 grooves make 0 to 7 valid; a cell that would land in column 8
        // is left out of a paste.
        int nCount = 8;
        int GetCurrentGroove() override { return nCurrent; }
        int GetGrooveCount(BOOL) override { return nCount; }
        HRESULT AttachDocument(CMidiDoc*) override { return E_NOTIMPL; }
        HRESULT DetachDocument() override { return S_OK; }
        CMidiDoc* GetDocument() override { return nullptr; }
        IPersistStreamInit* GetPersist() override { return nullptr; }
        CControlParamSet* GetRemoteControlSet(int) override { return nullptr; }
        void SetTrackMode(CTrack*, BOOL, BOOL) override {}
    };

    // A held copy that counts how often it is ended and answers with a result the test picks. The
    // tests create it as a local and pass it straight to HoldCopy, so ReleaseCopy must not delete
    // it.
    struct FakeDevice : IClipboardDevice
    {
        int nReleased = 0;
        HRESULT hrRelease = S_OK;
        HRESULT CopyForClipboard(LONG, IClipboardDevice**) override { return E_NOTIMPL; }
        HRESULT ReleaseCopy() override
        {
            ++nReleased;
            return hrRelease;
        }
    };

    // The owner's half of a paste: OnEditPaste calls Paste here, which calls back into the
    // clipboard with the position the test chose. The clipboard also asks AddPasteSteps during an
    // event paste, and a failure there cancels that paste.
    struct FakeOwner : IPasteOwner
    {
        CClipboard* pClipboard = nullptr;
        LONG lPasteAt = 0;
        HRESULT hrSteps = S_OK;
        int nPastes = 0;
        HRESULT Paste() override
        {
            ++nPastes;
            return pClipboard->PasteEventsToActivePattern(lPasteAt);
        }
        HRESULT AddPasteSteps(CMvCommand*) override { return hrSteps; }
    };

    // Binds a clipboard to the fixture's document and to a fake pane. The helpers reduce timelines
    // and groove cells to plain sorted values, so that a whole track can be compared in one
    // expectation.
    class ClipboardTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            // The base comes first because it provides m_pDoc, which is bound two lines further
            // down.
            EditFixture::SetUp();
            ASSERT_EQ(S_OK, m_clipboard.CreateEventBuffer());
            ASSERT_EQ(S_OK, m_clipboard.SetDocument(m_pDoc));
            CClipboard::SetGroovePane(&m_pane);
        }
        void TearDown() override
        {
            // The pane is set through a static call and so is not tied to m_clipboard. It is reset
            // here because m_pane dies with the fixture and the pointer would otherwise outlive
            // it.
            CClipboard::SetGroovePane(nullptr);
            // Unbound while the document still exists, before the base takes it down.
            m_clipboard.SetDocument(nullptr);
            EditFixture::TearDown();
        }

        // (start, pattern ID) of every timeline instance of the track, by start.
        static std::vector<std::pair<LONG, short>> Timeline(CTrack* pTrack)
        {
            std::vector<std::pair<LONG, short>> out;
            for (const CPatternInstance& instance : *pTrack->GetTimeline())
                out.emplace_back(instance.GetStart(), instance.GetPatternId());
            // Sorted by start and then by pattern ID, so the expectations do not depend on the
            // order in which the timeline stores its instances.
            std::sort(out.begin(), out.end());
            return out;
        }
        // Groove column to pattern ID of every cell of the track.
        static std::map<LONG, short> Cells(CTrack* pTrack)
        {
            // Keyed by column: two cells in the same column would show up as one entry, the one
            // visited last.
            std::map<LONG, short> out;
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { out[cell.GetSlot()] = cell.GetPatternId(); });
            return out;
        }
        // Adds a cell without an undo command, so setting up a test leaves the history alone.
        // Cells are selected by default because a groove copy takes the selected ones.
        static LONG PlaceCell(CTrack* pTrack, CPattern* pPattern, LONG lSlot, BOOL bSelected = TRUE)
        {
            CPatternInstanceGroove cell(pPattern);
            cell.SetSlot(lSlot);
            cell.SetSelected(bSelected);
            EXPECT_EQ(S_OK, pTrack->AddGrooveInstance(cell, FALSE, nullptr));
            return static_cast<LONG>(cell.GetInstanceId());
        }
        // Sets the selection outright: an event whose time is not in the set is deselected, and
        // events that share a listed time are all selected.
        static void SelectEvents(CPattern* pPattern, const std::set<LONG>& times)
        {
            for (CNivoEvent& e : *pPattern)
                e.SetSelected(times.count(e.GetTime()) ? TRUE : FALSE);
        }

        CClipboard m_clipboard;
        FakeGroovePane m_pane;
    };
}

// Prepares something to copy for several kinds at once (a selected pattern, instance, cell and
// event), then tries each content against each target, forbidden pairs included.
TEST_F(ClipboardTest, EachContentPastesOnlyIntoTheTargetsItsMatrixRowAllows)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 1920, {0, 480});
    pPattern->SetSelected(TRUE);
    Place(pTrack, pPattern, 0);
    m_pDoc->SelectAllInstances(TRUE);
    PlaceCell(pTrack, pPattern, 2);
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pPattern->GetId(), nullptr));
    SelectEvents(pPattern, {0});

    // Content kind to the target kinds it may go to. Kinds without an entry, such as 0 and 2, must
    // be refused everywhere; content 4 goes to 4, 8 and 12 but content 12 only to 4 and 12, so the
    // table is not symmetric.
    const std::map<int, std::set<int>> allowed = {
        {1, {4}},     {3, {3}},     {4, {4, 8, 12}}, {5, {5, 9}},   {6, {6}},
        {7, {7}},     {10, {10, 11}}, {11, {10, 11}}, {12, {4, 12}},
    };
    FakeDevice audio, midi;
    for (int nContent = 0; nContent < CClipboard::KIND_COUNT; ++nContent)
    {
        // The target kind set here decides what Copy takes, and it becomes the content kind. The
        // inner loop can then vary the target without disturbing the content.
        m_clipboard.SetTargetKind(nContent);
        // SUCCEEDED also lets S_FALSE through, which Copy returns when there is nothing to take.
        ASSERT_TRUE(SUCCEEDED(m_clipboard.Copy(FALSE))) << nContent;
        ASSERT_EQ(nContent, m_clipboard.GetContentKind());
        // The device-chain kinds hold what a wrapper copied.
        if (nContent == 6 || nContent == 10 || nContent == 11)
        {
            // Held after Copy and not before, because Copy ends whatever is held from the previous
            // round.
            ASSERT_EQ(S_OK, m_clipboard.HoldCopy(CClipboard::COPIED_AUDIO_EFFECT, &audio));
        }
        if (nContent == 7)
        {
            ASSERT_EQ(S_OK, m_clipboard.HoldCopy(CClipboard::COPIED_MIDI_EFFECT, &midi));
        }
        for (int nTarget = 0; nTarget < CClipboard::KIND_COUNT; ++nTarget)
        {
            // The count is tested first, since at() throws for a content kind that has no entry.
            const bool bAllowed = allowed.count(nContent) && allowed.at(nContent).count(nTarget);
            EXPECT_EQ(bAllowed, m_clipboard.CanPasteTo(nTarget) != FALSE) << "content " << nContent << " target " << nTarget;
        }
    }
    // Every held copy was ended by the next copy.
    EXPECT_EQ(3, audio.nReleased);
    // The audio device is held at 6, 10 and 11 and ended by the copies at 7, 11 and 12, which
    // makes three. The MIDI device is held at 7 and ended at 8. Neither is still held when these
    // locals go out of scope.
    EXPECT_EQ(1, midi.nReleased);
}

TEST_F(ClipboardTest, ContentChecksRefuseEmptyOrVanishedContent)
{
    // No document: nothing is copied, nothing pastes.
    CClipboard unbound;
    // A kind that can be copied is chosen, so the refusal comes from the document that is not
    // there.
    unbound.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    EXPECT_EQ(E_UNEXPECTED, unbound.Copy(FALSE));
    EXPECT_FALSE(unbound.CanPaste());

    // A file-explorer copy holds nothing pastable.
    m_clipboard.SetTargetKind(CClipboard::KIND_FILE_EXPLORER);
    EXPECT_EQ(S_OK, m_clipboard.Copy(FALSE));
    EXPECT_EQ(CClipboard::KIND_FILE_EXPLORER, m_clipboard.GetContentKind());
    EXPECT_FALSE(m_clipboard.CanPaste());
    // OnEditPaste answers 1 when it pasted nothing and 0 after a paste.
    EXPECT_EQ(1, m_clipboard.OnEditPaste());

    // Copied instances without any track to paste on.
    CPattern* pPattern = AddPattern(0, 960);
    CTrack* pTrack = AddTrack(u"1");
    Place(pTrack, pPattern, 0);
    m_pDoc->SelectAllInstances(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    EXPECT_TRUE(m_clipboard.CanPaste());
    // The pattern leaves the document: the copy is no longer pastable.
    CPattern* pTaken = pPattern;
    // Takes out just the map entry; the pattern object lives on through pTaken. CanPaste has to
    // look the pattern up again, as the answer it gave a moment ago no longer holds.
    m_pDoc->GetPatternMap().erase(pTaken->GetId());
    EXPECT_FALSE(m_clipboard.CanPaste());
    // A vanished pattern is nothing to paste, not an error, hence S_FALSE.
    EXPECT_EQ(S_FALSE, m_clipboard.Paste(0));
    // Put back so that the rest of the test and the teardown find the document whole.
    m_pDoc->GetPatternMap()[pTaken->GetId()] = pTaken;

    // The pattern editor with nothing selected copies nothing.
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pPattern->GetId(), nullptr));
    m_clipboard.SetTargetKind(CClipboard::KIND_PATTERN_EDITOR);
    EXPECT_EQ(S_FALSE, m_clipboard.Copy(FALSE));
    // The instances' pattern is back in the document, yet nothing can be pasted: the empty copy
    // replaced the earlier content instead of leaving it in place.
    EXPECT_FALSE(m_clipboard.CanPaste());

    // A held copy that fails to end is reported by Clear, and dropped anyway.
    FakeDevice synth;
    synth.hrRelease = E_FAIL;
    ASSERT_EQ(S_OK, m_clipboard.HoldCopy(CClipboard::COPIED_SYNTH, &synth));
    EXPECT_EQ(E_FAIL, m_clipboard.Clear());
    EXPECT_EQ(nullptr, m_clipboard.GetCopiedSynth());
    // The device would still answer E_FAIL, so S_OK shows that the failed release was not tried a
    // second time.
    EXPECT_EQ(S_OK, m_clipboard.Clear());
}

TEST_F(ClipboardTest, InstancesFromTwoTracksGoBackToTheirTracksAndFromOneToTheActiveTrack)
{
    CTrack* pFirst = AddTrack(u"1");
    CTrack* pSecond = AddTrack(u"2");
    CTrack* pThird = AddTrack(u"3");
    CPattern* pA = AddPattern(0, 480);
    CPattern* pB = AddPattern(1, 480);
    Place(pFirst, pA, 960);
    Place(pSecond, pB, 1440);
    m_pDoc->SelectAllInstances(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    // Copied instances are grouped by track ID, so 2 counts the tracks, not the instances.
    ASSERT_EQ(2u, m_clipboard.GetCopiedInstances().size());

    // The third track is made active to show that content from two tracks ignores the active one.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pThird->GetId(), FALSE, nullptr));
    // Both tracks share one origin, the earliest start: 960 goes to 4000, and 1440, which lies 480
    // later, goes to 4480. Their offset across the tracks survives.
    ASSERT_EQ(S_OK, m_clipboard.Paste(4000));
    EXPECT_EQ(CString(u"Paste into Arrangement"), LastLabel());
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{960, 0}, {4000, 0}}), Timeline(pFirst));
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{1440, 1}, {4480, 1}}), Timeline(pSecond));
    EXPECT_TRUE(Timeline(pThird).empty());
    // The pasted instances are new ones, and selected.
    std::set<DWORD> ids;
    for (CTrack* pTrack : {pFirst, pSecond})
    {
        for (const CPatternInstance& instance : *pTrack->GetTimeline())
        {
            ids.insert(instance.GetInstanceId());
            if (instance.GetStart() >= 4000)
            {
                EXPECT_TRUE(instance.IsSelected());
            }
        }
    }
    // Two originals and two pasted ones: four distinct IDs mean that no pasted instance kept the
    // ID it was copied from.
    EXPECT_EQ(4u, ids.size());
    // A single undo empties the paste from both tracks, so it was one command.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(1u, pFirst->GetTimeline()->size());
    EXPECT_EQ(1u, pSecond->GetTimeline()->size());

    // From one track: onto the active track.
    m_pDoc->SelectAllInstances(FALSE);
    // With one instance selected, the copy has a single source track and the paste follows the
    // active track instead, still the third. The start 1440 becomes 0 in the copy and 100 when
    // pasted.
    pSecond->SelectInstance(static_cast<LONG>((*pSecond->GetTimeline())[0].GetInstanceId()), TRUE);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    ASSERT_EQ(S_OK, m_clipboard.Paste(100));
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{100, 1}}), Timeline(pThird));
}

TEST_F(ClipboardTest, CutInstancesAndAutomationIsOneCommandThatUndoes)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pPattern = AddPattern(0, 480);
    Place(pTrack, pPattern, 480);
    Place(pTrack, pPattern, 1920);
    CPattern* pAutomation = pTrack->GetAutomationPattern();
    ASSERT_NE(nullptr, pAutomation);
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(Controller(960, 7, 10), FALSE, nullptr, FALSE, nullptr));
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(Controller(1200, 7, 20), FALSE, nullptr, FALSE, nullptr));
    SelectEvents(pAutomation, {960, 1200});
    m_pDoc->SelectAllInstances(TRUE);
    // Read after the setup, so the difference below counts the cut alone.
    const int nBefore = HistoryCount();

    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_clipboard.Copy(TRUE));
    // Instances and automation are deleted together under one history entry; two entries would
    // need two undos and could leave the track half restored.
    EXPECT_EQ(nBefore + 1, HistoryCount());
    EXPECT_EQ(CString(u"Cut Pattern Instances and Automation From Arrangement"), LastLabel());
    EXPECT_TRUE(pTrack->GetTimeline()->empty());
    EXPECT_EQ(0, pAutomation->GetEventCount());
    // The copies are relative to the earliest instance, the automation to its earliest event.
    const std::vector<CPatternInstance>& copies = m_clipboard.GetCopiedInstances().at(pTrack->GetId());
    ASSERT_EQ(2u, copies.size());
    EXPECT_EQ(0, copies[0].GetStart());
    EXPECT_EQ(1440, copies[1].GetStart());
    // The two origins are separate: instances at 480 and 1920 become 0 and 1440, automation at 960
    // and 1200 becomes 0 and 240. The 480 ticks between the first instance and the first event are
    // not kept.
    EXPECT_EQ((std::vector<LONG>{0, 240}), Times(m_clipboard.GetCopiedAutomation().at(pTrack->GetId())));

    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{480, 0}, {1920, 0}}), Timeline(pTrack));
    EXPECT_EQ((std::vector<LONG>{960, 1200}), Times(pAutomation));

    // Pasted back at 3000: the instances and the one automation entry into the active track.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_clipboard.Paste(3000));
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{480, 0}, {1920, 0}, {3000, 0}, {4440, 0}}), Timeline(pTrack));
    // Because of the separate origins the automation starts at 3000 together with the first
    // instance, giving 3000 and 3240, although it began 480 ticks after that instance before the
    // cut.
    EXPECT_EQ((std::vector<LONG>{960, 1200, 3000, 3240}), Times(pAutomation));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
    EXPECT_EQ(2, pAutomation->GetEventCount());
}

TEST_F(ClipboardTest, EventsPasteRelativeToTheEarliestAndIntoStepPatternsReplaceCoveredNotes)
{
    CTrack* pTrack = AddTrack(u"1");
    UNREFERENCED_PARAMETER(pTrack);
    CPattern* pSource = AddPattern(0, 3840, {1920, 2880, 3000});
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pSource->GetId(), nullptr));
    // The event at 3000 stays unselected, so it must be absent from the copy and must survive the
    // cut at the end.
    SelectEvents(pSource, {1920, 2880});
    m_clipboard.SetTargetKind(CClipboard::KIND_PATTERN_EDITOR);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    EXPECT_EQ((std::vector<LONG>{0, 960}), Times(m_clipboard.GetEventBuffer()));
    LONG lStart = -1, lLength = -1;
    EXPECT_EQ(S_OK, m_clipboard.GetCopiedEventsRange(&lStart, &lLength));
    EXPECT_EQ(0, lStart);
    // The last copied event starts at 960, so the range reaches 480 ticks beyond it and is more
    // than the distance between the start times.
    EXPECT_EQ(1440, lLength);

    // A step pattern holding a note the pasted first note covers (key 60 at 100), one it does
    // not (key 62 at 100), and one outside (key 60 at 1000).
    CPattern* pStep = AddPattern(1, 3840, {}, PATTERN_STEP);
    for (const CNivoEvent& e : {Note(100, 100, 60), Note(100, 100, 62), Note(1000, 100, 60)})
        ASSERT_EQ(S_OK, pStep->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pStep->GetId(), nullptr));
    FakeOwner owner;
    owner.pClipboard = &m_clipboard;
    owner.lPasteAt = 0;
    m_clipboard.SetOwner(&owner);
    // The path is OnEditPaste, then the owner's Paste, then PasteEventsToActivePattern at
    // lPasteAt.
    ASSERT_EQ(0, m_clipboard.OnEditPaste());
    EXPECT_EQ(1, owner.nPastes);
    EXPECT_EQ(CString(u"Paste into Pattern"), LastLabel());
    std::vector<std::pair<LONG, int>> notes;
    for (const CNivoEvent& e : *pStep)
        notes.emplace_back(e.GetTime(), e.note.bKey);
    // Key 60 at 100 lies under the pasted key 60 at 0 and is replaced. Key 60 at 1000 stays, since
    // the note pasted at 960 has key 61. The list is not sorted here, so the pattern's own order
    // is checked too.
    EXPECT_EQ((std::vector<std::pair<LONG, int>>{{0, 60}, {100, 62}, {960, 61}, {1000, 60}}), notes);
    // One undo both removes the pasted notes and brings back the replaced one.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<LONG>{100, 100, 1000}), Times(pStep));

    // At t: t and t + 960; a negative time pastes at the relative times.
    CPattern* pMidi = AddPattern(2, 3840);
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pMidi->GetId(), nullptr));
    ASSERT_EQ(S_OK, m_clipboard.PasteEventsToActivePattern(500));
    EXPECT_EQ((std::vector<LONG>{500, 1460}), Times(pMidi));
    ASSERT_EQ(S_OK, m_clipboard.PasteEventsToActivePattern(-300));
    // The negative value is not added to the times, which would give -300 and 660; the events land
    // at 0 and 960 among those of the first paste.
    EXPECT_EQ((std::vector<LONG>{0, 500, 960, 1460}), Times(pMidi));

    // The owner refusing its steps cancels the paste.
    owner.hrSteps = E_FAIL;
    EXPECT_EQ(E_FAIL, m_clipboard.PasteEventsToActivePattern(2000));
    // Two pastes of two events are there and nothing of the refused one: a failure from the owner
    // leaves the pattern as it was.
    EXPECT_EQ(4, pMidi->GetEventCount());

    // Cutting events deletes them in one command that undoes.
    ASSERT_EQ(S_OK, m_pDoc->SetActivePattern(pSource->GetId(), nullptr));
    // The target kind is still the pattern editor and the source still has 1920 and 2880 selected,
    // so making it active again is enough to cut them.
    ASSERT_EQ(S_OK, m_clipboard.Copy(TRUE));
    EXPECT_EQ(CString(u"Cut Events from Editor"), LastLabel());
    EXPECT_EQ((std::vector<LONG>{3000}), Times(pSource));
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<LONG>{1920, 2880, 3000}), Times(pSource));
}

TEST_F(ClipboardTest, GrooveCellsKeepTheirSpacingAndInstancesFillColumnsUpToTheLast)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pA = AddPattern(0, 480);
    CPattern* pB = AddPattern(1, 480);
    CPattern* pC = AddPattern(2, 480);
    PlaceCell(pTrack, pA, 3);
    PlaceCell(pTrack, pB, 5);
    m_clipboard.SetTargetKind(CClipboard::KIND_GROOVE_MATRIX);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    // Cells copied from columns 3 and 5, pasted at column 0: columns 0 and 2.
    ASSERT_EQ(S_OK, m_clipboard.PasteIntoGrooveMatrix(0));
    EXPECT_EQ(CString(u"Paste Into Vuvado Viroru"), LastLabel());
    // The lowest copied column is the origin: 3 goes to 0 and 5 to 2, and the empty column between
    // them is kept.
    EXPECT_EQ((std::map<LONG, short>{{0, 0}, {2, 1}, {3, 0}, {5, 1}}), Cells(pTrack));
    // Pasted again at 0, the same patterns are already there: nothing changes, no command.
    const int nCommands = HistoryCount();
    EXPECT_EQ(S_OK, m_clipboard.PasteIntoGrooveMatrix(0));
    EXPECT_EQ(nCommands, HistoryCount());
    // Cells pasted at 6 with 8 grooves: column 8 is beyond the matrix.
    ASSERT_EQ(S_OK, m_clipboard.PasteIntoGrooveMatrix(6));
    EXPECT_EQ((std::map<LONG, short>{{0, 0}, {2, 1}, {3, 0}, {5, 1}, {6, 0}}), Cells(pTrack));
    ASSERT_EQ(S_OK, Undo());
    // Two undos suffice for three pastes because the one that changed nothing left no command.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::map<LONG, short>{{3, 0}, {5, 1}}), Cells(pTrack));

    // Three arrangement instances at column 6 of 8 fill columns 6 and 7.
    Place(pTrack, pA, 0);
    Place(pTrack, pB, 480);
    Place(pTrack, pC, 960);
    m_pDoc->SelectAllInstances(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    // Changing the target after the copy leaves the content alone: it is still arrangement
    // instances, now aimed at the matrix.
    m_clipboard.SetTargetKind(CClipboard::KIND_GROOVE_MATRIX);
    m_pane.nCurrent = 6;
    ASSERT_EQ(0, m_clipboard.OnEditPaste());
    // Instances take consecutive columns in order of start, whatever the time between them: the
    // first gets 6, the second 7, and the third would need 8.
    EXPECT_EQ((std::map<LONG, short>{{3, 0}, {5, 1}, {6, 0}, {7, 1}}), Cells(pTrack));

    // Groove cells into the arrangement, and a cut of cells that undoes.
    m_pDoc->SelectAllInstances(FALSE);
    // The cells left over from before are deselected first, so the cut takes column 5 alone.
    pTrack->SelectAllGrooveInstances(FALSE);
    pTrack->GetGrooveInstanceInSlot(5)->SetSelected(TRUE);
    ASSERT_EQ(S_OK, m_clipboard.Copy(TRUE));
    EXPECT_EQ(CString(u"Cut Patterns From Vuvado Viroru"), LastLabel());
    EXPECT_EQ((std::map<LONG, short>{{3, 0}, {6, 0}, {7, 1}}), Cells(pTrack));
    // A groove cell has a column but no start, so the paste time itself, 5000, becomes the start
    // of the new instance.
    ASSERT_EQ(S_OK, m_clipboard.Paste(5000));
    EXPECT_EQ(CString(u"Paste into Arrangement"), LastLabel());
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{0, 0}, {480, 1}, {960, 2}, {5000, 1}}), Timeline(pTrack));
    ASSERT_EQ(S_OK, Undo());
    // The first undo takes back the paste, the second the cut, which returns the cell to column 5.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::map<LONG, short>{{3, 0}, {5, 1}, {6, 0}, {7, 1}}), Cells(pTrack));
}

TEST_F(ClipboardTest, PatternIdsPasteAtOneTimeOnTheActiveTrackSkippingDeletedOnes)
{
    AddTrack(u"1");
    CTrack* pSecond = AddTrack(u"2");
    CPattern* pA = AddPattern(0, 480);
    CPattern* pB = AddPattern(1, 960);
    pA->SetSelected(TRUE);
    pB->SetSelected(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_PATTERN_LIST);
    ASSERT_EQ(S_OK, m_clipboard.Copy(TRUE));   // a cut copies only
    EXPECT_EQ((std::vector<short>{0, 1}), m_clipboard.GetPatternIds());
    // Pattern IDs do not go back into the pattern list they came from; the same content becomes
    // pastable once the target is the arrangement.
    EXPECT_FALSE(m_clipboard.CanPaste());
    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pSecond->GetId(), FALSE, nullptr));
    // Removed after the copy, so the clipboard still lists ID 0 and the paste itself has to skip
    // it.
    m_pDoc->GetPatternMap().erase(0);
    ASSERT_EQ(S_OK, m_clipboard.Paste(1920));
    m_pDoc->GetPatternMap()[0] = pA;
    // The skipped pattern leaves no gap: the remaining one starts exactly at the paste time.
    EXPECT_EQ((std::vector<std::pair<LONG, short>>{{1920, 1}}), Timeline(pSecond));
}

TEST(PatternDragData, EntriesAndWordsAsTheDragLeavesThem)
{
    CPatternDragData data;
    EXPECT_EQ(-1, data.GetSourceId());
    std::vector<CPatternDragDrop> none;
    EXPECT_EQ(S_FALSE, data.CopyEntriesTo(&none));
    EXPECT_EQ(E_POINTER, data.CopyEntriesTo(nullptr));

    data.SetSourceId(7);
    data.SetWord2(2);
    data.SetWord3(1);
    EXPECT_EQ(S_OK, data.Assign({CPatternDragDrop(5, u"Bass", 0x89ABCDEF, 0x01234567, 960), CPatternDragDrop()}));
    // Assign clears first: the source ID and the second word go; the third word stays.
    EXPECT_EQ(-1, data.GetSourceId());
    EXPECT_EQ(0u, data.GetWord2());
    EXPECT_EQ(1u, data.GetWord3());
    // The vector starts with one entry to show that CopyEntriesTo appends: 1 + 2 = 3, with the
    // copied entries at index 1 and 2.
    std::vector<CPatternDragDrop> out{CPatternDragDrop(1, u"", 0, 0, 0)};
    ASSERT_EQ(S_OK, data.CopyEntriesTo(&out));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(5, out[1].GetPatternId());
    EXPECT_EQ(CString(u"Bass"), out[1].GetName());
    // The third constructor argument is the low half and the fourth the high half of the 64-bit
    // value.
    EXPECT_EQ(0x0123456789ABCDEFull, out[1].GetTimePair());
    EXPECT_EQ(-1, out[2].GetPatternId());
    EXPECT_EQ(-1, out[2].GetTime());
    EXPECT_EQ(S_FALSE, data.Assign({}));
    EXPECT_FALSE(CPatternDragData::IsValidShortId(-1));
    EXPECT_TRUE(CPatternDragData::IsValidShortId(0));
}

TEST(PatternDataSource, OffersOnlyTheOneByteMarkerAndCarriesItsItemsThroughThePayload)
{
    CPatternDragData payload;
    CPatternDataSource source;
    source.SetSourceId(12);
    source.SetWord3(1);
    // Just the address matters: it is the owner's identity, compared further down.
    int nOwner = 0;
    const std::vector<CPatternDragDrop> items = {CPatternDragDrop(3, u"A", 0, 0, -1), CPatternDragDrop(4, u"B", 0, 0, 960),
                                                 CPatternDragDrop(5, u"C", 0, 0, 480)};
    ASSERT_EQ(S_OK, source.Offer(&payload, items, &nOwner));
    ASSERT_EQ(1, source.GetFormatCount());
    const CLIPFORMAT cf = GetPatternClipboardFormat();
    EXPECT_NE(0, cf);
    EXPECT_EQ(cf, source.GetFormatAt(0));
    // Registering the same name again yields the same format number, so this pins the name the
    // format is registered under.
    EXPECT_EQ(cf, static_cast<CLIPFORMAT>(RegisterClipboardFormat(u"PatternDataSource")));
    HGLOBAL hMarker = source.GetCachedData(cf);
    ASSERT_NE(nullptr, hMarker);
    ASSERT_EQ(1u, GlobalSize(hMarker));
    const BYTE* pMarker = static_cast<const BYTE*>(GlobalLock(hMarker));
    ASSERT_NE(nullptr, pMarker);
    EXPECT_EQ(0, pMarker[0]);
    GlobalUnlock(hMarker);
    // The marker holds a single zero byte; the owner, the source ID and the third word travel in
    // the payload instead.
    EXPECT_EQ(&nOwner, payload.GetOwner());
    EXPECT_EQ(12, payload.GetSourceId());
    EXPECT_EQ(1u, payload.GetWord3());

    // The drop target reads the drag back from the payload.
    CPatternDataSource target;
    ASSERT_EQ(S_OK, target.ReadFrom(&payload));
    EXPECT_EQ(12, target.GetSourceId());
    EXPECT_EQ(1u, target.GetWord3());
    std::vector<short> ids;
    target.GetPatternIds(&ids);
    EXPECT_EQ((std::vector<short>{3, 4, 5}), ids);
    LONG lFirst = 0, lLast = 0;
    target.GetTimeRange(&lFirst, &lLast);
    // The item times are -1, 960 and 480. The -1 means no time and is left out, otherwise it would
    // be the minimum; the order of the items does not matter.
    EXPECT_EQ(480, lFirst);
    EXPECT_EQ(960, lLast);

    // From an empty payload: nothing, no source, no times.
    CPatternDragData empty;
    CPatternDataSource fromEmpty;
    EXPECT_EQ(S_FALSE, fromEmpty.ReadFrom(&empty));
    EXPECT_TRUE(fromEmpty.GetItems().empty());
    EXPECT_EQ(-1, fromEmpty.GetSourceId());
    // The two variables still hold 480 and 960 from above, so the -1 values show that both are
    // written even when there are no items.
    fromEmpty.GetTimeRange(&lFirst, &lLast);
    EXPECT_EQ(-1, lFirst);
    EXPECT_EQ(-1, lLast);
    EXPECT_EQ(E_POINTER, fromEmpty.ReadFrom(nullptr));
}

TEST_F(ClipboardTest, DeletingUnusedPatternsEmptiesTheBoundClipboard)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pUsed = AddPattern(0, 960);
    CPattern* pUnused = AddPattern(1, 960);
    Place(pTrack, pUsed, 0);
    pUsed->SetSelected(TRUE);
    pUnused->SetSelected(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_PATTERN_LIST);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    ASSERT_EQ(2u, m_clipboard.GetPatternIds().size());
    ASSERT_EQ(S_OK, m_pDoc->DeleteUnusedPatterns(TRUE, nullptr));
    // The list is emptied as a whole: the ID of the used pattern goes too, although that pattern
    // stays in the document.
    EXPECT_TRUE(m_clipboard.GetPatternIds().empty());
    EXPECT_EQ(1, m_pDoc->GetPatternCount());
}

TEST_F(ClipboardTest, DeviceChainObjectsAreHeldAsSuspendedCopiesWithTheirState)
{
    // An audio effect of a chain, with a state of its own.
    CFxWrap* pGain = nullptr;
    ASSERT_EQ(S_OK, CFxWrap::Create(CLSID_TestGain, u"Gain", GetTransport()->GetFilterGraph(), nullptr, &pGain, -1, FALSE));
    ITestPlugIn* pTest = testplugins::QueryTest(pGain->GetFilter());
    ASSERT_NE(nullptr, pTest);
    // A recognizable value, followed from the original through the held copy into the pasted
    // wrapper.
    pTest->SetStateValue(4711);
    // QueryTest hands out a counted reference, so each successful query in this test is paired
    // with a Release.
    pTest->Release();

    // The device-chain view of a container without instrument copies it.
    m_clipboard.SetTargetKind(11);
    ASSERT_EQ(S_OK, m_clipboard.CopyAudioEffect(FALSE, pGain));
    EXPECT_EQ(11, m_clipboard.GetContentKind());
    auto* pHeld = dynamic_cast<CFxWrap*>(m_clipboard.GetCopiedAudioEffect());
    ASSERT_NE(nullptr, pHeld);
    EXPECT_NE(pGain, pHeld);
    EXPECT_TRUE(IsEqualGUID(CLSID_TestGain, pHeld->GetClassId()));
    EXPECT_EQ(nullptr, pHeld->GetFilter()) << "the copy keeps only the plug-in's state";
    EXPECT_EQ(nullptr, pHeld->GetSwitcher()) << "the copy has no pads";
    EXPECT_TRUE(m_clipboard.CanPasteTo(10));
    EXPECT_TRUE(m_clipboard.CanPasteTo(11));
    // Pasted, as the chain pastes it: a wrapper with pads made from the copy plays its state.
    CFxWrap* pPasted = nullptr;
    // Done while pHeld is still held; the next copy ends it and the pointer must not be used after
    // that.
    ASSERT_EQ(S_OK, CFxWrap::Duplicate(pHeld, &pPasted, -1, FALSE));
    pTest = testplugins::QueryTest(pPasted->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(4711, pTest->GetStateValue());
    pTest->Release();
    CFxWrap::Destroy(pPasted);
    // Nothing to copy: nothing held.
    EXPECT_EQ(E_FAIL, m_clipboard.CopyAudioEffect(FALSE, nullptr));
    EXPECT_EQ(nullptr, m_clipboard.GetCopiedAudioEffect());
    EXPECT_FALSE(m_clipboard.CanPasteTo(11));

    // The instrument of a track, copied from the device-chain view of a container with one.
    CTrack* pTrack = AddTrack(u"1");
    auto* pSynth = dynamic_cast<CSynthWrap*>(pTrack->GetSynth(0));
    ASSERT_NE(nullptr, pSynth);
    pTest = testplugins::QueryTest(pSynth->GetFilter());
    ASSERT_NE(nullptr, pTest);
    pTest->SetStateValue(815);
    pTest->Release();
    m_clipboard.SetTargetKind(10);
    ASSERT_EQ(S_OK, m_clipboard.CopySynth(pSynth));
    auto* pSynthCopy = dynamic_cast<CSynthWrap*>(m_clipboard.GetCopiedSynth());
    ASSERT_NE(nullptr, pSynthCopy);
    EXPECT_NE(pSynth, pSynthCopy);
    EXPECT_TRUE(IsEqualGUID(CLSID_EditTestSynth, pSynthCopy->GetClassId()));
    // Unlike the effect's copy, the instrument's copy has a filter, so its state can be read from
    // it directly.
    pTest = testplugins::QueryTest(pSynthCopy->GetFilter());
    ASSERT_NE(nullptr, pTest);
    EXPECT_EQ(815, pTest->GetStateValue());
    pTest->Release();
    EXPECT_TRUE(m_clipboard.CanPasteTo(10));
    // The matrix row for content 10 would allow 11 as well; what is held, an instrument and not an
    // audio effect, narrows it to 10.
    EXPECT_FALSE(m_clipboard.CanPasteTo(11)) << "an instrument goes only where there is one";

    // A MIDI effect; one that cannot be copied leaves nothing held and is no failure.
    CNivoFilterWrap* pEffect = nullptr;
    ASSERT_EQ(S_OK, CNivoFilterWrap::Create(CLSID_TestTransposer, u"Transposer", nullptr, &pEffect));
    m_clipboard.SetTargetKind(7);
    ASSERT_EQ(S_OK, m_clipboard.CopyMidiEffect(FALSE, pEffect));
    EXPECT_EQ(nullptr, m_clipboard.GetCopiedSynth()) << "the next copy ended the instrument's";
    auto* pEffectCopy = dynamic_cast<CNivoFilterWrap*>(m_clipboard.GetCopiedMidiEffect());
    ASSERT_NE(nullptr, pEffectCopy);
    EXPECT_NE(pEffect, pEffectCopy);
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTransposer, pEffectCopy->GetClassId()));
    EXPECT_TRUE(m_clipboard.CanPasteTo(7));
    EXPECT_EQ(S_OK, m_clipboard.CopyMidiEffect(FALSE, nullptr));
    EXPECT_EQ(nullptr, m_clipboard.GetCopiedMidiEffect());
    EXPECT_FALSE(m_clipboard.CanPasteTo(7));

    // Binding a document clears the clipboard, which ends the copies it holds.
    ASSERT_EQ(S_OK, m_clipboard.CopyMidiEffect(FALSE, pEffect));
    // Binding the document that is already bound counts too: the clipboard is cleared without a
    // change of document.
    ASSERT_EQ(S_OK, m_clipboard.SetDocument(m_pDoc));
    EXPECT_EQ(nullptr, m_clipboard.GetCopiedMidiEffect());
    // The originals remained the test's own, as the clipboard held copies of them, and they are
    // destroyed here once nothing is held.
    CNivoFilterWrap::Destroy(pEffect);
    CFxWrap::Destroy(pGain);
}
