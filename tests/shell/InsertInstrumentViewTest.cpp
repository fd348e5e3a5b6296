// The insert-instrument strip at the top of the popup patch browser, as the program makes it (by
// its class name, in the popup the main window owns): its clicks switch the popup's insert pane,
// its buttons' widths follow the strip's, its picture, and the size the popup opens at.

#include "CAppConfig.h"
#include "CBrowserFrame.h"
#include "CInsertInstrumentView.h"
#include "CMainFrame.h"
#include "CNWMultiBtn.h"
#include "CPluginBrowserView.h"
#include "CPopupPatchBrowser.h"
#include "CTrackHeaderView.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "ShellTestApp.h"
#include "SkinColors.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "TextContrast.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    class ShellInsertInstrumentStrip : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            CMainFrame* pFrame = StartWithoutBarState();
            ASSERT_NE(nullptr, pFrame);
            m_pPopup = pFrame->GetPatchBrowser();
            ASSERT_NE(nullptr, m_pPopup);
            ASSERT_NE(nullptr, m_pPopup->GetFrame());
            m_pPopup->SetWindowPos(nullptr, 200, 150, 420, 300, SWP_NOZORDER | SWP_NOACTIVATE);
            m_pPopup->ShowMode(CPopupPatchBrowser::kModeInsert);
            m_pStrip = dynamic_cast<CInsertInstrumentView*>(m_pPopup->GetFrame()->GetInsertView());
            ASSERT_NE(nullptr, m_pStrip);
            m_pStrip->UpdateWindow();
        }

        // A click in the middle of a source button, given as a person's input.
        void ClickSource(int nSource)
        {
            const CRect rc = m_pStrip->GetSourceButton(nSource)->GetRect();
            SyntheticInput input;
            input.Click(m_pStrip->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
            input.Run();
        }

        // The pane shown below the strip: 1 while the plug-in browser shows, else 0.
        int ShownPane()
        {
            CPluginBrowserView* pBrowser = m_pPopup->GetFrame()->GetPluginBrowser();
            return pBrowser != nullptr && pBrowser->IsWindowVisible() ? 1 : 0;
        }

        bool OnlyLit(int nSource)
        {
            for (int i = 0; i < CInsertInstrumentView::kSourceCount; ++i)
                if ((m_pStrip->GetSourceButton(i)->GetCheck() != FALSE) != (i == nSource))
                    return false;
            return m_pStrip->GetSource() == nSource;
        }

        CPopupPatchBrowser* m_pPopup = nullptr;
        CInsertInstrumentView* m_pStrip = nullptr;
    };

    // The program started on a configuration of the test's.
    using ShellAddInstrumentPopup = shelltest::ShellStartup;
}

// The device chains are lit at first; each click lights its button alone and shows its list,
// a click on the lit button keeps it, and the popup stays in its insert mode throughout.
TEST_F(ShellInsertInstrumentStrip, ClicksSwitchThePopupsInsertPane)
{
    ASSERT_TRUE(m_pStrip->IsWindowVisible());
    EXPECT_TRUE(OnlyLit(0));
    EXPECT_EQ(0, m_pPopup->GetInsertPane());
    const struct
    {
        int nClicked;
        int nPane;
    } clicks[] = {{1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}};
    for (const auto& c : clicks)
    {
        ClickSource(c.nClicked);
        EXPECT_TRUE(OnlyLit(c.nPane)) << c.nClicked;
        EXPECT_EQ(c.nPane, m_pPopup->GetInsertPane()) << c.nClicked;
        EXPECT_EQ(c.nPane, ShownPane()) << c.nClicked;
        EXPECT_EQ(CPopupPatchBrowser::kModeInsert, m_pPopup->GetMode()) << c.nClicked;
    }
    // Outside the insert mode the strip is hidden.
    m_pPopup->ShowMode(CPopupPatchBrowser::kModeAudioEffects);
    EXPECT_FALSE(m_pStrip->IsWindowVisible());
}

// The buttons share the strip's width less three margins, at least 30 and at most 149 pixels
// each, side by side from (4, 2).
TEST_F(ShellInsertInstrumentStrip, TheButtonsWidthsFollowTheStripWithinTheirLimits)
{
    const struct
    {
        int cx;
        int nWidth;
    } cases[] = {{20, 30}, {71, 30}, {72, 30}, {200, 94}, {310, 149}, {900, 149}};
    for (const auto& c : cases)
    {
        m_pStrip->MoveWindow(0, 0, c.cx, CPopupPatchBrowser::kStripHeight, TRUE);
        const CRect rc0 = m_pStrip->GetSourceButton(0)->GetRect();
        const CRect rc1 = m_pStrip->GetSourceButton(1)->GetRect();
        EXPECT_EQ(c.nWidth, rc0.Width()) << c.cx;
        EXPECT_EQ(c.nWidth, rc1.Width()) << c.cx;
        EXPECT_EQ(CPoint(4, 2), rc0.TopLeft()) << c.cx;
        EXPECT_EQ(CPoint(rc0.right + 4, 2), rc1.TopLeft()) << c.cx;
    }
}

// The strip's picture: the strip's colour with only its bottom edge drawn, the lit button in
// the picture's lit look, the other in its normal look, each with its name.
TEST_F(ShellInsertInstrumentStrip, TheStripIsDrawnWithItsButtonsAndBottomEdge)
{
    ClickSource(1);
    m_pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const std::string png = PicturePath("insert-instrument-strip");
    ASSERT_EQ(S_OK, HeadlessSaveWindowPng(m_pStrip->m_hWnd, png.c_str()));

    CRect client;
    m_pStrip->GetClientRect(&client);
    const HWND hWnd = m_pStrip->m_hWnd;
    const CRect rc0 = m_pStrip->GetSourceButton(0)->GetRect();
    const CRect rc1 = m_pStrip->GetSourceButton(1)->GetRect();
    // Right of the buttons: the strip's colour, then its bottom edge; no edge at the top.
    EXPECT_EQ(GetSkinColor(182), HeadlessGetPixel(hWnd, client.right - 3, client.Height() / 2));
    EXPECT_EQ(GetSkinColor(182), HeadlessGetPixel(hWnd, client.right - 3, 0));
    EXPECT_EQ(GetSkinColor(183), HeadlessGetPixel(hWnd, client.right - 3, client.bottom - 1));
    // The buttons' faces just inside their left caps, above the names: normal, then lit.
    EXPECT_EQ(RGB(0x4A, 0x4F, 0x66), HeadlessGetPixel(hWnd, rc0.left + 2, rc0.top + 3));
    EXPECT_EQ(RGB(0x2C, 0x3F, 0x78), HeadlessGetPixel(hWnd, rc1.left + 2, rc1.top + 3));
    // The names are written in the light text colour across each button's dark face.
    for (const CRect& rc : {rc0, rc1})
    {
        int nInk = 0;
        for (int y = rc.top + 2; y < rc.bottom - 1; ++y)
            for (int x = rc.left + 3; x < rc.right - 3; ++x)
                nInk += GetRValue(HeadlessGetPixel(hWnd, x, y)) > 0x80 ? 1 : 0;
        EXPECT_GT(nInk, 40) << rc.left;
        // ... and read on it.
        CRect face = rc;
        face.DeflateRect(3, 2);
        const TextContrast name = MeasureTextContrast(hWnd, face);
        EXPECT_GE(name.dRatio, 4.5) << rc.left;
    }
}

// The popup the program makes at its start opens large enough to read: an older run kept the
// small empty template's size (the window's first sizing was kept as the user's), and the
// add-instrument button opens it at least with both source names whole and rows of the list
// below; a size the user gives it is kept and opens again.
TEST_F(ShellAddInstrumentPopup, TheAddInstrumentPopupOpensReadableAndAtTheSizeTheUserGivesIt)
{
    GetAppConfig()->SetPatchPopupPickerSize(175, 105);
    GetAppConfig()->SetPatchBrowserAlpha(255);  // no fade: shown at once
    CMainFrame* pFrame = StartWithoutBarState();
    ASSERT_NE(nullptr, pFrame);
    CPopupPatchBrowser* pPopup = pFrame->GetPatchBrowser();
    ASSERT_NE(nullptr, pPopup);
    CTrackHeaderView* pHeader = pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    auto clientSize = [pPopup] {
        CRect rc;
        pPopup->GetClientRect(&rc);
        return rc.Size();
    };
    EXPECT_EQ(CSize(CPopupPatchBrowser::kReadableWidth, CPopupPatchBrowser::kReadableHeight), clientSize())
        << "made at the size it opens at";

    pHeader->ToggleInstrumentBrowser();
    HeadlessPumpMessages();
    ASSERT_TRUE(pPopup->IsWindowVisible());
    EXPECT_EQ(CSize(CPopupPatchBrowser::kReadableWidth, CPopupPatchBrowser::kReadableHeight), clientSize());
    auto* pStrip = dynamic_cast<CInsertInstrumentView*>(pPopup->GetFrame()->GetInsertView());
    ASSERT_NE(nullptr, pStrip);
    for (int i = 0; i < CInsertInstrumentView::kSourceCount; ++i)
        EXPECT_EQ(CInsertInstrumentView::kMaxButtonWidth, pStrip->GetSourceButton(i)->GetRect().Width()) << i;
    CWnd* pList = pPopup->GetFrame()->GetPatchView();
    ASSERT_NE(nullptr, pList);
    CRect list;
    pList->GetClientRect(&list);
    EXPECT_GE(list.Height(), CPopupPatchBrowser::kReadableHeight - CPopupPatchBrowser::kStripHeight);
    pPopup->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(pPopup->m_hWnd, PicturePath("add-instrument-popup").c_str()));
    // The instruments' list below the strip.
    pStrip->SelectSource(1);
    CWnd* pInstruments = pPopup->GetFrame()->GetPluginBrowser();
    ASSERT_NE(nullptr, pInstruments);
    ASSERT_TRUE(pInstruments->IsWindowVisible());
    pInstruments->GetClientRect(&list);
    EXPECT_GE(list.Height(), CPopupPatchBrowser::kReadableHeight - CPopupPatchBrowser::kStripHeight);
    pPopup->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(pPopup->m_hWnd, PicturePath("add-instrument-popup-instruments").c_str()));
    pHeader->ToggleInstrumentBrowser();
    EXPECT_FALSE(pPopup->IsWindowVisible());

    // The user's sizing (by its border) is kept and the next opening shows it.
    pPopup->SetWindowPos(nullptr, 0, 0, 500 + 2 * CPopupPatchBrowser::kBorder, 400 + 2 * CPopupPatchBrowser::kBorder,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pHeader->ToggleInstrumentBrowser();
    HeadlessPumpMessages();
    EXPECT_EQ(CSize(500, 400), clientSize());
    pHeader->ToggleInstrumentBrowser();
}
