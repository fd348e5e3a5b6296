/*
 * Draws a set of small icons in memory and hands them out as one shared image list. SmallIconList
 * builds the list on its first call: for each index Picture paints a Canvas from filled
 * rectangles, which becomes a bitmap and is added with magenta as the transparent colour. Pictures
 * are added in index order, so the kShellIcon constants serve as image indices. Later calls return
 * the same handle, which callers must not destroy.
 */
#include "ShellIcons.h"

#include "ShlObj.h"
#include "GdiBitmap.h"
#include "GdiObjects.h"

#include <array>
#include <mutex>

namespace shellns
{
namespace
{
    constexpr int kSize = 16;
    constexpr DWORD kKey = 0xFF00FF;   // transparent (pixel order 0x00RRGGBB)

    // A 16 x 16 picture drawn from rectangles.
    struct Canvas
    {
        std::array<DWORD, kSize * kSize> pixels;

        Canvas() { pixels.fill(kKey); }

        // Right and bottom are exclusive, and nothing is clipped, so coordinates must stay within
        // 0 to 16.
        void Fill(int left, int top, int right, int bottom, DWORD colour)
        {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    pixels[static_cast<size_t>(y * kSize + x)] = colour;
        }

        // Paints the whole area in the line colour and then the inside, which leaves an outline
        // one pixel wide.
        void Box(int left, int top, int right, int bottom, DWORD fill, DWORD line)
        {
            Fill(left, top, right, bottom, line);
            Fill(left + 1, top + 1, right - 1, bottom - 1, fill);
        }
    };

    constexpr DWORD kDark = 0x303030;
    constexpr DWORD kGrey = 0xB8B8B8;
    constexpr DWORD kWhite = 0xFFFFFF;
    constexpr DWORD kTan = 0xE8C060;
    constexpr DWORD kTanLight = 0xF8E098;
    constexpr DWORD kBlue = 0x3070D0;
    constexpr DWORD kGreen = 0x30A040;

    void Page(Canvas& c)
    {
        c.Box(3, 1, 13, 15, kWhite, kDark);
        // Cuts the top right corner back to transparent, then draws its inner edges as a folded
        // corner.
        c.Fill(10, 1, 13, 4, kKey);
        c.Fill(10, 3, 13, 4, kDark);
        c.Fill(10, 1, 11, 4, kDark);
    }

    void Folder(Canvas& c, bool open)
    {
        c.Box(1, 2, 7, 5, kTan, kDark);
        // Drawn after the tab and overlapping its bottom row, so the two join.
        c.Box(1, 4, 15, 14, kTan, kDark);
        if (open)
            c.Box(3, 7, 15, 14, kTanLight, kDark);
    }

    Canvas Picture(int index)
    {
        Canvas c;
        switch (index)
        {
        case kShellIconComputer:
            c.Box(1, 1, 15, 11, kBlue, kDark);
            c.Fill(6, 11, 10, 13, kDark);
            c.Fill(3, 13, 13, 15, kGrey);
            break;
        case kShellIconDrive:
            c.Box(1, 5, 15, 12, kGrey, kDark);
            c.Fill(11, 8, 13, 10, kGreen);
            break;
        case kShellIconFolder:
            Folder(c, false);
            break;
        case kShellIconFolderOpen:
            Folder(c, true);
            break;
        case kShellIconDocuments:
            Folder(c, false);
            c.Box(4, 1, 12, 9, kWhite, kDark);
            // The front covers the sheet's lowest row, so the sheet seems to stand in the folder.
            // It also paints over the bottom outline, which is drawn again next.
            c.Fill(1, 8, 15, 14, kTan);
            c.Fill(1, 13, 15, 14, kDark);
            break;
        case kShellIconNetwork:
            c.Box(2, 2, 14, 14, kBlue, kDark);
            c.Fill(2, 7, 14, 9, kGreen);
            c.Fill(7, 2, 9, 14, kGreen);
            break;
        case kShellIconFile:
            Page(c);
            break;
        case kShellIconWave:
            Page(c);
            // Steps between two heights as a square wave: columns 4 and 5 are at row 6, columns 6
            // and 7 at row 10.
            for (int x = 4; x < 12; ++x)
                c.Fill(x, 8 + ((x % 4) < 2 ? -2 : 2), x + 1, 9 + ((x % 4) < 2 ? -2 : 2), kBlue);
            break;
        case kShellIconMidi:
            Page(c);
            c.Fill(4, 6, 12, 13, kWhite);
            for (int x = 5; x < 12; x += 2)
                c.Fill(x, 6, x + 1, 10, kDark);
            break;
        default:
            Page(c);
            for (int y = 5; y < 13; y += 3)
                for (int x = 5; x < 11; x += 3)
                    c.Fill(x, y, x + 2, y + 2, kGreen);
            break;
        }
        return c;
    }
} // namespace

HIMAGELIST SmallIconList()
{
    static HIMAGELIST list = nullptr;
    static std::once_flag once;
    // Runs once even if several threads call together. If the list cannot be created, the null
    // handle is kept and later calls do not retry.
    std::call_once(once, []() {
        list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, kShellIconCount, 0);
        for (int i = 0; list && i < kShellIconCount; ++i)
        {
            Canvas picture = Picture(i);
            HBITMAP bitmap = CreateBitmap(kSize, kSize, 1, 32, picture.pixels.data());
            // Magenta has equal red and blue, so it matches kKey although COLORREF orders its
            // bytes the other way.
            ImageList_AddMasked(list, bitmap, RGB(0xFF, 0x00, 0xFF));
            // The image list has its own copy of the pixels, so the bitmap can go.
            DeleteObject(bitmap);
        }
    });
    return list;
}

} // namespace shellns
