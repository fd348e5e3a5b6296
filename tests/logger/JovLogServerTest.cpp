/*
 * Registers the log server library with a command-line tool, creates the server through COM for
 * each test, and checks what registration writes, how clients share logs and how unloading and
 * unregistering clean up. SetUpTestSuite records the class keys before registering, and the last
 * test compares that record with the keys left after unregistering. Each test takes its own server
 * reference in SetUp and gives it back in TearDown. The Zz test has to run after the others
 * because it removes the registration that they need.
 */
#include "JovLogInterfaces.h"

#include "BuildTreePath.h"
#include "Com.h"
#include "TestEnvironment.h"
#include "WinReg.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{
    int RunRegsvr(const std::string& arguments)
    {
        // The shell discards the tool's output, so the exit status is the whole result;
        // std::system gives 0 when the command succeeds.
        std::string command = std::string(MORVANE_REGSVR_PATH) + " " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::u16string WideServerText(const std::string& text)
    {
        // Each char becomes one UTF-16 unit with no decoding, which is right for ASCII paths.
        return std::u16string(text.begin(), text.end());
    }

    bool KeyExists(const char16_t* path)
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return false;
        RegCloseKey(hKey);
        return true;
    }

    std::u16string DefaultValue(const char16_t* path, const char16_t* name = nullptr)
    {
        HKEY hKey = nullptr;
        // A marker text instead of an empty string lets a failed comparison show that the key
        // itself could not be opened. A key that opens but lacks the value gives an empty string,
        // since the buffer starts zeroed.
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return u"<missing>";
        WCHAR szValue[512] = {};
        DWORD cb = sizeof(szValue);
        RegQueryValueEx(hKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(szValue), &cb);
        RegCloseKey(hKey);
        return szValue;
    }

    // Every key below a root, as "parent\\child" paths.
    void CollectKeys(HKEY hKey, const std::u16string& prefix, std::set<std::u16string>* pKeys)
    {
        for (DWORD i = 0;; ++i)
        {
            WCHAR szName[256];
            // The call overwrites this with the length of the name it returns, so it must be set
            // back to the full buffer size on each pass.
            DWORD cch = 256;
            if (RegEnumKeyEx(hKey, i, szName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            std::u16string path = prefix.empty() ? std::u16string(szName) : prefix + u"\\" + szName;
            pKeys->insert(path);
            HKEY hChild = nullptr;
            if (RegOpenKeyEx(hKey, szName, 0, KEY_READ, &hChild) == ERROR_SUCCESS)
            {
                CollectKeys(hChild, path, pKeys);
                RegCloseKey(hChild);
            }
        }
    }

    std::set<std::u16string> AllClassKeys()
    {
        std::set<std::u16string> keys;
        CollectKeys(HKEY_CLASSES_ROOT, u"", &keys);
        return keys;
    }

    // An advise sink that records shutdown calls. Release never deletes: the object belongs to the
    // test, whose own reference is the starting count of 1, so a count of 2 means that the server
    // holds one.
    class CAdviseCounter : public IJovLogClientAdvise
    {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IJovLogClientAdvise))
                return E_NOINTERFACE;
            *ppv = static_cast<IJovLogClientAdvise*>(this);
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override
        {
            return ++m_cRef;
        }
        ULONG Release() override
        {
            return --m_cRef;
        }
        HRESULT OnServerShutdown(DWORD dwStatus) override
        {
            m_nShutdowns++;
            m_dwLastStatus = dwStatus;
            return S_OK;
        }

        std::atomic<ULONG> m_cRef{1};
        std::atomic<int> m_nShutdowns{0};
        // Starts at a value other than the expected 0, so that reading 0 proves OnServerShutdown
        // stored it.
        DWORD m_dwLastStatus = 99;
    };

    // The server library is registered once for the whole suite and unregistered at its end.
    class JovLogServerTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The standing keys every system has, which no server ever removes.
            for (const char16_t* pszKey : {u"CLSID", u"TypeLib"})
            {
                HKEY hKey = nullptr;
                RegCreateKeyEx(HKEY_CLASSES_ROOT, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
                RegCloseKey(hKey);
            }
            // The order matters: taken before the standing keys exist, the record would lack them
            // and they would look left behind; taken after registration, it would contain the
            // server's own keys.
            s_keysBefore = AllClassKeys();
            ASSERT_EQ(0, RunRegsvr(MORVANE_JOVLOGGER_PATH));
            CoInitialize(nullptr);
        }

        static void TearDownTestSuite()
        {
            CoUninitialize();
        }

        void SetUp() override
        {
            ASSERT_EQ(S_OK, CoCreateInstance(CLSID_JovLogServer, nullptr, CLSCTX_INPROC_SERVER, IID_IJovLogServer,
                                             reinterpret_cast<void**>(&m_pServer)));
        }

        void TearDown() override
        {
            if (m_pServer)
                m_pServer->Release();
        }

        std::u16string LogPath(const char* name)
        {
            return WideServerText(TestEnvironment::ScratchDir() + "/" + name);
        }

        IJovLogServer* m_pServer = nullptr;
        static std::set<std::u16string> s_keysBefore;
    };

    std::set<std::u16string> JovLogServerTest::s_keysBefore;
}

TEST_F(JovLogServerTest, RegistrationWritesTheClassesProgIdsAndTypeLibrary)
{
    EXPECT_EQ(u"JovLogServer Class", DefaultValue(u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}"));
    EXPECT_EQ(u"Both",
              DefaultValue(u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}\\InprocServer32", u"ThreadingModel"));
    EXPECT_EQ(WindowsPathFromHost(MORVANE_JOVLOGGER_PATH),
              DefaultValue(u"CLSID\\{94862986-87FD-427B-9044-35189BBAB078}\\InprocServer32"));
    EXPECT_EQ(u"JovLogger.JovLog.1", DefaultValue(u"JovLogger.JovLog\\CurVer"));
    EXPECT_EQ(u"{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}", DefaultValue(u"JovLogger.JovLogServer.1\\CLSID"));
    EXPECT_EQ(u"JovLogger 1.0 Type Library", DefaultValue(u"TypeLib\\{B3F3CEF3-79EA-42C2-9180-FF6653220926}\\1.0"));

    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"JovLogger.JovLog", &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_JovLog, clsid));
}

TEST_F(JovLogServerTest, ServerIsOneObjectPerProcess)
{
    IJovLogServer* pOthers[2] = {};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
    {
        // Each thread writes its own array slot, and the main thread reads the slots after
        // joining, so no lock is needed.
        threads[i] = std::thread([&pOthers, i] {
            CoCreateInstance(CLSID_JovLogServer, nullptr, CLSCTX_ALL, IID_IJovLogServer,
                             reinterpret_cast<void**>(&pOthers[i]));
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(m_pServer, pOthers[0]);
    EXPECT_EQ(m_pServer, pOthers[1]);
    // Equal pointers still carry one reference per successful creation, so each is released
    // separately.
    for (IJovLogServer* pOther : pOthers)
    {
        if (pOther)
            pOther->Release();
    }

    // Any non-null outer asks for aggregation, so the server pointer serves. IUnknown is requested
    // because COM allows no other interface in an aggregated creation, which leaves the class's
    // own refusal as the cause of the error.
    IUnknown* pOuter = reinterpret_cast<IUnknown*>(m_pServer);
    IUnknown* pAggregated = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_JovLogServer, pOuter, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&pAggregated)));

    IUnknown* pMarshal = nullptr;
    ASSERT_EQ(S_OK, m_pServer->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&pMarshal)));
    pMarshal->Release();
}

TEST_F(JovLogServerTest, ClientsShareOneLogPerFile)
{
    std::u16string path = LogPath("shared.log");
    int hFirst = -1, hSecond = -1, hOther = -1;
    ASSERT_EQ(S_OK, m_pServer->OpenLog(path.data(), JOVLOG_OPTION_DIRECT, &hFirst));
    // S_FALSE reports that the log was already open. The second client gets the same handle, and
    // its OpenLog must be matched by a CloseLog of its own.
    ASSERT_EQ(S_FALSE, m_pServer->OpenLog(path.data(), 0, &hSecond));
    EXPECT_EQ(hFirst, hSecond);
    std::u16string otherPath = LogPath("other.log");
    ASSERT_EQ(S_OK, m_pServer->OpenLog(otherPath.data(), JOVLOG_OPTION_DIRECT, &hOther));
    EXPECT_NE(hFirst, hOther);

    IJovLog* pLog = nullptr;
    ASSERT_EQ(S_OK, m_pServer->get_Log(hFirst, &pLog));
    int hChan = -1;
    pLog->AddChannel(nullptr, &hChan);
    pLog->Start();
    EXPECT_EQ(S_OK, pLog->OutputText(0, 4, const_cast<LPWSTR>(u"from the first client\n")));

    ASSERT_EQ(S_OK, m_pServer->CloseLog(hFirst));
    EXPECT_EQ(S_OK, pLog->IsOpen()) << "one client still holds the log";
    ASSERT_EQ(S_OK, m_pServer->CloseLog(hSecond));
    EXPECT_EQ(S_FALSE, pLog->IsOpen()) << "the last CloseLog stops and closes it";
    EXPECT_EQ(S_FALSE, m_pServer->CloseLog(hSecond));
    pLog->Release();

    // Starts as a non-null dummy that is never dereferenced, so the null check below proves that
    // get_Log clears its output when it finds no log.
    IJovLog* pGone = reinterpret_cast<IJovLog*>(this);
    EXPECT_EQ(S_FALSE, m_pServer->get_Log(hFirst, &pGone));
    EXPECT_EQ(nullptr, pGone);

    // Handles are never given again.
    int hAgain = -1;
    // S_FALSE here has another cause: no client holds the log, but its file is still on disk.
    ASSERT_EQ(S_FALSE, m_pServer->OpenLog(path.data(), JOVLOG_OPTION_DIRECT, &hAgain));
    EXPECT_GT(hAgain, hOther);
    m_pServer->CloseLog(hAgain);
    m_pServer->CloseLog(hOther);

    std::ifstream in(std::string(path.begin(), path.end()));
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ("from the first client\n", content.str());

    EXPECT_EQ(E_POINTER, m_pServer->OpenLog(path.data(), 0, nullptr));
    std::u16string bad = LogPath("missing/folder/x.log");
    int hBad = -1;
    EXPECT_EQ(E_FAIL, m_pServer->OpenLog(bad.data(), 0, &hBad));
}

TEST_F(JovLogServerTest, AdviseTakesOneReferencePerClient)
{
    CAdviseCounter client;
    EXPECT_EQ(S_OK, m_pServer->Advise(&client));
    EXPECT_EQ(S_FALSE, m_pServer->Advise(&client));
    // One count is the test's own and one the server's; the repeated Advise added none.
    EXPECT_EQ(2u, client.m_cRef.load());
    EXPECT_EQ(S_OK, m_pServer->Unadvise(&client));
    EXPECT_EQ(S_FALSE, m_pServer->Unadvise(&client));
    EXPECT_EQ(1u, client.m_cRef.load());
    EXPECT_EQ(E_POINTER, m_pServer->Advise(nullptr));
}

// Runs last in the suite: unloads the module and unregisters it.
TEST_F(JovLogServerTest, ZzUnloadNotifiesClientsAndUnregisterRemovesOnlyItsKeys)
{
    // Static, so that the sink still exists if a failed assertion leaves the test while the server
    // holds it.
    static CAdviseCounter client;
    ASSERT_EQ(S_OK, m_pServer->Advise(&client));
    // The last outside reference has to go before CoFreeUnusedLibraries, which unloads only
    // modules that report no use. The null keeps TearDown from releasing again.
    m_pServer->Release();
    m_pServer = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_EQ(1, client.m_nShutdowns.load());
    EXPECT_EQ(0u, client.m_dwLastStatus);
    EXPECT_EQ(1u, client.m_cRef.load());

    ASSERT_EQ(0, RunRegsvr(std::string("/u ") + MORVANE_JOVLOGGER_PATH));
    EXPECT_FALSE(KeyExists(u"CLSID\\{1B587A81-B2D4-48FD-A6C2-74C37700F5B4}"));
    EXPECT_FALSE(KeyExists(u"JovLogger.JovLog"));
    // Comparing both ways catches keys the server leaves behind as well as keys it removes that
    // were there before.
    std::set<std::u16string> after = AllClassKeys();
    for (const std::u16string& key : after)
        EXPECT_TRUE(s_keysBefore.count(key)) << "left behind: " << std::string(key.begin(), key.end());
    for (const std::u16string& key : s_keysBefore)
        EXPECT_TRUE(after.count(key)) << "removed: " << std::string(key.begin(), key.end());

    IJovLogServer* pServer = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_JovLogServer, nullptr, CLSCTX_ALL, IID_IJovLogServer,
                                                    reinterpret_cast<void**>(&pServer)));
}
