#include "CMainFrame.h"
#include "CMenu.h"
#include "CMorvaDoc.h"
#include "CMorvaRegKey.h"
#include "CTransport.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    class ShellMainFrame : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(Start(u""));
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
        }

        CMainFrame* m_pFrame = nullptr;
    };

    BOOL IsSeparator(CMenu* pMenu, int nPos)
    {
        return (pMenu->GetMenuState(nPos, MF_BYPOSITION) & MF_SEPARATOR) != 0 && pMenu->GetMenuItemID(nPos) == 0;
    }
}

TEST_F(ShellMainFrame, TheHelpMenuLosesItsThreeItemsAndNoStraySeparatorRemains)
{
    CMenu* pHelp = m_pFrame->GetMenu()->GetSubMenu(6);
    ASSERT_NE(nullptr, pHelp);
    for (UINT nId : {33025u, 33026u, 33027u})
        EXPECT_EQ(static_cast<UINT>(-1), pHelp->GetMenuState(nId, MF_BYCOMMAND)) << nId;
    const int nCount = pHelp->GetMenuItemCount();
    ASSERT_GT(nCount, 0);
    EXPECT_FALSE(IsSeparator(pHelp, 0));
    EXPECT_FALSE(IsSeparator(pHelp, nCount - 1));
    for (int i = 1; i < nCount; ++i)
        EXPECT_FALSE(IsSeparator(pHelp, i) && IsSeparator(pHelp, i - 1)) << i;
    EXPECT_EQ(static_cast<UINT>(57664), pHelp->GetMenuItemID(nCount - 1));
}

TEST_F(ShellMainFrame, TicksWhileBusyAreNotCounted)
{
    const LONG lStart = m_pFrame->GetTickCounter();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 1, m_pFrame->GetTickCounter());
    m_pApp->IncrementBusyCount();
    for (int i = 0; i < 10; ++i)
        m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 1, m_pFrame->GetTickCounter());
    m_pApp->DecrementBusyCount();
    m_pFrame->RunRefreshTick();
    EXPECT_EQ(lStart + 2, m_pFrame->GetTickCounter());
    // The count never goes below 0.
    m_pApp->DecrementBusyCount();
    EXPECT_EQ(0, m_pApp->GetBusyCount());
}

TEST_F(ShellMainFrame, EngineNotificationsAnswerAndAct)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    struct
    {
        UINT message;
        WPARAM wParam;
        LRESULT result;
    } cases[] = {
        {WM_APP + 9, 1920, 1},
        {WM_APP + 10, 9600, 1},
        {WM_APP + 8, 3840, 1},  // stopped: the position moves
        {WM_APP + 6, 0, 0},
        {WM_APP + 3, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, m_pFrame->SendMessage(c.message, c.wParam, 0)) << c.message - WM_APP;
    EXPECT_EQ(1920, GetTransport()->GetLoopStart(TRUE));
    EXPECT_EQ(9600, GetTransport()->GetLoopEnd(TRUE));
    EXPECT_EQ(3840, GetTransport()->GetCurrentTick());
    EXPECT_TRUE(pDoc->IsModified());
}

TEST_F(ShellMainFrame, StoredPlacementIsAppliedAndAMinimisedOneOpensRestored)
{
    struct Stored
    {
        int32_t fields[7];
    };
    {
        CMorvaRegKey key(u"Views", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        // A value of the wrong size is no placement.
        ASSERT_TRUE(key.WriteBinary(CMainFrame::kPlacementValue, "\x01\x02", 2));
    }
    EXPECT_EQ(1, m_pFrame->RestoreWindowPlacement());
    {
        CMorvaRegKey key(u"Views", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        const Stored stored = {{0, 100, 700, 50, 450, 0, SW_SHOWMINIMIZED}};
        ASSERT_TRUE(key.WriteBinary(CMainFrame::kPlacementValue, &stored, sizeof(stored)));
    }
    EXPECT_EQ(0, m_pFrame->RestoreWindowPlacement());
    HWND hWnd = m_pFrame->GetSafeHwnd();
    EXPECT_FALSE(IsIconic(hWnd));
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(hWnd, &wp));
    EXPECT_EQ(100, wp.rcNormalPosition.left);
    EXPECT_EQ(50, wp.rcNormalPosition.top);
    EXPECT_EQ(700, wp.rcNormalPosition.right);
    EXPECT_EQ(450, wp.rcNormalPosition.bottom);

    // What the window saves when it goes is read back the same.
    m_pFrame->SaveWindowPlacement();
    Stored saved = {};
    CMorvaRegKey key(u"Views", FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
    ASSERT_TRUE(key.ReadBinary(CMainFrame::kPlacementValue, &saved, sizeof(saved)));
    EXPECT_EQ(0, saved.fields[0]);
    EXPECT_EQ(100, saved.fields[1]);
    EXPECT_EQ(700, saved.fields[2]);
    EXPECT_EQ(50, saved.fields[3]);
    EXPECT_EQ(450, saved.fields[4]);
}

TEST_F(ShellMainFrame, TransportCommandsReachTheEngineThroughTheWindow)
{
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    CTransport* pTransport = GetTransport();
    auto command = [this](UINT nId) { m_pFrame->SendMessage(WM_COMMAND, nId, 0); };

    ASSERT_TRUE(SUCCEEDED(pTransport->SetPosition(3840)));
    command(32779);  // Rewind
    EXPECT_EQ(0, pTransport->GetCurrentTick());

    pDoc->SetModifiedFlag(FALSE);
    const BOOL bLoop = pTransport->IsLoopOn(TRUE);
    command(32870);  // Loop On/Off
    EXPECT_EQ(!bLoop, pTransport->IsLoopOn(TRUE));
    EXPECT_TRUE(pDoc->IsModified());
    command(32870);
    EXPECT_EQ(bLoop, pTransport->IsLoopOn(TRUE));

    const LONG lMetronome = pTransport->GetMetronomeMode();
    command(32879);  // Metronome On/Off
    EXPECT_NE(lMetronome != 0, pTransport->GetMetronomeMode() != 0);
    const BOOL bCountIn = pTransport->IsCountInEnabled();
    command(32880);  // Count-in On/Off
    EXPECT_EQ(!bCountIn, pTransport->IsCountInEnabled());

    // Without an open audio device Play and Space only ask the engine to open it.
    if (!pTransport->IsDeviceOpen())
    {
        command(32777);
        command(32801);
        EXPECT_FALSE(pTransport->IsPlaying());
        EXPECT_FALSE(pDoc->TogglePlayStop());
    }
}
