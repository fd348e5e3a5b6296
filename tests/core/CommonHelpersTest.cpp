/*
 * Checks free helper functions and two small classes against fixed expected values: resource and
 * version texts, abbreviation, integer arithmetic, page memory, path strings, colours and folder
 * search. The tests do not depend on each other. The text tests read string and version resources
 * by number or key, so their expected values must change together with those resources. The folder
 * test creates its own files first, and many cases start from a stale value to prove that an
 * output is really written or left alone.
 */
#include "ColorUtils.h"
#include "CommonHelpers.h"
#include "CFolderWalker.h"
#include "CPageBuffer.h"
#include "CoreTestPaths.h"
#include "PathHelpers.h"
#include "ResStrings.h"

#include "Afx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

TEST(ResStrings, RingOfThirtyTwoSlotsPerThread)
{
    AfxSetResourceHandle(nullptr);
    // The returned pointer leads into a ring slot and is good only until the ring comes round to
    // it again.
    LPCWSTR pFirst = LoadResString(203);
    EXPECT_EQ(std::u16string(u"Short"), pFirst);
    LPCWSTR pMissing = LoadResString(999);  // advances the ring
    // A missing id gives an empty text, not a null pointer.
    EXPECT_EQ(0, pMissing[0]);
    // Two calls so far plus these 30 fill all 32 slots, so the next call takes the first slot
    // again and pFirst then shows the new text.
    for (int i = 0; i < 30; ++i)
        LoadResString(203);
    LPCWSTR pThirtyThird = LoadResString(204);
    EXPECT_EQ(pFirst, pThirtyThird);
    EXPECT_EQ(511u, std::u16string(pThirtyThird).size());

    // Another thread's calls leave this thread's texts alone.
    LPCWSTR pMine = LoadResString(203);
    std::thread other([] {
        // A hundred calls would go round a shared ring of 32 three times and overwrite pMine.
        for (int i = 0; i < 100; ++i)
            LoadResString(204);
    });
    other.join();
    EXPECT_EQ(std::u16string(u"Short"), pMine);
}

TEST(ResStrings, ListsAndVersionTexts)
{
    WCHAR buffer[64];
    EXPECT_TRUE(LoadStringList(nullptr, 201, buffer, 64));
    EXPECT_EQ(std::u16string(u"Groove Files (*.grv)"), buffer);
    // The first piece has 20 characters and its NUL sits at index 20, so the second piece starts
    // at 21.
    EXPECT_EQ(std::u16string(u"*.grv"), buffer + 21);
    EXPECT_EQ(0, buffer[46]);  // the closing double NUL
    EXPECT_EQ(0, buffer[47]);
    EXPECT_FALSE(LoadStringList(nullptr, 202, buffer, 64));  // three pieces: odd
    // The pieces are written even though the odd count makes the call return FALSE.
    EXPECT_EQ(std::u16string(u"Three"), buffer + 8);
    EXPECT_FALSE(LoadStringList(nullptr, 201, buffer, 10));  // does not fit
    EXPECT_FALSE(LoadStringList(nullptr, 999, buffer, 64));
}

TEST(ResStrings, VersionTexts)
{
    WCHAR szModule[MAX_PATH];
    GetModuleFileName(nullptr, szModule, MAX_PATH);
    DWORD dwHandle = 0;
    // Checked first, so that a path that cannot be resolved is told apart from a missing version
    // text.
    ASSERT_NE(0u, GetFileVersionInfoSize(szModule, &dwHandle)) << "the program's file, found by its Windows-style path";
    CString strValue(u"stale");
    EXPECT_TRUE(GetVersionInfoString(nullptr, u"FileDescription", strValue));
    EXPECT_EQ(CString(u"Common library tests"), strValue);
    // An unknown key empties the string, so the caller does not keep the previous text.
    EXPECT_FALSE(GetVersionInfoString(nullptr, u"NoSuchKey", strValue));
    EXPECT_TRUE(strValue.IsEmpty());
}

TEST(CommonHelpers, AbbreviationKeepsDigitsWordStartsAndConsonantsFirst)
{
    struct Case
    {
        const char16_t* pszText;
        int nWidth;
        const char16_t* pszResult;
    };
    // At width 7 the word starts and consonants of "Master Volume" fill the space exactly: M s t r
    // V l m. Width 8 has room for one more letter, the first vowel. In "Osc 1 fine tune" O, 1, F
    // and T take four places, s the fifth, and the word starts become capitals. "Pan" already fits
    // and is unchanged.
    for (Case c : {Case{u"Master Volume", 7, u"MstrVlm"}, Case{u"Master Volume", 8, u"MastrVlm"},
                   Case{u"Cutoff 2", 4, u"Ctf2"}, Case{u"Osc 1 fine tune", 5, u"Os1FT"},
                   Case{u"Pan", 5, u"Pan"}})
    {
        WCHAR dest[32] = {};
        std::u16string text(c.pszText);
        AbbreviateText(text.c_str(), static_cast<int>(text.size()), dest, c.nWidth, 0);
        EXPECT_EQ(std::u16string(c.pszResult), dest) << text.size();
    }
}

TEST(CommonHelpers, ArithmeticAndMemory)
{
    EXPECT_EQ(10, MulDivTrunc(7, 3, 2));
    // -21 / 2 is -10.5, cut towards zero; rounding down would give -11.
    EXPECT_EQ(-10, MulDivTrunc(-7, 3, 2));
    EXPECT_EQ(1500000000, MulDivTrunc(2000000000, 3, 4));  // the product needs 64 bits
    // 10.5 is a half and rounds away from zero, on the negative side too.
    EXPECT_EQ(11, MulDivRound(7, 3, 2));
    EXPECT_EQ(-11, MulDivRound(-7, 3, 2));
    // A zero divisor gives -1 instead of a division fault.
    EXPECT_EQ(-1, MulDivRound(1, 1, 0));

    BYTE bytes[8] = {};
    // The last argument counts bytes, not dwords: 6 writes one whole value, lowest byte first,
    // then its two lowest bytes. The last two bytes of the array stay 0.
    FillDwords(bytes, 0x44332211, 6);
    const BYTE expected[8] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0, 0};
    EXPECT_EQ(0, memcmp(bytes, expected, 8));

    LONGLONG first = GetQpcMilliseconds();
    // Both calls may fall in the same millisecond, so equal values are allowed.
    EXPECT_GE(GetQpcMilliseconds(), first);

    CPageBuffer buffer;
    DWORD dwPage = CPageBuffer::GetPageSize();
    // A request for one byte is rounded up to a whole page.
    ASSERT_TRUE(buffer.SetSize(1));
    EXPECT_EQ(dwPage, buffer.GetSize());
    void* pBlock = buffer.GetData();
    // Writing the last byte shows that the whole page can be used, not just the byte asked for.
    static_cast<BYTE*>(pBlock)[dwPage - 1] = 7;
    ASSERT_TRUE(buffer.SetSize(dwPage));
    EXPECT_EQ(pBlock, buffer.GetData());  // the same size keeps the block
    buffer.Free();
    EXPECT_EQ(nullptr, buffer.GetData());
    EXPECT_EQ(0u, buffer.GetSize());
}

TEST(PathHelpers, NamesFoldersAndExtensions)
{
    // The dot in the folder name must not be taken for the start of an extension.
    CString strPath(u"C:\\dir.x\\file");
    CString strOld(u"stale");
    EXPECT_TRUE(PathReplaceExtension(strPath, u"txt", &strOld));
    EXPECT_EQ(CString(u"C:\\dir.x\\file.txt"), strPath);
    EXPECT_TRUE(strOld.IsEmpty());
    // The new extension may come with or without its dot; the old one is handed back with it.
    EXPECT_TRUE(PathReplaceExtension(strPath, u".wav", &strOld));
    EXPECT_EQ(CString(u"C:\\dir.x\\file.wav"), strPath);
    EXPECT_EQ(CString(u".txt"), strOld);
    CString strFolder(u"C:\\dir\\");
    // A path that ends in a backslash has no file name to change.
    EXPECT_FALSE(PathReplaceExtension(strFolder, u"txt", nullptr));

    struct Case
    {
        const char16_t* pszPath;
        const char16_t* pszFolder;
        const char16_t* pszFolderWithSlash;
        const char16_t* pszFileName;
    };
    // The special cases are the roots: "\file" keeps its slash in both folder forms, "C:file" gets
    // none because a slash would change its meaning from the drive's current folder to its root,
    // and a bare server name is all folder with no file name.
    for (Case c : {Case{u"C:\\file", u"C:", u"C:\\", u"file"}, Case{u"C:\\a\\b.txt", u"C:\\a", u"C:\\a\\", u"b.txt"},
                   Case{u"\\file", u"\\", u"\\", u"file"}, Case{u"C:file", u"C:", u"C:", u"file"},
                   Case{u"file", u"", u"", u"file"}, Case{u"\\\\server", u"\\\\server", u"\\\\server\\", u""}})
    {
        CString path(c.pszPath);
        EXPECT_EQ(CString(c.pszFolder), PathGetFolder(path)) << ToUtf8(path.GetString());
        EXPECT_EQ(CString(c.pszFolderWithSlash), PathGetFolderWithSlash(path)) << ToUtf8(path.GetString());
        EXPECT_EQ(CString(c.pszFileName), PathGetFileName(path)) << ToUtf8(path.GetString());
    }
    // Here the extension comes without its dot, unlike the old extension from
    // PathReplaceExtension.
    EXPECT_EQ(CString(u"wav"), PathGetExtension(CString(u"C:\\a.b\\loop.wav")));
    EXPECT_EQ(CString(), PathGetExtension(CString(u"C:\\a.b\\loop")));
    EXPECT_EQ(CString(u"loop"), PathGetFileTitle(CString(u"C:\\a\\loop.wav")));
    CString strReplaced(u"C:\\a\\old.ptn");
    PathReplaceFileName(strReplaced, u"new.ptn");
    EXPECT_EQ(CString(u"C:\\a\\new.ptn"), strReplaced);
    CString strEmpty;
    PathAddBackslashStr(strEmpty);
    EXPECT_EQ(CString(u"\\"), strEmpty);

    CString strName(u"a/b:c*d?e f+g");
    // FALSE replaces only characters that a file name cannot hold; TRUE also replaces the space
    // and the plus sign.
    MakeSafeFileName(strName, FALSE);
    EXPECT_EQ(CString(u"a_b_c_d_e f+g"), strName);
    MakeSafeFileName(strName, TRUE);
    EXPECT_EQ(CString(u"a_b_c_d_e_f_g"), strName);

    // 300 characters are already more than MAX_PATH, so the append is refused and the string keeps
    // its length.
    CString strLong(std::u16string(300, u'a'));
    EXPECT_FALSE(PathAppendCStr(&strLong, u"x"));
    EXPECT_EQ(300, strLong.GetLength());
    EXPECT_FALSE(PathAppendCStr(nullptr, u"x"));
    CString strBase(u"C:\\Songs");
    EXPECT_TRUE(PathAppendCStr(&strBase, u"Demo.mvp"));
    EXPECT_EQ(CString(u"C:\\Songs\\Demo.mvp"), strBase);
    CString strPrefix;
    // The comparison ignores case, and the 8 characters are "C:\Songs" without the backslash after
    // it.
    EXPECT_EQ(8, PathCommonPrefixCStr(u"C:\\Songs\\a.mvp", u"c:\\songs\\b.mvp", &strPrefix));
}

TEST(ColorUtils, HlsOnTheColourDialogScale)
{
    WORD h, l, s;
    RgbToHls(RGB(128, 128, 128), h, l, s);
    // A grey has no hue of its own; 160 is the fixed value given for it.
    EXPECT_EQ(160, h);
    EXPECT_EQ(0, s);
    // Hue aside, the scale runs to 240 and uses whole numbers: (256 * 240 + 255) / 510 is 120.97,
    // cut to 120.
    EXPECT_EQ(((128 + 128) * 240 + 255) / 510, l);
    EXPECT_EQ(120, l);
    // The grey of lightness 120 - 120 / 2.
    EXPECT_EQ(HlsToRgb(160, 60, 0), DarkenColor(RGB(128, 128, 128), 0.5));
    // 60 * 255 / 240 is 63.75, cut to 63.
    EXPECT_EQ(RGB(63, 63, 63), HlsToRgb(160, 60, 0));

    RgbToHls(RGB(255, 0, 0), h, l, s);
    EXPECT_EQ(0, h);
    EXPECT_EQ(120, l);
    EXPECT_EQ(240, s);
    // Pure colours, white and black survive the round trip. That cannot hold for every colour, as
    // 256 grey levels share 241 lightness values.
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)})
    {
        RgbToHls(c, h, l, s);
        EXPECT_EQ(c, HlsToRgb(h, l, s));
    }
    // The last two arguments form a fraction, here 1/2, so each channel lands halfway.
    EXPECT_EQ(RGB(5, 10, 15), BlendColor(RGB(0, 0, 0), RGB(10, 20, 30), 1, 2));
}

// The luminance ratio: 21 for black and white either way round, 1 for a colour and itself, and
// green weighing more than red and red more than blue.
TEST(ColorUtils, LuminanceRatioOfTwoColours)
{
    // White has luminance 1 and black 0, and 0.05 is added to both: 1.05 / 0.05 = 21.
    EXPECT_NEAR(21.0, LuminanceRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 1e-9);
    EXPECT_NEAR(21.0, LuminanceRatio(RGB(255, 255, 255), RGB(0, 0, 0)), 1e-9);
    EXPECT_NEAR(1.0, LuminanceRatio(RGB(141, 70, 70), RGB(141, 70, 70)), 1e-9);
    // A middle grey shows that channels are made linear first; using 118 / 255 directly would give
    // about 2.05.
    EXPECT_NEAR(4.54, LuminanceRatio(RGB(118, 118, 118), RGB(255, 255, 255)), 0.01);
    EXPECT_GT(LuminanceRatio(RGB(0, 255, 0), RGB(0, 0, 0)), LuminanceRatio(RGB(255, 0, 0), RGB(0, 0, 0)));
    EXPECT_GT(LuminanceRatio(RGB(255, 0, 0), RGB(0, 0, 0)), LuminanceRatio(RGB(0, 0, 255), RGB(0, 0, 0)));
}

// The walker hands out the record of the file it stands on, and nothing before the first file
// or after the search is closed; the records order by name without regard to case.
TEST(CommonHelpers, FolderWalkerGivesTheCurrentFindRecord)
{
    const std::string folder = CoreTestPaths::FreshFolder("walker");
    // The temporary stream closes at the end of the statement, so the file has its full size of 4
    // bytes before the search starts.
    std::ofstream(folder + "/b.wav") << "1234";
    std::ofstream(folder + "/A.wav") << "12";
    CFolderWalker walker;
    WIN32_FIND_DATA record{};
    // A marker value that shows below that a refused call leaves the record untouched.
    record.nFileSizeLow = 77;
    EXPECT_EQ(0, walker.GetFindData(&record));
    ASSERT_TRUE(walker.FindFile(CoreTestPaths::Win(folder) + u"\\*.wav"));
    // FindFile only opens the search; the walker stands on a file after the first FindNextFile.
    EXPECT_EQ(0, walker.GetFindData(&record));
    EXPECT_EQ(77u, record.nFileSizeLow);

    std::vector<WIN32_FIND_DATA> records;
    BOOL bMore = TRUE;
    while (bMore)
    {
        // The result tells whether more files follow, not whether this one is valid. The last file
        // comes with FALSE, so it must be handled before the loop ends.
        bMore = walker.FindNextFile();
        ASSERT_EQ(1, walker.GetFindData(&record));
        EXPECT_EQ(walker.GetFileName(), CString(record.cFileName));
        EXPECT_EQ(walker.GetLength(), record.nFileSizeLow);
        records.push_back(record);
    }
    EXPECT_EQ(0, walker.GetFindData(nullptr));
    ASSERT_EQ(2u, records.size());
    const int order = CompareFindDataByName(&records[0], &records[1]);
    // The order in which the files are found is not fixed, so the expected sign depends on which
    // record came first.
    EXPECT_EQ(CString(records[0].cFileName) == CString(u"A.wav") ? -1 : 1, order);
    walker.Close();
    EXPECT_EQ(0, walker.GetFindData(&record));
}
