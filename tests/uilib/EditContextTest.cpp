// The edit context: the target ring and its walks, activation, command routing with and without
// an active target, and the focus brackets drawn on a memory bitmap.

#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SkinColors.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A target that logs its activations and answers commands of its own id.
class CLogTarget : public CEditContextTarget
{
public:
    CLogTarget(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override
    {
        if (nID != m_nOwnCommand)
            return 0;
        pCmdUI->Enable(TRUE);
        return 1;
    }
    int OnEditCommand(UINT nID) override { return nID == m_nOwnCommand ? 1 : 0; }
    void OnActivateEditTarget() override { m_log.push_back("+" + m_name); }
    void OnDeactivateEditTarget() override { m_log.push_back("-" + m_name); }
    void CloseEditTarget() override { m_log.push_back("close " + m_name); }
    int IsEditTargetVisible() override { return m_bVisible; }
    int CanCloseEditTarget() override { return m_bCanClose; }

    std::string m_name;
    std::vector<std::string>& m_log;
    UINT m_nOwnCommand = 57634;  // Copy
    int m_bVisible = 1;
    int m_bCanClose = 1;
};

// Records Enable calls.
class CRecordingCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override
    {
        m_nEnabled = bOn ? 1 : 0;
        m_bEnableChanged = TRUE;
    }
    int m_nEnabled = -1;
};
}  // namespace

TEST(EditContext, TheRingWrapsBothWaysAndForgetsDestroyedTargets)
{
    std::vector<std::string> log;
    EXPECT_EQ(nullptr, CEditContextTarget::NextTarget(nullptr));
    auto a = std::make_unique<CLogTarget>("a", log);
    auto b = std::make_unique<CLogTarget>("b", log);
    auto c = std::make_unique<CLogTarget>("c", log);
    EXPECT_EQ(b.get(), CEditContextTarget::NextTarget(a.get()));
    EXPECT_EQ(a.get(), CEditContextTarget::NextTarget(c.get()));
    EXPECT_EQ(c.get(), CEditContextTarget::PrevTarget(a.get()));
    EXPECT_EQ(a.get(), CEditContextTarget::PrevTarget(b.get()));
    EXPECT_EQ(a.get(), CEditContextTarget::NextTarget(nullptr));  // not in the ring: the first
    EXPECT_EQ(c.get(), CEditContextTarget::PrevTarget(nullptr));  // ... and the last
    b.reset();
    EXPECT_EQ(c.get(), CEditContextTarget::NextTarget(a.get()));
    EXPECT_EQ(a.get(), CEditContextTarget::PrevTarget(c.get()));
}

TEST(EditContext, FocusWalksSkipInvisibleTargetsAndComeBackToTheStart)
{
    std::vector<std::string> log;
    CEditContext context;
    EXPECT_EQ(nullptr, context.FindNextVisibleTarget(TRUE));  // no active target: the caller's track view
    CLogTarget a("a", log);
    EXPECT_EQ(nullptr, context.FindNextVisibleTarget(TRUE));
    context.SetActiveTarget(&a);
    // One target: it is reached again, and setting it again deactivates and reactivates it.
    ASSERT_EQ(&a, context.FindNextVisibleTarget(TRUE));
    context.SetActiveTarget(context.FindNextVisibleTarget(TRUE));
    EXPECT_EQ((std::vector<std::string>{"+a", "-a", "+a"}), log);

    CLogTarget b("b", log), c("c", log), d("d", log);
    b.m_bVisible = 0;
    EXPECT_EQ(&c, context.FindNextVisibleTarget(TRUE));
    EXPECT_EQ(&d, context.FindNextVisibleTarget(FALSE));
    c.m_bVisible = d.m_bVisible = 0;
    a.m_bVisible = 0;
    EXPECT_EQ(&a, context.FindNextVisibleTarget(TRUE));  // every target hidden: back to the start
    EXPECT_EQ(&a, context.FindNextVisibleTarget(FALSE));
    context.SetActiveTarget(nullptr);
    EXPECT_EQ("-a", log.back());
    EXPECT_EQ(nullptr, context.GetActiveTarget());
}

TEST(EditContext, CommandsGoToTheActiveTargetAndAreDisabledWithoutOne)
{
    std::vector<std::string> log;
    CEditContext context;
    CRecordingCmdUI ui;
    EXPECT_EQ(0, context.DoCommand(57634));
    EXPECT_EQ(0, context.UpdateCommand(57634, &ui));
    EXPECT_EQ(0, ui.m_nEnabled);

    CLogTarget a("a", log);
    context.SetActiveTarget(&a);
    CRecordingCmdUI own, other;
    EXPECT_EQ(1, context.DoCommand(57634));
    EXPECT_EQ(0, context.DoCommand(57637));
    EXPECT_EQ(1, context.UpdateCommand(57634, &own));
    EXPECT_EQ(1, own.m_nEnabled);
    EXPECT_EQ(0, context.UpdateCommand(32806, &other));  // the caller disables it
    EXPECT_EQ(-1, other.m_nEnabled);
    context.SetActiveTarget(nullptr);
}

TEST(EditContext, ATargetGoingAwayWhileActiveLeavesNoContextPointingAtIt)
{
    // A view closed while it holds the edit focus: the next command must not reach it.
    std::vector<std::string> log;
    CEditContext first, second;
    CLogTarget kept("kept", log);
    second.SetActiveTarget(&kept);
    {
        CLogTarget gone("gone", log);
        first.SetActiveTarget(&gone);
        EXPECT_EQ(&gone, first.GetActiveTarget());
    }
    EXPECT_EQ(nullptr, first.GetActiveTarget());
    EXPECT_EQ(0, first.DoCommand(57634));
    EXPECT_EQ(nullptr, first.FindNextVisibleTarget(TRUE));
    // Only the contexts it was active in let it go; it was told nothing as it went.
    EXPECT_EQ(&kept, second.GetActiveTarget());
    EXPECT_EQ((std::vector<std::string>{"+kept", "+gone"}), log);
    second.SetActiveTarget(nullptr);
}

TEST(EditContext, FocusBracketsMarkTheFourCornersInTheFocusColour)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(40, 40, 1, 32, nullptr);
    CBitmap* pOld = dc.SelectObject(&bitmap);
    const COLORREF kWhite = RGB(255, 255, 255);
    const COLORREF kPen = GetSkinColor(143);
    ASSERT_NE(kWhite, kPen);
    dc.FillSolidRect(0, 0, 40, 40, kWhite);
    CEditContext context;

    context.DrawFocusBrackets(&dc, CRect(2, 2, 8, 22));  // 6 wide: nothing
    context.DrawFocusBrackets(&dc, CRect(2, 30, 22, 36));  // 6 high: nothing
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(kWhite, dc.GetPixel(x, y)) << x << "," << y;

    const CRect rc(10, 10, 30, 26);
    context.DrawFocusBrackets(&dc, rc);
    std::string path = PicturePath("focus-brackets");
    EXPECT_EQ(S_OK, HeadlessSaveBitmapPng(bitmap, path.c_str()));
    struct Probe
    {
        int x, y;
        bool bPen;
    };
    // Each corner: its two-pixel arms (the outer one 8 long: the polyline starts on it), their
    // tips, and the room between the brackets.
    const Probe probes[] = {
        {10, 10, true}, {17, 10, true}, {16, 11, true}, {10, 17, true}, {11, 16, true}, {18, 10, false}, {12, 12, false},
        {29, 10, true}, {22, 10, true}, {23, 11, true}, {28, 16, true}, {21, 10, false},
        {10, 25, true}, {16, 24, true}, {11, 19, true}, {10, 18, true}, {10, 17, true},  // the arms meet on a 16-high rectangle
        {29, 25, true}, {23, 25, true}, {28, 19, true}, {20, 25, false}, {20, 18, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.bPen, dc.GetPixel(p.x, p.y) == kPen) << p.x << "," << p.y;
    // 7 x 7: the four brackets overlap and fill the square's border.
    dc.FillSolidRect(0, 0, 40, 40, kWhite);
    context.DrawFocusBrackets(&dc, CRect(0, 0, 7, 7));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(kPen, dc.GetPixel(i, 0)) << i;
        EXPECT_EQ(kPen, dc.GetPixel(0, i)) << i;
        EXPECT_EQ(kPen, dc.GetPixel(6, i)) << i;
        EXPECT_EQ(kPen, dc.GetPixel(i, 6)) << i;
    }
    dc.SelectObject(pOld);
}
