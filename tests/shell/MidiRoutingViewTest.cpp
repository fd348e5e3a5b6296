// The MIDI routing pane of the container inspector in the running program, driven through its
// controls with the mouse and the keyboard: the filter and transpose steps stay in range and mark
// the project modified, typed values too, the input and channel menus (also from the routing
// keys), the expander and the row it sizes, and, from a loopback MIDI port to the test synth,
// that the chosen input channel and the transpose change what the instrument receives.

#include "CBitmapDropDownCtrl.h"
#include "CContainerInspFrame.h"
#include "CMidiRoutingView.h"
#include "CMenu.h"
#include "CMidiSource.h"
#include "MidiBackends.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "CTrack.h"
#include "IBus.h"
#include "ISynthWrap.h"
#include "MenuApi.h"
#include "MidiLoopback.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    class ShellMidiRouting : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            MidiLoopback::Clear();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
            m_uKeys = MidiLoopback::AddInput(u"Keys", TRUE);
            Setting(u"MidiInPortCount", m_bTwoPorts ? u"2" : u"1");
            Setting(u"0", u"Keys");
            if (m_bTwoPorts)
            {
                m_uPads = MidiLoopback::AddInput(u"Pads", TRUE);
                Setting(u"1", u"Pads");
            }
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_NO_FATAL_FAILURE(StartApplication());
            ASSERT_TRUE(SUCCEEDED(
                CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"Synth", &m_pTrack)));
            ASSERT_EQ(S_OK, m_pModel->AddTrack(m_pTrack, nullptr));
            Activate(m_pTrack->GetId());
            CContainerInspFrame* pInsp = m_pFrame->GetContainerInspBar().GetInspFrame();
            ASSERT_NE(nullptr, pInsp);
            m_pView = dynamic_cast<CMidiRoutingView*>(pInsp->GetRowPane(CContainerInspFrame::kRoutingRow));
            ASSERT_NE(nullptr, m_pView);
            ASSERT_EQ(m_pTrack, m_pView->GetTrack());
            ASSERT_NE(nullptr, m_pView->GetTranspose());
            m_pDoc->SetModifiedFlag(FALSE);
        }

        // The container made active as the strips and lanes do it: the model, then the views told.
        void Activate(short nId)
        {
            ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(nId, TRUE, nullptr)));
            m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
            m_pFrame->UpdateInspectorLayout();
        }

        void TearDown() override
        {
            ShellCommands::TearDown();
            testplugins::RevokeTestPlugIns();
            MidiLoopback::Clear();
        }

        int RoutingRowHeight()
        {
            int cy = 0, cyMin = 0;
            m_pFrame->GetContainerInspBar().GetInspFrame()->GetSplitter().GetRowInfo(CContainerInspFrame::kRoutingRow,
                                                                                      cy, cyMin);
            return cy;
        }

        void Click(CPoint pt)
        {
            m_pView->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
            m_pView->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        }
        // A click on the spinner's up (right) or down (left) arrow; a spinner that is all text
        // (the transpose) is dragged right or left instead, one step a move.
        void Step(CNWSpinner* pSpinner, bool bUp, int nTimes = 1)
        {
            const CRect arrows = pSpinner->GetButtonArea();
            if (arrows.IsRectEmpty())
            {
                const CPoint pt = pSpinner->GetRect().CenterPoint();
                const int x = pt.x + (bUp ? 5 : -5);
                m_pView->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
                for (int i = 0; i < nTimes; ++i)
                    m_pView->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, pt.y));
                m_pView->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, pt.y));
                return;
            }
            const CPoint pt(bUp ? arrows.right - 2 : arrows.left + 2, arrows.CenterPoint().y);
            for (int i = 0; i < nTimes; ++i)
                Click(pt);
        }
        // A double click on the control's text, the keys typed into the editor it opens.
        void TypeInto(CNWControl* pControl, const char* pszText)
        {
            const CPoint pt(pControl->GetRect().left + 3, pControl->GetRect().CenterPoint().y);
            SyntheticInput input;
            input.PressWith(VK_CONTROL, 'A').Type(pszText).Press(VK_RETURN);
            m_pView->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
            m_pView->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
            m_pView->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
            m_pView->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        }
        // The release on a drop-down opens its menu; the choice is queued before.
        void Choose(CNWControl* pButton, UINT nChoice)
        {
            HeadlessQueueMenuChoice(nChoice);
            Click(pButton->GetRect().CenterPoint());
        }
        short Low(bool bKeys)
        {
            short lo = 0, hi = 0;
            bKeys ? m_pTrack->GetKeyFilter(&lo, &hi) : m_pTrack->GetVelocityFilter(&lo, &hi);
            return lo;
        }
        short High(bool bKeys)
        {
            short lo = 0, hi = 0;
            bKeys ? m_pTrack->GetKeyFilter(&lo, &hi) : m_pTrack->GetVelocityFilter(&lo, &hi);
            return hi;
        }
        // The live messages the synth received since the last call.
        std::vector<DWORD> Played()
        {
            EXPECT_TRUE(SUCCEEDED(m_pTrack->ProcessLiveInput()));
            std::vector<DWORD> out;
            ITestPlugIn* pTest = testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
            if (pTest == nullptr)
                return out;
            const LONG lCount = pTest->Query(testplugins::kLiveMessages, 0);
            for (; m_lSeen < lCount; ++m_lSeen)
                out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, m_lSeen)));
            pTest->Release();
            return out;
        }

        bool m_bTwoPorts = false;
        UINT m_uKeys = 0;
        UINT m_uPads = 0;
        CTrack* m_pTrack = nullptr;
        CMidiRoutingView* m_pView = nullptr;
        LONG m_lSeen = 0;
    };

    // Two input ports, "Keys" and "Pads": the second port's block of menu ids follows the first.
    class ShellMidiRoutingTwoPorts : public ShellMidiRouting
    {
    protected:
        ShellMidiRoutingTwoPorts() { m_bTwoPorts = true; }
    };

    DWORD NoteOn(int nChannel, int nKey, int nVelocity)
    {
        return static_cast<DWORD>(0x90 | nChannel) | (static_cast<DWORD>(nKey) << 8) |
               (static_cast<DWORD>(nVelocity) << 16);
    }
}

TEST_F(ShellMidiRouting, StepsStayInRangeNeverCrossAndMarkTheProjectModified)
{
    ASSERT_EQ(CMidiRoutingView::kExpandedHeight, m_pView->GetHeight());
    EXPECT_EQ(CMidiRoutingView::kExpandedHeight, RoutingRowHeight());
    struct Case
    {
        const char* what;
        short keyLo, keyHi, velLo, velHi, transpose;
        CNWSpinner* (CMidiRoutingView::*control)() const;
        bool bUp;
        int nClicks;
        short keyLoAfter, keyHiAfter, velLoAfter, velHiAfter, transposeAfter;
    };
    const Case cases[] = {
        {"velocity low up", 0, 127, 10, 12, 0, &CMidiRoutingView::GetVelocityLow, true, 1, 0, 127, 11, 12, 0},
        {"velocity low stops at high", 0, 127, 10, 12, 0, &CMidiRoutingView::GetVelocityLow, true, 5, 0, 127, 12, 12, 0},
        {"velocity low stops at 0", 0, 127, 1, 12, 0, &CMidiRoutingView::GetVelocityLow, false, 3, 0, 127, 0, 12, 0},
        {"velocity high stops at low", 0, 127, 10, 12, 0, &CMidiRoutingView::GetVelocityHigh, false, 5, 0, 127, 10, 10, 0},
        {"velocity high stops at 127", 0, 127, 10, 126, 0, &CMidiRoutingView::GetVelocityHigh, true, 3, 0, 127, 10, 127, 0},
        {"note low up", 60, 64, 0, 127, 0, &CMidiRoutingView::GetNoteLow, true, 1, 61, 64, 0, 127, 0},
        {"note low stops at high", 60, 62, 0, 127, 0, &CMidiRoutingView::GetNoteLow, true, 5, 62, 62, 0, 127, 0},
        {"note high stops at low", 60, 62, 0, 127, 0, &CMidiRoutingView::GetNoteHigh, false, 5, 60, 60, 0, 127, 0},
        {"note high stops at 127", 0, 126, 0, 127, 0, &CMidiRoutingView::GetNoteHigh, true, 3, 0, 127, 0, 127, 0},
        {"transpose stops at 127", 0, 127, 0, 127, 126, &CMidiRoutingView::GetTranspose, true, 3, 0, 127, 0, 127, 127},
        {"transpose stops at -127", 0, 127, 0, 127, -126, &CMidiRoutingView::GetTranspose, false, 3, 0, 127, 0, 127,
         -127},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, m_pTrack->SetKeyFilter(c.keyLo, c.keyHi));
        ASSERT_EQ(S_OK, m_pTrack->SetVelocityFilter(c.velLo, c.velHi));
        ASSERT_EQ(S_OK, m_pTrack->SetInputTranspose(c.transpose));
        m_pDoc->SetModifiedFlag(FALSE);
        Step((m_pView->*c.control)(), c.bUp, c.nClicks);
        EXPECT_EQ(c.keyLoAfter, Low(true)) << c.what;
        EXPECT_EQ(c.keyHiAfter, High(true)) << c.what;
        EXPECT_EQ(c.velLoAfter, Low(false)) << c.what;
        EXPECT_EQ(c.velHiAfter, High(false)) << c.what;
        EXPECT_EQ(c.transposeAfter, m_pTrack->GetInputTranspose()) << c.what;
        EXPECT_TRUE(m_pDoc->IsModified()) << c.what;
    }
    // The transpose's text and bar follow: full at +127, empty at -127.
    EXPECT_EQ(CString(u"Transpose: -127"), m_pView->GetTranspose()->GetName());
    EXPECT_DOUBLE_EQ(0.0, m_pView->GetTranspose()->m_dLevelFraction);
    Step(m_pView->GetTranspose(), true, 254);
    EXPECT_EQ(CString(u"Transpose: 127"), m_pView->GetTranspose()->GetName());
    EXPECT_DOUBLE_EQ(1.0, m_pView->GetTranspose()->m_dLevelFraction);
    EXPECT_EQ(CString(u"127"), m_pView->GetVelocityHigh()->GetName());
}

// A value typed in place is saved with the project like a stepped one, so it marks the project
// modified (a close would otherwise lose it unasked).
TEST_F(ShellMidiRouting, TypedValuesReachTheTrackAndMarkTheProjectModified)
{
    TypeInto(m_pView->GetVelocityLow(), "90");
    EXPECT_EQ(90, Low(false));
    EXPECT_EQ(CString(u"90"), m_pView->GetVelocityLow()->GetName());
    EXPECT_TRUE(m_pDoc->IsModified());

    m_pDoc->SetModifiedFlag(FALSE);
    TypeInto(m_pView->GetTranspose(), "-5");
    EXPECT_EQ(-5, m_pTrack->GetInputTranspose());
    EXPECT_TRUE(m_pDoc->IsModified());
}

TEST_F(ShellMidiRouting, TheInputMenuSetsThePortAndChannelAndTheRoutingKeysOpenTheMenus)
{
    // The first port's name as the MIDI source gives it.
    WCHAR szPort[33] = {};
    ASSERT_NE(nullptr, GetTransport()->GetMidiSource());
    ASSERT_EQ(S_OK, GetTransport()->GetMidiSource()->GetPortName(0, szPort, 33));
    const CString port(szPort);
    ASSERT_NE(-1, port.Find(u"Keys"));
    struct Case
    {
        UINT nChoice;
        DWORD dwPort, dwChannel;
        CString text;
    };
    const Case cases[] = {
        {1, 0xFFFFFFFE, 0, u"No Ports"},
        {2, 0xFFFFFFFF, 0xFFFF, u"All Ports - Omni"},
        {18, 0xFFFFFFFF, 15, u"All Ports - MIDI Channel 16"},
        {100, 0, 0xFFFF, port + u" - Omni"},
        {116, 0, 15, port + u" - MIDI Channel 16"},
    };
    for (const Case& c : cases)
    {
        Choose(m_pView->GetInputButton(), c.nChoice);
        DWORD dwPort = 0, dwChannel = 0;
        ASSERT_EQ(S_OK, m_pTrack->GetMidiInput(&dwPort, &dwChannel));
        EXPECT_EQ(c.dwPort, dwPort) << c.nChoice;
        EXPECT_EQ(c.dwChannel, dwChannel) << c.nChoice;
        EXPECT_EQ(c.text, m_pView->GetInputButton()->GetName()) << c.nChoice;
    }
    // The menu: "No Ports", "All Ports" and one block per port, the current choice checked.
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(1, m_pView->FillInputMenu(&menu));
    ASSERT_EQ(3, menu.GetMenuItemCount());
    CMenu* pKeys = menu.GetSubMenu(2);
    ASSERT_NE(nullptr, pKeys);
    ASSERT_EQ(17, pKeys->GetMenuItemCount());
    EXPECT_EQ(100u, pKeys->GetMenuItemID(0));
    EXPECT_EQ(116u, pKeys->GetMenuItemID(16));
    EXPECT_NE(0u, pKeys->GetMenuState(116, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, menu.GetMenuState(1, MF_BYCOMMAND) & MF_CHECKED);
    // An id past the ports' blocks and a dismissed menu change nothing.
    Choose(m_pView->GetInputButton(), 117);
    Choose(m_pView->GetInputButton(), 0);
    DWORD dwPort = 0, dwChannel = 0;
    ASSERT_EQ(S_OK, m_pTrack->GetMidiInput(&dwPort, &dwChannel));
    EXPECT_EQ(0u, dwPort);
    EXPECT_EQ(15u, dwChannel);

    // Shift+O opens the input menu, Shift+C the channel menu.
    HeadlessQueueMenuChoice(2);
    Command(CMidiRoutingView::kCmdInputMenu);
    ASSERT_EQ(S_OK, m_pTrack->GetMidiInput(&dwPort, &dwChannel));
    EXPECT_EQ(0xFFFFFFFFu, dwPort);
    HeadlessQueueMenuChoice(5);
    Command(CMidiRoutingView::kCmdChannelMenu);
    EXPECT_EQ(3, m_pTrack->GetMidiChannel());
    EXPECT_EQ(E_FAIL, m_pView->OnRoutingCommand(32911));
}

TEST_F(ShellMidiRouting, TheChannelMenuStoresTheChannelAndMarksTheProjectModified)
{
    Choose(m_pView->GetChannelButton(), 17);
    EXPECT_EQ(15, m_pTrack->GetMidiChannel());
    EXPECT_EQ(CString(u"Send to: Chan 16"), m_pView->GetChannelButton()->GetName());
    EXPECT_TRUE(m_pDoc->IsModified());
    Choose(m_pView->GetChannelButton(), 1);
    EXPECT_EQ(-1, m_pTrack->GetMidiChannel());
    EXPECT_EQ(CString(u"Send to: -None-"), m_pView->GetChannelButton()->GetName());
}

TEST_F(ShellMidiRouting, TheExpanderCollapsesTheRowAndTheSettingKeepsIt)
{
    Click(m_pView->GetExpander()->GetRect().CenterPoint());
    EXPECT_EQ(CMidiRoutingView::kCollapsedHeight, m_pView->GetHeight());
    EXPECT_EQ(0, GetAppConfig()->GetMidiRoutingViewIsOpen());
    EXPECT_EQ(CMidiRoutingView::kCollapsedHeight, RoutingRowHeight());
    EXPECT_TRUE(m_pView->GetExpander()->IsVisible());
    EXPECT_FALSE(m_pView->GetTranspose()->IsVisible());
    EXPECT_FALSE(m_pView->GetInputButton()->IsVisible());

    // A rebuild (another active track and back) keeps it collapsed.
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pAux));
    Activate(pAux->GetId());
    EXPECT_EQ(nullptr, m_pView->GetTrack());
    EXPECT_EQ(0, m_pView->GetIdealHeight());
    Activate(m_pTrack->GetId());
    EXPECT_EQ(CMidiRoutingView::kCollapsedHeight, m_pView->GetIdealHeight());

    Click(m_pView->GetExpander()->GetRect().CenterPoint());
    EXPECT_EQ(CMidiRoutingView::kExpandedHeight, m_pView->GetHeight());
    EXPECT_EQ(1, GetAppConfig()->GetMidiRoutingViewIsOpen());
    EXPECT_EQ(CMidiRoutingView::kExpandedHeight, RoutingRowHeight());
    EXPECT_TRUE(m_pView->GetTranspose()->IsVisible());
}

// From the loopback port to the test synth: the input channel chosen in the menu decides which
// notes reach the instrument, and a transpose step moves them.
TEST_F(ShellMidiRouting, TheChosenChannelAndTheTransposeChangeWhatTheInstrumentReceives)
{
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    Choose(m_pView->GetInputButton(), CMidiRoutingView::kIdFirstPort + 2);  // "Keys", channel 2
    Played();

    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, NoteOn(0, 60, 100), 0));
    EXPECT_TRUE(Played().empty()) << "channel 1 is filtered out";
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, NoteOn(1, 60, 100), 0));
    std::vector<DWORD> played = Played();
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ(60u, (played[0] >> 8) & 0x7F);

    Step(m_pView->GetTranspose(), true, 2);
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, NoteOn(1, 64, 100), 0));
    played = Played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(66u, (played.back() >> 8) & 0x7F);
}

TEST_F(ShellMidiRouting, TooltipsNameEachControlsSetting)
{
    ASSERT_EQ(S_OK, m_pTrack->SetVelocityFilter(5, 90));
    ASSERT_EQ(S_OK, m_pTrack->SetInputTranspose(-3));
    ASSERT_NE(nullptr, m_pView->GetToolTipCtrl());
    auto tip = [this](CNWControl* pControl) {
        NMTTDISPINFO info{};
        info.hdr.code = TTN_GETDISPINFO;
        EXPECT_TRUE(m_pView->OnToolTipNeedText(static_cast<UINT>(pControl->GetId()), &info.hdr));
        return CString(info.lpszText != nullptr ? info.lpszText : info.szText);
    };
    struct Case
    {
        CNWControl* pControl;
        CString expected;
    };
    const Case cases[] = {
        {m_pView->GetTranspose(), u"Transpose Amount: -3"},
        {m_pView->GetVelocityLow(), u"Velocity Filter: 5 - 90"},
        {m_pView->GetVelocityHigh(), u"Velocity Filter: 5 - 90"},
        {m_pView->GetChannelButton(), u"Select Channel for Multi-timbral Instrument [Shift+C]"},
        {m_pView->GetExpander(), u"Hide Input Controls"},
        {m_pView->GetInputButton(),
         u"MIDI Input Port and Channel Filter [Shift+O].\nCurrent setting: " + m_pView->GetInputButton()->GetName()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, tip(c.pControl)) << c.pControl->GetId();
    const CString notes = tip(m_pView->GetNoteLow());
    EXPECT_EQ(0, notes.Find(u"Note Filter: "));
    EXPECT_NE(-1, notes.Find(u" - "));
}

// The second port's block starts at 100 + 17: its Omni and channel ids choose that port, the
// menu lists its block with the choice checked there only, an id past the last block changes
// nothing, and a note from the chosen port reaches the synth while one from the other does not.
TEST_F(ShellMidiRoutingTwoPorts, TheSecondPortsBlockOfIdsChoosesThatPort)
{
    ASSERT_EQ(2, GetTransport()->GetMidiInput()->GetPortCount());
    WCHAR szKeys[33] = {};
    WCHAR szPads[33] = {};
    ASSERT_EQ(S_OK, GetTransport()->GetMidiSource()->GetPortName(0, szKeys, 33));
    ASSERT_EQ(S_OK, GetTransport()->GetMidiSource()->GetPortName(1, szPads, 33));
    const CString keys(szKeys);
    const CString pads(szPads);
    ASSERT_NE(-1, pads.Find(u"Pads"));
    struct Case
    {
        UINT nChoice;
        DWORD dwPort, dwChannel;
        CString text;
    };
    const Case cases[] = {
        {117, 1, 0xFFFF, pads + u" - Omni"},
        {118, 1, 0, pads + u" - MIDI Channel 1"},
        {116, 0, 15, keys + u" - MIDI Channel 16"},
        {133, 1, 15, pads + u" - MIDI Channel 16"},
        {134, 1, 15, pads + u" - MIDI Channel 16"},   // past the last block: unchanged
    };
    for (const Case& c : cases)
    {
        Choose(m_pView->GetInputButton(), c.nChoice);
        DWORD dwPort = 0, dwChannel = 0;
        ASSERT_EQ(S_OK, m_pTrack->GetMidiInput(&dwPort, &dwChannel));
        EXPECT_EQ(c.dwPort, dwPort) << c.nChoice;
        EXPECT_EQ(c.dwChannel, dwChannel) << c.nChoice;
        EXPECT_EQ(c.text, m_pView->GetInputButton()->GetName()) << c.nChoice;
    }

    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    EXPECT_EQ(2, m_pView->FillInputMenu(&menu));
    ASSERT_EQ(4, menu.GetMenuItemCount());
    CMenu* pKeys = menu.GetSubMenu(2);
    CMenu* pPads = menu.GetSubMenu(3);
    ASSERT_NE(nullptr, pKeys);
    ASSERT_NE(nullptr, pPads);
    EXPECT_EQ(116u, pKeys->GetMenuItemID(16));
    ASSERT_EQ(17, pPads->GetMenuItemCount());
    EXPECT_EQ(117u, pPads->GetMenuItemID(0));
    EXPECT_EQ(133u, pPads->GetMenuItemID(16));
    EXPECT_NE(0u, pPads->GetMenuState(133, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(0u, pKeys->GetMenuState(116, MF_BYCOMMAND) & MF_CHECKED);

    // "Pads", Omni: its notes reach the instrument, the first port's do not.
    ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
    Choose(m_pView->GetInputButton(), 117);
    Played();
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uKeys, NoteOn(0, 60, 100), 0));
    EXPECT_TRUE(Played().empty()) << "the first port is filtered out";
    ASSERT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_uPads, NoteOn(3, 62, 100), 0));
    const std::vector<DWORD> played = Played();
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ(62u, (played[0] >> 8) & 0x7F);
}
