// The managers' shared list work: sorted insertion, grouping names that share leading words, the
// insert menus built from the groups and the browser's category map.

#include "CPlugInManager.h"
#include "CRegNivoPlugIn.h"
#include "CReWirePlugInManager.h"
#include "PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const WCHAR kTitle[] = u"AUDIO PLUGIN";
const WCHAR kCategory[] = u"Effects";

// A manager whose list the test writes.
class CListManager : public CPlugInManager
{
public:
    explicit CListManager(const std::vector<std::u16string>& names)
    {
        GUID clsid = {0x11110000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        for (const std::u16string& name : names)
        {
            ++clsid.Data1;
            InsertSorted(new CRegNivoPlugIn(clsid, name.c_str(), name.c_str(), u"", u"", -1));
        }
        SortAndGroup();
    }
    BOOL Enumerate() override { return 1; }
    UINT GetMenuTitleId() override { return 0; }
    BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) override { return CPlugInManager::BuildInsertMenu(hMenu, kCategory, kTitle, uFirstId); }

    // "name/label" per record, in list order.
    std::u16string Records() const
    {
        std::u16string text;
        for (int i = 0; i < GetCount(); ++i)
        {
            if (i > 0)
                text += u", ";
            text += std::u16string(GetPlugIn(i)->GetName().GetString()) + u"/" + GetPlugIn(i)->GetLabel().GetString();
        }
        return text;
    }

    // The effects menu built from the placeholder with the first command id 100.
    std::u16string Menu()
    {
        HMENU hMenu = CreatePopupMenu();
        AppendMenu(hMenu, MF_STRING, 1, kTitle);
        EXPECT_TRUE(BuildInsertMenu(hMenu, 100));
        const std::u16string text = plugintest::MenuText(hMenu);
        DestroyMenu(hMenu);
        return text;
    }
};

struct GroupingCase
{
    std::vector<std::u16string> names;
    std::u16string records;
    std::u16string menu;
};

void PrintTo(const GroupingCase& c, std::ostream* os)
{
    *os << c.names.size() << " names: " << std::string(c.records.begin(), c.records.end());
}

class PlugInGroupingTest : public ::testing::TestWithParam<GroupingCase>
{
};

TEST_P(PlugInGroupingTest, GroupsNamesByLeadingWordsAndBuildsTheMenu)
{
    const GroupingCase& c = GetParam();
    CListManager manager(c.names);
    EXPECT_EQ(c.records, manager.Records());
    EXPECT_EQ(c.menu, manager.Menu());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlugInGroupingTest,
    ::testing::Values(
        // One maker's plug-ins form one submenu named with the common word.
        GroupingCase{{u"Quillane FxEQ", u"Quillane FxChorus", u"Quillane FxDelay"},
                     u"Quillane/FxChorus, Quillane/FxDelay, Quillane/FxEQ",
                     u"Effects{Quillane{FxChorus=100, FxDelay=101, FxEQ=102}}"},
        // A name that is a leading part of the next: the group ends at the last word boundary.
        GroupingCase{{u"Acme Verb Pro", u"Acme Verb"}, u"Acme/Verb, Acme/Verb Pro", u"Effects{Acme{Verb=100, Verb Pro=101}}"},
        // Punctuation between the group name and the labels is dropped.
        GroupingCase{{u"Foo - Baz", u"Foo - Bar"}, u"Foo/Bar, Foo/Baz", u"Effects{Foo{Bar=100, Baz=101}}"},
        // A one-letter common word forms no group.
        GroupingCase{{u"A Verb", u"A Delay"}, u"A Delay/A Delay, A Verb/A Verb", u"Effects{A Delay=100, A Verb=101}"},
        // Ungrouped plug-ins first, then a separator and one submenu per group.
        GroupingCase{{u"Zeta", u"Acme A2", u"Beta", u"Acme A1"},
                     u"Acme/A1, Acme/A2, Beta/Beta, Zeta/Zeta",
                     u"Effects{Beta=102, Zeta=103, -, Acme{A1=100, A2=101}}"},
        // The program's own synth is never grouped, whatever its neighbours.
        GroupingCase{{u"Morvane Dorizaro Bass", u"Morvane Dorizaro Lead"},
                     u"Morvane Dorizaro Bass/Morvane Dorizaro Bass, Morvane Dorizaro Lead/Morvane Dorizaro Lead",
                     u"Effects{Morvane Dorizaro Bass=100, Morvane Dorizaro Lead=101}"},
        // Sorting ignores letter case, grouping does not.
        GroupingCase{{u"Beta Two", u"Acme X", u"beta One", u"Acme Y", u"Solo"},
                     u"Acme/X, Acme/Y, beta One/beta One, Beta Two/Beta Two, Solo/Solo",
                     u"Effects{beta One=102, Beta Two=103, Solo=104, -, Acme{X=100, Y=101}}"},
        // Two groups side by side.
        GroupingCase{{u"Quillane Q2", u"Acme X", u"Quillane Q1", u"Acme Y"},
                     u"Acme/X, Acme/Y, Quillane/Q1, Quillane/Q2",
                     u"Effects{Acme{X=100, Y=101}, Quillane{Q1=102, Q2=103}}"},
        // No plug-ins: an empty popup in place of the placeholder.
        GroupingCase{{}, u"", u"Effects{}"}));

TEST(PlugInManagerTest, EqualNamesKeepTheReverseOfTheirArrival)
{
    CListManager manager({u"Same", u"Same"});
    ASSERT_EQ(2, manager.GetCount());
    EXPECT_EQ(0x11110002u, manager.GetPlugIn(0)->GetClassId().Data1);
    EXPECT_EQ(0x11110001u, manager.GetPlugIn(1)->GetClassId().Data1);
}

TEST(PlugInManagerTest, CommandIdsCountExcludedAndGroupedRecords)
{
    CListManager manager({u"Acme A1", u"Acme A2", u"Beta", u"Gamma"});
    const GUID second = manager.GetPlugIn(1)->GetClassId();
    manager.MarkExcluded(second);
    EXPECT_TRUE(manager.GetPlugIn(1)->IsExcluded());
    // The third record keeps id 102 although the second is excluded and the first two are grouped.
    EXPECT_EQ(u"Effects{Beta=102, Gamma=103, -, Acme{A1=100}}", manager.Menu());

    int index = -1;
    EXPECT_EQ(manager.GetPlugIn(1), manager.FindByClsid(second, &index));
    EXPECT_EQ(1, index);
    EXPECT_TRUE(manager.IsValidIndex(3));
    EXPECT_FALSE(manager.IsValidIndex(4));
    EXPECT_EQ(nullptr, manager.GetPlugIn(4));
}

TEST(PlugInManagerTest, AMenuAlreadyBuiltIsLeftAlone)
{
    CListManager manager({u"Alpha"});
    HMENU hMenu = CreatePopupMenu();
    AppendMenu(hMenu, MF_STRING, 1, kTitle);
    ASSERT_TRUE(manager.BuildInsertMenu(hMenu, 100));
    AppendMenu(hMenu, MF_STRING, 2, kTitle);
    EXPECT_FALSE(manager.BuildInsertMenu(hMenu, 200));
    EXPECT_EQ(u"Effects{Alpha=100}, AUDIO PLUGIN=2", plugintest::MenuText(hMenu));
    DestroyMenu(hMenu);
}

TEST(PlugInManagerTest, BrowserCategoriesFollowTheGroups)
{
    plugintest::UseProgramResources();
    CListManager manager({u"Zeta", u"Acme A2", u"Beta", u"Acme A1", u"Quillane Q1", u"Quillane Q2"});
    manager.MarkExcluded(manager.GetPlugIn(2)->GetClassId()); // Beta
    CPlugInCategoryMap map;
    manager.FillBrowserTree(&map);
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(CString(u"- All -"), map[0].strName);
    ASSERT_EQ(1u, map[0].entries.size());
    EXPECT_EQ(5, map[0].entries[0].nIndex);
    EXPECT_EQ(CString(u"Zeta"), map[0].entries[0].strLabel);
    EXPECT_EQ(CString(u"Acme"), map[1].strName);
    ASSERT_EQ(2u, map[1].entries.size());
    EXPECT_EQ(0, map[1].entries[0].nIndex);
    EXPECT_EQ(CString(u"A2"), map[1].entries[1].strLabel);
    EXPECT_EQ(CString(u"Quillane"), map[2].strName);
    EXPECT_EQ(3, map[2].entries[0].nIndex);

    // Null is ignored; an empty manager clears the map.
    manager.FillBrowserTree(nullptr);
    CListManager empty({});
    empty.FillBrowserTree(&map);
    EXPECT_TRUE(map.empty());
}
} // namespace
