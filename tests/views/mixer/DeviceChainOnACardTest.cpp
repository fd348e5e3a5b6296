// The program on a virtual card: an effect inserted through the device-chain view's menu into
// the active track's output, then set to its "Quiet" preset through the panel's preset button
// and turned down with its slider, changes what the card plays; Y twice bypasses it and brings
// it back; P and Shift+P, through the program's document, step the effect selected in the
// track inspector's chain to the next preset and back; undo takes the effect out and the level
// comes back. A bank and patch chosen on the instrument panel reach the instrument.
#include "CChainHost.h"
#include "CControlGroupSynth.h"
#include "CCommandHistory.h"
#include "CDeviceChainControlGroup.h"
#include "CDeviceChainView.h"
#include "CMainFrame.h"
#include "CNWMultiBtn.h"
#include "CNWToggleControl.h"
#include "COutputBranch.h"
#include "CFxChain.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "Headless.h"
#include "MenuApi.h"
#include "PlugInTestSupport.h"
#include "ShellOnACard.h"
#include "TestPlugInIds.h"
#include "TestPlugIns.h"
#include "CAudioPlugInManager.h"
#include "PlugInManagers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    class DeviceChainOnACard : public shelltest::ShellOnACard
    {
    protected:
        void BeforeStart() override { plugintest::RegisterTestPlugIns(); }

        void TearDown() override
        {
            if (m_pChain != nullptr && m_pChain->m_hWnd != nullptr)
                m_pChain->DestroyWindow();
            ShellOnACard::TearDown();
        }

        // The device-chain view on the program's document, in the main window above its panes.
        void MakeChainView()
        {
            m_pChain = static_cast<CDeviceChainView*>(RUNTIME_CLASS(CDeviceChainView)->CreateObject());
            m_pDoc->AddView(m_pChain);
            ASSERT_TRUE(m_pChain->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 400), m_pFrame, 0x7D01, nullptr));
            m_pChain->OnInitialUpdate();
            m_pChain->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            HeadlessPumpMessages();
        }

        CDeviceChainView* m_pChain = nullptr;  // deletes itself with its window
    };
}

TEST_F(DeviceChainOnACard, AnEffectInsertedThroughTheViewChangesWhatTheCardPlays)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    pSynth->SetLevel(0, 0.5f);
    pSynth->Release();
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    const int nBefore = PeakOfLastBuffer(8);
    ASSERT_GT(nBefore, 1000);

    // The device-chain view on the program's document, in the main window.
    ASSERT_NO_FATAL_FAILURE(MakeChainView());
    ASSERT_NE(nullptr, m_pChain->GetAddFxBar());
    ASSERT_TRUE(m_pChain->GetEffectPanels().empty());

    // Insert > Audio Effect > the test gain, from the empty space below the "Add FX" bar.
    int nGain = -1;
    ASSERT_NE(nullptr, GetAudioPlugInManager()->FindByClsid(CLSID_MvTestGain, &nGain));
    GetCommandHistory()->Clear();
    CPoint screen(60, m_pChain->GetAddFxBar()->GetRect().bottom + 20);
    m_pChain->ClientToScreen(&screen);
    // Ids for a track: Paste 1, MIDI effects from 2, instruments from 10002, effects from 20002.
    HeadlessQueueMenuChoice(20002 + static_cast<UINT>(nGain));
    m_pChain->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pChain->m_hWnd), MAKELPARAM(screen.x, screen.y));
    HeadlessPumpMessages();
    ASSERT_EQ(1u, m_pChain->GetEffectPanels().size());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));  // the gain starts at unity

    // "Quiet" (a quarter) through the panel's preset button: the presets sort "Loud", "Quiet",
    // "Unity".
    auto* pPanel = dynamic_cast<CDeviceChainControlGroup*>(m_pChain->GetEffectPanels()[0]);
    ASSERT_NE(nullptr, pPanel);
    ASSERT_NE(nullptr, pPanel->GetPresetMgr());
    const CPoint preset = pPanel->GetPresetButton()->GetRect().CenterPoint();
    ASSERT_EQ(pPanel->GetPresetButton(), m_pChain->ControlFromPoint(preset));
    HeadlessQueueMenuChoice(2);
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONDOWN, preset.x, preset.y, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONUP, preset.x, preset.y, 0));
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"Quiet"), static_cast<CNWToggleControl*>(pPanel->GetPresetButton())->GetCaption());
    const int nQuiet = PeakOfLastBuffer(8);
    EXPECT_NEAR(nBefore / 4, nQuiet, nBefore / 50 + 2);

    // P, through the program's document, steps the effect selected in the first device-chain
    // view (the track inspector's) to its next preset ("Unity": the level comes back); Shift+P
    // steps back to "Quiet".
    CDeviceChainView* pInspectorChain = m_pFrame->GetContainerInspBar().GetDeviceChainView();
    ASSERT_NE(nullptr, pInspectorChain);
    ASSERT_NE(m_pChain, pInspectorChain);
    ASSERT_TRUE(SUCCEEDED(pInspectorChain->RebuildPanels()));
    ASSERT_EQ(1u, pInspectorChain->GetEffectPanels().size());
    ASSERT_TRUE(pInspectorChain->SelectPanel(pInspectorChain->GetEffectPanels()[0]));
    Command(32945);
    HeadlessPumpMessages();
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
    Command(32911);
    HeadlessPumpMessages();
    EXPECT_EQ(nQuiet, PeakOfLastBuffer(8));

    // Expanded, the panel shows a slider per parameter (the gain has one): dragged to the left
    // it lowers the level further.
    if (!pPanel->IsExpanded())
        pPanel->OnControlClicked(pPanel->GetSettingsButton(), 0);
    ASSERT_TRUE(pPanel->IsExpanded());
    ASSERT_EQ(1u, pPanel->GetParamControls().size());
    CNWControl* pSlider = pPanel->GetParamControls()[0];
    ASSERT_TRUE(pSlider->IsVisible());
    const double dBefore = pSlider->GetValue();
    ASSERT_GT(dBefore, 0.0);  // the preset's gain, through the owner's parameter
    const CPoint from = pSlider->GetRect().CenterPoint();
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONDOWN, from.x, from.y, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_MOUSEMOVE, from.x - 60, from.y, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONUP, from.x - 60, from.y, 0));
    HeadlessPumpMessages();
    EXPECT_LT(pSlider->GetValue(), dBefore);
    const int nLowered = PeakOfLastBuffer(8);
    EXPECT_LT(nLowered, nQuiet * 3 / 4);

    // Y bypasses the selected effect (the level comes back) and Y again restores the sound.
    ASSERT_EQ(pPanel, m_pChain->GetSelectedPanel());
    EXPECT_EQ(1, m_pChain->OnEditCommand(32949));
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
    EXPECT_EQ(1, m_pChain->OnEditCommand(32949));
    EXPECT_EQ(nLowered, PeakOfLastBuffer(8));

    // Undo takes the insert back: the level returns.
    while (GetCommandHistory()->CanUndo())
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(0, pTrack->GetOutputBranch(0) != nullptr ? dynamic_cast<CChainHost*>(pTrack->GetOutputBranch(0))->GetChain()->GetEffectCount() : -1);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    EXPECT_EQ(nBefore, PeakOfLastBuffer(8));
}

// The bank and patch chosen with the instrument panel's button, as the view builds the panel for
// the active track, reach the instrument at the card as the bank select (controllers 0 and 32)
// and program change on the track's channel.
TEST_F(DeviceChainOnACard, ABankAndPatchChosenOnTheInstrumentPanelReachTheInstrument)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &pTrack));
    ASSERT_EQ(S_OK, pTrack->SetMidiChannel(2));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), TRUE, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
    EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    m_card.PlayIntoMemory(1 << 22);
    ASSERT_NO_FATAL_FAILURE(MakeChainView());
    auto* pPanel = dynamic_cast<CControlGroupSynth*>(m_pChain->GetInstrumentPanel());
    ASSERT_NE(nullptr, pPanel);
    CNWControl* pButton = pPanel->GetBankPatchButton();
    const CPoint pt = pButton->GetRect().CenterPoint();
    ASSERT_EQ(pButton, m_pChain->ControlFromPoint(pt));
    ITestPlugIn* pSynth = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pSynth);
    ASSERT_EQ(2, m_card.RunBuffers(2));
    const LONG lBefore = pSynth->Query(testplugins::kLiveMessages, 0);

    // Bank 1, patch 1 ("Grand"): id 2 + 1 x 128 + 1.
    HeadlessQueueMenuChoice(131);
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONDOWN, pt.x, pt.y, 0));
    ASSERT_TRUE(HeadlessMouseInputAt(m_pChain->m_hWnd, WM_LBUTTONUP, pt.x, pt.y, 0));
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"Ch3:1-Grand"), static_cast<CNWMultiBtn*>(pButton)->GetCaption());
    ASSERT_EQ(4, m_card.RunBuffers(4));
    ASSERT_EQ(lBefore + 3, pSynth->Query(testplugins::kLiveMessages, 0));
    EXPECT_EQ(0x0000B2, pSynth->Query(testplugins::kLiveMessageAt, lBefore));
    EXPECT_EQ(0x0120B2, pSynth->Query(testplugins::kLiveMessageAt, lBefore + 1));
    EXPECT_EQ(0x0001C2, pSynth->Query(testplugins::kLiveMessageAt, lBefore + 2));
    pSynth->Release();
}
