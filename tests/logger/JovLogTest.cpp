/*
 * Drives a log object directly, without the server, and checks return codes, item counts and the
 * exact bytes in the log file. A typical test opens the file, adds channels, starts, writes and
 * stops before it reads the file back. Direct mode leaves just the text written, while page mode
 * pads the last page with zeros until the log is closed. Open gives S_OK for a new file and
 * S_FALSE when an existing one is kept or the log is already open. The open mode in the registry
 * is shared by the tests, so SetUp resets it.
 */
#include "JovLog.h"

#include "Com.h"
#include "TestEnvironment.h"
#include "WinReg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>
#include <sstream>
#include <string>

namespace
{
    std::u16string Wide(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }

    std::string ReadFile(const std::string& path)
    {
        // Binary mode keeps \r\n and zero bytes as they are, which the size checks depend on. A
        // file that cannot be opened reads as empty.
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // The tests show three modes: 0 keeps an existing file and appends, 1 deletes it, 2 moves it
    // to a stamped backup name. An assertion that fails here leaves just this helper, not the
    // calling test.
    void SetOpenMode(DWORD dwMode)
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\Logging", 0,
                                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
        RegSetValueEx(hKey, u"LogFileOpenMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwMode), sizeof(dwMode));
        RegCloseKey(hKey);
    }

    class JovLogTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            SetOpenMode(0);
            ASSERT_EQ(S_OK, JovLog::Create(nullptr, IID_IJovLog, reinterpret_cast<void**>(&m_pLog)));
            // The counter runs on across tests, giving log1.log, log2.log and so on, so each test
            // in a run has a file of its own.
            static int s_nFile = 0;
            m_path = TestEnvironment::ScratchDir() + "/log" + std::to_string(++s_nFile) + ".log";
            m_name = Wide(m_path);
        }

        void TearDown() override
        {
            if (m_pLog)
                m_pLog->Release();
        }

        HRESULT Write(int hChan, int nLevel, const char16_t* pszText)
        {
            return m_pLog->OutputText(hChan, nLevel, const_cast<LPWSTR>(pszText));
        }

        IJovLog* m_pLog = nullptr;
        std::string m_path;
        std::u16string m_name;
    };
}

TEST_F(JovLogTest, ChannelsFollowTheFreeList)
{
    int hChan = -1;
    // A null name and "*" both stand for channel 0, so the second AddChannel finds the channel
    // made by the first.
    ASSERT_EQ(S_OK, m_pLog->AddChannel(nullptr, &hChan));
    EXPECT_EQ(0, hChan);
    ASSERT_EQ(S_OK, m_pLog->AddChannel(const_cast<LPWSTR>(u"*"), &hChan));
    EXPECT_EQ(0, hChan);
    LPWSTR pszName = nullptr;
    ASSERT_EQ(S_OK, m_pLog->GetChannelName(0, &pszName));
    EXPECT_EQ(std::u16string(u"*"), pszName);
    CoTaskMemFree(pszName);

    // Fills the table in order: channel 0 and 255 named ones make 256, so the next name finds no
    // free slot.
    for (int i = 1; i <= 255; ++i)
    {
        std::u16string name = Wide("chan" + std::to_string(i));
        ASSERT_EQ(S_OK, m_pLog->AddChannel(name.data(), &hChan));
        ASSERT_EQ(i, hChan);
    }
    EXPECT_EQ(E_OUTOFMEMORY, m_pLog->AddChannel(const_cast<LPWSTR>(u"one more"), &hChan));

    // An existing name (A to Z in either case) gives its handle and keeps its mask.
    ASSERT_EQ(S_OK, m_pLog->SetLoggingLevel(7, 5));
    ASSERT_EQ(S_OK, m_pLog->AddChannel(const_cast<LPWSTR>(u"CHAN7"), &hChan));
    EXPECT_EQ(7, hChan);
    int nLevel = 0;
    ASSERT_EQ(S_OK, m_pLog->GetLoggingLevel(7, &nLevel));
    EXPECT_EQ(5, nLevel);

    ASSERT_EQ(S_OK, m_pLog->RemoveChannel(7));
    EXPECT_EQ(S_FALSE, m_pLog->RemoveChannel(7));
    // Handle 7 is the single free slot, so the new name must get it, and with it a fresh mask of 0
    // instead of the old 5.
    ASSERT_EQ(S_OK, m_pLog->AddChannel(const_cast<LPWSTR>(u"new"), &hChan));
    EXPECT_EQ(7, hChan);
    ASSERT_EQ(S_OK, m_pLog->GetLoggingLevel(7, &nLevel));
    EXPECT_EQ(0, nLevel);

    // Valid handles run from 0 to 255; the two calls try the first value past each end.
    EXPECT_EQ(E_INVALIDARG, m_pLog->RemoveChannel(256));
    EXPECT_EQ(E_INVALIDARG, m_pLog->SetLoggingLevel(-1, 1));
    EXPECT_EQ(E_POINTER, m_pLog->AddChannel(nullptr, nullptr));
}

TEST_F(JovLogTest, LevelsDecideWhatIsWrittenAndCounted)
{
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT));
    int hChan = -1;
    ASSERT_EQ(S_OK, m_pLog->AddChannel(const_cast<LPWSTR>(u"Engine"), &hChan));
    ASSERT_EQ(S_OK, m_pLog->SetLoggingLevel(hChan, JOVLOG_LEVEL_ERROR | JOVLOG_LEVEL_WARNING));
    EXPECT_EQ(S_FALSE, Write(hChan, 1, u"stopped\r\n")) << "nothing is written before Start";
    ASSERT_EQ(S_OK, m_pLog->Start());

    EXPECT_EQ(S_OK, Write(hChan, 1, u"error\r\n"));
    // The mask is 1 | 2 = 3. Level 4 shares no bit with it and is dropped, while level 3 passes
    // with both bits.
    EXPECT_EQ(S_FALSE, Write(hChan, 4, u"trace\r\n"));
    EXPECT_EQ(S_OK, Write(hChan, 3, u"both\r\n"));
    EXPECT_EQ(S_FALSE, Write(hChan, 1, nullptr));

    // Channel 0's mask decides for every channel once it exists.
    int hDefault = -1;
    ASSERT_EQ(S_OK, m_pLog->AddChannel(nullptr, &hDefault));
    ASSERT_EQ(S_OK, m_pLog->SetLoggingLevel(0, 1));
    // The channel's own mask of 3 would allow level 2, but channel 0's mask of 1 now applies.
    EXPECT_EQ(S_FALSE, Write(hChan, 2, u"warning\r\n"));
    // A handle that was never added is judged by channel 0's mask too, and 1 & 1 passes.
    EXPECT_EQ(S_OK, Write(200, 1, u"never added\r\n"));
    EXPECT_EQ(S_OK, Write(0, 8, u"channel 0 writes any level\r\n"));

    int nCount = 0;
    ASSERT_EQ(S_OK, m_pLog->GetLoggedItemCount(1, &nCount));
    EXPECT_EQ(3, nCount);
    // Four texts were written but the total is 5, since an item counts once for each of its level
    // bits: three for bit 1, one for bit 2 from the level 3 text, and one for bit 8.
    ASSERT_EQ(S_OK, m_pLog->GetLoggedItemCount(15, &nCount));
    EXPECT_EQ(5, nCount);
    ASSERT_EQ(S_OK, m_pLog->Stop());
    EXPECT_EQ("error\r\nboth\r\nnever added\r\nchannel 0 writes any level\r\n", ReadFile(m_path));
}

TEST_F(JovLogTest, HexDumpWritesEachPieceAsOneItem)
{
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT));
    int hChan = -1;
    ASSERT_EQ(S_OK, m_pLog->AddChannel(nullptr, &hChan));
    ASSERT_EQ(S_OK, m_pLog->Start());
    BYTE bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(S_OK, m_pLog->OutputHexDump(0, 4, bytes, 5, 2, const_cast<LPWSTR>(u"> ")));
    int nCount = 0;
    ASSERT_EQ(S_OK, m_pLog->GetLoggedItemCount(4, &nCount));
    // Two bytes per line split five bytes into three lines: 3 prefixes, 5 bytes and 3 line ends
    // make 11 items.
    EXPECT_EQ(11, nCount);
    EXPECT_EQ(S_FALSE, m_pLog->OutputHexDump(0, 4, nullptr, 5, 2, nullptr));
    // A width of 0 puts all the bytes on one line, and a null prefix writes none.
    ASSERT_EQ(S_OK, m_pLog->OutputHexDump(0, 4, bytes, 3, 0, nullptr));
    m_pLog->Stop();
    EXPECT_EQ("> 01 02 \r\n> 03 04 \r\n> 05 \r\n01 02 03 \r\n", ReadFile(m_path));
}

TEST_F(JovLogTest, PageModeKeepsEveryByteAcrossReopens)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const size_t cbPage = info.dwPageSize;

    // Texts that end exactly on a page boundary, then a partial page.
    std::string line(63, 'x');
    // With the line end the text is 64 bytes, which divides the page size: a page of 4096 takes 64
    // writes and is filled with nothing over.
    line += "\n";
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), 0));
    int hChan = -1;
    m_pLog->AddChannel(nullptr, &hChan);
    m_pLog->Start();
    std::u16string wideLine = Wide(line);
    for (size_t written = 0; written < cbPage; written += line.size())
        ASSERT_EQ(S_OK, Write(0, 4, wideLine.c_str()));
    std::string onDisk = ReadFile(m_path);
    EXPECT_EQ(cbPage, onDisk.size()) << "each text is on disk when OutputText returns";
    m_pLog->Stop();
    EXPECT_EQ(cbPage, ReadFile(m_path).size());

    // Opened again and closed without output: the length stays.
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), 0));
    m_pLog->Start();
    m_pLog->Stop();
    EXPECT_EQ(cbPage, ReadFile(m_path).size());

    // Opened again: new text follows the old, and Close leaves no zero tail.
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), 0));
    m_pLog->Start();
    ASSERT_EQ(S_OK, Write(0, 4, u"tail\n"));
    EXPECT_EQ(2 * cbPage, ReadFile(m_path).size()) << "a partial page is written whole until Close";
    m_pLog->Stop();
    std::string content = ReadFile(m_path);
    // Close cuts the padding: with a 4096-byte page the file shrinks from 8192 bytes to 4096 + 5 =
    // 4101.
    ASSERT_EQ(cbPage + 5, content.size());
    EXPECT_EQ("tail\n", content.substr(cbPage));
    EXPECT_EQ(std::string::npos, content.find('\0'));

    // A partial last page is continued where its text ends.
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), 0));
    m_pLog->Start();
    // The file now ends inside a page, so the new text has to go in at offset 5 of that page
    // rather than at a new one.
    ASSERT_EQ(S_OK, Write(0, 4, u"more\n"));
    m_pLog->Stop();
    content = ReadFile(m_path);
    EXPECT_EQ("tail\nmore\n", content.substr(cbPage));
}

TEST_F(JovLogTest, AZeroTailLeftByACrashIsNotKept)
{
    // A log that was never closed leaves its last page padded with zeros.
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    {
        std::ofstream out(m_path, std::ios::binary);
        std::string page(info.dwPageSize, '\0');
        page.replace(0, 4, "old\n");
        out << page;
    }
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), 0));
    m_pLog->Start();
    // No channel was added, yet text for channel 0 is written. It must start at offset 4, where
    // the old text ends, not after the padding.
    Write(0, 4, u"new\n");
    m_pLog->Stop();
    EXPECT_EQ("old\nnew\n", ReadFile(m_path));
}

TEST_F(JovLogTest, HeaderAndSummaryFollowTheStateTable)
{
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT | JOVLOG_OPTION_HEADER | JOVLOG_OPTION_SUMMARY));
    int hChan = -1;
    m_pLog->AddChannel(nullptr, &hChan);
    m_pLog->Start();
    m_pLog->Pause();
    m_pLog->Start();
    Write(0, 1, u"oops\r\n");
    Write(0, 4, u"step\r\n");
    m_pLog->Stop();

    std::string content = ReadFile(m_path);
    std::string separator(73, '-');
    EXPECT_EQ(0u, content.find(separator + "\r\nLogFile: " + m_path + " "));
    EXPECT_EQ(content.find("LogFile:"), content.rfind("LogFile:")) << "one header";
    EXPECT_NE(std::string::npos, content.find("oops\r\nstep\r\nClosing log file\r\n"));
    EXPECT_NE(std::string::npos, content.find("1 errors logged\r\n1 traces logged\r\n"));
    // A level with no items gets no summary line.
    EXPECT_EQ(std::string::npos, content.find("warnings logged"));

    // Stop while paused writes no summary.
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT | JOVLOG_OPTION_SUMMARY));
    m_pLog->Start();
    m_pLog->Pause();
    m_pLog->Stop();
    std::string after = ReadFile(m_path);
    // The existing file is kept and no header was asked for, so any added byte would be the
    // summary's.
    EXPECT_EQ(content.size(), after.size());
}

TEST_F(JovLogTest, OpenModesAndRepeatedOpen)
{
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "old text\n";
    }
    SetOpenMode(2);
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT)) << "the old file was moved aside";
    EXPECT_EQ(S_FALSE, m_pLog->Open(const_cast<LPWSTR>(u"/elsewhere.log"), 0)) << "already open";
    LPWSTR pszName = nullptr;
    ASSERT_EQ(S_OK, m_pLog->GetFileName(&pszName));
    EXPECT_EQ(m_name, pszName);
    CoTaskMemFree(pszName);
    m_pLog->Close();

    WIN32_FIND_DATA found{};
    // Cuts the four characters of ".log" and puts the stamp between, so log7.log is looked for as
    // log7-*.log.
    std::u16string pattern = m_name.substr(0, m_name.size() - 4) + u"-*.log";
    HANDLE hFind = FindFirstFile(pattern.c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind);
    FindClose(hFind);
    std::u16string backup = found.cFileName;
    EXPECT_EQ(std::u16string::npos, backup.find(u"--"));
    // Counted from the end: 4 for ".log", 6 for hhmmss and 1 for the dash make 11.
    EXPECT_EQ(u"-", backup.substr(backup.size() - 11, 1)) << "stamp ends with -hhmmss";

    SetOpenMode(1);
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "to be deleted\n";
    }
    EXPECT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT));
    m_pLog->Close();
    EXPECT_EQ("", ReadFile(m_path));
    SetOpenMode(0);
}

TEST_F(JovLogTest, DirectModeAppendsToAKeptFile)
{
    {
        std::ofstream out(m_path, std::ios::binary);
        out << "kept\n";
    }
    ASSERT_EQ(S_FALSE, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT));
    m_pLog->Start();
    Write(0, 4, u"added\n");
    m_pLog->Stop();
    EXPECT_EQ("kept\nadded\n", ReadFile(m_path));
}

TEST_F(JovLogTest, AFileThatCannotBeOpenedFailsCleanly)
{
    std::u16string missing = Wide(TestEnvironment::ScratchDir() + "/no/such/folder/x.log");
    EXPECT_EQ(E_FAIL, m_pLog->Open(missing.data(), JOVLOG_OPTION_DIRECT));
    EXPECT_EQ(S_FALSE, m_pLog->IsOpen());
    // Start is called although Open failed; output must then be dropped with S_FALSE, not reported
    // as an error.
    m_pLog->Start();
    EXPECT_EQ(S_FALSE, Write(0, 4, u"lost\n"));
}

TEST_F(JovLogTest, SettingsRoundTripThroughTheRegistry)
{
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), JOVLOG_OPTION_DIRECT | JOVLOG_OPTION_HEADER));
    int hChan = -1;
    m_pLog->AddChannel(nullptr, &hChan);
    m_pLog->SetLoggingLevel(0, 3);
    m_pLog->AddChannel(const_cast<LPWSTR>(u"Audio"), &hChan);
    m_pLog->SetLoggingLevel(hChan, 12);
    ASSERT_EQ(S_OK, m_pLog->SaveSettings());
    m_pLog->Close();

    IJovLog* pOther = nullptr;
    ASSERT_EQ(S_OK, JovLog::Create(nullptr, IID_IJovLog, reinterpret_cast<void**>(&pOther)));
    ASSERT_EQ(S_FALSE, pOther->Open(m_name.data(), JOVLOG_OPTION_DIRECT)) << "the file exists";
    ASSERT_EQ(S_OK, pOther->LoadSettings());
    int hAudio = -1;
    ASSERT_EQ(S_OK, pOther->FindChannel(const_cast<LPWSTR>(u"audio"), &hAudio));
    int nLevel = 0;
    pOther->GetLoggingLevel(hAudio, &nLevel);
    EXPECT_EQ(12, nLevel);
    pOther->GetLoggingLevel(0, &nLevel);
    EXPECT_EQ(3, nLevel);
    pOther->Release();
}

TEST_F(JovLogTest, ThreadsNeverInterleaveInsideALine)
{
    ASSERT_EQ(S_OK, m_pLog->Open(m_name.data(), 0));
    int hChan = -1;
    m_pLog->AddChannel(nullptr, &hChan);
    m_pLog->Start();
    const int kThreads = 8;
    const int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Each thread writes lines that carry its own number, without locking on this side, so
        // keeping them whole is up to the log.
        threads.emplace_back([this, t] {
            std::u16string line = Wide("thread " + std::to_string(t) + " writes a whole line of text\n");
            for (int i = 0; i < kLines; ++i)
                Write(0, 4, line.c_str());
        });
    }
    for (auto& thread : threads)
        thread.join();
    m_pLog->Stop();

    std::istringstream lines(ReadFile(m_path));
    std::string line;
    int nLines = 0;
    while (std::getline(lines, line))
    {
        ++nLines;
        ASSERT_EQ(0u, line.find("thread ")) << line;
        ASSERT_NE(std::string::npos, line.find(" writes a whole line of text")) << line;
    }
    // The loop above finds broken lines; the total of 8 * 200 = 1600 finds lost or extra ones.
    EXPECT_EQ(kThreads * kLines, nLines);
}
