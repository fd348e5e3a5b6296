/*
 * Parses resource scripts by recursive descent and gathers their resources in memory as type,
 * name, language and bytes. CompileFile runs one script: ParseScript lexes it and hands each
 * statement to a parser that moves a cursor over the tokens and stores its result through Add, or
 * in m_strings for string tables. Macros, strings, resources and dependencies are shared by all
 * scripts of one compiler, so definitions carry over and duplicates are found across files.
 * Parsers report a fault by throwing CRcError, which CompileFile turns into an error line. Include
 * folders must be added first, and Finish called after the last script, because only then are the
 * strings packed into resources.
 */
#include "RcCompiler.h"
#include "RcVersion.h"

#include <fstream>
#include <sstream>

namespace
{
    // Resource types by keyword, with their Windows numbers.
    const std::pair<const char*, uint16_t> kTypes[] = {
        {"CURSOR", 1},  {"BITMAP", 2},       {"ICON", 3},       {"MENU", 4},         {"DIALOG", 5},
        {"STRING", 6},  {"ACCELERATORS", 9}, {"ACCELERATOR", 9}, {"RCDATA", 10},     {"GROUP_CURSOR", 12},
        {"GROUP_ICON", 14}, {"VERSION", 16}, {"TOOLBAR", 241},
    };

    // Names every script knows without a header.
    const std::pair<const char*, uint32_t> kBuiltins[] = {
        {"RT_CURSOR", 1},   {"RT_BITMAP", 2},        {"RT_ICON", 3},        {"RT_MENU", 4},
        {"RT_DIALOG", 5},   {"RT_STRING", 6},        {"RT_ACCELERATOR", 9}, {"RT_RCDATA", 10},
        {"RT_GROUP_CURSOR", 12}, {"RT_GROUP_ICON", 14}, {"RT_VERSION", 16}, {"RT_TOOLBAR", 241},
        {"LANG_NEUTRAL", 0}, {"LANG_ENGLISH", 9},    {"SUBLANG_NEUTRAL", 0}, {"SUBLANG_DEFAULT", 1},
        {"SUBLANG_ENGLISH_US", 1}, {"VS_VERSION_INFO", 1}, {"VOS_NT_WINDOWS32", 0x00040004},
        {"VFT_UNKNOWN", 0}, {"VFT_APP", 1},          {"VFT_DLL", 2},        {"VS_FFI_FILEFLAGSMASK", 0x3F},
    };

    // Equals (1 << 10) | 9, the value ParseLanguageClause makes of "LANGUAGE 9, 1".
    const uint16_t kDefaultLanguage = 0x0409;  // U.S. English

    // Only '/' separates folders. "res/app.mvrc" gives "res"; a bare "app.mvrc" gives ".", so that
    // FindInclude can always put a folder before a name.
    std::string FolderOf(const std::string& path)
    {
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }

    // Narrows to one char per unit: units below 0x80 pass as they are and each other one becomes
    // '?', so a surrogate pair gives two.
    std::string Utf8(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text)
        {
            if (c < 0x80)
                out += static_cast<char>(c);
            else
                out += '?';
        }
        return out;
    }

    // Changes a to z only, whatever the locale; other letters keep their case, so names that
    // differ in the case of such letters stay different.
    std::u16string Upper(const std::u16string& text)
    {
        std::u16string out = text;
        for (char16_t& c : out)
        {
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - u'a' + u'A');
        }
        return out;
    }

    // '\r' counts as blank because headers are read in binary and split at '\n', which leaves it
    // at the end of a CRLF line.
    std::string Trim(const std::string& text)
    {
        size_t a = text.find_first_not_of(" \t\r");
        if (a == std::string::npos)
            return std::string();
        size_t b = text.find_last_not_of(" \t\r");
        return text.substr(a, b - a + 1);
    }
}

CRcCompiler::CRcCompiler() : m_language(kDefaultLanguage)
{
    // Built-in names go into the same table as #define, so a script or header that defines one of
    // them again replaces its value.
    for (const auto& builtin : kBuiltins)
        m_macros[builtin.first] = CMacro{false, builtin.second, {}};
    AddUiBuiltins();
}

// Folders are searched in the order they were added, after the folder of the including file.
void CRcCompiler::AddIncludeFolder(const std::string& folder)
{
    m_includeFolders.push_back(folder);
}

// Reads in binary so that the data of a FILE statement keeps its exact bytes. An empty file and an
// unreadable one both return an empty string; only bOk tells them apart.
std::string CRcCompiler::ReadFile(const std::string& path, bool& bOk)
{
    std::ifstream in(path, std::ios::binary);
    bOk = static_cast<bool>(in);
    if (!bOk)
        return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compiles one top-level script; the first fault ends it, so a script adds at most one error here.
// What it had defined before the fault stays in the compiler. Returns whether this script, not the
// whole run, went without error.
bool CRcCompiler::CompileFile(const std::string& path)
{
    size_t before = m_errors.size();
    // An earlier script that threw has skipped the restore at the end of ParseScript, so the
    // language is set afresh here.
    m_language = kDefaultLanguage;
    try
    {
        // The empty includer marks a top-level script, which makes a read failure name the script
        // itself and not a line of an including file.
        ParseScript(path, 0, std::string());
    }
    catch (const CRcError& error)
    {
        m_errors.push_back(error.Text());
    }
    // A throw skips the pops in ParseScript. Paths left here would make the next script fail with
    // "file includes itself" when it includes one of them.
    m_includeStack.clear();
    return m_errors.size() == before;
}

// Runs once for the top-level script and again, through ParseDirective, for each included one. The
// included script has its own cursor but starts with the includer's current language.
void CRcCompiler::ParseScript(const std::string& path, int includeLine, const std::string& includer)
{
    bool bOk = false;
    std::string text = ReadFile(path, bOk);
    if (!bOk)
    {
        if (includer.empty())
            throw CRcError{path, 0, "cannot read the file"};
        throw CRcError{includer, includeLine, "cannot read the included file " + path};
    }
    // Entered only after the read succeeded, so the set holds no file that could not be opened.
    m_dependencies.insert(path);
    CCursor cursor;
    cursor.file = path;
    cursor.folder = FolderOf(path);
    cursor.tokens = CRcLexer::Tokenise(text, path);
    // A LANGUAGE statement in an included script holds to the end of that script; the includer
    // then goes on with the language it had.
    const uint16_t outerLanguage = m_language;
    m_includeStack.push_back(path);
    while (Peek(cursor).kind != ERcToken::End)
    {
        const CRcToken& token = Peek(cursor);
        if (token.kind == ERcToken::Directive)
        {
            ParseDirective(cursor);
        }
        else if (token.kind == ERcToken::Name && token.text == "LANGUAGE")
        {
            // The language of the statements that follow.
            m_language = ParseLanguageClause(cursor);
        }
        else if (token.kind == ERcToken::Name && token.text == "STRINGTABLE")
        {
            ParseStringTable(cursor);
        }
        else if (token.kind == ERcToken::Name && token.text == "VERSIONINFO")
        {
            ParseVersionInfo(cursor);
        }
        else if (token.kind == ERcToken::Name && token.text == "RESOURCE")
        {
            // Steps over the keyword, since ParseResource expects the cursor on the type, or on
            // the name when the type is passed in.
            Next(cursor);
            ParseResource(cursor, nullptr);
        }
        else if (token.kind == ERcToken::Name && token.text == "RCDATA")
        {
            Next(cursor);
            CRcKey type;
            type.id = 10;
            ParseResource(cursor, &type);
        }
        else if (token.kind == ERcToken::Name && ParseUiStatement(cursor))
        {
        }
        else
        {
            // Reached by an unknown word and also by a stray number, text or brace between
            // statements.
            Fail(cursor, token.line,
                 "a statement (STRINGTABLE, VERSIONINFO, RESOURCE, RCDATA, MENU, DIALOG, DIALOGEX, ACCELERATORS, "
                 "BITMAP, ICON, CURSOR, TOOLBAR, LANGUAGE or a # directive) expected");
        }
    }
    m_includeStack.pop_back();
    m_language = outerLanguage;
}

// Returns the first candidate that opens, the including file's own folder coming before the added
// ones. The result is the joined path, not a normalised one. It has no return after the loop
// because Fail throws.
std::string CRcCompiler::FindInclude(const std::string& name, const CCursor& cursor, int line)
{
    std::vector<std::string> folders{cursor.folder};
    folders.insert(folders.end(), m_includeFolders.begin(), m_includeFolders.end());
    // An absolute name is tried as it stands: the single empty folder makes the loop below use the
    // name without a prefix.
    if (!name.empty() && name[0] == '/')
        folders = {std::string()};
    for (const std::string& folder : folders)
    {
        std::string path = folder.empty() ? name : folder + "/" + name;
        std::ifstream probe(path);
        if (probe)
            return path;
    }
    Fail(cursor, line, "included file not found: " + name);
}

// The bytes of a file a statement names (FILE "x"), found like an include; the file becomes a
// dependency of the output.
std::string CRcCompiler::ReadIncludedFile(const std::string& name, const CCursor& c, int line)
{
    std::string path = FindInclude(name, c, line);
    bool bOk = false;
    std::string bytes = ReadFile(path, bOk);
    if (!bOk)
        Fail(c, line, "cannot read " + path);
    m_dependencies.insert(path);
    return bytes;
}

// The lexer yields no token for a line end, so line numbers decide what belongs to a directive:
// its name or file must stand on the directive's own line.
void CRcCompiler::ParseDirective(CCursor& c)
{
    const CRcToken directive = Next(c);
    if (directive.text == "include")
    {
        const CRcToken& name = Next(c);
        if (name.kind != ERcToken::String || name.line != directive.line)
            Fail(c, directive.line, "#include needs a file name in quotes");
        std::string file = Utf8(name.wide);
        std::string path = FindInclude(file, c, directive.line);
        // Only files still open count, so including a script twice in a row is not a cycle. Paths
        // are compared as strings.
        for (const std::string& open : m_includeStack)
        {
            if (open == path)
                Fail(c, directive.line, "file includes itself: " + file);
        }
        // The stack counts the top-level script too, so 16 levels can be open below it; a 17th
        // include is refused, even of a header. This also ends cycles whose path grows each round,
        // such as a.mvrc including "x/../a.mvrc", which the string comparison above does not
        // match.
        if (m_includeStack.size() > 16)
            Fail(c, directive.line, "includes nested too deeply");
        // The extension picks the reader: exactly .h or .hpp is scanned for defines, while a name
        // with another extension or none is parsed as a script.
        size_t dot = file.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
        if (extension == ".h" || extension == ".hpp")
            ReadHeader(path, c.file, directive.line);
        else
            ParseScript(path, directive.line, c.file);
        return;
    }
    if (directive.text == "define")
    {
        const CRcToken& name = Next(c);
        if (name.kind != ERcToken::Name || name.line != directive.line)
            Fail(c, directive.line, "#define needs a name");
        // A define without a value counts as the number 1.
        CMacro macro{false, 1, {}};
        const CRcToken& value = Peek(c);
        // A token on a later line is the start of the next statement, not the value.
        if (value.kind != ERcToken::End && value.line == directive.line)
        {
            if (value.kind == ERcToken::String)
            {
                macro.bText = true;
                macro.text = ParseText(c);
            }
            else
            {
                // The value is worked out now, not at use: names in it must already be defined,
                // and defining them again later does not change this macro.
                macro.value = ParseNumber(c, 0xFFFFFFFFu, "value");
            }
        }
        m_macros[name.text] = macro;
        return;
    }
    Fail(c, directive.line, "unknown directive #" + directive.text);
}

// A C header: only its "#define NAME number" and "#define NAME "text"" lines count; anything
// else (include guards, pragmas, comments) is passed over.
void CRcCompiler::ReadHeader(const std::string& path, const std::string& includer, int includeLine)
{
    bool bOk = false;
    std::string text = ReadFile(path, bOk);
    if (!bOk)
        throw CRcError{includer, includeLine, "cannot read the included file " + path};
    m_dependencies.insert(path);
    // Each line is lexed on its own, so a define cannot continue on the next line, and
    // conditionals are not evaluated: defines in both branches of an #if are read, the later one
    // winning.
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::string trimmed = Trim(line);
        if (trimmed.rfind("#define", 0) != 0)
            continue;
        // The cut is skipped when the line has a quote, because "//" may then be part of a text,
        // as in "a//b".
        size_t comment = trimmed.find("//");
        if (comment != std::string::npos && trimmed.find('"') == std::string::npos)
            trimmed = Trim(trimmed.substr(0, comment));
        try
        {
            std::vector<CRcToken> tokens = CRcLexer::Tokenise(trimmed + "\n", path);
            // Lexing a single line loses its place in the header, so its real number is put back
            // for messages.
            for (CRcToken& token : tokens)
                token.line = number;
            // A bare "#define" gives two tokens, the directive and the end; a name makes at least
            // three.
            if (tokens.size() < 3 || tokens[1].kind != ERcToken::Name)
                continue;
            CCursor cursor;
            cursor.file = path;
            cursor.folder = FolderOf(path);
            cursor.tokens = tokens;
            cursor.pos = 2;
            // The search starts at 7, the length of "#define". A '(' directly after the name means
            // a macro with parameters, as in "F(x)"; in "F (1)" a blank comes first and (1) is the
            // value.
            size_t afterName = trimmed.find(tokens[1].text, 7) + tokens[1].text.size();
            if (afterName < trimmed.size() && trimmed[afterName] == '(')
                continue;  // a function-like macro
            CMacro macro{false, 1, {}};
            // An include guard's define lands here and is recorded as 1 like any other name
            // without a value.
            if (Peek(cursor).kind == ERcToken::End)
            {
                m_macros[tokens[1].text] = macro;
                continue;
            }
            if (Peek(cursor).kind == ERcToken::String)
            {
                macro.bText = true;
                macro.text = ParseText(cursor);
            }
            else
            {
                // A value that ParseNumber cannot read, such as one with an undefined name, fails
                // the header rather than being passed over.
                macro.value = ParseNumber(cursor, 0xFFFFFFFFu, "value");
            }
            if (Peek(cursor).kind != ERcToken::End)
                Fail(cursor, number, "unexpected text after the value of " + tokens[1].text);
            m_macros[tokens[1].text] = macro;
        }
        catch (const CRcError& error)
        {
            // Thrown again with the header's path and line, since an error raised while lexing the
            // single line does not know its number.
            throw CRcError{path, number, error.message};
        }
    }
}

// Serves both as a statement, where ParseScript stores the result in m_language, and as an
// optional clause, where it holds for one resource. Without the keyword it takes nothing and
// returns the current language.
uint16_t CRcCompiler::ParseLanguageClause(CCursor& c)
{
    if (!IsName(c, "LANGUAGE"))
        return m_language;
    Next(c);
    uint32_t primary = ParseNumber(c, 0xFFFF, "language");
    if (IsPunct(c, ","))
    {
        Next(c);
        uint32_t sub = ParseNumber(c, 0x3F, "sub-language");
        // The sub-language fills the upper 6 bits and the primary the lower 10: "LANGUAGE 9, 1"
        // gives 0x400 | 9 = 0x0409. With no comma the number is taken as the whole id.
        primary = (sub << 10) | (primary & 0x3FF);
    }
    return static_cast<uint16_t>(primary);
}

// STRINGTABLE [LANGUAGE l[, s]] { id [,] "text" ... }
void CRcCompiler::ParseStringTable(CCursor& c)
{
    Next(c);
    uint16_t language = ParseLanguageClause(c);
    Expect(c, "{");
    while (!IsPunct(c, "}"))
    {
        if (Peek(c).kind == ERcToken::End)
            Fail(c, Peek(c).line, "'}' expected to close the STRINGTABLE");
        int line = Peek(c).line;
        uint16_t id = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, "string id"));
        if (IsPunct(c, ","))
            Next(c);
        // Checked before ParseText so that the message can name the string id. count() comes
        // before [] because [] would add an undefined name to the table.
        if (Peek(c).kind != ERcToken::String && !(Peek(c).kind == ERcToken::Name && m_macros.count(Peek(c).text) &&
                                                  m_macros[Peek(c).text].bText))
            Fail(c, Peek(c).line, "text in quotes expected after string id " + std::to_string(id));
        std::u16string text = ParseText(c);
        // Finish writes the length in 16 bits, so a longer text would not fit its field.
        if (text.size() > 0xFFFF)
            Fail(c, line, "string " + std::to_string(id) + " is longer than 65535 characters");
        // Language is part of the key: one id may have a text in each language, but only one per
        // language over all scripts.
        auto key = std::make_pair(language, id);
        auto found = m_strings.find(key);
        if (found != m_strings.end())
            Fail(c, line, "string id " + std::to_string(id) + " is already defined at " + found->second.file + ":" +
                              std::to_string(found->second.line));
        m_strings[key] = CString{text, c.file, line};
    }
    Next(c);
}

// VERSIONINFO id [LANGUAGE l] { FILEVERSION a, b, c, d  PRODUCTVERSION a, b, c, d
//   FILEFLAGSMASK n  FILEFLAGS n  FILEOS n  FILETYPE n  FILESUBTYPE n
//   STRINGS "040904b0" { VALUE "Key", "text" ... }  TRANSLATION lang, codepage [, lang, codepage] }
void CRcCompiler::ParseVersionInfo(CCursor& c)
{
    int line = Next(c).line;
    // The flag is not reset between scripts, so the limit holds for the whole run.
    if (m_bHasVersion)
        Fail(c, line, "a module carries one VERSIONINFO");
    m_bHasVersion = true;
    CRcKey name = ParseKey(c, false);
    uint16_t language = ParseLanguageClause(c);
    CRcVersionInfo info;
    Expect(c, "{");
    while (!IsPunct(c, "}"))
    {
        // At the end of the file Next returns the End token, which is not a name, so a missing '}'
        // fails here instead of looping.
        const CRcToken token = Next(c);
        if (token.kind != ERcToken::Name)
            Fail(c, token.line, "a VERSIONINFO statement or '}' expected");
        // All four numbers are required; "1, 2" fails at the missing comma.
        auto readQuad = [&](uint16_t (&quad)[4]) {
            for (int i = 0; i < 4; ++i)
            {
                if (i)
                    Expect(c, ",");
                quad[i] = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, "version number"));
            }
        };
        if (token.text == "FILEVERSION")
            readQuad(info.fileVersion);
        else if (token.text == "PRODUCTVERSION")
            readQuad(info.productVersion);
        else if (token.text == "FILEFLAGSMASK")
            info.fileFlagsMask = ParseNumber(c, 0xFFFFFFFFu, "flags");
        else if (token.text == "FILEFLAGS")
            info.fileFlags = ParseNumber(c, 0xFFFFFFFFu, "flags");
        else if (token.text == "FILEOS")
            info.fileOS = ParseNumber(c, 0xFFFFFFFFu, "FILEOS");
        else if (token.text == "FILETYPE")
            info.fileType = ParseNumber(c, 0xFFFFFFFFu, "FILETYPE");
        else if (token.text == "FILESUBTYPE")
            info.fileSubtype = ParseNumber(c, 0xFFFFFFFFu, "FILESUBTYPE");
        else if (token.text == "TRANSLATION")
        {
            // Takes one pair a round and goes on while a comma follows: "1033, 1200, 0, 1200"
            // gives two translations. The comma between pairs is skipped at the top of the next
            // round.
            do
            {
                if (IsPunct(c, ","))
                    Next(c);
                uint16_t lang = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, "language"));
                Expect(c, ",");
                uint16_t codePage = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, "code page"));
                info.translations.emplace_back(lang, codePage);
            } while (IsPunct(c, ","));
        }
        else if (token.text == "STRINGS")
        {
            std::u16string block = ParseText(c);
            std::vector<std::pair<std::u16string, std::u16string>> values;
            Expect(c, "{");
            while (!IsPunct(c, "}"))
            {
                if (!IsName(c, "VALUE"))
                    Fail(c, Peek(c).line, "VALUE \"Key\", \"text\" or '}' expected");
                Next(c);
                std::u16string key = ParseText(c);
                Expect(c, ",");
                values.emplace_back(key, ParseText(c));
            }
            Next(c);
            info.stringBlocks.emplace_back(block, values);
        }
        else
        {
            Fail(c, token.line, "unknown VERSIONINFO statement " + token.text);
        }
    }
    Next(c);
    CRcResource resource;
    resource.type.id = 16;
    resource.name = name;
    resource.language = language;
    resource.data = BuildVersionRecord(info);
    resource.bVersion = true;
    // An empty record is how BuildVersionRecord reports that the size limit was passed.
    if (resource.data.empty())
        Fail(c, line, "the version record is larger than 65535 bytes");
    Add(std::move(resource), c, line);
}

// RESOURCE type name [LANGUAGE l] FILE "path"   or   RESOURCE type name [LANGUAGE l] { bytes }
// In braces, numbers are bytes (0..255) and texts are UTF-16 units without a NUL.
void CRcCompiler::ParseResource(CCursor& c, const CRcKey* pType)
{
    // With pType the type is fixed by the statement, as for RCDATA; with null it is read from the
    // script first.
    int line = Peek(c).line;
    CRcResource resource;
    resource.type = pType ? *pType : ParseKey(c, true);
    resource.name = ParseKey(c, false);
    resource.language = ParseLanguageClause(c);
    if (IsName(c, "FILE"))
    {
        Next(c);
        int fileLine = Peek(c).line;
        std::string name = Utf8(ParseText(c));
        std::string bytes = ReadIncludedFile(name, c, fileLine);
        resource.data.assign(bytes.begin(), bytes.end());
    }
    else
    {
        Expect(c, "{");
        while (!IsPunct(c, "}"))
        {
            if (Peek(c).kind == ERcToken::End)
                Fail(c, Peek(c).line, "'}' expected to close the resource data");
            // Commas are only separators here: they may be left out or repeated.
            if (IsPunct(c, ","))
            {
                Next(c);
                continue;
            }
            if (Peek(c).kind == ERcToken::String)
            {
                for (char16_t ch : ParseText(c))
                {
                    // Low byte first, so "A" becomes 41 00.
                    resource.data.push_back(static_cast<uint8_t>(ch & 0xFF));
                    resource.data.push_back(static_cast<uint8_t>(ch >> 8));
                }
                continue;
            }
            // Each number gives one byte, so a 16-bit 0x1234 has to be written 0x34, 0x12.
            resource.data.push_back(static_cast<uint8_t>(ParseNumber(c, 0xFF, "byte")));
        }
        Next(c);
    }
    // Type 6 is built by Finish and type 16 by ParseVersionInfo. Testing the id catches them
    // whether written as keyword, macro or number.
    if (resource.type.bNamed == false && (resource.type.id == 6 || resource.type.id == 16))
        Fail(c, line, "string tables and the version record have statements of their own");
    Add(std::move(resource), c, line);
}

// Stamps the resource with its place in the script and refuses a second one of the same type, name
// and language. The same name in another language is allowed.
void CRcCompiler::Add(CRcResource resource, const CCursor& c, int line)
{
    resource.file = c.file;
    resource.line = line;
    for (const CRcResource& other : m_resources)
    {
        if (other.type == resource.type && other.name == resource.name && other.language == resource.language)
            Fail(c, line, "resource defined twice (first at " + other.file + ":" + std::to_string(other.line) + ")");
    }
    m_resources.push_back(std::move(resource));
}

// Call it once all scripts are compiled, since the 16 strings of a block may come from different
// files. The result is false if any script had an error, but the blocks are built all the same.
bool CRcCompiler::Finish()
{
    // Blocks of 16 strings: block (id >> 4) + 1 holds ids (block - 1) * 16 .. + 15, each a
    // 16-bit length and its UTF-16 units; missing strings have length 0.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<const CString*>> blocks;
    for (const auto& entry : m_strings)
    {
        // Id 100 goes to block (100 >> 4) + 1 = 7, slot 100 & 15 = 4; block 7 holds ids 96 to 111.
        auto key = std::make_pair(entry.first.first, static_cast<uint16_t>((entry.first.second >> 4) + 1));
        auto& slots = blocks[key];
        slots.resize(16, nullptr);
        // Points into m_strings, which must therefore stay unchanged until the blocks are written
        // out.
        slots[entry.first.second & 15] = &entry.second;
    }
    for (const auto& block : blocks)
    {
        CRcResource resource;
        resource.type.id = 6;
        resource.name.id = block.first.second;
        resource.language = block.first.first;
        for (const CString* pString : block.second)
        {
            size_t length = pString ? pString->text.size() : 0;
            // "Hi" is written as 02 00 48 00 69 00, an empty slot as 00 00.
            resource.data.push_back(static_cast<uint8_t>(length & 0xFF));
            resource.data.push_back(static_cast<uint8_t>(length >> 8));
            if (pString)
            {
                for (char16_t ch : pString->text)
                {
                    resource.data.push_back(static_cast<uint8_t>(ch & 0xFF));
                    resource.data.push_back(static_cast<uint8_t>(ch >> 8));
                }
                // The block takes its source place from the first string present in it.
                if (resource.file.empty())
                {
                    resource.file = pString->file;
                    resource.line = pString->line;
                }
            }
        }
        // Goes in without Add: the map gives one block per language and number, and ParseResource
        // refuses type 6, so no duplicate can arise.
        m_resources.push_back(std::move(resource));
    }
    m_strings.clear();
    return m_errors.empty();
}

// Needs a token list that ends with End; Next does not step past that token, so the index stays
// valid.
const CRcToken& CRcCompiler::Peek(CCursor& c) const
{
    return c.tokens[c.pos];
}

// End is returned again on each further call, so a loop that waits for a closing brace has to fail
// on End itself.
const CRcToken& CRcCompiler::Next(CCursor& c)
{
    const CRcToken& token = c.tokens[c.pos];
    if (token.kind != ERcToken::End)
        ++c.pos;
    return token;
}

bool CRcCompiler::IsPunct(CCursor& c, const char* p) const
{
    return Peek(c).kind == ERcToken::Punct && Peek(c).text == p;
}

bool CRcCompiler::IsName(CCursor& c, const char* p) const
{
    return Peek(c).kind == ERcToken::Name && Peek(c).text == p;
}

void CRcCompiler::Expect(CCursor& c, const char* p)
{
    if (!IsPunct(c, p))
        Fail(c, Peek(c).line, std::string("'") + p + "' expected");
    Next(c);
}

// number := term ('|' term)*   term := Number | NAME (a #define'd number) | '(' number ')'
uint32_t CRcCompiler::ParseNumber(CCursor& c, uint32_t max, const char* what)
{
    int line = Peek(c).line;
    uint32_t value = ParseTerm(c);
    while (IsPunct(c, "|"))
    {
        Next(c);
        value |= ParseTerm(c);
    }
    // Negative numbers have wrapped by now: -1 is 4294967295 and passes only where max is
    // 0xFFFFFFFF.
    if (value > max)
        Fail(c, line, std::string(what) + " " + std::to_string(value) + " out of range (at most " + std::to_string(max) + ")");
    return value;
}

// Same grammar as ParseNumber but with no upper limit, so the caller gets the full 32 bits.
uint32_t CRcCompiler::ParseAnyNumber(CCursor& c)
{
    uint32_t value = ParseTerm(c);
    while (IsPunct(c, "|"))
    {
        Next(c);
        value |= ParseTerm(c);
    }
    return value;
}

uint32_t CRcCompiler::ParseTerm(CCursor& c)
{
    const CRcToken token = Next(c);
    if (token.kind == ERcToken::Number)
        return static_cast<uint32_t>(token.value);
    // The minus binds to one term and wraps in 32 bits: "-1 | 2" is 0xFFFFFFFF | 2, not -(1 | 2).
    if (token.kind == ERcToken::Punct && token.text == "-")
        return 0u - ParseTerm(c);
    if (token.kind == ERcToken::Punct && token.text == "(")
    {
        uint32_t value = ParseNumber(c, 0xFFFFFFFFu, "value");
        Expect(c, ")");
        return value;
    }
    if (token.kind == ERcToken::Name)
    {
        // Macros hold finished values, so one lookup is enough and a macro cannot refer to itself.
        auto found = m_macros.find(token.text);
        if (found == m_macros.end())
            Fail(c, token.line, "undefined name " + token.text);
        if (found->second.bText)
            Fail(c, token.line, token.text + " is a text, a number is expected");
        return found->second.value;
    }
    if (token.kind == ERcToken::End)
        Fail(c, token.line, "a number expected before the end of the file");
    Fail(c, token.line, "a number expected");
}

// text := ("text" | NAME (a #define'd text))+   adjacent parts are joined
std::u16string CRcCompiler::ParseText(CCursor& c)
{
    std::u16string text;
    // Kept apart from the text because "" is a valid text; an empty result alone would not show
    // whether anything was read.
    bool bAny = false;
    while (true)
    {
        const CRcToken& token = Peek(c);
        if (token.kind == ERcToken::String)
        {
            text += token.wide;
        }
        else if (token.kind == ERcToken::Name && m_macros.count(token.text) && m_macros[token.text].bText)
        {
            text += m_macros[token.text].text;
        }
        else
        {
            break;
        }
        Next(c);
        bAny = true;
    }
    if (!bAny)
        Fail(c, Peek(c).line, "text in quotes expected");
    return text;
}

// A type or a name: a number, a #define'd number, a type keyword (types only), or a name
// (in quotes, or a bare word that is not defined), kept in upper case.
CRcKey CRcCompiler::ParseKey(CCursor& c, bool bType)
{
    CRcKey key;
    const CRcToken& token = Peek(c);
    if (token.kind == ERcToken::String)
    {
        // Quotes always make a name: "5" in quotes is the name 5, not the id 5.
        key.bNamed = true;
        key.name = Upper(token.wide);
        Next(c);
        if (key.name.empty())
            Fail(c, token.line, "an empty name");
        return key;
    }
    if (token.kind == ERcToken::Name && bType)
    {
        // Keywords are matched before macros, so a #define of ICON does not change what the type
        // ICON means.
        for (const auto& type : kTypes)
        {
            if (token.text == type.first)
            {
                key.id = type.second;
                Next(c);
                return key;
            }
        }
    }
    // An id's #define must come before its use: until then the word is taken as a resource name,
    // without an error.
    if (token.kind == ERcToken::Name && !m_macros.count(token.text))
    {
        key.bNamed = true;
        for (char ch : token.text)
            key.name += static_cast<char16_t>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        Next(c);
        return key;
    }
    key.id = static_cast<uint16_t>(ParseNumber(c, 0xFFFF, bType ? "type" : "id"));
    // A numeric key thus lies in 1 to 65535.
    if (key.id == 0)
        Fail(c, token.line, "0 is not a valid id");
    return key;
}

// Always throws, and callers count on it: FindInclude and ParseTerm end in a call to it without
// returning a value.
void CRcCompiler::Fail(const CCursor& c, int line, const std::string& message) const
{
    throw CRcError{c.file, line, message};
}
