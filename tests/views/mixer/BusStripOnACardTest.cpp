// The program on a virtual card: a drag on a bus strip's fader, made with the mouse in the main
// window's bus view as the program's start-up builds it, changes what the card plays, and undo
// brings the level back.
#include "CBusStrip.h"
#include "CArrangeSplitterWnd.h"
#include "CBusView.h"
#include "CCommandHistory.h"
#include "CMainStrip.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "Headless.h"
#include "IBus.h"
#include "ShellCommands.h"
#include "TestPlugIns.h"
#include "IOutputBranch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    class BusStripOnACard : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            shelltest::ShellStartup::SetUp();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_NO_FATAL_FAILURE(StartOnCard(m_card, false));
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                Exit();
            }
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            testplugins::RevokeTestPlugIns();
            shelltest::ShellStartup::TearDown();
        }

        // The largest sample of the last buffer the card plays after n more buffers (16-bit).
        int PeakOfLastBuffer(LONG lBuffers)
        {
            m_card.TakePlayed();
            EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
            const std::vector<BYTE> played = m_card.TakePlayed();
            const size_t cbBuffer = m_card.GetOutputBufferBytes();
            if (played.size() < cbBuffer)
                return -1;
            int nPeak = 0;
            for (size_t i = played.size() - cbBuffer; i + 1 < played.size(); i += 2)
            {
                int16_t sample = 0;
                std::memcpy(&sample, &played[i], 2);
                nPeak = std::max(nPeak, std::abs(static_cast<int>(sample)));
            }
            return nPeak;
        }

        static void Mouse(CWnd* pWnd, UINT uMsg, CPoint pt)
        {
            ASSERT_TRUE(HeadlessMouseInputAt(pWnd->m_hWnd, uMsg, pt.x, pt.y, 0));
            HeadlessPumpMessages();
        }

        CVirtualSoundCard m_card;
    };
}

TEST_F(BusStripOnACard, AMainStripVolumeDragLowersWhatTheCardPlaysAndUndoRestoresIt)
{
    // A track whose synth plays a constant level, straight to the main bus (a new track's sends
    // start off).
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.5f);
    pSynth->Release();
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nBefore = PeakOfLastBuffer(8);
    ASSERT_GT(nBefore, 1000);

    // The bus row opened as the splitter's bar is dragged up, the main bus's row in view.
    ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
    m_pFrame->GetArrangeSplitter()->SetBusRowHeight(300);
    HeadlessPumpMessages();
    CBusView* pView = m_pFrame->GetBusView();
    ASSERT_NE(nullptr, pView);
    pView->EnsureStripVisible(static_cast<int>(pView->GetStrips().size()) - 2);
    HeadlessPumpMessages();
    ASSERT_GE(pView->GetStrips().size(), 2u);
    auto* pMain = dynamic_cast<CMainStrip*>(pView->GetStrips()[pView->GetStrips().size() - 2]);
    ASSERT_NE(nullptr, pMain);
    ASSERT_TRUE(pMain->GetVolume().IsVisible());
    GetCommandHistory()->Clear();
    m_pDoc->SetModifiedFlag(FALSE);

    // The fader dragged to the left with the mouse: one step, the document modified.
    const CPoint from = pMain->GetVolume().GetRect().CenterPoint();
    Mouse(pMain, WM_LBUTTONDOWN, from);
    Mouse(pMain, WM_MOUSEMOVE, CPoint(from.x - 100, from.y));
    Mouse(pMain, WM_LBUTTONUP, CPoint(from.x - 100, from.y));
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, GetCommandHistory()->GetCommandName(0).Find(u"Set Master Bus Volume"));
    EXPECT_TRUE(m_pDoc->IsModified());
    const int nAfter = PeakOfLastBuffer(8);
    EXPECT_LT(nAfter, nBefore / 2);

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
}

// The first aux bus fed by the track's send: a drag on its strip's fader files one "Set Aux Bus
// 1 Volume" step and lowers what the card plays, down to the track's direct level at the least;
// a click on its mute silences the bus (the direct level alone is heard); undo restores both.
TEST_F(BusStripOnACard, AnAuxStripsFaderAndMuteChangeWhatTheBusAddsAtTheCard)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.25f);
    pSynth->Release();
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nDirect = PeakOfLastBuffer(8);
    ASSERT_GT(nDirect, 500);
    IOutputBranch* pOutput = pTrack->GetOutputBranch(0);
    ASSERT_NE(nullptr, pOutput);
    ASSERT_TRUE(SUCCEEDED(pOutput->SetSendEnabled(0, TRUE)));
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    const int nBoth = PeakOfLastBuffer(8);
    ASSERT_GT(nBoth, nDirect + nDirect / 10);

    ASSERT_NE(nullptr, m_pFrame->GetArrangeSplitter());
    m_pFrame->GetArrangeSplitter()->SetBusRowHeight(300);
    HeadlessPumpMessages();
    CBusView* pView = m_pFrame->GetBusView();
    ASSERT_NE(nullptr, pView);
    pView->EnsureStripVisible(0);
    HeadlessPumpMessages();
    auto* pAux = dynamic_cast<CBusStrip*>(pView->GetStrips().at(0));
    ASSERT_NE(nullptr, pAux);
    ASSERT_TRUE(pAux->GetVolume().IsVisible());
    GetCommandHistory()->Clear();

    const CPoint from = pAux->GetVolume().GetRect().CenterPoint();
    Mouse(pAux, WM_LBUTTONDOWN, from);
    Mouse(pAux, WM_MOUSEMOVE, CPoint(from.x - 100, from.y));
    Mouse(pAux, WM_LBUTTONUP, CPoint(from.x - 100, from.y));
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, GetCommandHistory()->GetCommandName(0).Find(u"Set Aux Bus 1 Volume"));
    const int nLowered = PeakOfLastBuffer(8);
    EXPECT_LT(nLowered, nBoth);
    EXPECT_GE(nLowered, nDirect);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));

    const CPoint mute = pAux->GetMute().GetRect().CenterPoint();
    Mouse(pAux, WM_LBUTTONDOWN, mute);
    Mouse(pAux, WM_LBUTTONUP, mute);
    EXPECT_NEAR(nDirect, PeakOfLastBuffer(8), 2);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nBoth, PeakOfLastBuffer(8));
}
