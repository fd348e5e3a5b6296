// The arrangement's bus lanes in the started program, on the data project: the lanes of the
// buses and the tempo lane, the tempo scale's mapping, and tempos painted and erased with the
// mouse through the lanes' window, each gesture one command that undo takes back.

#include "AutomationParamMenu.h"
#include "CArrangeSplitterWnd.h"
#include "CArrangeViewBuses.h"
#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CNivoEvent.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTempoTool.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "IBus.h"
#include "MenuApi.h"
#include "SharedShell.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using TempoList = std::vector<std::pair<int, int>>;  // (tick, tempo)

class BusLanes : public shelltest::SharedShell
{
protected:
    static void SetUpTestSuite() { StartForSuite(); }
    static void TearDownTestSuite() { EndForSuite(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Resume());
        ASSERT_NO_FATAL_FAILURE(OpenDataProject("/projects/TwoMidiTracks.mvp"));
        m_pBuses = m_pFrame->GetArrangeViewBuses();
        ASSERT_NE(nullptr, m_pBuses);
        ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
        m_pFrame->GetArrangeSplitter()->ShowBusPane(TRUE);
        // A quarter note is a fortieth of the width; the tempo tool works while the automation
        // display is on.
        m_pFrame->GetHScrollMgr().SetZoom(0.025);
        m_pFrame->SetAutomationMode(1, FALSE);
        HeadlessPumpMessages();
        ASSERT_TRUE(m_pBuses->IsSetUp());
        m_pInput = std::make_unique<SyntheticInput>();
    }

    void TearDown() override
    {
        m_pInput.reset();
        SharedShell::TearDown();
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    TempoList Tempos()
    {
        TempoList list;
        const CTempoMap& map = Model()->GetTempoMap();
        for (size_t i = 0; i < map.size(); ++i)
            list.emplace_back(map[i].m_nTick, map[i].m_nTempo);
        return list;
    }
    CRect TempoLane()
    {
        CRect rc;
        m_pBuses->GetTempoLaneRect(&rc);
        return rc;
    }
    int X(LONG lTick) { return m_pBuses->TimeToClientX(lTick); }

    // A press, moves and a release of a button in the bus lanes.
    void Drag(POINT from, POINT to, bool bRight = false)
    {
        SyntheticInput& input = *m_pInput;
        HWND hWnd = m_pBuses->m_hWnd;
        input.After(1000).Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, hWnd, from.x, from.y);
        for (int i = 1; i <= 8; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
        input.After(20).Mouse(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, hWnd, to.x, to.y);
        input.Run();
        HeadlessPumpMessages();
    }

    CArrangeViewBuses* m_pBuses = nullptr;
    std::unique_ptr<SyntheticInput> m_pInput;
};
}

// One lane per aux bus, then the main bus, then the tempo lane (which has no container).
TEST_F(BusLanes, TheLanesAreTheAuxBusesTheMainBusAndTheTempoLane)
{
    const int nAux = Model()->GetAuxBusCount();
    EXPECT_EQ(nAux + 2, m_pBuses->GetLaneCount());
    EXPECT_EQ(nAux + 1, m_pBuses->GetTempoLaneIndex());
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    EXPECT_EQ(pMain->GetId(), m_pBuses->GetLaneContainerId(nAux));
    EXPECT_EQ(nAux, m_pBuses->GetContainerLane(pMain->GetId()));
    EXPECT_EQ(-1, m_pBuses->GetLaneContainerId(nAux + 1));
    EXPECT_EQ(-1, m_pBuses->GetLaneContainerId(nAux + 2));
    for (int i = 0; i < nAux; ++i)
        EXPECT_EQ(i, m_pBuses->GetContainerLane(m_pBuses->GetLaneContainerId(i)));
}

// The tempo lane's edges read as 800 and the zoom's top, and map back to the same rows; the
// zoom never reaches 800 (the mapping would divide by zero).
TEST_F(BusLanes, TheTempoScaleRunsFrom800AtTheBottomToTheZoomAtTheTop)
{
    for (int nZoom : {20000, 90000, 800})
    {
        SCOPED_TRACE(nZoom);
        m_pFrame->SetTempoLaneZoom(nZoom);
        const int nTop = std::max(nZoom, 801);
        const CRect lane = TempoLane();
        ASSERT_GT(lane.Height(), 0);
        EXPECT_EQ(800, m_pBuses->YToTempo(lane.bottom));
        EXPECT_EQ(nTop, m_pBuses->YToTempo(lane.top));
        EXPECT_EQ(lane.bottom, m_pBuses->TempoToY(800));
        EXPECT_EQ(lane.top, m_pBuses->TempoToY(nTop));
        EXPECT_EQ(800, m_pBuses->ClampTempo(0));
        EXPECT_EQ(nTop, m_pBuses->ClampTempo(200000));
    }
}

// A free left drag writes a tempo every 250 ticks where the line's tempo changes, as one
// command; the erasing right drag over the song's start keeps the tempo at 0.
TEST_F(BusLanes, PaintingAndErasingTemposAreOneCommandEachAndTheStartTempoStays)
{
    m_pFrame->SetTempoLaneZoom(20000);
    m_pFrame->GetSnapper().SetSnapOn(FALSE);
    const TempoList before = Tempos();
    ASSERT_FALSE(before.empty());
    const CRect lane = TempoLane();
    const LONG bar = 4 * Model()->GetTicksPerQuarter();
    const POINT from{X(bar), lane.bottom - 4};
    const POINT to{X(3 * bar), lane.top + 4};
    Drag(from, to);
    const TempoList painted = Tempos();
    ASSERT_GT(painted.size(), before.size() + 8) << "a change every 250 ticks over two bars";
    // Inside the stretch the changes stand 250 ticks apart (the last one at the pointer), rising.
    int nInside = 0;
    for (size_t i = 1; i < painted.size(); ++i)
    {
        if (painted[i].first <= m_pBuses->ClientXToTime(from.x) || painted[i].first >= m_pBuses->ClientXToTime(to.x))
            continue;
        ++nInside;
        EXPECT_EQ(0, (painted[i].first - m_pBuses->ClientXToTime(from.x)) % CTempoTool::kFreeStep) << painted[i].first;
        EXPECT_GE(painted[i].second, painted[i - 1].second);
    }
    EXPECT_GT(nInside, 8);
    EXPECT_EQ(m_pBuses->ClampTempo(m_pBuses->YToTempo(to.y)), Model()->GetTempoMap().TempoAtTick(3 * bar + 10));
    EXPECT_EQ(CString(u"Draw Automation"), GetCommandHistory()->GetCommandName(History() - 1));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());

    const int nAfterPaint = History();
    Drag(POINT{X(4 * bar), lane.CenterPoint().y}, POINT{0, lane.CenterPoint().y}, true);
    const TempoList erased = Tempos();
    ASSERT_EQ(1u, erased.size()) << "every change but the one at 0 is gone";
    EXPECT_EQ(0, erased[0].first);
    EXPECT_EQ(before[0].second, erased[0].second);
    EXPECT_EQ(nAfterPaint + 1, History());

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(painted, Tempos());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(before, Tempos());
}

// A click whose pointer trembles within the drag threshold writes one tempo, at the press.
TEST_F(BusLanes, AClickWithinTheDragThresholdWritesOneTempoAtThePress)
{
    m_pFrame->SetTempoLaneZoom(20000);
    m_pFrame->GetSnapper().SetSnapOn(FALSE);
    TempoList expected = Tempos();
    const CRect lane = TempoLane();
    const LONG bar = 4 * Model()->GetTicksPerQuarter();
    const POINT press{X(2 * bar), lane.CenterPoint().y};
    const int nTime = static_cast<int>(m_pBuses->ClientXToTime(press.x));
    expected.emplace_back(nTime, m_pBuses->ClampTempo(m_pBuses->YToTempo(press.y)));
    std::sort(expected.begin(), expected.end());
    Drag(press, POINT{press.x + 3, press.y - 2});
    EXPECT_EQ(expected, Tempos());
}

// With the play position off every tempo change, the gesture's close sets the running tempo
// again, which writes the song map there: that change is the gesture's too, and one undo gives
// back the map as it was before the gesture.
TEST_F(BusLanes, AGestureEndingWithThePlayPositionOffAChangeIsUndoneWhole)
{
    m_pFrame->SetTempoLaneZoom(20000);
    m_pFrame->GetSnapper().SetSnapOn(FALSE);
    const LONG bar = 4 * Model()->GetTicksPerQuarter();
    ASSERT_EQ(S_OK, GetTransport()->Locate(5 * bar + 123));
    ASSERT_EQ(5 * bar + 123, GetAudioTransport()->GetPlayPosition(FALSE));
    const TempoList before = Tempos();
    const int nHistory = History();
    const CRect lane = TempoLane();
    Drag(POINT{X(bar), lane.bottom - 4}, POINT{X(3 * bar), lane.top + 4});
    ASSERT_EQ(nHistory + 1, History());
    const TempoList painted = Tempos();
    ASSERT_NE(before, painted);
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(before, Tempos());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Redo()));
    EXPECT_EQ(painted, Tempos());
}

// On a quarter-note grid a drag writes one tempo per grid step.
TEST_F(BusLanes, OnAGridADragWritesOneTempoPerGridStep)
{
    m_pFrame->SetTempoLaneZoom(20000);
    m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
    const LONG q = Model()->GetTicksPerQuarter();
    const CRect lane = TempoLane();
    Drag(POINT{X(4 * q) + 2, lane.bottom - 4}, POINT{X(8 * q) + 2, lane.top + 4});
    std::vector<int> ticks;
    for (const auto& [tick, tempo] : Tempos())
        if (tick > 0)
            ticks.push_back(tick);
    EXPECT_EQ((std::vector<int>{4 * static_cast<int>(q), 5 * static_cast<int>(q), 6 * static_cast<int>(q),
                                7 * static_cast<int>(q), 8 * static_cast<int>(q)}),
              ticks);
}

// While the transport plays the tempo lane takes no edit.
TEST_F(BusLanes, ATempoPressWhileThePlayingTransportRunsDoesNothing)
{
    const TempoList before = Tempos();
    const int nHistory = History();
    ASSERT_TRUE(SUCCEEDED(GetAudioTransport()->Play()));
    HeadlessPumpMessages();
    ASSERT_TRUE(GetAudioTransport()->IsPlaying());
    const CRect lane = TempoLane();
    Drag(POINT{X(3840), lane.bottom - 4}, POINT{X(3 * 3840), lane.top + 4});
    GetAudioTransport()->Stop();
    HeadlessPumpMessages();
    EXPECT_EQ(before, Tempos());
    EXPECT_EQ(nHistory, History());
}

// The horizontal bar's codes move the arrangement's shared position.
TEST_F(BusLanes, TheHorizontalBarsCodesMoveTheSharedPosition)
{
    CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
    const LONG lPage = mgr.GetPage();
    const LONG lStep = mgr.GetLineStep();
    // The position stays within the range less a page.
    const LONG lLast = m_pBuses->GetContentLength() - lPage;
    ASSERT_GT(lLast, lStep);
    struct Case
    {
        UINT nCode;
        LONG lFrom;
        LONG lExpected;
    };
    const Case cases[] = {
        {SB_LINERIGHT, 0, lStep},
        {SB_LINELEFT, lStep, 0},
        {SB_LINELEFT, 0, 0},
        {SB_PAGERIGHT, 0, std::min(lPage, lLast)},
        {SB_BOTTOM, 0, lLast},
        {SB_PAGELEFT, lPage + 10, 10},
        {SB_PAGELEFT, lPage - 10, 0},
        {SB_TOP, lPage, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.nCode << " from " << c.lFrom);
        mgr.SetPosition(c.lFrom);
        m_pBuses->SendMessage(WM_HSCROLL, MAKEWPARAM(c.nCode, 0), 0);
        EXPECT_EQ(c.lExpected, mgr.GetPosition());
    }
}

// Delete removes the selected events of the buses' automation as one command undo restores;
// with none selected it does nothing.
TEST_F(BusLanes, DeleteRemovesTheSelectedBusAutomationAsOneCommand)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, Model()->GetContainerAutomation(pMain->GetId(), &pAutomation, nullptr));
    const int nBefore = pAutomation->GetEventCount();
    for (LONG lTime : {0L, 960L, 1920L})
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(lTime);
        e.automation.lParam = 1;
        e.automation.fValue = 0.5f;
        e.SetSelected(lTime != 960);
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    const int nHistory = History();
    EXPECT_EQ(1, m_pBuses->OnEditCommand(32806));
    EXPECT_EQ(nBefore + 1, pAutomation->GetEventCount());
    EXPECT_EQ(nHistory + 1, History());
    EXPECT_EQ(CString(u"Delete Automation From Arrangement"), GetCommandHistory()->GetCommandName(History() - 1));
    // Nothing selected now: Delete changes nothing.
    EXPECT_EQ(1, m_pBuses->OnEditCommand(32806));
    EXPECT_EQ(nHistory + 1, History());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(nBefore + 3, pAutomation->GetEventCount());
}

// The selected lane's span is the active bus's rows on screen; a track as the active
// container gives none.
TEST_F(BusLanes, TheSelectedLaneSpanIsTheActiveBussRows)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    ASSERT_TRUE(SUCCEEDED(Model()->SetActiveContainer(pMain->GetId(), FALSE, nullptr)));
    HeadlessPumpMessages();
    const CRect lane = m_pBuses->GetLaneRect(Model()->GetAuxBusCount());
    CRect client;
    m_pBuses->GetClientRect(&client);
    ASSERT_LT(lane.top, client.bottom) << "the main bus's lane shows";
    CPoint top(0, std::max<LONG>(0, lane.top - 1)), bottom(0, std::min(lane.bottom, client.bottom));
    m_pBuses->ClientToScreen(&top);
    m_pBuses->ClientToScreen(&bottom);
    int nTop = 0, nBottom = 0;
    ASSERT_TRUE(m_pBuses->GetSelectedLaneSpan(&nTop, &nBottom));
    EXPECT_EQ(top.y, nTop);
    EXPECT_EQ(bottom.y, nBottom);

    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(Model()->GetTrackByIndex(0, &pTrack)));
    ASSERT_TRUE(SUCCEEDED(Model()->SetActiveContainer(pTrack->GetId(), FALSE, nullptr)));
    EXPECT_FALSE(m_pBuses->GetSelectedLaneSpan(&nTop, &nBottom));
}

// A lasso drawn over a bus lane selects the lane's parameter events whose time and value band
// it covers, and those only.
TEST_F(BusLanes, ALassoOverABusLaneSelectsTheEventsItCovers)
{
    m_pFrame->SetAutomationMode(0, FALSE);
    HeadlessPumpMessages();
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, Model()->GetContainerAutomation(pMain->GetId(), &pAutomation, nullptr));
    pAutomation->SetLaneKind(pMain->GetId(), 1);
    pAutomation->SetLaneParam(pMain->GetId(), 1);
    const LONG q = Model()->GetTicksPerQuarter();
    struct Point
    {
        LONG lTime;
        LONG lParam;
        bool bSelected;  // after the lasso
    };
    const Point points[] = {{q, 1, false}, {3 * q, 1, true}, {3 * q + 10, 2, false}, {8 * q, 1, false}};
    for (const Point& p : points)
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(p.lTime);
        e.automation.lParam = p.lParam;
        e.automation.fValue = 0.5f;
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    const CRect lane = m_pBuses->GetLaneRect(Model()->GetAuxBusCount());
    Drag(POINT{X(2 * q), lane.top + 4}, POINT{X(4 * q), lane.bottom - 4});
    for (const Point& p : points)
    {
        SCOPED_TRACE(testing::Message() << p.lTime << " param " << p.lParam);
        bool bFound = false;
        for (int i = 0; i < pAutomation->GetEventCount(); ++i)
        {
            CNivoEvent e;
            ASSERT_EQ(S_OK, pAutomation->CopyEventAt(i, &e));
            if (e.lKind == NIVO_AUTOMATION && e.GetTime() == p.lTime && e.automation.lParam == p.lParam)
            {
                bFound = true;
                EXPECT_EQ(p.bSelected, e.IsSelected() != FALSE);
            }
        }
        EXPECT_TRUE(bFound);
    }
}

// Select All selects every bus automation event; Retrograde then runs on them as one command.
TEST_F(BusLanes, SelectAllAndRetrogradeWorkOnTheBusAutomation)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, Model()->GetContainerAutomation(pMain->GetId(), &pAutomation, nullptr));
    const LONG q = Model()->GetTicksPerQuarter();
    for (auto [lTime, fValue] : {std::pair<LONG, float>{q, 0.2f}, {3 * q, 0.8f}})
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(lTime);
        e.automation.lParam = 1;
        e.automation.fValue = fValue;
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    auto values = [&] {
        std::vector<std::pair<LONG, float>> list;
        for (int i = 0; i < pAutomation->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pAutomation->CopyEventAt(i, &e);
            const float fValue = e.automation.fValue;  // a packed field: copied, never bound
            list.emplace_back(e.GetTime(), fValue);
        }
        return list;
    };
    const auto before = values();
    EXPECT_EQ(1, m_pBuses->OnEditCommand(32837));
    std::vector<int> selected;
    ASSERT_EQ(S_OK, pAutomation->GetSelectedEventIndexes(&selected, nullptr));
    EXPECT_EQ(static_cast<size_t>(pAutomation->GetEventCount()), selected.size());
    const int nHistory = History();
    EXPECT_EQ(1, m_pBuses->OnEditCommand(32840));
    EXPECT_EQ(nHistory + 1, History());
    EXPECT_NE(before, values());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(before, values());
}

// The bus lanes' right-click menu: over a bus lane its Delete removes the selected automation
// and its reassignment popup moves the lane to another of the bus's parameters, each as one
// command undo takes back; the tempo lane has no container and opens no menu.
TEST_F(BusLanes, TheContextMenuDeletesAndReassignsABussAutomationButTheTempoLaneHasNone)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, Model()->GetMainBus(&pMain));
    const short nId = pMain->GetId();
    std::vector<CString> labels;
    std::vector<DWORD> params;
    ASSERT_TRUE(SUCCEEDED(Model()->GetParamTarget(-1, nId, &labels, &params)));
    ASSERT_GE(params.size(), 2u);
    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, Model()->GetContainerAutomation(nId, &pAutomation, nullptr));
    ASSERT_EQ(0, pAutomation->GetEventCount());
    pAutomation->SetLaneKind(nId, 1);
    pAutomation->SetLaneParam(nId, static_cast<LONG>(params[0]));
    for (LONG lTime : {0L, 960L, 1920L})
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(lTime);
        e.automation.lParam = static_cast<LONG>(params[0]);
        e.automation.fValue = 0.5f;
        e.SetSelected(lTime == 960);
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    auto events = [&] {
        std::vector<std::pair<LONG, LONG>> out;  // time, parameter
        for (int i = 0; i < pAutomation->GetEventCount(); ++i)
        {
            CNivoEvent event;
            if (pAutomation->CopyEventAt(i, &event) == S_OK && event.GetKind() == NIVO_AUTOMATION)
            {
                const LONG lParam = event.automation.lParam;  // the event's fields are packed
                out.emplace_back(event.GetTime(), lParam);
            }
        }
        return out;
    };
    constexpr UINT kNoChoice = ~0u;  // the choice queued before is taken
    auto menuAt = [&](int nLane, UINT nChoice) {
        CRect rc;
        m_pBuses->GetAutomationRect(&rc, nLane);
        if (m_pBuses->IsTempoLane(nLane))
            rc = TempoLane();
        CPoint screen(X(1000), rc.bottom - 2);  // on the step of the event at 960
        m_pBuses->ClientToScreen(&screen);
        if (nChoice != kNoChoice)
            HeadlessQueueMenuChoice(nChoice);
        m_pBuses->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pBuses->m_hWnd), MAKELPARAM(screen.x, screen.y));
        HeadlessPumpMessages();
    };
    const LONG p0 = static_cast<LONG>(params[0]);
    const LONG p1 = static_cast<LONG>(params[1]);
    const int nMainLane = m_pBuses->GetContainerLane(nId);
    ASSERT_GE(nMainLane, 0);
    const int nHistory = History();

    // Delete chosen over the tempo lane is never offered: the choice stays queued and the
    // menu of the main bus's lane takes it.
    menuAt(m_pBuses->GetTempoLaneIndex(), CArrangeViewBuses::kMenuBase + 4);
    EXPECT_EQ(3, pAutomation->GetEventCount());
    EXPECT_EQ(nHistory, History());
    menuAt(nMainLane, kNoChoice);
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{0, p0}, {1920, p0}}), events());
    ASSERT_EQ(nHistory + 1, History());
    EXPECT_EQ(CString(u"Delete Automation From Arrangement"), GetCommandHistory()->GetCommandName(History() - 1));

    // "Reassign ... To": the second parameter of the bus, from the outputs' submenu.
    menuAt(nMainLane, static_cast<UINT>(p1) + 1);
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{0, p1}, {1920, p1}}), events());
    EXPECT_EQ(p1, pAutomation->GetLaneParam(nId));
    ASSERT_EQ(nHistory + 2, History());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{0, p0}, {1920, p0}}), events());
    EXPECT_EQ(p0, pAutomation->GetLaneParam(nId));
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(3, pAutomation->GetEventCount());
}

// Shift shows a straight line from the last tempo written to the pointer and writes nothing
// while it moves; the release writes the line (a tempo every 250 ticks, rising to the
// pointer's tempo) in the gesture's one command. Without the snap and on a quarter-note grid.
TEST_F(BusLanes, AShiftDragWritesAStraightTempoLineAtTheRelease)
{
    m_pFrame->SetTempoLaneZoom(20000);
    const LONG q = Model()->GetTicksPerQuarter();
    const LONG bar = 4 * q;
    for (const bool bGrid : {false, true})
    {
        SCOPED_TRACE(bGrid ? "on a quarter-note grid" : "free");
        if (bGrid)
            m_pFrame->GetSnapper().SetGrid(CTimeGrid::kQuarterNote);
        else
            m_pFrame->GetSnapper().SetSnapOn(FALSE);
        const TempoList before = Tempos();
        const int nHistory = History();
        const CRect lane = TempoLane();
        const POINT from{X(bar), lane.bottom - 4};
        const POINT to{X(3 * bar), lane.top + 4};
        TempoList duringShift;
        SyntheticInput& input = *m_pInput;
        HWND hWnd = m_pBuses->m_hWnd;
        input.After(1000).Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        input.After(10).Key(VK_SHIFT, true);
        for (int i = 1; i <= 8; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
        input.Do([&] {
            duringShift = Tempos();
            EXPECT_TRUE(m_pBuses->GetTempoTool()->IsLinePending());
        });
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, to.x, to.y);
        input.After(10).Key(VK_SHIFT, false);
        input.Run();
        HeadlessPumpMessages();

        // While Shift was held only the press's tempo was written.
        const LONG press = bGrid ? bar : m_pBuses->ClientXToTime(from.x);
        const LONG release = bGrid ? 3 * bar : m_pBuses->ClientXToTime(to.x);
        std::vector<int> ticks;
        for (const auto& [tick, tempo] : duringShift)
            if (tick > 0)
                ticks.push_back(tick);
        EXPECT_EQ(std::vector<int>{static_cast<int>(press)}, ticks);
        EXPECT_FALSE(m_pBuses->GetTempoTool()->IsLinePending());

        const TempoList line = Tempos();
        const int nStart = Model()->GetTempoMap().TempoAtTick(press);
        const int nEnd = m_pBuses->ClampTempo(m_pBuses->YToTempo(to.y));
        EXPECT_EQ(nEnd, Model()->GetTempoMap().TempoAtTick(3 * bar + 10));
        int nInside = 0;
        int nPrevious = nStart;
        for (const auto& [tick, tempo] : line)
        {
            if (tick <= press || tick >= release)
                continue;
            ++nInside;
            EXPECT_EQ(0, (tick - press) % CTempoTool::kFreeStep) << tick;
            EXPECT_GT(tempo, nPrevious) << tick;
            // On the straight line from the start tempo to the end one (integer steps).
            const int nOnLine =
                nStart + static_cast<int>(static_cast<double>(tick - press) * (nEnd - nStart) / static_cast<double>(release - press));
            EXPECT_NEAR(nOnLine, tempo, 20) << tick;
            nPrevious = tempo;
        }
        EXPECT_GT(nInside, 8);
        ASSERT_EQ(nHistory + 1, History());
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        EXPECT_EQ(before, Tempos());
    }
}

// The tempo curve's picture in a program of its own: after the tempo tool painted in the
// suite's program, the same curve draws a few pixels apart from the reference.
class BusLanesTempoPicture : public BusLanes
{
};

// The tempo curve's shading, for a map of several tempos seen from half a bar in: a change before
// the view, two in one pixel, tempos above the lane's zoom and below 8 BPM (clamped), a change
// past the right edge, and the last tempo's area to the right edge. The lanes' picture is the
// reference's pixel for pixel (no text is drawn while the pointer is away from the tempo lane).
TEST_F(BusLanesTempoPicture, TheTempoCurveShadesEachTemposAreaDownToTheLanesBottom)
{
    m_pFrame->SetTempoLaneZoom(20000);
    const int q = Model()->GetTicksPerQuarter();
    const int bar = 4 * q;
    const std::pair<int, int> tempos[] = {{0, 12000},       {bar, 6000},          {bar + 5, 15000}, {2 * bar, 30000},
                                          {3 * bar, 500},   {3 * bar + q, 9000},  {5 * bar, 19000}, {5 * bar + 2 * q, 801},
                                          {6 * bar, 14000}, {400 * bar, 11000}};
    for (const auto& [tick, tempo] : tempos)
        ASSERT_EQ(S_OK, Model()->SetSongTempoAt(tick, tempo, FALSE, nullptr));
    m_pFrame->GetHScrollMgr().SetPosition(bar / 2);
    HeadlessPumpMessages();
    CRect client;
    m_pBuses->GetClientRect(&client);
    ASSERT_LT(X(6 * bar), client.right) << "the last tempo's area shows";
    ASSERT_GT(X(400 * bar), client.right);
    m_pBuses->Invalidate(FALSE);
    m_pBuses->UpdateWindow();

    ExpectWindowLikeReference(m_pBuses->GetSafeHwnd(), "views", "BusLanesTempoCurve", 0, 0.0);
}
