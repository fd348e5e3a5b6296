/*
 * Tests the debug log client with a fake log, clock and message box in place of the real ones.
 * Calls on the single CDebugLog instance are formatted and reach the fake's OutputText, which
 * records them and counts errors; the flood guard reads that count back and may ask the user
 * whether to stop. The instance and the file-level variables outlive each test, so the fixture
 * sets the hooks up first and disconnects, mutes and unhooks afterwards. It ends by checking that
 * the fake's reference count is back at one.
 */
#include "CDebugLog.h"
#include "CoreUiHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A log that keeps what it is given.
class CFakeLog : public IJovLog
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // COM rules: a successful query hands out a counted reference, and a failed one leaves the
        // pointer null.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IJovLog))
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_cRef; }
    // This just counts and does not delete, since the fake is a member of the fixture and dies
    // with it.
    ULONG Release() override { return --m_cRef; }
    HRESULT GetFileName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT Open(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT Close() override { return S_OK; }
    HRESULT IsOpen() override { return S_OK; }
    HRESULT AddChannel(LPWSTR pszName, int* phChan) override
    {
        // The handle handed back is the index into m_channels, so a test can look the name up by
        // handle. A null name is recorded as "*".
        m_channels.push_back(pszName ? std::u16string(pszName) : u"*");
        *phChan = static_cast<int>(m_channels.size()) - 1;
        return S_OK;
    }
    HRESULT RemoveChannel(int) override { return S_OK; }
    HRESULT RemoveAllChannels() override { return S_OK; }
    // Levels are bits in a mask. S_FALSE is a success code too, so a caller has to compare with
    // S_OK; SUCCEEDED would accept both.
    HRESULT IsChannelActive(int, int nLevel) override { return (m_nActiveLevels & nLevel) ? S_OK : S_FALSE; }
    HRESULT SetLoggingLevel(int, int) override { return S_OK; }
    HRESULT GetLoggingLevel(int, int*) override { return E_NOTIMPL; }
    HRESULT GetChannelName(int, LPWSTR* ppName) override
    {
        // The percent sign shows whether the client ever uses the channel name as part of a format
        // string; it must come out unchanged.
        static const char16_t name[] = u"Core%";
        *ppName = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(name)));
        // The copy is made with CoTaskMemAlloc because under COM rules the caller frees a returned
        // string. sizeof includes the terminating null.
        memcpy(*ppName, name, sizeof(name));
        return S_OK;
    }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override
    {
        ++m_nStops;
        return S_OK;
    }
    HRESULT Pause() override { return S_OK; }
    HRESULT OutputText(int hChan, int nLevel, LPWSTR pszText) override
    {
        m_lines.push_back(std::u16string(pszText));
        m_levels.push_back(nLevel);
        m_channelsUsed.push_back(hChan);
        if (nLevel == JOVLOG_LEVEL_ERROR)
            ++m_nErrors;
        return S_OK;
    }
    HRESULT OutputHexDump(int, int, BYTE*, UINT, int, LPWSTR) override { return E_NOTIMPL; }
    HRESULT FindChannel(LPWSTR, int*) override { return E_NOTIMPL; }
    HRESULT LoadSettings() override { return S_OK; }
    HRESULT SaveSettings() override
    {
        ++m_nSaves;
        return S_OK;
    }
    // The filter argument is ignored: the answer is the running total of error lines, which a test
    // can also set directly.
    HRESULT GetLoggedItemCount(int, int* pnCount) override
    {
        *pnCount = m_nErrors;
        return S_OK;
    }

    ULONG m_cRef = 1;
    int m_nActiveLevels = 0xF;
    int m_nErrors = 0;
    int m_nStops = 0;
    int m_nSaves = 0;
    std::vector<std::u16string> m_channels;
    std::vector<std::u16string> m_lines;
    std::vector<int> m_levels;
    std::vector<int> m_channelsUsed;
};

DWORD s_dwNow = 0;
DWORD FakeTicks()
{
    return s_dwNow;
}

int s_nBoxes = 0;
// SetUp does not reset this, so a test that expects a box sets its own answer first.
int s_nAnswer = kIdCancel;
std::u16string s_lastCaption;
int CountingMessageBox(HWND, LPCWSTR, LPCWSTR pszCaption, UINT)
{
    ++s_nBoxes;
    s_lastCaption = pszCaption;
    return s_nAnswer;
}

class DebugLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreUiHooks hooks = {};
        hooks.pfnMessageBox = CountingMessageBox;
        SetCoreUiHooks(&hooks);
        CDebugLog::SetTickSource(FakeTicks);
        s_nBoxes = 0;
        s_dwNow = 100000;
    }
    void TearDown() override
    {
        // The client has to let go of the log before the reference count is checked below.
        DisconnectDebugLog();
        // Muted again because the instance is shared, and
        // FormattedOutputsFollowTheSwitchesAndChannels expects to start with outputs off.
        CDebugLog::Instance().SetOutputsOff(TRUE);
        CDebugLog::SetTickSource(nullptr);
        SetCoreUiHooks(nullptr);
        EXPECT_EQ(1u, m_log.m_cRef);  // every reference the client took was given back
    }
    CFakeLog m_log;
};
}  // namespace

TEST_F(DebugLogTest, WithoutALogEverythingIsSilent)
{
    EXPECT_EQ(0, ConnectDebugLog(u"Morvane"));
    EXPECT_EQ(nullptr, CDebugLog::GetLog());
    // An arbitrary value that must survive, showing that the output is not written without a log.
    int hChannel = 1234;
    EXPECT_EQ(0, LogAddChannel(CDebugLog::GetLog(), "ReferenceClock", &hChannel));
    EXPECT_EQ(1234, hChannel);
    EXPECT_EQ(0, LogPrintf(CDebugLog::GetLog(), 15, "%s %s\r\n", u"Morvane", u"2.0"));
    CDebugLog& log = CDebugLog::Instance();
    // Outputs are switched on so that the silence below comes from the missing log and not from
    // the switch.
    log.SetOutputsOff(FALSE);
    log.Assertion("x", "file.cpp", 1);
    log.Verify("x", "file.cpp", 2);
    log.Failed("x", "file.cpp", 3);
    log.Trace("%d", 5);
    EXPECT_EQ(0, log.CheckFlood());
    EXPECT_EQ(0, s_nBoxes);
    EXPECT_EQ(1, DisconnectDebugLog());

    // No logging server here: the connection fails and leaves the client without a log.
    EXPECT_TRUE(FAILED(log.ConnectServer(u"Morvane.log", 0)));
    EXPECT_FALSE(log.IsConnected());
}

TEST_F(DebugLogTest, FloodGuardAsksOnceAndCancelStopsTheLog)
{
    CDebugLog& log = CDebugLog::Instance();
    log.AttachLog(&m_log, 0);
    s_nAnswer = kIdCancel;
    // Six assertions within 1.5 s: the first check passes, the second (after 1000 ms) asks.
    for (int i = 0; i < 6; ++i)
    {
        s_dwNow = 100000 + static_cast<DWORD>(i) * 100;
        log.Assertion("pTrack != nullptr", "CTrack.cpp", 10 + i);
    }
    EXPECT_EQ(0, s_nBoxes);
    // 1200 ms after the first check a new one is due, and by now at least six errors have been
    // recorded.
    s_dwNow = 101200;
    log.Assertion("pTrack != nullptr", "CTrack.cpp", 20);
    EXPECT_EQ(1, s_nBoxes);
    EXPECT_EQ(u"Too many logged assertions", s_lastCaption);
    // Cancel has to reach the log itself as a Stop call.
    EXPECT_EQ(1, m_log.m_nStops);
    EXPECT_EQ(u"CTrack.cpp(10)['Core%']: Assertion 'pTrack != nullptr' failed.\r\n", m_log.m_lines[0]);
    EXPECT_EQ(JOVLOG_LEVEL_ERROR, m_log.m_levels[0]);

    // Within the next second nothing is asked again; a quiet second asks nothing either.
    s_dwNow = 101300;
    log.Assertion("x", "a.cpp", 1);
    // The total is well above six by now, but a single error has come since the question.
    s_dwNow = 103000;
    EXPECT_EQ(0, log.CheckFlood());
    EXPECT_EQ(1, s_nBoxes);
}

TEST_F(DebugLogTest, RetryKeepsLogging)
{
    CDebugLog& log = CDebugLog::Instance();
    log.AttachLog(&m_log, 0);
    s_nAnswer = kIdRetry;
    // The first check sets the starting point at zero errors. Six errors and 1001 ms later the
    // guard asks, and Retry gives 1 without stopping the log.
    log.CheckFlood();
    m_log.m_nErrors = 6;
    s_dwNow += 1001;
    EXPECT_EQ(1, log.CheckFlood());
    EXPECT_EQ(0, m_log.m_nStops);
}

TEST_F(DebugLogTest, FormattedOutputsFollowTheSwitchesAndChannels)
{
    CDebugLog& log = CDebugLog::Instance();
    log.AttachLog(&m_log, 3);
    log.Trace("value %d", 5);  // outputs are off from the start
    log.Failed("x", "f.cpp", 1);
    log.Verify("x", "f.cpp", 1);
    EXPECT_TRUE(m_log.m_lines.empty());

    log.SetOutputsOff(FALSE);
    log.Trace("value %d", 5);
    log.WarningW(u"wide %s", u"text");
    m_log.m_nActiveLevels = JOVLOG_LEVEL_ERROR;
    log.Fixme("not active");
    log.Failed("hr", "f.cpp", 7);
    ASSERT_EQ(3u, m_log.m_lines.size());
    EXPECT_EQ(u"TRACE[Core%]: value 5", m_log.m_lines[0]);
    EXPECT_EQ(3, m_log.m_channelsUsed[0]);
    EXPECT_EQ(u"WARNING[Core%]: wide text\r", m_log.m_lines[1]);
    EXPECT_EQ(u"f.cpp(7)['Core%']: 'hr' failed.\r\n", m_log.m_lines[2]);
    EXPECT_EQ(JOVLOG_LEVEL_WARNING, m_log.m_levels[2]);

    // The program's own lines: a channel, the product line at level 15, long text cut.
    m_log.m_nActiveLevels = 0xF;
    int hChannel = -1;
    EXPECT_EQ(S_OK, LogAddChannel(CDebugLog::GetLog(), "PatchTiming", &hChannel));
    EXPECT_EQ(u"PatchTiming", m_log.m_channels.at(static_cast<size_t>(hChannel)));
    // In these narrow format strings %s takes wide text; narrow text needs %hs, as in the long
    // line below.
    EXPECT_EQ(S_OK, LogPrintf(CDebugLog::GetLog(), 15, "%s %s\r\n", u"Morvane", u"2.0"));
    EXPECT_EQ(u"Morvane 2.0\r\n", m_log.m_lines.back());
    std::string longText(2000, 'y');
    LogReport(CDebugLog::GetLog(), 0, 2, "%hs", longText.c_str());
    // The 2000 characters are cut to 511.
    EXPECT_EQ(511u, m_log.m_lines.back().size());

    // The server going away: the log saves its settings and is let go.
    EXPECT_EQ(S_OK, log.OnServerShutdown(0));
    EXPECT_EQ(1, m_log.m_nSaves);
    EXPECT_EQ(nullptr, CDebugLog::GetLog());
    // A second notice succeeds but finds no log, so the settings are not saved again.
    EXPECT_EQ(S_OK, log.OnServerShutdown(0));
    EXPECT_EQ(1, m_log.m_nSaves);
}
