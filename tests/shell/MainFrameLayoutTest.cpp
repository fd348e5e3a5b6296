// The main window's layout chunk in the project file: every version's bytes, the placeholders
// older releases' readers expect, what a reload restores, and files of older releases (with
// the old bars' blocks, or stopping at an early version).

#include "CLegacyFxChainView.h"
#include "CLegacyTrackInspectorSplitter.h"
#include "CMainFrameLayout.h"
#include "CTabInspectorBar.h"
#include "CDockState.h"
#include "SysMetrics.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<BYTE>;

void Put(Bytes& to, const void* p, size_t cb)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    to.insert(to.end(), b, b + cb);
}

// Little-endian words, as the chunk stores them.
Bytes Words(std::initializer_list<DWORD> words)
{
    Bytes b;
    for (DWORD w : words)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<BYTE>(w >> (8 * i)));
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

void PutHeader(Bytes& to, ULONGLONG cbLength, WORD wClass, WORD wVersion)
{
    Put(to, &cbLength, 8);
    const DWORD dwTag = (static_cast<DWORD>(wClass) << 16) | wVersion;
    Put(to, &dwTag, 4);
}

// A persistent object's chunk: the outer header (tagged with the current version), then one
// sub-chunk per version in ascending order.
Bytes Chunk(WORD wClass, const std::vector<Bytes>& versions)
{
    Bytes inner;
    for (size_t v = 0; v < versions.size(); ++v)
    {
        PutHeader(inner, 12 + versions[v].size(), wClass, static_cast<WORD>(v));
        Put(inner, versions[v].data(), versions[v].size());
    }
    Bytes chunk;
    PutHeader(chunk, 12 + inner.size(), wClass, static_cast<WORD>(versions.size() - 1));
    Put(chunk, inner.data(), inner.size());
    return chunk;
}

Bytes Guid(const BYTE (&guid)[16])
{
    return Bytes(guid, guid + 16);
}

int Screen(int nIndex)
{
    return ::GetSystemMetrics(nIndex);
}

int Limited(int nValue, int nVirtual)
{
    return std::clamp(nValue, 0, std::max(nVirtual, 0));
}

// The placeholders as older releases' readers expect them.
Bytes PatternBinBar()
{
    const DWORD w = Limited(Screen(SM_CXSCREEN) / 5, Screen(SM_CXVIRTUALSCREEN));
    const DWORD h = Limited(Screen(SM_CYSCREEN), Screen(SM_CYVIRTUALSCREEN));
    return Chunk(0x601B, {Words({0}), Words({0}), Words({w, h, w, h})});
}

Bytes FxChainBlock()
{
    return Cat({Guid(CLegacyFxChainView::kGuid), Words({0, 0})});
}

Bytes TrackInspectorBar(const Bytes& splitterTail)
{
    const DWORD w3 = Screen(SM_CXSCREEN) / 3, h3 = Screen(SM_CYSCREEN) / 3;
    const DWORD w = Limited(w3, Screen(SM_CXVIRTUALSCREEN)), h = Limited(h3, Screen(SM_CYVIRTUALSCREEN));
    const Bytes v0 = Cat({Words({0}), Guid(CLegacyTrackInspectorSplitter::kGuid), Words({1, 0, 0, 0, 0, 0}), splitterTail});
    return Chunk(0x6015, {v0, Words({w, h, w, h}), Words({w3, h3, 0, 0, 0})});
}

Bytes PatternEditorBar(const Bytes& splitterSettings)
{
    return Chunk(0x6016, {Cat({Words({0}), splitterSettings}), Words({0, 0, 0, 0}), Words({0, 0})});
}

Bytes Double(double d)
{
    Bytes b;
    Put(b, &d, 8);
    return b;
}

// The tabbed bar's chunk for the sizes given (no tab strip).
Bytes TabBar(CSize vert, CSize horz, CSize floating, int nLastExpanded)
{
    return Chunk(0x6020, {Words({DWORD(vert.cx), DWORD(vert.cy), DWORD(horz.cx), DWORD(horz.cy)}),
                          Words({DWORD(floating.cx), DWORD(floating.cy)}), Words({DWORD(nLastExpanded)})});
}

// The layout chunk as a file stores it, without a dock state; versions past `wLast` left out.
Bytes LayoutChunk(const Bytes& version0, const Bytes& tabBar, WORD wLast = 8)
{
    std::vector<Bytes> versions = {version0,
                                   Cat({Double(2.5), Words({960, 48})}),
                                   PatternBinBar(),
                                   Words({0, 6, 0, 0, 0}),
                                   Words({12, 90}),
                                   tabBar,
                                   Words({0}),
                                   Words({1}),
                                   Words({210})};
    versions.resize(wLast + 1u);
    return Chunk(0x6014, versions);
}

Bytes Saved(CJovPersistObject& object)
{
    CTestMemStream stream;
    EXPECT_EQ(S_OK, object.Save(&stream, TRUE));
    return stream.Data();
}

HRESULT LoadFrom(CJovPersistObject& object, const Bytes& bytes, bool* pWhole = nullptr)
{
    CTestMemStream stream(bytes);
    const HRESULT hr = object.Load(&stream);
    if (pWhole)
        *pWhole = stream.Position() == bytes.size();
    return hr;
}
}  // namespace

TEST(MainFrameLayout, EveryVersionIsWrittenAsOlderReadersExpect)
{
    CTabInspectorBar bar;
    CMainFrameLayout layout(nullptr, bar.GetPersist());
    layout.SetZoom(2.5);
    layout.SetScroll(960, 48, 12);
    layout.SetBusRowHeight(90);
    layout.GetSnapper().SetGrid(6);
    layout.GetSnapper().SetSnapOn(FALSE);
    layout.SetGrooveColumnWidth(210);
    bar.SetDockedHeight(150);

    const Bytes tabBar = TabBar(bar.GetDockedVertSize(), bar.GetDockedHorzSize(), bar.GetFloatingSize(), bar.GetLastExpandedHeight());
    // Without a tab frame in the tabbed bar, version 0 holds only the (empty) dock state.
    EXPECT_EQ(LayoutChunk(Words({0}), tabBar), Saved(layout));
}

TEST(MainFrameLayout, AReloadRestoresTheValuesWithTheZoomAtFloatPrecision)
{
    CTabInspectorBar savedBar;
    CMainFrameLayout saved(nullptr, savedBar.GetPersist());
    saved.SetZoom(1.1);
    saved.SetScroll(5000, 321, 17);
    saved.SetBusRowHeight(120);
    saved.GetSnapper().SetGrid(2);
    saved.GetSnapper().SetSnapOn(FALSE);
    saved.SetGrooveColumnWidth(0);
    savedBar.SetDockedHeight(300);
    savedBar.ToggleCollapse();  // not docked: nothing changes
    const Bytes bytes = Saved(saved);

    CTabInspectorBar loadedBar;
    CMainFrameLayout loaded(nullptr, loadedBar.GetPersist());
    loaded.SetGrooveColumnWidth(99);
    bool bWhole = false;
    ASSERT_EQ(S_OK, LoadFrom(loaded, bytes, &bWhole));
    EXPECT_TRUE(bWhole);
    EXPECT_EQ(static_cast<double>(1.1f), loaded.GetZoom());
    EXPECT_NE(1.1, loaded.GetZoom());
    EXPECT_EQ(5000u, loaded.GetScrollX());
    EXPECT_EQ(321u, loaded.GetTrackScrollY());
    EXPECT_EQ(17u, loaded.GetBusScrollY());
    EXPECT_EQ(120u, loaded.GetBusRowHeight());
    EXPECT_EQ(2, loaded.GetSnapper().GetKind());
    EXPECT_FALSE(loaded.GetSnapper().IsSnapOn());
    EXPECT_EQ(0u, loaded.GetGrooveColumnWidth());
    EXPECT_FALSE(loaded.IsGrooveColumnShown());
    EXPECT_EQ(300, loadedBar.GetDockedHeight());
    EXPECT_EQ(savedBar.GetDockedVertSize(), loadedBar.GetDockedVertSize());
    EXPECT_EQ(savedBar.GetFloatingSize(), loadedBar.GetFloatingSize());
    EXPECT_EQ(savedBar.GetLastExpandedHeight(), loadedBar.GetLastExpandedHeight());
    // What was read is written back unchanged: the zoom was written at the precision it is
    // read with. Everything else read is written back unchanged too when the zoom is set again.
    EXPECT_EQ(bytes, Saved(loaded));
    loaded.SetZoom(1.1);
    EXPECT_EQ(bytes, Saved(loaded));
}

TEST(MainFrameLayout, TheTabbedBarsSizesAreLimitedToTheVirtualScreenWhenSaved)
{
    CTabInspectorBar bar;
    bar.SetDockedHeight(Screen(SM_CYVIRTUALSCREEN) + 500);
    const Bytes bytes = Saved(*bar.GetPersist());
    // Version 0's fourth word is the docked height.
    const size_t nHeight = 12 + 12 + 12;
    DWORD dwHeight = 0;
    ASSERT_GT(bytes.size(), nHeight + 4);
    std::memcpy(&dwHeight, bytes.data() + nHeight, 4);
    EXPECT_EQ(static_cast<DWORD>(Screen(SM_CYVIRTUALSCREEN)), dwHeight);
}

namespace
{
struct OldFileCase
{
    const char* name;
    Bytes version0;
};

void PrintTo(const OldFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainFrameLayoutOldFiles : public ::testing::TestWithParam<OldFileCase>
{
};
}  // namespace

// Files of releases whose tabbed bar hosted the tab frame carry the old pattern editor and
// track inspector bars after the dock state; whatever their blocks hold, the chunk reads whole
// and the values after them arrive.
TEST_P(MainFrameLayoutOldFiles, ReadWholeWithTheOldBarsBlocks)
{
    const Bytes tabBar = TabBar(CSize(400, 300), CSize(800, 180), CSize(500, 250), 220);
    CTabInspectorBar bar;
    CMainFrameLayout layout(nullptr, bar.GetPersist());
    bool bWhole = false;
    ASSERT_EQ(S_OK, LoadFrom(layout, LayoutChunk(GetParam().version0, tabBar), &bWhole));
    EXPECT_TRUE(bWhole);
    EXPECT_EQ(2.5, layout.GetZoom());
    EXPECT_EQ(960u, layout.GetScrollX());
    EXPECT_EQ(6, layout.GetSnapper().GetKind());
    EXPECT_FALSE(layout.GetSnapper().IsSnapOn());
    EXPECT_EQ(90u, layout.GetBusRowHeight());
    EXPECT_EQ(180, bar.GetDockedHeight());
    EXPECT_EQ(CSize(500, 250), bar.GetFloatingSize());
    EXPECT_EQ(220, bar.GetLastExpandedHeight());
    EXPECT_EQ(210u, layout.GetGrooveColumnWidth());
    EXPECT_TRUE(layout.IsGrooveColumnShown());
}

INSTANTIATE_TEST_SUITE_P(
    , MainFrameLayoutOldFiles,
    ::testing::Values(
        OldFileCase{"dock state bytes only", Words({4, 0xAABBCC})},
        OldFileCase{"old bars, effect chain block present",
                    Cat({Words({0}), PatternEditorBar({}), TrackInspectorBar(FxChainBlock())})},
        OldFileCase{"old bars, no effect chain block", Cat({Words({0}), PatternEditorBar({}), TrackInspectorBar({})})},
        OldFileCase{"old bars, a foreign block in place of the effect chain's",
                    Cat({Words({0}), PatternEditorBar({}), TrackInspectorBar(Bytes(24, 0x5A))})},
        OldFileCase{"old bars, the pattern editor splitter's settings",
                    Cat({Words({0}), PatternEditorBar(Words({7, 8, 9})), TrackInspectorBar(FxChainBlock())})}),
    [](const ::testing::TestParamInfo<OldFileCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(MainFrameLayout, AChunkEndingAtAnEarlyVersionLeavesTheGrooveColumnAsItWas)
{
    const Bytes tabBar = TabBar(CSize(400, 300), CSize(800, 180), CSize(500, 250), 220);
    CTabInspectorBar bar;
    CMainFrameLayout layout(nullptr, bar.GetPersist());
    layout.SetGrooveColumnWidth(150);
    ASSERT_EQ(S_OK, LoadFrom(layout, LayoutChunk(Words({0}), tabBar, 5)));
    EXPECT_EQ(150u, layout.GetGrooveColumnWidth());
    EXPECT_EQ(180, bar.GetDockedHeight());
    EXPECT_TRUE(CMainFrameLayout::WaitingDockState().m_arrBarInfo.empty());
}

TEST(MainFrameLayout, ADamagedVersionIsRefused)
{
    const Bytes tabBar = TabBar(CSize(400, 300), CSize(800, 180), CSize(500, 250), 220);
    // Version 1 cut short by a word, the outer lengths kept consistent.
    std::vector<Bytes> versions = {Words({0}), Cat({Double(2.5), Words({960})})};
    CMainFrameLayout layout(nullptr, nullptr);
    EXPECT_TRUE(FAILED(LoadFrom(layout, Chunk(0x6014, versions))));
    // A dock state longer than its version.
    CMainFrameLayout other(nullptr, nullptr);
    EXPECT_TRUE(FAILED(LoadFrom(other, Chunk(0x6014, {Words({64, 1})}))));
}

TEST(MainFrameLayout, WithoutTheTabbedBarItsChunkIsKeptAndWrittenBack)
{
    const Bytes tabBar = TabBar(CSize(400, 300), CSize(800, 180), CSize(500, 250), 220);
    const Bytes chunk = LayoutChunk(Words({0}), tabBar);
    CMainFrameLayout layout(nullptr, nullptr);
    ASSERT_EQ(S_OK, LoadFrom(layout, chunk));
    EXPECT_EQ(chunk, Saved(layout));
}

TEST(MainFrameLayout, TheTabStripsStateInTheTabbedBarsChunkIsKeptAndWrittenBack)
{
    const Bytes tabStrip = Chunk(0x6024, {Words({1}), Words({2, 3})});
    const Bytes chunk = Chunk(0x6020, {Words({400, 300, 800, 180}), Cat({Words({500, 250}), tabStrip}), Words({220})});
    CTabInspectorBar bar;
    bool bWhole = false;
    ASSERT_EQ(S_OK, LoadFrom(*bar.GetPersist(), chunk, &bWhole));
    EXPECT_TRUE(bWhole);
    EXPECT_EQ(CSize(800, 180), bar.GetDockedHorzSize());
    EXPECT_EQ(chunk, Saved(*bar.GetPersist()));
}
