// The views' edit-focus calls: the document's context reached through the installed host, the
// active-target test, taking the focus and dropping it only when held.

#include "CDocument.h"
#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"

#include <gtest/gtest.h>

namespace
{
// A target that counts the times it is activated and deactivated.
class CountingTarget : public CEditContextTarget
{
public:
    int nActivated = 0;
    int nDeactivated = 0;
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT) override { return 0; }
    void OnActivateEditTarget() override { ++nActivated; }
    void OnDeactivateEditTarget() override { ++nDeactivated; }
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override { return 1; }
};

// A host whose one document has an edit context; every other document has none.
class OneDocHost : public IViewHost
{
public:
    CWnd* GetMainWnd() override { return nullptr; }
    CEditContext* GetEditContext(CDocument* pDoc) override { return pDoc == &doc ? &context : nullptr; }
    CDocument doc;
    CEditContext context;
};

class ViewEditFocusTest : public ::testing::Test
{
protected:
    void SetUp() override { SetViewHost(&m_host); }
    void TearDown() override { SetViewHost(nullptr); }
    OneDocHost m_host;
    CountingTarget m_first;
    CountingTarget m_second;
};
}

TEST_F(ViewEditFocusTest, TakingTheFocusMakesTheViewTheActiveTargetOfItsDocument)
{
    EXPECT_EQ(GetViewEditContext(&m_host.doc), &m_host.context);
    EXPECT_FALSE(IsViewEditTarget(&m_host.doc, &m_first));

    TakeViewEditFocus(&m_host.doc, &m_first);
    EXPECT_TRUE(IsViewEditTarget(&m_host.doc, &m_first));
    EXPECT_FALSE(IsViewEditTarget(&m_host.doc, &m_second));
    EXPECT_EQ(m_first.nActivated, 1);

    TakeViewEditFocus(&m_host.doc, &m_second);
    EXPECT_FALSE(IsViewEditTarget(&m_host.doc, &m_first));
    EXPECT_TRUE(IsViewEditTarget(&m_host.doc, &m_second));
    EXPECT_EQ(m_first.nDeactivated, 1);
}

TEST_F(ViewEditFocusTest, DroppingClearsTheFocusOnlyWhenTheViewHoldsIt)
{
    TakeViewEditFocus(&m_host.doc, &m_first);
    DropViewEditFocus(&m_host.doc, &m_second);
    EXPECT_EQ(m_host.context.GetActiveTarget(), &m_first);
    EXPECT_EQ(m_first.nDeactivated, 0);

    DropViewEditFocus(&m_host.doc, &m_first);
    EXPECT_EQ(m_host.context.GetActiveTarget(), nullptr);
    EXPECT_EQ(m_first.nDeactivated, 1);
}

TEST_F(ViewEditFocusTest, WithoutAContextOrAHostThereIsNoFocus)
{
    CDocument other;
    TakeViewEditFocus(&m_host.doc, &m_first);

    // A document without a context: nothing is asked of the one that has it.
    EXPECT_EQ(GetViewEditContext(&other), nullptr);
    EXPECT_FALSE(IsViewEditTarget(&other, &m_first));
    TakeViewEditFocus(&other, &m_second);
    DropViewEditFocus(&other, &m_first);
    EXPECT_EQ(m_host.context.GetActiveTarget(), &m_first);

    // No host installed.
    SetViewHost(nullptr);
    EXPECT_EQ(GetViewEditContext(&m_host.doc), nullptr);
    EXPECT_FALSE(IsViewEditTarget(&m_host.doc, &m_first));
    TakeViewEditFocus(&m_host.doc, &m_second);
    DropViewEditFocus(&m_host.doc, &m_first);
    EXPECT_EQ(m_host.context.GetActiveTarget(), &m_first);
    EXPECT_EQ(m_second.nActivated, 0);
}
