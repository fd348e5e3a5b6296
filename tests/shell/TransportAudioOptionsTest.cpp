// The audio options over the program's engine on a virtual card of the ASIO model: "&ASIO..."
// reaches the chosen channel's driver for its control panel, and the dialog's close lets that
// driver go, so the device lists what the driver offers now.

#include "CAppConfig.h"
#include "CAsioDevice.h"
#include "CAsioVirtualDriver.h"
#include "CVirtualSoundCard.h"
#include "CardEndpoint.h"
#include "COptionsAudioDlg.h"
#include "CTransport.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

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

        static int FindItem(HWND hBox, LPCWSTR pszText)
        {
            return static_cast<int>(::SendMessage(hBox, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(pszText)));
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
