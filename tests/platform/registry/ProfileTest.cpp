/*
 * Tests the private profile (INI) functions by putting exact bytes into a file, calling the
 * functions on it and comparing either the text they return or the bytes they leave behind. The
 * fixture names a scratch file after the running test and keeps the path twice, narrow for the
 * streams and wide for the profile calls. The last test instead passes bare file names, which are
 * looked for in the configuration folder. Comparing whole files shows that an update left the
 * other lines alone.
 */
#include "WinReg.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
    // Makes one UTF-16 unit of each byte, which is a true conversion for ASCII text only.
    std::u16string Widen(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    class Profile : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_path = TestEnvironment::ScratchDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
            m_file = Widen(m_path);
        }

        // Binary mode keeps the line ends as given, and the temporary stream closes at the end of
        // the statement, so the bytes are in the file before the next call reads it.
        void Write(const std::string& bytes)
        {
            std::ofstream(m_path, std::ios::binary) << bytes;
        }

        std::string Read()
        {
            std::ifstream file(m_path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }

        // Takes the length from the answer rather than from the NUL. The fallback "<default>" lets
        // a missing key be told from an empty value.
        std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"<default>")
        {
            WCHAR buffer[128];
            DWORD n = GetPrivateProfileString(section, key, fallback, buffer, 128, m_file.c_str());
            return std::u16string(buffer, n);
        }

        std::string m_path;
        std::u16string m_file;
    };

    // A file as Windows Notepad leaves it: CRLF, Windows-1252, comments, blanks around '='.
    const char kWindowsFile[] =
        "; Morvane settings\r\n"
        "[Options]\r\n"
        "  BufferSize = 512 \r\n"
        "ProjectDir=C:\\Users\\Caf\xE9\\Projects\r\n"
        ";Disabled=1\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Empty=\r\n"
        "\r\n"
        "[ Devices ]\r\n"
        "Count=-3\r\n"
        "Name=Card\r\n";
}

TEST_F(Profile, AFileWrittenByWindowsReadsCorrectly)
{
    Write(kWindowsFile);
    // Names match without regard to case, blanks around names and values go, quotes come off but
    // keep the blanks inside, and a line starting with ';' is no key under either spelling.
    const struct
    {
        const char16_t* section;
        const char16_t* key;
        std::u16string expected;
    } cases[] = {
        {u"Options", u"BufferSize", u"512"},
        {u"options", u"buffersize", u"512"},
        {u"Options", u"ProjectDir", u"C:\\Users\\Caf\u00E9\\Projects"},
        {u"Options", u"Quoted", u"  spaced  "},
        {u"Options", u"Empty", u""},
        {u"Options", u"Disabled", u"<default>"},
        {u"Options", u";Disabled", u"<default>"},
        {u"Devices", u"Name", u"Card"},
        {u"Devices", u"BufferSize", u"<default>"},
        {u"Missing", u"Name", u"<default>"},
    };
    // Three characters of the key label a failure; every key in the table is longer.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Get(c.section, c.key)) << std::string(c.key, c.key + 3);

    EXPECT_EQ(512u, GetPrivateProfileInt(u"Options", u"BufferSize", 7, m_file.c_str()));
    // The -3 comes back as an unsigned 4294967293.
    EXPECT_EQ(static_cast<UINT>(-3), GetPrivateProfileInt(u"Devices", u"Count", 7, m_file.c_str()));
    // Text that is no number gives 0; the default 7 is for a missing key.
    EXPECT_EQ(0u, GetPrivateProfileInt(u"Devices", u"Name", 7, m_file.c_str()));
    EXPECT_EQ(7u, GetPrivateProfileInt(u"Devices", u"Nothing", 7, m_file.c_str()));
    // Trailing blanks are taken off the fallback as well.
    EXPECT_EQ(u"trail", Get(u"Missing", u"x", u"trail  "));
}

TEST_F(Profile, UpdatesKeepEveryOtherLineAndTheFileEncoding)
{
    Write(kWindowsFile);
    // The line is written anew with the caller's spelling and without the old blanks: "
    // BufferSize = 512 " becomes "buffersize=1024".
    ASSERT_TRUE(WritePrivateProfileString(u"OPTIONS", u"buffersize", u"1024", m_file.c_str()));
    // A new key goes after the section's last line with text, ahead of the blank line before the
    // next section.
    ASSERT_TRUE(WritePrivateProfileString(u"Options", u"NewKey", u"\u00E9", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(u"Devices", u"Name", nullptr, m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(u"Added", u"One", u"1", m_file.c_str()));
    EXPECT_EQ(std::string("; Morvane settings\r\n"
                          "[Options]\r\n"
                          "buffersize=1024\r\n"
                          "ProjectDir=C:\\Users\\Caf\xE9\\Projects\r\n"
                          ";Disabled=1\r\n"
                          "Quoted=\"  spaced  \"\r\n"
                          "Empty=\r\n"
                          "NewKey=\xE9\r\n"
                          "\r\n"
                          "[ Devices ]\r\n"
                          "Count=-3\r\n"
                          "[Added]\r\n"
                          "One=1\r\n"),
              Read());

    // A null key removes the section with its comment and blank lines; the comment above the first
    // header stays.
    ASSERT_TRUE(WritePrivateProfileString(u"Options", nullptr, nullptr, m_file.c_str()));
    EXPECT_EQ(std::string("; Morvane settings\r\n"
                          "[ Devices ]\r\n"
                          "Count=-3\r\n"
                          "[Added]\r\n"
                          "One=1\r\n"),
              Read());

    // A character outside Windows-1252 turns the file into UTF-8 as a whole.
    ASSERT_TRUE(WritePrivateProfileString(u"Added", u"Two", u"\u0416", m_file.c_str()));
    EXPECT_EQ(u"\u0416", Get(u"Added", u"Two"));
    EXPECT_NE(std::string::npos, Read().find("Two=\xD0\x96\r\n"));
}

TEST_F(Profile, FilesInOtherEncodingsReadAndKeepTheirForm)
{
    // UTF-8 with a byte-order mark, LF line ends.
    Write("\xEF\xBB\xBF[S]\nName=\xC3\xA9t\xC3\xA9\n");
    EXPECT_EQ(u"\u00E9t\u00E9", Get(u"S", u"Name"));
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"Other", u"x", m_file.c_str()));
    // The rewrite keeps the mark and the UTF-8 text but turns LF line ends into CRLF.
    EXPECT_EQ("\xEF\xBB\xBF[S]\r\nName=\xC3\xA9t\xC3\xA9\r\nOther=x\r\n", Read());

    // UTF-16LE with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[S]\r\nName=v\r\n"))
    {
        utf16 += c;
        // A zero high byte after each ASCII character gives UTF-16LE.
        utf16 += '\0';
    }
    Write(utf16);
    EXPECT_EQ(u"v", Get(u"S", u"Name"));
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"Name", u"w", m_file.c_str()));
    std::string expected = "\xFF\xFE";
    for (char c : std::string("[S]\r\nName=w\r\n"))
    {
        expected += c;
        expected += '\0';
    }
    EXPECT_EQ(expected, Read());
}

TEST_F(Profile, ListsAndSections)
{
    Write("[A]\r\nk1 = v1\r\n; note\r\nk2=v2\r\n[B]\r\n");
    WCHAR buffer[64];
    DWORD n = GetPrivateProfileSectionNames(buffer, 64, m_file.c_str());
    // The length 4 is passed because the list holds NULs; the NUL that closes the list is not
    // counted and is checked next.
    EXPECT_EQ(std::u16string(u"A\0B\0", 4), std::u16string(buffer, n));
    EXPECT_EQ(0, buffer[n]);
    n = GetPrivateProfileString(u"A", nullptr, nullptr, buffer, 64, m_file.c_str());
    EXPECT_EQ(std::u16string(u"k1\0k2\0", 6), std::u16string(buffer, n));
    n = GetPrivateProfileSection(u"A", buffer, 64, m_file.c_str());
    // The comment is left out and the blanks around '=' are gone: 5 + 1 + 5 + 1 = 12 units.
    EXPECT_EQ(std::u16string(u"k1=v1\0k2=v2\0", 12), std::u16string(buffer, n));

    // Cut lists end with two NULs and answer nSize - 2; cut strings answer nSize - 1.
    n = GetPrivateProfileSection(u"A", buffer, 5, m_file.c_str());
    // Size 5 leaves 5 - 2 = 3 characters, "k1=", and two NULs.
    EXPECT_EQ(3u, n);
    EXPECT_EQ(0, buffer[3]);
    EXPECT_EQ(0, buffer[4]);
    n = GetPrivateProfileString(u"A", u"k1", nullptr, buffer, 2, m_file.c_str());
    EXPECT_EQ(1u, n);
    EXPECT_EQ(std::u16string(u"v"), std::u16string(buffer));

    // Replaces all of the section, its comment too, and keeps its place before [B]; the new [C] is
    // added at the end.
    ASSERT_TRUE(WritePrivateProfileSection(u"A", u"x=1\0y=2\0", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileSection(u"C", u"z=3\0", m_file.c_str()));
    EXPECT_EQ("[A]\r\nx=1\r\ny=2\r\n[B]\r\n[C]\r\nz=3\r\n", Read());
}

TEST_F(Profile, ABareFileNameLivesInTheConfigurationFolderAndAbsentFilesAreNotMade)
{
    // Deleting a key in an absent file counts as success.
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"K", nullptr, u"NotMade.ini"));
    EXPECT_FALSE(std::ifstream(TestEnvironment::ConfigDir() + "/NotMade.ini").good());
    ASSERT_TRUE(WritePrivateProfileString(u"S", u"K", u"V", u"XMessageBox.ini"));
    EXPECT_TRUE(std::ifstream(TestEnvironment::ConfigDir() + "/XMessageBox.ini").good());
    WCHAR buffer[8];
    EXPECT_EQ(1u, GetPrivateProfileString(u"S", u"K", u"", buffer, 8, u"XMessageBox.ini"));
}
