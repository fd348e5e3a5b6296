// The program on a virtual card: notes painted with the mouse on the pattern editor's grid, on
// the editor as the program's start-up builds it, are previewed key by key at the instrument of
// the track that plays the edited pattern (not at the selected track's), and the transport then
// plays them there at their ticks.

#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CSynthWrap.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "PatternTracksOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <algorithm>
#include <vector>

namespace
{
class PatternEditorOnACard : public patterntest::PatternTracksOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        // The first track is the selected one, the second plays the edited pattern.
        ASSERT_NO_FATAL_FAILURE(AddTwoTracks(false));
        ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &m_pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, m_pPattern->SetDuration(3840));
        CPatternInstance instance(m_pPattern);
        ASSERT_EQ(S_OK, m_pTarget->AddPatternInstance(instance, FALSE, nullptr));
        ASSERT_NE(nullptr, m_pTarget->GetTimelineInstance(0));
        m_pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(m_pTarget->GetTimelineInstance(0)->GetInstanceId()));
        ASSERT_EQ(S_OK, m_pModel->SetActivePattern(m_pPattern->GetId(), nullptr));
        m_pDoc->UpdateAllViews(nullptr, 0x8 | 0x40, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        DockInspectorHigh();
        m_pView = m_pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, m_pView);
        m_pSplitter = m_pView->GetSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        m_card.PlayIntoMemory(1 << 24);
    }

    // The client point a pixel right of a tick, in the middle of a key's row.
    POINT At(LONG lTick, int nKey)
    {
        return POINT{m_pView->TickToClientX(lTick) + 2, m_pView->RowToClientY(127 - nKey) + m_pView->RowsToPixels(1) / 2};
    }

    CPatternEditorView* m_pView = nullptr;
    CPatternEditorSplitter* m_pSplitter = nullptr;
    CPattern* m_pPattern = nullptr;
};
}  // namespace

// With the notes tool, a drag along A4 over two grid cells: each note written is previewed
// at velocity 100 at the edited pattern's track, the one before stopped first, and the release
// stops the last. Played from the start, the track's instrument gets both notes at their ticks;
// the selected track hears nothing.
TEST_F(PatternEditorOnACard, PaintedNotesArePreviewedAndPlayedAtTheEditedPatternsTrack)
{
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);
    ASSERT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    CRect rc;
    m_pView->GetClientRect(&rc);
    const int nCode = SB_THUMBTRACK;
    rows.OnScroll(&nCode, 127 - 69 - 4, rc.Height(), 128);
    HeadlessPumpMessages();
    ASSERT_EQ(2, m_card.RunBuffers(2));
    ASSERT_TRUE(Live(m_pTarget).empty());

    const POINT from = At(960 + 10, 69);
    const POINT to = At(960 + 240 + 10, 69);
    const int nHistory = GetCommandHistory()->GetPosition();
    SyntheticInput input;
    const HWND hWnd = m_pView->m_hWnd;
    input.After(1000).Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
    input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
    for (int i = 1; i <= 10; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 10, from.y);
    input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
    input.Run();
    HeadlessPumpMessages();
    ASSERT_EQ(2, m_card.RunBuffers(2));
    ASSERT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    ASSERT_EQ(2, m_pPattern->GetEventCount());

    auto on = [](LONG lKey) { return 0x90 | (lKey << 8) | (100 << 16); };
    auto off = [](LONG lKey) { return 0x90 | (lKey << 8); };
    EXPECT_EQ((std::vector<LONG>{on(69), off(69), on(69), off(69)}), Live(m_pTarget));
    EXPECT_TRUE(Live(m_pOther).empty());

    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(960 + 120));
    EXPECT_EQ(1, Query(m_pTarget, testplugins::kNotes));
    EXPECT_EQ(960, Query(m_pTarget, testplugins::kLastNoteTick));
    EXPECT_EQ(69, Query(m_pTarget, testplugins::kLastNoteKey));
    ASSERT_NO_FATAL_FAILURE(RunTo(1200 + 120));
    EXPECT_EQ(2, Query(m_pTarget, testplugins::kNotes));
    EXPECT_EQ(1200, Query(m_pTarget, testplugins::kLastNoteTick));
    EXPECT_EQ(0, Query(m_pOther, testplugins::kNotes));
    ASSERT_EQ(S_OK, GetTransport()->Stop());
}
