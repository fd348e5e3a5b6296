// The arrangement lanes while the program records, on a virtual card: the lane of a track whose
// parameter the MIDI recorder records shows the recorded values over its envelope before they are
// merged into it, and the groove matrix's pass shows the instances it recorded so far, an open
// one reaching to the now line. Each picture is checked against the one the lanes draw once the
// recording is filed into the project, where the same data is drawn by the lanes' own paths.
// The audio recorder's takes are shaded in their tracks' lanes up to the now line, and the tick
// repaints those lanes while the takes grow.

#include "CAppConfig.h"
#include "CArrangeSplitterWnd.h"
#include "CArrangeViewBuses.h"
#include "CBus.h"
#include "CArrangeViewTracks.h"
#include "CAudioRecorder.h"
#include "CCommandHistory.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CHScrollZoomMgr.h"
#include "CHatchOverlay.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CRecorder.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "Headless.h"
#include "IBus.h"
#include "InstrumentClassIds.h"
#include "ISynthWrap.h"
#include "MedParam.h"
#include "ShellOnACard.h"
#include "SkinColors.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
class LaneRecording : public shelltest::ShellOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        m_pLanes = m_pFrame->GetArrangeViewTracks();
        ASSERT_NE(nullptr, m_pLanes);
        m_pRecorder = dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
        ASSERT_NE(nullptr, m_pRecorder);
        // Eight bars fill the lanes' width, so that a recording of three bars does not page;
        // the lanes show their automation areas.
        CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
        mgr.SetZoom(0.1);
        CRect rcClient;
        m_pLanes->GetClientRect(&rcClient);
        ASSERT_GT(rcClient.Width(), 200);
        mgr.SetZoom(0.1 * rcClient.Width() / m_pLanes->TicksToPixels(8 * Bar()));
        m_pFrame->SetAutomationMode(1, TRUE);
        HeadlessPumpMessages();
    }

    // A track of the test instrument, appended.
    CTrack* AddTrack()
    {
        EXPECT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
        return pTrack;
    }
    int LaneOf(CTrack* pTrack) { return m_pModel->IndexOfTrack(pTrack->GetId()); }

    // Runs buffers until the play position reaches the tick (bounded).
    void RunTo(LONG lTick)
    {
        for (int i = 0; i < 2000 && GetTransport()->GetPlayPosition(FALSE) < lTick; ++i)
            ASSERT_EQ(1, m_card.RunBuffers(1));
        ASSERT_GE(GetTransport()->GetPlayPosition(FALSE), lTick);
    }
    // The main frame's timer tick as every view gets it; then the paint it asked for.
    void Tick()
    {
        m_pDoc->UpdateAllViews(nullptr, 0x800);
        HeadlessPumpMessages();
    }
    // The lanes' pixels in a client rectangle, row by row, as the main window shows them after
    // a paint of the whole view.
    std::vector<COLORREF> Pixels(const CRect& rc, CWnd* pView = nullptr)
    {
        if (!pView)
            pView = m_pLanes;
        // Painted at once: no timer runs in between to move the shared position.
        pView->Invalidate(FALSE);
        pView->UpdateWindow();
        std::vector<COLORREF> pixels;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
            {
                POINT pt{x, y};
                pView->ClientToScreen(&pt);
                ::ScreenToClient(m_pFrame->m_hWnd, &pt);
                pixels.push_back(HeadlessGetPixel(m_pFrame->m_hWnd, pt.x, pt.y));
            }
        return pixels;
    }
    // The pixels of a part of a rectangle whose pixels were read.
    static std::vector<COLORREF> Part(const std::vector<COLORREF>& pixels, const CRect& rcWhole, const CRect& rcPart)
    {
        std::vector<COLORREF> part;
        for (int y = rcPart.top; y < rcPart.bottom; ++y)
            for (int x = rcPart.left; x < rcPart.right; ++x)
                part.push_back(pixels[static_cast<size_t>((y - rcWhole.top) * rcWhole.Width() + (x - rcWhole.left))]);
        return part;
    }
    // The shared horizontal position back at the start of the song, as a scroll of the user's:
    // the ruler's own timer follows the play position when it gets its turn.
    void ScrollToStart()
    {
        CHScrollZoomMgr<LONG>& mgr = m_pFrame->GetHScrollMgr();
        const int nCode = SB_THUMBTRACK;
        mgr.OnScroll(&nCode, 0, mgr.GetVisibleExtent(), mgr.GetRange());
    }
    LONG Bar() { return 4 * m_pModel->GetTicksPerQuarter(); }
    int X(LONG lTick) { return m_pLanes->TimeToClientX(lTick); }

    CArrangeViewTracks* m_pLanes = nullptr;
    CRecorder* m_pRecorder = nullptr;
};

// A listed plug-in parameter of the track's instrument, as its strip offers it for automation.
DWORD AddLevelParam(CTrack* pTrack)
{
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ITestPlugIn* pTest = pSynth ? testplugins::QueryTest(pSynth->GetFilter()) : nullptr;
    if (!pTest)
        return 0;
    pTest->EnableMediaParams(TRUE);
    pTest->Release();
    DWORD dwBase = 0;
    if (pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 1, &dwBase) != S_OK)
        return 0;
    MP_PARAMINFO info = {};
    info.mpType = MPT_FLOAT;
    info.mopCaps = MP_CAPS_CURVE_JUMP;
    info.mpdMaxValue = 1.0f;
    return pTrack->AddParam(dwBase, info, 0.5f, TRUE) == S_OK ? dwBase : 0;
}
}

// Record with a track selected records its parameter moves into its automation pattern at song
// time, merged when the move ends. Until then the lane draws what the recorder holds over its
// own envelope, exactly as it draws the merged values afterwards; the lane of a track that
// records nothing (drawn in the same colours) is the picture without them.
TEST_F(LaneRecording, ALaneDrawsTheParameterMovesTheMidiRecorderHoldsBeforeTheyAreMerged)
{
    CTrack* pActive = AddTrack();
    CTrack* pTrack = AddTrack();
    CTrack* pOther = AddTrack();
    ASSERT_TRUE(pActive && pTrack && pOther);
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pActive->GetId(), TRUE, nullptr)));
    const DWORD dwLevel = AddLevelParam(pTrack);
    ASSERT_NE(0u, dwLevel);
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    pTrack->SetSelected(TRUE);
    pOther->SetSelected(FALSE);
    pActive->SetSelected(FALSE);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    m_pLanes->OnUpdate(nullptr, 0x89, nullptr);
    HeadlessPumpMessages();

    m_card.PlayIntoMemory(1 << 24);
    Command(32851);   // Record
    HeadlessPumpMessages();
    ASSERT_TRUE(m_pRecorder->IsRecording());
    ASSERT_EQ(CRecorder::kArrangement, m_pRecorder->GetMode());
    const LONG lMove = Bar();
    ASSERT_NO_FATAL_FAILURE(RunTo(lMove));
    // The instrument's level moved to 0.75 as its strip's control moves it, held on.
    ASSERT_EQ(S_OK, pTrack->BeginParamEdit(dwLevel, 0));
    ASSERT_EQ(S_OK, pTrack->ApplyNormalizedValue(dwLevel, 0.75));
    m_pRecorder->Flush();
    CPattern* pAutomation = m_pLanes->GetLaneAutomation(LaneOf(pTrack), nullptr);
    ASSERT_NE(nullptr, pAutomation);
    ASSERT_EQ(0, pAutomation->GetEventCount()) << "nothing merged while the move is held";
    Tick();
    // The moved value's step, a bar after the move to the right: below the value's level and
    // above it, in the recording lane and in the other.
    CRect rc, rcOther;
    m_pLanes->GetAutomationRect(&rc, LaneOf(pTrack));
    m_pLanes->GetAutomationRect(&rcOther, LaneOf(pOther));
    ASSERT_GT(rc.Height(), 8) << "the lane shows its automation area";
    ASSERT_EQ(rc.Height(), rcOther.Height());
    const int xLeft = X(lMove + Bar());
    const int xRight = X(lMove + 2 * Bar());
    const CRect rcStep(xLeft, rc.bottom - rc.Height() / 2, xRight, rc.bottom);
    const CRect rcAbove(xLeft, rc.top, xRight, rc.bottom - rc.Height() * 3 / 4 - 1);
    const int dy = rcOther.top - rc.top;
    const std::vector<COLORREF> recording = Pixels(rcStep);
    EXPECT_NE(Pixels(rcStep + CPoint(0, dy)), recording) << "the held value is drawn";
    EXPECT_EQ(Pixels(rcAbove + CPoint(0, dy)), Pixels(rcAbove)) << "nothing above the value's level";

    // The move ends (no buffer runs meanwhile, so the transport stands): the value is merged
    // into the lane's own envelope, which draws it as the recorder's copy was drawn.
    ASSERT_EQ(S_OK, pTrack->EndParamEdit(dwLevel, 0));
    ASSERT_EQ(1, pAutomation->GetEventCount());
    EXPECT_EQ(recording, Pixels(rcStep));
    Command(32851);   // Record again: the take is filed
    HeadlessPumpMessages();
    EXPECT_FALSE(m_pRecorder->IsRecording());
    EXPECT_EQ(recording, Pixels(rcStep));
}

// The bus lanes draw an armed bus's moves the recorder holds the same way: the main bus's lane
// shows the held volume as it shows it once merged, and undoing the recording takes it away.
TEST_F(LaneRecording, AnArmedBussLaneDrawsTheMovesTheRecorderHoldsToo)
{
    CTrack* pTrack = AddTrack();
    ASSERT_NE(nullptr, pTrack);
    pTrack->SetSelected(TRUE);
    m_pFrame->GetArrangeSplitter()->ShowBusPane(TRUE);
    CArrangeViewBuses* pBuses = m_pFrame->GetArrangeViewBuses();
    ASSERT_NE(nullptr, pBuses);
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetMainBus(&pMain));
    CBus* pBus = static_cast<CBus*>(pMain);
    pBus->SetArmed(TRUE);
    DWORD dwVolume = 0;
    ASSERT_EQ(S_OK, pBus->FindSource(pBus->GetOwnGuid(), GUID_NULL, CBus::kVolume, &dwVolume));
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    HeadlessPumpMessages();

    m_card.PlayIntoMemory(1 << 24);
    const int nHistory = GetCommandHistory()->GetPosition();
    Command(32851);   // Record
    HeadlessPumpMessages();
    ASSERT_TRUE(m_pRecorder->IsRecording());
    const LONG lMove = Bar();
    ASSERT_NO_FATAL_FAILURE(RunTo(lMove));
    ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, 1));
    ASSERT_EQ(S_OK, pBus->SetParamValueRecorded(dwVolume, 0.75));
    m_pRecorder->Flush();
    ASSERT_EQ(0, pBus->GetAutomationPattern()->GetEventCount()) << "nothing merged while the move is held";
    Tick();
    CRect rc;
    pBuses->GetAutomationRect(&rc, pBuses->GetContainerLane(pBus->GetId()));
    ASSERT_GT(rc.Height(), 8);
    const CRect rcStep(pBuses->TimeToClientX(lMove + Bar()), rc.bottom - rc.Height() / 2,
                       pBuses->TimeToClientX(lMove + 2 * Bar()), rc.bottom);
    const std::vector<COLORREF> held = Pixels(rcStep, pBuses);

    ASSERT_EQ(S_OK, pBus->EndParamEdit(dwVolume, 1));
    ASSERT_EQ(1, pBus->GetAutomationPattern()->GetEventCount());
    EXPECT_EQ(held, Pixels(rcStep, pBuses)) << "drawn as the merged value";
    Command(32851);   // Record again: the take is filed
    HeadlessPumpMessages();
    ASSERT_FALSE(m_pRecorder->IsRecording());
    while (GetCommandHistory()->GetPosition() > nHistory)
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    HeadlessPumpMessages();
    ASSERT_EQ(0, pBus->GetAutomationPattern()->GetEventCount());
    EXPECT_NE(held, Pixels(rcStep, pBuses)) << "without the value";
    pBus->SetArmed(FALSE);
}

namespace
{
// The lanes with a track whose groove-matrix cell (groove 0) plays a one-bar pattern, the matrix
// armed and its cell launched: the launch posts Record, which starts the MIDI recorder, the
// playback and the matrix's pass.
class LaneGrooveRecording : public LaneRecording
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LaneRecording::SetUp());
        m_pTrack = AddTrack();
        ASSERT_NE(nullptr, m_pTrack);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(Bar()));
        CNivoEvent note(NIVO_NOTE);
        note.note.bKey = 60;
        note.note.bVelocity = 100;
        note.note.dwDuration = 480;
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
        const CPatternInstance probe(pPattern);
        m_crStrip = GetAppConfig()->GetUsePatColors() ? probe.GetPatternColour() : GetSkinColor(54);
        CPatternInstanceGroove cell(pPattern);
        cell.SetSlot(0);
        ASSERT_EQ(S_OK, m_pTrack->AddGrooveInstance(cell, FALSE, nullptr));
        EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        // The track is the active one, as the launch makes it (its lane in the active colours).
        ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(m_pTrack->GetId(), TRUE, nullptr)));
        m_pLanes->OnUpdate(nullptr, 0x89, nullptr);
        HeadlessPumpMessages();
        m_nLane = LaneOf(m_pTrack);
        m_pPass = GetGroovePane()->GetRecorder();
        ASSERT_NE(nullptr, m_pPass);
    }
    void TearDown() override
    {
        if (m_pApp)
            GetGroovePane()->SetRecordArm(FALSE);
        LaneRecording::TearDown();
    }

    void Launch()
    {
        GetGroovePane()->SetRecordArm(TRUE);
        m_card.PlayIntoMemory(1 << 24);
        CPatternInstanceGroove* pCell = m_pTrack->GetGrooveInstanceInSlot(0);
        ASSERT_NE(nullptr, pCell);
        GetGroovePane()->TriggerCell(pCell, 0, 0, FALSE, FALSE, FALSE);
        HeadlessPumpMessages();
        ASSERT_TRUE(m_pPass->IsRecording()) << "the launch posted Record";
        ASSERT_TRUE(m_pRecorder->IsRecording());
    }
    // The body of the lane's strip (below its name and notes) from the left edge to x; the
    // first column, where the stopped transport's now line stood, left out.
    CRect StripBody(int xRight)
    {
        const int nTop = m_pLanes->RowsToPixels(m_nLane - m_pLanes->GetTopLane());
        return CRect(1, nTop + 24, xRight, nTop + 32);
    }
    CRect LaneRows()
    {
        CRect rcClient;
        m_pLanes->GetClientRect(&rcClient);
        const int nOffset = m_nLane - m_pLanes->GetTopLane();
        return CRect(0, m_pLanes->RowsToPixels(nOffset), rcClient.right, m_pLanes->RowsToPixels(nOffset + 1));
    }

    static size_t CountOf(const std::vector<COLORREF>& pixels, COLORREF cr)
    {
        return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), cr));
    }

    CTrack* m_pTrack = nullptr;
    COLORREF m_crStrip = 0;   // the fill of the cell's strips
    int m_nLane = 0;
    CGroovePaneRecorder* m_pPass = nullptr;
};
}

// While the pass runs, the lane draws the instance recorded so far from the pass start to the
// now line, and nothing past it; Record again files it into the track's timeline, where the
// lane draws it with the same pixels.
TEST_F(LaneGrooveRecording, ThePassesInstanceIsDrawnToTheNowLineAsItIsFiledAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * Bar() + Bar() / 2));
    // The first tick drains the matrix's records; the lanes take the snapshot at the next.
    Tick();
    Tick();
    ScrollToStart();
    const LONG lNow = GetAudioTransport()->GetCurrentTick();
    // Up to the now line and past it (the now line's own column left out).
    const CRect rcDrawn = StripBody(X(lNow));
    const CRect rcPast(X(lNow) + 1, rcDrawn.top, X(lNow) + 40, rcDrawn.bottom);
    const std::vector<COLORREF> recording = Pixels(rcDrawn);
    const std::vector<COLORREF> past = Pixels(rcPast);
    EXPECT_GT(CountOf(recording, m_crStrip), recording.size() / 2) << "the recorded instance is drawn";
    EXPECT_EQ(0u, CountOf(past, m_crStrip)) << "nothing past the now line";
    // The paint keeps the now line where the tick drew it (the tick erases it by XOR).
    CRect rcAutomation;
    m_pLanes->GetAutomationRect(&rcAutomation, m_nLane);
    const int yMiddle = rcAutomation.CenterPoint().y;
    const std::vector<COLORREF> line = Pixels(CRect(X(lNow), yMiddle, X(lNow) + 4, yMiddle + 1));
    EXPECT_EQ(line[3] ^ RGB(192, 192, 192), line[0]);

    Command(32851);   // Record again: the pass ends where the transport stands
    HeadlessPumpMessages();
    ScrollToStart();
    ASSERT_FALSE(m_pPass->IsRecording());
    ASSERT_EQ(1u, m_pTrack->GetTimeline()->size());
    ASSERT_EQ(lNow, m_pTrack->GetTimeline()->at(0).GetEnd());
    EXPECT_EQ(recording, Pixels(rcDrawn)) << "drawn as the filed instance";
    EXPECT_EQ(past, Pixels(rcPast));
}

// The snapshot is read only with its guard: held elsewhere, the lane skips the recorded instance
// and the tick leaves its rows alone; released, the tick invalidates the rows of the track whose
// instance is open, and the paint draws it on to the new now line.
TEST_F(LaneGrooveRecording, TheLanesReadTheSnapshotOnlyWithItsGuard)
{
    const LONG lAt = 2 * Bar();
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(RunTo(lAt));
    Tick();
    Tick();
    ScrollToStart();
    const std::vector<COLORREF> drawn = Pixels(StripBody(X(lAt)));
    ASSERT_GT(CountOf(drawn, m_crStrip), drawn.size() / 2);

    ASSERT_EQ(0, m_pPass->TestAndClearGrooveRecorderFlag());
    m_pPass->ClearGrooveRecorderFlag();
    EXPECT_EQ(0u, CountOf(Pixels(StripBody(X(lAt))), m_crStrip)) << "skipped while the guard is held";
    ASSERT_NO_FATAL_FAILURE(RunTo(lAt + Bar()));
    m_pLanes->ValidateRect(nullptr);
    m_pLanes->OnUpdate(nullptr, 0x800, nullptr);
    CRect rcUpdate;
    EXPECT_FALSE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE)) << "the rows wait for the guard";

    m_pPass->SetGrooveRecorderFlag();
    m_pLanes->OnUpdate(nullptr, 0x800, nullptr);
    ASSERT_TRUE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
    EXPECT_EQ(LaneRows(), rcUpdate);
    const CRect rcLater = StripBody(X(lAt + Bar() - Bar() / 8));
    const std::vector<COLORREF> later = Pixels(CRect(X(lAt + Bar() / 8), rcLater.top, rcLater.right, rcLater.bottom));
    EXPECT_GT(CountOf(later, m_crStrip), later.size() / 2) << "drawn on to the new now line";
}

namespace
{
// The lanes with the card's input chosen for recording: an audio track recording from it
// (selected, so that Record records), an audio track that does not record, and an instrument
// track holding the active lane's colours.
class LaneAudioRecording : public LaneRecording
{
protected:
    void BeforeStart() override { GetAppConfig()->SetWDMInput(u"Line In"); }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LaneRecording::SetUp());
        m_pRecording = AddAudioTrack(TRUE);
        m_pQuiet = AddAudioTrack(FALSE);
        CTrack* pActive = AddTrack();
        ASSERT_TRUE(m_pRecording && m_pQuiet && pActive);
        ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(pActive->GetId(), TRUE, nullptr)));
        EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        m_pLanes->OnUpdate(nullptr, 0x89, nullptr);
        HeadlessPumpMessages();
        m_pAudio = GetTransport()->GetAudioRecorder();
        ASSERT_NE(nullptr, m_pAudio);
    }
    void TearDown() override
    {
        LaneRecording::TearDown();
        GetAppConfig()->SetWDMInput(u"");
    }

    CTrack* AddAudioTrack(BOOL bRecording)
    {
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
        EXPECT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
        if (pTrack)
        {
            EXPECT_EQ(S_OK, pTrack->SetMidiInputActive(bRecording));
            pTrack->SetSelected(bRecording);
        }
        return pTrack;
    }
    // A band of the lane's strip area below the clips' names, from x to x2.
    CRect StripBand(CTrack* pTrack, int x, int x2)
    {
        const int nTop = m_pLanes->RowsToPixels(LaneOf(pTrack) - m_pLanes->GetTopLane());
        return CRect(x, nTop + 24, x2, nTop + 28);
    }
    CRect LaneRows(CTrack* pTrack)
    {
        CRect rcClient;
        m_pLanes->GetClientRect(&rcClient);
        const int nOffset = LaneOf(pTrack) - m_pLanes->GetTopLane();
        return CRect(0, m_pLanes->RowsToPixels(nOffset), rcClient.right, m_pLanes->RowsToPixels(nOffset + 1));
    }
    // The colours the lanes' paint gives a pixel of the colour when a take shades it: colour
    // 57 at alpha 64, once in each of the two passes over the lanes.
    static std::vector<COLORREF> Shaded(const std::vector<COLORREF>& pixels)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 1;
        bmi.bmiHeader.biHeight = -1;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        HDC hdc = ::CreateCompatibleDC(nullptr);
        void* pBits = nullptr;
        HBITMAP hBitmap = ::CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
        HGDIOBJ hOld = ::SelectObject(hdc, hBitmap);
        CHatchOverlay shade;
        EXPECT_TRUE(shade.Create(hdc, 32, 32, 0, 0, CHatchOverlay::kSolid, 64, GetSkinColor(57)));
        std::vector<COLORREF> shaded;
        const RECT rc{0, 0, 1, 1};
        for (COLORREF cr : pixels)
        {
            ::SetPixel(hdc, 0, 0, cr);
            shade.Fill(hdc, &rc);
            shade.Fill(hdc, &rc);
            shaded.push_back(::GetPixel(hdc, 0, 0));
        }
        ::SelectObject(hdc, hOld);
        ::DeleteObject(hBitmap);
        ::DeleteDC(hdc);
        return shaded;
    }

    CTrack* m_pRecording = nullptr;
    CTrack* m_pQuiet = nullptr;
    CAudioRecorder* m_pAudio = nullptr;
};
}

// While Record runs, the recording track's lane is shaded across its strip area from the take's
// start to the now line: the pixels there are the other audio lane's, shaded; past the now line
// and below the strip area the two lanes are alike. Each tick invalidates the recording lane's
// rows, and the paint carries the shading on to the new now line. Once the take is filed the
// tick leaves the lanes alone.
TEST_F(LaneAudioRecording, ATakeIsShadedInItsLaneToTheNowLineAndTheTickRepaintsItsRows)
{
    m_card.PlayIntoMemory(1 << 24);
    Command(32851);   // Record
    HeadlessPumpMessages();
    ASSERT_TRUE(m_pAudio->IsArmed());
    ASSERT_NO_FATAL_FAILURE(RunTo(2 * Bar()));
    Tick();
    ASSERT_TRUE(m_pAudio->IsRecordingAudio());
    std::vector<CAudioRecorder::Take> takes;
    ASSERT_EQ(S_OK, m_pAudio->GetTakesForTrack(m_pRecording->GetId(), &takes));
    ASSERT_EQ(1u, takes.size());
    EXPECT_TRUE(takes[0].bOpen);
    takes.clear();
    ASSERT_EQ(S_OK, m_pAudio->GetTakesForTrack(m_pQuiet->GetId(), &takes));
    EXPECT_TRUE(takes.empty());
    ScrollToStart();
    const LONG lNow = GetAudioTransport()->GetCurrentTick();
    const int dy = LaneRows(m_pQuiet).top - LaneRows(m_pRecording).top;
    auto expectShadedTo = [&](LONG lFrom, LONG lTo, const char* pszWhen) {
        const CRect rcTake = StripBand(m_pRecording, X(lFrom), X(lTo) - 1);
        EXPECT_EQ(Shaded(Pixels(rcTake + CPoint(0, dy))), Pixels(rcTake)) << pszWhen;
        const CRect rcPast = StripBand(m_pRecording, X(lTo) + 1, X(lTo) + 40);
        EXPECT_EQ(Pixels(rcPast + CPoint(0, dy)), Pixels(rcPast)) << pszWhen << ": nothing past the now line";
    };
    expectShadedTo(Bar() / 2, lNow, "the first bars");
    // Below the strip area (the lanes show their automation areas) nothing is shaded.
    const CRect rcBelow(X(Bar() / 2), LaneRows(m_pRecording).top + 37, X(lNow) - 1, LaneRows(m_pRecording).top + 38);
    EXPECT_EQ(Pixels(rcBelow + CPoint(0, dy)), Pixels(rcBelow));

    // The take grows: the tick invalidates the recording lane's rows alone.
    ASSERT_NO_FATAL_FAILURE(RunTo(lNow + Bar()));
    m_pLanes->ValidateRect(nullptr);
    m_pLanes->OnUpdate(nullptr, 0x800, nullptr);
    CRect rcUpdate;
    ASSERT_TRUE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
    EXPECT_EQ(LaneRows(m_pRecording), rcUpdate);
    HeadlessPumpMessages();
    ScrollToStart();
    const LONG lLater = GetAudioTransport()->GetCurrentTick();
    ASSERT_GT(X(lLater), X(lNow) + 4);
    expectShadedTo(lNow + 1, lLater, "after the tick");

    // Stop files the take as a clip: the lanes are no longer repainted by the tick.
    ASSERT_EQ(S_OK, GetTransport()->Stop());
    HeadlessPumpMessages();
    ASSERT_FALSE(m_pAudio->IsRecordingAudio());
    EXPECT_EQ(1u, m_pRecording->GetTimeline()->size());
    m_pLanes->ValidateRect(nullptr);
    ASSERT_EQ(4, m_card.RunBuffers(4));
    m_pLanes->OnUpdate(nullptr, 0x800, nullptr);
    EXPECT_FALSE(m_pLanes->GetUpdateRect(&rcUpdate, FALSE));
}

// The spans a take shades, in ticks: to its end without the loop or inside it; a take that ran
// past the loop end is shaded to the loop end and again from the loop start for what lies
// beyond, never beyond the take's own start.
TEST(LaneTakeShading, ATakeRunningPastTheLoopEndIsShadedAgainFromTheLoopStart)
{
    struct Case
    {
        const char* name;
        LONG start, end;
        BOOL loop;
        LONG loopStart, loopEnd;
        std::vector<std::pair<LONG, LONG>> spans;
    };
    const Case cases[] = {
        {"no loop", 1000, 5000, FALSE, 0, 0, {{1000, 5000}}},
        {"inside the loop", 1000, 3000, TRUE, 0, 4000, {{1000, 3000}}},
        {"ends at the loop end", 1000, 4000, TRUE, 0, 4000, {{1000, 4000}}},
        {"one wrap, short of its start", 2000, 4500, TRUE, 1000, 4000, {{2000, 4000}, {1000, 1500}}},
        {"wrapped past its start", 2000, 7000, TRUE, 1000, 4000, {{2000, 4000}, {1000, 2000}}},
        {"began at the loop start", 1000, 6000, TRUE, 1000, 4000, {{1000, 4000}}},
        {"began before the loop", 500, 6000, TRUE, 1000, 4000, {{500, 4000}}},
        {"began after the loop end", 5000, 9000, TRUE, 1000, 4000, {{5000, 9000}}},
        {"nothing yet", 2000, 2000, FALSE, 0, 0, {}},
        {"end before start", 2000, 1000, TRUE, 0, 4000, {}},
    };
    for (const Case& c : cases)
    {
        LONG spans[2][2] = {};
        const int n = CArrangeViewTracks::GetTakeShadeSpans(c.start, c.end, c.loop, c.loopStart, c.loopEnd, spans);
        std::vector<std::pair<LONG, LONG>> got;
        for (int i = 0; i < n; ++i)
            got.emplace_back(spans[i][0], spans[i][1]);
        EXPECT_EQ(c.spans, got) << c.name;
    }
}
