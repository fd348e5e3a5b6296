// The statements of the window layer's resources: MENU, DIALOG / DIALOGEX, ACCELERATORS,
// BITMAP, ICON, CURSOR and TOOLBAR. Each lays its bytes out as the Windows resource of that
// type, so the loaders of platform/ui read them as Windows would.

#include "RcCompiler.h"

#include <algorithm>

namespace
{
    // Names scripts use in menus, dialogs and accelerator tables, with their Windows values.
    const std::pair<const char*, uint32_t> kUiBuiltins[] = {
        // Window styles.
        {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        // Extended window styles.
        {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80},
        {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
        {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000},
        // Dialog styles.
        {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
        // Buttons.
        {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
        {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
        {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
        // Edit controls.
        {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
        {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // Static controls.
        {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
        {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
        {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
        // Combo boxes, list boxes, scroll bars.
        {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
        {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0xA00003},
        {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
        // Report list views.
        {"LVS_REPORT", 0x1}, {"LVS_SINGLESEL", 0x4}, {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_NOCOLUMNHEADER", 0x4000},
        {"LVS_NOSORTHEADER", 0x8000},
        {"IDC_STATIC", 0xFFFFFFFFu}, {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
        {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7}, {"IDHELP", 9},
        // Virtual keys.
        {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
        {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21},
        {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26},
        {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
        {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62}, {"VK_NUMPAD3", 0x63},
        {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67},
        {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B},
        {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F},
        {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74}, {"VK_F6", 0x75},
        {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B},
        {"VK_OEM_1", 0xBA}, {"VK_OEM_PLUS", 0xBB}, {"VK_OEM_COMMA", 0xBC}, {"VK_OEM_MINUS", 0xBD},
        {"VK_OEM_PERIOD", 0xBE}, {"VK_OEM_2", 0xBF}, {"VK_OEM_3", 0xC0}, {"VK_OEM_4", 0xDB},
        {"VK_OEM_5", 0xDC}, {"VK_OEM_6", 0xDD}, {"VK_OEM_7", 0xDE},
    };

    // Menu item flags.
    const uint16_t kMfGrayed = 0x1, kMfDisabled = 0x2, kMfChecked = 0x8, kMfPopup = 0x10,
                   kMfMenuBarBreak = 0x20, kMfMenuBreak = 0x40, kMfEnd = 0x80, kMfHelp = 0x4000;
    // Accelerator flags.
    const uint16_t kFVirtKey = 0x1, kFNoInvert = 0x2, kFShift = 0x4, kFControl = 0x8, kFAlt = 0x10, kAccelLast = 0x80;

    // Typed copies of the style bits that the parsers below combine themselves. Their values
    // repeat entries of kUiBuiltins, so a default style and the same style written out in a script
    // give identical bits; a change to one must be made to the other.
    const uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabStop = 0x00010000,
                   kWsGroup = 0x00020000, kWsBorder = 0x00800000, kWsCaption = 0x00C00000,
                   kWsPopup = 0x80000000u, kWsSysMenu = 0x00080000, kDsSetFont = 0x40, kDsFixedSys = 0x8;

    // Keeps the low 8 bits and drops the rest without complaint, so the caller has to check the
    // range first. The same holds for Put16 and its low 16 bits.
    void Put8(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
    }
    // Low byte first, as Windows resources are stored whatever machine the tool runs on: 0x1234
    // becomes 34 12.
    void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Low word first, so together with Put16 the value is fully little-endian: 0x00C00000 becomes
    // 00 00 C0 00.
    void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }
    // Writes the UTF-16 units as they are, surrogates included, and then a NUL. Empty text is
    // therefore two zero bytes, the same as the "none" word that dialog templates use for a menu,
    // class or title.
    void PutText(std::vector<uint8_t>& out, const std::u16string& text)
    {
        for (char16_t ch : text)
            Put16(out, ch);
        Put16(out, 0);
    }
    // Pads with zeros to a multiple of 4 counted from the start of the vector. That equals
    // alignment within the resource only because the vector holds the resource from its first
    // byte. A size of 26 grows to 28; 28 stays as it is.
    void Align4(std::vector<uint8_t>& out)
    {
        while (out.size() % 4)
            out.push_back(0);
    }
    // The styles of a dialog or of a control: extended templates put the help id, the extended
    // style and then the style; plain ones the style and then the extended style.
    void PutStyles(std::vector<uint8_t>& out, bool bEx, uint32_t helpId, uint32_t exStyle, uint32_t style)
    {
        if (bEx)
        {
            Put32(out, helpId);
            Put32(out, exStyle);
            Put32(out, style);
        }
        else
        {
            Put32(out, style);
            Put32(out, exStyle);
        }
    }
    // Little-endian read without a bounds check: the caller must have made sure that at + 1 lies
    // inside the string. The cast to uint8_t matters where char is signed, since a byte such as
    // 0xFF would otherwise extend its sign over the upper bits.
    uint32_t Read16(const std::string& b, size_t at)
    {
        return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
    }
    // Needs four bytes from at onwards, on the same terms as Read16, which returns an unsigned
    // value, so shifting the high word by 16 cannot touch a sign bit.
    uint32_t Read32(const std::string& b, size_t at)
    {
        return Read16(b, at) | Read16(b, at + 2) << 16;
    }

    // The predefined control classes, written as 0xFFFF and their atom.
    const std::pair<const char16_t*, uint16_t> kClassAtoms[] = {
        {u"BUTTON", 0x80}, {u"EDIT", 0x81}, {u"STATIC", 0x82}, {u"LISTBOX", 0x83}, {u"SCROLLBAR", 0x84},
        {u"COMBOBOX", 0x85},
    };
}

// A small picture described in text: one character per pixel, each character declared with
// its colour (or as transparent, for icons and cursors).
struct CRcCompiler::CPicture
{
    // Holds at most 256 entries, a limit ParsePicture enforces, so that every index fits in one
    // byte of an 8-bit image.
    std::vector<uint32_t> colours;        // 0xRRGGBB, palette order
    // Must contain every character used in rows before Dib runs, because Dib looks pixels up with
    // at(), which throws on a missing key. Several characters may map to -1, and they take no
    // palette slot.
    std::map<char16_t, int> index;        // character -> palette index, -1 transparent
    // Every row has the length of the first one; Dib relies on this when it indexes each row up to
    // width.
    std::vector<std::u16string> rows;     // top row first
    int width = 0;
    int height = 0;
    // The hot spot is filled in and used for cursors only; for icons and bitmaps it stays 0, 0.
    int hotX = 0;
    int hotY = 0;

    // Picks the smaller of two depths that can index the palette: 16 colours still fit in 4 bits,
    // 17 need 8. Transparent characters do not count, as they are not in colours.
    int BitCount() const
    {
        return colours.size() <= 16 ? 4 : 8;
    }
    // Bytes in one row, rounded up to a whole number of 32-bit words as a DIB requires. A width of
    // 17 at 4 bits is 68 bits, (68 + 31) / 32 = 3 words, so 12 bytes; its mask row at 1 bit is 48
    // / 32 = 1 word, so 4 bytes.
    int Stride(int bits) const
    {
        return ((width * bits + 31) / 32) * 4;
    }
    // BITMAPINFOHEADER, palette and the colour bits, bottom row first; with the mask, the
    // header's height is doubled and the 1-bit AND mask (1 = transparent) follows.
    std::vector<uint8_t> Dib(bool bMask) const
    {
        const int bits = BitCount();
        // An icon or cursor gets the full table of 16 or 256 entries and a bitmap just the colours
        // it declares. The colours-used field below has to agree: 0 tells readers that the table
        // is full for the bit depth, while a bitmap with 5 colours states 5.
        const size_t palette = bMask ? (size_t(1) << bits) : colours.size();
        const int stride = Stride(bits);
        const int maskStride = Stride(1);
        // Size of the pixel data without header and palette. A 32 x 32 picture with 16 colours or
        // fewer has 16 * 32 = 512 bytes of colour and, with the mask, 4 * 32 = 128 more, 640 in
        // total.
        const uint32_t image = static_cast<uint32_t>(stride * height + (bMask ? maskStride * height : 0));
        std::vector<uint8_t> out;
        Put32(out, 40);
        Put32(out, static_cast<uint32_t>(width));
        Put32(out, static_cast<uint32_t>(bMask ? height * 2 : height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(bits));
        Put32(out, 0);  // BI_RGB
        Put32(out, image);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, bMask ? 0 : static_cast<uint32_t>(palette));
        Put32(out, 0);
        for (size_t i = 0; i < palette; ++i)
        {
            // Slots past the declared colours, which occur only in the full table of a masked
            // image, are filled with black.
            uint32_t rgb = i < colours.size() ? colours[i] : 0;
            Put8(out, rgb & 0xFF);          // blue
            Put8(out, (rgb >> 8) & 0xFF);   // green
            Put8(out, (rgb >> 16) & 0xFF);  // red
            Put8(out, 0);
        }
        // A positive height in the header means that the rows are stored from the bottom up, while
        // rows holds the top one first, hence the downward loop.
        for (int y = height - 1; y >= 0; --y)
        {
            std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
            for (int x = 0; x < width; ++x)
            {
                // A transparent pixel has index -1, which cannot be stored, so its colour bits
                // refer to palette entry 0; the mask written further down is what marks it as
                // transparent.
                int i = std::max(0, index.at(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
                // At 8 bits each pixel is a byte of its own. At 4 bits two pixels share one, the
                // left in the high half: indices 5 and 3 at x = 0 and 1 give 0x53. The |= works
                // because the row starts out as zeros, which also serve as its padding.
                if (bits == 8)
                    row[static_cast<size_t>(x)] = static_cast<uint8_t>(i);
                else
                    row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 ? i : i << 4);
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        // The mask has its own stride and the same bottom-up order as the colour rows. The
        // leftmost pixel is the top bit of its byte: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
        if (bMask)
        {
            for (int y = height - 1; y >= 0; --y)
            {
                std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
                for (int x = 0; x < width; ++x)
                {
                    if (index.at(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) < 0)
                        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        return out;
    }
};

// Enters the table into m_macros as numeric macros, so that scripts can use these names without
// including a header. An entry that already exists under one of the names is overwritten, so the
// order relative to other definitions matters.
void CRcCompiler::AddUiBuiltins()
{
    for (const auto& builtin : kUiBuiltins)
        m_macros[builtin.first] = CMacro{false, builtin.second, {}};
}

// Looks at the next token without consuming it and hands over to the matching parser, which takes
// the keyword itself and keeps its line for error messages. When the word is not one of these
// statements the result is false and the cursor has not moved, so the caller can try something
// else.
bool CRcCompiler::ParseUiStatement(CCursor& c)
{
    const std::string& word = Peek(c).text;
    if (word == "MENU")
        ParseMenu(c);
    else if (word == "DIALOG" || word == "DIALOGEX")
        ParseDialog(c, word == "DIALOGEX");
    else if (word == "ACCELERATORS")
        ParseAccelerators(c);
    else if (word == "BITMAP")
        ParseBitmap(c);
    else if (word == "ICON" || word == "CURSOR")
        ParseIconOrCursor(c, word == "CURSOR");
    else if (word == "TOOLBAR")
        ParseToolbar(c);
    else
        return false;
    return true;
}

// Reads the number as 32 bits and reinterprets it as signed, so a value that arrives as 0xFFFFFFFB
// is checked as -5. Both limits are inclusive. The line is taken before parsing because the cursor
// has moved on by the time the range check can fail.
int32_t CRcCompiler::ParseSigned(CCursor& c, int32_t min, int32_t max, const char* what)
{
    int line = Peek(c).line;
    int32_t value = static_cast<int32_t>(ParseAnyNumber(c));
    if (value < min || value > max)
        Fail(c, line, std::string(what) + " " + std::to_string(value) + " out of range (" + std::to_string(min) +
                          " to " + std::to_string(max) + ")");
    return value;
}

// style := ['NOT'] term ('|' ['NOT'] term)*, applied to the given default style.
uint32_t CRcCompiler::ParseStyle(CCursor& c, uint32_t style)
{
    // bFirst forces one term to be read even without a leading '|'; after that the loop runs as
    // long as a '|' follows. Terms apply strictly from left to right, so a later one can undo an
    // earlier one. Starting from 0x50000000, "NOT WS_VISIBLE | WS_BORDER" gives 0x40000000 and
    // then 0x40800000.
    bool bFirst = true;
    while (bFirst || IsPunct(c, "|"))
    {
        if (!bFirst)
            Next(c);
        bFirst = false;
        if (IsName(c, "NOT"))
        {
            Next(c);
            style &= ~ParseTerm(c);
        }
        else
        {
            style |= ParseTerm(c);
        }
    }
    return style;
}

// A name or an ordinal as a template writes it: 0xFFFF and the number, or the text and a NUL.
std::vector<uint8_t> CRcCompiler::ParseNameOrOrdinal(CCursor& c)
{
    std::vector<uint8_t> out;
    // A quoted string is taken as text even if it holds digits. Only an unquoted key can turn into
    // an ordinal, for which 101 is written as FF FF 65 00.
    if (Peek(c).kind == ERcToken::String)
    {
        PutText(out, ParseText(c));
        return out;
    }
    CRcKey key = ParseKey(c, false);
    if (key.bNamed)
    {
        PutText(out, key.name);
    }
    else
    {
        Put16(out, 0xFFFF);
        Put16(out, key.id);
    }
    return out;
}

// Returns one more than the highest numeric id used so far for this type, or 1 if there is none;
// gaps are not filled, so ids 1, 2 and 7 give 8. The search ignores the language, which keeps ids
// distinct across languages too. It sees only what is already in m_resources, so each image must
// be added before the next id is requested.
uint16_t CRcCompiler::FreeImageId(uint16_t type) const
{
    uint16_t id = 1;
    for (const CRcResource& r : m_resources)
    {
        if (!r.type.bNamed && r.type.id == type && !r.name.bNamed && r.name.id >= id)
            id = static_cast<uint16_t>(r.name.id + 1);
    }
    return id;
}

// MENU name [LANGUAGE l] { POPUP "text" [, options] { ... }  MENUITEM "text", id [, options]
//   MENUITEM SEPARATOR }   options: GRAYED INACTIVE CHECKED MENUBARBREAK MENUBREAK HELP
// Layout: a header of two zero words, then the items; a popup is its flags and text followed
// by its own items; the last item of each level carries MF_END.
void CRcCompiler::ParseMenu(CCursor& c)
{
    // Consumes the MENU keyword, and its line stands for the whole statement when the resource is
    // added at the end.
    int line = Next(c).line;
    CRcResource resource;
    resource.type.id = 4;
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    Put16(resource.data, 0);
    Put16(resource.data, 0);
    ParseMenuItems(c, resource.data);
    Add(std::move(resource), c, line);
}

// Parses one brace-enclosed level and appends its items to out, calling itself for each popup. All
// levels write into the same vector, which gives the flat, depth-first order that the menu format
// wants. Each call keeps track of its own last item, so nested levels do not disturb each other's
// end marks.
void CRcCompiler::ParseMenuItems(CCursor& c, std::vector<uint8_t>& out)
{
    int open = Peek(c).line;
    Expect(c, "{");
    // Offset of the flags word of the latest item at this level. It is an offset and not a pointer
    // because out may reallocate as it grows; npos means that no item has been seen yet.
    size_t lastFlags = std::string::npos;
    while (!IsPunct(c, "}"))
    {
        const CRcToken token = Next(c);
        if (token.kind == ERcToken::End)
            Fail(c, token.line, "'}' expected to close the menu");
        bool bPopup = token.kind == ERcToken::Name && token.text == "POPUP";
        if (!bPopup && !(token.kind == ERcToken::Name && token.text == "MENUITEM"))
            Fail(c, token.line, "MENUITEM, POPUP or '}' expected");
        // Recorded before the separator branch, so that a separator standing last in its level
        // receives the end mark like any other item.
        lastFlags = out.size();
        // A separator is an item with zero flags, zero id and empty text: three zero words, 6
        // bytes. It takes no options, so the loop goes straight on to the next item.
        if (!bPopup && IsName(c, "SEPARATOR"))
        {
            Next(c);
            Put16(out, 0);
            Put16(out, 0);
            Put16(out, 0);
            continue;
        }
        std::u16string text = ParseText(c);
        uint32_t id = 0;
        // Only a MENUITEM has an id. A popup has no id word in the output either, and a reader
        // tells the two layouts apart by the MF_POPUP flag.
        if (!bPopup)
        {
            Expect(c, ",");
            id = ParseNumber(c, 0xFFFF, "menu item id");
        }
        uint16_t flags = bPopup ? kMfPopup : 0;
        // The comma before an option is optional, so any name other than MENUITEM or POPUP is read
        // as an option here. The loop ends at '{', '}' or the next item; a misspelt option is
        // reported instead of being taken for a new item.
        while (IsPunct(c, ",") || (Peek(c).kind == ERcToken::Name && Peek(c).text != "MENUITEM" &&
                                   Peek(c).text != "POPUP"))
        {
            if (IsPunct(c, ","))
                Next(c);
            const CRcToken option = Next(c);
            if (option.text == "GRAYED")
                flags |= kMfGrayed;
            else if (option.text == "INACTIVE")
                flags |= kMfDisabled;
            else if (option.text == "CHECKED")
                flags |= kMfChecked;
            else if (option.text == "MENUBARBREAK")
                flags |= kMfMenuBarBreak;
            else if (option.text == "MENUBREAK")
                flags |= kMfMenuBreak;
            else if (option.text == "HELP")
                flags |= kMfHelp;
            else
                Fail(c, option.line, "unknown menu item option " + option.text);
        }
        Put16(out, flags);
        if (!bPopup)
            Put16(out, id);
        PutText(out, text);
        // The popup's own items have to come directly after its text, so the recursion runs only
        // once the flags and text are written.
        if (bPopup)
            ParseMenuItems(c, out);
    }
    Next(c);
    if (lastFlags == std::string::npos)
        Fail(c, open, "a menu or popup without items");
    // The flags are stored low byte first and MF_END is 0x80, so setting it in the first byte is
    // enough: a final popup goes from 0x10 to 0x90. Without the mark a reader would not know where
    // the level ends.
    out[lastFlags] |= kMfEnd;
}

// DIALOG name [LANGUAGE l] x, y, cx, cy   DIALOGEX name [LANGUAGE l] x, y, cx, cy [, helpId]
// then clauses STYLE, EXSTYLE, CAPTION "t", FONT size, "face" [, weight, italic, charset],
// MENU name, CLASS name; then { controls }.
void CRcCompiler::ParseDialog(CCursor& c, bool bEx)
{
    int line = Next(c).line;
    CRcResource resource;
    resource.type.id = 5;
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    int16_t rect[4];
    for (int i = 0; i < 4; ++i)
    {
        if (i)
            Expect(c, ",");
        rect[i] = static_cast<int16_t>(ParseSigned(c, -32768, 32767, "dialog coordinate"));
    }
    // Stays 0 for a plain DIALOG, whose template has no field for it; there a comma after the
    // fourth coordinate is not accepted and fails as a bad clause.
    uint32_t helpId = 0;
    if (bEx && IsPunct(c, ","))
    {
        Next(c);
        helpId = ParseAnyNumber(c);
    }
    bool bStyle = false, bCaption = false, bFont = false;
    // The style used when there is no STYLE clause, 0x80880000. A STYLE clause replaces it
    // completely, because ParseStyle is then started from 0.
    uint32_t style = kWsPopup | kWsBorder | kWsSysMenu, exStyle = 0;
    std::u16string caption, face;
    uint16_t points = 0, weight = 0;
    // Character set 1 is the Windows default character set and a weight of 0 leaves the choice
    // open; both are written if a DIALOGEX names only a size and a face.
    uint8_t italic = 0, charSet = 1;
    // One zero word each stands for "no menu" and "the standard dialog class". The fields are not
    // optional in the template, so they must hold something even when the clauses are absent.
    std::vector<uint8_t> menu{0, 0}, windowClass{0, 0};
    // Clauses may come in any order and are only collected here. Nothing is written until the '{',
    // since the template has its own fixed order and the final style depends on which clauses were
    // seen.
    while (!IsPunct(c, "{"))
    {
        const CRcToken clause = Next(c);
        if (clause.kind != ERcToken::Name)
            Fail(c, clause.line, "a dialog clause (STYLE, EXSTYLE, CAPTION, FONT, MENU, CLASS) or '{' expected");
        if (clause.text == "STYLE")
        {
            style = ParseStyle(c, 0);
            bStyle = true;
        }
        else if (clause.text == "EXSTYLE")
        {
            exStyle = ParseStyle(c, 0);
        }
        else if (clause.text == "CAPTION")
        {
            caption = ParseText(c);
            bCaption = true;
        }
        else if (clause.text == "FONT")
        {
            points = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, "font size"));
            Expect(c, ",");
            face = ParseText(c);
            // Weight, italic and character set come together or not at all: after the first comma
            // all three are required.
            if (IsPunct(c, ","))
            {
                if (!bEx)
                    Fail(c, clause.line, "font weight, italic and character set need a DIALOGEX");
                Next(c);
                weight = static_cast<uint16_t>(ParseNumber(c, 1000, "font weight"));
                Expect(c, ",");
                italic = static_cast<uint8_t>(ParseNumber(c, 1, "italic flag"));
                Expect(c, ",");
                charSet = static_cast<uint8_t>(ParseNumber(c, 0xFF, "character set"));
            }
            bFont = true;
        }
        else if (clause.text == "MENU")
        {
            menu = ParseNameOrOrdinal(c);
        }
        else if (clause.text == "CLASS")
        {
            windowClass = ParseNameOrOrdinal(c);
        }
        else
        {
            Fail(c, clause.line, "unknown dialog clause " + clause.text);
        }
    }
    // A caption needs a title bar to show in, so the default style gains WS_CAPTION: 0x80880000
    // becomes 0x80C80000. An explicit STYLE is left as the script wrote it.
    if (bCaption && !bStyle)
        style |= kWsCaption;
    // DS_SETFONT tells the loader that font fields follow the caption, so the bit and the bytes
    // must agree or everything after them would be misread. With a FONT clause the bit is set
    // here. Without one, either bit of DS_SHELLFONT (0x48, which is 0x40 and 0x8) is an error.
    if (bFont)
        style |= kDsSetFont;
    else if (style & (kDsSetFont | kDsFixedSys))
        Fail(c, line, "DS_SETFONT or DS_SHELLFONT without a FONT clause");

    std::vector<uint8_t>& out = resource.data;
    // Version 1 and the signature 0xFFFF are what set an extended template apart from a plain one,
    // which begins directly with its style.
    if (bEx)
    {
        Put16(out, 1);
        Put16(out, 0xFFFF);
    }
    PutStyles(out, bEx, helpId, exStyle, style);
    // The number of controls is not known until they have been parsed, so a zero word holds its
    // place and is patched at the end. The position is kept as an index because out reallocates
    // while the controls are appended.
    const size_t countAt = out.size();
    Put16(out, 0);
    for (int16_t v : rect)
        Put16(out, static_cast<uint16_t>(v));
    // Menu, class, caption and then font is the order fixed by the template. The fields have
    // variable lengths and no offsets, so a loader finds each one only by reading past those
    // before it.
    out.insert(out.end(), menu.begin(), menu.end());
    out.insert(out.end(), windowClass.begin(), windowClass.end());
    PutText(out, caption);
    if (bFont)
    {
        Put16(out, points);
        if (bEx)
        {
            Put16(out, weight);
            Put8(out, italic);
            Put8(out, charSet);
        }
        PutText(out, face);
    }
    // Controls are appended to the same vector as the header, which lets ParseDialogControl align
    // them relative to the start of the template.
    Expect(c, "{");
    uint32_t count = 0;
    while (!IsPunct(c, "}"))
    {
        if (Peek(c).kind == ERcToken::End)
            Fail(c, Peek(c).line, "'}' expected to close the dialog");
        ParseDialogControl(c, bEx, out);
        // The count field has 16 bits, so 65535 controls are the most a dialog can have.
        if (++count > 0xFFFF)
            Fail(c, line, "too many controls");
    }
    Next(c);
    // Fills in the reserved count word, low byte first as Put16 would have written it.
    out[countAt] = static_cast<uint8_t>(count);
    out[countAt + 1] = static_cast<uint8_t>(count >> 8);
    Add(std::move(resource), c, line);
}

// One control: each begins on a 32-bit boundary; DLGITEMTEMPLATE(EX), class, title, and an
// empty block of creation data.
void CRcCompiler::ParseDialogControl(CCursor& c, bool bEx, std::vector<uint8_t>& out)
{
    const CRcToken kind = Next(c);
    if (kind.kind != ERcToken::Name)
        Fail(c, kind.line, "a control statement or '}' expected");
    struct CKind
    {
        const char* name;
        uint16_t atom;        // 0: CONTROL names its class
        uint32_t style;       // added to WS_CHILD | WS_VISIBLE
        bool bText;           // a title comes first
    };
    // Maps each control statement to its predefined class and default style. The low bits are
    // styles of that class, such as 0x1 for BS_DEFPUSHBUTTON or 0x3 for SS_ICON, combined with
    // general window styles. Names are matched exactly, capitals included.
    static const CKind kKinds[] = {
        {"LTEXT", 0x82, 0x0 | kWsGroup, true},        {"RTEXT", 0x82, 0x2 | kWsGroup, true},
        {"CTEXT", 0x82, 0x1 | kWsGroup, true},        {"PUSHBUTTON", 0x80, 0x0 | kWsTabStop, true},
        {"DEFPUSHBUTTON", 0x80, 0x1 | kWsTabStop, true}, {"EDITTEXT", 0x81, kWsBorder | kWsTabStop, false},
        {"GROUPBOX", 0x80, 0x7, true},                {"CHECKBOX", 0x80, 0x2 | kWsTabStop, true},
        {"AUTOCHECKBOX", 0x80, 0x3 | kWsTabStop, true}, {"RADIOBUTTON", 0x80, 0x4, true},
        {"AUTORADIOBUTTON", 0x80, 0x9, true},         {"STATE3", 0x80, 0x5 | kWsTabStop, true},
        {"AUTO3STATE", 0x80, 0x6 | kWsTabStop, true}, {"COMBOBOX", 0x85, 0x1 | kWsTabStop, false},
        {"LISTBOX", 0x83, 0x1 | kWsBorder, false},   {"SCROLLBAR", 0x84, 0x0, false},
        {"ICON", 0x82, 0x3, true},                    {"CONTROL", 0, 0, true},
    };
    const CKind* pKind = nullptr;
    for (const CKind& k : kKinds)
    {
        if (kind.text == k.name)
            pKind = &k;
    }
    if (!pKind)
        Fail(c, kind.line, "unknown control " + kind.text);
    const bool bControl = pKind->atom == 0;
    const bool bIcon = kind.text == "ICON";

    // Kinds without a title, such as EDITTEXT, still need the title field, so it starts out as the
    // single zero word of an empty string.
    std::vector<uint8_t> title{0, 0};
    if (pKind->bText)
    {
        // A quoted string or a macro that stands for text becomes the caption. Anything else is a
        // resource name or ordinal, as in ICON 101, ..., which is written as FF FF 65 00. The
        // count() test comes before m_macros[...], so the lookup cannot insert an empty macro.
        const CRcToken& first = Peek(c);
        if (first.kind == ERcToken::String ||
            (first.kind == ERcToken::Name && m_macros.count(first.text) && m_macros[first.text].bText))
        {
            title.clear();
            PutText(title, ParseText(c));
        }
        else
        {
            title = ParseNameOrOrdinal(c);
        }
        Expect(c, ",");
    }
    int idLine = Peek(c).line;
    uint32_t id = ParseAnyNumber(c);
    // Accepts 0 to 0xFFFF and, as 32-bit values, -32768 to -1. IDC_STATIC is 0xFFFFFFFF and
    // passes, while 0x10000 is rejected because a plain template could not hold it.
    if (id > 0xFFFF && id < 0xFFFF8000u)
        Fail(c, idLine, "control id " + std::to_string(id) + " out of range");
    Expect(c, ",");
    std::vector<uint8_t> windowClass;
    uint32_t style = kWsChild | kWsVisible | pKind->style;
    if (bControl)
    {
        // The class may be quoted or a bare name, but a name defined as a macro does not count as
        // a class and is reported as an error.
        if (Peek(c).kind == ERcToken::String || (Peek(c).kind == ERcToken::Name && !m_macros.count(Peek(c).text)))
        {
            std::u16string name = Peek(c).kind == ERcToken::String ? ParseText(c) : ParseKey(c, false).name;
            // The predefined classes are compared without regard to ASCII case, using a copy so
            // that an unknown class keeps its spelling. "Button" matches BUTTON and becomes FF FF
            // 80 00; "SysListView32" matches nothing and is written as text.
            std::u16string upper = name;
            for (char16_t& ch : upper)
            {
                if (ch >= u'a' && ch <= u'z')
                    ch = static_cast<char16_t>(ch - u'a' + u'A');
            }
            for (const auto& atom : kClassAtoms)
            {
                if (upper == atom.first)
                {
                    Put16(windowClass, 0xFFFF);
                    Put16(windowClass, atom.second);
                }
            }
            if (windowClass.empty())
                PutText(windowClass, name);
        }
        else
        {
            Fail(c, Peek(c).line, "a control class (\"Button\", \"Edit\", ... or a class name) expected");
        }
        Expect(c, ",");
        // For CONTROL the style is mandatory and stands before the coordinates. It builds on
        // WS_CHILD | WS_VISIBLE, so a script has to write NOT WS_VISIBLE to get a hidden control.
        style = ParseStyle(c, kWsChild | kWsVisible);
        Expect(c, ",");
    }
    else
    {
        Put16(windowClass, 0xFFFF);
        Put16(windowClass, pKind->atom);
    }
    int16_t rect[4] = {0, 0, 0, 0};
    // An ICON needs only x and y; its width and height stay 0 unless given.
    const int coordinates = bIcon ? 2 : 4;
    for (int i = 0; i < coordinates; ++i)
    {
        if (i)
            Expect(c, ",");
        rect[i] = static_cast<int16_t>(ParseSigned(c, -32768, 32767, "control coordinate"));
    }
    // Width and height of an ICON are both given or both left out. Whatever follows y is read as
    // the width, so a script that wants to give an ICON a style must write the size first.
    if (bIcon && IsPunct(c, ","))
    {
        for (int i = 2; i < 4; ++i)
        {
            Expect(c, ",");
            rect[i] = static_cast<int16_t>(ParseSigned(c, -32768, 32767, "control coordinate"));
        }
    }
    uint32_t exStyle = 0;
    // The optional style modifies the defaults of the kind instead of replacing them. For EDITTEXT
    // the default is 0x50810000, and NOT WS_BORDER turns it into 0x50010000. CONTROL is excluded
    // because it has already read its style.
    if (!bControl && IsPunct(c, ","))
    {
        Next(c);
        style = ParseStyle(c, style);
    }
    // The remaining values go by position: the extended style comes next, and a help id can follow
    // only after it and only in a DIALOGEX.
    if (IsPunct(c, ","))
    {
        Next(c);
        exStyle = ParseStyle(c, 0);
    }
    uint32_t helpId = 0;
    if (bEx && IsPunct(c, ","))
    {
        Next(c);
        helpId = ParseAnyNumber(c);
    }

    // Writing starts here, after the whole statement has been read. The padding goes in front of
    // the control and not behind it, so the last control of a dialog has no trailing bytes.
    Align4(out);
    PutStyles(out, bEx, helpId, exStyle, style);
    for (int16_t v : rect)
        Put16(out, static_cast<uint16_t>(v));
    // The extended layout has a 32-bit id and the plain one 16 bits, so IDC_STATIC is stored as
    // 0xFFFFFFFF or as 0xFFFF.
    if (bEx)
        Put32(out, id);
    else
        Put16(out, id & 0xFFFF);
    out.insert(out.end(), windowClass.begin(), windowClass.end());
    out.insert(out.end(), title.begin(), title.end());
    Put16(out, 0);  // no creation data
}

// ACCELERATORS name [LANGUAGE l] { key, id [, VIRTKEY | ASCII] [, NOINVERT] [, SHIFT] [, CONTROL]
//   [, ALT] }   key: "c", "^c" (Ctrl+c) or a number (VK_... with VIRTKEY).
// Layout: 8 bytes an entry (flags, key, id, padding); the last entry's flags carry 0x80.
void CRcCompiler::ParseAccelerators(CCursor& c)
{
    int line = Next(c).line;
    CRcResource resource;
    resource.type.id = 9;
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    Expect(c, "{");
    while (!IsPunct(c, "}"))
    {
        if (Peek(c).kind == ERcToken::End)
            Fail(c, Peek(c).line, "'}' expected to close the ACCELERATORS");
        int entryLine = Peek(c).line;
        uint32_t key = 0;
        bool bText = Peek(c).kind == ERcToken::String;
        bool bCaret = false;
        if (bText)
        {
            std::u16string text = ParseText(c);
            // A control character is given by its distance from '@': "^c" is raised to 'C', and 67
            // - 64 gives 3. The permitted range '@' to '_' covers the codes 0 to 31. A lone "^"
            // has length 1 and falls to the next branch as an ordinary character.
            if (text.size() == 2 && text[0] == u'^')
            {
                bCaret = true;
                char16_t ch = text[1];
                if (ch >= u'a' && ch <= u'z')
                    ch = static_cast<char16_t>(ch - u'a' + u'A');
                if (ch < u'@' || ch > u'_')
                    Fail(c, entryLine, "'^' needs a letter");
                key = static_cast<uint32_t>(ch - u'@');
            }
            else if (text.size() == 1)
            {
                key = text[0];
            }
            else
            {
                Fail(c, entryLine, "an accelerator key is one character, or '^' and a letter");
            }
        }
        else
        {
            key = ParseNumber(c, 0xFFFF, "key");
        }
        Expect(c, ",");
        uint32_t id = ParseNumber(c, 0xFFFF, "command id");
        uint16_t flags = 0;
        // ASCII is simply the absence of VIRTKEY and sets no flag bit; the variable exists only to
        // detect a script that asks for both.
        bool bAscii = false;
        // Unlike in a menu, every option needs its comma.
        while (IsPunct(c, ","))
        {
            Next(c);
            const CRcToken option = Next(c);
            if (option.text == "VIRTKEY")
                flags |= kFVirtKey;
            else if (option.text == "ASCII")
                bAscii = true;
            else if (option.text == "NOINVERT")
                flags |= kFNoInvert;
            else if (option.text == "SHIFT")
                flags |= kFShift;
            else if (option.text == "CONTROL")
                flags |= kFControl;
            else if (option.text == "ALT")
                flags |= kFAlt;
            else
                Fail(c, option.line, "unknown accelerator option " + option.text);
        }
        // These checks wait until all options have been read, since they may come in any order.
        // ALT is the one modifier an ASCII key may have; with SHIFT or CONTROL the entry has to be
        // a virtual key.
        if (bAscii && (flags & kFVirtKey))
            Fail(c, entryLine, "an accelerator is either VIRTKEY or ASCII");
        if ((flags & kFVirtKey) && bCaret)
            Fail(c, entryLine, "'^' keys are ASCII accelerators");
        if (!(flags & kFVirtKey) && (flags & (kFShift | kFControl)))
            Fail(c, entryLine, "SHIFT and CONTROL need a VIRTKEY accelerator");
        // Left in lower case, "a" would be 0x61, which as a virtual key is VK_NUMPAD1 and not the
        // letter A (0x41).
        if ((flags & kFVirtKey) && bText && key >= u'a' && key <= u'z')
            key = key - u'a' + u'A';  // virtual keys of letters are the capitals
        Put16(resource.data, flags);
        Put16(resource.data, key);
        Put16(resource.data, id);
        Put16(resource.data, 0);
    }
    Next(c);
    if (resource.data.empty())
        Fail(c, line, "an accelerator table without entries");
    // Entries are 8 bytes each, so size - 8 is the low byte of the last entry's flags. With three
    // entries that is byte 16, and flags of 0x09 become 0x89. The check for an empty table above
    // keeps the subtraction from going below zero.
    resource.data[resource.data.size() - 8] |= kAccelLast;
    Add(std::move(resource), c, line);
}

// { COLOR "c" 0xRRGGBB  COLOR "c" TRANSPARENT  "row" "row" ... }
void CRcCompiler::ParsePicture(CCursor& c, CPicture& picture, bool bMask)
{
    int open = Peek(c).line;
    Expect(c, "{");
    while (!IsPunct(c, "}"))
    {
        const CRcToken& token = Peek(c);
        int line = token.line;
        if (token.kind == ERcToken::End)
            Fail(c, line, "'}' expected to close the picture");
        if (token.kind == ERcToken::Name && token.text == "COLOR")
        {
            Next(c);
            std::u16string ch = ParseText(c);
            if (ch.size() != 1)
                Fail(c, line, "COLOR names one character");
            // A second declaration would silently change the meaning of the character, whether it
            // names a colour or TRANSPARENT.
            if (picture.index.count(ch[0]))
                Fail(c, line, "colour character declared twice");
            // Rows are checked against the declared characters as they are read, so the
            // declarations have to be complete by then.
            if (!picture.rows.empty())
                Fail(c, line, "colours come before the rows");
            if (IsName(c, "TRANSPARENT"))
            {
                Next(c);
                if (!bMask)
                    Fail(c, line, "a bitmap has no transparent colour");
                // Recorded in the index but not in colours, so it uses up none of the 256 palette
                // entries and does not affect the bit depth.
                picture.index[ch[0]] = -1;
                continue;
            }
            uint32_t rgb = ParseNumber(c, 0xFFFFFF, "colour");
            if (picture.colours.size() == 256)
                Fail(c, line, "more than 256 colours");
            // The index is taken before the colour is appended, so the first colour gets 0 and the
            // palette follows the order of declaration. The same colour value under two characters
            // takes two entries.
            picture.index[ch[0]] = static_cast<int>(picture.colours.size());
            picture.colours.push_back(rgb);
            continue;
        }
        if (token.kind != ERcToken::String)
            Fail(c, line, "COLOR, a row in quotes or '}' expected");
        std::u16string row = token.wide;
        Next(c);
        // An icon's or cursor's directory holds its width in one byte (0 for 256); a bitmap's
        // header has room for any width.
        const size_t nMaxWidth = bMask ? 256 : 4096;
        if (row.empty() || row.size() > nMaxWidth)
            Fail(c, line, "a row has 1 to " + std::to_string(nMaxWidth) + " pixels");
        // The first row fixes the width; a row of another length would make Dib read past its end
        // or drop pixels.
        if (!picture.rows.empty() && row.size() != picture.rows[0].size())
            Fail(c, line, "row of " + std::to_string(row.size()) + " pixels, the first has " +
                              std::to_string(picture.rows[0].size()));
        // Guarantees that the lookups with at() in Dib succeed. The message shows a character
        // outside ASCII as '?'.
        for (char16_t ch : row)
        {
            if (!picture.index.count(ch))
                Fail(c, line, std::string("undeclared colour character '") + static_cast<char>(ch < 0x80 ? ch : '?') +
                                  "'");
        }
        // The limit of 256 rows applies to bitmaps as well as to icons and cursors, although a
        // bitmap may be up to 4096 pixels wide.
        if (picture.rows.size() == 256)
            Fail(c, line, "more than 256 rows");
        picture.rows.push_back(row);
    }
    Next(c);
    if (picture.rows.empty())
        Fail(c, open, "a picture without rows");
    picture.width = static_cast<int>(picture.rows[0].size());
    picture.height = static_cast<int>(picture.rows.size());
    // Reached only when every declared character is transparent. Dib stores such pixels with index
    // 0, and a single black entry gives that index a colour.
    if (picture.colours.empty())
        picture.colours.push_back(0);
}

// BITMAP name [LANGUAGE l] FILE "x.bmp"  or  BITMAP name [LANGUAGE l] { picture }
// The resource is the DIB: the .bmp file without its 14-byte file header.
void CRcCompiler::ParseBitmap(CCursor& c)
{
    int line = Next(c).line;
    CRcResource resource;
    resource.type.id = 2;
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    if (IsName(c, "FILE"))
    {
        Next(c);
        int fileLine = Peek(c).line;
        std::string name;
        for (char16_t ch : ParseText(c))
            name += static_cast<char>(ch);
        std::string bytes = ReadIncludedFile(name, c, fileLine);
        // The smallest file accepted is 54 bytes: the 14-byte file header and a 40-byte
        // information header. The size is tested first, so the reads here and below stay inside
        // the data.
        if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M')
            Fail(c, fileLine, name + " is not a .bmp file");
        // The header size is the first field after the file header, and the offset of the pixels
        // is at byte 10 of the file. The pixels may not start before the end of the information
        // header: with 40 bytes of header the offset must be at least 54. Limiting headerSize
        // first keeps 14 + headerSize from overflowing.
        uint32_t headerSize = Read32(bytes, 14);
        uint32_t offset = Read32(bytes, 10);
        if (headerSize < 12 || headerSize > bytes.size() - 14 || offset > bytes.size() || offset < 14 + headerSize)
            Fail(c, fileLine, name + " is a damaged .bmp file");
        resource.data.assign(bytes.begin() + 14, bytes.end());
    }
    else
    {
        CPicture picture;
        ParsePicture(c, picture, false);
        resource.data = picture.Dib(false);
    }
    Add(std::move(resource), c, line);
}

// ICON name [LANGUAGE l] FILE "x.ico"     CURSOR name [LANGUAGE l] FILE "x.cur"
// ICON name [LANGUAGE l] { picture }      CURSOR name [LANGUAGE l] HOTSPOT x, y { picture }
// Each image becomes an RT_ICON / RT_CURSOR resource of its own (a cursor's image starts with
// its hot spot), and the group directory (RT_GROUP_ICON / RT_GROUP_CURSOR) under the name
// lists them by id.
void CRcCompiler::ParseIconOrCursor(CCursor& c, bool bCursor)
{
    int line = Next(c).line;
    const uint16_t imageType = bCursor ? 1 : 3;
    CRcKey name = ParseKey(c, false);
    uint16_t language = ParseLanguageClause(c);
    struct CImage
    {
        std::vector<uint8_t> bits;  // what the RT_ICON / RT_CURSOR resource holds
        // Width and height are kept in the form of the icon directory's bytes, where 0 stands for
        // 256, for both file and picture input.
        uint32_t width, height, colours, bitCount;
    };
    std::vector<CImage> images;
    if (IsName(c, "FILE"))
    {
        Next(c);
        int fileLine = Peek(c).line;
        std::string file;
        for (char16_t ch : ParseText(c))
            file += static_cast<char>(ch);
        std::string bytes = ReadIncludedFile(file, c, fileLine);
        // The 6-byte file header is a zero word, the type (1 for icons, 2 for cursors) and the
        // number of images. Checking the type stops an .ico file from being used for a CURSOR and
        // the reverse.
        if (bytes.size() < 6 || Read16(bytes, 0) != 0 || Read16(bytes, 2) != (bCursor ? 2u : 1u))
            Fail(c, fileLine, file + (bCursor ? " is not a .cur file" : " is not a .ico file"));
        uint32_t count = Read16(bytes, 4);
        // Each directory entry has 16 bytes, so three images need 6 + 48 = 54 bytes before any
        // image data.
        if (count == 0 || 6 + 16 * size_t(count) > bytes.size())
            Fail(c, fileLine, file + " has a damaged directory");
        for (uint32_t i = 0; i < count; ++i)
        {
            size_t at = 6 + 16 * size_t(i);
            uint32_t size = Read32(bytes, at + 8);
            uint32_t offset = Read32(bytes, at + 12);
            // Comparing size with what remains after offset avoids the sum offset + size, which
            // could overflow 32 bits. The minimum of 40 bytes also makes the read at offset + 14
            // below valid.
            if (size < 40 || offset > bytes.size() || size > bytes.size() - offset)
                Fail(c, fileLine, file + ": image " + std::to_string(i + 1) + " lies outside the file");
            CImage image;
            image.width = static_cast<uint8_t>(bytes[at]);
            image.height = static_cast<uint8_t>(bytes[at + 1]);
            image.colours = static_cast<uint8_t>(bytes[at + 2]);
            // In a .cur directory the word at at + 6 is the y of the hot spot, not the bit depth,
            // so for cursors the depth comes from the image's own header.
            image.bitCount = bCursor ? Read16(bytes, offset + 14) : Read16(bytes, at + 6);
            if (bCursor)
            {
                Put16(image.bits, Read16(bytes, at + 4));  // hot spot
                Put16(image.bits, Read16(bytes, at + 6));
            }
            image.bits.insert(image.bits.end(), bytes.begin() + offset, bytes.begin() + offset + size);
            images.push_back(std::move(image));
        }
    }
    else
    {
        CPicture picture;
        if (bCursor)
        {
            if (!IsName(c, "HOTSPOT"))
                Fail(c, Peek(c).line, "FILE or HOTSPOT x, y expected");
            Next(c);
            picture.hotX = static_cast<int>(ParseNumber(c, 255, "hot spot"));
            Expect(c, ",");
            picture.hotY = static_cast<int>(ParseNumber(c, 255, "hot spot"));
        }
        ParsePicture(c, picture, true);
        // Can be checked only now, because the picture's size comes from its rows. For an icon the
        // hot spot is still 0, 0 and the test passes.
        if (picture.hotX >= picture.width || picture.hotY >= picture.height)
            Fail(c, line, "the hot spot lies outside the picture");
        CImage image;
        if (bCursor)
        {
            Put16(image.bits, static_cast<uint32_t>(picture.hotX));
            Put16(image.bits, static_cast<uint32_t>(picture.hotY));
        }
        // The same bytes as in an icon file: header, palette, colour rows and mask, placed after
        // the hot spot if this is a cursor.
        std::vector<uint8_t> dib = picture.Dib(true);
        image.bits.insert(image.bits.end(), dib.begin(), dib.end());
        // 256 becomes 0, as the one-byte directory fields require; other sizes are unchanged.
        image.width = static_cast<uint32_t>(picture.width) & 0xFF;
        image.height = static_cast<uint32_t>(picture.height) & 0xFF;
        image.bitCount = static_cast<uint32_t>(picture.BitCount());
        // The directory byte cannot hold 256, so 0 is stored for 8-bit images.
        image.colours = image.bitCount == 4 ? 16 : 0;
        images.push_back(std::move(image));
    }
    CRcResource group;
    group.type.id = bCursor ? 12 : 14;
    group.name = name;
    group.language = language;
    // The group begins like the header of an icon file: zero, type and number of images. After
    // that its entries are 14 bytes each, ending in a resource id where the file has a 4-byte
    // offset.
    Put16(group.data, 0);
    Put16(group.data, bCursor ? 2 : 1);
    Put16(group.data, static_cast<uint32_t>(images.size()));
    // Each image is added before the next pass asks FreeImageId for a number; collecting them and
    // adding them later would give several images the same id.
    for (CImage& image : images)
    {
        CRcResource resource;
        resource.type.id = imageType;
        resource.name.id = FreeImageId(imageType);
        resource.language = language;
        resource.data = std::move(image.bits);
        // Measured after the move from image.bits, so for a cursor it includes the 4 bytes of the
        // hot spot.
        uint32_t bytes = static_cast<uint32_t>(resource.data.size());
        // A cursor entry has 16-bit sizes, so a 0 is turned back into 256. Its height counts the
        // mask rows too: a 32 x 32 cursor is listed as 32 by 64.
        if (bCursor)
        {
            uint32_t width = image.width ? image.width : 256;
            uint32_t height = image.height ? image.height : 256;
            Put16(group.data, width);
            Put16(group.data, height * 2);
            Put16(group.data, 1);
            Put16(group.data, image.bitCount);
        }
        else
        {
            // An icon entry has one byte for each size and so keeps 0 for 256; the height here is
            // that of the visible picture, not doubled.
            Put8(group.data, image.width);
            Put8(group.data, image.height);
            Put8(group.data, image.colours);
            Put8(group.data, 0);
            Put16(group.data, 1);
            Put16(group.data, image.bitCount);
        }
        Put32(group.data, bytes);
        Put16(group.data, resource.name.id);
        Add(std::move(resource), c, line);
    }
    // The group goes in last, once the ids and sizes of its images are known.
    Add(std::move(group), c, line);
}

// TOOLBAR name [LANGUAGE l] width, height { BUTTON id  SEPARATOR }
// Layout: version 1, button width, height, count, then the command ids (0 for a separator).
void CRcCompiler::ParseToolbar(CCursor& c)
{
    int line = Next(c).line;
    CRcResource resource;
    resource.type.id = 241;
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    uint32_t width = ParseNumber(c, 0xFFFF, "button width");
    Expect(c, ",");
    uint32_t height = ParseNumber(c, 0xFFFF, "button height");
    if (width == 0 || height == 0)
        Fail(c, line, "a toolbar button has a width and a height");
    // The ids are collected first because their number is written ahead of them.
    std::vector<uint16_t> ids;
    Expect(c, "{");
    while (!IsPunct(c, "}"))
    {
        const CRcToken token = Next(c);
        if (token.kind == ERcToken::Name && token.text == "BUTTON")
        {
            uint32_t id = ParseNumber(c, 0xFFFF, "button id");
            // A zero in the list means a separator, so a button with that id could not be told
            // apart from one.
            if (id == 0)
                Fail(c, token.line, "0 is not a valid button id");
            ids.push_back(static_cast<uint16_t>(id));
        }
        else if (token.kind == ERcToken::Name && token.text == "SEPARATOR")
        {
            ids.push_back(0);
        }
        else
        {
            Fail(c, token.line, "BUTTON id, SEPARATOR or '}' expected");
        }
    }
    Next(c);
    Put16(resource.data, 1);
    Put16(resource.data, width);
    Put16(resource.data, height);
    // Separators count as entries: BUTTON 100 SEPARATOR BUTTON 101 gives a count of 3 and the
    // words 100, 0, 101, for 14 bytes in total.
    Put16(resource.data, static_cast<uint32_t>(ids.size()));
    for (uint16_t id : ids)
        Put16(resource.data, id);
    Add(std::move(resource), c, line);
}
