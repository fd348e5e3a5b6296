#pragma once

// Text conversions the registry and profile code needs for its own files and for the ANSI
// calls: UTF-16 <-> UTF-8 and UTF-16 <-> Windows-1252 (the system code page).
// Threads: [any] never blocks.

#include "WinTypes.h"

#include <string>

namespace RegUnicode
{
    // Unpaired surrogates are written as U+FFFD.
    std::string ToUtf8(const std::u16string& text);
    // False when the bytes are not well-formed UTF-8 (text is then empty).
    bool FromUtf8(const std::string& bytes, std::u16string& text);
    // Characters without a Windows-1252 form become '?'.
    std::string ToCp1252(const std::u16string& text);
    std::u16string FromCp1252(const std::string& bytes);
    // True when every character has a Windows-1252 form.
    bool FitsCp1252(const std::u16string& text);
}
