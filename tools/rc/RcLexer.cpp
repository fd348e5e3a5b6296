/*
 * Turns the text of a script or header into a flat list of tokens in a single left-to-right pass.
 * The first character of each token decides its kind, and a helper then reads the rest, moving the
 * shared position past what it took. Names, numbers and punctuation stay in source form or plain
 * values, while string literals are decoded from UTF-8 and escapes into UTF-16. A fault throws
 * CRcError with the file and line, so a caller gets either the complete list or nothing.
 */
#include "RcLexer.h"

namespace
{
    // Scans one text once: position and line only move forward, so a second Run would find nothing
    // but the end. It keeps references to the text and file name, and both must outlive it.
    class CScanner
    {
    public:
        CScanner(const std::string& text, const std::string& file) : m_text(text), m_file(file)
        {
        }

        std::vector<CRcToken> Run()
        {
            std::vector<CRcToken> tokens;
            // Stays true across blanks and comments, so a directive may be indented or follow a
            // comment. A newline inside a block comment doesn't set it again.
            bool bLineStart = true;
            while (m_pos < m_text.size())
            {
                char c = m_text[m_pos];
                if (c == '\n')
                {
                    ++m_line;
                    ++m_pos;
                    bLineStart = true;
                    continue;
                }
                // Skipping the carriage return here makes CRLF files read like LF files.
                if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
                {
                    ++m_pos;
                    continue;
                }
                if (c == '/' && Peek(1) == '/')
                {
                    while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                        ++m_pos;
                    // The newline is left in place for the branch above, which counts the line.
                    continue;
                }
                if (c == '/' && Peek(1) == '*')
                {
                    // An unclosed comment runs to the end of the text, so the fault is reported
                    // where it opened.
                    int startLine = m_line;
                    m_pos += 2;
                    while (m_pos < m_text.size() && !(m_text[m_pos] == '*' && Peek(1) == '/'))
                    {
                        if (m_text[m_pos] == '\n')
                            ++m_line;
                        ++m_pos;
                    }
                    if (m_pos >= m_text.size())
                        Fail(startLine, "comment not closed");
                    m_pos += 2;
                    continue;
                }
                CRcToken token;
                token.line = m_line;
                if (c == '#')
                {
                    if (!bLineStart)
                        Fail(m_line, "'#' must start a line");
                    ++m_pos;
                    token.kind = ERcToken::Directive;
                    // The name must follow '#' directly; with a blank between them Word returns an
                    // empty string and the directive is refused.
                    token.text = Word();
                    if (token.text.empty())
                        Fail(m_line, "directive name expected after '#'");
                }
                else if (IsNameStart(c))
                {
                    token.kind = ERcToken::Name;
                    token.text = Word();
                }
                else if (c >= '0' && c <= '9')
                {
                    token.kind = ERcToken::Number;
                    token.value = Number();
                }
                else if (c == '"')
                {
                    token.kind = ERcToken::String;
                    token.wide = String();
                }
                else if (c == '{' || c == '}' || c == ',' || c == '(' || c == ')' || c == '|' || c == '-')
                {
                    // A minus sign is a token of its own, so number tokens are never negative and
                    // the sign is left to the parser.
                    token.kind = ERcToken::Punct;
                    token.text = std::string(1, c);
                    ++m_pos;
                }
                else
                {
                    // Bytes above 0x7F end up here unless they are inside a string or comment.
                    Fail(m_line, std::string("unexpected character '") + c + "'");
                }
                bLineStart = false;
                tokens.push_back(std::move(token));
            }
            // The list always closes with a default-constructed token holding the last line, even
            // for empty text.
            CRcToken end;
            end.line = m_line;
            tokens.push_back(end);
            return tokens;
        }

    private:
        const std::string& m_text;
        const std::string& m_file;
        size_t m_pos = 0;
        int m_line = 1;

        [[noreturn]] void Fail(int line, const std::string& message)
        {
            throw CRcError{m_file, line, message};
        }

        // Past the end this gives NUL, which is neither a digit nor a name character, so loops
        // built on it stop without their own bounds check.
        char Peek(size_t ahead) const
        {
            return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
        }

        static bool IsNameStart(char c)
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        }

        static bool IsNameChar(char c)
        {
            return IsNameStart(c) || (c >= '0' && c <= '9');
        }

        static int HexDigit(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        std::string Word()
        {
            size_t start = m_pos;
            while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
                ++m_pos;
            return m_text.substr(start, m_pos - start);
        }

        // Reads decimal or 0x digits; a leading zero has no octal meaning, so 010 is 10.
        uint64_t Number()
        {
            uint64_t value = 0;
            bool bHex = m_text[m_pos] == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
            if (bHex)
            {
                m_pos += 2;
                if (HexDigit(Peek(0)) < 0)
                    Fail(m_line, "hexadecimal digits expected after 0x");
                while (HexDigit(Peek(0)) >= 0)
                {
                    value = value * 16 + static_cast<uint64_t>(HexDigit(m_text[m_pos++]));
                    // Checking after each digit keeps the 64-bit value far from wrapping:
                    // 0xFFFFFFFF passes, and a ninth significant digit fails at once.
                    if (value > 0xFFFFFFFFu)
                        Fail(m_line, "number too large");
                }
            }
            else
            {
                while (Peek(0) >= '0' && Peek(0) <= '9')
                {
                    value = value * 10 + static_cast<uint64_t>(m_text[m_pos++] - '0');
                    if (value > 0xFFFFFFFFu)
                        Fail(m_line, "number too large");
                }
            }
            // Rejects a letter, digit or underscore stuck to the number, so suffixed forms such as
            // 10L are faults rather than two tokens.
            if (IsNameChar(Peek(0)))
                Fail(m_line, "malformed number");
            return value;
        }

        // Adds one code point as UTF-16. Lone surrogates are refused, even when written as
        // escapes.
        void Append(std::u16string& out, uint32_t c)
        {
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                Fail(m_line, "invalid character code in string");
            if (c >= 0x10000)
            {
                // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its low ten
                // bits 0x200 give 0xDE00.
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
            {
                out += static_cast<char16_t>(c);
            }
        }

        // Takes digits greedily up to the maximum, so \x41BC is one character while \x41G is 0x41
        // followed by G. Eight digits just fit the 32-bit result.
        uint32_t Hex(size_t minDigits, size_t maxDigits)
        {
            uint32_t value = 0;
            size_t count = 0;
            while (count < maxDigits && HexDigit(Peek(0)) >= 0)
            {
                value = value * 16 + static_cast<uint32_t>(HexDigit(m_text[m_pos++]));
                ++count;
            }
            if (count < minDigits)
                Fail(m_line, "hexadecimal digits expected in escape");
            return value;
        }

        std::u16string String()
        {
            std::u16string out;
            ++m_pos;  // opening quote
            while (true)
            {
                if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
                    Fail(m_line, "string not closed on its line");
                // Plain char may be signed, which would make UTF-8 bytes negative and fail the
                // control character test below.
                unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
                if (c == '"')
                {
                    ++m_pos;
                    return out;
                }
                if (c == '\\')
                {
                    // At the end of the text this is NUL, which falls to the default case and
                    // fails before the position is used again.
                    char e = Peek(1);
                    m_pos += 2;
                    switch (e)
                    {
                    case 'n': out += u'\n'; break;
                    case 't': out += u'\t'; break;
                    case 'r': out += u'\r'; break;
                    case 'a': out += u'\a'; break;
                    case 'b': out += u'\b'; break;
                    // Takes just the one digit, so \012 is a NUL followed by the text 12.
                    case '0': out += u'\0'; break;
                    case '\\': out += u'\\'; break;
                    case '"': out += u'"'; break;
                    case '\'': out += u'\''; break;
                    case 'x': Append(out, Hex(1, 4)); break;
                    case 'u': Append(out, Hex(4, 4)); break;
                    case 'U': Append(out, Hex(8, 8)); break;
                    default: Fail(m_line, std::string("unknown escape '\\") + e + "' in string");
                    }
                    continue;
                }
                if (c < 0x20 && c != '\t')
                    Fail(m_line, "control character in string");
                // UTF-8 sequence.
                size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
                // The 9 marks a byte that cannot begin a sequence. The length test ensures that
                // the continuation bytes read below exist.
                if (extra == 9 || m_pos + extra >= m_text.size())
                    Fail(m_line, "invalid UTF-8 in string");
                // Keeps the payload bits of the lead byte; each continuation byte adds six. For C3
                // A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
                uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
                for (size_t k = 1; k <= extra; ++k)
                {
                    unsigned char t = static_cast<unsigned char>(m_text[m_pos + k]);
                    if ((t & 0xC0) != 0x80)
                        Fail(m_line, "invalid UTF-8 in string");
                    code = (code << 6) | (t & 0x3F);
                }
                m_pos += extra + 1;
                Append(out, code);
            }
        }
    };
}

std::vector<CRcToken> CRcLexer::Tokenise(const std::string& text, const std::string& file)
{
    CScanner scanner(text, file);
    return scanner.Run();
}
