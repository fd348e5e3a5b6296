// The pattern editor's display test's project and its headless check. The writer
// (MORVANE_PATTERN_PROJECT) saves the data project (MORVANE_PATTERN_SOURCE: TwoMidiTracks.mvp)
// with "Bass"'s pattern one bar long, holding four notes of an eighth each and nothing
// selected, and shown in the pattern editor: the display test finds the notes by their fill,
// which gives a beat's width and a row's height at whatever zoom the editor shows. The check
// (MORVANE_PATTERN_SAVED) opens the project the display test saved after its gestures: the
// first note moved two rows up and one beat right, the second left where it was (its drag ended
// with Esc), and one note per sixteenth cell painted on key 70 from the second beat over four
// cells. Without the paths each is skipped.
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "DisplayProjectStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using Note = std::tuple<LONG, int, LONG>;  // start, key, duration

    // The four notes, by start: the display test tells them apart by their places.
    const Note kNotes[] = {{0, 64, 480}, {960, 60, 480}, {1920, 62, 480}, {2880, 57, 480}};

    class PatternEditorDisplayProject : public shelltest::DisplayProjectStartup
    {
    protected:
        static CPattern* BassPattern(CMidiDoc* pModel, LONG* plInstance = nullptr)
        {
            for (int i = 0; i < pModel->GetTrackCount(); ++i)
            {
                CTrack* pTrack = nullptr;
                if (pModel->GetTrackByIndex(i, &pTrack) != S_OK || !pTrack || CString(pTrack->GetName()) != u"Bass")
                    continue;
                CPatternInstance* pInstance = pTrack->GetTimelineInstance(0);
                if (!pInstance)
                    return nullptr;
                if (plInstance)
                    *plInstance = static_cast<LONG>(pInstance->GetInstanceId());
                return pInstance->GetPattern();
            }
            return nullptr;
        }

        static std::vector<Note> Notes(CPattern* pPattern)
        {
            std::vector<Note> out;
            for (const CNivoEvent& e : *pPattern)
                if (e.IsNote())
                {
                    const DWORD dwDuration = e.note.dwDuration;  // a copy: the event's fields are packed
                    out.emplace_back(e.GetTime(), e.note.bKey, static_cast<LONG>(dwDuration));
                }
            std::sort(out.begin(), out.end());
            return out;
        }
    };
}

TEST_F(PatternEditorDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_PATTERN_PROJECT");
    const char* pszSource = getenv("MORVANE_PATTERN_SOURCE");
    if (pszPath == nullptr || pszSource == nullptr)
        GTEST_SKIP() << "the display test names the data project and the project to write";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSource);
    ASSERT_NE(nullptr, pModel);
    LONG lInstance = -1;
    CPattern* pPattern = BassPattern(pModel, &lInstance);
    ASSERT_NE(nullptr, pPattern);
    for (int i = pPattern->GetEventCount() - 1; i >= 0; --i)
        ASSERT_TRUE(SUCCEEDED(pPattern->DeleteEvent(i, FALSE, nullptr)));
    for (const auto& [lStart, nKey, lDuration] : kNotes)
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(lStart);
        note.note.bKey = static_cast<BYTE>(nKey);
        note.note.bVelocity = 100;
        note.note.dwDuration = static_cast<DWORD>(lDuration);
        note.SetSelected(FALSE);
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    pModel->SetActivePatternInstanceNoUndo(lInstance);
    ASSERT_EQ(S_OK, pModel->SetActivePattern(pPattern->GetId(), nullptr));
    // The editor gets room for a few octaves of rows.
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    ASSERT_NE(nullptr, pFrame);
    ASSERT_NE(nullptr, pFrame->GetTabInspectorBar());
    pFrame->GetTabInspectorBar()->SetDockedHeight(480);
    pFrame->RecalcLayout();
    m_pApp->GetOpenDocument()->UpdateAllViews(nullptr, 0x40, nullptr);
    HeadlessPumpMessages();
    // A beat of a tenth of the grid's width, key 72 in the top row: the window's settings carry
    // both into the project.
    CPatternEditorView* pView = pFrame->GetPatternEditorView();
    ASSERT_NE(nullptr, pView);
    ASSERT_NE(nullptr, pView->GetSplitter());
    pView->GetSplitter()->GetHScrollMgr().SetZoom(0.1);
    pView->GetSplitter()->GetHScrollMgr().SetPosition(0);
    pView->GetSplitter()->GetVScrollMgr().SetTop(127 - 72);
    EXPECT_TRUE(m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));
}

TEST_F(PatternEditorDisplayProject, Check)
{
    const char* pszSaved = getenv("MORVANE_PATTERN_SAVED");
    if (pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the saved project";
    ASSERT_TRUE(Start(u""));
    CMidiDoc* pModel = Open(pszSaved);
    ASSERT_NE(nullptr, pModel);
    CPattern* pPattern = BassPattern(pModel);
    ASSERT_NE(nullptr, pPattern);
    const std::vector<Note> notes = Notes(pPattern);
    CPatternEditorView* pView = CMainFrame::GetMainFrame() ? CMainFrame::GetMainFrame()->GetPatternEditorView() : nullptr;
    ASSERT_NE(nullptr, pView);
    const LONG lLength = pView->GetDefaultNoteLength(960);
    std::vector<Note> kept;
    std::vector<Note> painted;
    for (const Note& n : notes)
        (std::get<1>(n) == 70 ? painted : kept).push_back(n);
    std::vector<Note> expected = {Note{960, 66, 480}, kNotes[1], kNotes[2], kNotes[3]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, kept) << "the first note moved two rows up and a beat right, the others where they were";
    const std::vector<Note> cells = {Note{960, 70, lLength}, Note{1200, 70, lLength}, Note{1440, 70, lLength},
                                     Note{1680, 70, lLength}};
    EXPECT_EQ(cells, painted) << "one note per cell painted on key 70";
}

