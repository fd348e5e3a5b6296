#pragma once

// The application started with an open document, for tests that send menu commands to the main
// window and read the state the menus would show.

#include "CCmdUI.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

namespace shelltest
{
    class ShellCommands : public ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            m_pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, m_pFrame);
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            m_pModel = m_pDoc->GetMidiDoc();
            ASSERT_NE(nullptr, m_pModel);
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
