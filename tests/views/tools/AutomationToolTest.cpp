// The automation tool against a scripted view and handler over a real pattern and the
// program's command history: one point, free painting every 50 ticks, painting backwards,
// erasing, the Shift line and Esc, each gesture one command or nothing.

#include "CAutomationTool.h"
#include "CAutomationToolHandler.h"
#include "CNivoEvent.h"
#include "PatternToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The automation area spans client y 100 (value 1) to 200 (value 0) everywhere; parameter 5.
class FakeHandler : public CAutomationToolHandler
{
public:
    // The tests set this before the tool runs. While it is null, the handler reports no active
    // automation and no assigned lane.
    CPattern* pPattern = nullptr;
    LONG lGrid = 1;
    bool bPreviewOn = false;
    int nPreviews = 0;

    void GetActiveAutomationRect(RECT* pRect) override { *pRect = RECT{0, 100, 1000, 200}; }
    // Linear over the lane: y 150 gives 1 - 50 / 100 = 0.5. The clamp holds a pointer above or
    // below the lane at 1 or 0.
    float ValueAtY(int y) override { return std::clamp(1.0f - (y - 100) / 100.0f, 0.0f, 1.0f); }
    short ContainerIdAtY(int) override { return 1000; }
    // The inverse of ValueAtY inside the lane, so 0.25 gives y 175; the cast drops any fraction of
    // a pixel.
    int YOfValue(float f) override { return static_cast<int>(100 + 100 * (1.0f - f)); }
    float GetEventValue(const CNivoEvent& e) override { return e.automation.fValue; }
    // The assignment replaces the whole event, so time, parameter and value have to be written
    // after it, and whatever the caller's event held is lost. The container id is ignored.
    HRESULT SetEventValue(CNivoEvent* pEvent, float fValue, short, LONG lTime) override
    {
        *pEvent = CNivoEvent(NIVO_AUTOMATION);
        pEvent->SetTime(lTime);
        pEvent->automation.lParam = 5;
        pEvent->automation.fValue = fValue;
        return S_OK;
    }
    LONG GetGridTicks() override { return lGrid; }
    void SetLinePreview(BOOL bOn, int, int, int, int) override
    {
        bPreviewOn = bOn != FALSE;
        nPreviews += bOn ? 1 : 0;
    }
    // Without a pattern the result is 1, which SUCCEEDED still accepts; a caller has to compare
    // with S_OK or look at the null pattern. The id is optional, the pattern pointer is not.
    HRESULT GetActiveAutomation(CPattern** ppPattern, short* pnId) override
    {
        if (!ppPattern)
            return E_INVALIDARG;
        *ppPattern = pPattern;
        if (pnId)
            *pnId = 1000;
        return pPattern ? S_OK : 1;
    }
    void InvalidateActiveAutomation() override {}
    BOOL IsActiveLaneAssigned() override { return pPattern != nullptr; }
    // Both edges count as inside, because the gestures below press at y 200 for value 0 and at y
    // 100 for value 1.
    BOOL IsInAutomationArea(POINT pt) override { return pt.y >= 100 && pt.y <= 200; }
};

class AutomationToolTest : public PatternToolFixture<FakeToolView>
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the wrapper stops
        // here too, before its pattern is used.
        ASSERT_NO_FATAL_FAILURE(PatternToolFixture::SetUp());
        m_handler.pPattern = m_pPattern;
        m_pTool = std::make_unique<CAutomationTool>(s_pDoc, &m_view, &m_handler);
        m_pTool->Enable(TRUE);
        m_view.AppendTool(m_pTool.get());
    }

    // Inserts straight into the pattern with no command, so prepared points leave Commands() at 0
    // and undo does not take them back.
    void Put(LONG t, float v)
    {
        CNivoEvent e;
        m_handler.SetEventValue(&e, v, 1000, t);
        ASSERT_TRUE(SUCCEEDED(m_handler.pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    std::vector<std::pair<LONG, float>> Events()
    {
        std::vector<std::pair<LONG, float>> out;
        for (int i = 0; i < m_handler.pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            m_handler.pPattern->CopyEventAt(i, &e);
            const float fValue = e.automation.fValue;  // a packed field: read by value
            out.emplace_back(e.GetTime(), fValue);
        }
        return out;
    }

    // Declared before the tool, which holds its address: members are destroyed in reverse order,
    // so the handler outlives the tool.
    FakeHandler m_handler;
    std::unique_ptr<CAutomationTool> m_pTool;
};
}

TEST_F(AutomationToolTest, AClickWritesOnePointAtThePressAsOneCommand)
{
    // The second point would give 0.49 at tick 121; finding 0.5 at 120 shows that the press
    // decides the point, not the release.
    Gesture(false, 0, {{120, 150}, {121, 151}});
    const auto events = Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(120, events[0].first);
    EXPECT_FLOAT_EQ(0.5f, events[0].second);
    EXPECT_EQ(1, Commands());
    EXPECT_EQ(CString(u"Draw Automation"), LastCommand());
    EXPECT_EQ(nullptr, m_view.GetCapturingTool());
    // Outside the automation area the tool takes nothing.
    EXPECT_EQ(0, Send(WM_LBUTTONDOWN, 0, 50, 20));
    Send(WM_LBUTTONUP, 0, 50, 20);
    EXPECT_EQ(1, Commands());
}

TEST_F(AutomationToolTest, FreePaintingWritesAPointEvery50TicksWhereTheValueChanges)
{
    // A rising line from value 0 at tick 0 to 1 at tick 200.
    Gesture(false, 0, {{0, 200}, {5, 200}, {200, 100}});
    std::vector<LONG> times;
    for (const auto& [t, v] : Events())
        times.push_back(t);
    EXPECT_EQ((std::vector<LONG>{0, 50, 100, 150, 200}), times);  // the release's point replaces the one at 200
    // Index 2 is tick 100. The value 0.5 fits a line from the press at tick 0; one starting at the
    // move to 5 would give 95 / 195, about 0.487.
    EXPECT_FLOAT_EQ(0.5f, Events()[2].second);
    EXPECT_EQ(1, Commands());

    // A flat drag writes no point between its ends: the value never changes by 2^-11.
    GetCommandHistory()->Undo();
    // The one undo must empty the pattern, or the flat drag would start among the points of the
    // rising one.
    EXPECT_TRUE(Events().empty());
    Gesture(false, 0, {{0, 150}, {5, 150}, {300, 150}});
    times.clear();
    for (const auto& [t, v] : Events())
        times.push_back(t);
    EXPECT_EQ((std::vector<LONG>{0, 300}), times);
}

TEST_F(AutomationToolTest, PaintingBackwardsRemovesAndRepaintsTheRangeBehindThePointer)
{
    for (LONG t = 0; t <= 400; t += 100)
        Put(t, 0.0f);
    // From 400 back to 200 at value 1.
    Gesture(false, 0, {{400, 100}, {395, 100}, {200, 100}});
    for (const auto& [t, v] : Events())
    {
        // The range is half open: 200, where the pointer stops, must be repainted, while the
        // starting tick 400 is left unchecked.
        if (t >= 200 && t < 400)
            EXPECT_FLOAT_EQ(1.0f, v) << t;
        if (t < 200)
            EXPECT_FLOAT_EQ(0.0f, v) << t;
    }
    EXPECT_EQ(1, Commands());
}

TEST_F(AutomationToolTest, ErasingRemovesTheSweptEventsAndWritesNothing)
{
    for (LONG t = 0; t <= 300; t += 100)
        Put(t, 0.25f);
    // The sweep runs at y 150 though the points at 0.25 lie at y 175: events are erased by their
    // time, whatever their value. From 50 to 250 it takes those at 100 and 200.
    Gesture(true, 0, {{50, 150}, {55, 150}, {250, 150}});
    std::vector<LONG> times;
    for (const auto& [t, v] : Events())
        times.push_back(t);
    EXPECT_EQ((std::vector<LONG>{0, 300}), times);
    EXPECT_EQ(1, Commands());
    EXPECT_EQ(CString(u"Erase Automation"), LastCommand());
    EXPECT_TRUE(m_pTool->IsPaintMode());  // paint mode comes back after the gesture
    GetCommandHistory()->Undo();
    // A single undo brings back both erased points, with the two that were never touched.
    EXPECT_EQ(4u, Events().size());
}

TEST_F(AutomationToolTest, ShiftPreviewsAStraightLineThatTheReleaseWrites)
{
    Send(WM_LBUTTONDOWN, MK_SHIFT, 0, 200);  // with Shift the press writes nothing yet
    EXPECT_TRUE(Events().empty());
    Send(WM_MOUSEMOVE, MK_SHIFT, 5, 200);
    Send(WM_MOUSEMOVE, MK_SHIFT, 100, 150);
    Send(WM_MOUSEMOVE, MK_SHIFT, 200, 100);
    EXPECT_TRUE(m_handler.bPreviewOn);
    EXPECT_TRUE(Events().empty());  // only a preview while the button is down
    Send(WM_LBUTTONUP, MK_SHIFT, 200, 100);
    EXPECT_FALSE(m_handler.bPreviewOn);
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    // The line rises from 0 at tick 0 to 1 at tick 200, so a point at tick 50 should be near 0.25.
    // The end point is left out here and checked exactly below.
    for (const auto& [t, v] : events)
        if (t > 0 && t < 200)
            EXPECT_NEAR(t / 200.0f, v, 0.01f) << t;  // on the straight line
    EXPECT_EQ(200, events.back().first);
    EXPECT_FLOAT_EQ(1.0f, events.back().second);
    EXPECT_EQ(1, Commands());
}

TEST_F(AutomationToolTest, CancelDuringAGestureLeavesTheAutomationAsItWas)
{
    // This point lies inside the range 0 to 300 that both gestures sweep, so a cancel that failed
    // to restore it would show.
    Put(100, 0.25f);
    // Both passes share one pattern and history, so the second also depends on the first cancel
    // having left nothing behind.
    for (bool bRight : {false, true})
    {
        Send(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, 0, 150);
        Send(WM_MOUSEMOVE, 0, 10, 150);
        Send(WM_MOUSEMOVE, 0, 300, 110);
        m_pTool->Cancel();
        ASSERT_EQ(1u, Events().size()) << bRight;
        EXPECT_EQ(100, Events()[0].first);
        EXPECT_EQ(0, Commands());
        EXPECT_EQ(nullptr, m_view.GetCapturingTool());
        EXPECT_EQ(0, m_pTool->GetState());
        // The button still comes up after the cancel; that late release must not record a command.
        Send(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, 0, 300, 110);
        EXPECT_EQ(0, Commands());
    }
}
