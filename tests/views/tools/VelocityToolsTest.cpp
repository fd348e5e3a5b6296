// The velocity brush and the velocity tool against a scripted pattern view over a real pattern
// and the program's command history. The view is 400 pixels high: y 0 is velocity 127, y 400
// velocity 0; one tick per pixel.

#include "CNivoEvent.h"
#include "CVelocityBrush.h"
#include "CVelocityTool.h"
#include "IPatternToolView.h"
#include "PatternToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
class LaneView : public FakeToolView, public IPatternToolView
{
public:
    CPattern* pPattern = nullptr;
    LONG lLaneKind = 4;
    LONG lLaneParam = 128;
    int nHeight = 400;

    HRESULT GetPattern(CPattern** ppPattern) override
    {
        *ppPattern = pPattern;
        return S_OK;
    }
    LONG GetSnapLength(LONG) override { return 100; }
    LONG SnapTick(LONG lTick, int) override { return lTick; }
    LONG GetDefaultNoteLength(LONG) override { return 50; }
    HRESULT AuditionNote(int, int) override { return S_OK; }
    HRESULT EditRowNote(int, int, int) override { return 1; }
    int RowToKey(int y) override { return 127 - (y / kRowHeight + originYRows); }
    int HitTestEvent(int, int, int) override { return -1; }
    LONG GetLaneParamKind() override { return lLaneKind; }
    LONG GetLaneParamType() override { return lLaneParam; }
    void GetClientSize(int* pWidth, int* pHeight) override
    {
        *pWidth = 1000;
        *pHeight = nHeight;
    }
    // Notes as strips of the fake view, so that its hit test and selection find them.
    int AdjustSelectedVelocities(int nDelta, BOOL bCommit) override
    {
        int nLow = 127, nHigh = 0;
        std::vector<int> notes;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
            if (items[static_cast<size_t>(i)].selected)
            {
                notes.push_back(i);
                nLow = std::min<int>(nLow, (*pPattern)[static_cast<size_t>(i)].note.bVelocity);
                nHigh = std::max<int>(nHigh, (*pPattern)[static_cast<size_t>(i)].note.bVelocity);
            }
        nDelta = std::clamp(nDelta, -nLow, 127 - nHigh);
        for (int i : notes)
        {
            CNivoEvent e = (*pPattern)[static_cast<size_t>(i)];
            e.note.bVelocity = static_cast<BYTE>(e.note.bVelocity + nDelta);
            pPattern->ChangeEvent(i, e, FALSE, nullptr);
        }
        if (bCommit && nDelta)
            ++nVelocityCommits;
        return nDelta;
    }
    int nVelocityCommits = 0;
};

class VelocityToolsTest : public PatternToolFixture<LaneView>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PatternToolFixture::SetUp());
        m_view.pPattern = m_pPattern;
        ASSERT_EQ(S_OK, s_pDoc->SetActivePattern(m_view.pPattern->GetId(), nullptr));
    }
    void TearDown() override
    {
        PatternToolFixture::TearDown();
        s_pDoc->SetActivePattern(-1, nullptr);
    }
    void Put(LONG t, LONG lDuration, int nVelocity, int nKey = 60)
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(t);
        e.note.bKey = static_cast<BYTE>(nKey);
        e.note.bVelocity = static_cast<BYTE>(nVelocity);
        e.note.dwDuration = static_cast<DWORD>(lDuration);
        ASSERT_TRUE(SUCCEEDED(m_view.pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    std::vector<int> Velocities()
    {
        std::vector<int> out;
        for (int i = 0; i < m_view.pPattern->GetEventCount(); ++i)
            out.push_back((*m_view.pPattern)[static_cast<size_t>(i)].note.bVelocity);
        return out;
    }
};
}

TEST_F(VelocityToolsTest, TheBrushMapsTheHeightToAVelocityAndAViewOfNoHeightToTheBottom)
{
    CVelocityBrush brush(s_pDoc, &m_view, &m_view);
    struct Case
    {
        int height, y, velocity;
    };
    for (const Case& c : {Case{400, 0, 127}, Case{400, 400, 0}, Case{400, 200, 64}, Case{400, -50, 127},
                          Case{400, 500, 0}, Case{0, 10, 0}})
    {
        m_view.nHeight = c.height;
        EXPECT_EQ(c.velocity, brush.VelocityAtY(c.y)) << c.height << " high, y " << c.y;
    }
}

// A click inside a note sets its velocity; a click on its start or end, or outside the
// velocity lane, changes nothing and leaves no command; a sweep gives the notes it crosses the
// values of the line between the two pointer positions.
TEST_F(VelocityToolsTest, TheBrushPaintsTheNotesItSweepsAsOneCommand)
{
    CVelocityBrush brush(s_pDoc, &m_view, &m_view);
    brush.Enable(TRUE);
    m_view.AppendTool(&brush);
    Put(100, 100, 10);
    Put(300, 100, 10);
    Put(500, 100, 10);
    struct Case
    {
        const char* name;
        std::vector<POINT> path;
        std::vector<int> velocities;
        int commands;
    };
    const Case cases[] = {
        {"a click inside the first note", {{150, 200}}, {64, 10, 10}, 1},
        {"a click on a note's start", {{300, 200}}, {10, 10, 10}, 0},
        {"a click on a note's end", {{400, 200}}, {10, 10, 10}, 0},
        // From (50, velocity 127) to (650, velocity 0): each note gets the line at its start,
        // 127 - 127 x (start - 50) / 600 in integers.
        {"a sweep right", {{50, 0}, {650, 400}}, {117, 75, 32}, 1},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < 3; ++i)
        {
            CNivoEvent e = (*m_view.pPattern)[static_cast<size_t>(i)];
            e.note.bVelocity = 10;
            m_view.pPattern->ChangeEvent(i, e, FALSE, nullptr);
        }
        const int nBefore = Commands();
        m_view.RouteMouseMessage(WM_LBUTTONDOWN, 0, c.path.front().x, c.path.front().y);
        for (size_t i = 1; i < c.path.size(); ++i)
            m_view.RouteMouseMessage(WM_MOUSEMOVE, 0, c.path[i].x, c.path[i].y);
        m_view.RouteMouseMessage(WM_LBUTTONUP, 0, c.path.back().x, c.path.back().y);
        EXPECT_EQ(c.velocities, Velocities()) << c.name;
        EXPECT_EQ(nBefore + c.commands, Commands()) << c.name;
        EXPECT_EQ(nullptr, m_view.GetCapturingTool()) << c.name;
    }
    // Undo of the sweep brings the velocities it found back.
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ((std::vector<int>{10, 10, 10}), Velocities());

    // Outside the velocity lane the brush takes nothing.
    m_view.lLaneParam = 7;
    EXPECT_EQ(0, m_view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 150, 0));
    EXPECT_EQ((std::vector<int>{10, 10, 10}), Velocities());
}

// The velocity tool: a press in the top quarter of a note's row takes the handle; the drag
// changes every selected note by the same amount within 0..127, and the release commits the
// whole change once; a release at the press height changes nothing.
TEST_F(VelocityToolsTest, TheHandleDragsTheSelectedVelocitiesTogether)
{
    CVelocityTool tool(&m_view);
    tool.Enable(TRUE);
    m_view.AppendTool(&tool);
    Put(100, 100, 100);
    Put(300, 100, 120);
    m_view.items = {{100, 200, 67, true}, {300, 400, 67, true}};
    m_view.originYRows = 60;
    const int yTop = (67 - 60) * FakeToolView::kRowHeight;  // the row's top
    // Lower three quarters of the row: not the handle.
    EXPECT_EQ(0, m_view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 150, yTop + 10));
    EXPECT_EQ(0, tool.GetState());
    m_view.RouteMouseMessage(WM_LBUTTONUP, 0, 150, yTop + 10);

    // Up by 20 velocities (of 400 pixels for 127): the higher note stops at 127.
    const int yFrom = yTop + 2;
    EXPECT_EQ(1, m_view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 150, yFrom));
    m_view.RouteMouseMessage(WM_MOUSEMOVE, 0, 150, yFrom - 30);
    m_view.RouteMouseMessage(WM_MOUSEMOVE, 0, 150, yFrom - 63);
    EXPECT_EQ((std::vector<int>{107, 127}), Velocities());
    m_view.RouteMouseMessage(WM_LBUTTONUP, 0, 150, yFrom - 63);
    EXPECT_EQ((std::vector<int>{107, 127}), Velocities());
    EXPECT_EQ(1, m_view.nVelocityCommits);

    // Back to the press height: the preview goes back and nothing is committed.
    EXPECT_EQ(1, m_view.RouteMouseMessage(WM_LBUTTONDOWN, 0, 150, yFrom));
    m_view.RouteMouseMessage(WM_MOUSEMOVE, 0, 150, yFrom + 40);
    m_view.RouteMouseMessage(WM_LBUTTONUP, 0, 150, yFrom);
    EXPECT_EQ((std::vector<int>{107, 127}), Velocities());
    EXPECT_EQ(1, m_view.nVelocityCommits);
}
