/*
 * Runs the resource compiler on small scripts written to the scratch directory and checks what
 * comes out. The first two tests drive CRcCompiler in process: CompileFile reads a script and
 * leaves either one error or, after Finish, a list of resources. The last test runs the
 * command-line tool instead and judges it by exit status, error text and output file. Scripts
 * reach headers by bare name, so a header has to be written beside the script before compiling.
 */
#include "BuildTreePath.h"
#include "RcCompiler.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = TestEnvironment::ScratchDir() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the compiler can open the file at once.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
}

TEST(ResourceCompiler, DamagedScriptsNameFileAndLine)
{
    Write("bad.h", "#pragma once\n#define IDS_X 12abc\n");
    struct
    {
        const char* script;
        const char* expected;  // after "<file>:"
    } cases[] = {
        {"STRINGTABLE\n{\n    1 \"abc\n}\n", "3: error: string not closed"},
        {"\nMENUX 1\n", "2: error: a statement"},
        {"STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}\n", "3: error: string id 1 is already defined at"},
        {"STRINGTABLE {\n IDS_NOPE \"x\" }\n", "2: error: undefined name IDS_NOPE"},
        {"STRINGTABLE {\n 1 \"a\"\n", "3: error: '}' expected"},
        {"STRINGTABLE { 1 \"\\q\" }\n", "1: error: unknown escape"},
        {"STRINGTABLE { 70000 \"x\" }\n", "1: error: string id 70000 out of range"},
        {"STRINGTABLE { 1 }\n", "1: error: text in quotes expected"},
        {"#include \"nope.h\"\n", "1: error: included file not found: nope.h"},
        {"VERSIONINFO 1 { }\nVERSIONINFO 1 { }\n", "2: error: a module carries one VERSIONINFO"},
        {"VERSIONINFO 1 {\n FILEVERSION 1, 2, 3\n}\n", "3: error: ',' expected"},
        {"RCDATA 5 { 1 }\nRCDATA 5 { 2 }\n", "2: error: resource defined twice"},
    };
    for (const auto& c : cases)
    {
        // Each case overwrites the same file and gets a new compiler, so no error carries over.
        std::string path = Write("damaged.mvrc", c.script);
        CRcCompiler compiler;
        EXPECT_FALSE(compiler.CompileFile(path)) << c.script;
        // Exactly one error per script; the assertion also guards the index below.
        ASSERT_EQ(1u, compiler.Errors().size()) << c.script;
        EXPECT_EQ(0u, compiler.Errors()[0].find(path + ":" + c.expected)) << compiler.Errors()[0];
    }

    // A fault in an included header names the header.
    std::string path = Write("includer.mvrc", "#include \"bad.h\"\n");
    CRcCompiler compiler;
    EXPECT_FALSE(compiler.CompileFile(path));
    ASSERT_EQ(1u, compiler.Errors().size());
    EXPECT_EQ(0u, compiler.Errors()[0].find(TestEnvironment::ScratchDir() + "/bad.h:2: error: malformed number"))
        << compiler.Errors()[0];
}

TEST(ResourceCompiler, StringsGoInBlocksOfSixteen)
{
    Write("ids.h", "#pragma once\n#define IDS_A 1 // first\n#define IDS_B 0x11\n#define TEXT_B \"b\"\n");
    // The comma after an id is optional, and adjacent texts join: TEXT_B "c" gives "bc".
    std::string path = Write("strings.mvrc", "#include \"ids.h\"\nSTRINGTABLE\n{\n IDS_A, \"a\"\n IDS_B TEXT_B \"c\"\n}\n");
    CRcCompiler compiler;
    ASSERT_TRUE(compiler.CompileFile(path));
    ASSERT_TRUE(compiler.Finish());
    ASSERT_EQ(2u, compiler.Resources().size());
    const CRcResource& second = compiler.Resources()[1];
    EXPECT_EQ(6, second.type.id);
    // Id 0x11 is 17, and 17 / 16 + 1 = 2.
    EXPECT_EQ(2, second.name.id);  // ids 16..31
    EXPECT_EQ(0x0409, second.language);
    // Sixteen length words take 32 bytes and "bc" adds 4. Id 16 is an empty string in bytes 0 and
    // 1, so the length of id 17 sits at byte 2.
    std::vector<uint8_t> expected(36, 0);
    expected[2] = 2;
    expected[4] = 'b';
    expected[6] = 'c';
    EXPECT_EQ(expected, second.data);
}

TEST(ResourceCompiler, TheToolFailsTheBuildOnADamagedScript)
{
    std::string script = Write("tool.mvrc", "STRINGTABLE\n{\n    1 \"a\"\n    2 oops\n}\n");
    std::string output = TestEnvironment::ScratchDir() + "/tool.cpp";
    std::string errors = TestEnvironment::ScratchDir() + "/tool.err";
    // Planted beforehand so that the last check proves a failed run removes an existing output,
    // not merely that it writes none.
    std::ofstream(output) << "stale";
    std::string command = std::string(MORVANE_RC_PATH) + " -o " + output + " " + script + " 2> " + errors;
    int status = std::system(command.c_str());
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, ReadAll(errors).find(script + ":4: error: "));
    EXPECT_NE(0, access(output.c_str(), F_OK));
}
