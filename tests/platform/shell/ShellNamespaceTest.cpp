// The namespace over the machine's files: parsing, names, contents, order, attributes, icons
// and opening, on a scratch tree.

#include "ShellScratch.h"
#include "TextApi.h"
#include "ComApi.h"
#include "ShlObj.h"
#include "ImageListApi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Each test sets up its part of a scratch tree through `m_scratch` and then looks at it only
    // through the shell calls. `Parse` turns a path into an item list, `Name` turns an item back
    // into text, `Bind` opens a folder and `List` walks one. Item lists that come back belong to
    // the test, which frees them with `CoTaskMemFree`; folders must be released. `m_scratch` is
    // built before `SetUp` and destroyed after `TearDown`, so the desktop folder is held only
    // while the tree object exists.
    class ShellNamespaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_EQ(S_OK, SHGetDesktopFolder(&m_desktop)); }
        void TearDown() override { m_desktop->Release(); }

        // On success the caller owns `*pidl`. `attributes` goes both ways: the bits asked for go
        // in and the answer comes back in the same variable.
        HRESULT Parse(const std::u16string& path, LPITEMIDLIST* pidl, ULONG* attributes = nullptr)
        {
            // `ParseDisplayName` takes a writable string, so it gets a copy and not the caller's
            // const one.
            std::u16string text = path;
            return m_desktop->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, pidl, attributes);
        }

        // A failure comes back as the text "<fail>", which equals no expected name, so the
        // caller's comparison fails and shows it.
        static std::u16string Name(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags)
        {
            STRRET strret = {};
            if (FAILED(folder->GetDisplayNameOf(pidl, flags, &strret)))
                return u"<fail>";
            // `STRRET` is a union, so `pOleStr` means something only with this type. The check is
            // an EXPECT because ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(static_cast<UINT>(STRRET_WSTR), strret.uType);
            std::u16string name = strret.pOleStr;
            // The string was allocated for the caller; it is freed once `name` holds a copy.
            CoTaskMemFree(strret.pOleStr);
            return name;
        }

        // The in-folder names of a folder's items, in enumeration order.
        static std::vector<std::u16string> List(IShellFolder* folder, DWORD flags)
        {
            std::vector<std::u16string> names;
            IEnumIDList* items = nullptr;
            // Only `S_OK` counts as readable. `S_FALSE` gives the placeholder too, so a caller can
            // tell a folder that refuses to enumerate from one that enumerates to nothing.
            if (folder->EnumObjects(nullptr, flags, &items) != S_OK)
                return {u"<unreadable>"};
            LPITEMIDLIST pidl = nullptr;
            ULONG fetched = 0;
            // At the end `Next` returns `S_FALSE`, which ends the loop. Each item fetched is freed
            // before `pidl` is overwritten.
            while (items->Next(1, &pidl, &fetched) == S_OK && fetched == 1)
            {
                names.push_back(Name(folder, pidl, SHGDN_INFOLDER));
                CoTaskMemFree(pidl);
            }
            items->Release();
            return names;
        }

        // Null means that either the parse or the bind failed. A folder that is returned must be
        // released by the caller.
        IShellFolder* Bind(const std::u16string& path)
        {
            LPITEMIDLIST pidl = nullptr;
            if (FAILED(Parse(path, &pidl)))
                return nullptr;
            IShellFolder* folder = nullptr;
            // The result is kept so that the item list can be freed on both outcomes before
            // returning.
            const HRESULT hr = m_desktop->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
            CoTaskMemFree(pidl);
            return SUCCEEDED(hr) ? folder : nullptr;
        }

        ShellScratch m_scratch;
        IShellFolder* m_desktop = nullptr;
    };
} // namespace

// Checks parsing in both directions: many spellings lead to one canonical name, and that name
// leads to the same item again.
TEST_F(ShellNamespaceTest, PathsMapToItemsAndBack)
{
    m_scratch.Folder("/drives/d/Songs");
    m_scratch.File("/drives/d/Songs/Take.wav");
    m_scratch.Folder("/home/Docs/Sub");
    const std::u16string docs = m_scratch.Path("/home/Docs");

    struct Case
    {
        std::u16string path;
        HRESULT result;
        std::u16string parsing;   // full parsing name of the item
        std::u16string display;   // in-folder name
    };
    const Case cases[] = {
        {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", S_OK, u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", u"My Computer"},
        {u"::{450d8fba-ad25-11d0-98a8-0800361b1103}", S_OK, u"::{450d8fba-ad25-11d0-98a8-0800361b1103}", u"My Documents"},
        {u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}", S_OK, u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}", u"My Network Places"},
        {u"C:\\", S_OK, u"C:\\", u"Local Disk (C:)"},
        {u"d:", S_OK, u"D:\\", u"Local Disk (D:)"},
        {u"D:\\Songs\\Take.wav", S_OK, u"D:\\Songs\\Take.wav", u"Take.wav"},
        {u"d:/SONGS/take.WAV", S_OK, u"D:\\Songs\\Take.wav", u"Take.wav"},
        {u"D:\\Songs\\.\\..\\Songs\\Take.wav", S_OK, u"D:\\Songs\\Take.wav", u"Take.wav"},
        {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\D:\\Songs", S_OK, u"D:\\Songs", u"Songs"},
        {u"::{450d8fba-ad25-11d0-98a8-0800361b1103}\\sub", S_OK, docs + u"\\Sub", u"Sub"},
        {u"Q:\\", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"", u""},
        {u"D:\\Songs\\missing.wav", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"", u""},
        {u"D:\\Nowhere\\Take.wav", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"", u""},
        {u"D:\\Songs\\Take.wav\\x", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"", u""},
        {u"D:\\Songs\\a|b", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), u"", u""},
        {u"\\\\server\\share\\x.wav", HRESULT_FROM_WIN32(ERROR_BAD_NETPATH), u"", u""},
        {u"Songs\\Take.wav", E_INVALIDARG, u"", u""},
        {u"D:\\..\\x", E_INVALIDARG, u"", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.path));
        LPITEMIDLIST pidl = nullptr;
        EXPECT_EQ(c.result, Parse(c.path, &pidl));
        if (FAILED(c.result))
        {
            // A failed parse must leave no item list behind, so there is nothing to free on this
            // path.
            EXPECT_EQ(nullptr, pidl);
            continue;
        }
        ASSERT_NE(nullptr, pidl);
        EXPECT_EQ(c.parsing, Name(m_desktop, pidl, SHGDN_FORPARSING));
        EXPECT_EQ(c.display, Name(m_desktop, pidl, SHGDN_INFOLDER));
        // The parsing name parses to an item of the same name.
        LPITEMIDLIST again = nullptr;
        // The canonical name is a fixed point: "d:" gives "D:\", and parsing "D:\" gives "D:\"
        // again.
        ASSERT_EQ(S_OK, Parse(c.parsing, &again));
        EXPECT_EQ(c.parsing, Name(m_desktop, again, SHGDN_FORPARSING));
        CoTaskMemFree(again);
        CoTaskMemFree(pidl);
    }

    // File-system items give their path back; virtual ones none but My Documents.
    WCHAR path[MAX_PATH];
    LPITEMIDLIST pidl = nullptr;
    ASSERT_EQ(S_OK, Parse(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}", &pidl));
    ASSERT_TRUE(SHGetPathFromIDList(pidl, path));
    EXPECT_EQ(docs, std::u16string(path));
    CoTaskMemFree(pidl);
    ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &pidl));
    // `CSIDL_DRIVES` is My Computer, which has an item list but no directory behind it.
    EXPECT_FALSE(SHGetPathFromIDList(pidl, path));
    CoTaskMemFree(pidl);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(docs, std::u16string(path));

    // The cache folder is the XDG one; asked to, the call makes it.
    setenv("XDG_CACHE_HOME", m_scratch.Host("/drives/d/cache").c_str(), 1);
    // Must come before the call with TRUE: the folder does not exist yet, and without leave to
    // create it the call fails.
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, CSIDL_INTERNET_CACHE, FALSE));
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_INTERNET_CACHE, TRUE));
    EXPECT_EQ(u"D:\\cache", std::u16string(path));
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(ShellNamespaceTest, VirtualFoldersHoldTheirItems)
{
    // The desktop's order is fixed, not alphabetical: My Documents stands before My Computer.
    EXPECT_EQ((std::vector<std::u16string>{u"My Documents", u"My Computer", u"My Network Places"}),
              List(m_desktop, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
    IShellFolder* computer = Bind(u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    ASSERT_NE(nullptr, computer);
    // One drive per one-letter folder of the drive folder; "zz" and the file "f" are none.
    EXPECT_EQ((std::vector<std::u16string>{u"Local Disk (C:)", u"Local Disk (D:)", u"Local Disk (E:)"}),
              List(computer, SHCONTF_FOLDERS));
    computer->Release();
    IShellFolder* network = Bind(u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}");
    ASSERT_NE(nullptr, network);
    // Empty here also means that enumeration succeeded, since `List` would otherwise return its
    // one-element placeholder.
    EXPECT_TRUE(List(network, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS).empty());
    network->Release();
}

TEST_F(ShellNamespaceTest, FoldersListInTheirOrderWithTheirAttributes)
{
    m_scratch.Folder("/drives/d/b-folder");
    m_scratch.Folder("/drives/d/A-folder");
    m_scratch.Folder("/drives/d/A-folder/inner");
    m_scratch.File("/drives/d/c.wav");
    m_scratch.File("/drives/d/B.mid");
    m_scratch.File("/drives/d/a.txt");
    m_scratch.File("/drives/d/.hidden");
    IShellFolder* drive = Bind(u"D:\\");
    ASSERT_NE(nullptr, drive);
    // An ordinal sort would put "B.mid" before "a.txt", so the mixed case shows that names are
    // compared without it. ".hidden" is absent because hidden items were not asked for.
    EXPECT_EQ((std::vector<std::u16string>{u"A-folder", u"b-folder", u"a.txt", u"B.mid", u"c.wav"}),
              List(drive, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS));
    EXPECT_EQ((std::vector<std::u16string>{u"A-folder", u"b-folder"}), List(drive, SHCONTF_FOLDERS));
    EXPECT_EQ((std::vector<std::u16string>{u".hidden", u"a.txt", u"B.mid", u"c.wav"}),
              List(drive, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN));

    struct Case
    {
        const char16_t* name;
        ULONG expected;
    };
    // `SFGAO_BROWSABLE` is asked for but expected of no item, so the answer must clear bits that
    // do not apply. Only "A-folder" holds a folder, which sets it apart from "b-folder" by
    // `SFGAO_HASSUBFOLDER`.
    const ULONG asked = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HIDDEN |
                        SFGAO_STREAM | SFGAO_BROWSABLE;
    const Case cases[] = {
        {u"A-folder", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER},
        {u"b-folder", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR},
        {u"c.wav", SFGAO_FILESYSTEM | SFGAO_STREAM},
        {u".hidden", SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_HIDDEN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.name));
        LPITEMIDLIST pidl = nullptr;
        std::u16string name = c.name;
        ULONG attributes = asked;
        ASSERT_EQ(S_OK, drive->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, &attributes));
        EXPECT_EQ(c.expected, attributes);
        LPCITEMIDLIST item = pidl;
        // The parse has replaced the request with its answer. Without this reset the second call
        // would be asked only about bits already found set.
        attributes = asked;
        ASSERT_EQ(S_OK, drive->GetAttributesOf(1, &item, &attributes));
        EXPECT_EQ(c.expected, attributes);
        CoTaskMemFree(pidl);
    }

    // Folders first, then names without regard to case; only the same item compares equal.
    auto order = [&](const char16_t* a, const char16_t* b) {
        std::u16string na = a;
        std::u16string nb = b;
        LPITEMIDLIST pa = nullptr;
        LPITEMIDLIST pb = nullptr;
        EXPECT_EQ(S_OK, drive->ParseDisplayName(nullptr, nullptr, na.data(), nullptr, &pa, nullptr));
        EXPECT_EQ(S_OK, drive->ParseDisplayName(nullptr, nullptr, nb.data(), nullptr, &pb, nullptr));
        // `CompareIDs` returns its order as a signed 16-bit number in the low half of the HRESULT.
        // Without the cast to short, -1 would read as 65535 and "before" would look like "after".
        const short result = static_cast<short>(HRESULT_CODE(drive->CompareIDs(0, pa, pb)));
        CoTaskMemFree(pa);
        CoTaskMemFree(pb);
        return result;
    };
    // By name alone "a.txt" would come first; being a folder outranks the name.
    EXPECT_LT(order(u"b-folder", u"a.txt"), 0);
    EXPECT_GT(order(u"c.wav", u"B.mid"), 0);
    EXPECT_LT(order(u"a.txt", u"B.mid"), 0);
    EXPECT_EQ(0, order(u"c.wav", u"C.WAV"));
    // The second item is one level deeper, and a parent sorts before what it holds.
    EXPECT_LT(order(u"A-folder", u"A-folder\\inner"), 0);
    drive->Release();
}

TEST_F(ShellNamespaceTest, BadNamesAndLinkLoopsAreNeverEntered)
{
    m_scratch.Folder("/drives/d/top");
    // The two bytes are not valid UTF-8, so each is shown as one U+FFFD. The hyphen also ends the
    // hex escape; a "b" right after it would be read as another digit.
    m_scratch.Folder("/drives/d/top/\xff\xfe-bad");
    m_scratch.Folder("/drives/d/other");
    // Relative to D:\top, ".." is D:\, an ancestor of the link itself, while "../other" is a
    // sibling that can be entered without going round.
    m_scratch.Link("..", "/drives/d/top/loop");
    m_scratch.Link("../other", "/drives/d/top/sideways");
    IShellFolder* top = Bind(u"D:\\top");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ((std::vector<std::u16string>{u"loop", u"sideways", u"\xFFFD\xFFFD-bad"}), List(top, SHCONTF_FOLDERS));

    IEnumIDList* items = nullptr;
    ASSERT_EQ(S_OK, top->EnumObjects(nullptr, SHCONTF_FOLDERS, &items));
    LPITEMIDLIST pidl = nullptr;
    ULONG fetched = 0;
    std::vector<bool> entered;
    while (items->Next(1, &pidl, &fetched) == S_OK)
    {
        // Starts null for every item, so a refused bind leaves nothing to release.
        IShellFolder* folder = nullptr;
        entered.push_back(SUCCEEDED(top->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))));
        if (folder)
            folder->Release();
        CoTaskMemFree(pidl);
    }
    items->Release();
    // The loop leads back to D:\ (on the folder's own path); the bad name is only shown.
    EXPECT_EQ((std::vector<bool>{false, true, false}), entered);
    // The shown name does not lead back to the folder either, because the name on disk holds other
    // bytes.
    EXPECT_EQ(nullptr, Bind(u"D:\\top\\\xFFFD\xFFFD-bad"));
    top->Release();

    // An unreadable folder lists nothing and says so.
    m_scratch.Folder("/drives/d/locked");
    ::chmod(m_scratch.Host("/drives/d/locked").c_str(), 0);
    // A process with root's rights can read the folder despite mode 0, so the check runs only
    // where the lock takes effect.
    if (::access(m_scratch.Host("/drives/d/locked").c_str(), R_OK) != 0)
    {
        IShellFolder* locked = Bind(u"D:\\locked");
        IEnumIDList* none = nullptr;
        // Either answer is accepted: the bind is refused, or the folder opens and its enumeration
        // returns `S_FALSE` with no enumerator.
        EXPECT_TRUE(locked == nullptr || locked->EnumObjects(nullptr, SHCONTF_FOLDERS, &none) == S_FALSE);
        EXPECT_EQ(nullptr, none);
        if (locked)
            locked->Release();
    }
    ::chmod(m_scratch.Host("/drives/d/locked").c_str(), 0777);
}

TEST_F(ShellNamespaceTest, FileInfoIndexesTheSmallIconList)
{
    m_scratch.Folder("/drives/d/Songs");
    for (const char* name : {"/drives/d/Songs/a.wav", "/drives/d/Songs/b.MID", "/drives/d/Songs/c.ptn", "/drives/d/Songs/d.txt"})
        m_scratch.File(name);
    struct Case
    {
        const char16_t* path;
        UINT extra;
        int icon;
    };
    // "d.txt" is asked for with `SHGFI_OPENICON` and keeps the plain file icon: the flag changes
    // the picture of a folder, not of a file. "b.MID" shows that the extension is matched without
    // regard to case.
    const Case cases[] = {
        {u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", 0, kShellIconComputer},
        {u"::{450d8fba-ad25-11d0-98a8-0800361b1103}", 0, kShellIconDocuments},
        {u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}", 0, kShellIconNetwork},
        {u"D:\\", 0, kShellIconDrive},
        {u"D:\\Songs", 0, kShellIconFolder},
        {u"D:\\Songs", SHGFI_OPENICON, kShellIconFolderOpen},
        {u"D:\\Songs\\a.wav", 0, kShellIconWave},
        {u"D:\\Songs\\b.MID", 0, kShellIconMidi},
        {u"D:\\Songs\\c.ptn", 0, kShellIconPattern},
        {u"D:\\Songs\\d.txt", SHGFI_OPENICON, kShellIconFile},
    };
    HIMAGELIST list = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.path));
        LPITEMIDLIST pidl = nullptr;
        ASSERT_EQ(S_OK, Parse(c.path, &pidl));
        SHFILEINFO info = {};
        // With `SHGFI_PIDL` the path parameter carries an item list, hence the cast. With
        // `SHGFI_SYSICONINDEX` the return value is the image list itself, and `iIcon` is an index
        // into it.
        auto handle = reinterpret_cast<HIMAGELIST>(SHGetFileInfo(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof(info),
                                                                 SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | c.extra));
        ASSERT_NE(nullptr, handle);
        // The first case sets `list`; every later one must return the same handle, or the indexes
        // would not refer to one list.
        EXPECT_TRUE(list == nullptr || list == handle);
        list = handle;
        EXPECT_EQ(c.icon, info.iIcon);
        // By path, the same picture.
        SHFILEINFO byPath = {};
        EXPECT_NE(0u, SHGetFileInfo(c.path, 0, &byPath, sizeof(byPath), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | c.extra));
        EXPECT_EQ(c.icon, byPath.iIcon);
        CoTaskMemFree(pidl);
    }
    EXPECT_EQ(static_cast<int>(kShellIconCount), ImageList_GetImageCount(list));
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(16, cx);
    EXPECT_EQ(16, cy);

    // Without the disk: only the name and the directory attribute count; a missing file has none.
    SHFILEINFO info = {};
    // No X: path was made in the tree. The extension alone gives both the wave icon and the type
    // name.
    EXPECT_NE(0u, SHGetFileInfo(u"X:\\nowhere\\loop.WAV", 0, &info, sizeof(info),
                                SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME));
    EXPECT_EQ(kShellIconWave, info.iIcon);
    EXPECT_EQ(u"WAV File", std::u16string(info.szTypeName));
    // Without `SHGFI_USEFILEATTRIBUTES` the file itself must exist, so the same kind of request
    // returns 0.
    EXPECT_EQ(0u, SHGetFileInfo(u"D:\\Songs\\missing.wav", 0, &info, sizeof(info), SHGFI_SYSICONINDEX));
}

TEST_F(ShellNamespaceTest, OpeningHandsTheHostPathToTheOpenerAsOneArgument)
{
    m_scratch.Folder("/drives/d/My Songs");
    // Spaces, ";" and "$(x)" would be split or expanded by a command shell; here they must arrive
    // unchanged within one argument.
    m_scratch.File("/drives/d/My Songs/a;b $(x).wav");
    std::vector<std::pair<std::string, std::string>> calls;
    // Records each launch in place of starting a program; TRUE reports that the opener started.
    // The lambda holds `calls` by reference, so it must be replaced before `calls` goes out of
    // scope.
    SetShellExecuteHook([&](const std::string& program, const std::string& argument) {
        calls.emplace_back(program, argument);
        return TRUE;
    });

    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof(info);
    // Spelled in another case than on disk. The opener must still receive the real spelling, as
    // the host's file names may be case-sensitive.
    info.lpFile = u"d:\\my songs\\A;B $(X).WAV";
    EXPECT_TRUE(ShellExecuteEx(&info));
    // Values above 32 in `hInstApp` mean success.
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);

    info.lpFile = u"D:\\My Songs\\missing.wav";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    info.lpFile = u"\\\\server\\share\\x.wav";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_NETPATH), GetLastError());

    // A web address is no file path: it goes to the opener as it stands, "&" included.
    info.lpFile = u"https://example.org/help?a=1&b=2";
    EXPECT_TRUE(ShellExecuteEx(&info));

    // An item list opens the same way.
    LPITEMIDLIST pidl = nullptr;
    ASSERT_EQ(S_OK, Parse(u"D:\\My Songs", &pidl));
    info.lpFile = nullptr;
    // Makes the call read `lpIDList` and not `lpFile`. The list remains the test's to free.
    info.fMask = SEE_MASK_IDLIST;
    info.lpIDList = pidl;
    EXPECT_TRUE(ShellExecuteEx(&info));
    CoTaskMemFree(pidl);

    // The opener cannot start: the call fails and says so.
    SetShellExecuteHook([](const std::string&, const std::string&) { return FALSE; });
    // Back to opening by name. `lpIDList` still points at the freed list, so the mask must be
    // cleared before the next call.
    info.fMask = 0;
    info.lpFile = u"D:\\My Songs";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_ASSOCIATION), GetLastError());
    SetShellExecuteHook(nullptr);

    // Six calls were made but three are expected: the missing file and the network path fail
    // before the opener is reached, and the last hook refuses without recording.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"xdg-open", m_scratch.Host("/drives/d/My Songs/a;b $(x).wav")},
        {"xdg-open", "https://example.org/help?a=1&b=2"},
        {"xdg-open", m_scratch.Host("/drives/d/My Songs")},
    };
    EXPECT_EQ(expected, calls);
}
