#pragma once

// Shared pieces of the resource loaders (BitmapResource.cpp, IconResource.cpp,
// AcceleratorResource.cpp, DialogTemplate.cpp): finding a resource's bytes and decoding a
// packed DIB with every read checked against the end of the data.
// Threads: [any]; plain functions without state.

#include "WinTypes.h"
#include "WinError.h"

#include <cstddef>
#include <vector>

// The bytes of the resource (hInstance nullptr: the program). false with the lookup's error
// set, or ERROR_RESOURCE_DATA_NOT_FOUND for an empty resource.
bool UiResourceBytes(HINSTANCE hInstance, LPCWSTR lpName, LPCWSTR lpType, const BYTE** ppData, DWORD* pcbData);

// A decoded DIB: pixels top row first, 0xAARRGGBB (alpha 0 unless the source had 32 bits).
struct CUiDib
{
    int cx = 0;
    int cy = 0;
    int bitCount = 0;
    bool bTopDown = false;
    std::vector<DWORD> pixels;
    std::vector<BYTE> mask;  // icons: 1 per transparent pixel, top row first
};

// Decodes the packed DIB at p (cb bytes): header, colour masks, colour table, bits. With
// bIcon the header's height is twice the image's and the 1-bit AND mask follows the colour
// bits. bitsOffset, when non-zero, places the bits at that offset from p (a .bmp file's
// bfOffBits less its file header). false on any inconsistency or a read past the end.
bool UiDecodeDib(const BYTE* p, size_t cb, bool bIcon, size_t bitsOffset, CUiDib* pDib);

// A 32-bit DIB section holding pixels (top row first), bottom-up unless bTopDown.
HBITMAP UiCreateDib32(int cx, int cy, bool bTopDown, const DWORD* pixels);

// The module's icon image nearest cx x cy as a shared icon handle (IconResource.cpp).
HICON UiLoadIconSized(HINSTANCE hInstance, LPCWSTR lpName, int cx, int cy);

inline WORD UiRead16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD UiRead32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
