// The program on a virtual card with its groove matrix as start-up builds it: a cell launched
// while the transport runs sends its pattern's note to the track's test instrument on the next
// bar line (and a second launch stops it at the following one); a playing cell dragged to
// another track sounds there; the matrix's settings go into the project file and come back from
// it byte for byte.
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CGroovePane.h"
#include "CGroovePaneInstancesParams.h"
#include "CGroovePaneRecorder.h"
#include "CMidiInputRouter.h"
#include "CMidiMsg.h"
#include "CRCTarget.h"
#include "CTransport.h"
#include "CGrooveViewTracks.h"
#include "CArrangeSplitterWnd.h"
#include "CMainFrame.h"
#include "CVScrollMgr.h"
#include "CTimeline.h"
#include "CGroovePaneList.h"
#include "CInspectorSplitterWnd.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CNWControl.h"
#include "CNWMultiBtn.h"
#include "COurToolTipCtrl.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CSynthWrap.h"
#include "CTabInspectorBar.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "Headless.h"
#include "RenderChecks.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"
#include "TestMemStream.h"
#include "TestPlugIns.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
    class GrooveMatrixOnACard : public shelltest::ShellOnACard
    {
    protected:
        // A track of the test instrument with one cell, in the groove, of a one-bar pattern whose
        // only note (key 60) sits at its start.
        CTrack* TrackWithCell(LONG lGroove)
        {
            EXPECT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
            if (!pTrack || !pPattern)
                return nullptr;
            EXPECT_EQ(S_OK, pPattern->SetDuration(3840));
            CNivoEvent note(NIVO_NOTE);
            note.SetTime(0);
            note.note.bKey = 60;
            note.note.bVelocity = 100;
            note.note.dwDuration = 480;
            EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
            CPatternInstanceGroove cell(pPattern);
            cell.SetSlot(lGroove);
            EXPECT_EQ(S_OK, pTrack->AddGrooveInstance(cell, FALSE, nullptr));
            return pTrack;
        }

        // The main window's groove column shown and laid out; its cell grid.
        CGrooveViewTracks* ShowGrid()
        {
            m_pFrame->GetArrangeSplitter()->ShowGrooveMatrix(TRUE);
            m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
            HeadlessPumpMessages();
            return m_pFrame->GetGrooveViewTracks();
        }

        // A key with modifiers typed over the main window, handled by the program's message loop
        // (its accelerators included).
        void TypeKey(std::initializer_list<UINT> modifiers, UINT vk)
        {
            for (UINT m : modifiers)
                HeadlessKeyInput(m, TRUE);
            HeadlessKeyInput(vk, TRUE);
            HeadlessKeyInput(vk, FALSE);
            for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
                HeadlessKeyInput(*it, FALSE);
            MSG msg;
            for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
                m_pApp->PumpMessage();
        }

        // Whether the inspector's tabs show the editor page (and not the browser's).
        bool EditorShown()
        {
            CTabInspectorBar* pBar = m_pFrame->GetTabInspectorBar();
            CInspectorSplitterWnd* pHost = pBar ? pBar->GetTabHost() : nullptr;
            return pHost && pHost->GetRowIndex(CInspectorSplitterWnd::kEditorRow) == 0 &&
                   pHost->GetRowIndex(CInspectorSplitterWnd::kBrowserRow) < 0;
        }

        CString ProgramPath(const std::string& hostPath) { return CString(WindowsPathFromHost(hostPath.c_str()).c_str()); }

        static std::vector<BYTE> Saved(IPersistStreamInit* pObject)
        {
            CTestMemStream stream;
            EXPECT_EQ(S_OK, pObject->Save(&stream, TRUE));
            return stream.Data();
        }
    };
}

TEST_F(GrooveMatrixOnACard, ACellLaunchedWhilePlayingReachesTheInstrumentOnTheNextBar)
{
    CGroovePane* pPane = GetGroovePane();
    ASSERT_EQ(m_pModel, pPane->GetDocument());
    ASSERT_NE(nullptr, pPane->GetListener()) << "the main window's groove views subscribe";
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(1000));
    EXPECT_EQ(0, Query(pTrack, testplugins::kNotes));

    // The launch, as a click on the cell: the track plays the matrix and the note comes on the bar.
    CPatternInstanceGroove* pCell = pTrack->GetGrooveInstanceInSlot(0);
    ASSERT_NE(nullptr, pCell);
    pPane->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
    EXPECT_EQ(1, pTrack->GetPlaySource());
    RenderChecks::Take();
    ASSERT_NO_FATAL_FAILURE(RunTo(3840 + 960));
    // The snapping and queueing on the render thread neither allocated nor waited.
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes));
    EXPECT_EQ(3840, Query(pTrack, testplugins::kLastNoteTick));
    EXPECT_EQ(60, Query(pTrack, testplugins::kLastNoteKey));

    // The cell's start and then its stop come to the views through the queue once due.
    pPane->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * 3840 + 960));
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes)) << "stopped at the second bar line: no second lap";
    EXPECT_EQ(CPatternInstanceGroove::STATE_IDLE, pCell->GetPlayState());
    pPane->ProcessTriggerQueue();
    EXPECT_TRUE(pPane->GetPendingTriggers().empty());
}

// The same launch as a click through the main window's cell grid: the press and release on the
// cell's body start it, its note reaches the instrument on the bar line, and a second click
// stops it at the next one.
TEST_F(GrooveMatrixOnACard, ACellClickedInTheGridReachesTheInstrumentOnTheNextBar)
{
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    CArrangeSplitterWnd* pSplitter = m_pFrame->GetArrangeSplitter();
    ASSERT_NE(nullptr, pSplitter);
    pSplitter->ShowGrooveMatrix(TRUE);
    m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
    HeadlessPumpMessages();
    CGrooveViewTracks* pGrid = m_pFrame->GetGrooveViewTracks();
    ASSERT_NE(nullptr, pGrid);
    const int nRow = m_pModel->GetTrackCount() - 1;
    const CRect cell = pGrid->GetCellRect(nRow - pGrid->GetFirstRow(), 0);
    CRect area = pGrid->GetCellsArea();
    ASSERT_TRUE(area.PtInRect(CPoint(cell.CenterPoint().x, cell.top + 24))) << "the cell is on screen";
    const CPoint body(cell.CenterPoint().x, cell.top + 24);

    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(1000));
    auto click = [&] {
        ASSERT_TRUE(HeadlessMouseInputAt(pGrid->m_hWnd, WM_LBUTTONDOWN, body.x, body.y, 0));
        HeadlessPumpMessages();
        ASSERT_TRUE(HeadlessMouseInputAt(pGrid->m_hWnd, WM_LBUTTONUP, body.x, body.y, 0));
        HeadlessPumpMessages();
    };
    click();
    EXPECT_EQ(1, pTrack->GetPlaySource());
    ASSERT_NO_FATAL_FAILURE(RunTo(3840 + 960));
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes));
    EXPECT_EQ(3840, Query(pTrack, testplugins::kLastNoteTick));
    EXPECT_EQ(60, Query(pTrack, testplugins::kLastNoteKey));

    click();
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * 3840 + 960));
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes)) << "stopped at the second bar line";
}

// A controller bound to a cell's remote-control parameter: its message, delivered to the program's
// MIDI input on a thread of its own, starts the cell, whose note reaches the instrument on the
// next bar line; the binding goes into the project file and comes back byte for byte.
TEST_F(GrooveMatrixOnACard, ABoundControllerStartsTheCellAndTheBindingSurvivesSaveAndOpen)
{
    CGroovePane* pPane = GetGroovePane();
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_pFrame->GetArrangeSplitter()->ShowGrooveMatrix(TRUE);
    HeadlessPumpMessages();
    CPatternInstanceGroove* pCell = pTrack->GetGrooveInstanceInSlot(0);
    CGroovePaneInstancesParams* pCells = pPane->GetCellParams();
    ASSERT_NE(nullptr, pCells);
    ASSERT_EQ(S_OK, pCells->AddCellParam(pCell->GetInstanceId(), pCell->GetDisplayName()));
    CRCTarget* pTarget = nullptr;
    ASSERT_EQ(S_OK, pCells->CreateRCParam(0, &pTarget));
    pTarget->GetPattern().m_dwType = CMidiMsg::kController;
    pTarget->GetPattern().m_wNumber = 22;
    pTarget->GetPattern().m_dwRange = 127;
    ASSERT_EQ(S_OK, pCells->AddRCParam(0, pTarget, nullptr));
    CMidiInputRouter* pRouter = GetTransport()->GetMidiInputRouter();
    ASSERT_NE(nullptr, pRouter);

    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(1000));
    int nTaken = 0;
    std::thread input([&] { nTaken = pRouter->OnShortMsg(0xB0u | (22u << 8) | (100u << 16), 0, 0); });
    input.join();
    EXPECT_EQ(1, nTaken) << "the bound controller is taken by remote control";
    HeadlessPumpMessages();
    EXPECT_EQ(1, pTrack->GetPlaySource());
    ASSERT_NO_FATAL_FAILURE(RunTo(3840 + 960));
    EXPECT_EQ(1, Query(pTrack, testplugins::kNotes));
    EXPECT_EQ(3840, Query(pTrack, testplugins::kLastNoteTick));
    GetTransport()->Stop();

    const std::vector<BYTE> matrix = Saved(pPane->GetPersist());
    const std::string path = m_hostFolder + "/Bound.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(path), TRUE));
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, pPane->GetCellParams()->GetParamCount());
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(path)));
    EXPECT_EQ(1, pPane->GetCellParams()->GetParamCount());
    EXPECT_EQ(S_OK, pPane->GetCellParams()->GetRemoteControl(0, &pTarget));
    EXPECT_EQ(matrix, Saved(pPane->GetPersist()));
}

TEST_F(GrooveMatrixOnACard, SaveAndOpenKeepTheMatrixByteForByte)
{
    CGroovePane* pPane = GetGroovePane();
    ASSERT_NE(nullptr, TrackWithCell(2));
    pPane->AppendGrooveName(CString(u"Verse"));
    pPane->AppendGrooveName(CString(u"Chorus"));
    pPane->AppendGrooveName(CString());
    pPane->SetCurrentGroove(1);
    pPane->SetTriggerGrid(CTimeGrid::kQuarterNote);
    pPane->SetCellWidth(97);
    const std::vector<BYTE> matrix = Saved(pPane->GetPersist());

    const std::string path = m_hostFolder + "/Grooves.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(path), TRUE));
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.end(), std::search(file.begin(), file.end(), matrix.begin(), matrix.end()))
        << "the matrix's chunk is in the project file as it stands";

    // A new project forgets the names; opening the file brings every byte back.
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, pPane->GetGrooveCount(FALSE));
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(path)));
    EXPECT_EQ(m_pDoc->GetMidiDoc(), pPane->GetDocument());
    EXPECT_EQ(CString(u"Chorus"), pPane->GetGrooveName(1));
    EXPECT_EQ(matrix, Saved(pPane->GetPersist()));
}

// Record with the matrix armed: a cell playing since before the pass is filed from the pass start
// to where Record stopped it, as a "Vuvado Viroru Record" step beside the MIDI recorder's take;
// undo takes it back.
TEST_F(GrooveMatrixOnACard, RecordWithTheMatrixArmedFilesThePlayingCellIntoTheArrangement)
{
    CGroovePane* pPane = GetGroovePane();
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(1000));
    CPatternInstanceGroove* pCell = pTrack->GetGrooveInstanceInSlot(0);
    ASSERT_NE(nullptr, pCell);
    pPane->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
    ASSERT_NO_FATAL_FAILURE(RunTo(5000));
    ASSERT_EQ(CPatternInstanceGroove::STATE_PLAYING, pCell->GetPlayState());
    HeadlessPumpMessages();
    pPane->SetRecordArm(TRUE);

    Command(32851);   // Record
    HeadlessPumpMessages();
    CGroovePaneRecorder* pRecorder = pPane->GetRecorder();
    ASSERT_TRUE(pRecorder->IsRecording());
    const LONG lPassStart = pRecorder->GetPassStart();
    EXPECT_GE(lPassStart, 5000);
    RenderChecks::Take();
    ASSERT_NO_FATAL_FAILURE(RunTo(9000));
    // The recorder's render side neither allocated nor waited while the pass ran.
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    const int nBefore = GetCommandHistory()->GetPosition();
    Command(32851);   // Record again: the pass ends at the play position
    HeadlessPumpMessages();
    EXPECT_FALSE(pRecorder->IsRecording());
    const LONG lPassEnd = GetTransport()->GetPlayPosition(FALSE);

    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    const CPatternInstance& taken = pTrack->GetTimeline()->at(0);
    EXPECT_EQ(lPassStart, taken.GetStart()) << "recorded from the pass start, not from the cell's own";
    EXPECT_GE(taken.GetEnd(), 9000);
    EXPECT_LE(taken.GetEnd(), lPassEnd);
    EXPECT_EQ(pCell->GetPatternId(), taken.GetPatternId());
    // Two steps: the MIDI recorder's take and the matrix's pass; undoing the pass's step takes
    // its instance out.
    ASSERT_EQ(nBefore + 2, GetCommandHistory()->GetPosition());
    const int nPass = GetCommandHistory()->GetCommandName(nBefore) == CString(u"Vuvado Viroru Record") ? nBefore : nBefore + 1;
    EXPECT_EQ(CString(u"Vuvado Viroru Record"), GetCommandHistory()->GetCommandName(nPass));
    while (GetCommandHistory()->GetPosition() > nPass)
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_TRUE(pTrack->GetTimeline()->empty());
    pPane->SetRecordArm(FALSE);
}

// A first trigger on the armed matrix starts recording (Record is posted once); stopping the
// transport ends the pass with the take: one entry holds the cell's instance, and undo takes it.
TEST_F(GrooveMatrixOnACard, StoppingTheTransportEndsTheArmedPassInsideTheTakesStep)
{
    CGroovePane* pPane = GetGroovePane();
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    pPane->SetRecordArm(TRUE);
    m_card.PlayIntoMemory(1 << 24);
    CPatternInstanceGroove* pCell = pTrack->GetGrooveInstanceInSlot(0);
    ASSERT_NE(nullptr, pCell);
    pPane->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
    HeadlessPumpMessages();
    CGroovePaneRecorder* pRecorder = pPane->GetRecorder();
    ASSERT_TRUE(pRecorder->IsRecording()) << "the trigger posted Record";
    ASSERT_TRUE(GetTransport()->IsPlaying());
    ASSERT_NO_FATAL_FAILURE(RunTo(5000));

    const int nBefore = GetCommandHistory()->GetPosition();
    ASSERT_EQ(S_OK, GetTransport()->Stop());
    HeadlessPumpMessages();
    EXPECT_FALSE(pRecorder->IsRecording());
    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    EXPECT_GE(pTrack->GetTimeline()->at(0).GetEnd(), 5000);
    EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_TRUE(pTrack->GetTimeline()->empty());
    pPane->SetRecordArm(FALSE);
}

// A playing cell dragged by its title bar to another track and groove while the transport runs,
// the card rendering between the drag's moves (the live moves put it into the other track before
// the drop): one undoable step; from the next bar line its note reaches the new track's
// instrument and no longer the old one's. Undo takes it back, and the old track plays it again.
TEST_F(GrooveMatrixOnACard, APlayingCellDraggedToAnotherTrackSoundsThereAfterTheDrop)
{
    CGroovePane* pPane = GetGroovePane();
    CTrack* pFrom = TrackWithCell(0);
    CTrack* pTo = TrackWithCell(3);
    ASSERT_NE(nullptr, pFrom);
    ASSERT_NE(nullptr, pTo);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_pFrame->GetArrangeSplitter()->ShowGrooveMatrix(TRUE);
    m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
    HeadlessPumpMessages();
    CGrooveViewTracks* pGrid = m_pFrame->GetGrooveViewTracks();
    ASSERT_NE(nullptr, pGrid);
    ASSERT_EQ(0, pGrid->GetFirstRow());
    const CRect source = pGrid->GetCellRect(0, 0);
    const CRect target = pGrid->GetCellRect(1, 1);
    const CRect area = pGrid->GetCellsArea();
    const CPoint from(source.CenterPoint().x, source.top + 5);
    const CPoint to(target.CenterPoint().x, target.top + 5);
    ASSERT_TRUE(area.PtInRect(from) && area.PtInRect(to)) << "both cells are on screen";

    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Play());
    ASSERT_NO_FATAL_FAILURE(RunTo(1000));
    CPatternInstanceGroove* pCell = pFrom->GetGrooveInstanceInSlot(0);
    ASSERT_NE(nullptr, pCell);
    const LONG lId = pCell->GetInstanceId();
    pPane->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
    ASSERT_NO_FATAL_FAILURE(RunTo(3840 + 960));
    ASSERT_EQ(1, Query(pFrom, testplugins::kNotes));
    ASSERT_EQ(CPatternInstanceGroove::STATE_PLAYING, pCell->GetPlayState());
    HeadlessPumpMessages();
    const int nSteps = GetCommandHistory()->GetPosition();

    // The drag: a press on the title bar, moves to the other cell's place, a release there; the
    // card renders a few buffers after each move.
    {
        SyntheticInput input;
        const HWND hGrid = pGrid->m_hWnd;
        input.After(10).Mouse(WM_MOUSEMOVE, hGrid, from.x, from.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, hGrid, from.x, from.y);
        for (const CPoint& pt : {CPoint(from.x + 10, from.y), CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to})
        {
            input.After(20).Mouse(WM_MOUSEMOVE, hGrid, pt.x, pt.y);
            input.After(5).Do([&] { m_card.RunBuffers(4); });
        }
        input.After(20).Mouse(WM_LBUTTONUP, hGrid, to.x, to.y);
        input.Run();
        EXPECT_EQ(0, input.Stalls());
    }
    HeadlessPumpMessages();
    ASSERT_EQ(nSteps + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Move Cell in Vuvado Viroru"), GetCommandHistory()->GetCommandName(0));
    EXPECT_EQ(nullptr, pFrom->GetGrooveInstanceInSlot(0));
    CPatternInstanceGroove* pMoved = pTo->GetGrooveInstanceInSlot(1);
    ASSERT_NE(nullptr, pMoved);
    EXPECT_EQ(lId, pMoved->GetInstanceId());

    // From the next bar line on: the note on the new track's instrument at each bar, none on the
    // old one's.
    const LONG lDrop = GetTransport()->GetPlayPosition(FALSE);
    const LONG lNextBar = (lDrop / 3840 + 1) * 3840;
    const LONG lFromNotes = Query(pFrom, testplugins::kNotes);
    ASSERT_EQ(0, Query(pTo, testplugins::kNotes));
    ASSERT_NO_FATAL_FAILURE(RunTo(lNextBar + 3840 + 960));
    EXPECT_EQ(lFromNotes, Query(pFrom, testplugins::kNotes)) << "the old track no longer plays the cell";
    EXPECT_EQ(2, Query(pTo, testplugins::kNotes));
    EXPECT_EQ(lNextBar + 3840, Query(pTo, testplugins::kLastNoteTick));
    EXPECT_EQ(60, Query(pTo, testplugins::kLastNoteKey));

    // Undo: the cell is back on the old track, which plays it from the next bar line on.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    HeadlessPumpMessages();
    EXPECT_EQ(nullptr, pTo->GetGrooveInstanceInSlot(1));
    ASSERT_NE(nullptr, pFrom->GetGrooveInstanceInSlot(0));
    const LONG lUndo = GetTransport()->GetPlayPosition(FALSE);
    const LONG lBarAfterUndo = (lUndo / 3840 + 1) * 3840;
    const LONG lToNotes = Query(pTo, testplugins::kNotes);
    ASSERT_NO_FATAL_FAILURE(RunTo(lBarAfterUndo + 960));
    EXPECT_EQ(lToNotes, Query(pTo, testplugins::kNotes)) << "the new track no longer plays the cell";
    EXPECT_EQ(lFromNotes + 1, Query(pFrom, testplugins::kNotes));
    EXPECT_EQ(lBarAfterUndo, Query(pFrom, testplugins::kLastNoteTick));
}

// A track that gains an active cell (a copy of a playing or waiting cell, as a drag's live move
// adds it without a command) plays the matrix from then on, and the grid's play-source icon of
// its row shows that at the next message pump: the matrix refreshes the views itself, since no
// command's refresh follows such an add. An idle cell leaves the track on the arrangement.
TEST_F(GrooveMatrixOnACard, ACellAddedActiveSwitchesItsTrackToTheMatrixAndTheGridShowsIt)
{
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    CGrooveViewTracks* pGrid = ShowGrid();
    ASSERT_NE(nullptr, pGrid);
    ASSERT_EQ(0, pGrid->GetFirstRow());
    const CRect icon = pGrid->GetPlaySourceIconRect(0);
    CRect client;
    pGrid->GetClientRect(&client);
    ASSERT_TRUE(client.PtInRect(icon.TopLeft()) && client.PtInRect(CPoint(icon.right - 1, icon.bottom - 1)));
    auto iconPixels = [&] {
        std::vector<COLORREF> pixels;
        for (int y = icon.top; y < icon.bottom; ++y)
            for (int x = icon.left; x < icon.right; ++x)
                pixels.push_back(HeadlessGetPixel(pGrid->m_hWnd, x, y));
        return pixels;
    };
    ASSERT_EQ(0, pTrack->GetPlaySource());
    const std::vector<COLORREF> arrangementIcon = iconPixels();
    CPattern* pPattern = pTrack->GetGrooveInstanceInSlot(0)->GetPattern();

    struct Case
    {
        const char* what;
        LONG lState;
        BOOL bCommand;
        LONG lSource;
    } cases[] = {
        {"an idle cell", CPatternInstanceGroove::STATE_IDLE, FALSE, 0},
        {"a playing cell without a command", CPatternInstanceGroove::STATE_PLAYING, FALSE, 1},
        {"a waiting cell in a command of its own", CPatternInstanceGroove::STATE_WAITING, TRUE, 1},
    };
    LONG lGroove = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        pTrack->SetPlaySource(0);
        pGrid->Invalidate(FALSE);
        HeadlessPumpMessages();
        ASSERT_EQ(arrangementIcon, iconPixels());

        CPatternInstanceGroove cell(pPattern);
        cell.SetSlot(lGroove++);
        cell.SetPlayState(c.lState);
        ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(cell, c.bCommand, nullptr));
        EXPECT_EQ(c.lSource, pTrack->GetPlaySource());
        HeadlessPumpMessages();
        const std::vector<COLORREF> shown = iconPixels();
        // What the grid paints for the track as it now stands.
        pGrid->Invalidate(FALSE);
        HeadlessPumpMessages();
        EXPECT_EQ(iconPixels(), shown) << "the icon was repainted after the add";
        if (c.lSource != 0)
        {
            EXPECT_NE(arrangementIcon, shown);
        }
    }
}

// Copy and Paste with the keys in the cell grid go through the program clipboard: a press in
// the grid makes the matrix's cells the clipboard's target, Ctrl+C takes the selected cell, and
// Ctrl+V puts a copy into the active track at the matrix's current groove (where Alt and the
// arrows moved the focus) as one step "Paste Into Vuvado Viroru"; undo takes it out.
TEST_F(GrooveMatrixOnACard, ACellCopiedAndPastedWithTheKeysLandsInTheCurrentGrooveOfTheActiveTrack)
{
    CTrack* pFrom = TrackWithCell(0);
    CTrack* pTo = TrackWithCell(3);
    ASSERT_NE(nullptr, pFrom);
    ASSERT_NE(nullptr, pTo);
    CGrooveViewTracks* pGrid = ShowGrid();
    ASSERT_NE(nullptr, pGrid);
    ASSERT_EQ(0, pGrid->GetFirstRow());
    const short nPatternId = pFrom->GetGrooveInstanceInSlot(0)->GetPatternId();
    CClipboard* pClipboard = m_pModel->GetClipboard();
    ASSERT_NE(nullptr, pClipboard);
    // The arrangement's tracks had the clipboard last.
    pClipboard->SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    const int nSteps = GetCommandHistory()->GetPosition();

    // A click on the cell's title bar selects it.
    const CRect source = pGrid->GetCellRect(0, 0);
    const CPoint title(source.CenterPoint().x, source.top + 5);
    ASSERT_TRUE(HeadlessMouseInputAt(pGrid->m_hWnd, WM_LBUTTONDOWN, title.x, title.y, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(HeadlessMouseInputAt(pGrid->m_hWnd, WM_LBUTTONUP, title.x, title.y, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(pFrom->GetGrooveInstanceInSlot(0)->IsSelected());
    EXPECT_EQ(CClipboard::KIND_GROOVE_MATRIX, pClipboard->GetTargetKind());

    TypeKey({VK_CONTROL}, 'C');
    EXPECT_EQ(CClipboard::KIND_GROOVE_MATRIX, pClipboard->GetContentKind());
    TypeKey({VK_MENU}, VK_RIGHT);
    TypeKey({VK_MENU}, VK_RIGHT);
    TypeKey({VK_MENU}, VK_DOWN);
    ASSERT_EQ(2, GetGroovePane()->GetCurrentGroove());
    ASSERT_EQ(pTo->GetId(), m_pModel->GetActiveContainerId());
    TypeKey({VK_CONTROL}, 'V');

    ASSERT_EQ(nSteps + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Paste Into Vuvado Viroru"), GetCommandHistory()->GetCommandName(0));
    CPatternInstanceGroove* pPasted = pTo->GetGrooveInstanceInSlot(2);
    ASSERT_NE(nullptr, pPasted);
    EXPECT_EQ(nPatternId, pPasted->GetPatternId());
    EXPECT_NE(pFrom->GetGrooveInstanceInSlot(0)->GetInstanceId(), pPasted->GetInstanceId());
    EXPECT_NE(nullptr, pFrom->GetGrooveInstanceInSlot(0)) << "a copy, not a cut";
    EXPECT_NE(nullptr, pTo->GetGrooveInstanceInSlot(3));

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nullptr, pTo->GetGrooveInstanceInSlot(2));
    EXPECT_NE(nullptr, pFrom->GetGrooveInstanceInSlot(0));
}

// A double click on a cell's title bar, as the window layer makes it from two quick clicks, opens
// the editor on that cell: its track becomes the active container, its groove the current one,
// the cell the active instance and the focus; nothing is triggered. On an empty place of a track
// it clears the active instance and opens nothing; on a body the two clicks stay two clicks.
TEST_F(GrooveMatrixOnACard, ADoubleClickOnATitleBarOpensTheEditorOnTheCell)
{
    CTrack* pFirst = TrackWithCell(0);
    CTrack* pSecond = TrackWithCell(2);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    CGrooveViewTracks* pGrid = ShowGrid();
    ASSERT_NE(nullptr, pGrid);
    ASSERT_EQ(0, pGrid->GetFirstRow());
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pFirst->GetId(), FALSE, nullptr));
    GetGroovePane()->SetCurrentGroove(0);
    m_pFrame->SendMessage(WM_COMMAND, 32850, 0);  // the browser page
    ASSERT_FALSE(EditorShown());
    CPatternInstanceGroove* pCell = pSecond->GetGrooveInstanceInSlot(2);
    ASSERT_NE(nullptr, pCell);
    const LONG lCell = static_cast<LONG>(pCell->GetInstanceId());
    const HWND hGrid = pGrid->m_hWnd;
    auto doubleClick = [&](CPoint pt) {
        SyntheticInput input;
        input.After(10).Click(hGrid, pt.x, pt.y).Click(hGrid, pt.x, pt.y);
        input.Run();
        HeadlessPumpMessages();
    };

    // The reset button was the last control clicked: it takes no part in the double click.
    const CPoint reset = pGrid->GetResetButton()->GetRect().CenterPoint();
    {
        SyntheticInput resetClick;
        resetClick.After(10).Click(hGrid, reset.x, reset.y);
        resetClick.Run();
    }
    ASSERT_FALSE(pGrid->GetResetButton()->IsPressed());

    const CRect second = pGrid->GetCellRect(1, 2);
    doubleClick(CPoint(second.CenterPoint().x, second.top + 5));
    EXPECT_FALSE(pGrid->GetResetButton()->IsPressed()) << "no press without its release";
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(pSecond->GetId(), m_pModel->GetActiveContainerId());
    EXPECT_EQ(2, GetGroovePane()->GetCurrentGroove());
    EXPECT_EQ(lCell, m_pModel->GetActivePatternInstanceId());
    EXPECT_EQ(pCell->GetPatternId(), m_pModel->GetActivePatternId());
    EXPECT_EQ(lCell, pGrid->GetFocusInstance());
    EXPECT_EQ(0u, pCell->GetTriggerRequest()) << "a title bar never triggers";

    // An empty place of the first track: no active instance or pattern, no editor.
    m_pFrame->SendMessage(WM_COMMAND, 32850, 0);
    const CRect empty = pGrid->GetCellRect(0, 1);
    doubleClick(CPoint(empty.CenterPoint().x, empty.top + 5));
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(pFirst->GetId(), m_pModel->GetActiveContainerId());
    EXPECT_EQ(1, GetGroovePane()->GetCurrentGroove());
    EXPECT_EQ(-1, m_pModel->GetActivePatternInstanceId());
    EXPECT_EQ(-1, m_pModel->GetActivePatternId());

    // A body: the two clicks act as clicks; the double click opens no editor.
    CPatternInstanceGroove* pFirstCell = pFirst->GetGrooveInstanceInSlot(0);
    ASSERT_NE(nullptr, pFirstCell);
    const CRect first = pGrid->GetCellRect(0, 0);
    doubleClick(CPoint(first.CenterPoint().x, first.top + 24));
    EXPECT_FALSE(EditorShown()) << "a body's double click opens no editor";
    pFirstCell->ResetPlayState();
}

// The play-source strip is one tool of the grid's tooltip, covering the strip above the controls
// band, whose text is string 338; presses there still switch the track's play source, and a
// right click there still opens the grid's menu.
TEST_F(GrooveMatrixOnACard, ThePlaySourceStripShowsItsTooltipAndStillTakesClicks)
{
    CTrack* pTrack = TrackWithCell(0);
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    CGrooveViewTracks* pGrid = ShowGrid();
    ASSERT_NE(nullptr, pGrid);
    CNWControl* pArea = pGrid->GetPlaySourceTipArea();
    ASSERT_NE(nullptr, pArea);
    CRect client;
    pGrid->GetClientRect(&client);
    const CRect cells = pGrid->GetCellsArea();
    EXPECT_EQ(CRect(cells.right, client.top, client.right, cells.bottom), pArea->GetRect());
    COurToolTipCtrl* pTip = pGrid->GetToolTipPtr();
    ASSERT_NE(nullptr, pTip);
    ASSERT_NE(nullptr, pTip->m_hWnd);

    const HWND hGrid = pGrid->m_hWnd;
    const CPoint icon = pGrid->GetPlaySourceIconRect(0).CenterPoint();
    ASSERT_TRUE(pArea->GetRect().PtInRect(icon));
    EXPECT_EQ(pArea, pGrid->ControlFromPoint(icon)) << "the tool under the pointer";
    EXPECT_EQ(4, pTip->GetToolCount()) << "the three buttons and the area are the tip's tools";
    NMTTDISPINFO info{};
    info.hdr.code = TTN_GETDISPINFO;
    info.hdr.idFrom = static_cast<UINT_PTR>(pArea->GetId());
    EXPECT_TRUE(pGrid->OnToolTipNeedText(static_cast<UINT>(info.hdr.idFrom), &info.hdr, nullptr));
    EXPECT_EQ(CString(u"To choose whether to play back from the Vuvado Viroru, the Arrange pane, or both, click here."),
              CString(info.lpszText ? info.lpszText : info.szText));

    SyntheticInput input;
    pTrack->SetPlaySource(0);
    input.After(10).Click(hGrid, icon.x, icon.y);
    input.Run();
    EXPECT_EQ(1, pTrack->GetPlaySource()) << "the press reaches the icon";

    ASSERT_FALSE(GetGroovePane()->IsRecordArmed());
    // Beside the icon, on the track's row.
    const CPoint beside(cells.right + 2, icon.y);
    ASSERT_TRUE(pArea->GetRect().PtInRect(beside));
    ASSERT_FALSE(pGrid->GetPlaySourceIconRect(0).PtInRect(beside));
    HeadlessQueueMenuChoice(CGrooveViewTracks::kCmdRecordArm);
    input.After(600).Mouse(WM_RBUTTONDOWN, hGrid, beside.x, beside.y).Mouse(WM_RBUTTONUP, hGrid, beside.x, beside.y);
    input.Run();
    HeadlessPumpMessages();
    EXPECT_TRUE(GetGroovePane()->IsRecordArmed()) << "the grid's menu, chosen from the strip";
    GetGroovePane()->SetRecordArm(FALSE);
}
