// The process commands on their three scopes: the Parts' numbers for each command, a pattern
// under two selected instances processed once, Cancel or a change of nothing opening no
// command, and a failure part-way leaving every pattern as it was.

#include "EditFixture.h"

#include "CCmdSlideProps.h"
#include "CProcessLength.h"
#include "CProcessQuantize.h"
#include "CProcessRetrograde.h"
#include "CProcessScaleVelocity.h"
#include "CProcessSlide.h"
#include "CProcessTranspose.h"
#include "CQuantizer.h"
#include "IPatternEditorView.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

namespace
{
    struct DialogAnswers
    {
        int nAnswer = IDOK;
        int nAmount = 0;
        int nUnits = 1;
        int nPercent = 100;
        BOOL bStart = TRUE;
        BOOL bDurations = TRUE;
        int nBegin = 100;
        int nEnd = 100;
        BOOL bPercentages = FALSE;
        // Counts the dialogs opened, so a test can show that a command returned before asking
        // anything.
        int nShown = 0;
    };
    // Global because the dialog table holds plain function pointers, and a lambda converts to one
    // only without captures. It outlives a test, so SetUp resets it.
    DialogAnswers g_answers;

    // The entries are matched by position, so their order must follow the struct's fields. The
    // four callbacks write their outputs even when the answer is IDCANCEL, which lets a test show
    // that the answer alone stops the command. The last entry is null, so the tests here must not
    // reach it.
    const ProcessCommandDialogs kDialogs = {
        [](int* pnAmount) {
            ++g_answers.nShown;
            *pnAmount = g_answers.nAmount;
            return g_answers.nAnswer;
        },
        [](int* pnAmount, int* pnUnits) {
            ++g_answers.nShown;
            *pnAmount = g_answers.nAmount;
            *pnUnits = g_answers.nUnits;
            return g_answers.nAnswer;
        },
        [](int* pnPercent, BOOL* pbStart, BOOL* pbDurations) {
            ++g_answers.nShown;
            *pnPercent = g_answers.nPercent;
            *pbStart = g_answers.bStart;
            *pbDurations = g_answers.bDurations;
            return g_answers.nAnswer;
        },
        [](int* pnBegin, int* pnEnd, BOOL* pbPercentages) {
            ++g_answers.nShown;
            *pnBegin = g_answers.nBegin;
            *pnEnd = g_answers.nEnd;
            *pbPercentages = g_answers.bPercentages;
            return g_answers.nAnswer;
        },
        nullptr,
    };

    // The pattern editor with its pattern.
    struct CEditorView : IPatternEditorView
    {
        // Null until Edited sets it. A view left null answers S_OK without a pattern, the case the
        // cancel test checks.
        CPattern* pPattern = nullptr;
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = pPattern;
            return S_OK;
        }
    };

    // Replaces the dialogs with canned answers and supplies an editor view, so the commands run
    // without a user. Tests call Edited first, set g_answers, then pass the command to
    // RunUndoable.
    class ProcessCommandsTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            // Resets the answers and the dialog count, so no values carry over from an earlier
            // test.
            g_answers = DialogAnswers();
            SetProcessCommandDialogs(&kDialogs);
        }
        void TearDown() override
        {
            // Takes the table out before the base fixture is torn down, so later tests don't meet
            // these dialogs.
            SetProcessCommandDialogs(nullptr);
            EditFixture::TearDown();
        }

        // A pattern of the events, every one selected, edited in the pattern editor.
        CPattern* Edited(const std::vector<CNivoEvent>& events)
        {
            // The pattern count serves as the new id, so a second call in one test gets the next
            // id. This holds as long as ids are handed out from 0 without gaps.
            CPattern* pPattern = AddPattern(static_cast<short>(m_pDoc->GetPatternCount()), 3840);
            // Takes a copy of the event because the selection flag is set on it before the insert.
            for (CNivoEvent e : events)
            {
                e.SetSelected(TRUE);
                EXPECT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
            }
            // The latest pattern replaces the one in the editor, so commands run afterwards act on
            // this one.
            m_editor.pPattern = pPattern;
            return pPattern;
        }

        // Runs on the editor's pattern; the label; then undo restores and redo repeats.
        void RunUndoable(CProcessCommand& command, CPattern* pPattern, const char16_t* pszLabel)
        {
            const std::vector<LONG> before = Times(pPattern);
            // Copies the events, as the command changes the pattern in place and nothing else
            // would hold the old state.
            const std::vector<CNivoEvent> events(pPattern->begin(), pPattern->end());
            // A failed ASSERT here leaves this helper, not the calling test, which goes on to its
            // own checks. GoogleTest also needs the helper to return void for this.
            ASSERT_EQ(S_OK, command.RunOnEditorPattern(&m_editor));
            EXPECT_EQ(CString(pszLabel), LastLabel());
            const std::vector<CNivoEvent> after(pPattern->begin(), pPattern->end());
            ASSERT_EQ(S_OK, Undo());
            // The count is checked first because the loop below indexes the pattern by the size of
            // the old copy.
            ASSERT_EQ(events.size(), static_cast<size_t>(pPattern->GetEventCount()));
            for (size_t i = 0; i < events.size(); ++i)
                EXPECT_TRUE(events[i].IsSameEvent((*pPattern)[i]) && events[i].GetTime() == (*pPattern)[i].GetTime());
            // Redo must lead back to the state captured straight after the run, not merely to some
            // changed state.
            ASSERT_EQ(S_OK, Redo());
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_TRUE(after[i].IsSameEvent((*pPattern)[i]) && after[i].GetTime() == (*pPattern)[i].GetTime());
        }

        CEditorView m_editor;
    };

    // Gives one entry for each event, with 0 for those that aren't notes, so the indexes match the
    // pattern's.
    std::vector<DWORD> Durations(CPattern* pPattern)
    {
        std::vector<DWORD> durations;
        for (const CNivoEvent& e : *pPattern)
            durations.push_back(e.IsNote() ? e.note.dwDuration : 0);
        return durations;
    }
}

TEST_F(ProcessCommandsTest, RetrogradeMirrorsTheNotes)
{
    // The notes cover 0 to 480 and 960 to 1200, so the mirrored span is 0 to 1200. A note's new
    // start is 1200 less its old end: 1200 - 480 = 720 for key 60 and 1200 - 1200 = 0 for key 62.
    CPattern* pPattern = Edited({Note(0, 480, 60), Note(960, 240, 62)});
    CProcessRetrograde retrograde(m_pDoc);
    RunUndoable(retrograde, pPattern, u"Retrograde");
    EXPECT_EQ((std::vector<LONG>{0, 720}), Times(pPattern));
    // The events are read back in time order, so the note that was last now comes first.
    EXPECT_EQ(62, (*pPattern)[0].note.bKey);
    EXPECT_EQ(60, (*pPattern)[1].note.bKey);
}

TEST_F(ProcessCommandsTest, SlideNeverMovesBeforeTickZero)
{
    // The earliest event is at 300, so a slide of -1000 is cut to -300 for both events. They land
    // on 0 and 200 and keep their distance of 200; cutting each one separately would have put both
    // on 0.
    CPattern* pPattern = Edited({Note(300, 100), Controller(500, 7, 1)});
    g_answers.nAmount = -1000;
    g_answers.nUnits = 1;
    CProcessSlide slide(m_pDoc);
    RunUndoable(slide, pPattern, u"Slide");
    EXPECT_EQ((std::vector<LONG>{0, 200}), Times(pPattern));
    // The lasting settings remember the last values.
    EXPECT_EQ(-1000, CCmdSlideProps::Amount());
    EXPECT_EQ(1, CCmdSlideProps::Units());
    // Units: measures, seconds at 120 BPM, frames at 25 per second.
    LONG lTicks = 0;
    // Two measures of 3840 ticks give 7680.
    ASSERT_EQ(S_OK, slide.ConvertToTicks(2, 0, &lTicks));
    EXPECT_EQ(7680, lTicks);
    // One second at 120 BPM is two beats of 960 ticks, and the sign is kept.
    ASSERT_EQ(S_OK, slide.ConvertToTicks(-1, 2, &lTicks));
    EXPECT_EQ(-1920, lTicks);
    // 25 frames at 25 per second are one second, hence the same -1920.
    ASSERT_EQ(S_OK, slide.ConvertToTicks(-25, 3, &lTicks));
    EXPECT_EQ(-1920, lTicks);
    // Unit 4 is past the last known one and must be refused, not converted.
    EXPECT_EQ(E_FAIL, slide.ConvertToTicks(1, 4, &lTicks));
}

TEST_F(ProcessCommandsTest, LengthScalesStartsAndDurations)
{
    // The first start, 100, is the fixed point of the scaling. The second note is 960 after it, so
    // 50 percent puts it at 100 + 480 = 580. Scaling from tick 0 would give 50 and 530 instead.
    CPattern* pPattern = Edited({Note(100, 480, 60), Note(1060, 480, 62)});
    g_answers.nPercent = 50;
    CProcessLength length(m_pDoc);
    RunUndoable(length, pPattern, u"Length");
    EXPECT_EQ((std::vector<LONG>{100, 580}), Times(pPattern));
    EXPECT_EQ((std::vector<DWORD>{240, 240}), Durations(pPattern));
}

TEST_F(ProcessCommandsTest, ScaleVelocityAlongTheSpanAndTransposeWithinTheKeys)
{
    // The controller at 480 is inserted last but sits at index 1, between the notes, so the second
    // note is read at index 2.
    CPattern* pPattern = Edited({Note(0, 960, 60, 10), Note(960, 960, 62, 10), Controller(480, 7, 5)});
    g_answers.nBegin = 0;
    g_answers.nEnd = 127;
    CProcessScaleVelocity scale(m_pDoc);
    RunUndoable(scale, pPattern, u"Scale Velocity");
    EXPECT_EQ(0, (*pPattern)[0].note.bVelocity);
    // The span runs to the end of the last note, 1920, so the note at 960 is halfway: 127 x 960 /
    // 1920 = 63.5, cut to 63. Had the span ended at the last start, this would be 127.
    EXPECT_EQ(63, (*pPattern)[2].note.bVelocity);
    // The controller lies inside the span, yet its value must stay, as the ramp applies to notes.
    EXPECT_EQ(5, (*pPattern)[1].controller.bValue);

    // Key 125 plus 5 would be 130 and is held at 127, while 60 becomes 65. Both notes share a
    // start time, so the check below also fixes the order in which they are stored.
    CPattern* pKeys = Edited({Note(0, 100, 125), Note(0, 100, 60), Controller(10, 7, 5)});
    g_answers.nAmount = 5;
    CProcessTranspose transpose(m_pDoc);
    RunUndoable(transpose, pKeys, u"Tranpose");
    // Controller values go in negated, so -5 can't be taken for a key and shows that transposing
    // left the controller alone.
    std::vector<int> keys;
    for (const CNivoEvent& e : *pKeys)
        keys.push_back(e.IsNote() ? e.note.bKey : -e.controller.bValue);
    EXPECT_EQ((std::vector<int>{65, 127, -5}), keys);
}

TEST_F(ProcessCommandsTest, CancelOrNothingToChangeOpensNoCommand)
{
    CPattern* pPattern = Edited({Note(0, 100)});
    struct Case
    {
        int nAnswer, nAmount, nPercent;
        BOOL bStart, bDurations;
    };
    // The first case would change something but is cancelled. The second is confirmed with amount
    // 0 and 100 percent. The third asks for 50 percent but for neither starts nor durations, so
    // Length has nothing to scale.
    for (const Case& c : {Case{IDCANCEL, 5, 50, TRUE, TRUE}, Case{IDOK, 0, 100, TRUE, TRUE}, Case{IDOK, 0, 50, FALSE, FALSE}})
    {
        g_answers.nAnswer = c.nAnswer;
        g_answers.nAmount = c.nAmount;
        g_answers.nPercent = c.nPercent;
        g_answers.bStart = c.bStart;
        g_answers.bDurations = c.bDurations;
        CProcessTranspose transpose(m_pDoc);
        EXPECT_NE(S_OK, transpose.RunOnEditorPattern(&m_editor));
        CProcessSlide slide(m_pDoc);
        EXPECT_NE(S_OK, slide.RunOnEditorPattern(&m_editor));
        CProcessLength length(m_pDoc);
        EXPECT_NE(S_OK, length.RunOnEditorPattern(&m_editor));
    }
    // Nine runs have passed by now. None may leave a history entry, an open command or a moved
    // event.
    EXPECT_EQ(0, HistoryCount());
    EXPECT_FALSE(CMvCommand::IsOpen());
    EXPECT_EQ((std::vector<LONG>{0}), Times(pPattern));
    // An editor without pattern, and an empty selection before any dialog.
    CEditorView empty;
    CProcessRetrograde retrograde(m_pDoc);
    EXPECT_EQ(E_FAIL, retrograde.RunOnEditorPattern(&empty));
    // The runs above opened dialogs, so the count must be reset before the check that none opens.
    g_answers = DialogAnswers();
    CProcessTranspose transpose(m_pDoc);
    // Nothing is selected on the arrangement, so the run returns 0 before asking for an amount.
    EXPECT_EQ(0, transpose.RunOnSelection());
    EXPECT_EQ(0, transpose.RunOnBusAutomation());
    EXPECT_EQ(0, g_answers.nShown);
}

TEST_F(ProcessCommandsTest, APatternUnderTwoSelectedInstancesIsProcessedOnce)
{
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    // The shared pattern is placed on both tracks, so a walk over the selected instances meets it
    // twice. The second pattern is placed once, for comparison.
    CPattern* pShared = AddPattern(0, 3840, {250});
    CPattern* pOwn = AddPattern(1, 3840, {250});
    for (CTrack* pTrack : {p1, p2})
        pTrack->SelectInstance(Place(pTrack, pShared, 0), TRUE);
    p2->SelectInstance(Place(p2, pOwn, 3840), TRUE);
    // An automation event selected on the first track's automation.
    CPattern* pAutomation = p1->GetAutomationPattern();
    CNivoEvent automation(NIVO_AUTOMATION);
    automation.SetTime(250);
    automation.SetSelected(TRUE);
    ASSERT_EQ(S_OK, pAutomation->InsertEvent(automation, FALSE, nullptr, FALSE, nullptr));
    // Strength 50 shows a second pass: 250 goes to 245 once, 242 twice.
    CQuantizer* pQuantizer = m_pDoc->GetQuantizer();
    pQuantizer->SetResolution(240);
    pQuantizer->SetStrength(50);

    // The quantize page is confirmed by the command's sheet; here the parameters are set, so
    // the run is driven through a command that asks nothing.
    struct CQuantizeAsIs : CProcessQuantize
    {
        using CProcessQuantize::CProcessQuantize;
        // Returning 0 tells the command to go on, the same value the real page gives for OK.
        int AskParameters() override { return 0; }
    } quantize(m_pDoc);
    ASSERT_EQ(S_OK, quantize.RunOnSelection());
    EXPECT_EQ(CString(u"Quantize"), LastLabel());
    EXPECT_EQ((std::vector<LONG>{245}), Times(pShared));
    EXPECT_EQ((std::vector<LONG>{245}), Times(pOwn));
    EXPECT_EQ((std::vector<LONG>{245}), Times(pAutomation));
    // A single Undo restores the shared pattern and the automation, so the run must have been one
    // command across the tracks.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ((std::vector<LONG>{250}), Times(pShared));
    EXPECT_EQ((std::vector<LONG>{250}), Times(pAutomation));
}

TEST_F(ProcessCommandsTest, AFailurePartWayLeavesEveryPatternAsItWas)
{
    CTrack* pTrack = AddTrack(u"1");
    CPattern* pFirst = AddPattern(0, 3840, {300});
    CPattern* pSecond = AddPattern(1, 3840, {300});
    pTrack->SelectInstance(Place(pTrack, pFirst, 0), TRUE);
    pTrack->SelectInstance(Place(pTrack, pSecond, 3840), TRUE);
    // The second pattern's application fails after the first was changed.
    struct CSlideThenFail : CProcessSlide
    {
        using CProcessSlide::CProcessSlide;
        int nApplied = 0;
        // Called once for each pattern. The first call does the real slide, and the second fails
        // before touching its pattern, so a changed first pattern is there to be rolled back.
        HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override
        {
            if (++nApplied == 2)
                return E_OUTOFMEMORY;
            return CProcessSlide::Apply(pPattern, bAllEvents);
        }
    } slide(m_pDoc);
    g_answers.nAmount = 100;
    // The error must reach the caller unchanged, not turned into a general failure.
    EXPECT_EQ(E_OUTOFMEMORY, slide.RunOnSelection());
    EXPECT_EQ(2, slide.nApplied);
    // The first pattern had moved to 400 before the failure, so finding 300 here shows the
    // rollback and not a run that never began.
    EXPECT_EQ((std::vector<LONG>{300}), Times(pFirst));
    EXPECT_EQ((std::vector<LONG>{300}), Times(pSecond));
    EXPECT_EQ(0, HistoryCount());
    EXPECT_FALSE(CMvCommand::IsOpen());
}
