// The pattern editor's keyboard column: the note names an instrument's list gives (partial,
// blank, overlong, unterminated); and, in the started program on the data project, the notes
// and velocities under the mouse, a drag from C4 to A3 selecting exactly those keys, the wheel,
// and the level scale's marks per channel count.

#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternKbdView.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "INivoNameList.h"
#include "ManualClock.h"
#include "PatternEditorOnDataProject.h"
#include "ShellTestApp.h"

#include "SkinColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// A note-name list of fixed 64-byte fields, indexed by note; a field may fill all 64 bytes
// without a terminating zero, as a careless instrument writes it.
class CFakeNoteNames final : public INivoNameList
{
public:
    explicit CFakeNoteNames(std::map<LONG, std::string> names) : m_names(std::move(names)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_INivoNameList)
        {
            *ppv = static_cast<INivoNameList*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT GetTitle(char* buffer, LONG length) override
    {
        if (length > 0)
            buffer[0] = 0;
        return S_OK;
    }
    HRESULT GetSize(LONG* pSize) override
    {
        *pSize = 128;
        return S_OK;
    }
    HRESULT GetName(LONG index, char* buffer, LONG length) override
    {
        if (index < 0 || index >= 128)
            return E_INVALIDARG;
        auto it = m_names.find(index);
        const std::string text = it == m_names.end() ? std::string() : it->second;
        if (text.size() >= static_cast<size_t>(length))
        {
            std::memcpy(buffer, text.data(), static_cast<size_t>(length));  // no zero
            return S_OK;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return S_OK;
    }

private:
    std::map<LONG, std::string> m_names;
};
}

TEST(PatternKbdNoteNames, PartialBlankLongAndUnterminatedNames)
{
    std::map<LONG, CString> names;
    // Some notes named: those names, the other rows empty.
    {
        CFakeNoteNames list({{36, "Kick"}, {38, "Snare"}});
        EXPECT_EQ(S_OK, CPatternKbdView::ReadNoteNames(&list, &names));
        EXPECT_EQ(CString(u"Kick"), names[36]);
        EXPECT_EQ(CString(u"Snare"), names[38]);
        EXPECT_TRUE(names[37].IsEmpty());
    }
    // Every note a single space, or nothing: the piano keyboard (an empty map).
    {
        std::map<LONG, std::string> blanks;
        for (LONG i = 0; i < 128; ++i)
            blanks[i] = " ";
        CFakeNoteNames spaces(blanks);
        EXPECT_EQ(S_FALSE, CPatternKbdView::ReadNoteNames(&spaces, &names));
        EXPECT_TRUE(names.empty());
        CFakeNoteNames none({});
        EXPECT_EQ(S_FALSE, CPatternKbdView::ReadNoteNames(&none, &names));
        EXPECT_TRUE(names.empty());
    }
    // A long name is shortened to 11 characters; a field of 64 bytes without a zero is read
    // to its end and no further.
    {
        CFakeNoteNames list({{40, "Electric Snare Rimshot"}, {42, std::string(64, 'H') + "overrun"}});
        EXPECT_EQ(S_OK, CPatternKbdView::ReadNoteNames(&list, &names));
        EXPECT_EQ(CPatternKbdView::kNameWidth, names[40].GetLength());
        EXPECT_EQ(CPatternKbdView::kNameWidth, names[42].GetLength());
        EXPECT_EQ(-1, names[42].Find(u'o'));
    }
}

namespace
{
class PatternKbdColumn : public shelltest::PatternEditorOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithEditor());
        m_pKeys = m_pSplitter->GetKbdView();
        ASSERT_NE(nullptr, m_pKeys);
        ASSERT_EQ(m_pSplitter, m_pKeys->GetEditorWindow());
    }

    // The client y of the middle of a key's row.
    int YOf(int nKey)
    {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        return rows.UnitsToPixels(127 - nKey - rows.GetTop()) + rows.UnitsToPixels(1) / 2;
    }
    void ShowKey(int nKey)
    {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        const int nCode = SB_THUMBTRACK;
        CRect rc;
        m_pKeys->GetClientRect(&rc);
        rows.OnScroll(&nCode, std::max(0, 127 - nKey - 4), rc.Height(), 128);
    }
    LRESULT Send(UINT nMsg, WPARAM wParam, int x, int y)
    {
        return ::SendMessage(m_pKeys->m_hWnd, nMsg, wParam, MAKELPARAM(x, y));
    }

    CPatternKbdView* m_pKeys = nullptr;
};
}

// The key and velocity under the mouse, the transpose bounds, and a drag from C4 down to A3
// that leaves exactly the notes A3 to C4 selected (a controller keeps its flag); the release ends
// the gesture.
TEST_F(PatternKbdColumn, KeysVelocitiesAndADragSelectingC4DownToA3)
{
    CPattern* pPattern = Activate();
    ASSERT_NE(nullptr, pPattern);
    pPattern->SelectAllEvents(FALSE);
    for (int nKey = 55; nKey <= 62; ++nKey)
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(100 * nKey);
        note.note.bKey = static_cast<BYTE>(nKey);
        note.note.bVelocity = 100;
        note.note.dwDuration = 120;
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    CNivoEvent cc(NIVO_CONTROLLER);
    cc.SetTime(0);
    cc.controller.bNumber = 7;
    cc.controller.bValue = 60;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(cc, FALSE, nullptr, FALSE, nullptr)));
    pPattern->SelectAllEvents(TRUE);

    ShowKey(60);
    CRect rc;
    m_pKeys->GetClientRect(&rc);
    struct Case
    {
        int x;
        int velocity;
    };
    for (const Case& c : {Case{0, 16}, Case{-20, 16}, Case{static_cast<int>(rc.right), 117}, Case{static_cast<int>(rc.right) + 30, 117}})
        EXPECT_EQ(c.velocity, m_pKeys->VelocityAtPoint(CPoint(c.x, 5))) << c.x;
    EXPECT_EQ(60, m_pKeys->NoteAtPoint(CPoint(5, YOf(60))));
    EXPECT_EQ(72, CPatternKbdView::TransposeNote(60, 12));
    EXPECT_EQ(127, CPatternKbdView::TransposeNote(120, 12));
    EXPECT_EQ(0, CPatternKbdView::TransposeNote(5, -12));

    const int x = rc.Width() / 2;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, YOf(60));
    EXPECT_EQ(60, m_pKeys->GetPressNote());
    for (int nKey = 59; nKey >= 57; --nKey)
        Send(WM_MOUSEMOVE, MK_LBUTTON, x, YOf(nKey));
    EXPECT_EQ(57, m_pKeys->GetCurrentNote());
    Send(WM_LBUTTONUP, 0, x, YOf(57));
    EXPECT_EQ(-1, m_pKeys->GetPressNote());
    EXPECT_EQ(-1, m_pKeys->GetCurrentNote());

    std::vector<int> selectedKeys;
    bool bControllerSelected = false;
    for (int i = 0; i < pPattern->GetEventCount(); ++i)
    {
        CNivoEvent e;
        pPattern->CopyEventAt(i, &e);
        if (e.IsNote() && e.IsSelected())
            selectedKeys.push_back(e.note.bKey);
        else if (!e.IsNote())
            bControllerSelected = e.IsSelected() != FALSE;
    }
    std::sort(selectedKeys.begin(), selectedKeys.end());
    EXPECT_EQ((std::vector<int>{57, 58, 59, 60}), selectedKeys);
    EXPECT_TRUE(bControllerSelected);
}

// The wheel over the column scrolls one row per notch (forward shows higher notes); elsewhere
// it is not taken; the main window routes the wheel to it.
TEST_F(PatternKbdColumn, TheWheelScrollsOneRowPerNotchInsideTheColumnOnly)
{
    ASSERT_NE(nullptr, Activate());
    ShowKey(60);
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    const int nTop = rows.GetTop();
    CRect rc;
    m_pKeys->GetWindowRect(&rc);
    EXPECT_EQ(1, m_pKeys->HandleMouseWheel(0, 2 * WHEEL_DELTA, rc.CenterPoint()));
    EXPECT_EQ(nTop - 2, rows.GetTop());
    EXPECT_EQ(1, m_pKeys->HandleMouseWheel(0, -WHEEL_DELTA, rc.CenterPoint()));
    EXPECT_EQ(nTop - 1, rows.GetTop());
    EXPECT_EQ(0, m_pKeys->HandleMouseWheel(0, WHEEL_DELTA, CPoint(rc.right + 50, rc.top + 5)));
    EXPECT_EQ(nTop - 1, rows.GetTop());
    // The main window offers the wheel to the column.
    EXPECT_EQ(static_cast<CWnd*>(m_pKeys), CMainFrame::GetMainFrame()->RouteMouseWheel(0, WHEEL_DELTA, rc.CenterPoint()));
    EXPECT_EQ(nTop - 2, rows.GetTop());
}

// The level marks per channel count: none for 0, one scale centred for mono, two for stereo
// and for more channels; E_POINTER for no vector.
TEST_F(PatternKbdColumn, TheLevelMarksPerChannelCount)
{
    EXPECT_EQ(E_POINTER, m_pKeys->GetLevelMarks(nullptr));
    CRect rc;
    m_pKeys->GetClientRect(&rc);
    const double h = rc.Height();
    auto marksOf = [&](int nChannels) {
        m_pKeys->LayoutLevelMarks(nChannels);
        std::vector<int> marks;
        EXPECT_EQ(S_OK, m_pKeys->GetLevelMarks(&marks));
        return marks;
    };
    auto scale = [&](double E, double M) {
        const int A = static_cast<int>(std::floor(0.5 * E + 0.5));
        const int Q = static_cast<int>(std::floor(0.25 * E + 0.5));
        const int m = static_cast<int>(std::floor(M + 0.5));
        return std::vector<int>{m - A, m - Q, m, m + Q, m + A};
    };
    EXPECT_EQ(std::vector<int>(10, -1), marksOf(0));
    std::vector<int> mono = scale(h / 2, h / 2);
    mono.resize(10, -1);
    EXPECT_EQ(mono, marksOf(1));
    std::vector<int> stereo = scale(h / 4, h / 4);
    const std::vector<int> second = scale(h / 4, 3 * h / 4);
    stereo.insert(stereo.end(), second.begin(), second.end());
    EXPECT_EQ(stereo, marksOf(2));
    EXPECT_EQ(stereo, marksOf(6));
}

// What the column paints for a MIDI pattern: black keys (skin colour 78), white keys (77) and
// the frame (108); and for an audio pattern the level scale's background (109).
TEST_F(PatternKbdColumn, ThePaintedKeysAndLevelScale)
{
    ASSERT_NE(nullptr, Activate());
    ShowKey(60);
    m_pKeys->Invalidate(FALSE);
    HeadlessPumpMessages();
    const HWND hWnd = m_pKeys->m_hWnd;
    EXPECT_EQ(GetSkinColor(78), HeadlessGetPixel(hWnd, 4, YOf(61)));
    CRect rc;
    m_pKeys->GetClientRect(&rc);
    EXPECT_EQ(GetSkinColor(77), HeadlessGetPixel(hWnd, rc.right - 3, YOf(62)));
    EXPECT_EQ(GetSkinColor(108), HeadlessGetPixel(hWnd, 0, YOf(62)));

    CPattern* pAudio = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pAudio, PATTERN_AUDIO));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pAudio->GetId(), nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
    m_pKeys->Invalidate(FALSE);
    HeadlessPumpMessages();
    EXPECT_EQ(GetSkinColor(109), HeadlessGetPixel(hWnd, rc.right / 2, rc.bottom / 2 + 3));
}

// The main window's tick repaints the keys only when the notes held at the track changed: a
// standing program's keyboard is not painted 20 times a second.
TEST_F(PatternKbdColumn, TheTickRepaintsTheKeysOnlyWhenTheHeldNotesChange)
{
    using namespace std::chrono_literals;
    ManualClock clock;
    ASSERT_NE(nullptr, Activate());
    ShowKey(60);
    m_pKeys->Invalidate(FALSE);
    HeadlessPumpMessages();
    const HWND hWnd = m_pKeys->m_hWnd;
    auto tick = [&] {
        clock.AdvanceBy(60ms);
        m_pDoc->UpdateAllViews(nullptr, 0x800, nullptr);
        return ::GetUpdateRect(hWnd, nullptr, FALSE) != FALSE;
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(tick()) << "tick " << i;

    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pTrack));
    ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
    pTrack->SetSelected(TRUE);
    ASSERT_TRUE(SUCCEEDED(pTrack->OnMidiInput(0x643C90, 0, 0)));
    std::map<DWORD, CNoteInfo> held;
    ASSERT_EQ(S_OK, pTrack->GetHeldNotes(&held));
    ASSERT_EQ(1u, held.size()) << "C4 held at the track";
    EXPECT_TRUE(tick()) << "a note held";
    HeadlessPumpMessages();
    EXPECT_FALSE(tick()) << "still the same note";
    ASSERT_TRUE(SUCCEEDED(pTrack->OnMidiInput(0x003C90, 0, 0)));
    EXPECT_TRUE(tick()) << "the note let go";
    HeadlessPumpMessages();
    EXPECT_FALSE(tick());
}
