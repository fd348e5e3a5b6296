// The skinned dialog bases: the dialog and the sheet hand their frame skin and tile to the
// painter, static text is drawn transparently on the skin brush while other controls keep the
// framework's answer, a page paints its own tiled background inside a skinned sheet, and a
// missing bitmap leaves skin and tiler out together.

#include "CDialogPainter.h"
#include "CMvGenDialog.h"
#include "CMvGenPropertyPage.h"
#include "CMvGenPropertySheet.h"
#include "Headless.h"
#include "SkinColors.h"
#include "TestCanvas.h"

#include <gtest/gtest.h>

namespace
{
enum : UINT
{
    IDD_T_DIALOG = 400,
    IDD_T_PAGE = 401,
    IDC_T_LABEL = 1401,
    IDC_T_EDIT = 1402,
    IDC_T_PAGE_LABEL = 1403
};

// The answer to WM_CTLCOLORSTATIC or WM_CTLCOLOREDIT for a child, and the background mode the
// dialog left in the DC.
struct CtlColorAnswer
{
    HBRUSH hBrush;
    int nBkMode;
};
CtlColorAnswer AskCtlColor(CWnd* pDialog, UINT uMsg, UINT nChild)
{
    CTestCanvas canvas(4, 4);
    canvas.DC()->SetBkMode(OPAQUE);
    HWND hChild = ::GetDlgItem(pDialog->m_hWnd, static_cast<int>(nChild));
    auto hBrush = reinterpret_cast<HBRUSH>(
        pDialog->SendMessage(uMsg, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()), reinterpret_cast<LPARAM>(hChild)));
    return {hBrush, canvas.DC()->GetBkMode()};
}
}  // namespace

TEST(SkinnedDialogs, ADialogIsSkinnedAndItsStaticTextTransparent)
{
    CMvGenDialog dlg(IDD_T_DIALOG);
    ASSERT_NE(nullptr, dlg.GetSkin().GetSkin());
    ASSERT_NE(nullptr, dlg.GetSkin().GetTiler());
    EXPECT_EQ(17188, dlg.GetSkin().GetSkin()->GetBitmap());
    EXPECT_EQ(8, dlg.GetSkin().GetSkin()->GetLeftWidth());
    EXPECT_EQ(8, dlg.GetSkin().GetSkin()->GetRightWidth());
    EXPECT_EQ(4, dlg.GetSkin().GetSkin()->GetTopHeight());
    EXPECT_EQ(4, dlg.GetSkin().GetSkin()->GetBottomHeight());
    EXPECT_EQ(17189, dlg.GetSkin().GetTiler()->GetBitmap());
    ASSERT_TRUE(dlg.Create(IDD_T_DIALOG));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_NE(nullptr, dlg.GetPainter());
    EXPECT_TRUE(dlg.GetPainter()->IsSkinned());

    CtlColorAnswer label = AskCtlColor(&dlg, WM_CTLCOLORSTATIC, IDC_T_LABEL);
    EXPECT_EQ(static_cast<HBRUSH>(dlg.GetSkin().GetStaticBrush()->GetSafeHandle()), label.hBrush);
    EXPECT_EQ(TRANSPARENT, label.nBkMode);
    LOGBRUSH lb{};
    ASSERT_NE(0, ::GetObject(label.hBrush, sizeof(lb), &lb));
    EXPECT_EQ(GetSkinColor(211), lb.lbColor);
    CtlColorAnswer edit = AskCtlColor(&dlg, WM_CTLCOLOREDIT, IDC_T_EDIT);
    EXPECT_NE(label.hBrush, edit.hBrush);
    EXPECT_EQ(OPAQUE, edit.nBkMode);

    // The skinned background: the tile's colours inside the frame.
    CRect client;
    dlg.GetClientRect(&client);
    CTestCanvas canvas(client.Width(), client.Height());
    EXPECT_EQ(1, dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()), 0));
    COLORREF middle = canvas.At(client.Width() / 2, client.Height() / 2);
    // The panel colour is the static-control brush's, so labels show no box of another colour.
    EXPECT_TRUE(middle == GetSkinColor(211) || middle == RGB(0x9B, 0x9F, 0xAE)) << std::hex << middle;
    canvas.SavePng("skinned-dialog");
    dlg.DestroyWindow();
    HeadlessPumpMessages();
}

TEST(SkinnedDialogs, APageInASkinnedSheetTilesItsOwnBackground)
{
    CMvGenPropertyPage page(IDD_T_PAGE, 0);
    CMvGenPropertySheet sheet(u"Options");
    EXPECT_EQ(17106, sheet.GetSkin().GetSkin()->GetBitmap());
    EXPECT_EQ(17109, page.GetSkin().GetTiler()->GetBitmap());
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    ASSERT_NE(nullptr, page.GetSafeHwnd());
    ASSERT_NE(nullptr, sheet.GetPainter());
    EXPECT_TRUE(sheet.GetPainter()->IsSkinned());

    CRect client;
    page.GetClientRect(&client);
    CTestCanvas canvas(client.Width(), client.Height());
    EXPECT_EQ(1, page.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()), 0));
    // The tile is a 4 x 4 picture whose anti-diagonal is one shade darker.
    EXPECT_EQ(GetSkinColor(211), canvas.At(0, 0));
    EXPECT_EQ(RGB(0x9B, 0x9F, 0xAE), canvas.At(3, 0));
    EXPECT_EQ(RGB(0x9B, 0x9F, 0xAE), canvas.At(client.Width() / 4 * 4 - 1, 4));
    CtlColorAnswer label = AskCtlColor(&page, WM_CTLCOLORSTATIC, IDC_T_PAGE_LABEL);
    EXPECT_EQ(TRANSPARENT, label.nBkMode);
    EXPECT_EQ(static_cast<HBRUSH>(page.GetSkin().GetStaticBrush()->GetSafeHandle()), label.hBrush);
    sheet.DestroyWindow();
    HeadlessPumpMessages();
}

TEST(SkinnedDialogs, AMissingBitmapDropsSkinAndTilerTogether)
{
    for (auto ids : {std::pair<int, int>{17188, 9999}, std::pair<int, int>{9998, 17189}})
    {
        CMvDialogSkin skin(ids.first, ids.second);
        EXPECT_EQ(nullptr, skin.GetSkin()) << ids.first << "," << ids.second;
        EXPECT_EQ(nullptr, skin.GetTiler());
        EXPECT_NE(nullptr, skin.GetStaticBrush());
        CDialogPainter painter;
        skin.ApplyTo(&painter);
        EXPECT_FALSE(painter.IsSkinned());
        CTestCanvas canvas(8, 8);
        CWnd none;
        EXPECT_FALSE(skin.TileBackground(&none, canvas.DC()));
    }
}
