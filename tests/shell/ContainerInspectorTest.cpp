// The container inspector in the main window: its frame of five rows (header, routing, device
// chain, output controls, logo) and their heights, opening and closing it (the panes are kept),
// the Open Track Inspector command, and the header's name and in-place rename of the active
// container through a real double click, as one undoable step.

#include "CAppConfig.h"
#include "CChainHost.h"
#include "CCommandHistory.h"
#include "CContainerInspEdgeView.h"
#include "CContainerInspFrame.h"
#include "CContainerInspLogoView.h"
#include "CDeviceChainControlGroupBase.h"
#include "CDeviceChainView.h"
#include "CMidiRoutingView.h"
#include "CFlatHorizCtrl.h"
#include "COutputCtlsView.h"
#include "CTrack.h"
#include "Headless.h"
#include "IBus.h"
#include "ReferencePicture.h"
#include "TextContrast.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

namespace
{
    constexpr UINT kCmdViewTrackInspector = 32819;
    constexpr UINT kCmdOpenTrackInspector = 32804;

    class ShellContainerInspector : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_NO_FATAL_FAILURE(StartApplication());
        }
        void TearDown() override
        {
            ShellCommands::TearDown();
            testplugins::RevokeTestPlugIns();
        }
        CContainerInspFrame* Frame() { return m_pFrame->GetContainerInspBar().GetInspFrame(); }
        CWnd* Pane(int nRow) { return Frame() ? Frame()->GetRowPane(nRow) : nullptr; }
        int RowHeight(int nRow)
        {
            int cy = 0, cyMin = 0;
            Frame()->GetSplitter().GetRowInfo(nRow, cy, cyMin);
            return cy;
        }
        CContainerInspEdgeView* Edge()
        {
            return dynamic_cast<CContainerInspEdgeView*>(Pane(CContainerInspFrame::kEdgeRow));
        }
        CTrack* AddTrack()
        {
            EXPECT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
            CTrack* pTrack = nullptr;
            m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack);
            return pTrack;
        }
        // A double click on the header's name; the keys given are typed into whatever editor
        // it opens.
        void DoubleClickHeader(const char* pszTyped)
        {
            SyntheticInput input;
            input.Type(pszTyped).Press(VK_RETURN);
            Edge()->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 10));
        }
    };
}

TEST_F(ShellContainerInspector, TheFrameStacksFivePanesWithTheHeaderAndLogoAtTheirHeights)
{
    ASSERT_NE(nullptr, Frame());
    EXPECT_NE(nullptr, Edge());
    EXPECT_NE(nullptr, dynamic_cast<CContainerInspLogoView*>(Pane(CContainerInspFrame::kLogoRow)));
    EXPECT_EQ(CContainerInspFrame::kChainRow, Frame()->GetSplitter().GetStretchRow());
    EXPECT_EQ(0, Frame()->GetExStyle() & WS_EX_CLIENTEDGE);
    m_pFrame->RecalcLayout();
    const CRect header = Frame()->GetSplitter().GetPaneRect(CContainerInspFrame::kEdgeRow, 0);
    const CRect logo = Frame()->GetSplitter().GetPaneRect(CContainerInspFrame::kLogoRow, 0);
    EXPECT_EQ(23, header.Height());
    EXPECT_EQ(44, logo.Height());
    // No gaps: the header starts at the top and the logo ends at the frame's bottom.
    CRect client;
    Frame()->GetClientRect(&client);
    EXPECT_EQ(0, header.top);
    EXPECT_EQ(client.bottom, logo.bottom);
    // The device chain fills the stretching row, and the bar finds it there.
    CDeviceChainView* pChain = m_pFrame->GetContainerInspBar().GetDeviceChainView();
    ASSERT_NE(nullptr, pChain);
    EXPECT_EQ(static_cast<CWnd*>(pChain), Pane(CContainerInspFrame::kChainRow));
}

TEST_F(ShellContainerInspector, ClosingAndReopeningKeepsThePanesAndOpenTrackInspectorOnlyOpens)
{
    CContainerInspBar& bar = m_pFrame->GetContainerInspBar();
    ASSERT_TRUE(bar.IsOpen());
    HWND hEdge = Edge()->m_hWnd;
    HWND hLogo = Pane(CContainerInspFrame::kLogoRow)->m_hWnd;

    Command(kCmdViewTrackInspector);
    ASSERT_FALSE(bar.IsOpen());
    // The row sizing does nothing while closed.
    Frame()->GetSplitter().SetRowInfo(CContainerInspFrame::kLogoRow, 7, 7);
    m_pFrame->UpdateInspectorLayout();
    Frame()->GetSplitter().RecalcLayout();
    EXPECT_EQ(7, RowHeight(CContainerInspFrame::kLogoRow));

    // Ctrl+F4's command opens a closed inspector and leaves an open one open.
    Command(kCmdOpenTrackInspector);
    EXPECT_TRUE(bar.IsOpen());
    EXPECT_EQ(1, GetAppConfig()->GetContainerInspOpen());
    Command(kCmdOpenTrackInspector);
    EXPECT_TRUE(bar.IsOpen());
    m_pFrame->UpdateInspectorLayout();
    EXPECT_EQ(44, RowHeight(CContainerInspFrame::kLogoRow));
    EXPECT_EQ(hEdge, Edge()->m_hWnd);
    EXPECT_EQ(hLogo, Pane(CContainerInspFrame::kLogoRow)->m_hWnd);
}

TEST_F(ShellContainerInspector, TheHeaderNamesTheActiveContainer)
{
    CTrack* pTrack = AddTrack();
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(S_OK, m_pModel->SetTrackName(m_pModel->IndexOfTrack(pTrack->GetId()), u"Lead", FALSE));

    struct Case
    {
        const char* what;
        short nId;
        CString expected;
    };
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(1, &pAux));
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetMainBusByIndex(0, &pMain));
    const Case cases[] = {
        {"a track: number, three blanks, name", pTrack->GetId(),
         m_pModel->GetTrackNumberText(pTrack->GetId()) + u"   Lead"},
        {"an aux bus", pAux->GetId(), pAux->GetName()},
        {"the main bus", pMain->GetId(), pMain->GetName()},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(c.nId, TRUE, nullptr));
        EXPECT_EQ(c.expected, CContainerInspEdgeView::GetHeaderText(m_pModel)) << c.what;
    }
    EXPECT_EQ(CString(), CContainerInspEdgeView::GetHeaderText(nullptr));

    // In ReWire panel mode the track's label follows after one more blank.
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    GetAppConfig()->SetReWirePanelMode(TRUE);
    const CString panel = CContainerInspEdgeView::GetHeaderText(m_pModel);
    const CString label = m_pModel->GetTrackLabel(pTrack->GetId());
    GetAppConfig()->SetReWirePanelMode(FALSE);
    EXPECT_FALSE(label.IsEmpty());
    EXPECT_EQ(m_pModel->GetTrackNumberText(pTrack->GetId()) + u"   Lead " + label, panel);
}

TEST_F(ShellContainerInspector, DoubleClickingTheHeaderRenamesTheTrackOrAuxBusInOneStepButNotTheMainBus)
{
    CTrack* pTrack = AddTrack();
    ASSERT_NE(nullptr, pTrack);
    const CString before = pTrack->GetName();
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    GetCommandHistory()->Clear();
    DoubleClickHeader("Bass");
    EXPECT_EQ(CString(u"Bass"), pTrack->GetName());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(before, pTrack->GetName());

    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(2, &pAux));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pAux->GetId(), TRUE, nullptr));
    DoubleClickHeader("Verb");
    EXPECT_EQ(CString(u"Verb"), pAux->GetName());

    // The main bus has no rename: no editor opens (nothing would end one) and nothing is filed.
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetMainBusByIndex(0, &pMain));
    const CString mainName = pMain->GetName();
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pMain->GetId(), TRUE, nullptr));
    GetCommandHistory()->Clear();
    Edge()->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 10));
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(mainName, pMain->GetName());
    // A double click on the skin's edge opens nothing either.
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    Edge()->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 10));
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

// A track the panes show, deleted without a hint of its own (as a batch of deletions does), is
// never reached again: the next hint finds it gone and the panes drop it.
TEST_F(ShellContainerInspector, ThePanesLetGoOfADeletedTrackAtTheNextHint)
{
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
    auto* pRouting = dynamic_cast<CMidiRoutingView*>(Pane(CContainerInspFrame::kRoutingRow));
    auto* pOutput = dynamic_cast<COutputCtlsView*>(Pane(CContainerInspFrame::kOutputRow));
    ASSERT_NE(nullptr, pRouting);
    ASSERT_NE(nullptr, pOutput);
    ASSERT_EQ(pTrack, pRouting->GetTrack());
    ASSERT_EQ(pTrack, pOutput->GetTrack());

    ASSERT_TRUE(SUCCEEDED(m_pModel->DeleteTrackAt(m_pModel->IndexOfTrack(pTrack->GetId()), FALSE)));
    m_pDoc->UpdateAllViews(nullptr, 0x10, nullptr);
    EXPECT_EQ(nullptr, pRouting->GetTrack());
    EXPECT_EQ(nullptr, pOutput->GetTrack());
    EXPECT_EQ(nullptr, pRouting->GetTranspose());
    EXPECT_TRUE(pOutput->GetSends().empty());
}

// The inspector rendered in the running program with a track and with an aux bus active,
// saved as pictures beside the test's scratch files: for the track the device chain's header
// holds the chain buttons and the flow arrow shows under "Add NIVO"; for the bus neither, its
// first effect panel starting at 27. Both show the chain title's rule in the header colour.
TEST_F(ShellContainerInspector, TheInspectorRendersATrackAndABus)
{
    CTrack* pTrack = AddTrack();
    ASSERT_NE(nullptr, pTrack);
    auto* pChain = dynamic_cast<CDeviceChainView*>(Pane(CContainerInspFrame::kChainRow));
    ASSERT_NE(nullptr, pChain);
    auto render = [&](short nId, const char* pszName) {
        EXPECT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(nId, TRUE, nullptr)));
        m_pDoc->UpdateAllViews(nullptr, 0x20 | CDeviceChainView::kHintRebuild, nullptr);
        m_pFrame->UpdateInspectorLayout();
        HeadlessPumpMessages();
        m_pFrame->GetContainerInspBar().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        const std::string path = PicturePath(pszName);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pFrame->GetContainerInspBar().m_hWnd, path.c_str()));
    };
    CRect client;

    render(pTrack->GetId(), "inspector-track");
    pChain->GetClientRect(&client);
    ASSERT_GT(client.Height(), 80);
    EXPECT_EQ(RGB(60, 70, 101), HeadlessGetPixel(pChain->m_hWnd, client.right - 20, 9));
    ASSERT_NE(nullptr, pChain->GetChainButton());
    ASSERT_NE(nullptr, pChain->GetAddNivoBar());
    const CRect nivo = pChain->GetAddNivoBar()->GetRect();
    EXPECT_EQ(RGB(143, 149, 182), HeadlessGetPixel(pChain->m_hWnd, (nivo.left + nivo.right) / 2 + 2, nivo.bottom + 4));
    // The aux sends name their buses readably, with the send enabled and not; so do the Add bars.
    auto* pOutput = dynamic_cast<COutputCtlsView*>(Pane(CContainerInspFrame::kOutputRow));
    ASSERT_NE(nullptr, pOutput);
    ASSERT_FALSE(pOutput->GetSends().empty());
    for (CFlatHorizCtrl* pSend : pOutput->GetSends())
    {
        ASSERT_TRUE(pSend->IsVisible());
        CRect rc = pSend->GetRect();
        rc.DeflateRect(1, 1);
        const TextContrast name = MeasureTextContrast(pOutput->m_hWnd, rc);
        EXPECT_GE(name.dRatio, 4.5);
        EXPECT_GT(name.nTextPixels, 15);
    }
    for (CNWControl* pBar : {pChain->GetAddNivoBar(), pChain->GetAddFxBar(), pChain->GetAddInstrumentBar()})
    {
        if (pBar == nullptr)
            continue;
        CRect rc = pBar->GetRect();
        rc.DeflateRect(16, 2, 2, 2);  // the caption, clear of the plus
        const TextContrast caption = MeasureTextContrast(pChain->m_hWnd, rc);
        EXPECT_GE(caption.dRatio, 4.5);
        EXPECT_GT(caption.nTextPixels, 15);
    }

    // An instrument track: the MIDI routing pane's header, its controls' texts, and the
    // instrument's panels.
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pSynthTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pSynthTrack));
    render(pSynthTrack->GetId(), "inspector-instrument-track");
    auto* pRouting = dynamic_cast<CMidiRoutingView*>(Pane(CContainerInspFrame::kRoutingRow));
    ASSERT_NE(nullptr, pRouting);
    CRect routing;
    pRouting->GetClientRect(&routing);
    ASSERT_GT(routing.Height(), 40) << "the routing pane is open for an instrument track";
    for (CNWControl* pControl : pRouting->GetControls())
    {
        if (!pControl->IsVisible() || pControl->GetName().IsEmpty() || pControl->GetRect().Width() < 40)
            continue;
        CRect rc = pControl->GetRect();
        rc.DeflateRect(2, 2);
        const TextContrast text = MeasureTextContrast(pRouting->m_hWnd, rc);
        EXPECT_GE(text.dRatio, 4.5) << std::string(pControl->GetName().GetString(), pControl->GetName().GetString() + pControl->GetName().GetLength());
    }

    IBus* pBus = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pBus));
    ASSERT_TRUE(SUCCEEDED(dynamic_cast<CChainHost*>(pBus)->InsertEffect(0, CLSID_TestGain, u"Gain")));
    render(pBus->GetId(), "inspector-bus");
    EXPECT_EQ(RGB(60, 70, 101), HeadlessGetPixel(pChain->m_hWnd, client.right - 20, 9));
    EXPECT_EQ(nullptr, pChain->GetChainButton());
    EXPECT_EQ(nullptr, pChain->GetAddNivoBar());
    ASSERT_EQ(1u, pChain->GetEffectPanels().size());
    EXPECT_EQ(27, CRect(*pChain->GetEffectPanels()[0]->GetRectRef()).top);
}
