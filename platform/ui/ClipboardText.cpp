// The text clipboard: the edit controls' copy and paste, the CF_TEXT / CF_UNICODETEXT pair,
// and the bridge to the display's clipboard while the presenter runs (through SDL2).

#include "ClipboardText.h"

#include "ClipboardApi.h"
#include "Memory.h"
#include "Presenter.h"
#include "TextApi.h"
#include "UiInternal.h"

#include <SDL.h>

#include <cstring>

namespace
{
std::mutex g_displayLock;
std::u16string g_lastPut;  // guarded by g_displayLock: the text last given to (or taken from) the display

bool DisplayReady()
{
    return MorvanePresenterActive() && SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

HGLOBAL TextBlock(const std::u16string& text)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    if (!h)
        return nullptr;
    auto* p = static_cast<WCHAR*>(GlobalLock(h));
    std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(h);
    return h;
}

// The text of a CF_UNICODETEXT block, up to its terminator or its end.
std::u16string BlockText(HGLOBAL h)
{
    const auto* p = static_cast<const WCHAR*>(GlobalLock(h));
    if (!p)
        return std::u16string();
    size_t n = GlobalSize(h) / sizeof(WCHAR);
    size_t len = 0;
    while (len < n && p[len] != 0)
        ++len;
    std::u16string text(p, len);
    GlobalUnlock(h);
    return text;
}
}  // namespace

bool UiDisplayClipboardPut(const std::u16string& text)
{
    if (!DisplayReady())
        return false;
    std::lock_guard<std::mutex> lock(g_displayLock);
    g_lastPut = text;
    return SDL_SetClipboardText(ToUtf8(text).c_str()) == 0;
}

bool UiDisplayClipboardTakeForeign(std::u16string* pText)
{
    if (!DisplayReady() || !SDL_HasClipboardText())
        return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return false;
    std::u16string text = FromUtf8(utf8);
    SDL_free(utf8);
    std::lock_guard<std::mutex> lock(g_displayLock);
    if (text == g_lastPut)
        return false;
    g_lastPut = text;
    *pText = text;
    return true;
}

bool UiClipboardCopyText(HWND hWnd, const std::u16string& text)
{
    if (!OpenClipboard(hWnd))
        return false;
    EmptyClipboard();
    HGLOBAL h = TextBlock(text);
    bool ok = h && SetClipboardData(CF_UNICODETEXT, h);
    if (h && !ok)
        GlobalFree(h);
    CloseClipboard();
    return ok;
}

bool UiClipboardPasteText(HWND hWnd, std::u16string* pText)
{
    if (!OpenClipboard(hWnd))
        return false;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (h)
        *pText = BlockText(h);
    CloseClipboard();
    return h != nullptr;
}

// The other form of a text format, made from the one the clipboard holds: CF_TEXT in the
// ANSI code page from CF_UNICODETEXT, or the other way round. nullptr when neither is there.
HGLOBAL UiClipboardConvertText(UINT wanted, HGLOBAL hOther)
{
    if (wanted == CF_TEXT)
    {
        std::u16string text = BlockText(hOther);
        int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()) + 1, nullptr, 0, nullptr, nullptr);
        HGLOBAL h = n > 0 ? GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(n)) : nullptr;
        if (h)
        {
            WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()) + 1, static_cast<LPSTR>(GlobalLock(h)), n,
                                nullptr, nullptr);
            GlobalUnlock(h);
        }
        return h;
    }
    const auto* p = static_cast<const char*>(GlobalLock(hOther));
    if (!p)
        return nullptr;
    size_t size = GlobalSize(hOther), len = 0;
    while (len < size && p[len] != 0)
        ++len;
    std::u16string text(len, u'\0');
    int n = len ? MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(len), text.data(), static_cast<int>(len)) : 0;
    GlobalUnlock(hOther);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return TextBlock(text);
}

// Text another program put on the display's clipboard, as a CF_UNICODETEXT block (nullptr
// when there is none or it is the text this process put there).
HGLOBAL UiClipboardForeignText()
{
    std::u16string text;
    return UiDisplayClipboardTakeForeign(&text) ? TextBlock(text) : nullptr;
}

void UiClipboardPublishText(HGLOBAL hUnicodeText)
{
    if (DisplayReady())
        UiDisplayClipboardPut(BlockText(hUnicodeText));
}
