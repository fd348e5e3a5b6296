#pragma once

// The display's keyboard as the layer's keys: the SDL2 presenter's key codes mapped to virtual
// keys, and the key messages they give.
// Threads: [ui], on the presenter's thread (UiPresenterVirtualKey: [any]).

#include "WinTypes.h"

#include <cstdint>

// The virtual key of a display key (an SDL_Keycode) under the display's modifier state (SDL's
// KMOD_ bits: Num Lock chooses the keypad's digits or its moves); 0 for a key the layer has no
// virtual key for. SDL's headers stay inside this folder's sources: the codes are plain integers.
UINT UiPresenterVirtualKey(int32_t key, uint16_t mod);

// A display key pressed or released: its key message goes to the focus window, as typed (a key
// without a virtual key gives nothing). Caps Lock, Num Lock and Scroll Lock switch their toggle
// state in GetKeyState as their message is taken from the queue. The modifier state the display
// gives with the key (after it) holds Caps Lock's and Num Lock's: a state changed while the
// program's windows did not have the keyboard is taken over with the next key.
// The key message's scan code is the physical key's (scancode, an SDL_Scancode: its place on the
// keyboard) as a US keyboard has it, whatever the layout made of the key; a key the layout gives
// no virtual key for (its character comes as text) is VK_PROCESSKEY, which types nothing. Without
// a scan code (0) it is the virtual key's on a US keyboard.
void UiPresenterKey(int32_t key, uint16_t mod, bool down, int32_t scancode = 0);

// The key at a physical place (an SDL_Scancode) on a US keyboard: its virtual key (Shift, Ctrl,
// Alt and the keypad's digits by side and kind; 0 for a place the layer has no key for) and its
// scan code of set 1 (0xE000 added for an extended key; 0 for none).
UINT UiPresenterUsKey(int32_t scancode);
UINT UiPresenterScanCode(int32_t scancode);

// Text the display typed (SDL's text input, UTF-8): each character outside ASCII goes to the
// focus window (else the active one) as WM_CHAR, in UTF-16 (a surrogate pair for a character
// beyond the first plane). ASCII characters come from the keys (TranslateMessage), so they are
// not given twice; a malformed sequence gives nothing.
void UiPresenterText(const char* utf8);

// The display's lock keys as they stand, at start-up: Caps Lock and Num Lock from the display's
// modifier state (KMOD_CAPS, KMOD_NUM), Scroll Lock from its light (the display's modifier state
// does not follow it). The toggle states of VK_CAPITAL, VK_NUMLOCK and VK_SCROLL in the calling
// thread's GetKeyState become these once the key messages already queued are taken.
void UiPresenterLockState(uint16_t mod, bool scrollLock);
