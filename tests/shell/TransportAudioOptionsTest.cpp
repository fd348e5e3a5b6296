// The audio options over the program's engine on a virtual card: of the ASIO model, "&ASIO..."
// reaches the chosen channel's driver for its control panel, and the dialog's close lets that
// driver go, so the device lists what the driver offers now; of the kernel-streaming model, a
// sample rate chosen in the dialog is the rate the card is opened at.

#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CAsioVirtualDriver.h"
#include "CVirtualSoundCard.h"
#include "CardEndpoint.h"
#include "COptionsAudioDlg.h"
#include "CTransport.h"
#include "ShellCommands.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    class CNames : public IEnumAudioDeviceCallback
    {
    public:
        void AddDevice(const GUID*, LPCWSTR pszName, unsigned, LPCWSTR, const DeviceProfile*) override
        {
            names.push_back(pszName);
        }
        std::vector<CString> names;
    };

    // The entry of a drop-down box that reads the text, or -1.
    int FindItem(HWND hBox, LPCWSTR pszText)
    {
        return static_cast<int>(::SendMessage(hBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(pszText)));
    }

    // The application with the ASIO model chosen, on a card with one stereo output "Desk".
    class ShellAsioOptions : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(enginetest::Endpoint(u"Desk"));
            InstallVirtualCard(kVirtualCardAsio, &m_card);
            GetAppConfig()->SetDriverType(kDriverAsio);
            GetAppConfig()->SetAsioOutput(u"");
            GetAppConfig()->SetAsioInput(u"");
            m_pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, m_pFrame);
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                Exit();
            }
            CAsioDevice::FreeDriverList();
            InstallVirtualCard(kVirtualCardAsio, nullptr);
            GetAppConfig()->SetDriverType(kDriverWdm);
            GetAppConfig()->SetAsioOutput(u"");
            GetAppConfig()->SetAsioInput(u"");
            ShellStartup::TearDown();
        }

        CVirtualSoundCard m_card;
        CMainFrame* m_pFrame = nullptr;
    };
}

TEST_F(ShellAsioOptions, TheAsioButtonOpensTheChannelsDriverPanelAndTheCloseListsTheDriverAgain)
{
    const LONG lPanels = CAsioVirtualDriver::GetControlPanelCalls();
    HWND hDialog = nullptr;
    BOOL bButtonShown = FALSE;
    LONG lPanelsWhileOpen = -1;
    SyntheticInput input;
    input.Do([&] {
        hDialog = ::FindWindow(nullptr, u"Audio Options");
        if (!hDialog)
            return;
        HWND hDevice = ::GetDlgItem(hDialog, COptionsAudioDlg::IDC_DEVICE);
        const int nItem = FindItem(hDevice, u"Desk - ASIO");
        if (nItem >= 0)
        {
            ::SendMessage(hDevice, CB_SETCURSEL, static_cast<WPARAM>(nItem), 0);
            ::SendMessage(hDialog, WM_COMMAND, MAKEWPARAM(COptionsAudioDlg::IDC_DEVICE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hDevice));
        }
        HWND hButton = ::GetDlgItem(hDialog, COptionsAudioDlg::IDC_ASIO);
        bButtonShown = ::IsWindowVisible(hButton) && ::IsWindowEnabled(hButton);
        // The panel adds a driver to the system; the device learns of it once the panel's
        // driver is let go.
        m_card.AddOutput(enginetest::Endpoint(u"Studio"));
        ::SendMessage(hButton, BM_CLICK, 0, 0);
        lPanelsWhileOpen = CAsioVirtualDriver::GetControlPanelCalls();
        ::PostMessage(hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    m_pFrame->SendMessage(WM_COMMAND, 32789, 0);  // Options > Audio...
    EXPECT_EQ(0, input.Stalls());
    ASSERT_NE(nullptr, hDialog);
    EXPECT_TRUE(bButtonShown);
    EXPECT_EQ(lPanels + 1, lPanelsWhileOpen);

    IAudioDevice* pAsio = GetTransport()->GetDevice(kDriverAsio);
    ASSERT_NE(nullptr, pAsio);
    CNames outputs;
    ASSERT_EQ(S_OK, pAsio->EnumDevices(&outputs, 0));
    EXPECT_EQ(std::vector<CString>({u"Desk Out 1", u"Studio Out 1"}), outputs.names);
}

namespace
{
    // The application on a virtual card whose output plays 44,100 and 48,000 Hz, installed as
    // the hardware of the kernel-streaming and the DirectSound models, the kernel-streaming
    // device open at 44,100 Hz.
    class ShellRateOptions : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            m_card.AddOutput(enginetest::Endpoint(u"Speakers", kRates44100And48000));
            m_card.AddInput(enginetest::Endpoint(u"Line In", kRates44100And48000));
            InstallVirtualCard(kVirtualCardWdm, &m_card);
            InstallVirtualCard(kVirtualCardDirectSound, &m_card);
            GetAppConfig()->SetDriverType(kDriverWdm);
            GetAppConfig()->SetSampleRate(44100);
            GetAppConfig()->SetDSoundOutput(u"");
            {
                CWDMAudio wdm(nullptr, GetAppConfig());
                ASSERT_EQ(S_OK, wdm.Initialize());
                ASSERT_EQ(S_OK, wdm.Profile());
            }
            ASSERT_NO_FATAL_FAILURE(StartApplication());
            if (!GetTransport()->IsDeviceOpen())
                GetTransport()->UpdateEngine();
            ASSERT_TRUE(GetTransport()->IsDeviceOpen());
        }

        void TearDown() override
        {
            if (m_pApp)
            {
                GetTransport()->Stop();
                Exit();
            }
            InstallVirtualCard(kVirtualCardWdm, nullptr);
            InstallVirtualCard(kVirtualCardDirectSound, nullptr);
            GetAppConfig()->SetDriverType(kDriverWdm);
            GetAppConfig()->SetSampleRate(44100);
            GetAppConfig()->SetDSoundOutput(u"");
            ShellStartup::TearDown();
        }

        // 16-bit stereo at 44,100 Hz (the third rate group) and at 48,000 Hz (the fourth).
        static constexpr DWORD kRates44100And48000 = 0x1100;
        CVirtualSoundCard m_card;
    };
}

// A rate chosen in Options > Audio as a user chooses it (the device, the radio button, OK) is
// the rate the card is opened at once the engine has rebuilt itself on the main window's
// refresh, and the rate the settings keep: on the kernel-streaming device and on the
// DirectSound device alike.
TEST_F(ShellRateOptions, TheRateChosenInTheDialogOpensTheCardAtIt)
{
    ASSERT_TRUE(m_card.IsOpen());
    ASSERT_EQ(44100u, m_card.GetFormat().rate);
    const struct
    {
        const char16_t* model;   // the end of the device's entry
        int driverType;
    } cases[] = {
        {u" - WDM", kDriverWdm},
        {u" - DirectSound", kDriverDirectSound},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.model));
        // From 44,100 Hz each time.
        GetAppConfig()->SetSampleRate(44100);
        GetTransport()->RequestReset();
        for (int i = 0; i < 5; ++i)
            m_pFrame->RunRefreshTick();
        ASSERT_EQ(44100u, m_card.GetFormat().rate);

        BOOL b48000Offered = FALSE;
        CString strDevice;
        SyntheticInput input;
        input.Do([&] {
            HWND hDialog = ::FindWindow(nullptr, u"Audio Options");
            ASSERT_NE(nullptr, hDialog);
            // The card's first entry of the model: "Speakers (0 in, 1 out) - WDM" and the like.
            HWND hDevice = ::GetDlgItem(hDialog, COptionsAudioDlg::IDC_DEVICE);
            int nItem = -1;
            const int nCount = static_cast<int>(::SendMessage(hDevice, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < nCount && nItem < 0; ++i)
            {
                WCHAR szText[256] = {};
                ::SendMessage(hDevice, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szText));
                const CString strText(szText);
                if (strText.Right(static_cast<int>(std::char_traits<char16_t>::length(c.model))) == c.model)
                {
                    nItem = i;
                    strDevice = strText;
                }
            }
            if (nItem < 0)
            {
                ::SendMessage(::GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0);
                return;
            }
            ::SendMessage(hDevice, CB_SETCURSEL, static_cast<WPARAM>(nItem), 0);
            ::SendMessage(hDialog, WM_COMMAND, MAKEWPARAM(COptionsAudioDlg::IDC_DEVICE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hDevice));
            HWND h48000 = ::GetDlgItem(hDialog, COptionsAudioDlg::kRateButtons[3]);
            b48000Offered = ::IsWindowEnabled(h48000);
            ::SendMessage(h48000, BM_CLICK, 0, 0);
            ::SendMessage(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
        });
        Command(32789);  // Options > Audio...
        EXPECT_EQ(0, input.Stalls());
        ASSERT_FALSE(strDevice.IsEmpty()) << "the card is listed";
        EXPECT_EQ(u'S', strDevice[0]) << "named by its output, whose name its input's does not share: " << ToUtf8(strDevice);
        EXPECT_TRUE(b48000Offered);
        // The main window's refresh rebuilds the engine every fifth tick.
        for (int i = 0; i < 5; ++i)
            m_pFrame->RunRefreshTick();
        EXPECT_EQ(c.driverType, GetAppConfig()->GetDriverType());
        EXPECT_TRUE(GetTransport()->IsDeviceOpen());
        EXPECT_TRUE(m_card.IsOpen());
        EXPECT_EQ(48000u, m_card.GetFormat().rate);
        EXPECT_EQ(48000, GetAppConfig()->GetSampleRate());
    }
}
