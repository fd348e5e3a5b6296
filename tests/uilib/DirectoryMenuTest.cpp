// The directory menu: a folder as a popup menu of its subfolders and wanted files, with the
// command ids mapped back to the files.

#include "CDirectoryMenu.h"
#include "CShellNamespace.h"
#include "ShellScratch.h"
#include "TextApi.h"
#include "MenuApi.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Runs CDirectoryMenu on scratch folders that it sees as D: paths, and compares whole menus as
    // text. Each test starts with an ordinary item and a placeholder; Populate finds the
    // placeholder by its label and turns it into a submenu, after which GetPathForId and
    // GetNameForId map command ids back to files.
    class DirectoryMenuTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_scratch.Folder("/drives/d/Chains");
            ASSERT_TRUE(m_menu.CreatePopupMenu());
            m_menu.AppendMenu(MF_STRING, 1, u"First");
            m_menu.AppendMenu(MF_STRING, 2, u"<chains>");
        }
        void TearDown() override
        {
            m_menu.DestroyMenu();
            // The fixture's members still exist here, so the shared instance goes before the
            // scratch folder does and none carries over into the next test.
            CShellNamespace::DestroyInstance();
        }

        // The menu as text: "name=id" for commands, "name[...]" for submenus.
        static std::string Describe(CMenu* menu)
        {
            std::string text;
            for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            {
                CString name;
                menu->GetMenuString(static_cast<UINT>(i), name, MF_BYPOSITION);
                if (!text.empty())
                    text += " ";
                text += ToUtf8(name.GetString());
                // Asked first because GetMenuItemID has no command id to give for a submenu.
                if (CMenu* sub = menu->GetSubMenu(i))
                    text += "[" + Describe(sub) + "]";
                else
                    text += "=" + std::to_string(menu->GetMenuItemID(i));
            }
            return text;
        }

        ShellScratch m_scratch;
        CMenu m_menu;
    };
} // namespace

TEST_F(DirectoryMenuTest, CommandsAreNumberedDepthFirstWithAGapPerSubmenu)
{
    m_scratch.Folder("/drives/d/Chains/Bass");
    m_scratch.File("/drives/d/Chains/Bass/Deep.chn");
    m_scratch.File("/drives/d/Chains/Lead.chn");
    m_scratch.File("/drives/d/Chains/Pad.CHN");
    m_scratch.File("/drives/d/Chains/notes.txt");
    m_scratch.Folder("/drives/d/Chains/Other");
    m_scratch.File("/drives/d/Chains/Other/readme.txt");
    m_scratch.Folder("/drives/d/Chains/Empty");
    CDirectoryMenu directory(u"D:\\Chains", {u".CHN"}, 3);

    ASSERT_EQ(S_OK, directory.Populate(&m_menu, u"<chains>", 5000, TRUE));
    // Subfolders come before files and use up an id each: Bass 5000, Deep 5001, Other 5002, Lead
    // 5003, Pad 5004. Empty is left out, while Other stays although its only file is unwanted.
    EXPECT_EQ("First=1 Hola[Bass[Deep=5001] Other[] Lead=5003 Pad=5004]", Describe(&m_menu));
    EXPECT_EQ(CString(u"D:\\Chains\\Bass\\Deep.chn"), directory.GetPathForId(5001));
    EXPECT_EQ(CString(u"Deep"), directory.GetNameForId(5001));
    EXPECT_EQ(CString(u"D:\\Chains\\Pad.CHN"), directory.GetPathForId(5004));
    EXPECT_EQ(CString(u"Pad"), directory.GetNameForId(5004));
    EXPECT_TRUE(directory.GetPathForId(5000).IsEmpty());   // the submenu's id
    EXPECT_TRUE(directory.GetPathForId(4999).IsEmpty());
    EXPECT_TRUE(directory.GetNameForId(77).IsEmpty());

    // The placeholder is gone: a second populate finds nothing to replace.
    EXPECT_EQ(E_UNEXPECTED, directory.Populate(&m_menu, u"<chains>", 6000, FALSE));
    // The failed call leaves the earlier ids in place.
    EXPECT_EQ(CString(u"Deep"), directory.GetNameForId(5001));
}

TEST_F(DirectoryMenuTest, ResetShowsTheFolderAsItIsNow)
{
    m_scratch.File("/drives/d/Chains/One.chn");
    CDirectoryMenu directory(u"D:\\Chains", {u"chn"}, 1);
    // Added after construction, yet missing from the first menu: the listing has been taken by
    // then.
    m_scratch.File("/drives/d/Chains/Two.chn");
    m_menu.AppendMenu(MF_STRING, 3, u"<again>");
    ASSERT_EQ(S_OK, directory.Populate(&m_menu, u"<chains>", 100, TRUE));
    EXPECT_EQ("First=1 Hola[One=100] <again>=3", Describe(&m_menu));

    // Reset forgets the ids too: the One=100 item stays in the menu, but its id no longer finds a
    // path.
    directory.Reset();
    EXPECT_TRUE(directory.GetPathForId(100).IsEmpty());
    ASSERT_EQ(S_OK, directory.Populate(&m_menu, u"<again>", 200, FALSE));
    EXPECT_EQ("First=1 Hola[One=100] Hola[One=200 Two=201]", Describe(&m_menu));
}

TEST_F(DirectoryMenuTest, AFolderThatIsNotThereGivesAnEmptyMenu)
{
    CDirectoryMenu directory(u"D:\\Nowhere", {u".chn"}, 2);
    // A missing folder is no error, and the placeholder still becomes a submenu; E_UNEXPECTED is
    // for an unknown label or a null menu.
    ASSERT_EQ(S_OK, directory.Populate(&m_menu, u"<chains>", 1, TRUE));
    EXPECT_EQ("First=1 Hola[]", Describe(&m_menu));
    EXPECT_EQ(E_UNEXPECTED, directory.Populate(&m_menu, u"<missing>", 1, TRUE));
    EXPECT_EQ(E_UNEXPECTED, directory.Populate(nullptr, u"<chains>", 1, TRUE));
}
