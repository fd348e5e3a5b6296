// The MIDI devices dialog over in-process MIDI ports, in the started application: the lists it
// fills, the keys and buttons that add, remove and move ports, OK opening the list in its order
// and storing the settings, a device that fails to open keeping the dialog and the old ports,
// and the dialog at start-up when no input is open.

#include "CAppConfig.h"
#include "CMidiPortWarnDlg.h"
#include "CMidiSource.h"
#include "CMidiSyncGen.h"
#include "CTransport.h"
#include "DialogLabels.h"
#include "Headless.h"
#include "MidiBackends.h"
#include "MidiLoopback.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
    class MidiDevicesDialog : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            MidiLoopback::Clear();
            ASSERT_EQ(MMSYSERR_NOERROR, MidiSetBackends(MIDI_BACKEND_LOOPBACK));
            m_uKeys = MidiLoopback::AddInput(u"Keys", TRUE);
            m_uPads = MidiLoopback::AddInput(u"Pads", TRUE);
            m_uDrums = MidiLoopback::AddInput(u"Drums", TRUE);
            MidiLoopback::AddOutput(u"Sync out", TRUE);
            MidiLoopback::AddOutput(u"Soft synth", FALSE);
        }

        void TearDown() override
        {
            ShellStartup::TearDown();
            MidiLoopback::Clear();
        }

        // Starts with Keys and Pads open and a stored sync output that no longer exists.
        void StartWithTwoPorts()
        {
            Setting(u"MidiInPortCount", u"2");
            Setting(u"0", u"Keys");
            Setting(u"1", u"Pads");
            Setting(u"MidiSyncOutputPort", u"5");
            Setting(u"SendMidiSPP", u"0");
            ASSERT_TRUE(Start(u""));
            ASSERT_NE(nullptr, GetTransport()->GetMidiSource());
            ASSERT_EQ(Texts({u"Keys", u"Pads"}), OpenPortNames());
        }

        static std::vector<std::string> OpenPortNames()
        {
            std::vector<std::string> names;
            CMidiSource* pSource = GetTransport()->GetMidiSource();
            for (int i = 0; pSource && i < pSource->GetPortCount(); ++i)
            {
                CString strName;
                CMidiSource::GetDeviceName(pSource->GetPortDeviceId(i), &strName);
                names.push_back(Utf8(strName));
            }
            return names;
        }

        // Texts as UTF-8, so failures read.
        static std::vector<std::string> Texts(std::initializer_list<const char16_t*> texts)
        {
            std::vector<std::string> out;
            for (const char16_t* p : texts)
                out.push_back(Utf8(CString(p)));
            return out;
        }

        static std::string Utf8(const CString& str)
        {
            std::string out;
            for (int i = 0; i < str.GetLength(); ++i)
                out += static_cast<char>(str[i] < 0x80 ? str[i] : '?');
            return out;
        }

        static std::vector<std::string> Items(HWND hList, UINT uCountMsg = LB_GETCOUNT, UINT uTextMsg = LB_GETTEXT)
        {
            std::vector<std::string> items;
            const int nCount = static_cast<int>(::SendMessage(hList, uCountMsg, 0, 0));
            for (int i = 0; i < nCount; ++i)
            {
                WCHAR text[128] = {};
                ::SendMessage(hList, uTextMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                items.push_back(Utf8(CString(text)));
            }
            return items;
        }

        static void Select(HWND hList, int nIndex)
        {
            ::SetFocus(hList);
            ::SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
        }

        UINT m_uKeys = 0, m_uPads = 0, m_uDrums = 0;
    };
}

TEST_F(MidiDevicesDialog, KeysAndButtonsArrangeThePortsAndOKOpensThemInOrder)
{
    StartWithTwoPorts();
    CMidiPortWarnDlg dlg;
    auto item = [&dlg](UINT nId) { return ::GetDlgItem(dlg.m_hWnd, nId); };
    SyntheticInput input;
    input.Do([&] {
        EXPECT_EQ(Texts({u"Port 1 (Keys)", u"Port 2 (Pads)"}), Items(item(CMidiPortsDlg::IDC_ACTIVE)));
        EXPECT_EQ(Texts({u"Drums"}), Items(item(CMidiPortsDlg::IDC_AVAILABLE)));
        // Only hardware outputs are offered; the stored one is gone, so "- None -" is chosen.
        HWND hSync = item(CMidiPortWarnDlg::IDC_SYNC_OUTPUT);
        EXPECT_EQ(Texts({u"- None -", u"Sync out"}), Items(hSync, CB_GETCOUNT, CB_GETLBTEXT));
        EXPECT_EQ(0, ::SendMessage(hSync, CB_GETCURSEL, 0, 0));
        // On screen: the output box one line high, the check boxes of "MIDI Sync Output" (its
        // frame is made after them) and the start-up check box below the box all drawn.
        HeadlessPumpMessages();
        const std::string png = PicturePath("MidiDevices");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(dlg.m_hWnd, png.c_str()));
        RECT rcSync;
        ::GetWindowRect(hSync, &rcSync);
        EXPECT_LE(rcSync.bottom - rcSync.top, ::SendMessage(hSync, CB_GETITEMHEIGHT, 0, 0) + 8);
        for (UINT nId : {CMidiPortWarnDlg::IDC_SEND_SPP, CMidiPortWarnDlg::IDC_START_NEVER_CONTINUE, CMidiPortWarnDlg::IDC_SHOW_AT_STARTUP})
        {
            HWND hCheck = item(nId);
            RECT rc;
            ::GetClientRect(hCheck, &rc);
            std::vector<COLORREF> seen;
            for (int y = rc.top; y < rc.bottom; ++y)
                for (int x = rc.left; x < rc.right; ++x)
                    if (COLORREF c = HeadlessGetPixel(hCheck, x, y); std::find(seen.begin(), seen.end(), c) == seen.end())
                        seen.push_back(c);
            EXPECT_GE(seen.size(), 3u) << nId;
        }
        // Every label reads whole: none is cut off by its control or the frame around it.
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(dlg.m_hWnd));
        // The first entry does not move up.
        Select(item(CMidiPortsDlg::IDC_ACTIVE), 0);
    });
    input.After(10).Press('U');
    // Insert in the available list adds Drums at the end.
    input.After(10).Do([&] {
        EXPECT_EQ(Texts({u"Port 1 (Keys)", u"Port 2 (Pads)"}), Items(item(CMidiPortsDlg::IDC_ACTIVE)));
        Select(item(CMidiPortsDlg::IDC_AVAILABLE), 0);
    });
    input.After(10).Press(VK_INSERT);
    input.After(10).Do([&] {
        EXPECT_EQ(Texts({u"Port 1 (Keys)", u"Port 2 (Pads)", u"Port 3 (Drums)"}), Items(item(CMidiPortsDlg::IDC_ACTIVE)));
        EXPECT_TRUE(Items(item(CMidiPortsDlg::IDC_AVAILABLE)).empty());
        // Delete removes the second: the third is renumbered.
        Select(item(CMidiPortsDlg::IDC_ACTIVE), 1);
    });
    input.After(10).Press(VK_DELETE);
    input.After(10).Do([&] {
        EXPECT_EQ(Texts({u"Port 1 (Keys)", u"Port 2 (Drums)"}), Items(item(CMidiPortsDlg::IDC_ACTIVE)));
        EXPECT_EQ(Texts({u"Pads"}), Items(item(CMidiPortsDlg::IDC_AVAILABLE)));
        Select(item(CMidiPortsDlg::IDC_ACTIVE), 1);
    });
    input.After(10).Press('U');
    input.After(10).Do([&] {
        HWND hActive = item(CMidiPortsDlg::IDC_ACTIVE);
        EXPECT_EQ(Texts({u"Port 1 (Drums)", u"Port 2 (Keys)"}), Items(hActive));
        EXPECT_EQ(0, ::SendMessage(hActive, LB_GETCURSEL, 0, 0));
        // The last entry does not move down.
        ::SendMessage(hActive, LB_SETCURSEL, 1, 0);
        ::SendMessage(dlg.m_hWnd, WM_COMMAND, CMidiPortsDlg::IDC_MOVE_DOWN, 0);
        EXPECT_EQ(Texts({u"Port 1 (Drums)", u"Port 2 (Keys)"}), Items(hActive));
        ::SendMessage(item(CMidiPortWarnDlg::IDC_SYNC_OUTPUT), CB_SETCURSEL, 1, 0);
        ::SendMessage(item(CMidiPortWarnDlg::IDC_SEND_SPP), BM_CLICK, 0, 0);
        ::SendMessage(item(IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(Texts({u"Drums", u"Keys"}), OpenPortNames());
    EXPECT_EQ(CString(u"Drums"), IniValue(u"0"));
    EXPECT_EQ(CString(u"Keys"), IniValue(u"1"));
    CAppConfig* pConfig = GetAppConfig();
    CString strSync;
    BOOL bIsPort = FALSE;
    EXPECT_TRUE(SUCCEEDED(CMidiSyncGen::GetMidiOutDeviceName(static_cast<UINT>(pConfig->GetMidiSyncOutputPort()), &strSync, &bIsPort)));
    EXPECT_EQ("Sync out", Utf8(strSync));
    EXPECT_EQ(1, pConfig->GetSendMidiSPP());
    EXPECT_EQ(0, pConfig->GetMidiNoDeviceWarn());
    // The engine's threads read the input's clock: they end before it goes.
    Exit();
}

TEST_F(MidiDevicesDialog, ADeviceThatFailsKeepsTheDialogTheOldPortsAndTheOldSettings)
{
    StartWithTwoPorts();
    CMidiPortWarnDlg dlg;
    SyntheticInput input;
    CString strMessage;
    std::vector<std::string> afterFailure;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        Select(::GetDlgItem(h, CMidiPortsDlg::IDC_AVAILABLE), 0);
        ::SendMessage(h, WM_COMMAND, CMidiPortsDlg::IDC_ADD, 0);
        ::SendDlgItemMessage(h, CMidiPortWarnDlg::IDC_SEND_SPP, BM_CLICK, 0, 0);
        // Drums goes away before OK.
        MidiLoopback::RemoveInput(m_uDrums);
        ::SendDlgItemMessage(h, IDOK, BM_CLICK, 0, 0);
        strMessage = shelltest::LastMessageBoxText();
        afterFailure = OpenPortNames();
        EXPECT_TRUE(::IsWindow(h));
        ::SendDlgItemMessage(h, IDCANCEL, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(CString(u"There was an error opening the MIDI device \"Port 3 (Drums)\". Please fix the problem and try again."),
              strMessage);
    EXPECT_EQ(Texts({u"Keys", u"Pads"}), afterFailure);
    EXPECT_EQ(Texts({u"Keys", u"Pads"}), OpenPortNames());
    EXPECT_EQ(0, GetAppConfig()->GetSendMidiSPP());
    EXPECT_EQ(CString(u"2"), IniValue(u"MidiInPortCount"));
    Exit();
}

TEST_F(MidiDevicesDialog, ItShowsWhenNoInputIsOpenAndForOptionsMidiDevices)
{
    ASSERT_TRUE(Start(u""));
    CMidiSource* pSource = GetTransport()->GetMidiSource();
    ASSERT_NE(nullptr, pSource);
    ASSERT_EQ(0, pSource->GetPortCount());
    // The start-up check, as a first start without inputs runs it with the switch on.
    GetAppConfig()->SetMidiNoDeviceWarn(1);
    int nShown = 0;
    SyntheticInput input;
    input.Do([&] {
        HWND h = ::FindWindow(nullptr, u"MIDI Devices");
        ASSERT_NE(nullptr, h);
        ++nShown;
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, CMidiPortWarnDlg::IDC_SHOW_AT_STARTUP));
        // Nothing active: every input is available (in the order of their device ids).
        std::vector<std::string> available = Items(::GetDlgItem(h, CMidiPortsDlg::IDC_AVAILABLE));
        std::sort(available.begin(), available.end());
        EXPECT_EQ(Texts({u"Drums", u"Keys", u"Pads"}), available);
        ::SendDlgItemMessage(h, CMidiPortWarnDlg::IDC_SHOW_AT_STARTUP, BM_CLICK, 0, 0);
        ::SendDlgItemMessage(h, IDOK, BM_CLICK, 0, 0);
    });
    pSource->CheckPortsAtStartup();
    EXPECT_EQ(1, nShown);
    EXPECT_EQ(0, GetAppConfig()->GetMidiNoDeviceWarn());

    // Options > MIDI Devices shows it with the switch as stored; Cancel keeps everything.
    input.Do([&] {
        HWND h = ::FindWindow(nullptr, u"MIDI Devices");
        ASSERT_NE(nullptr, h);
        ++nShown;
        EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(h, CMidiPortWarnDlg::IDC_SHOW_AT_STARTUP));
        ::SendDlgItemMessage(h, CMidiPortWarnDlg::IDC_SHOW_AT_STARTUP, BM_CLICK, 0, 0);
        ::SendDlgItemMessage(h, IDCANCEL, BM_CLICK, 0, 0);
    });
    ASSERT_NE(nullptr, m_pApp->m_pMainWnd);
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32786, 0);
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(2, nShown);
    EXPECT_EQ(0, GetAppConfig()->GetMidiNoDeviceWarn());
    Exit();
}
