// The category browsers: a folder tree made by the test read into categories, shared
// subcategories and files; the lists filled by selection; selection by path; the caller's fixed
// items; the events the lists pass to the client; the data shared by browsers of one type, its
// refresh and its end with the last browser.

#include "CCategoryBrowserData.h"
#include "CCategoryBrowserDataManager.h"
#include "CCategoryBrowserInstance.h"
#include "CCategoryBrowserType.h"
#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CShellNamespace.h"
#include "Headless.h"
#include "ITreeNode.h"
#include "PlugInTestSupport.h"
#include "ShellScratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const DWORD kMultiStyle = LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                          LBS_EXTENDEDSEL | WS_VSCROLL | WS_TABSTOP;
const DWORD kSingleStyle = LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                           WS_TABSTOP;

class CRecordingClient : public CCategoryBrowserInstance::IBrowserClient
{
public:
    void OnItemChosen(const CCategoryBrowserItem* pItem) override { Log(u"chosen ", pItem); }
    void OnListClicked(int nRole) override { m_log.push_back(u"clicked " + std::u16string(1, u'0' + nRole)); }
    void OnBeginDrag(const CCategoryBrowserItem* pItem) override { Log(u"drag ", pItem); }
    void OnItemDoubleClicked() override { m_log.push_back(u"double"); }
    BOOL IsItemMarked(const CCategoryBrowserItem* pItem) override { return pItem->name == CString(u"kick"); }

    void Log(const std::u16string& what, const CCategoryBrowserItem* pItem)
    {
        m_log.push_back(what + pItem->name.GetString());
        m_paths.push_back(pItem->path.GetString());
        m_ids.push_back(pItem->id);
    }
    std::vector<std::u16string> m_log;
    std::vector<std::u16string> m_paths;
    std::vector<int> m_ids;
};

// One browser: its instance and three lists in their decorators.
struct Browser
{
    explicit Browser(int nItemRole = CCategoryBrowserInstance::kItemList) : instance(&client), itemRole(nItemRole) {}

    void MakeLists()
    {
        const int roles[] = {CCategoryBrowserInstance::kCategoryList, CCategoryBrowserInstance::kSubcategoryList, itemRole};
        for (int i = 0; i < 3; ++i)
        {
            auto* pList = new CFilterListCtrl(&instance, roles[i]);
            decorators[i] = std::make_unique<CFilterListCtrlBorderDecorator>(
                pList, RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(9, 9, 9),
                i < 2 ? kMultiStyle : kSingleStyle);
            ASSERT_TRUE(decorators[i]->CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 150, 300, nullptr, nullptr));
        }
    }
    ~Browser()
    {
        for (auto& decorator : decorators)
            decorator.reset();
    }

    CRecordingClient client;
    CCategoryBrowserInstance instance;
    int itemRole;
    std::unique_ptr<CFilterListCtrlBorderDecorator> decorators[3];
};

using plugintest::ListRows;

std::vector<std::u16string> SelectedRows(CListBox* pList)
{
    std::vector<std::u16string> rows;
    for (int i = 0; i < pList->GetCount(); ++i)
        if (pList->GetSel(i) > 0)
        {
            CString text;
            pList->GetText(i, text);
            rows.emplace_back(text.GetString());
        }
    return rows;
}

int RowOf(CListBox* pList, const std::u16string& text)
{
    return pList->FindStringExact(-1, text.c_str());
}

class CategoryBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::UseProgramResources();
        // The tree every test reads (depth 0 is the root folder's own entries).
        for (const char* folder : {"/drives/d/lib", "/drives/d/lib/drums", "/drives/d/lib/drums/Bass", "/drives/d/lib/keys",
                                   "/drives/d/lib/keys/Bass", "/drives/d/lib/keys/Bass/deep", "/drives/d/lib/keys/Bass/deep/old",
                                   "/drives/d/lib/keys/Pads", "/drives/d/lib/empty", "/drives/d/lib/Zeta", "/drives/d/lib/alpha",
                                   "/drives/d/lib/docs"})
            m_scratch.Folder(folder);
        for (const char* file : {"/drives/d/lib/top.ptn", "/drives/d/lib/drums/kick.ptn", "/drives/d/lib/drums/snare.wav",
                                 "/drives/d/lib/drums/Bass/d1.ptn", "/drives/d/lib/keys/Bass/kick.wav",
                                 "/drives/d/lib/keys/Bass/k1.MID", "/drives/d/lib/keys/Bass/deep/old/x.ptn",
                                 "/drives/d/lib/keys/Pads/Loop.WAV", "/drives/d/lib/keys/Pads/noext",
                                 "/drives/d/lib/keys/Pads/notes.txt", "/drives/d/lib/Zeta/z.ptn", "/drives/d/lib/alpha/a.ptn",
                                 "/drives/d/lib/docs/readme.txt"})
            m_scratch.File(file);
    }
    void TearDown() override
    {
        HeadlessPumpMessages();
        CShellNamespace::DestroyInstance();
        EXPECT_FALSE(CCategoryBrowserDataManager::HasManager());
    }

    CCategoryBrowserType Type(int nLimit = kTreeNodeNoLimit, int nNoInstrument = 0, const char* root = "/drives/d/lib")
    {
        return CCategoryBrowserType(CString(m_scratch.Path(root).c_str()), {u".PTN", u".wav", u".MID"}, nNoInstrument, nLimit);
    }
    // A browser of the type with its lists, read from the disk.
    std::unique_ptr<Browser> Open(const CCategoryBrowserType& type, int nItemRole = CCategoryBrowserInstance::kItemList)
    {
        auto browser = std::make_unique<Browser>(nItemRole);
        EXPECT_EQ(S_OK, browser->instance.SetType(type));
        browser->MakeLists();
        EXPECT_EQ(0, browser->instance.Enable(TRUE));
        browser->instance.Refresh();
        return browser;
    }
    // Selects the named rows of a list alone and tells the browser, as a click does.
    static void Pick(Browser& b, CFilterListCtrl* pList, std::vector<std::u16string> rows)
    {
        pList->SetSel(-1, FALSE);
        for (const auto& row : rows)
        {
            const int n = RowOf(pList, row);
            ASSERT_GE(n, 0) << std::string(row.begin(), row.end());
            pList->SetSel(n, TRUE);
        }
        b.instance.OnListNotify(pList->GetKind());
    }

    ShellScratch m_scratch;
};
}  // namespace

TEST_F(CategoryBrowserTest, TheTreeBecomesCategoriesSharedSubcategoriesAndFiles)
{
    auto b = Open(Type());
    CFilterListCtrl* cats = b->instance.GetCategoryList();
    CFilterListCtrl* subs = b->instance.GetSubcategoryList();
    CFilterListCtrl* items = b->instance.GetItemList();
    // Only folders holding an accepted file somewhere below are categories, sorted by code unit;
    // an equally named subcategory of two categories is one row.
    EXPECT_EQ((std::vector<std::u16string>{u"- All -", u"Zeta", u"alpha", u"drums", u"keys"}), ListRows(cats));
    EXPECT_EQ((std::vector<std::u16string>{u"- All -"}), SelectedRows(cats));
    EXPECT_EQ((std::vector<std::u16string>{u"- All -", u"Bass", u"Pads"}), ListRows(subs));
    EXPECT_EQ((std::vector<std::u16string>{u"- All -"}), SelectedRows(subs));
    // Everything once by name: extensions matched without case, a name in two folders once, the
    // root folder's file, a file three levels below its subcategory; no file without extension.
    EXPECT_EQ((std::vector<std::u16string>{u"Loop", u"a", u"d1", u"k1", u"kick", u"snare", u"top", u"x", u"z"}), ListRows(items));

    struct Case
    {
        std::vector<std::u16string> categories, subcategories, subRows, itemRows;
    };
    const Case cases[] = {
        // A file directly in a category folder shows only under "- All -" subcategories.
        {{u"drums"}, {u"- All -"}, {u"- All -", u"Bass"}, {u"d1", u"kick", u"snare"}},
        {{u"drums"}, {u"Bass"}, {u"- All -", u"Bass"}, {u"d1"}},
        // One subcategory of two categories lists both folders' content.
        {{u"drums", u"keys"}, {u"Bass"}, {u"- All -", u"Bass", u"Pads"}, {u"d1", u"k1", u"kick", u"x"}},
        {{u"keys"}, {u"Pads"}, {u"- All -", u"Bass", u"Pads"}, {u"Loop"}},
        {{u"Zeta"}, {u"- All -"}, {u"- All -"}, {u"z"}},
    };
    for (const Case& c : cases)
    {
        Pick(*b, cats, c.categories);
        EXPECT_EQ(c.subRows, ListRows(subs));
        Pick(*b, subs, c.subcategories);
        EXPECT_EQ(c.itemRows, ListRows(items)) << std::string(c.categories[0].begin(), c.categories[0].end());
    }
    // A subcategory stays selected while the categories change, when it is still offered.
    Pick(*b, cats, {u"drums"});
    Pick(*b, subs, {u"Bass"});
    Pick(*b, cats, {u"keys"});
    EXPECT_EQ((std::vector<std::u16string>{u"Bass"}), SelectedRows(subs));
    EXPECT_EQ((std::vector<std::u16string>{u"k1", u"kick", u"x"}), ListRows(items));
    Pick(*b, cats, {u"Zeta"});
    EXPECT_EQ((std::vector<std::u16string>{u"- All -"}), SelectedRows(subs));
    // A rebuild of an unchanged tree gives the same ids: the subcategory is selected again.
    Pick(*b, cats, {u"- All -"});
    Pick(*b, subs, {u"Pads"});
    b->instance.Refresh();
    EXPECT_EQ((std::vector<std::u16string>{u"Pads"}), SelectedRows(subs));
    EXPECT_EQ((std::vector<std::u16string>{u"Loop"}), ListRows(items));
}

TEST_F(CategoryBrowserTest, SelectingByPathFindsTheRowsOrSaysWhatIsMissing)
{
    auto b = Open(Type());
    CFilterListCtrl* cats = b->instance.GetCategoryList();
    CFilterListCtrl* subs = b->instance.GetSubcategoryList();
    CFilterListCtrl* items = b->instance.GetItemList();
    struct Case
    {
        const char16_t* path;
        HRESULT hr;
        const char16_t* category;
        const char16_t* subcategory;
        const char16_t* item;  // null: no item row selected
    };
    const Case cases[] = {
        {u"\\drums\\kick.ptn", 0, u"drums", u"- All -", u"kick"},
        {u"\\drums\\kick.ptn", 1, u"drums", u"- All -", u"kick"},  // already selected
        {u"\\keys\\Bass\\k1.MID", 0, u"keys", u"Bass", u"k1"},
        {u"\\Keys\\bass\\K1.mid", 0, u"keys", u"Bass", u"k1"},      // names compared without case
        {u"\\top.ptn", 0, u"- All -", u"- All -", u"top"},
        {u"", 1, u"- All -", u"- All -", nullptr},
        {u"\\", 1, u"- All -", u"- All -", nullptr},
        {u"drums\\kick.ptn", 1, u"- All -", u"- All -", nullptr},
        {u"\\keys\\Pads\\gone.wav", E_UNEXPECTED, u"keys", u"Pads", nullptr},
        {u"\\nope\\kick.ptn", E_UNEXPECTED, u"keys", u"Pads", nullptr},  // rows left as they were
        // A file below its subcategory's folder cannot be reached by path.
        {u"\\keys\\Bass\\deep\\old\\x.ptn", E_UNEXPECTED, u"keys", u"Bass", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        EXPECT_EQ(c.hr, b->instance.SelectItem(c.path));
        EXPECT_EQ(std::vector<std::u16string>{c.category}, SelectedRows(cats));
        EXPECT_EQ(std::vector<std::u16string>{c.subcategory}, SelectedRows(subs));
        if (c.item != nullptr)
        {
            EXPECT_EQ(std::vector<std::u16string>{c.item}, SelectedRows(items));
        }
        else if (c.hr != E_UNEXPECTED)
        {
            EXPECT_EQ(LB_ERR, items->GetCurSel());
        }
    }
    // Selecting by path switches a disabled browser on first.
    EXPECT_EQ(0, b->instance.Enable(FALSE));
    EXPECT_EQ((std::vector<std::u16string>{u"-----"}), ListRows(items));
    EXPECT_FALSE(items->IsWindowEnabled());
    EXPECT_EQ(0, b->instance.SelectItem(u"\\alpha\\a.ptn"));
    EXPECT_TRUE(items->IsWindowEnabled());
    EXPECT_EQ(std::vector<std::u16string>{u"a"}, SelectedRows(items));
}

TEST_F(CategoryBrowserTest, TheListsTellTheClientWithTheFilesRecords)
{
    auto b = Open(Type());
    CFilterListCtrl* items = b->instance.GetItemList();
    // Choosing a row (its selection changing) hands over the file's record.
    items->SetCurSel(RowOf(items, u"snare"));
    b->instance.OnListNotify(CCategoryBrowserInstance::kItemList);
    ASSERT_EQ((std::vector<std::u16string>{u"chosen snare"}), b->client.m_log);
    EXPECT_EQ(m_scratch.Path("/drives/d/lib/drums/snare.wav"), b->client.m_paths[0]);
    // Clicks name their list; a double click on the item list only; "Empty" is never chosen.
    b->instance.OnListClick(CCategoryBrowserInstance::kCategoryList);
    b->instance.OnListClick(CCategoryBrowserInstance::kItemList);
    b->instance.OnListDblClk(CCategoryBrowserInstance::kCategoryList);
    b->instance.OnListDblClk(CCategoryBrowserInstance::kItemList);
    Pick(*b, b->instance.GetCategoryList(), {u"Zeta"});
    EXPECT_EQ((std::vector<std::u16string>{u"- All -"}), ListRows(b->instance.GetSubcategoryList()));
    b->instance.GetSubcategoryList()->SetSel(-1, FALSE);
    b->instance.GetSubcategoryList()->SetCurSel(-1);
    b->instance.OnListNotify(CCategoryBrowserInstance::kSubcategoryList);
    EXPECT_EQ((std::vector<std::u16string>{u"Empty"}), ListRows(items));
    b->instance.OnListNotify(CCategoryBrowserInstance::kItemList);
    EXPECT_EQ((std::vector<std::u16string>{u"chosen snare", u"clicked 0", u"clicked 2", u"double"}), b->client.m_log);

    // The same through the list window: a real click on a row of the item list.
    b->client.m_log.clear();
    Pick(*b, b->instance.GetCategoryList(), {u"drums"});
    Pick(*b, b->instance.GetSubcategoryList(), {u"- All -"});
    items->SetItemHeight(0, 16);
    items->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 16 * RowOf(items, u"kick") + 8));
    items->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 16 * RowOf(items, u"kick") + 8));
    EXPECT_EQ((std::vector<std::u16string>{u"chosen kick", u"clicked 2"}), b->client.m_log);
}

TEST_F(CategoryBrowserTest, TheDragListDragsFilesChoosesFixedItemsAndMarksRows)
{
    auto b = Open(Type(), CCategoryBrowserInstance::kDragItemList);
    CFilterListCtrl* items = b->instance.GetItemList();
    // Three paths, the second of a foreign extension: two fixed rows numbered first, keeping
    // their positions as ids; the walk's ids start after the list given.
    const std::vector<CString> paths = {CString(u"C:\\mine\\fav.ptn"), CString(u"C:\\mine\\notes.txt"),
                                        CString(u"C:\\mine\\Hit.WAV")};
    b->instance.SetItems(paths);
    ASSERT_EQ(2, b->instance.GetData()->GetFixedItemCount());
    EXPECT_EQ(1, b->instance.GetData()->GetFixedItem(0)->id);
    EXPECT_EQ(3, b->instance.GetData()->GetFixedItem(1)->id);
    EXPECT_EQ(2, items->m_nNumberedRows);
    EXPECT_EQ((std::vector<std::u16string>{u"fav", u"Hit", u"Loop", u"a", u"d1", u"k1", u"kick", u"snare", u"top", u"x", u"z"}),
              ListRows(items));
    b->instance.Refresh();
    for (int i = 2; i < items->GetCount(); ++i)
        EXPECT_GT(static_cast<int>(items->GetItemData(i)), 3);

    // A drag of a file row hands over its record; a drag of a fixed row chooses it.
    items->SetCurSel(RowOf(items, u"d1"));
    b->instance.OnListNotify(CCategoryBrowserInstance::kDragItemList);
    items->SetCurSel(RowOf(items, u"Hit"));
    b->instance.OnListNotify(CCategoryBrowserInstance::kDragItemList);
    // A release on a file's mark area chooses it; clicks of the drag list reach no list click.
    items->SetCurSel(RowOf(items, u"z"));
    b->instance.OnListClick(CCategoryBrowserInstance::kDragItemList);
    EXPECT_EQ((std::vector<std::u16string>{u"drag d1", u"chosen Hit", u"chosen z"}), b->client.m_log);
    EXPECT_EQ(u"C:\\mine\\Hit.WAV", b->client.m_paths[1]);
    // The client marks rows through the host; fixed rows, bad rows and rows past the end are not marked.
    EXPECT_TRUE(b->instance.IsItemAlternate(RowOf(items, u"kick")));
    EXPECT_FALSE(b->instance.IsItemAlternate(RowOf(items, u"snare")));
    EXPECT_FALSE(b->instance.IsItemAlternate(-1));
    EXPECT_FALSE(b->instance.IsItemAlternate(items->GetCount()));
    // No list given: the fixed rows go at the next fill.
    b->instance.GetData()->SetItems(nullptr, &b->instance);
    EXPECT_EQ(0, b->instance.GetData()->GetFixedItemCount());
}

TEST_F(CategoryBrowserTest, BrowsersOfOneTypeShareTheDataUntilTheLastOneGoes)
{
    auto first = Open(Type());
    auto second = Open(Type());
    auto limited = Open(Type(3));
    EXPECT_EQ(first->instance.GetData(), second->instance.GetData());
    EXPECT_NE(first->instance.GetData(), limited->instance.GetData());
    EXPECT_EQ(2u, CCategoryBrowserDataManager::GetCategoryBrowserDataManager()->GetTypeCount());
    EXPECT_EQ(3u, CCategoryBrowserDataManager::GetRegisteredCount());
    // The entry limit stops reading the tree part way.
    EXPECT_LT(ListRows(limited->instance.GetItemList()).size(), ListRows(first->instance.GetItemList()).size());

    // A refresh reads the disk again but refills only the browser that asked.
    m_scratch.File("/drives/d/lib/alpha/b.ptn");
    first->instance.Refresh();
    EXPECT_EQ(10u, ListRows(first->instance.GetItemList()).size());
    EXPECT_EQ(9u, ListRows(second->instance.GetItemList()).size());
    // Equal calls change nothing.
    EXPECT_EQ(1, first->instance.Enable(TRUE));

    limited.reset();
    second.reset();
    EXPECT_TRUE(CCategoryBrowserDataManager::HasManager());
    first.reset();
    EXPECT_FALSE(CCategoryBrowserDataManager::HasManager());

    // A browser without a type: only Enable and SelectItem may be asked, and refuse.
    CRecordingClient client;
    CCategoryBrowserInstance bare(&client);
    EXPECT_EQ(E_UNEXPECTED, bare.Enable(TRUE));
    EXPECT_EQ(E_UNEXPECTED, bare.SelectItem(u"\\drums\\kick.ptn"));
    EXPECT_EQ(E_UNEXPECTED, bare.SelectNoInstrument());
}

TEST_F(CategoryBrowserTest, NoInstrumentEntriesAndAMissingFolder)
{
    auto withEntry = Open(Type(kTreeNodeNoLimit, 1));
    EXPECT_EQ(0, withEntry->instance.SelectNoInstrument());
    EXPECT_EQ(std::vector<std::u16string>{u"No Instrument"}, SelectedRows(withEntry->instance.GetCategoryList()));
    EXPECT_EQ(std::vector<std::u16string>{u"No Instrument"}, SelectedRows(withEntry->instance.GetItemList()));
    withEntry->instance.OnListNotify(CCategoryBrowserInstance::kItemList);
    EXPECT_EQ(std::vector<int>{kBrowserNoInstrumentItem}, withEntry->client.m_ids);

    // The flag is not part of what makes two types the same: a browser of the same folder shares
    // the entries while the first one lives.
    auto same = Open(Type());
    EXPECT_EQ(0, same->instance.SelectNoInstrument());
    same.reset();
    withEntry.reset();
    auto without = Open(Type());
    EXPECT_EQ(E_UNEXPECTED, without->instance.SelectNoInstrument());

    // A folder that cannot be read: the lists still answer with their fixed rows.
    auto missing = Open(Type(kTreeNodeNoLimit, 0, "/drives/d/none"));
    EXPECT_EQ(std::vector<std::u16string>{u"- All -"}, ListRows(missing->instance.GetCategoryList()));
    EXPECT_EQ(std::vector<std::u16string>{u"- All -"}, ListRows(missing->instance.GetSubcategoryList()));
    EXPECT_EQ(std::vector<std::u16string>{u"Empty"}, ListRows(missing->instance.GetItemList()));
    EXPECT_EQ(0, missing->instance.GetItemList()->GetCurSel());
}
