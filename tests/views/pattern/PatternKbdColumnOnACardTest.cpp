// The program on a virtual card: a drag down the pattern editor's keyboard column, on the column
// as the program's start-up builds it, plays each key in turn at the instrument of the edited
// pattern's track (the one before stopped first), and the release stops the last; another
// track's instrument hears nothing.

#include "CMainFrame.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternKbdView.h"
#include "CSynthWrap.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "PatternTracksOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <algorithm>
#include <vector>

namespace
{
class PatternKbdColumnOnACard : public patterntest::PatternTracksOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        // The second track is the active container.
        ASSERT_NO_FATAL_FAILURE(AddTwoTracks(true));
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        DockInspectorHigh();
        CPatternEditorView* pView = m_pFrame->GetPatternEditorView();
        ASSERT_NE(nullptr, pView);
        m_pSplitter = pView->GetSplitter();
        ASSERT_NE(nullptr, m_pSplitter);
        m_pKeys = m_pSplitter->GetKbdView();
        ASSERT_NE(nullptr, m_pKeys);
        m_card.PlayIntoMemory(1 << 24);
    }

    // The client y of the middle of a key's row.
    int YOf(int nKey)
    {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        return rows.UnitsToPixels(127 - nKey - rows.GetTop()) + rows.UnitsToPixels(1) / 2;
    }

    CPatternEditorSplitter* m_pSplitter = nullptr;
    CPatternKbdView* m_pKeys = nullptr;
};
}  // namespace

// Pressed on C4 and dragged down to A3: C4, B3, A#3 and A3 each sound in turn at the velocity
// of the pointer's x, each stopped before the next, and the release stops A3.
TEST_F(PatternKbdColumnOnACard, ADragFromC4ToA3IsHeardKeyByKeyAtTheTracksInstrument)
{
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    ASSERT_EQ(S_OK, m_pModel->SetActivePattern(pPattern->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    ASSERT_EQ(2, m_card.RunBuffers(2));
    ASSERT_TRUE(Live(m_pTarget).empty());

    // C4 and A3 in view.
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    CRect rc;
    m_pKeys->GetClientRect(&rc);
    const int nCode = SB_THUMBTRACK;
    rows.OnScroll(&nCode, 127 - 64, rc.Height(), 128);
    HeadlessPumpMessages();
    ASSERT_LT(YOf(57), rc.bottom);
    const int x = rc.Width() / 2;
    ASSERT_EQ(60, m_pKeys->NoteAtPoint(CPoint(x, YOf(60))));
    const LONG lVelocity = m_pKeys->VelocityAtPoint(CPoint(x, 0));

    const HWND hKeys = m_pKeys->m_hWnd;
    SyntheticInput input;
    input.After(1000).Mouse(WM_MOUSEMOVE, hKeys, x, YOf(60));
    input.After(10).Mouse(WM_LBUTTONDOWN, hKeys, x, YOf(60));
    for (int nKey = 59; nKey >= 57; --nKey)
        input.After(30).Mouse(WM_MOUSEMOVE, hKeys, x, YOf(nKey));
    input.After(30).Mouse(WM_LBUTTONUP, hKeys, x, YOf(57));
    input.Run();
    HeadlessPumpMessages();
    ASSERT_EQ(2, m_card.RunBuffers(2));

    // Note on (channel 1) with the velocity, and its stop as a note on of velocity 0.
    auto on = [&](LONG lKey) { return 0x90 | (lKey << 8) | (lVelocity << 16); };
    auto off = [](LONG lKey) { return 0x90 | (lKey << 8); };
    EXPECT_EQ((std::vector<LONG>{on(60), off(60), on(59), off(59), on(58), off(58), on(57), off(57)}),
              Live(m_pTarget));
    EXPECT_TRUE(Live(m_pOther).empty());
}
