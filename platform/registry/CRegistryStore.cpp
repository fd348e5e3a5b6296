/*
 * Keeps each registry root as a tree in memory and a text file on disk that several processes may
 * share. Read and Modify compare the file's stamp with the one last loaded and reload when they
 * differ. Modify copies the tree to base before the first change, so a non-null base means pending
 * changes. Flush takes the file lock, merges those changes over what another process wrote and
 * replaces the file whole. The mutex guards the trees inside the process, flock orders the
 * processes, and a counter in the lock file tells that a file was replaced.
 */
#include "CRegistryStore.h"

#include "RegApi.h"
#include "RegUnicode.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // SaveLocked reads this in its write loop; when set, a save breaks off about half way with
    // ENOSPC, leaving the previous store file in place.
    std::atomic<bool> g_failWrites{false};

    // Parse compares the first line that is neither blank nor a comment with this text exactly, so
    // a changed header makes existing files count as damaged.
    const char kHeader[] = "MORVANE-REGISTRY 1";
    const char kHexDigits[] = "0123456789abcdef";

    // ---- writing -------------------------------------------------------------------------

    void PutHexUnit(std::string& out, char prefix, unsigned value, int digits)
    {
        out += '\\';
        out += prefix;
        // The highest digit goes first: for 0x1F and four digits the shifts 12, 8, 4 and 0 give
        // 001f.
        for (int i = digits - 1; i >= 0; --i)
            out += kHexDigits[(value >> (4 * i)) & 0xF];
    }

    // A quoted string: backslash escapes for '\\', '"', NUL and other control characters,
    // everything else as UTF-8.
    void PutQuoted(std::string& out, const std::u16string& text)
    {
        out += '"';
        // Plain units gather here and are converted together, because a surrogate pair is two
        // units and must reach ToUtf8 whole. Each escape flushes first, which keeps the text in
        // order.
        std::u16string run;
        auto flush = [&]() {
            out += RegUnicode::ToUtf8(run);
            run.clear();
        };
        for (char16_t c : text)
        {
            if (c == u'\\' || c == u'"')
            {
                flush();
                out += '\\';
                out += static_cast<char>(c);
            }
            else if (c == 0)
            {
                flush();
                out += "\\0";
            }
            else if (c == u'\n')
            {
                flush();
                out += "\\n";
            }
            else if (c == u'\r')
            {
                flush();
                out += "\\r";
            }
            else if (c == u'\t')
            {
                flush();
                out += "\\t";
            }
            else if (c < 0x20)
            {
                flush();
                PutHexUnit(out, 'u', c, 4);
            }
            else
            {
                run += c;
            }
        }
        flush();
        out += '"';
    }

    // Key path components: '%' and control characters as %XXXX, everything else as UTF-8.
    void PutKeyName(std::string& out, const std::u16string& name)
    {
        std::u16string run;
        for (char16_t c : name)
        {
            // The percent sign is escaped because ParseKeyPath takes it as the start of an escape:
            // the name 50% is written as 50%0025.
            if (c < 0x20 || c == u'%')
            {
                out += RegUnicode::ToUtf8(run);
                run.clear();
                out += '%';
                for (int i = 3; i >= 0; --i)
                    out += kHexDigits[(c >> (4 * i)) & 0xF];
            }
            else
            {
                run += c;
            }
        }
        out += RegUnicode::ToUtf8(run);
    }

    // String data that reads back exactly from its text form: whole UTF-16 units, NUL last,
    // surrogates paired.
    bool IsPlainString(const std::vector<BYTE>& data, std::u16string& text)
    {
        // Empty and odd-sized data cannot be whole units with a closing NUL, so they are left to
        // the hex form. This test also keeps the size arithmetic below from wrapping.
        if (data.size() < 2 || data.size() % 2 != 0)
            return false;
        // The closing NUL stays out of the text because ParseValue appends it again: 6 bytes of
        // data give 2 units here.
        text.assign(data.size() / 2 - 1, u'\0');
        std::memcpy(text.data(), data.data(), data.size() - 2);
        if (data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
            return false;
        for (size_t i = 0; i < text.size(); ++i)
        {
            char16_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF)
            {
                // A high surrogate needs a low one right after it, and the pair is then stepped
                // over together. A lone half has no valid UTF-8 form, so such data is refused here
                // and kept byte for byte as hex.
                if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                    return false;
                ++i;
            }
            else if (c >= 0xDC00 && c <= 0xDFFF)
            {
                return false;
            }
        }
        return true;
    }

    // The form depends on whether the data survives the round trip, not on the type alone. A DWORD
    // of 255 becomes dword:000000ff, but a REG_DWORD holding three bytes becomes hex(4): with
    // those bytes, and a REG_SZ without data becomes hex(1): with nothing after it.
    void PutValue(std::string& out, const CRegValue& value)
    {
        if (value.name.empty())
            out += '@';
        else
            PutQuoted(out, value.name);
        out += '=';
        std::u16string text;
        bool isString = value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
        if (isString && IsPlainString(value.data, text))
        {
            // Only REG_SZ goes without a type number. A REG_MULTI_SZ of a and b is written as
            // str(7):"a\0b\0"; the last NUL of its data is the one left out.
            if (value.type != REG_SZ)
                out += "str(" + std::to_string(value.type) + "):";
            PutQuoted(out, text);
        }
        else if (value.type == REG_DWORD && value.data.size() == 4)
        {
            DWORD v;
            std::memcpy(&v, value.data.data(), 4);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
            out += buffer;
        }
        else
        {
            out += value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
            for (size_t i = 0; i < value.data.size(); ++i)
            {
                if (i)
                    out += ',';
                out += kHexDigits[value.data[i] >> 4];
                out += kHexDigits[value.data[i] & 0xF];
            }
        }
        out += '\n';
    }

    // Writes the tree depth first, a parent before its children, each section with its full path.
    // The root's path is empty and gives []. A key without values still gets its section line,
    // without which it would be lost on reading.
    void PutNode(std::string& out, const CRegNode& node, const std::string& path)
    {
        out += "\n[" + path + "]\n";
        if (!node.className.empty())
        {
            out += "class=";
            PutQuoted(out, node.className);
            out += '\n';
        }
        for (const CRegValue& value : node.values)
            PutValue(out, value);
        for (const auto& [folded, child] : node.subKeys)
        {
            std::string childPath = path;
            if (!childPath.empty())
                childPath += '\\';
            // The child's own spelling is written, not the folded map key, so that the case of the
            // name survives.
            PutKeyName(childPath, child->name);
            PutNode(out, *child, childPath);
        }
    }

    // ---- reading -------------------------------------------------------------------------

    class CLineReader
    {
    public:
        explicit CLineReader(const std::string& line) : m_line(line) {}

        bool AtEnd() const { return m_pos >= m_line.size(); }
        bool Take(char c)
        {
            if (m_pos < m_line.size() && m_line[m_pos] == c)
            {
                ++m_pos;
                return true;
            }
            return false;
        }
        // Moves on only when the whole word matches, so a caller can try one form after another
        // from the same position. A line that ends too early simply does not match.
        bool TakeWord(const char* word)
        {
            size_t n = std::strlen(word);
            if (m_line.compare(m_pos, n, word) == 0)
            {
                m_pos += n;
                return true;
            }
            return false;
        }
        bool Number(DWORD& value)
        {
            size_t start = m_pos;
            uint64_t v = 0;
            // The bound is tested before each further digit, so v passes 32 bits at most once and
            // cannot overflow 64. For 4294967296 the loop ends with v too large and the result is
            // false.
            while (m_pos < m_line.size() && m_line[m_pos] >= '0' && m_line[m_pos] <= '9' && v <= 0xFFFFFFFFull)
                v = v * 10 + static_cast<uint64_t>(m_line[m_pos++] - '0');
            value = static_cast<DWORD>(v);
            return m_pos > start && v <= 0xFFFFFFFFull;
        }
        int HexDigit()
        {
            if (m_pos >= m_line.size())
                return -1;
            char c = m_line[m_pos];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d >= 0)
                ++m_pos;
            return d;
        }
        // Needs exactly the given number of digits, in either case. After a failure the digits
        // already read stay consumed, so the caller has to give up the line.
        bool Hex(int digits, unsigned& value)
        {
            value = 0;
            for (int i = 0; i < digits; ++i)
            {
                int d = HexDigit();
                if (d < 0)
                    return false;
                value = (value << 4) | static_cast<unsigned>(d);
            }
            return true;
        }
        // The inverse of PutQuoted: reads from the opening to the closing quote and turns escapes
        // back into units. It fails on an unknown escape, on bytes FromUtf8 refuses, and when the
        // line ends before the closing quote.
        bool Quoted(std::u16string& text)
        {
            text.clear();
            if (!Take('"'))
                return false;
            std::string run;
            // Bytes are converted in runs, since one character may take several UTF-8 bytes; the
            // escapes append UTF-16 units directly to text.
            auto flush = [&]() {
                std::u16string part;
                bool ok = RegUnicode::FromUtf8(run, part);
                text += part;
                run.clear();
                return ok;
            };
            while (m_pos < m_line.size())
            {
                char c = m_line[m_pos++];
                if (c == '"')
                    return flush();
                if (c != '\\')
                {
                    run += c;
                    continue;
                }
                if (!flush() || m_pos >= m_line.size())
                    return false;
                char e = m_line[m_pos++];
                unsigned unit;
                switch (e)
                {
                case '\\': text += u'\\'; break;
                case '"': text += u'"'; break;
                case '0': text += u'\0'; break;
                case 'n': text += u'\n'; break;
                case 'r': text += u'\r'; break;
                case 't': text += u'\t'; break;
                case 'u':
                    if (!Hex(4, unit))
                        return false;
                    text += static_cast<char16_t>(unit);
                    break;
                default: return false;
                }
            }
            return false;
        }

    private:
        // Held by reference, so the line must outlive the reader; Parse therefore puts the class
        // text into a named string before reading it.
        const std::string& m_line;
        size_t m_pos = 0;
    };

    // Splits a path at backslashes and undoes the %XXXX escapes of PutKeyName. An empty path is
    // valid and names the root; an empty component, as in a\\b or a trailing backslash, is an
    // error.
    bool ParseKeyPath(const std::string& path, std::vector<std::u16string>& names)
    {
        names.clear();
        if (path.empty())
            return true;
        std::u16string name;
        std::string run;
        auto flush = [&]() {
            std::u16string part;
            bool ok = RegUnicode::FromUtf8(run, part);
            name += part;
            run.clear();
            return ok;
        };
        for (size_t i = 0; i < path.size(); ++i)
        {
            char c = path[i];
            if (c == '\\')
            {
                if (!flush() || name.empty())
                    return false;
                names.push_back(name);
                name.clear();
            }
            else if (c == '%')
            {
                // All four digits must lie inside the path: at index i the last one is at i + 4,
                // which has to be less than the size.
                if (!flush() || i + 4 >= path.size())
                    return false;
                unsigned unit = 0;
                for (int k = 1; k <= 4; ++k)
                {
                    char h = path[i + k];
                    int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                    if (d < 0)
                        return false;
                    unit = (unit << 4) | static_cast<unsigned>(d);
                }
                name += static_cast<char16_t>(unit);
                // Steps over the digits; the loop's own increment then passes the percent sign.
                i += 4;
            }
            else
            {
                run += c;
            }
        }
        if (!flush() || name.empty())
            return false;
        names.push_back(name);
        return true;
    }

    // Reads one line as PutValue writes it: name, equals sign, then a form recognised by its
    // leading word. On failure reason gets a short text that ends up in the damage message, and
    // value may be half filled.
    bool ParseValue(const std::string& line, CRegValue& value, std::string& reason)
    {
        CLineReader in(line);
        value = CRegValue();
        // An at sign stands for the empty name, which is the key's default value.
        if (!in.Take('@') && !in.Quoted(value.name))
        {
            reason = "bad value name";
            return false;
        }
        if (!in.Take('='))
        {
            reason = "'=' expected";
            return false;
        }
        std::u16string text;
        if (in.TakeWord("dword:"))
        {
            unsigned v;
            if (!in.Hex(8, v))
            {
                reason = "bad dword";
                return false;
            }
            DWORD d = v;
            value.type = REG_DWORD;
            value.data.resize(4);
            std::memcpy(value.data.data(), &d, 4);
        }
        else if (in.TakeWord("hex"))
        {
            value.type = REG_BINARY;
            // Without a parenthesis the test stops at once and the type stays REG_BINARY; with
            // one, both the number and the closing parenthesis are required.
            if (in.Take('(') && (!in.Number(value.type) || !in.Take(')')))
            {
                reason = "bad type";
                return false;
            }
            if (!in.Take(':'))
            {
                reason = "':' expected";
                return false;
            }
            while (!in.AtEnd())
            {
                unsigned byte;
                // A comma is demanded before every byte but the first, so 01,ff gives two bytes
                // while a leading or trailing comma fails.
                if ((!value.data.empty() && !in.Take(',')) || !in.Hex(2, byte))
                {
                    reason = "bad hex data";
                    return false;
                }
                value.data.push_back(static_cast<BYTE>(byte));
            }
        }
        else
        {
            value.type = REG_SZ;
            if (in.TakeWord("str(") && (!in.Number(value.type) || !in.TakeWord("):")))
            {
                reason = "bad type";
                return false;
            }
            if (!in.Quoted(text))
            {
                reason = "bad string";
                return false;
            }
            // Restores the NUL that IsPlainString left out, so the data gets back its original
            // size: two units of text make 6 bytes.
            text += u'\0';
            value.data.resize(text.size() * 2);
            std::memcpy(value.data.data(), text.data(), value.data.size());
        }
        // Leftover text means the line was not understood whole, and accepting it would drop that
        // text at the next save.
        if (!in.AtEnd())
        {
            reason = "text after the value";
            return false;
        }
        return true;
    }

    // Dropping a trailing carriage return lets files with CRLF line ends load. Spaces inside names
    // and strings are not at risk, since brackets or quotes enclose them.
    std::string Trimmed(const std::string& line)
    {
        size_t end = line.size();
        while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ' || line[end - 1] == '\t'))
            --end;
        size_t start = 0;
        while (start < end && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        return line.substr(start, end - start);
    }
}

// ---- nodes -------------------------------------------------------------------------------

CRegValue* CRegNode::FindValue(const std::u16string& name)
{
    std::u16string folded = CRegistryStore::Fold(name);
    for (CRegValue& value : values)
    {
        // Fold replaces units one for one and keeps the length, so names of different sizes are
        // ruled out before the costlier folding.
        if (value.name.size() == name.size() && CRegistryStore::Fold(value.name) == folded)
            return &value;
    }
    return nullptr;
}

// Sub-keys are stored under their folded names, so one lookup ignores case. The node stays owned
// by the tree; the pointer is dead once the key is erased or the tree replaced.
CRegNode* CRegNode::FindSubKey(const std::u16string& name) const
{
    auto it = subKeys.find(CRegistryStore::Fold(name));
    return it == subKeys.end() ? nullptr : it->second.get();
}

namespace RegistryText
{
    std::string Write(const CRegNode& tree, const char* rootName)
    {
        std::string out = "; Morvane registry: ";
        out += rootName;
        out += "\n; Written whole by the program: edit only while no Morvane program runs.\n";
        out += kHeader;
        out += '\n';
        PutNode(out, tree, std::string());
        return out;
    }

    // Builds the tree from the store's text, line by line, with current as the key that value
    // lines go to. On failure the tree may hold part of the file, so LoadLocked replaces it with
    // an empty one. Both error outputs may be null.
    bool Parse(const std::string& text, CRegNode& tree, int* errorLine, std::string* reason)
    {
        tree = CRegNode();
        bool headerSeen = false;
        CRegNode* current = nullptr;
        size_t pos = 0;
        int lineNumber = 0;
        auto fail = [&](const std::string& why) {
            if (errorLine)
                *errorLine = lineNumber;
            if (reason)
                *reason = why;
            return false;
        };
        // The writer escapes NULs inside strings and names, so a raw one shows that the file is
        // damaged.
        if (text.find('\0') != std::string::npos)
        {
            lineNumber = 1;
            return fail("NUL bytes in the file");
        }
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = Trimmed(text.substr(pos, end - pos));
            pos = end + 1;
            ++lineNumber;
            if (line.empty() || line[0] == ';')
                continue;
            if (!headerSeen)
            {
                if (line != kHeader)
                    return fail("not a registry store (header missing)");
                headerSeen = true;
                continue;
            }
            if (line[0] == '[')
            {
                // A lone opening bracket fails here as well, which keeps size() - 2 below from
                // wrapping.
                if (line.back() != ']')
                    return fail("']' expected");
                std::vector<std::u16string> names;
                if (!ParseKeyPath(line.substr(1, line.size() - 2), names))
                    return fail("bad key path");
                current = &tree;
                for (const std::u16string& name : names)
                {
                    // Missing parents are made on the way, so a section does not need its parent
                    // listed first. A repeated section adds to the same key, and the first
                    // spelling of the name stays.
                    std::unique_ptr<CRegNode>& child = current->subKeys[CRegistryStore::Fold(name)];
                    if (!child)
                    {
                        child = std::make_unique<CRegNode>();
                        child->name = name;
                    }
                    current = child.get();
                }
                continue;
            }
            // Values of the root itself need the [] section before them.
            if (!current)
                return fail("value outside a key");
            if (line.compare(0, 6, "class=") == 0)
            {
                std::string rest = line.substr(6);
                CLineReader in(rest);
                if (!in.Quoted(current->className) || !in.AtEnd())
                    return fail("bad class string");
                continue;
            }
            CRegValue value;
            std::string why;
            if (!ParseValue(line, value, why))
                return fail(why);
            // A name that comes twice, case ignored, keeps its first place and takes the last
            // value, so that a key never holds two values FindValue cannot tell apart.
            if (CRegValue* existing = current->FindValue(value.name))
                *existing = std::move(value);
            else
                current->values.push_back(std::move(value));
        }
        // An empty file, or one with only comments, ends up here and counts as damaged, not as an
        // empty store.
        if (!headerSeen)
            return fail("not a registry store (header missing)");
        return true;
    }
}

// ---- the store ---------------------------------------------------------------------------

CRegistryStore& CRegistryStore::Instance()
{
    static CRegistryStore store;
    return store;
}

namespace
{
    // A deep copy that shares no nodes with the source. It serves as the base of later
    // comparisons, so changes to the live tree must not reach it.
    std::unique_ptr<CRegNode> CopyTree(const CRegNode& node)
    {
        auto copy = std::make_unique<CRegNode>();
        copy->name = node.name;
        copy->className = node.className;
        copy->values = node.values;
        for (const auto& [folded, sub] : node.subKeys)
            copy->subKeys.emplace(folded, CopyTree(*sub));
        return copy;
    }

    bool SameValue(const CRegValue& a, const CRegValue& b)
    {
        return a.name == b.name && a.type == b.type && a.data == b.data;
    }

    // Compares exactly, case of value names and order of values included. Too strict a result does
    // no harm in ApplyChanges, which then goes down into the key and finds nothing to apply.
    bool SameTree(const CRegNode& a, const CRegNode& b)
    {
        if (a.className != b.className || a.values.size() != b.values.size() || a.subKeys.size() != b.subKeys.size())
            return false;
        for (size_t i = 0; i < a.values.size(); ++i)
        {
            if (!SameValue(a.values[i], b.values[i]))
                return false;
        }
        // The two maps are walked in step, which the equal sizes tested above make possible; the
        // first differing folded name ends the walk.
        for (auto ia = a.subKeys.begin(), ib = b.subKeys.begin(); ia != a.subKeys.end(); ++ia, ++ib)
        {
            if (ia->first != ib->first || !SameTree(*ia->second, *ib->second))
                return false;
        }
        return true;
    }

    // Applies to target what differs from base to mine: values set and removed, keys made and
    // deleted, class strings. What mine left as base had it stays as target has it.
    void ApplyChanges(const CRegNode* base, const CRegNode& mine, CRegNode& target)
    {
        static const CRegNode kEmpty;
        // A key that did not exist in base is compared with an empty one, so everything in it
        // counts as changed.
        if (!base)
            base = &kEmpty;
        if (mine.className != base->className)
            target.className = mine.className;
        // A value in base but not in mine was removed by this process, so it goes from target too,
        // even if another process has changed it since.
        for (const CRegValue& old : base->values)
        {
            if (const_cast<CRegNode&>(mine).FindValue(old.name))
                continue;
            if (CRegValue* gone = target.FindValue(old.name))
                target.values.erase(target.values.begin() + (gone - target.values.data()));
        }
        for (const CRegValue& value : mine.values)
        {
            const CRegValue* old = const_cast<CRegNode*>(base)->FindValue(value.name);
            // Values left alone here keep what target has. With A=1 and B=1 in base, A=2 in mine
            // and B=3 in target, the result is A=2 and B=3; where both changed the same value,
            // mine wins.
            if (old && SameValue(*old, value))
                continue;
            if (CRegValue* there = target.FindValue(value.name))
                *there = value;
            else
                target.values.push_back(value);
        }
        // A key deleted here is erased with everything below it, including what another process
        // added there.
        for (const auto& [folded, sub] : base->subKeys)
        {
            if (!mine.subKeys.count(folded))
                target.subKeys.erase(folded);
        }
        for (const auto& [folded, sub] : mine.subKeys)
        {
            auto old = base->subKeys.find(folded);
            const CRegNode* oldSub = old == base->subKeys.end() ? nullptr : old->second.get();
            if (oldSub && SameTree(*oldSub, *sub))
                continue;
            std::unique_ptr<CRegNode>& there = target.subKeys[folded];
            // The key is new, or another process deleted it while it was being changed here. In
            // the second case it comes back with only the values that differ from base, not with
            // its full former contents.
            if (!there)
            {
                there = std::make_unique<CRegNode>();
                there->name = sub->name;
                there->className = sub->className;
            }
            ApplyChanges(oldSub, *sub, *there);
        }
    }
}

CRegistryStore::CRegistryStore()
{
    // A child process starts from what is on disk: pending changes are written before a fork
    // (so that the child neither misses them on disk nor writes them a second time).
    pthread_atfork([] { Instance().FlushAll(); }, nullptr, nullptr);
}

// The last chance to write changes still pending when the program ends; a failure can only be
// printed.
CRegistryStore::~CRegistryStore()
{
    FlushAll();
}

std::u16string CRegistryStore::Fold(const std::u16string& name)
{
    std::u16string folded = name;
    for (char16_t& c : folded)
    {
        // In both ranges the capital lies 0x20 below the small letter: 0x61 becomes 0x41 and 0xE9
        // becomes 0xC9. 0xF7 is the division sign and not a letter. Units outside these ranges
        // keep their case, so names differing there are different keys.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 0x20);
    }
    return folded;
}

const char* CRegistryStore::RootName(int root)
{
    static const char* const names[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
    return root >= 0 && root < kRootCount ? names[root] : "?";
}

void CRegistryStore::SetFailWritesForTest(bool fail)
{
    g_failWrites = fail;
}

// The first variable that is set and not empty decides. The environment is read on every call, so
// the folder may change while the program runs; IsCurrent notices by comparing paths.
std::string CRegistryStore::Folder()
{
    std::string folder;
    if (const char* dir = std::getenv("MORVANE_CONFIG_DIR"); dir && *dir)
        folder = dir;
    else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        folder = std::string(xdg) + "/morvane";
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config/morvane";
    else
        folder = ".morvane";
    return folder + "/registry";
}

std::string CRegistryStore::FilePath(int root)
{
    return Folder() + "/" + RootName(root) + ".txt";
}

std::string CRegistryStore::LockPath(int root)
{
    return Folder() + "/" + RootName(root) + ".lock";
}

// Joins the counter from the lock file with the file's identity, size and time. The counter
// catches a rewrite of equal size within one clock step, which the other fields could miss. With
// the lock file absent or too short, the counter keeps its default.
CRegistryStore::CFileStamp CRegistryStore::Stamp(const std::string& path, const std::string& lockPath)
{
    CFileStamp stamp;
    int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        uint64_t generation = 0;
        if (::pread(fd, &generation, sizeof generation, 0) == static_cast<ssize_t>(sizeof generation))
            stamp.generation = generation;
        ::close(fd);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
    {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

bool CRegistryStore::IsCurrent(const CRoot& root, const std::string& path) const
{
    // The root's index is found from its address, so the reference must be to an element of
    // m_roots and not to a copy.
    return root.loaded && root.path == path && root.stamp == Stamp(path, LockPath(static_cast<int>(&root - m_roots)));
}

// Returns a descriptor that holds the exclusive lock until it is closed, or -1. Without create,
// neither the folder nor the lock file is made.
int CRegistryStore::LockFile(int root, bool create)
{
    std::string folder = Folder();
    if (create)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    std::string lockPath = LockPath(root);
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    // The call waits for the other holder, and a signal may interrupt the wait; only that case is
    // tried again.
    while (::flock(fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// Replaces the tree with what the file holds and discards the old one, so RefreshLocked moves
// pending changes out first. A missing file is a valid empty store, while unreadable marks a file
// that must not be overwritten.
void CRegistryStore::LoadLocked(int rootIndex, const std::string& path)
{
    CRoot& root = m_roots[rootIndex];
    root.tree = std::make_unique<CRegNode>();
    root.path = path;
    root.loaded = true;
    root.unreadable = false;
    // Taken before the contents are read: if the file is replaced in between, the older stamp no
    // longer matches and the next call loads again.
    root.stamp = Stamp(path, LockPath(rootIndex));
    if (!root.stamp.exists)
        return;

    std::string text;
    bool readOk = false;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        readOk = !std::ferror(file);
        std::fclose(file);
    }
    if (!readOk)
    {
        int error = errno;
        // Unreadable now (not damaged): keep the file, answer from an empty tree, try again later.
        std::fprintf(stderr, "morvane: cannot read the registry store %s: %s\n", path.c_str(), std::strerror(error));
        // A blank stamp cannot match a file that exists, so the next Read or Modify tries again.
        root.stamp = CFileStamp();
        root.unreadable = true;
        return;
    }

    int line = 0;
    std::string reason;
    if (RegistryText::Parse(text, *root.tree, &line, &reason))
        return;

    // Damaged: set the file aside under a name of its own and start empty.
    root.tree = std::make_unique<CRegNode>();
    std::string aside = path + ".damaged";
    std::error_code ec;
    // Looks for the first free name, .damaged, then .damaged.1 and so on, because rename would
    // silently replace an earlier damaged copy.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n)
        aside = path + ".damaged." + std::to_string(n);
    int renamed = ::rename(path.c_str(), aside.c_str());
    int error = errno;
    if (renamed == 0)
    {
        std::fprintf(stderr, "morvane: the registry store %s is damaged (line %d: %s); set aside as %s\n",
                     path.c_str(), line, reason.c_str(), aside.c_str());
    }
    else
    {
        // Never write over a damaged file that could not be kept: answer from an empty tree,
        // refuse changes, try again on the next call.
        std::fprintf(stderr, "morvane: the registry store %s is damaged (line %d: %s) and could not be set aside: %s\n",
                     path.c_str(), line, reason.c_str(), std::strerror(error));
        root.unreadable = true;
        root.stamp = CFileStamp();
        return;
    }
    // The file has just moved away, so the stamp is taken again to record its absence; the old one
    // would force a reload on the next call.
    root.stamp = Stamp(path, LockPath(rootIndex));
}

// Writes the tree to a temporary file and renames it over the store, so a reader finds either the
// old file or the new one, whole. The caller holds the lock through lockFd and clears base on
// success.
LSTATUS CRegistryStore::SaveLocked(int rootIndex, int lockFd)
{
    CRoot& root = m_roots[rootIndex];
    std::string text = RegistryText::Write(*root.tree, RootName(rootIndex));
    // The temporary file lies in the same folder, as rename works only within one file system; the
    // process number keeps processes apart.
    std::string temp = root.path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    size_t written = 0;
    while (!error && written < text.size())
    {
        size_t chunk = text.size() - written;
        if (g_failWrites)
        {
            if (written >= text.size() / 2)
            {
                error = ENOSPC;
                break;
            }
            // Allows one byte more than half, so the next round breaks off: for 100 bytes, 51 are
            // written and then ENOSPC is set.
            chunk = text.size() / 2 - written + 1;
        }
        ssize_t n = ::write(fd, text.data() + written, chunk);
        if (n < 0)
        {
            if (errno != EINTR)
                error = errno;
            // An interrupted write is tried again from the same place; a real error ends the loop
            // through its condition.
            continue;
        }
        written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a system crash could leave the new name on an
    // incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (fd >= 0 && ::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), root.path.c_str()) != 0)
        error = errno;
    if (error)
    {
        ::unlink(temp.c_str());
        std::fprintf(stderr, "morvane: cannot write the registry store %s: %s\n", root.path.c_str(), std::strerror(error));
        return error == ENOSPC ? ERROR_DISK_FULL : ERROR_CANTWRITE;
    }
    // The lock is held, so no other process that takes it can count at the same time. A new lock
    // file is empty and starts from 0, giving 1 after the first save.
    uint64_t generation = 0;
    if (::pread(lockFd, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation))
        generation = 0;
    ++generation;
    if (::pwrite(lockFd, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation))
        std::fprintf(stderr, "morvane: cannot count the change of the registry store %s: %s\n", root.path.c_str(), std::strerror(errno));
    // Records this process's own save; otherwise the next call would take it for a foreign change
    // and reload.
    root.stamp = Stamp(root.path, LockPath(rootIndex));
    return ERROR_SUCCESS;
}

// Brings the tree up to date with the file. Without pending changes that is a plain load; with
// them it is a three-way merge of the old base, this process's tree and the new file.
void CRegistryStore::RefreshLocked(int rootIndex, const std::string& path)
{
    CRoot& root = m_roots[rootIndex];
    if (!root.base)
    {
        LoadLocked(rootIndex, path);
        return;
    }
    // Another process changed the file: this process's pending changes go on top of its tree.
    std::unique_ptr<CRegNode> mine = std::move(root.tree);
    std::unique_ptr<CRegNode> base = std::move(root.base);
    LoadLocked(rootIndex, path);
    if (root.unreadable)
    {
        // The file cannot be read now, so both trees go back as they were: the pending changes
        // stay visible here and wait for a later merge.
        root.tree = std::move(mine);
        root.base = std::move(base);
        return;
    }
    // The file's present state becomes the new base before the changes go in, so that the next
    // merge compares with what is really on disk.
    root.base = CopyTree(*root.tree);
    ApplyChanges(base.get(), *mine, *root.tree);
}

// Runs the callback under the mutex on an up-to-date tree. The node must not be kept after the
// callback, since a later refresh may destroy it.
LSTATUS CRegistryStore::Read(int rootIndex, const std::function<LSTATUS(const CRegNode&)>& read)
{
    if (rootIndex < 0 || rootIndex >= kRootCount)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string path = FilePath(rootIndex);
    if (!IsCurrent(m_roots[rootIndex], path))
    {
        // Reading creates nothing on disk. If there is no lock file yet the load goes on without
        // the lock, so -1 is no error here.
        int fd = LockFile(rootIndex, false);
        RefreshLocked(rootIndex, path);
        if (fd >= 0)
            ::close(fd);
    }
    return read(*m_roots[rootIndex].tree);
}

// Changes the tree in memory only; Flush writes it. The callback must set its second argument when
// it has altered the tree, because that decides whether the change is remembered as pending.
LSTATUS CRegistryStore::Modify(int rootIndex, const std::function<LSTATUS(CRegNode&, bool&)>& change)
{
    if (rootIndex < 0 || rootIndex >= kRootCount)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string path = FilePath(rootIndex);
    CRoot& root = m_roots[rootIndex];
    if (!IsCurrent(root, path))
    {
        int fd = LockFile(rootIndex, false);
        RefreshLocked(rootIndex, path);
        if (fd >= 0)
            ::close(fd);
    }
    // Changes on top of unknown contents could later overwrite the file, so they are refused
    // before the callback runs.
    if (root.unreadable)
        return ERROR_CANTWRITE;
    const bool wasPending = root.base != nullptr;
    // The copy must be made before the callback touches the tree. Later changes keep the same
    // base, so it goes on standing for the file and not for a half-changed state.
    if (!wasPending)
        root.base = CopyTree(*root.tree);
    bool changed = false;
    LSTATUS result = change(*root.tree, changed);
    // Nothing changed and nothing was waiting, so the copy is dropped and Flush has no work. An
    // earlier pending change keeps its base even if this callback did nothing.
    if (!changed && !wasPending)
        root.base.reset();
    return result;
}

LSTATUS CRegistryStore::Flush(int rootIndex)
{
    if (rootIndex < 0 || rootIndex >= kRootCount)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CRoot& root = m_roots[rootIndex];
    if (!root.base)
        return ERROR_SUCCESS;
    std::string path = FilePath(rootIndex);
    // The folder and the lock file are made here, at the first save.
    int fd = LockFile(rootIndex, true);
    if (fd < 0)
    {
        std::fprintf(stderr, "morvane: cannot lock the registry store %s: %s\n", path.c_str(), std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    // Checked with the lock held, so no other process that takes it can save between this merge
    // and the rename in SaveLocked.
    if (!IsCurrent(root, path))
        RefreshLocked(rootIndex, path);
    LSTATUS result = ERROR_CANTWRITE;
    if (!root.unreadable)
    {
        root.path = path;
        result = SaveLocked(rootIndex, fd);
        // Only a successful save ends the pending state; after a failure base stays and a later
        // Flush tries again.
        if (result == ERROR_SUCCESS)
            root.base.reset();
    }
    ::close(fd);
    return result;
}

// The roots are written independently, so one that fails does not stop the others. The statuses
// are dropped, as no caller here could act on them.
void CRegistryStore::FlushAll()
{
    for (int root = 0; root < kRootCount; ++root)
        Flush(root);
}

void CRegistryStore::BeginBatch()
{
    m_batches.fetch_add(1, std::memory_order_acq_rel);
}

LSTATUS CRegistryStore::EndBatch()
{
    // fetch_sub gives the count before the subtraction, so 1 means the outermost batch. With two
    // open, the first end sees 2 and leaves the writing to the second.
    if (m_batches.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return ERROR_SUCCESS;
    LSTATUS result = ERROR_SUCCESS;
    for (int root = 0; root < kRootCount; ++root)
    {
        const LSTATUS status = Flush(root);
        // Keeps the first failure while the remaining roots are still written.
        if (result == ERROR_SUCCESS)
            result = status;
    }
    return result;
}
