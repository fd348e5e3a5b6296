// The shell tree's nodes: lazy and bounded expansion, lookups by list and by path, the
// My Documents names, icons and order, on a scratch tree.

#include "CShellNamespace.h"
#include "CShellTreeNode.h"
#include "CTreeVisitor.h"
#include "ShellScratch.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    // Each test starts from a new, unlisted desktop root and either looks nodes up from it or
    // hangs a folder directly below it. A node from Folder() lives in the test body and so is gone
    // before the root it refers to.
    class ShellTreeNodeTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_root.reset(CShellTreeNode::CreateRoot()); }
        void TearDown() override
        {
            // The root goes first, while the namespace it was built on still exists.
            m_root.reset();
            CShellNamespace::DestroyInstance();
        }

        // A node below the root for a path, listing files too.
        std::unique_ptr<CShellTreeNode> Folder(const std::u16string& path, int depth, DWORD flags = kTreeNodeListFiles)
        {
            // CreateChild gives null for a path that does not exist, so the settings are guarded
            // and the null is passed on for the test to check.
            std::unique_ptr<CShellTreeNode> node(m_root->CreateChild(path.c_str()));
            if (node)
            {
                // The flags are added to those the node already has. Passing 0 therefore leaves it
                // at folders only, while the default adds files.
                node->SetFlags(node->GetFlags() | flags);
                node->SetExpandDepth(depth);
            }
            // The node comes back unexpanded: flags and depth only say what a later Expand may do,
            // and the test has to call it.
            return node;
        }

        // This reads the children already made and lists nothing itself, so an empty result can
        // also mean that the node was not expanded yet.
        static std::vector<std::u16string> Names(ITreeNode* node)
        {
            std::vector<std::u16string> names;
            for (int i = 0; i < node->GetChildCount(); ++i)
                names.emplace_back(node->GetChild(i)->GetDisplayName().GetString());
            return names;
        }

        ShellScratch m_scratch;
        std::unique_ptr<CShellTreeNode> m_root;
    };

    // The collector records names in the order of the visits. On a fresh root it sees one node,
    // which shows that accepting a visitor does not list children.
    class NameCollector : public CTreeVisitor
    {
    public:
        void Visit(ITreeNode* node) override { names.emplace_back(node->GetDisplayName().GetString()); }
        std::vector<std::u16string> names;
    };
} // namespace

TEST_F(ShellTreeNodeTest, TheRootIsTheDesktopAndListsOnDemand)
{
    EXPECT_EQ(CString(u"Desktop"), m_root->GetDisplayName());
    EXPECT_EQ(0, m_root->GetLevel());
    EXPECT_EQ(nullptr, m_root->GetParent());
    // A new root may not expand, yet the lookup below does list its children: finding a node works
    // without the permission that Expand goes by.
    EXPECT_FALSE(m_root->CanExpand());
    EXPECT_EQ(0, m_root->GetChildCount());
    NameCollector visitor;
    m_root->Accept(&visitor);
    EXPECT_EQ(std::vector<std::u16string>{u"Desktop"}, visitor.names);

    // A lookup lists the folders on its way, one level at a time.
    LPITEMIDLIST drives = CShellNamespace::GetInstance()->GetSpecialFolderIDList(CSIDL_DRIVES);
    ITreeNode* computer = m_root->FindByIDList(drives);
    // The list is needed only for the search itself. The node found is used after it is freed.
    CShellNamespace::GetInstance()->Free(drives);
    ASSERT_NE(nullptr, computer);
    EXPECT_EQ((std::vector<std::u16string>{u"My Documents", u"My Computer", u"My Network Places"}), Names(m_root.get()));
    EXPECT_TRUE(m_root->HasChildren());
    EXPECT_EQ(CString(u"My Computer"), computer->GetDisplayName());
    // The lookup's last step lists the node found too.
    EXPECT_EQ((std::vector<std::u16string>{u"Local Disk (C:)", u"Local Disk (D:)", u"Local Disk (E:)"}), Names(computer));
    // The listing stops at the drives, and C: has no children until something asks for them.
    EXPECT_EQ(0, computer->GetChild(0)->GetChildCount());
    EXPECT_TRUE(computer->IsFolder());
    EXPECT_FALSE(computer->IsFileSystem());
    EXPECT_TRUE(m_root->GetChild(2)->IsNetworkFolder());
    EXPECT_TRUE(m_root->GetChild(2)->IsUnderNetwork());
    EXPECT_FALSE(computer->IsUnderNetwork());
    // An index past the last child gives null, so a caller can probe without checking the count
    // first.
    EXPECT_EQ(nullptr, m_root->GetChild(3));
}

TEST_F(ShellTreeNodeTest, ExpansionFollowsTheFlagsAndTheDepth)
{
    m_scratch.Folder("/drives/d/top");
    m_scratch.Folder("/drives/d/top/sub");
    m_scratch.File("/drives/d/top/sub/deep.wav");
    m_scratch.Folder("/drives/d/top/hiddenonly");
    // The leading dot makes this file a hidden one, so "hiddenonly" has content but nothing that
    // the has-children check counts.
    m_scratch.File("/drives/d/top/hiddenonly/.secret");
    m_scratch.Folder("/drives/d/top/empty");
    m_scratch.File("/drives/d/top/a.wav");

    // Folders only, one level.
    auto folders = Folder(u"D:\\top", 1, 0);
    ASSERT_NE(nullptr, folders);
    // The level is counted in the node tree and not on disk: the folder hangs directly below the
    // root, so D:\top is at level 1.
    EXPECT_EQ(1, folders->GetLevel());
    folders->Expand(nullptr, kTreeNodeNoLimit);
    EXPECT_EQ((std::vector<std::u16string>{u"empty", u"hiddenonly", u"sub"}), Names(folders.get()));
    EXPECT_EQ(0, folders->GetChild(2)->GetChildCount());   // depth reached

    // Files too, two levels: the has-children check counts no hidden items.
    auto all = Folder(u"D:\\top", 2);
    // Depth 2 covers the children of "top" and their children, which is why deep.wav is present
    // below without a second call.
    all->Expand(nullptr, kTreeNodeNoLimit);
    ASSERT_EQ((std::vector<std::u16string>{u"empty", u"hiddenonly", u"sub", u"a.wav"}), Names(all.get()));
    ITreeNode* empty = all->GetChild(0);
    ITreeNode* hiddenOnly = all->GetChild(1);
    ITreeNode* sub = all->GetChild(2);
    ITreeNode* file = all->GetChild(3);
    EXPECT_FALSE(empty->HasChildren());
    EXPECT_TRUE(hiddenOnly->GetChildCount() == 1);   // hidden items are listed when expanded
    EXPECT_TRUE(sub->HasChildren());
    EXPECT_EQ((std::vector<std::u16string>{u"deep.wav"}), Names(sub));
    EXPECT_FALSE(file->IsFolder());
    EXPECT_TRUE(file->IsFileSystem());
    EXPECT_TRUE(sub->IsFolder());
    EXPECT_TRUE(empty->IsFolder());
    // The full name is put together although the folder was attached straight to the root, with no
    // nodes for My Computer or D: in between.
    EXPECT_EQ(CString(u"D:\\top\\sub\\deep.wav"), sub->GetChild(0)->GetParsingName());
    EXPECT_EQ(CString(u"D:\\top\\sub\\deep.wav"), sub->GetChild(0)->GetFileSystemPath());
    EXPECT_EQ(sub, sub->GetChild(0)->GetParent());

    // Siblings order as the namespace does: folders first, then names.
    EXPECT_LT(sub->Compare(file), 0);
    // Only the sign of the result has a meaning: negative sorts before, positive after, and zero
    // means the same place. The folder comes before the file from both sides of the comparison.
    EXPECT_GT(file->Compare(empty), 0);
    EXPECT_EQ(0, file->Compare(file));

    // Icons are looked up once and come from the small-icon list.
    EXPECT_EQ(kShellIconWave, file->GetIcon().iIcon);
    EXPECT_EQ(kShellIconFolder, sub->GetIcon().iIcon);
    EXPECT_EQ(kShellIconFolderOpen, sub->GetOpenIcon().iIcon);
    // Find gives -1 for text that is absent, so these two checks ask only that the label contains
    // the fragments, not how the rest of it reads.
    EXPECT_NE(-1, sub->GetDiagnosticLabel().Find(u"[IId=2;"));
    EXPECT_NE(-1, sub->GetDiagnosticLabel().Find(u"sub"));

    // Expanding again lists afresh, with nothing twice.
    all->Expand(nullptr, kTreeNodeNoLimit);
    // The second expansion comes last in the test, because a fresh listing need not keep the nodes
    // that empty, sub and file point to.
    EXPECT_EQ(4, all->GetChildCount());
}

TEST_F(ShellTreeNodeTest, TheCounterLimitStopsADeepExpansionPartWay)
{
    m_scratch.Folder("/drives/d/top");
    for (const char* name : {"/drives/d/top/a", "/drives/d/top/a/a1", "/drives/d/top/a/a2", "/drives/d/top/b", "/drives/d/top/c"})
        m_scratch.Folder(name);
    // A depth of 5 is more than the tree has, so only the counter can end the first expansion
    // early.
    auto node = Folder(u"D:\\top", 5, 0);
    int counter = 0;
    // The expansion goes depth first and counts each node as it is made: a is 1, a1 is 2, a2 is 3,
    // which is over the limit of 2. The node that passes the limit is kept, and b and c are never
    // reached.
    node->Expand(&counter, 2);
    // a, a1, then a2 passes the limit: the nodes made so far stay.
    EXPECT_EQ(3, counter);
    ASSERT_EQ((std::vector<std::u16string>{u"a"}), Names(node.get()));
    EXPECT_EQ((std::vector<std::u16string>{u"a1", u"a2"}), Names(node->GetChild(0)));

    counter = 0;
    // With no limit the count is 5, for a, a1, a2, b and c. The node being expanded does not count
    // itself. The list of names also shows that the part-way result was replaced and not added to.
    node->Expand(&counter, kTreeNodeNoLimit);
    EXPECT_EQ(5, counter);
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), Names(node.get()));
}

TEST_F(ShellTreeNodeTest, LookupsByPathAndByListExpandOnTheWay)
{
    m_scratch.Folder("/drives/d/Songs");
    m_scratch.Folder("/drives/d/Songs/Live");
    m_scratch.File("/drives/d/Songs/Live/take.wav");
    LPITEMIDLIST drives = CShellNamespace::GetInstance()->GetSpecialFolderIDList(CSIDL_DRIVES);
    ITreeNode* computer = m_root->FindByIDList(drives);
    CShellNamespace::GetInstance()->Free(drives);
    ASSERT_NE(nullptr, computer);

    // The search ignores case and makes the missing nodes on its way, while the node found bears
    // the name as it is on disk.
    ITreeNode* live = computer->FindByPath(u"d:\\songs\\LIVE", 1);
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(CString(u"D:\\Songs\\Live"), live->GetParsingName());
    // Three steps up lead from Live over Songs and D: to My Computer, so no level was skipped or
    // doubled.
    EXPECT_EQ(computer, live->GetParent()->GetParent()->GetParent());
    EXPECT_EQ(0, live->GetChildCount());   // folders only: the file is not listed
    EXPECT_EQ(nullptr, computer->FindByPath(u"D:\\Songs\\Nothing", 1));
    EXPECT_EQ(nullptr, computer->FindByPath(u"Q:\\", 1));
    // An empty path names the node itself, while a missing folder or drive gives null.
    EXPECT_EQ(computer, computer->FindByPath(u"", 1));

    // By list: the same node; a list naming nothing finds nothing.
    LPITEMIDLIST pidl = CShellNamespace::GetInstance()->ParsePath(u"D:\\Songs\\Live");
    // The pointers are equal, so looking up by list finds the node that the path lookup made and
    // does not build a second one.
    EXPECT_EQ(live, m_root->FindByIDList(pidl));
    EXPECT_TRUE(live->IsSameAbsoluteIDList(pidl));
    // A child is matched by the part of the list below its parent. Item 0 is My Computer itself,
    // so the search from there starts at item 1, the drive.
    LPCITEMIDLIST rest = CShellNamespace::GetItem(pidl, 1);
    // The call takes the address of rest and moves it past the item it matched, from item 1 to
    // item 2, so that a caller can go on from the child returned.
    EXPECT_EQ(live->GetParent()->GetParent(), computer->FindChildByIDList(&rest));
    EXPECT_EQ(CShellNamespace::GetItem(pidl, 2), rest);
    // rest points into this list and is dead from here on.
    CShellNamespace::GetInstance()->Free(pidl);
    LPITEMIDLIST c = CShellNamespace::GetInstance()->ParsePath(u"C:\\");
    EXPECT_EQ(nullptr, live->FindByIDList(CShellNamespace::GetItem(c, 1)));
    CShellNamespace::GetInstance()->Free(c);
    EXPECT_EQ(nullptr, m_root->CreateChild(u"D:\\Songs\\missing"));
}

TEST_F(ShellTreeNodeTest, ItemsBelowMyDocumentsAreNamedFromIt)
{
    m_scratch.Folder("/home/Docs/Projects");
    m_scratch.File("/home/Docs/Projects/song.wav");
    LPITEMIDLIST docsList = CShellNamespace::GetInstance()->GetSpecialFolderIDList(CSIDL_PERSONAL);
    // The flag is set on the root before anything is listed. The Projects node gets no flag of its
    // own in this test, yet lists song.wav, so the setting has to come down from here.
    m_root->SetFlags(kTreeNodeListFiles);
    ITreeNode* docs = m_root->FindByIDList(docsList);
    CShellNamespace::GetInstance()->Free(docsList);
    ASSERT_NE(nullptr, docs);
    const CString docsPath(m_scratch.Path("/home/Docs").c_str());
    // Three names for one folder: the parsing name begins with the class identifier, the file
    // system path with the real directory, and the friendly path with the display name. The nodes
    // below must keep each form, with only their own part added.
    EXPECT_EQ(CString(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}"), docs->GetParsingName());
    EXPECT_EQ(docsPath, docs->GetFileSystemPath());
    EXPECT_EQ(CString(u"My Documents"), docs->GetFriendlyPath());

    ITreeNode* projects = docs->FindByPath(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}\\Projects", 2);
    ASSERT_NE(nullptr, projects);
    EXPECT_EQ(CString(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}\\Projects"), projects->GetParsingName());
    EXPECT_EQ(docsPath + u"\\Projects", projects->GetFileSystemPath());
    EXPECT_EQ(CString(u"My Documents\\Projects"), projects->GetFriendlyPath());
    // The result is not looked at: a null list only has to be survived, and the node must still
    // expand normally afterwards.
    projects->FindByIDList(nullptr);
    // The node came from a lookup, not from Folder(), so it needs a depth before Expand.
    projects->SetExpandDepth(1);
    projects->Expand(nullptr, kTreeNodeNoLimit);
    ASSERT_EQ(1, projects->GetChildCount());
    EXPECT_EQ(CString(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}\\Projects\\song.wav"), projects->GetChild(0)->GetParsingName());
    EXPECT_EQ(docsPath + u"\\Projects\\song.wav", projects->GetChild(0)->GetFileSystemPath());
}

TEST_F(ShellTreeNodeTest, ALinkLoopIsListedButNeverEntered)
{
    m_scratch.Folder("/drives/d/top");
    m_scratch.Folder("/drives/d/top/inner");
    // The link "back" leads from inner to its parent, so top contains itself. Following it would
    // give top, inner, back, inner and so on.
    m_scratch.Link("..", "/drives/d/top/inner/back");
    // A depth of 50 would leave room for many rounds of the loop, so the small count below is not
    // the work of the depth limit.
    auto node = Folder(u"D:\\top", 50, 0);
    int counter = 0;
    node->Expand(&counter, kTreeNodeNoLimit);
    // The two nodes are inner and back. The link appears as an entry like any other, but gets no
    // children.
    EXPECT_EQ(2, counter);
    ASSERT_EQ(1, node->GetChildCount());
    ITreeNode* inner = node->GetChild(0);
    ASSERT_EQ(1, inner->GetChildCount());
    EXPECT_EQ(0, inner->GetChild(0)->GetChildCount());
}

TEST_F(ShellTreeNodeTest, OpeningAFileHandsItToTheOpener)
{
    m_scratch.Folder("/drives/d/top");
    m_scratch.File("/drives/d/top/a.wav");
    std::vector<std::string> opened;
    // The hook stands in for the real opener and notes what it was asked to open. It holds a
    // reference to opened, so it must be removed before that vector goes out of scope.
    SetShellExecuteHook([&](const std::string&, const std::string& argument) {
        opened.push_back(argument);
        return TRUE;
    });
    auto node = Folder(u"D:\\top", 1);
    node->Expand(nullptr, kTreeNodeNoLimit);
    ASSERT_EQ(1, node->GetChildCount());
    // A nonzero result means the file was handed on. The folder's Open gives 0 and does not reach
    // the hook, which is why opened ends with a single entry.
    EXPECT_NE(0, node->GetChild(0)->Open());
    EXPECT_EQ(0, node->Open());   // a bound folder does nothing
    SetShellExecuteHook(nullptr);
    EXPECT_EQ(std::vector<std::string>{m_scratch.Host("/drives/d/top/a.wav")}, opened);
}
