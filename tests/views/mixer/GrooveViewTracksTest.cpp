// The groove matrix's cell grid through its window, on a document with three tracks of cells and
// a fake application host: the cell geometry and hit parts, clicks that trigger (press and
// release on one body), the 30 ms tick that hands the model its due trigger records and drains
// the recorder while a pass runs (on a manual clock), the painting of an idle and a started
// cell, the buttons and menus (record arm, trigger quantize), the arrow keys, Delete as one
// undoable step and the play-source icons.
#include "BusViewFixture.h"

#include "AfxPriv.h"
#include "CAppConfig.h"
#include "CGrooveColumns.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CGrooveViewTracks.h"
#include "CGrooveViewBuses.h"
#include "CGrooveHeaderView.h"
#include "CGroovePaneList.h"
#include "CNWMultiBtn.h"
#include "CMvCommand.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternImporter.h"
#include "AudioEventHooks.h"
#include "CAudEvent.h"
#include "CEngineGrooveClips.h"
#include "EngineServices.h"
#include "CSMF.h"
#include "CTransport.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CGroovePaneInstancesParams.h"
#include "CRCParamMap.h"
#include "CMidiInputRouter.h"
#include "CMidiMsg.h"
#include "CRCTarget.h"
#include "IMidiRouterHost.h"
#include "IRCQuickModDialog.h"
#include "ManualClock.h"
#include "SkinColors.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestPlugInIds.h"
#include "TextContrast.h"
#include "TestEnvironment.h"
#include "PathApi.h"

#include <algorithm>
#include <functional>
#include <tuple>

using namespace mixertest;

// What bring-up makes of the transport that the drags need (the drag payload; the groove-clip
// manager for dropped audio): these tests run the grid without bringing the engine up. The
// transport deletes them when it goes (the fixture destroys it).
class CTransportTestAccess
{
public:
    static void MakeDragPayload(CTransport* pTransport)
    {
        if (!pTransport->m_pDragPayload)
            pTransport->m_pDragPayload = new CPatternDragData();
    }
    static void MakeGrooveClips(CTransport* pTransport)
    {
        if (pTransport->m_pGrooveClips)
            return;
        pTransport->m_pGrooveClips = CreateGrooveClips(256, 1.7e308);
        pTransport->HandGrooveClipsTimeConverter();
    }
};

namespace
{
    constexpr int kGridWidth = 400;
    constexpr int kGridHeight = 300;

    class GrooveViewTracksTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            CTransportTestAccess::MakeDragPayload(GetTransport());
            BusViewFixture::SetUp();
            m_pView->ShowWindow(SW_HIDE);  // the grid takes the frame's client area
            m_pPane = GetGroovePane();
            if (m_pPane->GetDocument() != m_pModel)
                ASSERT_EQ(S_OK, m_pPane->AttachDocument(m_pModel));
            m_pPane->SetFirstVisibleGroove(0);
            m_pPane->SetCellWidth(73);
            m_pPane->SetCurrentGroove(0);
            m_pPane->SetTriggerMode(1);
            // Rows: cells in grooves 0 and 2; none; a cell in groove 1.
            m_tracks = {AddTrackWithCells({0, 2}), AddTrackWithCells({}), AddTrackWithCells({1})};
            GetCommandHistory()->Clear();
            m_pGrid = static_cast<CGrooveViewTracks*>(RUNTIME_CLASS(CGrooveViewTracks)->CreateObject());
            m_pGrid->SetArrangeFrame(&m_host);
            m_document.AddView(m_pGrid);
            ASSERT_TRUE(m_pGrid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kGridWidth, kGridHeight),
                                        m_pFrame, 9, nullptr));
            m_pGrid->OnInitialUpdate();
            HeadlessPumpMessages();
        }
        void TearDown() override
        {
            m_pPane->SetRecordArm(FALSE);
            if (m_pPane->GetRecorder()->IsRecording())
                m_pPane->GetRecorder()->FinishRecording(0, nullptr);
            m_pGrid->DestroyWindow();
            HeadlessPumpMessages();
            m_pPane->DetachDocument();
            BusViewFixture::TearDown();
        }

        CTrack* AddTrackWithCells(std::initializer_list<LONG> grooves)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
            for (LONG lGroove : grooves)
            {
                CPattern* pPattern = nullptr;
                EXPECT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
                pPattern->SetDuration(3840);
                CPatternInstanceGroove cell(pPattern);
                cell.SetSlot(lGroove);
                EXPECT_EQ(S_OK, pTrack->AddGrooveInstance(cell, FALSE, nullptr));
            }
            return pTrack;
        }
        CPatternInstanceGroove* Cell(int nRow, LONG lGroove) const { return m_tracks.at(nRow)->GetGrooveInstanceInSlot(lGroove); }
        CPoint Body(int nRow, int nGroove) { return CPoint(m_pGrid->GetCellRect(nRow, nGroove).CenterPoint().x, m_pGrid->GetCellRect(nRow, nGroove).top + 24); }
        CPoint Title(int nRow, int nGroove) { return CPoint(m_pGrid->GetCellRect(nRow, nGroove).CenterPoint().x, m_pGrid->GetCellRect(nRow, nGroove).top + 5); }
        void Tick()
        {
            m_document.UpdateAllViews(nullptr, 0x800, nullptr);
        }
        std::vector<LONG> SelectedIds()
        {
            std::vector<LONG> ids;
            for (CTrack* pTrack : m_tracks)
                pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                    if (cell.IsSelected())
                        ids.push_back(static_cast<LONG>(cell.GetInstanceId()));
                });
            return ids;
        }
        static LONG Id(CPatternInstanceGroove* pCell) { return static_cast<LONG>(pCell->GetInstanceId()); }
        // A click on the empty left end of the controls band, so that the next press at the
        // point of the last one is no double click.
        void KeepPressesApart()
        {
            const CPoint apart(2, kGridHeight - 2);
            Mouse(m_pGrid, WM_LBUTTONDOWN, apart);
            Mouse(m_pGrid, WM_LBUTTONUP, apart);
        }

        CGroovePane* m_pPane = nullptr;
        CGrooveViewTracks* m_pGrid = nullptr;  // deletes itself with its window
        std::vector<CTrack*> m_tracks;
    };
}

// Rows follow the track rows' manager (36 pixels), columns the model's cell width; a cell is 33
// high; the hit test excludes 4 pixels at each side and tells the title bar from the body.
TEST_F(GrooveViewTracksTest, GeometryAndHitParts)
{
    EXPECT_EQ(CRect(0, 0, kGridWidth - 32, kGridHeight - 27), m_pGrid->GetCellsArea());
    EXPECT_EQ(CRect(74, 38, 144, 71), m_pGrid->GetCellRect(1, 1));
    EXPECT_EQ(CRect(0, 37, kGridWidth - 32, 72), m_pGrid->GetRowRect(1));
    EXPECT_EQ(CRect(kGridWidth - 32 + 5, 37 + 8, kGridWidth - 32 + 25, 37 + 25), m_pGrid->GetPlaySourceIconRect(1));
    EXPECT_EQ(m_tracks[2]->GetId(), m_pGrid->GetTrackIdAtRow(2));
    EXPECT_EQ(static_cast<short>(0xFFFF), m_pGrid->GetTrackIdAtRow(3));

    struct Case
    {
        CPoint pt;
        CPatternInstanceGroove* pCell;
        int nPart;
        const char* what;
    } cases[] = {
        {CPoint(146 + 10, 2 + 5), Cell(0, 2), CGrooveViewTracks::kPartTitle, "title of groove 2"},
        {CPoint(146 + 10, 2 + 20), Cell(0, 2), CGrooveViewTracks::kPartBody, "body of groove 2"},
        {CPoint(146 + 3, 2 + 20), nullptr, CGrooveViewTracks::kPartNone, "4-pixel margin"},
        {CPoint(73 + 10, 2 + 20), nullptr, CGrooveViewTracks::kPartNone, "empty groove"},
        {CPoint(73 + 10, 36 + 20), nullptr, CGrooveViewTracks::kPartNone, "track without cells"},
        {CPoint(73 + 10, 72 + 20), Cell(2, 1), CGrooveViewTracks::kPartBody, "third row"},
        {CPoint(10, 4 * 36 + 10), nullptr, CGrooveViewTracks::kPartNone, "below the last track"},
    };
    for (const Case& c : cases)
    {
        int nPart = 99;
        int nRow = -2;
        int nGroove = -2;
        EXPECT_EQ(c.pCell, m_pGrid->HitTestCell(c.pt, &nPart, &nRow, &nGroove, nullptr)) << c.what;
        EXPECT_EQ(c.nPart, nPart) << c.what;
    }
}

// A click triggers only when press and release are on the body of one cell, and leaves only that
// cell selected; a press on the body released on the title bar triggers nothing.
TEST_F(GrooveViewTracksTest, AClickOnABodyStartsTheCellAndSelectsOnlyIt)
{
    m_pModel->SelectGrooveInstance(Id(Cell(2, 1)), TRUE);
    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(0, 2));
    Mouse(m_pGrid, WM_LBUTTONUP, Title(0, 2));
    EXPECT_EQ(0u, Cell(0, 2)->GetTriggerRequest());

    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(0, 2));
    Mouse(m_pGrid, WM_LBUTTONUP, Body(0, 2));
    EXPECT_NE(0u, Cell(0, 2)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(0, 0)->GetTriggerRequest());
    EXPECT_EQ(1, m_tracks[0]->GetPlaySource()) << "the track plays the matrix";
    EXPECT_EQ(std::vector<LONG>{Id(Cell(0, 2))}, SelectedIds());
    EXPECT_EQ(Id(Cell(0, 2)), m_pGrid->GetFocusInstance());

    // Play/Stop: a second click asks the started cell to stop.
    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(0, 2));
    Mouse(m_pGrid, WM_LBUTTONUP, Body(0, 2));
    EXPECT_EQ(0u, Cell(0, 2)->GetTriggerRequest());
}

// An idle cell is painted in the idle colour; once started (the transport stopped, so it shows
// steadily) in the playing colour; an empty cell in the empty colour.
TEST_F(GrooveViewTracksTest, IdleStartedAndEmptyCellsArePaintedInTheirColours)
{
    const CRect rc = m_pGrid->GetCellRect(2, 1);
    const CPoint probe(rc.right - 6, rc.top + 20);
    m_pGrid->UpdateWindow();
    EXPECT_EQ(GetSkinColor(219), HeadlessGetPixel(m_pGrid->m_hWnd, probe.x, probe.y)) << "idle, outside the current row and groove";
    const CRect empty = m_pGrid->GetCellRect(1, 3);
    EXPECT_EQ(GetSkinColor(221), HeadlessGetPixel(m_pGrid->m_hWnd, empty.right - 6, empty.top + 20));

    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(2, 1));
    Mouse(m_pGrid, WM_LBUTTONUP, Body(2, 1));
    m_pGrid->UpdateWindow();
    EXPECT_EQ(GetSkinColor(217), HeadlessGetPixel(m_pGrid->m_hWnd, probe.x, probe.y));
}

// A title bar is its pattern's colour inside a bevel of grey blended over it (alpha 96 on the
// outer ring); it follows a new colour of the pattern and a new cell width at the next paint.
TEST_F(GrooveViewTracksTest, TitleBarsFollowTheirPatternsColourAndTheCellWidth)
{
    const auto blend = [](COLORREF cr, int a) {
        const auto channel = [&](int c) { return (127 * a + c * (255 - a) + 127) / 255; };
        return RGB(channel(GetRValue(cr)), channel(GetGValue(cr)), channel(GetBValue(cr)));
    };
    struct Step
    {
        COLORREF crPattern;
        int nCellWidth;
    } steps[] = {{RGB(200, 40, 90), 73}, {RGB(30, 160, 220), 73}, {RGB(30, 160, 220), 97}, {RGB(200, 40, 90), 47}};
    CPattern* pPattern = Cell(0, 0)->GetPattern();
    ASSERT_NE(nullptr, pPattern);
    for (const Step& step : steps)
    {
        pPattern->SetColor(step.crPattern);
        m_pPane->SetCellWidth(step.nCellWidth);
        m_pGrid->Invalidate(FALSE);
        m_pGrid->UpdateWindow();
        const CRect rc = m_pGrid->GetCellRect(0, 0);
        const CRect title(rc.left + 1, rc.top + 1, rc.right - 1, rc.top + 12);
        const HWND hGrid = m_pGrid->m_hWnd;
        EXPECT_EQ(step.crPattern, HeadlessGetPixel(hGrid, title.left + 5, title.top + 4)) << step.nCellWidth;
        EXPECT_EQ(blend(step.crPattern, 96), HeadlessGetPixel(hGrid, title.left + 5, title.top)) << step.nCellWidth;
        EXPECT_EQ(blend(step.crPattern, 96), HeadlessGetPixel(hGrid, title.right - 1, title.top + 5)) << step.nCellWidth;
        EXPECT_EQ(blend(step.crPattern, 64), HeadlessGetPixel(hGrid, title.right - 2, title.top + 5)) << step.nCellWidth;
        EXPECT_EQ(step.crPattern, HeadlessGetPixel(hGrid, title.right - 4, title.top + 4)) << step.nCellWidth;
    }
}

// The main frame's 30 ms tick, on a manual clock: the blink phase flips every 250 ms; after 100
// ms the model takes its due trigger records and the cell is repainted; while a pass runs, the
// recorder's queue is drained every tick so the arrangement's snapshot shows the open cell.
TEST_F(GrooveViewTracksTest, TheTickRepaintsDueCellsAndDrainsTheRecorderDuringAPass)
{
    ManualClock clock;
    // A first tick well past every period starts the thinners on this clock.
    clock.AdvanceBy(std::chrono::milliseconds(300));
    Tick();
    HeadlessPumpMessages();
    const BYTE bPhase = m_pGrid->GetBlinkPhase();

    // A cell's start reported by the render side, due already.
    m_pPane->QueueTrigger(GrooveTriggerRecord{Cell(2, 1)->GetInstanceId(), -1, 1});
    clock.AdvanceBy(std::chrono::milliseconds(30));
    Tick();
    EXPECT_EQ(bPhase, m_pGrid->GetBlinkPhase());
    clock.AdvanceBy(std::chrono::milliseconds(250));
    Tick();
    EXPECT_NE(bPhase, m_pGrid->GetBlinkPhase());
    EXPECT_TRUE(m_pPane->GetPendingTriggers().empty());
    CRect update;
    ASSERT_TRUE(::GetUpdateRect(m_pGrid->m_hWnd, &update, FALSE)) << "the due cell is repainted";
    EXPECT_TRUE(CRect().IntersectRect(update, m_pGrid->GetCellRect(2, 1)));
    HeadlessPumpMessages();

    // A pass: the render side reports a playing cell; the next tick drains it, with no end of pass.
    CGroovePaneRecorder* pRecorder = m_pPane->GetRecorder();
    ASSERT_EQ(S_OK, pRecorder->BeginRecording());
    ASSERT_EQ(S_OK, Cell(0, 0)->Trigger(1, 0));
    Cell(0, 0)->SetPlayState(CPatternInstanceGroove::STATE_PLAYING);
    pRecorder->ProcessTriggers(m_tracks[0]->GetId(), m_tracks[0]->GetGroovePane());
    EXPECT_TRUE(pRecorder->GetPendingEntries().empty());
    clock.AdvanceBy(std::chrono::milliseconds(30));
    Tick();
    EXPECT_EQ(std::vector<short>{m_tracks[0]->GetId()}, pRecorder->GetPendingEntries());
    EXPECT_TRUE(pRecorder->IsRecording());
    Cell(0, 0)->ResetPlayState();
}

// The record-arm button and the grid menu's "Groove Pane Record Arm" toggle the model's arm; the
// item is grayed in a project without cells.
TEST_F(GrooveViewTracksTest, RecordArmThroughTheButtonAndTheGridMenu)
{
    ASSERT_NE(nullptr, m_pGrid->GetRecordArmButton());
    EXPECT_TRUE(m_pGrid->GetRecordArmButton()->IsVisible());
    Mouse(m_pGrid, WM_LBUTTONDOWN, Centre(*m_pGrid->GetRecordArmButton()));
    Mouse(m_pGrid, WM_LBUTTONUP, Centre(*m_pGrid->GetRecordArmButton()));
    EXPECT_TRUE(m_pPane->IsRecordArmed());

    // A right click on the empty area beside the cells opens the grid menu.
    const CPoint empty(73 + 30, 36 + 20);
    HeadlessQueueMenuChoice(CGrooveViewTracks::kCmdRecordArm);
    Mouse(m_pGrid, WM_RBUTTONDOWN, empty);
    Mouse(m_pGrid, WM_RBUTTONUP, empty);
    EXPECT_FALSE(m_pPane->IsRecordArmed());
    m_pGrid->RefreshPeriodic();
    EXPECT_EQ(0.0, m_pGrid->GetRecordArmButton()->GetValue()) << "the button follows the model";

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(17127));
    m_pGrid->PrepareGridMenu(menu.GetSubMenu(0), empty);
    EXPECT_EQ(0u, menu.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdRecordArm, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0xFFFFFFFFu, menu.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdNewPatternInCell, MF_BYCOMMAND));
    for (CTrack* pTrack : m_tracks)
        pTrack->GetGroovePane()->clear();
    CMenu below;
    ASSERT_TRUE(below.LoadMenu(17127));
    m_pGrid->PrepareGridMenu(below.GetSubMenu(0), CPoint(10, 3 * 36 + 10));
    EXPECT_NE(0u, below.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdRecordArm, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(0xFFFFFFFFu, below.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdNewPatternInCell, MF_BYCOMMAND))
        << "no new pattern below the last track";
}

// The trigger-quantize menu: from off, a quarter gives kind 2, Dotted 17, Triplet 3 (the dot
// cleared); with the measure grid Dotted and Triplet are grayed; the button's caption follows.
TEST_F(GrooveViewTracksTest, TheTriggerQuantizeMenuMapsItemsToGridKinds)
{
    m_pPane->SetTriggerSnapOn(FALSE);
    m_pGrid->RunTriggerQuantizeCommand(32896);
    EXPECT_TRUE(m_pPane->IsTriggerSnapOn());
    EXPECT_EQ(2, m_pPane->GetTriggerGrid());
    HeadlessQueueMenuChoice(CGrooveViewTracks::kCmdDotted);
    Mouse(m_pGrid, WM_LBUTTONDOWN, Centre(*m_pGrid->GetQuantizeButton()));
    Mouse(m_pGrid, WM_LBUTTONUP, Centre(*m_pGrid->GetQuantizeButton()));
    EXPECT_EQ(17, m_pPane->GetTriggerGrid());
    m_pGrid->RunTriggerQuantizeCommand(CGrooveViewTracks::kCmdTriplet);
    EXPECT_EQ(3, m_pPane->GetTriggerGrid());
    EXPECT_EQ(CString(CTimeGrid::GridLabel(3)), m_pGrid->GetQuantizeButton()->GetName());
    m_pGrid->RunTriggerQuantizeCommand(CGrooveViewTracks::kCmdChangeNow);
    EXPECT_FALSE(m_pPane->IsTriggerSnapOn());
    EXPECT_EQ(CString(u"Change immediately"), m_pGrid->GetQuantizeButton()->GetName());

    m_pPane->SetTriggerGrid(CTimeGrid::kMeasure);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(17147));
    m_pGrid->PrepareTriggerQuantizeMenu(menu.GetSubMenu(0));
    EXPECT_NE(0u, menu.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdDotted, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0u, menu.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdMeasure, MF_BYCOMMAND) & MF_CHECKED);

    // The kinds of every item round-trip through the tables.
    for (LONG k = 0; k < 24; ++k)
    {
        if (k == 12 || k == 13)
            continue;  // the measure's dotted and triplet kinds have no items of their own
        EXPECT_EQ(k, CGrooveViewTracks::QuantizeKindOf(CGrooveViewTracks::QuantizeItemOfKind(k),
                                                       CGrooveViewTracks::IsDottedKind(k), CGrooveViewTracks::IsTripletKind(k)))
            << k;
    }
}

// Plain arrows skip empty positions and wrap round tracks and grooves; Alt arrows walk every
// position and wrap at the edges; Shift arrows act as plain ones.
TEST_F(GrooveViewTracksTest, ArrowKeysMoveTheFocusCell)
{
    m_pGrid->SetFocusCell(Id(Cell(0, 0)), 0, 0);
    struct Step
    {
        UINT nCommand;
        int nRow;
        int nGroove;
        bool bCell;
    } steps[] = {
        {32807, 0, 2, true},    // Right: the next cell of the track
        {32807, 0, 0, true},    // Right again wraps round to groove 0
        {32812, 2, 1, true},    // Down skips the empty track, to the nearest cell
        {32812, 0, 0, true},    // Down wraps to the first track
        {33082, 2, 1, true},    // Shift+Up as Up: wraps to the last track
        {33085, 0, 1, false},   // Alt+Down wraps to row 0, groove 1 is empty there
        {33086, 0, 0, true},    // Alt+Left
        {33086, 0, 63, false},  // Alt+Left wraps over the groove count
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(1, m_pGrid->OnEditCommand(s.nCommand)) << s.nCommand;
        EXPECT_EQ(s.nRow, m_pGrid->GetFocusRow()) << s.nCommand;
        EXPECT_EQ(s.nGroove, m_pGrid->GetFocusGroove()) << s.nCommand;
        EXPECT_EQ(s.bCell, m_pGrid->GetFocusInstance() != -1) << s.nCommand;
    }
    // Enter starts the focus cell.
    m_pGrid->SetFocusCell(Id(Cell(2, 1)), 2, 1);
    EXPECT_EQ(1, m_pGrid->OnEditCommand(32811));
    EXPECT_NE(0u, Cell(2, 1)->GetTriggerRequest());
}

// Delete of three selected cells is one step labelled with the count; undo brings them back.
TEST_F(GrooveViewTracksTest, DeleteOfThreeCellsIsOneUndoableStep)
{
    m_pModel->SelectAllGrooveInstances(TRUE);
    EXPECT_EQ(1, m_pGrid->OnEditCommand(32806));
    EXPECT_EQ(CString(u"Delete 3 Cells From Vuvado Viroru"), LastCommandName());
    EXPECT_EQ(0u, m_tracks[0]->GetGroovePane()->size());
    EXPECT_EQ(0u, m_tracks[2]->GetGroovePane()->size());
    GetCommandHistory()->Undo();
    EXPECT_EQ(2u, m_tracks[0]->GetGroovePane()->size());
    EXPECT_EQ(1u, m_tracks[2]->GetGroovePane()->size());

    m_pModel->SelectAllGrooveInstances(FALSE);
    m_pModel->SelectGrooveInstance(Id(Cell(2, 1)), TRUE);
    m_pGrid->DeleteSelectedCells();
    EXPECT_EQ(CString(u"Delete Cell From Vuvado Viroru"), LastCommandName());
}

// A title bar dragged to another track and groove moves the cell there in one step; undo takes
// it back. A copy keeps the original; a move past the last track is refused and changes nothing.
TEST_F(GrooveViewTracksTest, ATitleBarDragMovesTheCellInOneStep)
{
    const LONG lId = Id(Cell(0, 0));
    const int nSteps = GetCommandHistory()->GetPosition();
    bool bDraggingMidway = false;
    SyntheticInput input;
    const HWND hGrid = m_pGrid->m_hWnd;
    input.Mouse(WM_MOUSEMOVE, hGrid, Title(0, 0).x, Title(0, 0).y);
    input.After(10).Mouse(WM_LBUTTONDOWN, hGrid, Title(0, 0).x, Title(0, 0).y);
    input.After(20).Mouse(WM_MOUSEMOVE, hGrid, Title(0, 0).x + 20, Title(0, 0).y);
    input.After(20).Do([&] { bDraggingMidway = m_pGrid->IsDraggingCells() != FALSE; });
    input.After(20).Mouse(WM_MOUSEMOVE, hGrid, Title(1, 3).x, Title(1, 3).y);
    input.After(20).Mouse(WM_LBUTTONUP, hGrid, Title(1, 3).x, Title(1, 3).y);
    input.Run();
    HeadlessPumpMessages();
    EXPECT_TRUE(bDraggingMidway);
    EXPECT_FALSE(m_pGrid->IsDraggingCells());
    EXPECT_EQ(nullptr, Cell(0, 0));
    ASSERT_NE(nullptr, Cell(1, 3));
    EXPECT_EQ(lId, Id(Cell(1, 3)));
    EXPECT_EQ(0u, Cell(1, 3)->GetTriggerRequest()) << "a drag never triggers";
    EXPECT_EQ(nSteps + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Move Cell in Vuvado Viroru"), LastCommandName());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_NE(nullptr, Cell(0, 0));
    EXPECT_EQ(lId, Id(Cell(0, 0)));
    EXPECT_EQ(nullptr, Cell(1, 3));

    // A copy of two cells one groove right, onto a place another cell holds (it is replaced).
    m_pModel->SelectAllGrooveInstances(FALSE);
    m_pModel->SelectGrooveInstance(Id(Cell(0, 0)), TRUE);
    m_pModel->SelectGrooveInstance(Id(Cell(2, 1)), TRUE);
    EXPECT_EQ(S_OK, m_pGrid->MoveSelectedCells(1, 0, TRUE));
    EXPECT_EQ(CString(u"Copy and Drag 2 Vuvado Viroru Cells"), LastCommandName());
    EXPECT_EQ(lId, Id(Cell(0, 0)));
    ASSERT_NE(nullptr, Cell(0, 1));
    EXPECT_NE(lId, Id(Cell(0, 1)));
    EXPECT_EQ(Cell(0, 0)->GetPatternId(), Cell(0, 1)->GetPatternId());
    ASSERT_NE(nullptr, Cell(2, 2));
    EXPECT_EQ(3u, m_tracks[0]->GetGroovePane()->size());

    const int nBefore = GetCommandHistory()->GetPosition();
    EXPECT_EQ(E_INVALIDARG, m_pGrid->MoveSelectedCells(0, 1, FALSE)) << "row 3 has no track";
    EXPECT_EQ(nBefore, GetCommandHistory()->GetPosition());
}

// "Create new pattern in cell": a one-measure MIDI pattern and its cell at the point, in one
// step that undo takes back whole.
TEST_F(GrooveViewTracksTest, ANewPatternInACellIsOneStep)
{
    const int nPatterns = m_pModel->GetPatternCount();
    const CPoint at = Body(1, 2);
    m_pGrid->RunGridCommand(CGrooveViewTracks::kCmdNewPatternInCell, at);
    EXPECT_EQ(CString(u"Create New Pattern"), LastCommandName());
    ASSERT_NE(nullptr, Cell(1, 2));
    EXPECT_EQ(nPatterns + 1, m_pModel->GetPatternCount());
    ASSERT_NE(nullptr, Cell(1, 2)->GetPattern());
    EXPECT_EQ(3840, Cell(1, 2)->GetPattern()->GetDuration());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nullptr, Cell(1, 2));
    EXPECT_EQ(nPatterns, m_pModel->GetPatternCount());
}

// The cell menu's one-shot over a selection of a one-shot and a looping cell makes both loop,
// and marks the project modified (the cells' modes are saved).
TEST_F(GrooveViewTracksTest, OneShotOverASelectionAndTheModifiedFlag)
{
    Cell(0, 0)->SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
    m_pModel->SelectGrooveInstance(Id(Cell(0, 0)), TRUE);
    m_pModel->SelectGrooveInstance(Id(Cell(2, 1)), TRUE);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(17136));
    m_pGrid->PrepareCellMenu(menu.GetSubMenu(0), Cell(0, 0));
    EXPECT_NE(0u, menu.GetSubMenu(0)->GetMenuState(CGrooveViewTracks::kCmdOneShot, MF_BYCOMMAND) & MF_CHECKED);
    m_document.SetModifiedFlag(FALSE);
    m_pGrid->RunCellCommand(CGrooveViewTracks::kCmdOneShot, Cell(0, 0));
    EXPECT_EQ(CPatternInstanceGroove::LOOP_UNTIL_STOPPED, Cell(0, 0)->GetLoopMode());
    EXPECT_EQ(CPatternInstanceGroove::LOOP_UNTIL_STOPPED, Cell(2, 1)->GetLoopMode());
    EXPECT_TRUE(m_document.IsModified());
}

// "MIDI Remote Control..." on a cell makes its parameter on first use (handle = key index) and
// opens the document's quick assignment for it; a second time reuses the parameter.
TEST_F(GrooveViewTracksTest, TheCellMenusRemoteControlOpensTheLearnForTheCellsParameter)
{
    struct CountingDialog : IRCQuickModDialog
    {
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>*) override
        {
            ++runs;
            selectedName = nSelected >= 0 ? (*pEntries)[static_cast<size_t>(nSelected)].name : CString();
            return IRCQuickModDialog::kCancel;
        }
        int runs = 0;
        CString selectedName;
    } dialog;
    IRCFactory* pPreviousFactory = GetRCFactory();
    CRCParamMap::InstallFactory();
    SetRCQuickModDialog(&dialog);
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_NE(nullptr, pCells);
    m_pGrid->RunCellCommand(CGrooveViewTracks::kCmdCellRemote, Cell(2, 1));
    m_pGrid->RunCellCommand(CGrooveViewTracks::kCmdCellRemote, Cell(2, 1));
    m_pGrid->RunCellCommand(CGrooveViewTracks::kCmdCellRemote, Cell(0, 2));
    EXPECT_EQ(3, dialog.runs);
    EXPECT_EQ(2, pCells->GetParamCount());
    EXPECT_EQ(0, pCells->FindParamIndex(Cell(2, 1)->GetInstanceId()));
    EXPECT_EQ(1, pCells->FindParamIndex(Cell(0, 2)->GetInstanceId()));
    EXPECT_NE(-1, dialog.selectedName.Find(Cell(0, 2)->GetDisplayName()));
    SetRCQuickModDialog(nullptr);
    SetRCFactory(pPreviousFactory);
}

// A plain click on a play-source icon cycles 0, 1, 2; with Alt it switches between 0 and 2.
TEST_F(GrooveViewTracksTest, PlaySourceIconsCycleTheTracksSource)
{
    const CPoint icon = m_pGrid->GetPlaySourceIconRect(1).CenterPoint();
    m_tracks[1]->SetPlaySource(0);
    for (LONG lExpected : {1, 2, 0})
    {
        m_pGrid->ClickPlaySourceIcon(icon, FALSE);
        EXPECT_EQ(lExpected, m_tracks[1]->GetPlaySource());
    }
    for (LONG lExpected : {2, 0, 2})
    {
        m_pGrid->ClickPlaySourceIcon(icon, TRUE);
        EXPECT_EQ(lExpected, m_tracks[1]->GetPlaySource());
    }
}

// The play-source icon under the pointer is the hot one, and goes cold when the pointer leaves
// the view.
TEST_F(GrooveViewTracksTest, ThePlaySourceIconCoolsWhenThePointerLeavesTheView)
{
    const CRect icon = m_pGrid->GetPlaySourceIconRect(1);
    m_pGrid->UpdateWindow();
    const COLORREF crCold = HeadlessGetPixel(m_pGrid->m_hWnd, icon.left + 3, icon.top + 3);
    Mouse(m_pGrid, WM_MOUSEMOVE, icon.CenterPoint());
    EXPECT_EQ(1, m_pGrid->GetHotPlaySourceRow());
    m_pGrid->UpdateWindow();
    EXPECT_NE(crCold, HeadlessGetPixel(m_pGrid->m_hWnd, icon.left + 3, icon.top + 3)) << "the hot image";
    // Out of the view, to the frame at its right.
    Mouse(m_pFrame, WM_MOUSEMOVE, CPoint(kGridWidth + 40, icon.CenterPoint().y));
    EXPECT_EQ(-1, m_pGrid->GetHotPlaySourceRow());
    m_pGrid->UpdateWindow();
    EXPECT_EQ(crCold, HeadlessGetPixel(m_pGrid->m_hWnd, icon.left + 3, icon.top + 3));
}

// Help for the grid goes to its frame with the grid's help context.
TEST_F(GrooveViewTracksTest, HelpIsAskedOfTheFrameWithTheGridsContext)
{
    HeadlessPumpMessages();
    EXPECT_EQ(TRUE, m_pGrid->SendMessage(WM_COMMANDHELP, 0, 0));
    MSG msg{};
    ASSERT_TRUE(::PeekMessage(&msg, m_pFrame->m_hWnd, WM_COMMANDHELP, WM_COMMANDHELP, PM_REMOVE));
    EXPECT_EQ(0x203D0, msg.lParam);
}

// The trigger-quantize button's caption reads, centred on the button, idle and hot.
TEST_F(GrooveViewTracksTest, TheTriggerQuantizeCaptionReads)
{
    CNWControl* pQuantize = m_pGrid->GetQuantizeButton();
    ASSERT_NE(nullptr, pQuantize);
    ASSERT_FALSE(pQuantize->GetName().IsEmpty());
    for (bool bHot : {false, true})
    {
        if (bHot)
            Mouse(m_pGrid, WM_MOUSEMOVE, pQuantize->GetRect().CenterPoint() + CPoint(0, 8));
        m_pGrid->UpdateWindow();
        CRect face = pQuantize->GetRect();
        face.DeflateRect(3, 3);
        const TextContrast caption = MeasureTextContrast(m_pGrid->m_hWnd, face);
        EXPECT_GE(caption.dRatio, 4.5) << (bHot ? "hot" : "idle");
        EXPECT_GT(caption.nTextPixels, 15);
        // Centred: as much room at the left of the text as at its right.
        int nLeft = face.right;
        int nRight = face.left;
        for (int x = face.left; x < face.right; ++x)
            for (int y = face.top; y < face.bottom; ++y)
                if (ContrastRatio(HeadlessGetPixel(m_pGrid->m_hWnd, x, y), caption.crBackground) >= 2.0)
                {
                    nLeft = std::min(nLeft, x);
                    nRight = std::max(nRight, x);
                }
        EXPECT_NEAR(nLeft - face.left, face.right - 1 - nRight, 3);
    }
}

// The bus area is a plain area until the arrangement reports a selected bus lane in view; then a
// band across it at the lane's height, in the current row's colour.
TEST_F(GrooveViewTracksTest, TheBusAreaFollowsTheSelectedBusLane)
{
    m_pGrid->ShowWindow(SW_HIDE);
    auto* pBuses = static_cast<CGrooveViewBuses*>(RUNTIME_CLASS(CGrooveViewBuses)->CreateObject());
    pBuses->SetArrangeFrame(&m_host);
    m_document.AddView(pBuses);
    ASSERT_TRUE(pBuses->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), m_pFrame, 10, nullptr));
    pBuses->OnInitialUpdate();
    pBuses->UpdateWindow();
    EXPECT_EQ(GetSkinColor(146), HeadlessGetPixel(pBuses->m_hWnd, 50, 50));

    CPoint top(0, 40);
    pBuses->ClientToScreen(&top);
    m_host.m_bLaneSpan = TRUE;
    m_host.m_nLaneTop = top.y;
    m_host.m_nLaneBottom = top.y + 30;
    m_document.UpdateAllViews(nullptr, 0x20, nullptr);
    pBuses->UpdateWindow();
    EXPECT_EQ(GetSkinColor(147), HeadlessGetPixel(pBuses->m_hWnd, 150, 55));
    EXPECT_EQ(GetSkinColor(146), HeadlessGetPixel(pBuses->m_hWnd, 150, 80));
    EXPECT_EQ(GetSkinColor(146), HeadlessGetPixel(pBuses->m_hWnd, 150, 30));
    pBuses->DestroyWindow();
    m_host.m_bLaneSpan = FALSE;
}

// The header: one button per groove named with the groove's name; a click starts the groove's
// cells; the play-source button switches every track to the matrix; a button dragged onto
// another groove moves its name and cells there in one step (onto the last groove: to the end).
TEST_F(GrooveViewTracksTest, TheHeadersButtonsToggleAndReorderGrooves)
{
    m_pGrid->ShowWindow(SW_HIDE);
    for (const char16_t* psz : {u"A", u"B", u"C", u"D"})
        m_pPane->AppendGrooveName(CString(psz));
    auto* pHeader = static_cast<CGrooveHeaderView*>(RUNTIME_CLASS(CGrooveHeaderView)->CreateObject());
    m_document.AddView(pHeader);
    ASSERT_TRUE(pHeader->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 30), m_pFrame, 11, nullptr));
    pHeader->OnInitialUpdate();
    HeadlessPumpMessages();
    ASSERT_NE(nullptr, pHeader->GetColumnButton(3));
    EXPECT_EQ(nullptr, pHeader->GetColumnButton(4));
    EXPECT_EQ(CString(u"C"), pHeader->GetColumnButton(2)->GetName());
    EXPECT_EQ(CPoint(73 + 1, 3), pHeader->GetColumnButton(1)->GetRect().TopLeft());
    auto centre = [&](int g) { return pHeader->GetColumnButton(g)->GetRect().CenterPoint(); };

    Mouse(pHeader, WM_LBUTTONDOWN, centre(1));
    Mouse(pHeader, WM_LBUTTONUP, centre(1));
    EXPECT_NE(0u, Cell(2, 1)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(0, 0)->GetTriggerRequest());
    EXPECT_EQ(1.0, pHeader->GetColumnButton(1)->GetValue());

    const CPoint source = pHeader->GetPlaySourceButton()->GetRect().CenterPoint();
    Mouse(pHeader, WM_LBUTTONDOWN, source);
    Mouse(pHeader, WM_LBUTTONUP, source);
    for (CTrack* pTrack : m_tracks)
        EXPECT_EQ(1, pTrack->GetPlaySource());

    // A drag of groove 0 onto groove 2: names B C A D, its cell with it, one undoable step.
    const LONG lFirst = Id(Cell(0, 0));
    const LONG lThird = Id(Cell(0, 2));
    auto names = [&] {
        CString all;
        for (int g = 0; g < m_pPane->GetGrooveCount(FALSE); ++g)
            all += m_pPane->GetGrooveName(g);
        return all;
    };
    const int nSteps = GetCommandHistory()->GetPosition();
    Mouse(pHeader, WM_LBUTTONDOWN, centre(0));
    Mouse(pHeader, WM_MOUSEMOVE, CPoint(centre(0).x + 40, centre(0).y));
    EXPECT_EQ(3, pHeader->GetDragState());
    Mouse(pHeader, WM_MOUSEMOVE, centre(2));
    EXPECT_EQ(2, pHeader->GetDropGroove());
    Mouse(pHeader, WM_LBUTTONUP, centre(2));
    EXPECT_EQ(CString(u"BCAD"), names());
    EXPECT_EQ(lFirst, Id(Cell(0, 2)));
    EXPECT_EQ(lThird, Id(Cell(0, 1)));
    EXPECT_EQ(nSteps + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Reorder Grooves"), LastCommandName());
    EXPECT_EQ(CString(u"A"), pHeader->GetColumnButton(2)->GetName()) << "the buttons are named again";
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(CString(u"ABCD"), names());
    EXPECT_EQ(lFirst, Id(Cell(0, 0)));

    // Ctrl+Up in the grid gives the header the edit focus, Ctrl+Down in the header gives it back.
    EXPECT_EQ(1, m_pGrid->OnEditCommand(32862));
    EXPECT_EQ(static_cast<CEditContextTarget*>(pHeader), m_host.m_editContext.GetActiveTarget());
    EXPECT_EQ(1, pHeader->OnEditCommand(32863));
    EXPECT_EQ(static_cast<CEditContextTarget*>(m_pGrid), m_host.m_editContext.GetActiveTarget());

    // Onto the last groove: to the end.
    Mouse(pHeader, WM_LBUTTONDOWN, centre(1));
    Mouse(pHeader, WM_MOUSEMOVE, centre(3));
    Mouse(pHeader, WM_MOUSEMOVE, centre(3));
    Mouse(pHeader, WM_LBUTTONUP, centre(3));
    EXPECT_EQ(CString(u"ACDB"), names());
    pHeader->DestroyWindow();
}

// The header as one sees it: every column button's name reads, idle and playing; while a column
// is dragged, the button where it would land is shaded and carries the dragged groove's name.
TEST_F(GrooveViewTracksTest, TheHeadersNamesReadAndTheDropTargetShowsTheDraggedName)
{
    m_pGrid->ShowWindow(SW_HIDE);
    for (const char16_t* psz : {u"Alpha", u"Beta", u"Gamma", u"Delta"})
        m_pPane->AppendGrooveName(CString(psz));
    auto* pHeader = static_cast<CGrooveHeaderView*>(RUNTIME_CLASS(CGrooveHeaderView)->CreateObject());
    m_document.AddView(pHeader);
    ASSERT_TRUE(pHeader->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 30), m_pFrame, 11, nullptr));
    pHeader->OnInitialUpdate();
    HeadlessPumpMessages();
    auto centre = [&](int g) { return pHeader->GetColumnButton(g)->GetRect().CenterPoint(); };
    Mouse(pHeader, WM_LBUTTONDOWN, centre(1));
    Mouse(pHeader, WM_LBUTTONUP, centre(1));
    ASSERT_EQ(1.0, pHeader->GetColumnButton(1)->GetValue());
    Mouse(pHeader, WM_MOUSEMOVE, CPoint(395, 2));   // nothing hot
    pHeader->UpdateWindow();
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(pHeader->m_hWnd, PicturePath("groove-header").c_str()));
    for (int g : {0, 1})
    {
        CRect face = pHeader->GetColumnButton(g)->GetRect();
        face.DeflateRect(2, 3);
        const TextContrast name = MeasureTextContrast(pHeader->m_hWnd, face);
        EXPECT_GE(name.dRatio, 4.5) << (g == 1 ? "playing" : "idle");
        EXPECT_GT(name.nTextPixels, 15) << g;
    }

    // Groove 0 dragged over groove 2.
    const CRect target = pHeader->GetColumnButton(2)->GetRect();
    const CPoint probe(target.right - 4, target.top + 2);
    const COLORREF crBefore = HeadlessGetPixel(pHeader->m_hWnd, probe.x, probe.y);
    Mouse(pHeader, WM_LBUTTONDOWN, centre(0));
    Mouse(pHeader, WM_MOUSEMOVE, CPoint(centre(0).x + 40, centre(0).y));
    Mouse(pHeader, WM_MOUSEMOVE, centre(2));
    ASSERT_EQ(2, pHeader->GetDropGroove());
    pHeader->UpdateWindow();
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(pHeader->m_hWnd, PicturePath("groove-header-drop").c_str()));
    const COLORREF crShaded = HeadlessGetPixel(pHeader->m_hWnd, probe.x, probe.y);
    EXPECT_NE(crBefore, crShaded);
    EXPECT_GT(GetGValue(crShaded), GetGValue(crBefore)) << "toward the drop colour's green";
    CRect face = target;
    face.DeflateRect(2, 3);
    const TextContrast dragged = MeasureTextContrast(pHeader->m_hWnd, face);
    EXPECT_GT(dragged.nTextPixels, 15) << "the dragged groove's name";
    HeadlessKeyInput(VK_ESCAPE, TRUE);
    HeadlessKeyInput(VK_ESCAPE, FALSE);
    Mouse(pHeader, WM_LBUTTONUP, centre(0));
    pHeader->DestroyWindow();
}

// The header's column menu through a right click on a button: select, clear, insert and remove
// (greyed with one groove left), each one step; rename in place through the menu and F2.
TEST_F(GrooveViewTracksTest, TheHeadersColumnMenuAndF2RenameEditTheGroove)
{
    m_pGrid->ShowWindow(SW_HIDE);
    for (const char16_t* psz : {u"A", u"B", u"C"})
        m_pPane->AppendGrooveName(CString(psz));
    auto* pHeader = static_cast<CGrooveHeaderView*>(RUNTIME_CLASS(CGrooveHeaderView)->CreateObject());
    m_document.AddView(pHeader);
    ASSERT_TRUE(pHeader->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 30), m_pFrame, 11, nullptr));
    pHeader->OnInitialUpdate();
    HeadlessPumpMessages();
    auto rightClick = [&](int g, UINT nChoice) {
        const CPoint pt = pHeader->GetColumnButton(g)->GetRect().CenterPoint();
        HeadlessQueueMenuChoice(nChoice);
        Mouse(pHeader, WM_RBUTTONDOWN, pt);
        Mouse(pHeader, WM_RBUTTONUP, pt);
        HeadlessPumpMessages();
    };

    // Select: the cells of groove 2 only; a second time deselects them.
    m_pModel->SelectGrooveInstance(Id(Cell(2, 1)), TRUE);
    rightClick(2, CGrooveHeaderView::kCmdSelectGroove);
    EXPECT_EQ(std::vector<LONG>{Id(Cell(0, 2))}, SelectedIds());
    EXPECT_EQ(2, m_pPane->GetCurrentGroove());
    rightClick(2, CGrooveHeaderView::kCmdSelectGroove);
    EXPECT_TRUE(SelectedIds().empty());

    // Clear, insert and remove are one step each.
    const int nSteps = GetCommandHistory()->GetPosition();
    rightClick(2, CGrooveHeaderView::kCmdClearGroove);
    EXPECT_EQ(nullptr, Cell(0, 2));
    rightClick(0, CGrooveHeaderView::kCmdInsertGroove);
    EXPECT_EQ(4, m_pPane->GetGrooveCount(FALSE));
    EXPECT_NE(nullptr, Cell(0, 1)) << "the cell of groove 0 moved right";
    rightClick(0, CGrooveHeaderView::kCmdRemoveGroove);
    EXPECT_EQ(3, m_pPane->GetGrooveCount(FALSE));
    EXPECT_EQ(nSteps + 3, GetCommandHistory()->GetPosition());

    // Rename through the menu, then through F2 on the focus groove; each one undoable step.
    {
        SyntheticInput input;
        input.Type("Intro").Press(VK_RETURN);
        rightClick(1, CGrooveHeaderView::kCmdRenameGroove);
    }
    EXPECT_EQ(CString(u"Intro"), m_pPane->GetGrooveName(1));
    EXPECT_EQ(CString(u"Intro"), pHeader->GetColumnButton(1)->GetName());
    {
        SyntheticInput input;
        input.Type("Drop").Press(VK_RETURN);
        pHeader->SetFocusGroove(2);
        EXPECT_EQ(1, pHeader->OnEditCommand(CGrooveHeaderView::kCmdEditName));
    }
    EXPECT_EQ(CString(u"Drop"), m_pPane->GetGrooveName(2));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(CString(u"C"), m_pPane->GetGrooveName(2));

    // "MIDI Remote Control..." opens the quick assignment for the groove's parameter.
    struct NamingDialog : IRCQuickModDialog
    {
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>*) override
        {
            selectedName = nSelected >= 0 ? (*pEntries)[static_cast<size_t>(nSelected)].name : CString(u"none");
            return IRCQuickModDialog::kCancel;
        }
        CString selectedName;
    } dialog;
    IRCFactory* pPreviousFactory = GetRCFactory();
    CRCParamMap::InstallFactory();
    SetRCQuickModDialog(&dialog);
    rightClick(1, CGrooveHeaderView::kCmdColumnRemote);
    SetRCQuickModDialog(nullptr);
    SetRCFactory(pPreviousFactory);
    EXPECT_NE(-1, dialog.selectedName.Find(u"Groove 2"));

    // With one groove left, "Remove Groove" is greyed.
    while (m_pPane->GetGrooveCount(FALSE) > 1)
        ASSERT_EQ(S_OK, m_pPane->RemoveGroove(0, TRUE, nullptr));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(CGrooveHeaderView::kMenuColumn));
    pHeader->PrepareColumnMenu(menu.GetSubMenu(0));
    EXPECT_NE(0u, menu.GetSubMenu(0)->GetMenuState(CGrooveHeaderView::kCmdRemoveGroove, MF_BYCOMMAND) & MF_GRAYED);
    pHeader->DestroyWindow();
    HeadlessPumpMessages();
}

namespace
{
    class GrooveColumnsTest : public GrooveViewTracksTest
    {
    protected:
        void SetUp() override
        {
            GrooveViewTracksTest::SetUp();
            m_pHeader = static_cast<CGrooveHeaderView*>(RUNTIME_CLASS(CGrooveHeaderView)->CreateObject());
            m_document.AddView(m_pHeader);
            ASSERT_TRUE(m_pHeader->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, kGridHeight, kGridWidth, kGridHeight + 30), m_pFrame, 11, nullptr));
            m_pHeader->OnInitialUpdate();
            HeadlessPumpMessages();
        }
        void TearDown() override
        {
            m_pHeader->DestroyWindow();
            HeadlessPumpMessages();
            GrooveViewTracksTest::TearDown();
        }
        LONG Scroll(BYTE code, int nThumb = 0)
        {
            GetGrooveColumns()->OnGrooveScroll(&code, nThumb, 0, CRect(0, 0, kGridWidth, kGridHeight));
            return m_pPane->GetFirstVisibleGroove();
        }
        CGrooveHeaderView* m_pHeader = nullptr;   // deletes itself with its window
    };
}

// The three groove views share one column position: the scroll codes on 64 grooves 73 pixels wide
// in a 400-pixel view (four whole columns besides the one cut: 60 positions, the last 59); the
// header's buttons, the grid's cells and both windows' scroll bars follow; the groove at an x
// rounds to the column holding it; a groove is scrolled into view only when it does not show.
TEST_F(GrooveColumnsTest, TheViewsScrollTheirColumnsTogether)
{
    struct Case
    {
        BYTE code;
        int nThumb;
        LONG lExpected;
    };
    const Case cases[] = {
        {SB_LINERIGHT, 0, 1}, {SB_LINELEFT, 0, 0}, {SB_LINELEFT, 0, 0},   {SB_PAGERIGHT, 0, 1},
        {SB_RIGHT, 0, 59},    {SB_LINERIGHT, 0, 59}, {SB_THUMBTRACK, 30, 30}, {SB_THUMBPOSITION, -5, 0},
        {SB_THUMBTRACK, 500, 59}, {SB_LEFT, 0, 0}, {SB_PAGELEFT, 0, 0},   {SB_ENDSCROLL, 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lExpected, Scroll(c.code, c.nThumb)) << "code " << int(c.code) << " thumb " << c.nThumb;

    EXPECT_EQ(10, Scroll(SB_THUMBPOSITION, 10));
    HeadlessPumpMessages();
    EXPECT_EQ(1, m_pHeader->GetColumnButton(10)->GetRect().left) << "the buttons are placed again";
    EXPECT_EQ(1, m_pGrid->GetCellRect(0, 10).left);
    for (CWnd* pWnd : {static_cast<CWnd*>(m_pHeader), static_cast<CWnd*>(m_pGrid)})
    {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL};
        ASSERT_TRUE(pWnd->GetScrollInfo(SB_HORZ, &info));
        EXPECT_EQ(10, info.nPos);
        EXPECT_EQ(60, info.nMax);
        EXPECT_EQ(1u, info.nPage);
    }
    for (auto [x, g] : {std::pair{0, 10}, {72, 10}, {73, 11}, {-1, 9}, {100000, 63}, {-100000, 0}})
        EXPECT_EQ(g, GetGrooveColumns()->GrooveAtX(x)) << "x " << x;
    EXPECT_EQ(0, GetGrooveColumns()->GroovePositionAtX(72));
    EXPECT_EQ(1, GetGrooveColumns()->GroovePositionAtX(73));

    // Into view in the grid (columns area 368 pixels).
    Scroll(SB_LEFT);
    EXPECT_FALSE(GetGrooveColumns()->ScrollGrooveIntoView(4, m_pGrid->m_hWnd)) << "it shows whole";
    EXPECT_TRUE(GetGrooveColumns()->ScrollGrooveIntoView(5, m_pGrid->m_hWnd));
    EXPECT_EQ(2, m_pPane->GetFirstVisibleGroove());
    EXPECT_TRUE(GetGrooveColumns()->ScrollGrooveIntoView(1, m_pGrid->m_hWnd));
    EXPECT_EQ(1, m_pPane->GetFirstVisibleGroove());
    EXPECT_FALSE(GetGrooveColumns()->ScrollGrooveIntoView(64, m_pGrid->m_hWnd));
    EXPECT_FALSE(GetGrooveColumns()->ScrollGrooveIntoView(-1, m_pGrid->m_hWnd));
    EXPECT_EQ(1, m_pPane->GetFirstVisibleGroove());

    // A scroll bar's message to the grid or the bus area moves all of them.
    m_pGrid->SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(2, m_pPane->GetFirstVisibleGroove());
    auto* pBuses = static_cast<CGrooveViewBuses*>(RUNTIME_CLASS(CGrooveViewBuses)->CreateObject());
    pBuses->SetArrangeFrame(&m_host);
    m_document.AddView(pBuses);
    ASSERT_TRUE(pBuses->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 330, kGridWidth, 380), m_pFrame, 12, nullptr));
    EXPECT_EQ(pBuses, GetGrooveColumns()->GetBusArea());
    pBuses->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
    EXPECT_EQ(7, m_pPane->GetFirstVisibleGroove());
    pBuses->DestroyWindow();
    EXPECT_EQ(nullptr, GetGrooveColumns()->GetBusArea());

    // A narrower cell keeps the position within the grooves and the header relays its buttons.
    Scroll(SB_RIGHT);
    m_pPane->SetCellWidth(47);
    HeadlessPumpMessages();
    EXPECT_EQ(1, m_pHeader->GetColumnButton(m_pPane->GetFirstVisibleGroove())->GetRect().left);
    m_pPane->SetCellWidth(73);
}

// The header's keys scroll the focus groove into view; a dragged button held beside the columns
// scrolls them every 100 ms and lands on the groove scrolled to; the tooltip names the button
// under the cursor whatever tool asked.
TEST_F(GrooveColumnsTest, TheHeadersKeysAndDragScrollTheColumnsAndItsTooltipNamesTheButton)
{
    m_pHeader->SetFocusGroove(0);
    EXPECT_EQ(1, m_pHeader->OnEditCommand(33090));   // End
    EXPECT_EQ(63, m_pHeader->GetFocusGroove());
    EXPECT_EQ(63, m_pPane->GetCurrentGroove());
    EXPECT_EQ(60, m_pPane->GetFirstVisibleGroove());
    EXPECT_EQ(1, m_pHeader->OnEditCommand(32807));   // Right wraps to 0
    EXPECT_EQ(0, m_pPane->GetFirstVisibleGroove());

    ManualClock clock;
    const CPoint press = m_pHeader->GetColumnButton(1)->GetRect().CenterPoint();
    Mouse(m_pHeader, WM_LBUTTONDOWN, press);
    Mouse(m_pHeader, WM_MOUSEMOVE, CPoint(press.x + 10, press.y));
    ASSERT_EQ(3, m_pHeader->GetDragState());
    const CPoint beside(kGridWidth - 10, press.y);   // over the play-source strip
    Mouse(m_pHeader, WM_MOUSEMOVE, beside);
    const int nFirst = m_pPane->GetFirstVisibleGroove();
    EXPECT_GT(nFirst, 0);
    clock.AdvanceBy(std::chrono::milliseconds(99));
    HeadlessPumpMessages();
    EXPECT_EQ(nFirst, m_pPane->GetFirstVisibleGroove());
    clock.AdvanceBy(std::chrono::milliseconds(1));
    HeadlessPumpMessages();
    EXPECT_GT(m_pPane->GetFirstVisibleGroove(), nFirst) << "the held drag scrolls on";
    const int nDrop = m_pHeader->GetDropGroove();
    EXPECT_GE(nDrop, m_pPane->GetFirstVisibleGroove());
    Mouse(m_pHeader, WM_LBUTTONUP, beside);
    EXPECT_EQ(CString(u"Reorder Grooves"), LastCommandName());
    const int nAfter = m_pPane->GetFirstVisibleGroove();
    clock.AdvanceBy(std::chrono::milliseconds(500));
    HeadlessPumpMessages();
    EXPECT_EQ(nAfter, m_pPane->GetFirstVisibleGroove()) << "the release ends the repeat";

    Scroll(SB_LEFT);
    HeadlessPumpMessages();
    m_pPane->RenameGroove(2, CString(u"Chorus"), FALSE, nullptr);
    m_pHeader->UpdateButtonNames();
    Mouse(m_pHeader, WM_MOUSEMOVE, m_pHeader->GetColumnButton(2)->GetRect().CenterPoint());
    NMTTDISPINFO info{};
    info.hdr.code = TTN_GETDISPINFO;
    info.hdr.idFrom = static_cast<UINT_PTR>(m_pHeader->GetPlaySourceButton()->GetId());
    EXPECT_TRUE(m_pHeader->OnToolTipNeedText(static_cast<UINT>(info.hdr.idFrom), &info.hdr, nullptr));
    EXPECT_EQ(CString(u"Chorus"), CString(info.lpszText ? info.lpszText : info.szText));
}

namespace
{
    using Place = std::pair<int, LONG>;   // (row, groove) of a cell

    // The grid with patterns to drag in from another window, and the gestures a person makes.
    class GridDragTest : public GrooveViewTracksTest
    {
    protected:
        void TearDown() override
        {
            GrooveViewTracksTest::TearDown();
            // After the document and the undo steps: their patterns let go of their audio
            // events and groove clips through these.
            if (m_bFileLayers)
            {
                CEngineGrooveClips::Install(FALSE);
                SetAudioEventHooks(nullptr);
                CPatternImporter::SetSmfReader(nullptr);
                CPatternImporter::SetSmfPatternReader(nullptr);
            }
        }
        // The MIDI-file reader, the audio files and the groove clips, as start-up installs them.
        void InstallFileLayers()
        {
            CSMF::InstallImporter();
            CAudEvent::RegisterAudioEventHooks();
            CEngineGrooveClips::Install(TRUE);
            CTransportTestAccess::MakeGrooveClips(GetTransport());
            m_bFileLayers = true;
        }
        bool m_bFileLayers = false;

        std::vector<Place> SelectedPlaces()
        {
            std::vector<Place> places;
            for (size_t r = 0; r < m_tracks.size(); ++r)
                m_tracks[r]->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                    if (cell.IsSelected())
                        places.emplace_back(static_cast<int>(r), cell.GetSlot());
                });
            std::sort(places.begin(), places.end());
            return places;
        }
        void SelectOnly(const std::vector<Place>& places)
        {
            m_pModel->SelectAllGrooveInstances(FALSE);
            for (const Place& p : places)
                m_pModel->SelectGrooveInstance(Id(Cell(p.first, p.second)), TRUE);
        }
        // Every cell of the project by (row, groove, pattern).
        std::vector<std::tuple<int, LONG, short>> Layout()
        {
            std::vector<std::tuple<int, LONG, short>> cells;
            for (int r = 0; r < m_pModel->GetTrackCount(); ++r)
            {
                CTrack* pTrack = nullptr;
                m_pModel->GetTrackByIndex(r, &pTrack);
                pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                    cells.emplace_back(r, cell.GetSlot(), cell.GetPatternId());
                });
            }
            std::sort(cells.begin(), cells.end());
            return cells;
        }
        // A left-button gesture through the input queue: press, moves along the path, release;
        // keys held throughout, Esc pressed before the release when asked.
        void Gesture(CPoint from, const std::vector<CPoint>& path, const std::vector<UINT>& held, bool bEscape = false)
        {
            SyntheticInput input;
            const HWND hGrid = m_pGrid->m_hWnd;
            for (UINT vk : held)
                input.Key(vk, true);
            input.After(10).Mouse(WM_MOUSEMOVE, hGrid, from.x, from.y);
            input.After(10).Mouse(WM_LBUTTONDOWN, hGrid, from.x, from.y);
            for (const CPoint& pt : path)
                input.After(20).Mouse(WM_MOUSEMOVE, hGrid, pt.x, pt.y);
            if (bEscape)
                input.After(20).Press(VK_ESCAPE);
            const CPoint to = path.empty() ? from : path.back();
            input.After(20).Mouse(WM_LBUTTONUP, hGrid, to.x, to.y);
            for (UINT vk : held)
                input.After(10).Key(vk, false);
            input.Run();
            HeadlessPumpMessages();
        }
        // Patterns dragged in from another window (its press lies on the frame beside the grid)
        // over the grid to the point, dropped there or cancelled with Esc.
        void DragIn(const std::vector<short>& patterns, CPoint to, bool bEscape, DWORD dwWord3 = 0,
                    const CString& path = CString(), CMvCommand* pCommand = nullptr,
                    const std::function<void()>& whileOver = nullptr)
        {
            CPatternDragData* pPayload = GetTransport()->GetDragPayload();
            ASSERT_NE(nullptr, pPayload);
            std::vector<CPatternDragDrop> items;
            for (short nId : patterns)
                items.emplace_back(nId, path.GetString(), 0, 0, -1);
            CPatternDataSource source;
            source.SetWord3(dwWord3);
            int nOwner = 0;   // some other window's drag
            ASSERT_EQ(S_OK, source.Offer(pPayload, items, &nOwner));
            pPayload->SetCommand(pCommand);
            pPayload->SetDragInProgress(TRUE);
            SyntheticInput input;
            const HWND hGrid = m_pGrid->m_hWnd;
            input.Mouse(WM_LBUTTONDOWN, m_pFrame->m_hWnd, kGridWidth + 100, 40);
            input.After(10).Do([&] {
                source.DoDragDrop(DROPEFFECT_COPY);
                pPayload->SetDragInProgress(FALSE);
            });
            for (int i = 1; i <= 6; ++i)
                input.After(20).Mouse(WM_MOUSEMOVE, hGrid, to.x + (6 - i) * 4, to.y);
            if (whileOver)
                input.After(20).Do(whileOver);
            if (bEscape)
                input.After(20).Press(VK_ESCAPE);
            input.After(20).Mouse(WM_LBUTTONUP, hGrid, to.x, to.y);
            input.Run();
            HeadlessPumpMessages();
        }
        std::vector<short> NewPatterns(int nCount)
        {
            std::vector<short> ids;
            for (int i = 0; i < nCount; ++i)
            {
                CPattern* pPattern = nullptr;
                EXPECT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
                pPattern->SetDuration(3840);
                ids.push_back(pPattern->GetId());
            }
            return ids;
        }
        int History() { return GetCommandHistory()->GetPosition(); }
        void ExpectNothingOpen(const char* what)
        {
            EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand()) << what;
            EXPECT_EQ(nullptr, m_pGrid->GetMoveCommand()) << what;
            EXPECT_EQ(nullptr, m_pGrid->GetCopyCommand()) << what;
            EXPECT_TRUE(m_pGrid->GetDraggedCells().empty()) << what;
            EXPECT_EQ(nullptr, m_pGrid->GetNewTrackPreviewCell()) << what;
            EXPECT_FALSE(m_pGrid->IsDraggingCells()) << what;
        }
    };
}

// The lasso selects the cells its rectangle touches: a plain lasso replaces the selection, a Ctrl
// lasso inverts the cells it comes over (and, going back, those it leaves) and keeps the rest.
TEST_F(GridDragTest, TheLassoSelectsTheCellsItCovers)
{
    // Presses on row 1, which has no cells: (20, 56) in groove 0, (250, 56) in groove 3.
    struct Case
    {
        const char* what;
        std::vector<Place> before;
        bool bCtrl;
        CPoint from;
        std::vector<CPoint> path;
        std::vector<Place> after;
    } cases[] = {
        {"down over the third row", {}, false, {20, 56}, {{100, 70}, {170, 92}}, {{2, 1}}},
        {"up over the first row", {}, false, {20, 56}, {{100, 30}, {170, 10}}, {{0, 0}, {0, 2}}},
        {"a plain lasso replaces the selection", {{0, 0}}, false, {250, 56}, {{150, 80}, {90, 92}}, {{2, 1}}},
        {"nothing covered clears the selection", {{0, 2}}, false, {250, 56}, {{240, 60}, {230, 64}}, {}},
        {"Ctrl inverts what it covers", {{0, 0}, {2, 1}}, true, {20, 56}, {{60, 80}, {90, 92}}, {{0, 0}}},
        {"Ctrl over a cell and back off leaves it", {{0, 0}}, true, {250, 56}, {{90, 92}, {245, 60}}, {{0, 0}}},
    };
    for (const Case& c : cases)
    {
        KeepPressesApart();
        SelectOnly(c.before);
        if (c.bCtrl)
            HeadlessKeyInput(VK_CONTROL, TRUE);
        Mouse(m_pGrid, WM_LBUTTONDOWN, c.from);
        for (const CPoint& pt : c.path)
            Mouse(m_pGrid, WM_MOUSEMOVE, pt);
        EXPECT_TRUE(m_pGrid->IsLassoShown()) << c.what;
        Mouse(m_pGrid, WM_LBUTTONUP, c.path.back());
        if (c.bCtrl)
            HeadlessKeyInput(VK_CONTROL, FALSE);
        EXPECT_FALSE(m_pGrid->IsLassoShown()) << c.what;
        EXPECT_EQ(c.after, SelectedPlaces()) << c.what;
        EXPECT_EQ(nullptr, m_pGrid->GetCapturingTool()) << c.what;
        EXPECT_EQ(0u, Cell(2, 1)->GetTriggerRequest()) << c.what << ": a lasso never triggers";
    }
}

// While it selects, the lasso shades its rectangle over the cells; the shade goes with it.
TEST_F(GridDragTest, TheLassoIsDrawnWhileItSelects)
{
    const CPoint inside(40, 62);   // row 1 (no cells), groove 0, under the lasso below
    m_pGrid->UpdateWindow();
    const COLORREF crBefore = HeadlessGetPixel(m_pGrid->m_hWnd, inside.x, inside.y);
    Mouse(m_pGrid, WM_LBUTTONDOWN, CPoint(20, 56));
    Mouse(m_pGrid, WM_MOUSEMOVE, CPoint(100, 70));
    Mouse(m_pGrid, WM_MOUSEMOVE, CPoint(170, 92));
    ASSERT_TRUE(m_pGrid->IsLassoShown());
    m_pGrid->UpdateWindow();
    const COLORREF crLasso = HeadlessGetPixel(m_pGrid->m_hWnd, inside.x, inside.y);
    EXPECT_LT(GetRValue(crLasso) + GetGValue(crLasso) + GetBValue(crLasso),
              GetRValue(crBefore) + GetGValue(crBefore) + GetBValue(crBefore) - 60) << "shaded darker";
    EXPECT_EQ(crBefore, HeadlessGetPixel(m_pGrid->m_hWnd, 10, 50)) << "outside the lasso";
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pGrid->m_hWnd, PicturePath("groove-grid-lasso").c_str()));
    Mouse(m_pGrid, WM_LBUTTONUP, CPoint(170, 92));
    m_pGrid->UpdateWindow();
    EXPECT_EQ(crBefore, HeadlessGetPixel(m_pGrid->m_hWnd, inside.x, inside.y));
}

// Patterns dragged onto the row below the last track show, while over it, the cell the drop
// would make in the new track's row.
TEST_F(GridDragTest, TheNewTrackRowShowsTheCellADropWouldMake)
{
    const std::vector<short> patterns = NewPatterns(1);
    const int nRow = m_pModel->GetTrackCount();
    const CRect cell = m_pGrid->GetCellRect(nRow, 1);
    const CPoint probe(cell.right - 6, cell.top + 20);
    m_pGrid->UpdateWindow();
    EXPECT_EQ(GetSkinColor(214), HeadlessGetPixel(m_pGrid->m_hWnd, probe.x, probe.y)) << "no row there yet";
    bool bSeen = false;
    DragIn(patterns, CPoint(cell.CenterPoint().x, cell.top + 20), true, 1, CString(), nullptr, [&] {
        ASSERT_NE(nullptr, m_pGrid->GetNewTrackPreviewCell());
        m_pGrid->UpdateWindow();
        const COLORREF cr = HeadlessGetPixel(m_pGrid->m_hWnd, probe.x, probe.y);
        EXPECT_TRUE(cr == GetSkinColor(219) || cr == GetSkinColor(220)) << "an idle cell's fill";
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pGrid->m_hWnd, PicturePath("groove-grid-new-track-preview").c_str()));
        bSeen = true;
    });
    EXPECT_TRUE(bSeen);
    ExpectNothingOpen("cancelled");
}

namespace
{
    // The grid made with the setting MouseDnTrigger on (read when the grid's window is made).
    class GridTriggerOnPressTest : public GridDragTest
    {
    protected:
        void SetUp() override
        {
            GetAppConfig()->SetMouseDnTrigger(1);
            GridDragTest::SetUp();
        }
        void TearDown() override
        {
            GridDragTest::TearDown();
            GetAppConfig()->SetMouseDnTrigger(0);
        }
    };
}

// With MouseDnTrigger on a cell's body triggers on the press (its release changes nothing) and
// leaves only that cell selected; with Ctrl the body's cell starts alone and the selection tool,
// which never sees a press on a body, leaves the selection as it was; the title bar still
// selects without triggering, and a drag from it moves the cell.
TEST_F(GridTriggerOnPressTest, TheBodyTriggersOnThePressAndTheTitleBarStillSelectsAndDrags)
{
    SelectOnly({{2, 1}});
    KeepPressesApart();
    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(0, 2));
    EXPECT_NE(0u, Cell(0, 2)->GetTriggerRequest()) << "on the press";
    EXPECT_EQ((std::vector<Place>{{0, 2}}), SelectedPlaces());
    Mouse(m_pGrid, WM_LBUTTONUP, Body(0, 2));
    EXPECT_NE(0u, Cell(0, 2)->GetTriggerRequest()) << "the release leaves the start";

    KeepPressesApart();
    SelectOnly({{2, 1}});
    HeadlessKeyInput(VK_CONTROL, TRUE);
    Mouse(m_pGrid, WM_LBUTTONDOWN, Body(0, 0));
    Mouse(m_pGrid, WM_LBUTTONUP, Body(0, 0));
    HeadlessKeyInput(VK_CONTROL, FALSE);
    EXPECT_NE(0u, Cell(0, 0)->GetTriggerRequest());
    EXPECT_NE(0u, Cell(0, 2)->GetTriggerRequest()) << "Ctrl starts the clicked cell alone";
    EXPECT_EQ((std::vector<Place>{{2, 1}}), SelectedPlaces()) << "no tool toggled the body's cell";

    KeepPressesApart();
    Mouse(m_pGrid, WM_LBUTTONDOWN, Title(2, 1));
    Mouse(m_pGrid, WM_LBUTTONUP, Title(2, 1));
    EXPECT_EQ(0u, Cell(2, 1)->GetTriggerRequest()) << "the title bar never triggers";
    EXPECT_EQ((std::vector<Place>{{2, 1}}), SelectedPlaces());

    KeepPressesApart();
    const short nPattern = Cell(2, 1)->GetPatternId();
    const CPoint from = Title(2, 1);
    Gesture(from, {CPoint(from.x + 10, from.y), Title(2, 3)}, {});
    ExpectNothingOpen("the drag");
    ASSERT_NE(nullptr, m_tracks[2]->GetGrooveInstanceInSlot(3));
    EXPECT_EQ(nPattern, m_tracks[2]->GetGrooveInstanceInSlot(3)->GetPatternId());
    EXPECT_EQ(nullptr, m_tracks[2]->GetGrooveInstanceInSlot(1));
}

// On the title bars the selection tool selects: a press selects only its cell; Ctrl adds an
// unselected cell and takes a selected one away; a Shift click on a body keeps the selection and
// starts it with the clicked cell.
TEST_F(GridDragTest, CtrlTogglesATitleBarsCellAndShiftKeepsTheSelection)
{
    SelectOnly({{0, 0}});
    const auto click = [&](CPoint pt, UINT vk) {
        if (vk)
            HeadlessKeyInput(vk, TRUE);
        Mouse(m_pGrid, WM_LBUTTONDOWN, pt);
        Mouse(m_pGrid, WM_LBUTTONUP, pt);
        if (vk)
            HeadlessKeyInput(vk, FALSE);
    };
    click(Title(2, 1), VK_CONTROL);
    EXPECT_EQ((std::vector<Place>{{0, 0}, {2, 1}}), SelectedPlaces()) << "Ctrl adds";
    click(Title(0, 0), VK_CONTROL);
    EXPECT_EQ((std::vector<Place>{{2, 1}}), SelectedPlaces()) << "Ctrl takes away";
    click(Title(0, 2), 0);
    EXPECT_EQ((std::vector<Place>{{0, 2}}), SelectedPlaces()) << "a plain press selects only its cell";
    EXPECT_EQ(0u, Cell(0, 2)->GetTriggerRequest()) << "a title bar never triggers";

    click(Body(2, 1), VK_SHIFT);
    EXPECT_EQ((std::vector<Place>{{0, 2}}), SelectedPlaces()) << "Shift keeps the selection";
    EXPECT_NE(0u, Cell(2, 1)->GetTriggerRequest());
    EXPECT_NE(0u, Cell(0, 2)->GetTriggerRequest()) << "the selected cell starts with it";
    Cell(2, 1)->ResetPlayState();
    Cell(0, 2)->ResetPlayState();
}

// A drag of a cell's title bar: plain it moves, with Ctrl it copies (the source stays), each one
// undoable step; Esc before the release leaves everything as it was and no command open.
TEST_F(GridDragTest, ADraggedCellMovesOrCopiesInOneStepAndEscChangesNothing)
{
    struct Case
    {
        const char* what;
        UINT vk;
        bool bEscape;
        const char* label;
    } cases[] = {
        {"move", 0, false, "Move Cell in Vuvado Viroru"},
        {"copy", VK_CONTROL, false, "Copy and Drag a Vuvado Viroru Cell"},
        {"move cancelled", 0, true, nullptr},
        {"copy cancelled", VK_CONTROL, true, nullptr},
    };
    for (const Case& c : cases)
    {
        KeepPressesApart();
        m_pModel->SelectAllGrooveInstances(FALSE);
        const auto before = Layout();
        const LONG lId = Id(Cell(0, 0));
        const short nPattern = Cell(0, 0)->GetPatternId();
        const int nSteps = History();
        const CPoint from = Title(0, 0);
        Gesture(from, {CPoint(from.x + 10, from.y), CPoint(from.x + 40, from.y + 20), Title(1, 3)},
                c.vk ? std::vector<UINT>{c.vk} : std::vector<UINT>{}, c.bEscape);
        ExpectNothingOpen(c.what);
        if (c.bEscape)
        {
            EXPECT_EQ(before, Layout()) << c.what;
            EXPECT_EQ(nSteps, History()) << c.what;
            continue;
        }
        EXPECT_EQ(nSteps + 1, History()) << c.what;
        EXPECT_EQ(CString(c.label), LastCommandName()) << c.what;
        ASSERT_NE(nullptr, Cell(1, 3)) << c.what;
        EXPECT_EQ(nPattern, Cell(1, 3)->GetPatternId()) << c.what;
        if (c.vk == VK_CONTROL)
        {
            ASSERT_NE(nullptr, Cell(0, 0)) << c.what;
            EXPECT_EQ(lId, Id(Cell(0, 0))) << c.what << ": the source stays";
            EXPECT_NE(lId, Id(Cell(1, 3))) << c.what;
        }
        else
        {
            EXPECT_EQ(nullptr, Cell(0, 0)) << c.what;
            EXPECT_EQ(lId, Id(Cell(1, 3))) << c.what;
        }
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo()) << c.what;
        EXPECT_EQ(before, Layout()) << c.what;
    }
}

// A move is limited to the grooves and the tracks: two cells dragged up and left stop where the
// first would leave the rows (row 0) or the grooves (groove 0); a move that stops at once moves
// nothing and records nothing; a drop that would put a cell on a frozen track is refused.
TEST_F(GridDragTest, AMoveStopsAtTheEdgesAndAFrozenTrackRefusesTheDrop)
{
    SelectOnly({{0, 2}, {2, 1}});
    const CPoint from = Title(2, 1);
    Gesture(from, {CPoint(from.x + 10, from.y), Title(1, 1), Title(1, 0)}, {});
    EXPECT_EQ(CString(u"Move 2 Cells in Vuvado Viroru"), LastCommandName());
    ASSERT_NE(nullptr, Cell(0, 1)) << "the rows stop at row 0; the grooves move one left";
    ASSERT_NE(nullptr, Cell(2, 0));
    EXPECT_EQ(nullptr, Cell(0, 2));
    EXPECT_EQ(nullptr, Cell(2, 1));

    // Further up and left nothing can move.
    auto before = Layout();
    int nSteps = History();
    const CPoint again = Title(2, 0);
    Gesture(again, {CPoint(again.x - 10, again.y), CPoint(8, again.y - 36)}, {});
    EXPECT_EQ(before, Layout());
    EXPECT_EQ(nSteps, History());
    ExpectNothingOpen("nothing to move");

    // Row 1 frozen: the cell of row 0 dragged there stays.
    ASSERT_EQ(S_OK, m_tracks[1]->Freeze());
    ASSERT_TRUE(m_tracks[1]->IsFrozen());
    SelectOnly({{0, 1}});
    before = Layout();
    nSteps = History();
    const CPoint frozen = Title(0, 1);
    Gesture(frozen, {CPoint(frozen.x + 10, frozen.y), Title(1, 2)}, {});
    EXPECT_EQ(before, Layout());
    EXPECT_EQ(nSteps, History());
    ExpectNothingOpen("frozen");
    m_tracks[1]->Unfreeze();
}

// Patterns dragged in from another window: previews follow the pointer, and the drop is one step
// labelled with the count, undone whole. Three onto groove 62 of 64 land on 61 to 63; five onto a
// matrix of four grooves fill 0 to 3; onto the row below the last track a track is made that
// receives the last pattern only; a pattern missing from the project is skipped; Esc leaves no
// trace.
TEST_F(GridDragTest, PatternsDraggedInAreDroppedAsOneUndoableStep)
{
    const std::vector<short> patterns = NewPatterns(5);
    const int nTracks = m_pModel->GetTrackCount();
    struct Case
    {
        const char* what;
        std::vector<short> dragged;
        int nGrooveCount;   // 0: the default 64
        int nFirstVisible;
        int nRow;
        int nGroove;
        DWORD dwWord3;
        bool bEscape;
        std::vector<LONG> grooves;   // where the row receives the patterns
        const char* label;
    } cases[] = {
        {"three onto groove 62", {patterns[0], patterns[1], patterns[2]}, 0, 58, 1, 62, 0, false, {61, 62, 63},
         "Drop 3 Patterns In Vuvado Viroru"},
        {"the new-track row", {patterns[0], patterns[1]}, 0, 0, 3, 1, 1, false, {2}, "Drop Pattern In Vuvado Viroru"},
        {"cancelled", {patterns[3]}, 0, 0, 1, 1, 0, true, {}, nullptr},
        // Last: the matrix keeps its four grooves' names until the project closes.
        {"five and a missing one into four grooves", {patterns[0], patterns[1], patterns[2], patterns[3], patterns[4], 999},
         4, 0, 1, 2, 0, false, {0, 1, 2, 3}, "Drop 4 Patterns In Vuvado Viroru"},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < c.nGrooveCount; ++i)
            m_pPane->AppendGrooveName(CString(u"G"));
        m_pPane->SetFirstVisibleGroove(c.nFirstVisible);
        const auto before = Layout();
        const int nSteps = History();
        const CRect cell = m_pGrid->GetCellRect(c.nRow, c.nGroove);   // the groove counts from 0, not from the first shown
        DragIn(c.dragged, CPoint(cell.CenterPoint().x, cell.top + 20), c.bEscape, c.dwWord3);
        ExpectNothingOpen(c.what);
        if (!c.label)
        {
            EXPECT_EQ(before, Layout()) << c.what;
            EXPECT_EQ(nSteps, History()) << c.what;
        }
        else
        {
            EXPECT_EQ(nSteps + 1, History()) << c.what;
            EXPECT_EQ(CString(c.label), LastCommandName()) << c.what;
            std::vector<LONG> landed;
            short nLastPattern = -1;
            for (const auto& [r, g, p] : Layout())
                if (r == c.nRow)
                {
                    landed.push_back(g);
                    nLastPattern = p;
                }
            EXPECT_EQ(c.grooves, landed) << c.what;
            if (c.dwWord3)
            {
                EXPECT_EQ(nTracks + 1, m_pModel->GetTrackCount()) << c.what;
                EXPECT_EQ(c.dragged.back(), nLastPattern) << c.what << ": the last pattern only";
            }
            ASSERT_EQ(S_OK, GetCommandHistory()->Undo()) << c.what;
            EXPECT_EQ(before, Layout()) << c.what;
            EXPECT_EQ(nTracks, m_pModel->GetTrackCount()) << c.what;
        }
        m_pPane->SetFirstVisibleGroove(0);
    }
}

// A cell moved to another track keeps its remote control; one deleted with the Delete key loses
// it, and its controller then reaches nothing.
TEST_F(GridDragTest, AMovedCellKeepsItsBindingAndADeletedOneLosesIt)
{
    struct RouterHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    } host;
    IMidiRouterHost* pPreviousHost = SetRemoteControlHost(&host);
    IRCFactory* pPreviousFactory = GetRCFactory();
    CRCParamMap::InstallFactory();
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_NE(nullptr, pCells);
    const DWORD dwId = Cell(0, 0)->GetInstanceId();
    ASSERT_EQ(S_OK, pCells->AddCellParam(dwId, CString(u"Cell")));
    const DWORD dwHandle = static_cast<DWORD>(pCells->FindParamIndex(dwId));
    CRCTarget* pTarget = nullptr;
    ASSERT_EQ(S_OK, pCells->CreateRCParam(dwHandle, &pTarget));
    pTarget->GetPattern().m_dwType = CMidiMsg::kController;
    pTarget->GetPattern().m_wNumber = 20;
    pTarget->GetPattern().m_dwRange = 127;
    ASSERT_EQ(S_OK, pCells->AddRCParam(dwHandle, pTarget, nullptr));
    CRCTarget* pBound = nullptr;
    ASSERT_EQ(1u, host.router.GetBindingCount());

    Gesture(Title(0, 0), {CPoint(Title(0, 0).x + 10, Title(0, 0).y), Title(1, 1)}, {});
    ASSERT_NE(nullptr, Cell(1, 1));
    ASSERT_EQ(static_cast<LONG>(dwId), Id(Cell(1, 1)));
    EXPECT_EQ(S_OK, pCells->GetRemoteControl(dwHandle, &pBound)) << "moved, not removed";
    EXPECT_EQ(1u, host.router.GetBindingCount());

    SelectOnly({{1, 1}});
    EXPECT_EQ(1, m_pGrid->OnEditCommand(32806));
    EXPECT_EQ(S_FALSE, pCells->GetRemoteControl(dwHandle, &pBound));
    EXPECT_EQ(static_cast<int>(dwHandle), pCells->FindParamIndex(dwId)) << "the parameter keeps its place";
    EXPECT_EQ(0u, host.router.GetBindingCount());
    host.router.OnShortMsg(0xB0u | (20u << 8) | (100u << 16), 0, 0);
    EXPECT_EQ(0, m_pPane->RunRemoteTriggers()) << "the controller reaches nothing";
    SetRCFactory(pPreviousFactory);
    SetRemoteControlHost(pPreviousHost);
}

// A file dragged from the browser arrives as a pattern the browser imported under its own command,
// which the drop completes: a MIDI file gives a cell of its pattern, a wave file a one-shot cell of
// a groove clip made from the file; either way one step, undone whole (pattern and cell).
TEST_F(GridDragTest, AFileDraggedFromTheBrowserBecomesACellInTheBrowsersStep)
{
    struct Case
    {
        const char* what;
        const char* file;
        LONG lType;       // of the cell's pattern
        LONG lLoopMode;
    } cases[] = {
        {"a MIDI file", "/midi/csvmidi-format0.mid", PATTERN_MIDI, CPatternInstanceGroove::LOOP_UNTIL_STOPPED},
        {"a wave file", "/fuzz/wave/valid-plain.wav", PATTERN_GROOVE, CPatternInstanceGroove::LOOP_ONCE},
    };
    InstallFileLayers();
    for (const Case& c : cases)
    {
        const CString path(WindowsPathFromHost((TestEnvironment::DataDir() + c.file).c_str()).c_str());
        const int nPatterns = m_pModel->GetPatternCount();
        const int nSteps = History();
        CMvCommand* pCommand = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pModel, CString(u"Drag Pattern From Disk"), 11)) << c.what;
        CPattern* pImported = nullptr;
        ASSERT_TRUE(SUCCEEDED(m_pModel->ImportPatternFile(pCommand, path, &pImported, 0, 0))) << c.what;
        ASSERT_NE(nullptr, pImported) << c.what;
        DragIn({pImported->GetId()}, Body(1, 3), false, 1, path, pCommand);
        ExpectNothingOpen(c.what);
        EXPECT_EQ(nSteps + 1, History()) << c.what;
        EXPECT_EQ(CString(u"Drag Pattern From Disk"), LastCommandName()) << c.what;
        ASSERT_NE(nullptr, Cell(1, 3)) << c.what;
        EXPECT_EQ(c.lType, Cell(1, 3)->GetPatternType()) << c.what;
        EXPECT_EQ(c.lLoopMode, Cell(1, 3)->GetLoopMode()) << c.what;
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo()) << c.what;
        EXPECT_EQ(nullptr, Cell(1, 3)) << c.what;
        EXPECT_EQ(nPatterns, m_pModel->GetPatternCount()) << c.what;
    }
}

// Which warning a dropped groove clip gets: more than 120 whole seconds is long (never judged at a
// sample rate of 0); otherwise more bytes than the free memory (2 bytes a frame without a format).
TEST(GrooveClipWarnings, LongClipsAndClipsLargerThanTheFreeMemory)
{
    constexpr ULONGLONG kPlenty = 1ull << 40;
    struct Case
    {
        const char* what;
        LONGLONG llFrames;
        UINT nBlockAlign;
        LONG lRate;
        ULONGLONG ullAvailable;
        int nKind;
    } cases[] = {
        {"three minutes", 180LL * 44100, 4, 44100, kPlenty, 1},
        {"121 seconds", 121LL * 44100, 4, 44100, kPlenty, 1},
        {"120 seconds and a bit", 120LL * 44100 + 44099, 4, 44100, kPlenty, 0},
        {"a sample rate of 0", 600LL * 44100, 4, 0, kPlenty, 0},
        {"a sample rate of 0, too large", 600LL * 44100, 4, 0, 1000, 2},
        {"larger than the memory", 1000, 4, 44100, 3999, 2},
        {"as large as the memory", 1000, 4, 44100, 4000, 0},
        {"no format: 2 bytes a frame", 1000, 0, 44100, 1999, 2},
        {"empty", 0, 4, 44100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nKind, CGrooveViewTracks::ClipWarningKind(c.llFrames, c.nBlockAlign, c.lRate, c.ullAvailable)) << c.what;
}
