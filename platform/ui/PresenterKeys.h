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
// without a virtual key gives nothing). Scroll Lock switches its toggle state in GetKeyState as
// its message is taken from the queue.
void UiPresenterKey(int32_t key, uint16_t mod, bool down);
