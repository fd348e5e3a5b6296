#pragma once

// The application started with an open document, for tests that send menu commands to the main
// window and read the state the menus would show.

#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "CardEndpoint.h"
#include "ShellTestApp.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

namespace shelltest
{
    class ShellCommands : public ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            StartApplication();
        }

        // Starts the application and finds its main window, document and model.
        void StartApplication()
        {
            m_pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, m_pFrame);
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            m_pModel = m_pDoc->GetMidiDoc();
            ASSERT_NE(nullptr, m_pModel);
        }

        // Starts the application on the card, a virtual card of the kernel-streaming model given
        // one output ("Speakers", 44,100 Hz stereo 16-bit) and one input ("Line In"), profiled,
        // its device opened; the input is chosen for recording when asked. The card stays
        // installed until the test takes it away.
        void StartOnCard(CVirtualSoundCard& card, bool bRecordFromInput)
        {
            card.SetClock(CVirtualSoundCard::kOnDemand);
            card.AddOutput(enginetest::Endpoint(u"Speakers"));
            card.AddInput(enginetest::Endpoint(u"Line In"));
            InstallVirtualCard(kVirtualCardWdm, &card);
            GetAppConfig()->SetDriverType(kDriverWdm);
            if (bRecordFromInput)
                GetAppConfig()->SetWDMInput(u"Line In");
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

        void Command(UINT nId) { m_pFrame->SendMessage(WM_COMMAND, nId, 0); }

        // What an update handler set: enabled, the check mark (-1 when it set none), the text.
        struct CState : CCmdUI
        {
            BOOL bEnabled = TRUE;
            int nCheck = -1;
            CString strText;
            void Enable(BOOL bOn) override { bEnabled = bOn; }
            void SetCheck(int nCheckState) override { nCheck = nCheckState; }
            void SetText(LPCTSTR lpszText) override { strText = lpszText; }
        };

        // The command's update state as the menu asks for it, through the main window's routing
        // or straight from another target.
        CState Update(UINT nId) { return UpdateFrom(m_pFrame, nId); }
        CState UpdateFrom(CCmdTarget* pTarget, UINT nId)
        {
            CState state;
            state.m_nID = nId;
            EXPECT_TRUE(pTarget->OnCmdMsg(nId, CN_UPDATE_COMMAND_UI, &state, nullptr)) << nId;
            return state;
        }

        CMainFrame* m_pFrame = nullptr;
        CMorvaDoc* m_pDoc = nullptr;
        CMidiDoc* m_pModel = nullptr;
    };
}
