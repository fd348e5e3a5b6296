#pragma once

// UTF-16 to UTF-8 for the names and texts this layer hands to the system (lock-file names,
// debug output). Unpaired surrogates become U+FFFD. [any] never blocks.
// The conversion itself is TextApi's ToUtf8.

#include "TextApi.h"

#include <string>

inline std::string Utf16ToUtf8(const WCHAR* text, size_t length)
{
    return ToUtf8(text, length);
}
