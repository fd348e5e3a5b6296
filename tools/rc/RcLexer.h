#pragma once

// CRcLexer: splits a resource script (UTF-8 text) into tokens: names, numbers, strings
// (decoded to UTF-16 with their escapes), punctuation and '#' directives.
// Ownership: plain value; the caller owns the text it is given.
// Threads: single-threaded build tool.

#include "RcError.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ERcToken
{
    Name,       // identifier or keyword
    Number,     // decimal or 0x hexadecimal
    String,     // "text"
    Punct,      // { } , ( ) | -
    Directive,  // #include, #define, ...: text is the word after '#'
    End,
};

struct CRcToken
{
    ERcToken kind = ERcToken::End;
    std::string text;      // Name, Punct, Directive
    std::u16string wide;   // String
    uint64_t value = 0;    // Number
    int line = 0;
};

class CRcLexer
{
public:
    // Tokenises the whole text; throws CRcError (file and line) on a malformed token.
    static std::vector<CRcToken> Tokenise(const std::string& text, const std::string& file);
};
