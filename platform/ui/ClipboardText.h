#pragma once

// The text clipboard of the window layer: CF_UNICODETEXT (CF_TEXT is made from it on demand
// and the other way round). Headless it stays in the process; while the presenter runs, text
// set here is also given to the display's clipboard, and text another program put on the
// display's clipboard is what a read finds.
// Threads: [ui] (the clipboard is opened by one window at a time).

#include "WinTypes.h"

#include <string>

// [ui] Replaces the clipboard's contents with the text, owned by hWnd. FALSE when the
// clipboard is open elsewhere.
bool UiClipboardCopyText(HWND hWnd, const std::u16string& text);
// [ui] The clipboard's text. FALSE when there is none or the clipboard is open elsewhere.
bool UiClipboardPasteText(HWND hWnd, std::u16string* pText);

// The bridge to the display's clipboard (inactive without a presenter on the calling thread).
// Offers the text to the display; false when there is no display.
bool UiDisplayClipboardPut(const std::u16string& text);
// The display's text when it differs from what this process put there last; false otherwise.
bool UiDisplayClipboardTakeForeign(std::u16string* pText);

// For the clipboard itself (Clipboard.cpp):
// A CF_TEXT block made from a CF_UNICODETEXT block, or the other way round (wanted is the
// format to make). nullptr when it cannot be made.
HGLOBAL UiClipboardConvertText(UINT wanted, HGLOBAL hOther);
// Text another program put on the display's clipboard since this process last looked, as a
// new CF_UNICODETEXT block; nullptr when there is none.
HGLOBAL UiClipboardForeignText();
// Gives a CF_UNICODETEXT block's text to the display's clipboard (nothing without a display).
void UiClipboardPublishText(HGLOBAL hUnicodeText);
