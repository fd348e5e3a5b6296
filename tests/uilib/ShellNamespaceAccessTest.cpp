// The program's access to the namespace: ID lists, path forms and components.

#include "CShellNamespace.h"
#include "ShellScratch.h"
#include "COleException.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The scratch tree is a member, so it exists before SetUp asks for the namespace and goes only
    // after TearDown has destroyed it. Destroying the instance after each test gives the next one
    // a fresh namespace, with nothing carried over.
    class ShellNamespaceAccessTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_ns = CShellNamespace::GetInstance(); }
        void TearDown() override { CShellNamespace::DestroyInstance(); }

        ShellScratch m_scratch;
        CShellNamespace* m_ns = nullptr;
    };
} // namespace

TEST_F(ShellNamespaceAccessTest, IdListsAreWalkedCopiedAndCompared)
{
    // The scratch folder "/drives/d" is what the namespace shows as D:, so these two calls make
    // the folders that ParsePath is asked for below.
    m_scratch.Folder("/drives/d/a");
    m_scratch.Folder("/drives/d/a/b");
    LPITEMIDLIST deep = m_ns->ParsePath(u"D:\\a\\b");
    LPITEMIDLIST shallow = m_ns->ParsePath(u"D:\\a");
    LPITEMIDLIST other = m_ns->ParsePath(u"C:\\");
    ASSERT_TRUE(deep && shallow && other);

    EXPECT_EQ(4u, CShellNamespace::GetItemCount(deep));   // My Computer, D:, a, b
    EXPECT_EQ(deep, CShellNamespace::GetItem(deep, 0));
    // Index 4 is one past the last of the four items. GetItem then gives the terminator, an item
    // whose cb is 0, and only an index beyond that gives null.
    LPCITEMIDLIST end = CShellNamespace::GetItem(deep, 4);
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(0, end->mkid.cb);
    EXPECT_EQ(nullptr, CShellNamespace::GetItem(deep, 5));
    // GetSize counts the two-byte terminator, hence the distance from the start to the end item
    // plus 2. A null list has size 0 instead of failing.
    EXPECT_EQ(CShellNamespace::GetSize(deep),
              static_cast<UINT>(reinterpret_cast<const BYTE*>(end) - reinterpret_cast<const BYTE*>(deep)) + 2);
    EXPECT_EQ(0u, CShellNamespace::GetSize(nullptr));

    // A list counts as its own prefix, so equality of two lists can be tested by asking in both
    // directions. A longer list is not a prefix of a shorter one, and null on either side gives
    // false.
    EXPECT_TRUE(CShellNamespace::IsPrefixOf(deep, deep));
    EXPECT_TRUE(CShellNamespace::IsPrefixOf(shallow, deep));
    EXPECT_FALSE(CShellNamespace::IsPrefixOf(deep, shallow));
    EXPECT_FALSE(CShellNamespace::IsPrefixOf(other, deep));
    EXPECT_FALSE(CShellNamespace::IsPrefixOf(nullptr, deep));
    EXPECT_FALSE(CShellNamespace::IsPrefixOf(deep, nullptr));

    LPITEMIDLIST copy = m_ns->CopyIDList(deep);
    ASSERT_NE(nullptr, copy);
    // Comparing GetSize bytes takes in the terminator, so a copy that lacked its end would fail
    // here too.
    EXPECT_EQ(0, std::memcmp(copy, deep, CShellNamespace::GetSize(deep)));
    LPITEMIDLIST first = m_ns->CopyFirstItem(deep);
    EXPECT_EQ(1u, CShellNamespace::GetItemCount(first));
    EXPECT_TRUE(CShellNamespace::IsSameItem(first, other));   // both begin with My Computer
    // Item 1 is the drive, D: in one list and C: in the other, so the lists part right after their
    // common first item.
    EXPECT_FALSE(CShellNamespace::IsSameItem(CShellNamespace::GetItem(deep, 1), CShellNamespace::GetItem(other, 1)));

    // The network holds nothing here, and nothing lies under it.
    EXPECT_FALSE(m_ns->IsUnderNetwork(deep));
    // The network folder counts as being under the network itself, so a caller need not test for
    // the folder separately.
    LPITEMIDLIST network = m_ns->GetSpecialFolderIDList(CSIDL_NETWORK);
    EXPECT_TRUE(m_ns->IsUnderNetwork(network));
    // These six lists belong to the caller and go back through the namespace that made them,
    // before TearDown destroys it. Pointers from GetItem, such as end, lie inside a list and are
    // not freed.
    for (LPITEMIDLIST pidl : {deep, shallow, other, copy, first, network})
        m_ns->Free(pidl);
}

TEST_F(ShellNamespaceAccessTest, FriendlyAndParsingPathsTranslateAtTheirStartOnly)
{
    m_scratch.Folder("/drives/d/Songs");
    m_scratch.Folder("/home/Docs/Presets");
    EXPECT_EQ(CString(u"My Computer"), m_ns->GetSpecialFolderName(CSIDL_DRIVES));
    EXPECT_EQ(CString(u"My Documents"), m_ns->GetSpecialFolderName(CSIDL_PERSONAL));
    EXPECT_EQ(CString(CShellNamespace::GetMyDocumentsParsingName()), CString(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}"));
    EXPECT_EQ(CString(m_scratch.Path("/home/Docs").c_str()), m_ns->GetMyDocumentsPath());

    const CString drives = m_ns->GetSpecialFolderParsingName(CSIDL_DRIVES);
    struct Case
    {
        CString friendly;
        CString parsing;
    };
    // The first two rows change on the way to the parsing form and must change back exactly. The
    // last two must come through both translations untouched, because the name is not at the start
    // or differs in case.
    const Case cases[] = {
        {u"My Computer\\D:\\Songs", drives + u"\\D:\\Songs"},
        {u"My Documents\\Presets", CString(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}\\Presets")},
        {u"D:\\My Computer\\x", u"D:\\My Computer\\x"},   // the name elsewhere stays
        {u"my computer\\D:\\", u"my computer\\D:\\"},       // the match is exact
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.friendly.GetString()));
        CString path = c.friendly;
        // Both translations work in place: path holds the parsing form after this call and is the
        // input of the way back.
        m_ns->ToParsingPath(path);
        EXPECT_EQ(c.parsing, path);
        m_ns->ToFriendlyPath(path);
        EXPECT_EQ(c.friendly, path);
    }

    // The friendly form is passed as it stands, so PathExists has to translate it without help
    // from the caller.
    EXPECT_TRUE(m_ns->PathExists(u"My Computer\\D:\\Songs"));
    // The core's shell questions answer the same.
    EXPECT_TRUE(CShellNamespace::HookIsShellFolder(u"My Computer\\D:\\Songs"));
    EXPECT_FALSE(CShellNamespace::HookIsShellFolder(u"D:\\Nothing"));
    // The hook hands out a plain character pointer. Wrapping both sides in strings compares the
    // text, not the addresses.
    EXPECT_EQ(std::u16string(u"My Computer"), std::u16string(CShellNamespace::HookGetDrivesFolderName()));
    EXPECT_TRUE(m_ns->IsFolder(u"My Documents\\Presets"));
    EXPECT_TRUE(m_ns->PathExists(u"Desktop"));   // the desktop's own name
    EXPECT_FALSE(m_ns->PathExists(u"My Computer\\D:\\Nothing"));
    // The file is made after the namespace has already answered questions about its folder, and
    // must still be found. PathExists accepts files as well as folders, while IsFolder refuses a
    // file.
    m_scratch.File("/drives/d/Songs/a.wav");
    EXPECT_TRUE(m_ns->PathExists(u"D:\\Songs\\a.wav"));
    EXPECT_FALSE(m_ns->IsFolder(u"D:\\Songs\\a.wav"));
    EXPECT_FALSE(m_ns->PathExists(u"\\\\server\\share"));
    // IsUncPath judges the form alone: two leading backslashes are enough, even though PathExists
    // has just denied the same path.
    EXPECT_TRUE(CShellNamespace::IsUncPath(u"\\\\server\\share"));
    EXPECT_FALSE(CShellNamespace::IsUncPath(u"\\server"));
}

TEST_F(ShellNamespaceAccessTest, PathComponentsAndExtensions)
{
    struct Components
    {
        const char16_t* path;
        int count;
        const char16_t* firstTwo;
    };
    // Server and share count as one component each. A trailing separator adds none, and a run of
    // separators counts once but is copied whole: "C:/a//b" has 3 components, and its first two
    // are "C:/a//". The copy keeps the separators after the second component where there are any.
    const Components components[] = {
        {u"\\\\server\\share", 2, u"\\\\server\\share"},
        {u"\\\\server\\share\\folder", 3, u"\\\\server\\share\\"},
        {u"C:\\a\\b", 3, u"C:\\a\\"},
        {u"C:\\a\\", 2, u"C:\\a\\"},
        {u"C:/a//b", 3, u"C:/a//"},
        {u"C:", 1, u"C:"},
        {u"", 0, u""},
    };
    for (const Components& c : components)
    {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(c.count, CShellNamespace::CountPathComponents(c.path));
        WCHAR buffer[MAX_PATH];
        BOOL unc = FALSE;
        // With fewer than two components the call returns FALSE but must still leave a terminated
        // string, since buffer starts uninitialised and is read next. For "C:" it reports failure
        // and leaves "C:".
        EXPECT_EQ(c.count >= 2, CShellNamespace::CopyPathComponents(c.path, buffer, &unc, 2) != FALSE);
        EXPECT_EQ(std::u16string(c.firstTwo), std::u16string(buffer));
        EXPECT_EQ(c.path[0] == u'\\' && c.path[1] == u'\\', unc != FALSE);
    }

    struct Extension
    {
        const char16_t* path;
        const char16_t* extension;
    };
    // Only a dot in the last component counts, and the last such dot wins: "take.one.wav" gives
    // ".wav". A space after the dot means there is no extension, while a name that begins with its
    // only dot is all extension.
    const Extension extensions[] = {
        {u"C:\\my.folder\\file", u""},
        {u"C:\\folder\\take.one.wav", u".wav"},
        {u"C:\\folder\\take.wav x", u""},
        {u"noext", u""},
        {u".hidden", u".hidden"},
    };
    for (const Extension& e : extensions)
    {
        SCOPED_TRACE(ToUtf8(e.path));
        // A missing extension has to come back as an empty string and not as null, because a
        // std::u16string is built straight from the result.
        EXPECT_EQ(std::u16string(e.extension), std::u16string(FindExtension(e.path)));
    }
}

TEST_F(ShellNamespaceAccessTest, ReinitialisingKeepsHandedOutListsValid)
{
    // The copy is taken before Init runs again and must stay readable and comparable afterwards,
    // whatever Init does to the namespace's own network list.
    LPITEMIDLIST network = m_ns->CopyIDList(m_ns->GetNetworkIDList());
    m_ns->Init();
    EXPECT_NE(nullptr, m_ns->GetSystemImageList().GetSafeHandle());
    // Being a prefix in both directions means that the old copy and the new network list are
    // equal.
    EXPECT_TRUE(CShellNamespace::IsPrefixOf(network, m_ns->GetNetworkIDList()));
    EXPECT_TRUE(CShellNamespace::IsPrefixOf(m_ns->GetNetworkIDList(), network));
    // The copy must be freed before Release, because Free throws once the allocator is gone.
    m_ns->Free(network);
    m_ns->Release();
    // Without an allocator nothing can be freed.
    bool thrown = false;
    try
    {
        // Even a null list makes Free throw in this state, so null is no way round the need for a
        // live allocator.
        m_ns->Free(nullptr);
    }
    catch (COleException* e)
    {
        thrown = true;
        // MFC exceptions are caught by pointer, and the handler that keeps one from going further
        // has to call Delete on it.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}
