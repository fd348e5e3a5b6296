/*
 * Registers the log server, connects the debug log to it, writes one formatted line and one
 * assertion, then searches the resulting file for both.
 */
#include "BuildTreePath.h"
#include "CDebugLog.h"
#include "CoreTestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace CoreTestPaths;

TEST(LogServerConnection, LinesReachTheServersLogFile)
{
    // Created up front for the registration that follows; RegCreateKeyEx opens a key that already
    // exists.
    for (const char16_t* pszKey : {u"CLSID", u"TypeLib"})
    {
        HKEY hKey = nullptr;
        RegCreateKeyEx(HKEY_CLASSES_ROOT, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        RegCloseKey(hKey);
    }
    std::string command = std::string(MORVANE_REGSVR_PATH) + " " + MORVANE_JOVLOGGER_PATH + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    CoInitialize(nullptr);

    std::string host = FreshFolder("logs") + "/Morvane.log";
    CDebugLog& log = CDebugLog::Instance();
    ASSERT_EQ(S_OK, log.ConnectServer(Win(host), 0));
    EXPECT_TRUE(log.IsConnected());
    EXPECT_EQ(S_OK, LogPrintf(CDebugLog::GetLog(), 15, "%s %s\r\n", u"Morvane", u"2.0"));
    log.Assertion("pDoc != nullptr", "CMidiDoc.cpp", 42);
    EXPECT_EQ(1, DisconnectDebugLog());
    EXPECT_FALSE(log.IsConnected());
    CoUninitialize();

    // The file is read after disconnecting, and in binary mode so that no bytes are translated
    // before the filter below.
    std::ifstream file(host, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string text;
    for (char c : bytes.str())
        if (c != 0)
            text += c;  // the file may hold UTF-16 text
    EXPECT_NE(std::string::npos, text.find("Morvane 2.0")) << text;
    // The assertion's file and line are joined as file(line).
    EXPECT_NE(std::string::npos, text.find("CMidiDoc.cpp(42)")) << text;
}
