// The program on a virtual card: a pattern sent with a click on the editor's Send button, on
// the strip as the program's start-up builds it, is played by the transport from the now time
// to the test instrument of the track it was sent to; undo takes it back.

#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CNWControl.h"
#include "CPSEQControlsView.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "Headless.h"
#include "PatternTracksOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

namespace
{
class PatternStripOnACard : public patterntest::PatternTracksOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        // Two silent tracks; the second is the active container.
        ASSERT_NO_FATAL_FAILURE(AddTwoTracks(true));
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        CPatternEditorView* pView = m_pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, pView);
        ASSERT_NE(nullptr, pView->GetSplitter());
        m_pStrip = pView->GetSplitter()->GetControlsView();
        ASSERT_NE(nullptr, m_pStrip);
        m_pStrip->MoveWindow(0, 0, 1600, CPatternEditorSplitter::kStripRowHeight, FALSE);
        HeadlessPumpMessages();
        m_card.PlayIntoMemory(1 << 24);
    }

    CPSEQControlsView* m_pStrip = nullptr;
};
}  // namespace

// A one-bar pattern with a note at its start and one on its third beat, sent at bar 3: the
// target track's instrument gets both notes from bar 3 on and nothing in bar 2; the other track none.
TEST_F(PatternStripOnACard, ASentPatternIsHeardAtTheTargetTracksInstrument)
{
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    for (const auto& [lTime, bKey] : {std::pair<LONG, BYTE>{0, 60}, std::pair<LONG, BYTE>{1920, 64}})
    {
        CNivoEvent note(NIVO_NOTE);
        note.lTime = lTime;
        note.note.bKey = bKey;
        note.note.bVelocity = 100;
        note.note.dwDuration = 240;
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, m_pModel->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    ASSERT_EQ(S_OK, GetTransport()->Locate(2 * 3840));

    // The click on Send.
    CNWControl* pSend = m_pStrip->GetControl(CPSEQControlsView::kSend);
    ASSERT_NE(nullptr, pSend);
    ASSERT_TRUE(pSend->IsVisible());
    ASSERT_TRUE(pSend->IsEnabled());
    const int nBefore = GetCommandHistory()->GetPosition();
    SyntheticInput input;
    input.After(1000).Mouse(WM_MOUSEMOVE, m_pStrip->m_hWnd, pSend->GetRect().CenterPoint().x, pSend->GetRect().CenterPoint().y);
    input.After(10).Click(m_pStrip->m_hWnd, pSend->GetRect().CenterPoint().x, pSend->GetRect().CenterPoint().y);
    input.Run();
    HeadlessPumpMessages();
    ASSERT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));

    ASSERT_EQ(S_OK, GetTransport()->Locate(3840));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(3840 + 960));
    EXPECT_EQ(0, Query(m_pTarget, testplugins::kNotes)) << "nothing in the bar before the now time it was sent at";
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * 3840 + 960));
    EXPECT_EQ(1, Query(m_pTarget, testplugins::kNotes));
    EXPECT_EQ(2 * 3840, Query(m_pTarget, testplugins::kLastNoteTick));
    EXPECT_EQ(60, Query(m_pTarget, testplugins::kLastNoteKey));
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * 3840 + 1920 + 480));
    EXPECT_EQ(2, Query(m_pTarget, testplugins::kNotes));
    EXPECT_EQ(2 * 3840 + 1920, Query(m_pTarget, testplugins::kLastNoteTick));
    EXPECT_EQ(64, Query(m_pTarget, testplugins::kLastNoteKey));
    EXPECT_EQ(0, Query(m_pOther, testplugins::kNotes));
    ASSERT_EQ(S_OK, GetTransport()->Stop());

    // Undone, the bar plays nothing more.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Locate(2 * 3840));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(3 * 3840));
    EXPECT_EQ(2, Query(m_pTarget, testplugins::kNotes));
}
