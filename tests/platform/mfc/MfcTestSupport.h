/*
 * GoogleTest finds these overloads by argument-dependent lookup and prints a CString quoted, with
 * characters from 0x80 up as hex escapes, and a CPoint as its coordinates.
 */
#pragma once

// Readable failure messages for the framework's value types.

#include "AfxWin.h"

#include <ostream>

inline void PrintTo(const CString& str, std::ostream* os)
{
    *os << '"';
    for (int i = 0; i < str.GetLength(); ++i)
    {
        TCHAR ch = str[i];
        if (ch < 0x80)
            *os << static_cast<char>(ch);
        else
            *os << "\\u" << std::hex << static_cast<unsigned>(ch) << std::dec;
    }
    *os << '"';
}

inline void PrintTo(const CPoint& point, std::ostream* os)
{
    *os << '(' << point.x << ", " << point.y << ')';
}
