// The groove grid's display test's project and its headless check. The writer
// (MORVANE_GROOVE_PROJECT) saves the data project (MORVANE_GROOVE_SOURCE: TwoMidiTracks.mvp,
// tracks "Bass" and "Keys") with what the test on the display needs to find and drag: the groove
// matrix's column shown, "Bass" with a cell in groove 0 and "Keys" one in groove 2, each of a
// pattern of its own whose colour (the cell's title bar) nothing else on the screen shows,
// nothing selected. The check (MORVANE_GROOVE_SAVED) opens the project the display test saved
// after dragging "Bass"'s cell to "Keys"'s row, groove 1, and Ctrl-dragging a copy of it back to
// "Bass"'s row, groove 0: "Bass" holds the copy in groove 0, "Keys" its own cell in groove 2 and
// the moved one (the same instance as before) in groove 1. Without the paths each is skipped.
#include "CArrangeSplitterWnd.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "DisplayProjectStartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace
{
    // The title bars' colours the display test looks for (RGB; the xwd tool reads them as
    // 0xRRGGBB).
    const COLORREF kBassColour = RGB(0xC8, 0x14, 0xB4);
    const COLORREF kKeysColour = RGB(0x14, 0xA0, 0xC8);

    class GrooveGridDisplayProject : public shelltest::DisplayProjectStartup
    {
    protected:
        // Groove → (pattern name, instance id) of the track's cells.
        static std::map<LONG, std::pair<std::string, DWORD>> CellsOf(CTrack* pTrack)
        {
            std::map<LONG, std::pair<std::string, DWORD>> cells;
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                CPattern* pPattern = cell.GetPattern();
                cells[cell.GetSlot()] = {pPattern ? HostPathFromWindows(pPattern->GetName()) : std::string(),
                                         cell.GetInstanceId()};
            });
            return cells;
        }
    };
}

TEST_F(GrooveGridDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_GROOVE_PROJECT");
    const char* pszSource = getenv("MORVANE_GROOVE_SOURCE");
    if (pszPath == nullptr || pszSource == nullptr)
        GTEST_SKIP() << "the display test names the data project and the project to write";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSource);
    ASSERT_NE(nullptr, pModel);
    const struct
    {
        LPCWSTR pszTrack;
        LPCWSTR pszPattern;
        LONG lGroove;
        COLORREF cr;
    } cells[] = {{u"Bass", u"Bass cell", 0, kBassColour}, {u"Keys", u"Keys cell", 2, kKeysColour}};
    for (const auto& c : cells)
    {
        CTrack* pTrack = TrackNamed(pModel, c.pszTrack);
        ASSERT_NE(nullptr, pTrack) << HostPathFromWindows(c.pszTrack);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        ASSERT_EQ(S_OK, pPattern->SetDuration(4 * pModel->GetTicksPerQuarter()));
        pPattern->SetName(CString(c.pszPattern));
        pPattern->SetColor(c.cr);
        CPatternInstanceGroove cell(pPattern);
        cell.SetSlot(c.lGroove);
        ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(cell, FALSE, nullptr));
    }
    pModel->SelectAllGrooveInstances(FALSE);
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    pFrame->GetArrangeSplitter()->ShowGrooveMatrix(TRUE);
    EXPECT_TRUE(m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));
    // The first cell's instance id, which the move keeps, for the check.
    std::ofstream(std::string(pszPath) + ".id") << TrackNamed(pModel, u"Bass")->GetGrooveInstanceInSlot(0)->GetInstanceId();
}

TEST_F(GrooveGridDisplayProject, Check)
{
    const char* pszSaved = getenv("MORVANE_GROOVE_SAVED");
    const char* pszId = getenv("MORVANE_GROOVE_MOVED_ID");
    if (pszSaved == nullptr || pszId == nullptr)
        GTEST_SKIP() << "the display test gives the saved project and the moved cell's id";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSaved);
    ASSERT_NE(nullptr, pModel);
    CTrack* pBass = TrackNamed(pModel, u"Bass");
    CTrack* pKeys = TrackNamed(pModel, u"Keys");
    ASSERT_NE(nullptr, pBass);
    ASSERT_NE(nullptr, pKeys);
    const DWORD dwMoved = static_cast<DWORD>(std::strtoul(pszId, nullptr, 10));
    const auto bass = CellsOf(pBass);
    const auto keys = CellsOf(pKeys);
    ASSERT_EQ(1u, bass.size()) << "the copy dragged back, alone on its row";
    ASSERT_EQ(1u, bass.count(0));
    EXPECT_EQ("Bass cell", bass.at(0).first);
    EXPECT_NE(dwMoved, bass.at(0).second) << "a copy, with an id of its own";
    ASSERT_EQ(2u, keys.size());
    ASSERT_EQ(1u, keys.count(1));
    ASSERT_EQ(1u, keys.count(2));
    EXPECT_EQ("Bass cell", keys.at(1).first) << "the moved cell, in groove 1";
    EXPECT_EQ(dwMoved, keys.at(1).second) << "moved, not copied";
    EXPECT_EQ("Keys cell", keys.at(2).first);
}
