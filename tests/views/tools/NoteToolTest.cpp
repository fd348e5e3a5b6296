// The note tool against a scripted pattern view over a real pattern and the program's command
// history: one note per grid cell, the key changing inside a cell, erasing with the right
// button, the press on a note left to the selection tool, Esc, and the cells left of the press.

#include "CNivoEvent.h"
#include "CNoteTool.h"
#include "IPatternToolView.h"
#include "PatternToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One tick per pixel, rows of 20 pixels (row r is key 127 - r), a grid of 100 ticks, new notes
// 50 ticks long. The hit test finds the notes of the pattern.
class FakePatternView : public FakeToolView, public IPatternToolView
{
public:
    CPattern* pPattern = nullptr;
    std::vector<std::pair<int, int>> auditions;  // key, velocity

    HRESULT GetPattern(CPattern** ppPattern) override
    {
        *ppPattern = pPattern;
        return S_OK;
    }
    LONG GetSnapLength(LONG) override { return 100; }
    LONG SnapTick(LONG lTick, int) override { return std::max<LONG>(0, lTick) / 100 * 100; }
    LONG GetDefaultNoteLength(LONG) override { return 50; }
    HRESULT AuditionNote(int nKey, int nVelocity) override
    {
        auditions.emplace_back(nKey, nVelocity);
        return S_OK;
    }
    HRESULT EditRowNote(int, int, int) override { return 1; }
    int RowToKey(int y) override { return 127 - (y / kRowHeight + originYRows); }
    int HitTestEvent(int x, int y, int) override
    {
        const LONG t = x + originX;
        for (int i = 0; pPattern && i < pPattern->GetEventCount(); ++i)
        {
            const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
            if (e.IsNote() && e.note.bKey == RowToKey(y) && t >= e.GetTime() &&
                t <= e.GetTime() + static_cast<LONG>(static_cast<DWORD>(e.note.dwDuration)))
                return i;
        }
        return -1;
    }
    int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) override
    {
        pInfo->hit = HitTestEvent(x, y, nTolerance) >= 0 ? 1 : 0;
        return pInfo->hit;
    }
    LONG GetLaneParamKind() override { return 4; }
    LONG GetLaneParamType() override { return 128; }
    int Y(int nKey) const { return RowY(127 - nKey); }
};

using Note = std::tuple<LONG, int, LONG>;  // start, key, duration

class NoteToolTest : public PatternToolFixture<FakePatternView>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PatternToolFixture::SetUp());
        m_view.pPattern = m_pPattern;
        m_pTool = std::make_unique<CNoteTool>(s_pDoc, &m_view, &m_view);
        m_pTool->Enable(TRUE);
        m_view.AppendTool(m_pTool.get());
        m_view.originYRows = 60;  // keys 67 and below in view
    }

    void Put(LONG t, int nKey, LONG lDuration)
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(t);
        e.note.bKey = static_cast<BYTE>(nKey);
        e.note.dwDuration = static_cast<DWORD>(lDuration);
        ASSERT_TRUE(SUCCEEDED(m_view.pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }
    std::vector<Note> Notes()
    {
        std::vector<Note> out;
        for (int i = 0; i < m_view.pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            m_view.pPattern->CopyEventAt(i, &e);
            const DWORD dwDuration = e.note.dwDuration;
            out.emplace_back(e.GetTime(), e.note.bKey, static_cast<LONG>(dwDuration));
        }
        return out;
    }

    std::unique_ptr<CNoteTool> m_pTool;
};
}

// Each gesture on an empty pattern: the notes it leaves, and one command "Draw Notes" that undo
// takes back whole.
TEST_F(NoteToolTest, DrawingGesturesWriteOneNotePerCellAsOneCommand)
{
    struct Case
    {
        const char* name;
        std::vector<POINT> path;
        std::vector<Note> notes;
    };
    const int y60 = m_view.Y(60);
    const int y62 = m_view.Y(62);
    const Case cases[] = {
        {"a click writes the cell's note", {{130, y60}, {131, y60}}, {{100, 60, 50}}},
        {"a drag across cells writes one note per cell", {{130, y60}, {190, y60}, {250, y60}, {340, y60}},
         {{100, 60, 50}, {200, 60, 50}, {300, 60, 50}}},
        {"a key change inside a cell replaces the cell's note", {{130, y60}, {140, y60 - 10}, {150, y62}},
         {{100, 62, 50}}},
        {"cells left of the press start at tick 0 at the earliest", {{130, y60}, {60, y60}, {-250, y60}},
         {{0, 60, 50}, {100, 60, 50}}},
    };
    for (const Case& c : cases)
    {
        m_view.pPattern->Clear(FALSE, nullptr);
        const int nBefore = Commands();
        Gesture(false, c.path);
        EXPECT_EQ(c.notes, Notes()) << c.name;
        EXPECT_EQ(nBefore + 1, Commands()) << c.name;
        EXPECT_EQ(CString(u"Draw Notes"), LastCommand()) << c.name;
        EXPECT_EQ(nullptr, m_view.GetCapturingTool()) << c.name;
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo())) << c.name;
        EXPECT_TRUE(Notes().empty()) << c.name;
    }
}

TEST_F(NoteToolTest, AClickPreviewsTheKeyAndTheReleaseSilencesIt)
{
    Gesture(false, {{130, m_view.Y(60)}, {131, m_view.Y(60)}});
    ASSERT_FALSE(m_view.auditions.empty());
    EXPECT_EQ(std::make_pair(60, 100), m_view.auditions.front());
    EXPECT_EQ(std::make_pair(60, 0), m_view.auditions.back());
}

TEST_F(NoteToolTest, APressOnANoteIsLeftToTheSelectionTool)
{
    Put(100, 60, 50);
    EXPECT_EQ(0, Send(WM_LBUTTONDOWN, 0, 120, m_view.Y(60)));
    EXPECT_EQ(nullptr, m_view.GetCapturingTool());
    Send(WM_LBUTTONUP, 0, 120, m_view.Y(60));
    EXPECT_EQ((std::vector<Note>{{100, 60, 50}}), Notes());
    EXPECT_EQ(0, Commands());
}

// A right drag erases every note whose span holds the time under the pointer at its key, as
// one command "Erase Notes"; a note of another key stays.
TEST_F(NoteToolTest, ARightDragErasesTheNotesUnderThePointerAsOneCommand)
{
    Put(100, 60, 50);
    Put(200, 60, 100);
    Put(200, 61, 100);
    Put(400, 60, 50);
    Gesture(true, {{110, m_view.Y(60)}, {180, m_view.Y(60)}, {300, m_view.Y(60)}});
    EXPECT_EQ((std::vector<Note>{{200, 61, 100}, {400, 60, 50}}), Notes());
    EXPECT_EQ(1, Commands());
    EXPECT_EQ(CString(u"Erase Notes"), LastCommand());
    EXPECT_FALSE(m_pTool->IsEraseMode());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(4u, Notes().size());
}

TEST_F(NoteToolTest, ARightClickOnNothingLeavesNoCommand)
{
    Gesture(true, {{110, m_view.Y(60)}, {111, m_view.Y(60)}});
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(0, Commands());
}

TEST_F(NoteToolTest, CancelMidDragLeavesThePatternAsItWas)
{
    Put(500, 50, 50);
    Send(WM_LBUTTONDOWN, 0, 130, m_view.Y(60));
    Send(WM_MOUSEMOVE, 0, 190, m_view.Y(60));
    Send(WM_MOUSEMOVE, 0, 260, m_view.Y(60));
    ASSERT_EQ(3u, Notes().size());
    m_pTool->Cancel();
    EXPECT_EQ((std::vector<Note>{{500, 50, 50}}), Notes());
    EXPECT_EQ(0, Commands());
    EXPECT_EQ(nullptr, m_view.GetCapturingTool());
    EXPECT_EQ(CNoteTool::kIdle, m_pTool->GetState());
    // The release that follows the cancel does nothing more.
    Send(WM_LBUTTONUP, 0, 260, m_view.Y(60));
    EXPECT_EQ(1u, Notes().size());
    EXPECT_EQ(0, Commands());
}
