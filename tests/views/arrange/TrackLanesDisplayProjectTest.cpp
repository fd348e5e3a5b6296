// The track lanes' display test's project and its headless check. The writer
// (MORVANE_LANES_PROJECT) saves the data project (MORVANE_LANES_SOURCE: TwoMidiTracks.mvp,
// tracks "Bass" and "Keys") with what the test
// on the display needs to find and drag: "Bass"'s clip four bars long, "Keys"'s one bar, each
// pattern in a colour of its own that nothing else on the screen shows, nothing selected,
// snapping to the measure, zoomed so that a bar is about a tenth of the lanes' width. The check (MORVANE_LANES_SAVED) opens the project the display test
// saved after dragging "Bass"'s clip one lane down and one bar right and Ctrl-dragging a copy
// of it back: "Bass" holds the copy at the song's start, "Keys" its own clip and the moved one
// a bar in. Without the paths each is skipped.
#include "CInstanceChange.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeGrid.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "DisplayProjectStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // The fill colours the display test looks for (RGB; the xwd tool reads them as 0xRRGGBB).
    const COLORREF kBassColour = RGB(0xD2, 0x1E, 0x9B);
    const COLORREF kKeysColour = RGB(0x1E, 0xB4, 0x5A);

    struct Placed
    {
        LONG lStart;
        LONG lEnd;
        CString strPattern;
        bool operator==(const Placed& o) const { return lStart == o.lStart && lEnd == o.lEnd && strPattern == o.strPattern; }
    };

    void PrintTo(const Placed& p, std::ostream* os)
    {
        *os << "[" << p.lStart << ".." << p.lEnd << " " << HostPathFromWindows(p.strPattern) << "]";
    }

    class TrackLanesDisplayProject : public shelltest::DisplayProjectStartup
    {
    protected:
        static std::vector<Placed> ClipsOf(CTrack* pTrack)
        {
            std::vector<Placed> clips;
            for (const CPatternInstance& instance : *pTrack->GetTimeline())
                clips.push_back({instance.GetStart(), instance.GetEnd(), instance.GetPattern() ? instance.GetPattern()->GetName() : CString()});
            return clips;
        }
    };
}

TEST_F(TrackLanesDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_LANES_PROJECT");
    const char* pszSource = getenv("MORVANE_LANES_SOURCE");
    if (pszPath == nullptr || pszSource == nullptr)
        GTEST_SKIP() << "the display test names the data project and the project to write";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSource);
    ASSERT_NE(nullptr, pModel);
    const LONG lBar = 4 * pModel->GetTicksPerQuarter();
    const struct
    {
        LPCWSTR pszTrack;
        LONG lBars;
        COLORREF cr;
    } clips[] = {{u"Bass", 4, kBassColour}, {u"Keys", 1, kKeysColour}};
    for (const auto& c : clips)
    {
        CTrack* pTrack = TrackNamed(pModel, c.pszTrack);
        ASSERT_NE(nullptr, pTrack) << HostPathFromWindows(c.pszTrack);
        ASSERT_EQ(1u, pTrack->GetTimeline()->size());
        CPatternInstance& instance = (*pTrack->GetTimeline())[0];
        ASSERT_EQ(0, instance.GetStart());
        CInstanceChange change;
        change.end = c.lBars * lBar;
        ASSERT_TRUE(SUCCEEDED(pTrack->EditPatternInstance(static_cast<LONG>(instance.GetInstanceId()), change, FALSE, nullptr)));
        instance.GetPattern()->SetColor(c.cr);
    }
    pModel->SelectAllInstances(FALSE);
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    pFrame->GetSnapper().SetGrid(CTimeGrid::kMeasure);
    // A bar of about a tenth of the lanes' width: "Bass"'s clip and a bar beside it show whole.
    pFrame->GetHScrollMgr().SetZoom(0.1);
    EXPECT_TRUE(m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));
}

TEST_F(TrackLanesDisplayProject, Check)
{
    const char* pszSaved = getenv("MORVANE_LANES_SAVED");
    if (pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the saved project";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSaved);
    ASSERT_NE(nullptr, pModel);
    const LONG lBar = 4 * pModel->GetTicksPerQuarter();
    CTrack* pBass = TrackNamed(pModel, u"Bass");
    CTrack* pKeys = TrackNamed(pModel, u"Keys");
    ASSERT_NE(nullptr, pBass);
    ASSERT_NE(nullptr, pKeys);
    std::vector<Placed> keysClips = ClipsOf(pKeys);
    std::vector<Placed> bassClips = ClipsOf(pBass);
    ASSERT_EQ(1u, bassClips.size()) << "the copy dragged back, alone on its lane: " << ::testing::PrintToString(bassClips)
                                     << " beside " << ::testing::PrintToString(keysClips);
    const CString strBass = bassClips[0].strPattern;
    EXPECT_EQ((Placed{0, 4 * lBar, strBass}), bassClips[0]);
    ASSERT_EQ(2u, keysClips.size()) << ::testing::PrintToString(keysClips);
    std::sort(keysClips.begin(), keysClips.end(), [](const Placed& a, const Placed& b) { return a.lStart < b.lStart; });
    EXPECT_EQ(0, keysClips[0].lStart);
    EXPECT_EQ(lBar, keysClips[0].lEnd);
    EXPECT_NE(strBass, keysClips[0].strPattern);
    EXPECT_EQ((Placed{lBar, 5 * lBar, strBass}), keysClips[1]) << "the moved clip, one bar in";
}
