#pragma once

// CRcCompiler: reads resource scripts (and the #define lines of the C headers they include)
// and turns them into a list of resources, each (type, id or name, language, bytes) with the
// bytes laid out as the Windows resource of that type. String tables are gathered over all
// scripts into blocks of 16; the version record is built from a VERSIONINFO block.
// A new resource type is one more statement parser here producing its bytes.
// Ownership: plain object, owns what it read. Threads: single-threaded build tool.

#include "RcError.h"
#include "RcLexer.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A resource type or name: a 16-bit number or an upper-case name.
struct CRcKey
{
    bool bNamed = false;
    uint16_t id = 0;
    std::u16string name;

    bool operator<(const CRcKey& other) const
    {
        if (bNamed != other.bNamed)
            return !bNamed;
        return bNamed ? name < other.name : id < other.id;
    }
    bool operator==(const CRcKey& other) const
    {
        return bNamed == other.bNamed && (bNamed ? name == other.name : id == other.id);
    }
};

struct CRcResource
{
    CRcKey type;
    CRcKey name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    bool bVersion = false;  // the module's version record
    std::string file;
    int line = 0;
};

class CRcCompiler
{
public:
    CRcCompiler();

    // Folders searched for #include after the including file's own folder.
    void AddIncludeFolder(const std::string& folder);

    // Compiles one script. Faults are collected (see Errors); false when there was one.
    bool CompileFile(const std::string& path);

    // Gathers the string tables and checks the whole set; false on a fault.
    bool Finish();

    const std::vector<CRcResource>& Resources() const
    {
        return m_resources;
    }
    const std::vector<std::string>& Errors() const
    {
        return m_errors;
    }
    // Every file read, for the build's dependency list.
    const std::set<std::string>& Dependencies() const
    {
        return m_dependencies;
    }

private:
    struct CMacro
    {
        bool bText = false;
        uint32_t value = 0;
        std::u16string text;
    };
    struct CString
    {
        std::u16string text;
        std::string file;
        int line = 0;
    };

    // Parser state of one script.
    struct CCursor
    {
        std::vector<CRcToken> tokens;
        size_t pos = 0;
        std::string file;
        std::string folder;
    };

    std::map<std::string, CMacro> m_macros;
    std::map<std::pair<uint16_t, uint16_t>, CString> m_strings;  // (language, id) -> text
    std::vector<CRcResource> m_resources;
    std::vector<std::string> m_errors;
    std::set<std::string> m_dependencies;
    std::vector<std::string> m_includeFolders;
    std::vector<std::string> m_includeStack;
    uint16_t m_language;
    bool m_bHasVersion = false;

    void ParseScript(const std::string& path, int includeLine, const std::string& includer);
    void ReadHeader(const std::string& path, const std::string& includer, int includeLine);
    std::string FindInclude(const std::string& name, const CCursor& cursor, int line);
    static std::string ReadFile(const std::string& path, bool& bOk);
    std::string ReadIncludedFile(const std::string& name, const CCursor& c, int line);

    // Statements.
    void ParseDirective(CCursor& c);
    void ParseStringTable(CCursor& c);
    void ParseVersionInfo(CCursor& c);
    void ParseResource(CCursor& c, const CRcKey* pType);
    uint16_t ParseLanguageClause(CCursor& c);

    // Statements of the window layer's resources (RcUi.cpp).
    struct CPicture;
    void AddUiBuiltins();
    bool ParseUiStatement(CCursor& c);
    void ParseMenu(CCursor& c);
    void ParseMenuItems(CCursor& c, std::vector<uint8_t>& out);
    void ParseDialog(CCursor& c, bool bEx);
    void ParseDialogControl(CCursor& c, bool bEx, std::vector<uint8_t>& out);
    void ParseAccelerators(CCursor& c);
    void ParseBitmap(CCursor& c);
    void ParseIconOrCursor(CCursor& c, bool bCursor);
    void ParseToolbar(CCursor& c);
    void ParsePicture(CCursor& c, CPicture& picture, bool bMask);
    int32_t ParseSigned(CCursor& c, int32_t min, int32_t max, const char* what);
    uint32_t ParseStyle(CCursor& c, uint32_t style);
    std::vector<uint8_t> ParseNameOrOrdinal(CCursor& c);
    uint16_t FreeImageId(uint16_t type) const;

    // Pieces.
    const CRcToken& Peek(CCursor& c) const;
    const CRcToken& Next(CCursor& c);
    bool IsPunct(CCursor& c, const char* p) const;
    bool IsName(CCursor& c, const char* p) const;
    void Expect(CCursor& c, const char* p);
    uint32_t ParseNumber(CCursor& c, uint32_t max, const char* what);
    // A number that may be negative (two's complement in 32 bits).
    uint32_t ParseAnyNumber(CCursor& c);
    uint32_t ParseTerm(CCursor& c);
    std::u16string ParseText(CCursor& c);
    CRcKey ParseKey(CCursor& c, bool bType);
    [[noreturn]] void Fail(const CCursor& c, int line, const std::string& message) const;
    void Add(CRcResource resource, const CCursor& c, int line);
};
