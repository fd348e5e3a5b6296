/*
 * Checks the registry key wrapper, the tree copy and delete functions, and the folder path helpers
 * by running them and reading the results back. The registry tests work under one base path in the
 * current user root, so their fixture calls ClearMakerKeys on both sides of each test. The folder
 * test needs no fixture: it compares against the module's own path and makes its folders under a
 * fresh directory.
 */
#include "CRegKeyBase.h"
#include "CoreTestPaths.h"
#include "FolderPaths.h"
#include "RegistryTree.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace CoreTestPaths;

namespace
{
const char16_t kBase[] = u"Software\\Quillane Music Software\\Tests";

class RegistryHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearMakerKeys(); }
    // GoogleTest runs this even when an ASSERT ends the test body early.
    void TearDown() override { ClearMakerKeys(); }
};
}  // namespace

TEST_F(RegistryHelpersTest, AKeyThatDidNotOpenAnswersDefaults)
{
    // FALSE opens without creating, so the absent key leaves the object closed and every read must
    // give the caller's default.
    CRegKeyBase missing(kBase, u"Nothing", FALSE, CRegKeyBase::kRootCurrentUser);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(7u, missing.ReadDword(u"x", 7));
    CString strValue;
    missing.ReadString(u"x", u"default", strValue);
    EXPECT_EQ(CString(u"default"), strValue);
    EXPECT_FALSE(missing.WriteString(u"x", u"y"));
    EXPECT_EQ(ERROR_BADKEY, missing.DeleteSubKeyTree(u"a"));
    // TRUE asks for creation, yet the root value 5 is not accepted, so the object still stays
    // closed.
    CRegKeyBase badRoot(kBase, u"", TRUE, 5);
    EXPECT_FALSE(badRoot.IsOpen());
}

TEST_F(RegistryHelpersTest, ValuesReadOnlyInTheirOwnType)
{
    CRegKeyBase key(kBase, u"Values", TRUE, CRegKeyBase::kRootCurrentUser);
    ASSERT_TRUE(key.IsOpen());
    key.WriteString(u"Text", u"hello");
    key.WriteString(u"Empty", u"");
    key.WriteDword(u"Number", 42);
    BYTE bytes[4] = {1, 2, 3, 4};
    key.WriteBinary(u"Bytes", bytes, 4);

    CString strValue;
    // A stored empty string reads as the default, so callers cannot tell it from a missing value.
    key.ReadString(u"Empty", u"default", strValue);
    EXPECT_EQ(CString(u"default"), strValue);
    key.ReadString(u"Number", u"default", strValue);
    EXPECT_EQ(CString(u"default"), strValue);
    EXPECT_EQ(9u, key.ReadDword(u"Text", 9));
    EXPECT_EQ(42u, key.ReadDword(u"Number", 9));
    // "hello" needs six characters with its terminator, while "no" fills these three exactly. The
    // size is passed in bytes.
    WCHAR small[3];
    key.ReadStringBuf(u"Text", u"no", small, sizeof(small));  // does not fit: the default
    EXPECT_EQ(std::u16string(u"no"), small);
    WCHAR big[16];
    key.ReadStringBuf(u"Text", u"no", big, sizeof(big));
    EXPECT_EQ(std::u16string(u"hello"), big);
    EXPECT_EQ(4u, key.GetBinarySize(u"Bytes"));
    EXPECT_EQ(0u, key.GetBinarySize(u"Text"));
    BYTE read[4] = {};
    // Three bytes cannot hold the four stored, and the call fails instead of returning a part.
    EXPECT_FALSE(key.ReadBinary(u"Bytes", read, 3));
    EXPECT_TRUE(key.ReadBinary(u"Bytes", read, 4));
    EXPECT_EQ(0, memcmp(bytes, read, 4));
}

TEST_F(RegistryHelpersTest, TreesAreCopiedAndDeletedWhole)
{
    {
        CRegKeyBase source(kBase, u"Old\\Options", TRUE, CRegKeyBase::kRootCurrentUser);
        source.WriteDword(u"UndoDepth", 32);
        CRegKeyBase deeper(kBase, u"Old\\Options\\Deeper", TRUE, CRegKeyBase::kRootCurrentUser);
        deeper.WriteString(u"Name", u"kept");
    }
    CRegKeyBase source(kBase, u"Old", FALSE, CRegKeyBase::kRootCurrentUser);
    CRegKeyBase destination(kBase, u"New", TRUE, CRegKeyBase::kRootCurrentUser);
    ASSERT_EQ(ERROR_SUCCESS, CopyRegistryTree(source.GetKey(), destination.GetKey()));
    // Opened without creating: had the copy missed this second level, the read below would give
    // the empty default.
    CRegKeyBase copied(kBase, u"New\\Options\\Deeper", FALSE, CRegKeyBase::kRootCurrentUser);
    CString strName;
    copied.ReadString(u"Name", u"", strName);
    EXPECT_EQ(CString(u"kept"), strName);

    CRegKeyBase base(kBase, u"", FALSE, CRegKeyBase::kRootCurrentUser);
    // An empty subkey name is refused. Deleting the base itself would take "New" along and break
    // the last check.
    EXPECT_EQ(ERROR_BADKEY, DeleteRegistryTree(base.GetKey(), u""));
    EXPECT_EQ(ERROR_SUCCESS, base.DeleteSubKeyTree(u"Old"));
    CRegKeyBase gone(kBase, u"Old\\Options", FALSE, CRegKeyBase::kRootCurrentUser);
    EXPECT_FALSE(gone.IsOpen());
    CRegKeyBase stays(kBase, u"New", FALSE, CRegKeyBase::kRootCurrentUser);
    EXPECT_TRUE(stays.IsOpen());
}

TEST(FolderPaths, ModuleFolderAndFolderCreation)
{
    WCHAR szModule[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileName(nullptr, szModule, MAX_PATH));
    WCHAR szFolder[MAX_PATH];
    ASSERT_TRUE(GetModuleFolderPath(nullptr, szFolder, MAX_PATH, nullptr));
    CString strModule(szModule);
    // Without a file name the result has no trailing backslash; with one, the separator is kept.
    EXPECT_EQ(strModule.Left(strModule.ReverseFind(u'\\')), CString(szFolder));
    ASSERT_TRUE(GetModuleFolderPath(nullptr, szFolder, MAX_PATH, u"MORVANE.INI"));
    EXPECT_EQ(strModule.Left(strModule.ReverseFind(u'\\') + 1) + u"MORVANE.INI", CString(szFolder));
    WCHAR szSmall[4];
    EXPECT_FALSE(GetModuleFolderPath(nullptr, szSmall, 4, u"MORVANE.INI"));

    std::string root = FreshFolder("folders");
    CString strDeep = Win(root + "/a/b/c");
    EXPECT_EQ(S_OK, CreateFolderPath(strDeep));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_EQ(S_OK, CreateFolderPath(strDeep));  // existing folders are no error
    // The temporary stream closes at the end of this statement, so the file exists before a folder
    // is asked for beneath it.
    std::ofstream(root + "/file").put('x');
    EXPECT_EQ(E_FAIL, CreateFolderPath(Win(root + "/file/sub")));
}
