// The data menus' layout rules: column breaks by the screen height, the grouping of long lists
// by ListMenuMax (the setting's out-of-range values included), greying the last item and the
// menu height limited to the monitor under a point.

#include "CAppConfig.h"
#include "CMenu.h"
#include "MenuApi.h"
#include "PopupMenuBuilders.h"
#include "SysMetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    class PopupMenuBuilders : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_lListMenuMax = GetAppConfig()->GetListMenuMax();
            ASSERT_TRUE(m_menu.CreatePopupMenu());
        }
        void TearDown() override
        {
            m_menu.DestroyMenu();
            GetAppConfig()->SetListMenuMax(m_lListMenuMax);
            HeadlessSetMonitors(nullptr, 0);
        }

        static void Names(size_t count, std::vector<int>* pIds, std::vector<CString>* pNames)
        {
            pIds->clear();
            pNames->clear();
            for (size_t i = 0; i < count; ++i)
            {
                pIds->push_back(static_cast<int>(i));
                CString name;
                name.Format(u"N%03d", static_cast<int>(i));
                pNames->push_back(name);
            }
        }

        static CString Text(CMenu* pMenu, int nPos)
        {
            CString text;
            pMenu->GetMenuString(static_cast<UINT>(nPos), text, MF_BYPOSITION);
            return text;
        }

        // The positions of the items that start a new column.
        static std::vector<int> Breaks(CMenu* pMenu)
        {
            std::vector<int> breaks;
            for (int i = 0; i < pMenu->GetMenuItemCount(); ++i)
                if (pMenu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK)
                    breaks.push_back(i);
            return breaks;
        }

        LONG m_lListMenuMax = 25;
        CMenu m_menu;
    };
}

// On a 1024-pixel screen with 19-pixel items a column holds 43 items: up to 128 names form one
// menu whose items 43 and 86 start new columns, with the ids base + id.
TEST_F(PopupMenuBuilders, UpTo128NamesBreakIntoColumnsOfTheScreenHeight)
{
    const MORVANE_MONITOR monitor = {{0, 0, 1280, 1024}, {0, 0, 1280, 1000}};
    ASSERT_TRUE(HeadlessSetMonitors(&monitor, 1));
    ASSERT_EQ(43, GetMenuItemsPerColumn());
    std::vector<int> ids;
    std::vector<CString> names;
    Names(128, &ids, &names);
    ASSERT_EQ(S_OK, AppendMenuItemsGrouped(&m_menu, ids, names, 1000));
    ASSERT_EQ(128, m_menu.GetMenuItemCount());
    EXPECT_EQ((std::vector<int>{43, 86}), Breaks(&m_menu));
    EXPECT_EQ(1000u, m_menu.GetMenuItemID(0));
    EXPECT_EQ(1127u, m_menu.GetMenuItemID(127));
    EXPECT_EQ(CString(u"N127"), Text(&m_menu, 127));

    int nCounter = 0;
    EXPECT_EQ(E_POINTER, AppendMenuItemWithBreak(&m_menu, 1, u"x", nullptr));
    names.pop_back();
    EXPECT_EQ(E_INVALIDARG, AppendMenuItemsGrouped(&m_menu, ids, names, 0)) << "lists of different lengths";
    EXPECT_EQ(S_OK, AppendMenuItemWithBreak(&m_menu, 1, u"x", &nCounter));
    EXPECT_EQ(1, nCounter);
}

// More than 128 names are grouped; each group's title names its first and last entries. A
// ListMenuMax below 1 counts as 25 and one above the count as the count (one group).
TEST_F(PopupMenuBuilders, LongListsAreGroupedByListMenuMax)
{
    struct
    {
        size_t count;
        LONG lMax;
        std::vector<int> sizes;
        const char16_t* pszLastTitle;
    } cases[] = {
        {129, 25, {25, 25, 25, 25, 25, 4}, u"N125 - N128"},
        {129, 0, {25, 25, 25, 25, 25, 4}, u"N125 - N128"},
        {129, -3, {25, 25, 25, 25, 25, 4}, u"N125 - N128"},
        {200, 500, {200}, u"N000 - N199"},
        {300, 100, {100, 100, 100}, u"N200 - N299"},
    };
    for (const auto& c : cases)
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        GetAppConfig()->SetListMenuMax(c.lMax);
        std::vector<int> ids;
        std::vector<CString> names;
        Names(c.count, &ids, &names);
        ASSERT_EQ(S_OK, AppendMenuItemsGrouped(&menu, ids, names, 50)) << c.count << " " << c.lMax;
        ASSERT_EQ(static_cast<int>(c.sizes.size()), menu.GetMenuItemCount()) << c.count << " " << c.lMax;
        int nFirst = 0;
        for (size_t g = 0; g < c.sizes.size(); ++g)
        {
            CMenu* pGroup = menu.GetSubMenu(static_cast<int>(g));
            ASSERT_NE(nullptr, pGroup);
            EXPECT_EQ(c.sizes[g], pGroup->GetMenuItemCount()) << g;
            EXPECT_EQ(static_cast<UINT>(50 + nFirst), pGroup->GetMenuItemID(0)) << g;
            EXPECT_TRUE(Breaks(pGroup).empty()) << "a group holds no column breaks";
            nFirst += c.sizes[g];
        }
        EXPECT_EQ(CString(c.pszLastTitle), Text(&menu, menu.GetMenuItemCount() - 1)) << c.count << " " << c.lMax;
        menu.DestroyMenu();
    }
}

// The last item greys only when asked; the menu height follows the monitor nearest the point.
TEST_F(PopupMenuBuilders, TheLastItemGreysAndTheHeightFollowsTheMonitorUnderThePoint)
{
    ASSERT_TRUE(m_menu.AppendMenu(MF_STRING, 1, u"a"));
    ASSERT_TRUE(m_menu.AppendMenu(MF_STRING, 2, u"b"));
    GrayLastMenuItem(&m_menu, false);
    EXPECT_FALSE(m_menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED);
    GrayLastMenuItem(&m_menu, true);
    EXPECT_TRUE(m_menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(m_menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED);

    const MORVANE_MONITOR monitors[] = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                        {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}}};
    ASSERT_TRUE(HeadlessSetMonitors(monitors, 2));
    const RECT rc = GetMonitorRectAt(POINT{2500, 500});
    EXPECT_EQ(1920, rc.left);
    EXPECT_EQ(1024, rc.bottom);
    ASSERT_EQ(S_OK, LimitMenuHeightToMonitor(&m_menu, POINT{2500, 500}));
    MENUINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MAXHEIGHT;
    ASSERT_TRUE(GetMenuInfo(m_menu.GetSafeHmenu(), &info));
    EXPECT_EQ(1024u, info.cyMax);
    ASSERT_EQ(S_OK, LimitMenuHeightToMonitor(&m_menu, POINT{100, 100}));
    ASSERT_TRUE(GetMenuInfo(m_menu.GetSafeHmenu(), &info));
    EXPECT_EQ(1080u, info.cyMax);
}
