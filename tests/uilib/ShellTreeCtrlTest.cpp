// The shell tree control and its filler: folders and the program's files shown lazily, with
// the nodes' names and icons by callback, in the namespace's order; selection by path.

#include "CShellNamespace.h"
#include "CShellTreeCtrl.h"
#include "CShellTreeNode.h"
#include "CUITreeVisitor.h"
#include "Headless.h"
#include "ShellScratch.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The fixture puts a real control in a hidden-from-nobody parent window over a scratch folder
// tree. Tests drive the control through paths and read the result back from its items, whose data
// lead to the nodes behind them.
class ShellTreeCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The entries cover what a listing must tell apart: folders with and without something to
        // show, extensions in both cases, and ".txt" files that the control leaves out. They are
        // created out of order, so that sorting shows.
        m_scratch.Folder("/drives/d/Songs");
        m_scratch.Folder("/drives/d/Songs/Live");
        m_scratch.File("/drives/d/Songs/Live/take.wav");
        m_scratch.Folder("/drives/d/Songs/notes");
        m_scratch.File("/drives/d/Songs/notes/lyrics.txt");
        m_scratch.Folder("/drives/d/Songs/Empty");
        m_scratch.File("/drives/d/Songs/b.MID");
        m_scratch.File("/drives/d/Songs/A.wav");
        m_scratch.File("/drives/d/Songs/c.ptn");
        m_scratch.File("/drives/d/Songs/readme.txt");
        ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr, nullptr));
        m_tree = std::make_unique<CShellTreeCtrl>();
        ASSERT_TRUE(m_tree->Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, CRect(0, 0, 300, 400), &m_parent, 7));
    }
    void TearDown() override
    {
        // The order matters: nodes go while the control still exists, then the windows, then the
        // messages still waiting are pumped. The namespace goes last, so that none of these steps
        // runs without it.
        m_tree->DeleteAllNodes(TRUE);
        m_tree->DestroyWindow();
        m_tree.reset();
        m_parent.DestroyWindow();
        HeadlessPumpMessages();
        CShellNamespace::DestroyInstance();
    }

    // The texts of an item's children, as the control shows them.
    std::vector<std::u16string> Shown(HTREEITEM parent)
    {
        std::vector<std::u16string> texts;
        for (HTREEITEM item = m_tree->GetChildItem(parent); item; item = m_tree->GetNextSiblingItem(item))
            texts.emplace_back(m_tree->GetItemText(item).GetString());
        return texts;
    }
    // The match is exact, including case, and looks only at direct children already in the
    // control. It returns null when nothing matches and does not open the parent.
    HTREEITEM Child(HTREEITEM parent, const char16_t* text)
    {
        for (HTREEITEM item = m_tree->GetChildItem(parent); item; item = m_tree->GetNextSiblingItem(item))
            if (m_tree->GetItemText(item) == text)
                return item;
        return nullptr;
    }
    // Each item the control fills carries its node's address as item data. The pointer is good
    // only as long as that node lives.
    ITreeNode* Node(HTREEITEM item) { return reinterpret_cast<ITreeNode*>(m_tree->GetItemData(item)); }

    ShellScratch m_scratch;
    CWnd m_parent;
    std::unique_ptr<CShellTreeCtrl> m_tree;
};
}  // namespace

TEST_F(ShellTreeCtrlTest, AFolderShowsItsFoldersAndTheProgramsFilesInOrder)
{
    // The path is given in lower case, while the texts and the selected path below have the
    // spelling on disk. The folder shown becomes the only root item and is selected at once.
    m_tree->ShowPath(kTreeNodeListFiles, u"d:\\songs");
    HTREEITEM root = m_tree->GetRootItem();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(nullptr, m_tree->GetNextSiblingItem(root));
    EXPECT_EQ(root, m_tree->GetSelectedItem());
    EXPECT_EQ(CString(u"Songs"), m_tree->GetItemText(root));
    EXPECT_EQ(CString(u"D:\\Songs"), m_tree->GetSelectedPath());
    EXPECT_EQ(CString(u"Songs"), m_tree->GetSelectedDisplayName());
    // Folders first, then names without regard to case; no ".txt".
    EXPECT_EQ((std::vector<std::u16string>{u"Empty", u"Live", u"notes", u"A.wav", u"b.MID", u"c.ptn"}), Shown(root));

    // Images by callback: the nodes' icons in the namespace's list.
    EXPECT_EQ(CShellNamespace::GetInstance()->GetSystemImageList().GetSafeHandle(), m_tree->GetImageList(TVSIL_NORMAL));
    // Starting from -1 makes sure that the icon numbers compared below were really supplied by the
    // call.
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(m_tree->GetItemImage(Child(root, u"Live"), image, selected));
    EXPECT_EQ(kShellIconFolder, image);
    EXPECT_EQ(kShellIconFolderOpen, selected);
    ASSERT_TRUE(m_tree->GetItemImage(Child(root, u"b.MID"), image, selected));
    EXPECT_EQ(kShellIconMidi, image);

    // Folders show their button until opened; an empty one, and one holding only other types
    // of files, then show none.
    HTREEITEM notes = Child(root, u"notes");
    HTREEITEM empty = Child(root, u"Empty");
    // The button is a promise made before the folder is read: "notes" holds only lyrics.txt, yet
    // shows one until the expansion finds nothing to list.
    EXPECT_TRUE(m_tree->ItemHasChildren(notes));
    EXPECT_FALSE(m_tree->ItemHasChildren(Child(root, u"A.wav")));
    m_tree->Expand(notes, TVE_EXPAND);
    EXPECT_FALSE(m_tree->ItemHasChildren(notes));
    m_tree->Expand(empty, TVE_EXPAND);
    EXPECT_FALSE(m_tree->ItemHasChildren(empty));
}

TEST_F(ShellTreeCtrlTest, AFolderIsListedOnceWhenOpenedAgain)
{
    m_tree->ShowPath(kTreeNodeListFiles, u"D:\\Songs");
    HTREEITEM live = Child(m_tree->GetRootItem(), u"Live");
    ASSERT_NE(nullptr, live);
    m_tree->Expand(live, TVE_EXPAND);
    EXPECT_EQ(std::vector<std::u16string>{u"take.wav"}, Shown(live));
    // The node is remembered so that a rebuilt one can be told from the same one kept, which the
    // texts alone would not show.
    ITreeNode* take = Node(m_tree->GetChildItem(live));
    // The new file is bait: if opening the folder again listed it afresh, "later.wav" would appear
    // and the node would count 2 children.
    m_scratch.File("/drives/d/Songs/Live/later.wav");
    m_tree->Expand(live, TVE_COLLAPSE);
    m_tree->Expand(live, TVE_EXPAND);
    EXPECT_EQ(std::vector<std::u16string>{u"take.wav"}, Shown(live));
    EXPECT_EQ(take, Node(m_tree->GetChildItem(live)));
    EXPECT_EQ(1, Node(live)->GetChildCount());
}

TEST_F(ShellTreeCtrlTest, SelectingAPathOpensTheFoldersOnTheWay)
{
    m_tree->SetRootFolder(kTreeNodeListFiles, CSIDL_DRIVES);
    HTREEITEM root = m_tree->GetRootItem();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(CString(u"My Computer"), m_tree->GetItemText(root));
    EXPECT_EQ((std::vector<std::u16string>{u"Local Disk (C:)", u"Local Disk (D:)", u"Local Disk (E:)"}), Shown(root));

    // Nothing below the drives has been opened yet, so the call has to list D:, Songs and Live in
    // turn to reach the file. The case differs from the disk on purpose, and the selected path
    // must come out as "D:\Songs\Live\take.wav".
    HTREEITEM take = m_tree->SelectPath(u"D:\\songs\\LIVE\\take.wav");
    ASSERT_NE(nullptr, take);
    EXPECT_EQ(take, m_tree->GetSelectedItem());
    EXPECT_EQ(CString(u"D:\\Songs\\Live\\take.wav"), m_tree->GetSelectedPath());
    EXPECT_EQ(CString(u"take.wav"), m_tree->GetSelectedDisplayName());
    // This is the node's own list, as the pointer comparison below shows, so the caller must not
    // free it. The parsed list is the caller's and is freed.
    LPCITEMIDLIST absolute = m_tree->GetSelectedAbsoluteIDList();
    LPITEMIDLIST parsed = CShellNamespace::GetInstance()->ParsePath(u"D:\\Songs\\Live\\take.wav");
    EXPECT_TRUE(Node(take)->IsSameAbsoluteIDList(parsed));
    EXPECT_EQ(absolute, Node(take)->GetAbsoluteIDList());
    CShellNamespace::GetInstance()->Free(parsed);

    // A path that does not exist selects nothing and leaves the tree.
    const UINT count = m_tree->GetCount();
    EXPECT_EQ(nullptr, m_tree->SelectPath(u"D:\\Songs\\Gone\\x.wav"));
    EXPECT_EQ(take, m_tree->GetSelectedItem());
    EXPECT_EQ(count, m_tree->GetCount());

    // The special folder selects itself; found by node from the root.
    EXPECT_EQ(root, m_tree->SelectSpecialFolder(CSIDL_DRIVES, nullptr));
    // The search goes from a node back to its item, the reverse of Node(). A null node gives null
    // and does not match some item by accident.
    EXPECT_EQ(take, m_tree->FindItemByNode(Node(take)));
    EXPECT_EQ(nullptr, m_tree->FindItemByNode(nullptr));
}

TEST_F(ShellTreeCtrlTest, DeletingTheNodesLeavesTheIconListAlive)
{
    m_tree->ShowPath(0, u"D:\\Songs");
    // Folders only.
    EXPECT_EQ((std::vector<std::u16string>{u"Empty", u"Live", u"notes"}), Shown(m_tree->GetRootItem()));
    // The handle is kept from before the deletion, because afterwards the control no longer names
    // any list. The image count below is then read through this handle, which fails if the list
    // went away with the nodes.
    HIMAGELIST images = m_tree->GetImageList(TVSIL_NORMAL);
    // This one call clears the nodes, the items and the control's link to the image list. The
    // control stays usable, as the ShowPath that follows builds a new tree in it.
    m_tree->DeleteAllNodes(TRUE);
    EXPECT_EQ(nullptr, m_tree->GetRootNode());
    EXPECT_EQ(0u, m_tree->GetCount());
    EXPECT_EQ(nullptr, m_tree->GetImageList(TVSIL_NORMAL));
    EXPECT_EQ(static_cast<int>(kShellIconCount), ImageList_GetImageCount(images));
    // A network path is not found: the root shows.
    m_tree->ShowPath(0, u"\\\\server\\share");
    EXPECT_EQ(CString(u"Desktop"), m_tree->GetItemText(m_tree->GetRootItem()));
}

TEST_F(ShellTreeCtrlTest, TheFillerKeepsFoldersAndTheFilesOfItsList)
{
    m_scratch.Folder("/drives/d/Mixed");
    m_scratch.File("/drives/d/Mixed/LOUD.WAV");
    m_scratch.File("/drives/d/Mixed/plain");
    m_scratch.File("/drives/d/Mixed/quiet.mp3");
    m_scratch.Folder("/drives/d/Mixed/sub");
    // Here the nodes are built by hand and given to the visitor directly, without ShowPath. The
    // test owns both nodes, and folder is declared after root so that it is destroyed first.
    std::unique_ptr<CShellTreeNode> root(CShellTreeNode::CreateRoot());
    std::unique_ptr<CShellTreeNode> folder(root->CreateChild(u"D:\\Mixed"));
    folder->SetFlags(kTreeNodeListFiles);
    folder->SetExpandDepth(1);
    // The node lists all four entries whatever their type. Filtering is left to the visitor, so
    // one expansion serves every case below.
    folder->Expand(nullptr, kTreeNodeNoLimit);
    struct Case
    {
        std::vector<CString> filter;
        std::vector<std::u16string> shown;
    };
    // Extensions match without regard to case, so ".wav" lets LOUD.WAV in. An empty list lets
    // every file in, even "plain" with no extension, and the folder "sub" stays under each filter.
    const Case cases[] = {
        {{u".wav"}, {u"sub", u"LOUD.WAV"}},
        {{u".MP3", u".Wav"}, {u"sub", u"LOUD.WAV", u"quiet.mp3"}},
        {{}, {u"sub", u"LOUD.WAV", u"plain", u"quiet.mp3"}},
        {{u".mid"}, {u"sub"}},
    };
    for (const Case& c : cases)
    {
        // Only the items go, not the nodes, so the next visitor fills an empty control from the
        // same folder.
        m_tree->DeleteAllItems();
        CUITreeVisitor visitor(m_tree.get(), c.filter, nullptr);
        folder->Accept(&visitor);
        ASSERT_NE(nullptr, visitor.GetItem());
        EXPECT_EQ(c.shown, Shown(visitor.GetItem()));
    }
    // A folder item showing children whose node reports none loses its button.
    m_tree->DeleteAllItems();
    CUITreeVisitor first(m_tree.get(), {}, nullptr);
    folder->Accept(&first);
    HTREEITEM sub = Child(first.GetItem(), u"sub");
    ASSERT_NE(nullptr, sub);
    EXPECT_TRUE(m_tree->ItemHasChildren(sub));
    // Child 0 is "sub", since folders sort before files. Clearing its flags makes the node report
    // no children, while its item still shows a button from the first visit.
    folder->GetChild(0)->SetFlags(0);
    // Passing an existing item makes the visitor bring that item up to date, where null in the
    // earlier visits let it start from the top of the control.
    CUITreeVisitor again(m_tree.get(), {}, sub);
    folder->GetChild(0)->Accept(&again);
    EXPECT_FALSE(m_tree->ItemHasChildren(sub));
    EXPECT_EQ(nullptr, m_tree->GetChildItem(sub));
    // The items point to nodes owned by this test, so they are removed before those nodes are
    // destroyed at the end of the body.
    m_tree->DeleteAllItems();
}
