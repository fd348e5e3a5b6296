#pragma once

// CRcError: a fault in a resource script, with the file and line it was found at. Thrown
// inside the compiler and caught where a file is compiled; never leaves the tool.

#include <string>

struct CRcError
{
    std::string file;
    int line = 0;
    std::string message;

    std::string Text() const
    {
        return file + ":" + std::to_string(line) + ": error: " + message;
    }
};
