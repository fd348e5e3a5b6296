/*
 * Runs the Windows path functions against tables of inputs and expected texts, then checks how
 * Windows paths map to host paths and back. Functions that change their argument go through a
 * helper that copies the input into a MAX_PATH buffer and returns what is left there. The mapping
 * test sets an environment variable for its duration, which the whole process shares.
 */
#include "FileApi.h"
#include "PathApi.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
    // Runs an in-place path function on a MAX_PATH buffer.
    std::u16string InPlace(const char16_t* path, const std::function<void(LPWSTR)>& op)
    {
        WCHAR buffer[MAX_PATH];
        // The copy isn't bounded, so a test path must fit MAX_PATH with room for whatever the
        // function appends.
        wcscpy(buffer, path);
        op(buffer);
        return buffer;
    }

    std::string Show(const std::u16string& text)
    {
        return ToUtf8(text);
    }
}

TEST(Path, InPlaceFunctionsGiveTheWindowsResults)
{
    const struct
    {
        const char* name;
        std::function<BOOL(LPWSTR)> op;
        const char16_t* in;
        const char16_t* out;
        BOOL result;
    } cases[] = {
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"C:\\a\\b.txt", u"C:\\a", TRUE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"C:\\a.txt", u"C:\\", TRUE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"C:\\", u"C:\\", FALSE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"a.txt", u"", TRUE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"\\a", u"\\", TRUE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"C:\\a\\b\\", u"C:\\a\\b", TRUE},
        {"RemoveFileSpec", [](LPWSTR p) { return PathRemoveFileSpec(p); }, u"\\\\srv\\share", u"\\\\srv", TRUE},
        {"StripToRoot", [](LPWSTR p) { return PathStripToRoot(p); }, u"C:\\a\\b", u"C:\\", TRUE},
        {"StripToRoot", [](LPWSTR p) { return PathStripToRoot(p); }, u"\\\\srv\\share\\x", u"\\\\srv\\share", TRUE},
        {"StripToRoot", [](LPWSTR p) { return PathStripToRoot(p); }, u"a\\b", u"", FALSE},
        {"AddExtension", [](LPWSTR p) { return PathAddExtension(p, u".ptn"); }, u"C:\\a\\b", u"C:\\a\\b.ptn", TRUE},
        {"AddExtension", [](LPWSTR p) { return PathAddExtension(p, u".ptn"); }, u"C:\\a\\b.txt", u"C:\\a\\b.txt", FALSE},
        {"RenameExtension", [](LPWSTR p) { return PathRenameExtension(p, u".wav"); }, u"C:\\a.b\\c.txt", u"C:\\a.b\\c.wav", TRUE},
        {"RenameExtension", [](LPWSTR p) { return PathRenameExtension(p, u".wav"); }, u"C:\\a.b\\c", u"C:\\a.b\\c.wav", TRUE},
        {"Append", [](LPWSTR p) { return PathAppend(p, u"b\\c"); }, u"C:\\a", u"C:\\a\\b\\c", TRUE},
        {"Append", [](LPWSTR p) { return PathAppend(p, u"\\b"); }, u"C:\\a\\", u"C:\\a\\b", TRUE},
        {"Append", [](LPWSTR p) { return PathAppend(p, u"..\\b"); }, u"C:\\a", u"C:\\b", TRUE},
        {"QuoteSpaces", [](LPWSTR p) { return PathQuoteSpaces(p); }, u"C:\\a b", u"\"C:\\a b\"", TRUE},
        {"QuoteSpaces", [](LPWSTR p) { return PathQuoteSpaces(p); }, u"C:\\ab", u"C:\\ab", FALSE},
        {"UnquoteSpaces", [](LPWSTR p) { return PathUnquoteSpaces(p); }, u"\"C:\\a b\"", u"C:\\a b", TRUE},
        {"MakePretty", [](LPWSTR p) { return PathMakePretty(p); }, u"C:\\TEST\\FILE", u"C:\\test\\file", TRUE},
        {"MakePretty", [](LPWSTR p) { return PathMakePretty(p); }, u"C:\\Test", u"C:\\Test", FALSE},
    };
    for (const auto& c : cases)
    {
        // Neither TRUE nor FALSE, so the comparison below fails if the function's result was never
        // stored.
        BOOL result = -1;
        std::u16string out = InPlace(c.in, [&](LPWSTR p) { result = c.op(p); });
        EXPECT_EQ(std::u16string(c.out), out) << c.name << " " << Show(c.in);
        EXPECT_EQ(c.result, result) << c.name << " " << Show(c.in);
    }

    // Only the text is compared here. RemoveBackslash spares the one of a root, RemoveExtension
    // cuts at the last dot of the last component (c.d.e becomes c.d, while a.b\c stays), and
    // StripPath keeps a trailing backslash with the name before it.
    const struct
    {
        const char* name;
        std::function<void(LPWSTR)> op;
        const char16_t* in;
        const char16_t* out;
    } voidCases[] = {
        {"AddBackslash", [](LPWSTR p) { PathAddBackslash(p); }, u"C:\\a", u"C:\\a\\"},
        {"AddBackslash", [](LPWSTR p) { PathAddBackslash(p); }, u"C:\\a\\", u"C:\\a\\"},
        {"RemoveBackslash", [](LPWSTR p) { PathRemoveBackslash(p); }, u"C:\\a\\", u"C:\\a"},
        {"RemoveBackslash", [](LPWSTR p) { PathRemoveBackslash(p); }, u"C:\\", u"C:\\"},
        {"RemoveExtension", [](LPWSTR p) { PathRemoveExtension(p); }, u"C:\\a.b\\c.d.e", u"C:\\a.b\\c.d"},
        {"RemoveExtension", [](LPWSTR p) { PathRemoveExtension(p); }, u"a.b\\c", u"a.b\\c"},
        {"StripPath", [](LPWSTR p) { PathStripPath(p); }, u"C:\\a\\b.txt", u"b.txt"},
        {"StripPath", [](LPWSTR p) { PathStripPath(p); }, u"C:\\a\\b\\", u"b\\"},
        {"RemoveBlanks", [](LPWSTR p) { PathRemoveBlanks(p); }, u"  a b  ", u"a b"},
    };
    for (const auto& c : voidCases)
        EXPECT_EQ(std::u16string(c.out), InPlace(c.in, c.op)) << c.name << " " << Show(c.in);
}

TEST(Path, CombineCanonicalizeAndFind)
{
    // In C:\a\.\b\..\c the single dot vanishes and the double dot takes b with it, leaving C:\a\c.
    // A double dot can't climb above the root, a leading one in a relative path stays, and the
    // empty path becomes a single backslash.
    const struct
    {
        const char16_t* in;
        const char16_t* out;
    } canonical[] = {
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"}, {u"C:\\a\\..\\..", u"C:\\"}, {u"C:\\a\\.", u"C:\\a"},
        {u"\\a\\b\\..", u"\\a"},              {u"a\\..\\b", u"b"},         {u"..\\a", u"..\\a"},
        {u"", u"\\"},
    };
    for (const auto& c : canonical)
    {
        WCHAR out[MAX_PATH];
        ASSERT_TRUE(PathCanonicalize(out, c.in)) << Show(c.in);
        EXPECT_EQ(std::u16string(c.out), out) << Show(c.in);
    }

    WCHAR out[MAX_PATH];
    // A second path with a leading backslash keeps only the drive of the first; one with its own
    // drive replaces the first entirely.
    EXPECT_EQ(std::u16string(u"C:\\b"), PathCombine(out, u"C:\\a", u"\\b"));
    EXPECT_EQ(std::u16string(u"D:\\x"), PathCombine(out, u"C:\\a", u"D:\\x"));
    EXPECT_EQ(std::u16string(u"C:\\a\\x.wav"), PathCombine(out, u"C:\\a\\", u"x.wav"));
    // MAX_PATH characters alone leave no room for the terminator, so the combination must fail
    // with null.
    std::u16string tooLong(MAX_PATH, u'x');
    EXPECT_EQ(nullptr, PathCombine(out, u"C:\\a", tooLong.c_str()));

    const struct
    {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* name;
    } find[] = {
        {u"a.b\\c", u"", u"c"},
        {u"C:\\dir\\song.mvp", u".mvp", u"song.mvp"},
        {u"C:\\dir\\archive.tar.gz", u".gz", u"archive.tar.gz"},
        {u"C:\\dir\\", u"", u"dir\\"},
        {u"C:name.x", u".x", u"name.x"},
        {u"a b.c d", u"", u"a b.c d"},
    };
    for (const auto& c : find)
    {
        // A path without an extension must give an empty string, not null, since the comparison
        // reads through the pointer.
        EXPECT_EQ(std::u16string(c.extension), PathFindExtension(c.path)) << Show(c.path);
        EXPECT_EQ(std::u16string(c.name), PathFindFileName(c.path)) << Show(c.path);
    }
}

TEST(Path, PrefixesAndRelativePaths)
{
    // Case is ignored and the result takes the spelling of the first path. Whole components must
    // match: C:\a\bc and C:\a\bd share C:\a, not C:\a\b. A root keeps its backslash; different
    // drives or servers share nothing.
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        const char16_t* prefix;
    } prefixes[] = {
        {u"C:\\win\\desktop\\temp.txt", u"c:\\win\\tray\\sample.txt", u"C:\\win"},
        {u"C:\\Music\\Song.mvp", u"c:\\music\\audio", u"C:\\Music"},
        {u"C:\\a\\bc", u"C:\\a\\bd", u"C:\\a"},
        {u"C:\\a", u"C:\\b", u"C:\\"},
        {u"C:\\a", u"D:\\a", u""},
        {u"C:\\a", u"C:\\a\\b", u"C:\\a"},
        {u"\\\\srv\\share\\a", u"\\\\srv\\share\\b", u"\\\\srv\\share"},
        {u"\\\\srv1\\x", u"\\\\srv2\\x", u""},
    };
    for (const auto& c : prefixes)
    {
        WCHAR out[MAX_PATH];
        int length = PathCommonPrefix(c.a, c.b, out);
        EXPECT_EQ(std::u16string(c.prefix), out) << Show(c.a) << " | " << Show(c.b);
        EXPECT_EQ(static_cast<int>(std::u16string(c.prefix).size()), length);
    }

    const struct
    {
        const char16_t* from;
        DWORD fromAttributes;
        const char16_t* to;
        const char16_t* result;  // nullptr: no relative path
    } relative[] = {
        {u"c:\\a\\b\\path", FILE_ATTRIBUTE_DIRECTORY, u"c:\\a\\x\\y\\file", u"..\\..\\x\\y\\file"},
        {u"C:\\music\\song.mvp", FILE_ATTRIBUTE_NORMAL, u"C:\\Music\\audio\\kick.wav", u".\\audio\\kick.wav"},
        {u"C:\\a\\x", FILE_ATTRIBUTE_DIRECTORY, u"C:\\a\\b", u"..\\b"},
        {u"C:\\x", FILE_ATTRIBUTE_DIRECTORY, u"C:\\b", u"..\\b"},
        {u"C:\\a", FILE_ATTRIBUTE_DIRECTORY, u"D:\\a", nullptr},
    };
    for (const auto& c : relative)
    {
        WCHAR out[MAX_PATH] = u"junk";
        BOOL ok = PathRelativePathTo(out, c.from, c.fromAttributes, c.to, FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(c.result != nullptr, ok != FALSE) << Show(c.from) << " -> " << Show(c.to);
        if (c.result)
        {
            EXPECT_EQ(std::u16string(c.result), out) << Show(c.from) << " -> " << Show(c.to);
        }
    }
}

TEST(Path, CompactingKeepsTheFileNameAndFits)
{
    // The maximum counts the terminator. C:\...\sample.txt has 17 characters and fits 18; 22
    // leaves room for four letters of path1, which makes 21. At 9 the folders go and the name
    // itself is cut to 8 characters, and at 3 only two dots remain.
    const struct
    {
        const char16_t* path;
        UINT max;
        const char16_t* out;
    } cases[] = {
        {u"C:\\path1\\path2\\sample.txt", 40, u"C:\\path1\\path2\\sample.txt"},
        {u"C:\\path1\\path2\\sample.txt", 18, u"C:\\...\\sample.txt"},
        {u"C:\\path1\\path2\\sample.txt", 22, u"C:\\path...\\sample.txt"},
        {u"C:\\path1\\path2\\sample.txt", 9, u"sampl..."},
        {u"C:\\path1\\path2\\sample.txt", 3, u".."},
    };
    for (const auto& c : cases)
    {
        WCHAR out[MAX_PATH];
        ASSERT_TRUE(PathCompactPathEx(out, c.path, c.max, 0)) << c.max;
        EXPECT_EQ(std::u16string(c.out), out) << c.max;
        EXPECT_LT(wcslen(out), c.max);
    }
}

TEST(Path, ClassificationAndRoots)
{
    // A leading backslash or a drive letter makes a path not relative, even C:a, which still
    // depends on the drive's current folder.
    const struct
    {
        const char16_t* path;
        BOOL relative;
    } cases[] = {
        {u"C:\\a", FALSE}, {u"\\a", FALSE}, {u"\\\\srv\\s", FALSE}, {u"C:a", FALSE}, {u"a\\b", TRUE}, {u"", TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.relative, PathIsRelative(c.path)) << Show(c.path);

    WCHAR root[8] = u"keep";
    // Drives count from 0 for A, so 2 is C. 26 is past Z and must leave the buffer as it was,
    // which is why the text is put back before that call.
    EXPECT_EQ(std::u16string(u"C:\\"), PathBuildRoot(root, 2));
    wcscpy(root, u"keep");
    EXPECT_EQ(std::u16string(u"keep"), PathBuildRoot(root, 26));

    EXPECT_EQ(static_cast<UINT>(GCT_WILD), PathGetCharType(u'*'));
    EXPECT_EQ(static_cast<UINT>(GCT_SEPARATOR), PathGetCharType(u'\\'));
    EXPECT_EQ(static_cast<UINT>(GCT_SEPARATOR), PathGetCharType(u':'));
    EXPECT_EQ(static_cast<UINT>(GCT_INVALID), PathGetCharType(u'|'));
    EXPECT_EQ(static_cast<UINT>(GCT_INVALID), PathGetCharType(u'"'));
    EXPECT_EQ(static_cast<UINT>(GCT_LFNCHAR), PathGetCharType(u' '));
    EXPECT_EQ(static_cast<UINT>(GCT_LFNCHAR | GCT_SHORTCHAR), PathGetCharType(u'a'));

    WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // The drive keeps its colon, the folder its closing separator and the extension its dot, so
    // the four parts joined give the path back.
    _wsplitpath(u"C:\\dir\\sub\\file.name.ext", drive, dir, fname, ext);
    EXPECT_EQ(std::u16string(u"C:"), drive);
    EXPECT_EQ(std::u16string(u"\\dir\\sub\\"), dir);
    EXPECT_EQ(std::u16string(u"file.name"), fname);
    EXPECT_EQ(std::u16string(u".ext"), ext);
    // A forward slash separates too, and the dot in the folder a.b isn't taken for an extension.
    _wsplitpath(u"a.b/c", drive, dir, fname, ext);
    EXPECT_EQ(std::u16string(u"a.b/"), dir);
    EXPECT_EQ(std::u16string(u"c"), fname);
    EXPECT_EQ(std::u16string(u""), ext);
}

TEST(Path, WindowsPathsMapOntoThisMachine)
{
    // Names the folder that holds the drives other than C. It must be set before the mapping
    // calls, and is removed at the end so that later tests don't see it.
    setenv("MORVANE_DRIVES", "/srv/drives", 1);
    const struct
    {
        const char16_t* windows;
        const char* host;
    } cases[] = {
        {u"C:\\Users\\me\\song.mvp", "/Users/me/song.mvp"},
        {u"c:/Users/me", "/Users/me"},
        {u"\\tmp\\x", "/tmp/x"},
        {u"C:", "."},           // the current folder of the current drive
        {u"C:take.wav", "take.wav"},
        {u"D:take.wav", "/srv/drives/d/take.wav"},
        {u"D:\\Audio\\kick.wav", "/srv/drives/d/Audio/kick.wav"},
        {u"audio\\kick.wav", "audio/kick.wav"},
        {u"\\\\?\\C:\\long", "/long"},
        {u"\\\\server\\share\\x", ""},
        {u"\\\\.\\mailslot\\x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.host), HostPathFromWindowsNoResolve(c.windows)) << Show(c.windows);

    EXPECT_EQ(u"C:\\tmp\\x", WindowsPathFromHost("/tmp/x"));
    EXPECT_EQ(u"C:\\", WindowsPathFromHost("/"));
    // The drive folder is recognised on the way back; as a plain host path this would be
    // C:\srv\drives\d\Audio.
    EXPECT_EQ(u"D:\\Audio", WindowsPathFromHost("/srv/drives/d/Audio"));
    EXPECT_EQ(u"a\\b", WindowsPathFromHost("a/b"));
    unsetenv("MORVANE_DRIVES");
}
