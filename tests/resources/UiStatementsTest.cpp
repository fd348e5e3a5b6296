// The statements of the window layer's resources: each lays out its Windows bytes, and a
// damaged statement names its file and line.

#include "RcCompiler.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
    // Returns the full path, which error messages start with. Binary mode keeps newlines and image
    // bytes unchanged.
    std::string WriteUiScratch(const std::string& name, const std::string& text)
    {
        std::string path = TestEnvironment::ScratchDir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Little-endian byte builder for the expected layouts.
    struct CBytes
    {
        std::vector<uint8_t> b;
        // Keeps the low 16 bits, low byte first. Returning the builder lets a layout be written as
        // one chain.
        CBytes& W(uint32_t v)
        {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
            return *this;
        }
        CBytes& D(uint32_t v)
        {
            return W(v & 0xFFFF).W(v >> 16);
        }
        CBytes& B(uint32_t v)
        {
            b.push_back(static_cast<uint8_t>(v));
            return *this;
        }
        // UTF-16 units followed by a zero word, so an empty text yields the same two bytes as
        // W(0).
        CBytes& S(const std::u16string& text)
        {
            for (char16_t ch : text)
                W(ch);
            return W(0);
        }
        // Pads to a multiple of four counted from the start of b, so the builder must hold the
        // resource from its first byte.
        CBytes& Align()
        {
            while (b.size() % 4)
                b.push_back(0);
            return *this;
        }
    };

    // Compiles a script and returns its resources; fails the test on an error.
    std::vector<CRcResource> Compile(const std::string& script)
    {
        std::string path = WriteUiScratch("ui.mvrc", script);
        CRcCompiler compiler;
        // Finish runs only after a successful CompileFile, and the resources are read after both.
        bool bOk = compiler.CompileFile(path) && compiler.Finish();
        // A non-fatal check, since ASSERT macros cannot be used in a function that returns a
        // value. The resources are returned even on failure, so callers assert on the count or on
        // a found pointer before using them.
        EXPECT_TRUE(bOk) << (compiler.Errors().empty() ? std::string() : compiler.Errors()[0]);
        return compiler.Resources();
    }

    // Matches numeric types and names only. The pointer refers into the caller's vector and is
    // valid only while that lives; null means no match.
    const CRcResource* Find(const std::vector<CRcResource>& resources, uint16_t type, uint16_t id)
    {
        for (const CRcResource& r : resources)
        {
            if (!r.type.bNamed && r.type.id == type && !r.name.bNamed && r.name.id == id)
                return &r;
        }
        return nullptr;
    }
}

TEST(ResourceCompilerUi, MenuNestsPopupsAndMarksTheLastItemOfEachLevel)
{
    auto resources = Compile("MENU 100\n{\n POPUP \"&F\"\n {\n  MENUITEM \"&N\", 5, CHECKED\n  MENUITEM SEPARATOR\n }\n"
                             " MENUITEM \"X\", 6, GRAYED HELP\n}\n");
    ASSERT_EQ(1u, resources.size());
    EXPECT_EQ(4, resources[0].type.id);
    CBytes expected;
    // The menu header: version and extra header size, both zero.
    expected.W(0).W(0);
    // A popup entry has flags and text but no id word. 0x80 is absent because item X follows it on
    // the same level.
    expected.W(0x10).S(u"&F");
    expected.W(0x08).W(5).S(u"&N");
    // A separator is an item with id 0 and empty text; it carries 0x80 as the last entry inside
    // the popup.
    expected.W(0x80).W(0).S(u"");
    // 0x80 ends the top level, 0x01 is GRAYED and 0x4000 is HELP.
    expected.W(0x80 | 0x01 | 0x4000).W(6).S(u"X");
    EXPECT_EQ(expected.b, resources[0].data);
}

TEST(ResourceCompilerUi, AcceleratorsTableEntries)
{
    auto resources = Compile("ACCELERATORS 1\n{\n \"n\", 10, VIRTKEY, CONTROL\n \"^C\", 11\n"
                             " VK_F1, 12, VIRTKEY, SHIFT, ALT, NOINVERT\n}\n");
    ASSERT_EQ(1u, resources.size());
    CBytes expected;
    // Four words per entry: flags, key, command id, padding. 0x09 is VIRTKEY (0x01) plus CONTROL
    // (0x08), and "n" becomes 'N' because virtual key codes for letters are the capitals.
    expected.W(0x09).W('N').W(10).W(0);
    // "^C" is the control character 'C' - 0x40 = 3, with no flag set.
    expected.W(0x00).W(3).W(11).W(0);
    // 0x80 marks the last entry of the table; the other bits are VIRTKEY, SHIFT, ALT and NOINVERT.
    expected.W(0x80 | 0x01 | 0x04 | 0x10 | 0x02).W(0x70).W(12).W(0);
    EXPECT_EQ(9, resources[0].type.id);
    EXPECT_EQ(expected.b, resources[0].data);
}

TEST(ResourceCompilerUi, ToolbarListsButtonIds)
{
    auto resources = Compile("TOOLBAR 1 16, 15\n{\n BUTTON 100\n SEPARATOR\n BUTTON 101\n}\n");
    ASSERT_EQ(1u, resources.size());
    EXPECT_EQ(241, resources[0].type.id);
    // Version, button width and height, item count, then the ids. A separator counts as an item
    // and is stored as id 0.
    EXPECT_EQ(CBytes().W(1).W(16).W(15).W(3).W(100).W(0).W(101).b, resources[0].data);
}

TEST(ResourceCompilerUi, DialogTemplateWithControls)
{
    auto resources = Compile(
        "DIALOG 200 0, 0, 100, 50\nSTYLE DS_MODALFRAME | WS_POPUP\nCAPTION \"Hi\"\nFONT 8, \"MS\"\n{\n"
        " DEFPUSHBUTTON \"OK\", IDOK, 10, 20, 30, 14\n"
        " EDITTEXT 300, 1, -2, 3, 4, ES_NUMBER | NOT WS_BORDER\n"
        " CONTROL \"\", IDC_STATIC, \"msctls_trackbar32\", 0x10, 5, 6, 7, 8, WS_EX_STATICEDGE\n}\n");
    ASSERT_EQ(1u, resources.size());
    CBytes e;
    // 0x40 is DS_SETFONT, which the script never names: the FONT statement adds it. The 3 is the
    // control count, and the two zero words before the caption mean no menu and the default class.
    e.D(0x80000000u | 0x80 | 0x40).D(0).W(3).W(0).W(0).W(100).W(50).W(0).W(0).S(u"Hi").W(8).S(u"MS");
    // Every control starts on a four-byte boundary. 0xFFFF followed by 0x80 names the button class
    // by number, and the closing zero word is the empty creation data.
    e.Align().D(0x50010001).D(0).W(10).W(20).W(30).W(14).W(1).W(0xFFFF).W(0x80).S(u"OK").W(0);
    // NOT WS_BORDER takes a default style bit away, leaving child, visible and tab stop plus
    // ES_NUMBER (0x2000). The coordinate -2 is stored as 0xFFFE.
    e.Align().D(0x50012000).D(0).W(1).W(0xFFFE).W(3).W(4).W(300).W(0xFFFF).W(0x81).W(0).W(0);
    // A class given as text is stored as a string instead of a number, and IDC_STATIC (-1) becomes
    // id 0xFFFF.
    e.Align().D(0x50000010).D(0x20000).W(5).W(6).W(7).W(8).W(0xFFFF).S(u"msctls_trackbar32").W(0).W(0);
    EXPECT_EQ(e.b, resources[0].data);
}

TEST(ResourceCompilerUi, DialogExTemplate)
{
    auto resources = Compile("DIALOGEX 201 1, 2, 3, 4, 77\nCAPTION \"T\"\nFONT 9, \"F\", 700, 1, 0\nMENU 5\n{\n"
                             " LTEXT \"a\", 9, 0, 0, 10, 8\n}\n");
    ASSERT_EQ(1u, resources.size());
    CBytes e;
    // The extended form opens with 1 and 0xFFFF, then the help id 77. Without a STYLE statement
    // the default is a popup with border and system menu; CAPTION adds 0x00C00000 and FONT adds
    // 0x40.
    e.W(1).W(0xFFFF).D(77).D(0).D(0x80000000u | 0x00800000 | 0x00080000 | 0x00C00000 | 0x40).W(1);
    // A numeric menu is written as 0xFFFF and its id. The font gains weight, italic and character
    // set between size and face name.
    e.W(1).W(2).W(3).W(4).W(0xFFFF).W(5).W(0).S(u"T").W(9).W(700).B(1).B(0).S(u"F");
    // Unlike in the plain form, a control here starts with a help id, puts the extended style
    // before the style, and has a 32-bit id.
    e.Align().D(0).D(0).D(0x50020000).W(0).W(0).W(10).W(8).D(9).W(0xFFFF).W(0x82).S(u"a").W(0);
    EXPECT_EQ(e.b, resources[0].data);
}

TEST(ResourceCompilerUi, BitmapFromAPictureAndFromAFile)
{
    auto resources = Compile("BITMAP 1\n{\n COLOR \".\" 0xFF0000\n COLOR \"#\" 0x0000FF\n \".#.\"\n \"#..\"\n}\n");
    ASSERT_EQ(1u, resources.size());
    CBytes e;
    // Image size 8 is two rows of four bytes: three 4-bit pixels need 12 bits, padded to 32. Two
    // palette entries are in use.
    e.D(40).D(3).D(2).W(1).W(4).D(0).D(8).D(0).D(0).D(2).D(0);
    e.B(0).B(0).B(0xFF).B(0).B(0xFF).B(0).B(0).B(0);  // palette: blue, green, red, 0
    // Characters take palette indexes in order of declaration, "." 0 and "#" 1, with the left
    // pixel in the high half of the byte: 1, 0 gives 0x10.
    e.B(0x10).B(0).B(0).B(0);                         // bottom row "#.."
    e.B(0x01).B(0).B(0).B(0);                         // top row ".#."
    EXPECT_EQ(e.b, resources[0].data);

    std::string bmp = "BM";
    CBytes file;
    // With "BM" this completes the 14-byte file header: total size 58 and pixel offset 54.
    file.D(14 + 40 + 4).W(0).W(0).D(14 + 40);
    file.D(40).D(1).D(1).W(1).W(24).D(0).D(4).D(0).D(0).D(0).D(0).B(1).B(2).B(3).B(0);
    bmp.append(file.b.begin(), file.b.end());
    WriteUiScratch("one.bmp", bmp);
    auto fromFile = Compile("BITMAP 2 FILE \"one.bmp\"\n");
    ASSERT_EQ(1u, fromFile.size());
    // The resource is the file without its 14-byte file header.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 14, bmp.end()), fromFile[0].data);
}

TEST(ResourceCompilerUi, CursorImagesAndTheirGroupDirectory)
{
    auto resources = Compile("CURSOR 7 HOTSPOT 1, 0\n{\n COLOR \" \" TRANSPARENT\n COLOR \"#\" 0\n \"#  \"\n \" # \"\n}\n"
                             "ICON 8 { COLOR \"x\" 0xFFFFFF \"x\" }\n");
    const CRcResource* pImage = Find(resources, 1, 1);
    const CRcResource* pGroup = Find(resources, 12, 7);
    ASSERT_TRUE(pImage && pGroup);
    // Hot spot, then a DIB of doubled height: 16-colour palette, colour rows, AND mask rows.
    ASSERT_EQ(4u + 40 + 64 + 8 + 8, pImage->data.size());
    // Height 4 is twice the two picture rows, since the mask is counted with the colours.
    EXPECT_EQ(CBytes().W(1).W(0).D(40).D(3).D(4).W(1).W(4).b, std::vector<uint8_t>(pImage->data.begin(), pImage->data.begin() + 20));
    // The mask follows the hot spot (4), header (40), palette (64) and colour rows (8). Its rows
    // hold one bit per pixel, padded to four bytes, hence the indexes 0 and 4 below.
    const uint8_t* mask = pImage->data.data() + 4 + 40 + 64 + 8;
    EXPECT_EQ(0xA0, mask[0]);  // bottom row " # ": first and third transparent
    EXPECT_EQ(0x60, mask[4]);  // top row "#  "
    CBytes group;
    // A cursor entry stores width and doubled height as words, and its byte size includes the four
    // hot spot bytes. The final 1 is the id of the image resource.
    group.W(0).W(2).W(1).W(3).W(4).W(1).W(4).D(static_cast<uint32_t>(pImage->data.size())).W(1);
    EXPECT_EQ(group.b, pGroup->data);

    // Icon images are numbered apart from cursor images, so this one also gets id 1.
    const CRcResource* pIcon = Find(resources, 3, 1);
    const CRcResource* pIconGroup = Find(resources, 14, 8);
    ASSERT_TRUE(pIcon && pIconGroup);
    CBytes iconGroup;
    // An icon entry differs: width and height are single bytes, the height is not doubled, and a
    // colour count of 16 follows.
    iconGroup.W(0).W(1).W(1).B(1).B(1).B(16).B(0).W(1).W(4).D(static_cast<uint32_t>(pIcon->data.size())).W(1);
    EXPECT_EQ(iconGroup.b, pIconGroup->data);
}

TEST(ResourceCompilerUi, IconFileImagesGetIdsOfTheirOwn)
{
    CBytes ico;
    ico.W(0).W(1).W(2);
    // Images start after the 6-byte header and two 16-byte entries, so the first lies at 38 with
    // 44 bytes and the second at 82 with 40. Together they fill the 84 bytes written below.
    ico.B(1).B(1).B(0).B(0).W(1).W(32).D(44).D(6 + 32);
    ico.B(2).B(2).B(0).B(0).W(1).W(32).D(40).D(6 + 32 + 44);
    for (int i = 0; i < 84; ++i)
        ico.B(i);
    WriteUiScratch("two.ico", std::string(ico.b.begin(), ico.b.end()));
    // The explicit icon resource already holds id 1, so the images from the file must move on to 2
    // and 3.
    auto resources = Compile("RESOURCE ICON 1 { 0 }\nICON 9 FILE \"two.ico\"\n");
    const CRcResource* pSecond = Find(resources, 3, 3);
    const CRcResource* pGroup = Find(resources, 14, 9);
    ASSERT_TRUE(pSecond && pGroup && Find(resources, 3, 2));
    EXPECT_EQ(std::vector<uint8_t>(ico.b.begin() + 38 + 44, ico.b.end()), pSecond->data);
    CBytes group;
    // The entries match those of the file except for the last field, where the 32-bit file offset
    // gives way to the 16-bit image id.
    group.W(0).W(1).W(2).B(1).B(1).B(0).B(0).W(1).W(32).D(44).W(2).B(2).B(2).B(0).B(0).W(1).W(32).D(40).W(3);
    EXPECT_EQ(group.b, pGroup->data);
}

TEST(ResourceCompilerUi, DamagedStatementsNameFileAndLine)
{
    // At 72 bytes this is longer than the 54 bytes of bitmap headers, so it is not rejected merely
    // for being short.
    WriteUiScratch("notbmp.bin", "hello, not a bitmap at all, but long enough to be read as one by mistake");
    CBytes badIco;
    // The single entry claims 400 bytes at offset 22, which is exactly where the file ends.
    badIco.W(0).W(1).W(1).B(1).B(1).B(0).B(0).W(1).W(32).D(400).D(22);
    WriteUiScratch("bad.ico", std::string(badIco.b.begin(), badIco.b.end()));
    // Faults that concern a whole statement are expected at its first line, such as a hot spot
    // outside the picture, while a missing token is reported where the next one stands. A bad
    // image file is reported at the script line that names it.
    struct
    {
        const char* script;
        const char* expected;  // after "<file>:"
    } cases[] = {
        {"MENU 1\n{\n}\n", "2: error: a menu or popup without items"},
        {"MENU 1 {\n MENUITEM \"a\", 1, BOLD\n}\n", "2: error: unknown menu item option BOLD"},
        {"MENU 1 {\n MENUITEM \"a\" 1\n}\n", "2: error: ',' expected"},
        {"MENU 1 {\n POPUP \"a\" {\n MENUITEM \"b\", 2\n", "4: error: '}' expected to close the menu"},
        {"DIALOG 1 0, 0, 10, 10\n{\n WIDGET 1, 2\n}\n", "3: error: unknown control WIDGET"},
        {"DIALOG 1 0, 0, 10\n{ }\n", "2: error: ',' expected"},
        {"DIALOG 1 0, 0, 10, 40000 { }\n", "1: error: dialog coordinate 40000 out of range"},
        {"DIALOG 1 0, 0, 1, 1\nSTYLE DS_SETFONT\n{ }\n", "1: error: DS_SETFONT or DS_SHELLFONT without a FONT"},
        {"DIALOG 1 0, 0, 1, 1\nFONT 8, \"x\", 400, 0, 0\n{ }\n", "2: error: font weight, italic and character set need a DIALOGEX"},
        {"DIALOG 1 0, 0, 1, 1 {\n PUSHBUTTON \"a\", 70000, 0, 0, 1, 1\n}\n", "2: error: control id 70000 out of range"},
        {"ACCELERATORS 1 {\n \"ab\", 1\n}\n", "2: error: an accelerator key is one character"},
        {"ACCELERATORS 1 {\n \"a\", 1, CONTROL\n}\n", "2: error: SHIFT and CONTROL need a VIRTKEY accelerator"},
        {"ACCELERATORS 1 {\n \"a\", 1, VIRTKEY, ASCII\n}\n", "2: error: an accelerator is either VIRTKEY or ASCII"},
        {"BITMAP 1 {\n COLOR \".\" 0\n \"..\"\n \"...\"\n}\n", "4: error: row of 3 pixels, the first has 2"},
        {"BITMAP 1 {\n COLOR \".\" 0\n \".x\"\n}\n", "3: error: undeclared colour character 'x'"},
        {"BITMAP 1 {\n COLOR \".\" TRANSPARENT\n}\n", "2: error: a bitmap has no transparent colour"},
        {"BITMAP 1 {\n COLOR \".\" 0x1000000\n}\n", "2: error: colour 16777216 out of range"},
        {"\nBITMAP 1 FILE \"notbmp.bin\"\n", "2: error: notbmp.bin is not a .bmp file"},
        {"CURSOR 1 HOTSPOT 5, 0 {\n COLOR \".\" 0\n \"..\"\n}\n", "1: error: the hot spot lies outside the picture"},
        {"CURSOR 1 {\n}\n", "1: error: FILE or HOTSPOT x, y expected"},
        {"ICON 1 FILE \"bad.ico\"\n", "1: error: bad.ico: image 1 lies outside the file"},
        {"ICON 1 FILE \"notbmp.bin\"\n", "1: error: notbmp.bin is not a .ico file"},
        {"TOOLBAR 1 16, 15 {\n BUTTON 0\n}\n", "2: error: 0 is not a valid button id"},
        {"TOOLBAR 1 16, 15 {\n MENUITEM 3\n}\n", "2: error: BUTTON id, SEPARATOR or '}' expected"},
    };
    for (const auto& c : cases)
    {
        std::string path = WriteUiScratch("damaged-ui.mvrc", c.script);
        CRcCompiler compiler;
        // Finish is not called, so each of these faults has to surface while the script is being
        // read.
        EXPECT_FALSE(compiler.CompileFile(path)) << c.script;
        ASSERT_EQ(1u, compiler.Errors().size()) << c.script;
        EXPECT_EQ(0u, compiler.Errors()[0].find(path + ":" + c.expected)) << compiler.Errors()[0];
    }
}
