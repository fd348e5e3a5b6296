// The pattern editor's second strip in the started program on the data project: the snap grid
// and step-record size controls clicked with the mouse (their arrows, menus, the lock and the
// snap switch), checked in the editor window's snappers and the program's MIDI recorder; a
// note painted after a snap choice lands on the chosen grid, and a step recorded after a size
// choice takes the chosen length. The pattern controls' layout, names, gestures (one undo entry
// each) and painting; the first strip's lane selector's names and menu.

#include "CBitmapDropDownCtrl.h"
#include "CCommandHistory.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "AutomationParamMenu.h"
#include "CMainFrame.h"
#include "CMvEditControl.h"
#include "CPatternLaneSelector.h"
#include "ControllerNames.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CNWControl.h"
#include "CNWSpinner.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "CPatternEditorControlsSettings.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CRecorder.h"
#include "CTabInspectorBar.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "CTransport.h"
#include "MenuApi.h"
#include "PatternEditorOnDataProject.h"
#include "ShellTestApp.h"
#include "Headless.h"
#include "SyntheticInput.h"
#include "GrooveTestSupport.h"
#include "IGroovePatternClips.h"
#include "TestMemStream.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using V = CPSEQControlsView2;

CRecorder* Recorder()
{
    return GetTransport() ? dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder()) : nullptr;
}

// What a groove-clip pattern plays: its beats, transient setting, clip length (ticks x 65536)
// and slices (start and length in ticks).
struct LoopState
{
    LONG lBeats;
    LONG lTransient;
    LONGLONG llLength;
    std::vector<std::pair<LONG, LONG>> slices;
    bool operator==(const LoopState&) const = default;
};

void PrintTo(const LoopState& s, std::ostream* pOut)
{
    *pOut << "beats " << s.lBeats << ", transient " << s.lTransient << ", length " << s.llLength << ", slices";
    for (const auto& [lStart, lLength] : s.slices)
        *pOut << " " << lStart << "+" << lLength;
}
class PatternStrip2 : public shelltest::PatternEditorOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithEditor());
        m_pStrip = m_pSplitter->GetControlsView2();
        ASSERT_NE(nullptr, m_pStrip);
        m_pRecorder = Recorder();
        ASSERT_NE(nullptr, m_pRecorder);
    }

    CSnapper* Note() { return m_pSplitter->GetNoteSnapper(); }
    CSnapper* Groove() { return m_pSplitter->GetGrooveSnapper(Model()); }

    // The first track's pattern becomes the active one, as a double click on its clip does.
    CPattern* ActivateMidi()
    {
        CTrack* pTrack = nullptr;
        if (FAILED(Model()->GetTrackByIndex(0, &pTrack)) || !pTrack || !pTrack->GetTimelineInstance(0))
            return nullptr;
        CPatternInstance* pInstance = pTrack->GetTimelineInstance(0);
        Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
        Model()->SetActivePattern(pInstance->GetPatternId(), nullptr);
        return Shown();
    }
    CPattern* ActivateNew(LONG lType)
    {
        Model()->SetActivePatternInstanceNoUndo(-1);
        CPattern* pPattern = nullptr;
        if (Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, lType) != S_OK || !pPattern)
            return nullptr;
        pPattern->SetDuration(3840);
        // A groove-clip pattern keeps its settings in its clip.
        if (lType == PATTERN_GROOVE && !MakeClip(pPattern))
            return nullptr;
        Model()->SetActivePattern(pPattern->GetId(), nullptr);
        return Shown();
    }
    static bool MakeClip(CPattern* pPattern)
    {
        CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
        CGrooveClip* pClip = pManager ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
        if (!pClip && pManager)
            pManager->NewClip(static_cast<ULONG>(pPattern->GetId()), &pClip);
        return pClip != nullptr;
    }
    CPattern* Shown()
    {
        m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
        HeadlessPumpMessages();
        CPattern* pPattern = nullptr;
        Model()->GetActivePattern(&pPattern);
        return pPattern;
    }

    // A left click in the middle of the strip's control, as the mouse gives it.
    void Click(int nUserId)
    {
        CNWControl* pControl = m_pStrip->GetControl(nUserId);
        ASSERT_NE(nullptr, pControl);
        ASSERT_TRUE(pControl->IsVisible()) << nUserId;
        const CPoint pt = pControl->GetRect().CenterPoint();
        m_pStrip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    }
    // A menu control clicked and the item chosen (0 dismisses the menu).
    void Choose(int nUserId, UINT nItem)
    {
        HeadlessQueueMenuChoice(nItem);
        Click(nUserId);
    }
    // The strip at a width, where the editor window placed it.
    void Resize(int nWidth)
    {
        CRect rc;
        m_pStrip->GetWindowRect(&rc);
        m_pStrip->GetParent()->ScreenToClient(&rc);
        m_pStrip->MoveWindow(rc.left, rc.top, nWidth, 25);
        HeadlessPumpMessages();
    }
    // A drag of n steps, up or down, as the spinner reports it: one gesture.
    void Drag(int nUserId, int nSteps, double dStep)
    {
        CNWControl* p = m_pStrip->GetControl(nUserId);
        p->BeginEdit();
        for (int i = 0; i < nSteps; ++i)
        {
            p->SetValue(dStep, TRUE);
            p->SetValue(0.5, FALSE);
        }
        p->EndEdit();
        HeadlessPumpMessages();
    }
    // A new groove-clip pattern shown in the editor, its clip two seconds of mono audio at
    // 44.1 kHz (so that its slices follow the beats) of the beats given, up to 16 beats.
    CPattern* ActivateLoop(INT32 nBeats)
    {
        CPattern* pGroove = ActivateNew(PATTERN_GROOVE);
        if (!pGroove)
            return nullptr;
        CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
        pManager->ReleaseClip(static_cast<ULONG>(pGroove->GetId()));
        GrooveTest::ClipPtr source(GrooveTest::MakeClip(GetTransport()->GetGrooveClipHost(), 88200, 1, 44100,
                                                        [](INT32 i, int) { return (i % 100) / 100.0f; }, nBeats, 1));
        CGrooveClip* pClip = nullptr;
        if (pManager->DuplicateClip(u"loop", source.get(), static_cast<ULONG>(pGroove->GetId()), &pClip) != S_OK)
            return nullptr;
        pClip->SetMaxBeats(16);
        m_pStrip->RefreshControls();
        return pGroove;
    }
    BOOL Enabled(int nUserId) { return m_pStrip->GetControl(nUserId)->IsEnabled(); }
    CString Name(int nUserId) { return m_pStrip->GetControl(nUserId)->GetName(); }
    std::pair<int, int> Size() { return {static_cast<int>(m_pRecorder->GetStepSize()), static_cast<int>(m_pRecorder->GetStepModifier())}; }
    void SetSize(int nIndex, int nModifier)
    {
        m_pRecorder->SetStepSize(nIndex);
        m_pRecorder->SetStepModifier(nModifier);
        m_pStrip->RefreshControls();
    }

    CPSEQControlsView2* m_pStrip = nullptr;
    CRecorder* m_pRecorder = nullptr;
};

// The grid table's walks: the finer arrow goes from a measure to "1/128T" through every note
// value as dotted, plain, triplet (the dotted and triplet measures left out), the coarser arrow
// walks it back; the menu item and marks of each kind give the kind back, and so does the
// recorder step size the lock derives from it.
TEST(PatternStrip2Table, TheArrowWalksMenuItemsAndStepSizesAgreeWithEachOther)
{
    std::vector<LONG> walk{0};
    for (LONG k = V::FinerKind(0, FALSE); k >= 0 && walk.size() < 40; k = V::FinerKind(k, FALSE))
        walk.push_back(k);
    const std::vector<LONG> expected{0, 14, 1, 15, 17, 2, 3, 16, 4, 5, 18, 6, 7, 19, 8, 9, 20, 10, 11, 22, 21, 23};
    EXPECT_EQ(expected, walk);
    std::vector<LONG> back{23};
    for (LONG k = V::CoarserKind(23); k >= 0 && back.size() < 40; k = V::CoarserKind(k))
        back.push_back(k);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(expected, back);
    EXPECT_EQ(CTimeGrid::kSlice, V::FinerKind(23, TRUE));
    EXPECT_EQ(-1, V::FinerKind(CTimeGrid::kSlice, TRUE));
    EXPECT_EQ(23, V::CoarserKind(CTimeGrid::kSlice));
    for (LONG k : {12L, 13L})
    {
        EXPECT_EQ(0, V::FinerKind(k, FALSE));
        EXPECT_EQ(0, V::CoarserKind(k));
    }

    for (LONG k = 0; k < CTimeGrid::kKindCount; ++k)
    {
        SCOPED_TRACE(k);
        BOOL bDotted = FALSE;
        BOOL bTriplet = FALSE;
        const UINT nItem = V::SnapMenuItemOfKind(k, &bDotted, &bTriplet);
        const bool bMeasure = k == 0 || k == 12 || k == 13;
        EXPECT_EQ(bMeasure ? 0 : k, V::KindOfSnapMenuItem(nItem, bDotted, bTriplet));
        int nIndex = -1;
        int nModifier = -1;
        if (k == CTimeGrid::kSlice)
            EXPECT_FALSE(V::StepSizeOfKind(k, &nIndex, &nModifier));
        else
        {
            ASSERT_TRUE(V::StepSizeOfKind(k, &nIndex, &nModifier));
            EXPECT_EQ(bMeasure ? 0 : k, V::KindOfStepSize(nIndex, nModifier));
        }
    }
    EXPECT_EQ(12, V::KindOfStepSize(0, V::kModDotted));
    EXPECT_EQ(0, V::KindOfStepSize(8, V::kModPlain));
    EXPECT_EQ(5, V::KindOfSnapMenuItem(V::kCmdSnapEighth, TRUE, TRUE)) << "triplet wins";
    EXPECT_EQ(0, V::KindOfSnapMenuItem(12345, FALSE, FALSE));

    // The step-size arrows: up from a measure through each size dotted, plain, triplet to the
    // one-twenty-eighth triplet, and down the same way back.
    std::vector<std::pair<int, int>> up{{0, 0}};
    for (int i = 0, m = 0; V::StepSizeFiner(&i, &m) && up.size() < 40;)
        up.emplace_back(i, m);
    ASSERT_EQ(22u, up.size());
    EXPECT_EQ(std::make_pair(1, 1), up[1]);
    EXPECT_EQ(std::make_pair(7, 2), up.back());
    std::vector<std::pair<int, int>> down{{7, 2}};
    for (int i = 7, m = 2; V::StepSizeCoarser(&i, &m) && down.size() < 40;)
        down.emplace_back(i, m);
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
}
}

// The snap arrows clicked on a MIDI pattern and on a groove-clip pattern: each moves the grid one
// place (both snappers take it, snapping switched on), is greyed at its end, and the snap grid
// control names the grid.
TEST_F(PatternStrip2, TheSnapArrowsMoveTheGridAndStopAtItsEnds)
{
    ASSERT_NE(nullptr, ActivateMidi());
    struct Case
    {
        LONG lFrom;
        int nArrow;
        LONG lTo;
        const char16_t* pszName;
    };
    const Case cases[] = {
        {2, V::kSnapFiner, 3, u"1/4T"},  {3, V::kSnapFiner, 16, u"1/8D"},   {16, V::kSnapFiner, 4, u"1/8"},
        {14, V::kSnapCoarser, 0, u"Meas"}, {22, V::kSnapFiner, 21, u"1/128"}, {13, V::kSnapFiner, 0, u"Meas"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lFrom);
        Note()->SetGrid(c.lFrom);
        Note()->SetSnapOn(FALSE);
        Groove()->SetSnapOn(FALSE);
        m_pStrip->RefreshControls();
        Click(c.nArrow);
        EXPECT_EQ(c.lTo, Note()->GetKind());
        EXPECT_EQ(c.lTo, Groove()->GetKind());
        EXPECT_TRUE(Note()->IsSnapOn());
        EXPECT_TRUE(Groove()->IsSnapOn());
        EXPECT_EQ(CString(c.pszName), Name(V::kSnapGrid));
    }
    Note()->SetGrid(0);
    m_pStrip->RefreshControls();
    EXPECT_FALSE(Enabled(V::kSnapCoarser));
    Note()->SetGrid(23);
    m_pStrip->RefreshControls();
    EXPECT_FALSE(Enabled(V::kSnapFiner));
    EXPECT_TRUE(Enabled(V::kSnapCoarser));

    // A groove-clip pattern goes on from "1/128T" to its slices, and back.
    ASSERT_NE(nullptr, ActivateNew(PATTERN_GROOVE));
    Groove()->SetGrid(23);
    m_pStrip->RefreshControls();
    ASSERT_TRUE(Enabled(V::kSnapFiner));
    Click(V::kSnapFiner);
    EXPECT_EQ(CTimeGrid::kSlice, Groove()->GetKind());
    EXPECT_EQ(0, Note()->GetKind());
    EXPECT_EQ(CString(u"Slice"), Name(V::kSnapGrid));
    EXPECT_FALSE(Enabled(V::kSnapFiner));
    Click(V::kSnapCoarser);
    EXPECT_EQ(23, Groove()->GetKind());
    EXPECT_EQ(23, Note()->GetKind());
}

// The step-size arrows and the lock: up from a measure gives "1/2D", down from there a measure;
// the ends are greyed; while the lock is on the note snapper follows the size (the groove
// snapper keeps its grid) and a grid chosen with the snap arrows sets the size; off, neither
// follows the other.
TEST_F(PatternStrip2, TheStepSizeArrowsAndTheLockBothWays)
{
    ASSERT_NE(nullptr, ActivateMidi());
    ASSERT_TRUE(m_pStrip->IsLocked()) << "the lock is on at start";
    EXPECT_EQ(V::KindOfStepSize(Size().first, Size().second), Note()->GetKind()) << "the note snapper starts at the step size";
    Groove()->SetGrid(8);
    SetSize(0, 0);
    EXPECT_FALSE(Enabled(V::kStepSizeDown));
    Click(V::kStepSizeUp);
    EXPECT_EQ(std::make_pair(1, 1), Size());
    EXPECT_EQ(CString(u"1/2D"), Name(V::kStepSize));
    EXPECT_EQ(14, Note()->GetKind());
    EXPECT_EQ(CString(u"1/2D"), Name(V::kSnapGrid));
    Click(V::kStepSizeDown);
    EXPECT_EQ(std::make_pair(0, 0), Size());
    EXPECT_EQ(CString(u"Meas"), Name(V::kStepSize));
    EXPECT_EQ(0, Note()->GetKind());
    EXPECT_EQ(8, Groove()->GetKind());
    SetSize(7, 2);
    EXPECT_FALSE(Enabled(V::kStepSizeUp));
    EXPECT_EQ(CString(u"1/128T"), Name(V::kStepSize));

    // Locked: the snap arrows set the size.
    Note()->SetGrid(6);
    m_pStrip->RefreshControls();
    Click(V::kSnapFiner);
    EXPECT_EQ(std::make_pair(4, 2), Size());

    // Unlocked, both ways apart.
    Click(V::kLock);
    EXPECT_FALSE(m_pStrip->IsLocked());
    EXPECT_EQ(0.0, m_pStrip->GetControl(V::kLock)->GetValue());
    Click(V::kStepSizeDown);
    EXPECT_EQ(std::make_pair(4, 0), Size());
    EXPECT_EQ(7, Note()->GetKind());
    Click(V::kSnapFiner);
    EXPECT_EQ(std::make_pair(4, 0), Size());
    // Locked again: the snapper takes the size at once.
    Click(V::kLock);
    EXPECT_TRUE(m_pStrip->IsLocked());
    EXPECT_EQ(6, Note()->GetKind());
}

// The snap menu chosen through the snap grid control: the marks toggle against the current
// item, snapping off means no current item (a measure), Slice is offered for groove-clip
// patterns only and leaves the recorder, a dismissed menu changes nothing; the lock carries the
// grid to the step size.
TEST_F(PatternStrip2, TheSnapMenuChoicesAsATable)
{
    ASSERT_NE(nullptr, ActivateMidi());
    struct Case
    {
        const char* name;
        LONG lFrom;
        BOOL bSnapOn;
        UINT nChoice;
        LONG lNote, lGroove;
        std::pair<int, int> size;  // the recorder's after the choice
    };
    const Case cases[] = {
        {"1/8D, triplet", 16, TRUE, V::kCmdSnapTriplet, 5, 5, {3, 2}},
        {"1/8T, triplet again", 5, TRUE, V::kCmdSnapTriplet, 4, 4, {3, 0}},
        {"1/16, triplet", 6, TRUE, V::kCmdSnapTriplet, 7, 7, {4, 2}},
        {"1/4T, dotted", 3, TRUE, V::kCmdSnapDotted, 17, 17, {2, 1}},
        {"1/4D, a half", 17, TRUE, V::kCmdSnapHalf, 14, 14, {1, 1}},
        {"snapping off, dotted", 6, FALSE, V::kCmdSnapDotted, 0, 0, {0, 0}},
        {"dismissed", 6, TRUE, 0, 6, 6, {1, 1}},
    };
    SetSize(1, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Note()->SetGrid(c.lFrom);
        Groove()->SetGrid(c.lFrom);
        Note()->SetSnapOn(c.bSnapOn);
        Groove()->SetSnapOn(c.bSnapOn);
        if (c.nChoice == 0)
            SetSize(1, 1);
        m_pStrip->RefreshControls();
        Choose(V::kSnapGrid, c.nChoice);
        EXPECT_EQ(c.lNote, Note()->GetKind());
        EXPECT_EQ(c.lGroove, Groove()->GetKind());
        EXPECT_EQ(c.nChoice != 0 || c.bSnapOn, Note()->IsSnapOn() != FALSE);
        EXPECT_EQ(c.size, Size());
    }
    EXPECT_EQ(CString(u"1/16T"), V::GetStepSizeText(4, 2));

    // Slice on a groove-clip pattern: the groove snapper slices, the note snapper measures, the
    // recorder keeps its size.
    ASSERT_NE(nullptr, ActivateNew(PATTERN_GROOVE));
    SetSize(4, 2);
    Choose(V::kSnapGrid, V::kCmdSnapSlice);
    EXPECT_EQ(CTimeGrid::kSlice, Groove()->GetKind());
    EXPECT_EQ(0, Note()->GetKind());
    EXPECT_EQ(std::make_pair(4, 2), Size());
    EXPECT_EQ(CString(u"Slice"), Name(V::kSnapGrid));
}

// The menus as they open: the current grid's item and marks checked; Dotted and Triplet greyed
// at a measure and at Slice, enabled with snapping off (nothing checked then); Slice only for a
// groove-clip pattern. The step-size menu greys both marks at a measure.
TEST_F(PatternStrip2, TheMenusMarksAndGreyedItems)
{
    ASSERT_NE(nullptr, ActivateMidi());
    auto prepared = [&](UINT nMenu, auto prepare) {
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(nMenu));
        CMenu* pPopup = menu.GetSubMenu(0);
        prepare(pPopup);
        std::vector<UINT> states;
        const int n = pPopup->GetMenuItemCount();
        for (int i = 0; i < n; ++i)
            states.push_back(pPopup->GetMenuItemID(i) == 0 ? 0 : pPopup->GetMenuState(pPopup->GetMenuItemID(i), MF_BYCOMMAND));
        std::vector<UINT> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(pPopup->GetMenuItemID(i));
        return std::make_pair(ids, states);
    };
    auto state = [](const std::pair<std::vector<UINT>, std::vector<UINT>>& m, UINT nId) -> UINT {
        for (size_t i = 0; i < m.first.size(); ++i)
            if (m.first[i] == nId)
                return m.second[i] & UINT(MF_CHECKED | MF_GRAYED);
        return 0xFFFFFFFFu;
    };
    auto snap = [&] { return prepared(V::kMenuSnap, [&](CMenu* p) { m_pStrip->PrepareSnapMenu(p); }); };

    Note()->SetGrid(16);
    auto m = snap();
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdSnapEighth));
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdSnapDotted));
    EXPECT_EQ(0u, state(m, V::kCmdSnapTriplet));
    EXPECT_EQ(0xFFFFFFFFu, state(m, V::kCmdSnapSlice));
    Note()->SetGrid(0);
    m = snap();
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdSnapMeasure));
    EXPECT_EQ(UINT(MF_GRAYED), state(m, V::kCmdSnapDotted));
    EXPECT_EQ(UINT(MF_GRAYED), state(m, V::kCmdSnapTriplet));
    Note()->SetGrid(5);
    Note()->SetSnapOn(FALSE);
    m = snap();
    for (UINT nId : {V::kCmdSnapEighth, V::kCmdSnapDotted, V::kCmdSnapTriplet})
        EXPECT_EQ(0u, state(m, nId)) << nId;

    ASSERT_NE(nullptr, ActivateNew(PATTERN_GROOVE));
    Groove()->SetGrid(CTimeGrid::kSlice);
    m = snap();
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdSnapSlice));
    EXPECT_EQ(UINT(MF_GRAYED), state(m, V::kCmdSnapDotted));

    SetSize(0, 0);
    m = prepared(V::kMenuStepSize, [&](CMenu* p) { m_pStrip->PrepareStepSizeMenu(p); });
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdStepMeasure));
    EXPECT_EQ(UINT(MF_GRAYED), state(m, V::kCmdStepDotted));
    EXPECT_EQ(UINT(MF_GRAYED), state(m, V::kCmdStepTriplet));
    SetSize(3, 2);
    m = prepared(V::kMenuStepSize, [&](CMenu* p) { m_pStrip->PrepareStepSizeMenu(p); });
    EXPECT_EQ(UINT(MF_CHECKED), state(m, 32845u));
    EXPECT_EQ(UINT(MF_CHECKED), state(m, V::kCmdStepTriplet));
    EXPECT_EQ(0u, state(m, V::kCmdStepDotted));
}

// The step-record operations the note-length keys and the settings call: a modifier toggled at
// a measure changes nothing and leaves the document unmodified; toggled again it goes; a measure
// drops a triplet; with the lock the note snapper takes the size and snaps, the groove snapper
// keeps its grid; sizes outside 0..7 are refused.
TEST_F(PatternStrip2, TheStepRecordOperationsAndTheDocumentsModifiedFlag)
{
    ASSERT_NE(nullptr, ActivateMidi());
    SetSize(0, 0);
    m_pDoc->SetModifiedFlag(FALSE);
    EXPECT_EQ(S_FALSE, m_pStrip->SetRecordStepModifier(V::kCodeTriplet, TRUE));
    EXPECT_EQ(std::make_pair(0, 0), Size());
    EXPECT_FALSE(m_pDoc->IsModified());
    SetSize(2, 1);
    EXPECT_EQ(S_OK, m_pStrip->SetRecordStepModifier(V::kCodeDotted, FALSE));
    EXPECT_EQ(std::make_pair(2, 0), Size());
    EXPECT_TRUE(m_pDoc->IsModified());
    SetSize(3, 2);
    EXPECT_EQ(S_OK, m_pStrip->SetRecordStepSize(0, FALSE));
    EXPECT_EQ(std::make_pair(0, 0), Size());
    EXPECT_EQ(E_INVALIDARG, m_pStrip->SetRecordStepSize(8, TRUE));
    EXPECT_EQ(E_INVALIDARG, m_pStrip->SetRecordStepModifier(1, TRUE));
    EXPECT_EQ(std::make_pair(0, 0), Size());

    Note()->SetGrid(6);
    Note()->SetSnapOn(FALSE);
    Groove()->SetGrid(9);
    ASSERT_EQ(S_OK, m_pStrip->SetRecordStepSize(2, TRUE));
    ASSERT_EQ(S_OK, m_pStrip->SetRecordStepModifier(V::kCodeDotted, TRUE));
    EXPECT_EQ(17, Note()->GetKind());
    EXPECT_TRUE(Note()->IsSnapOn());
    EXPECT_EQ(9, Groove()->GetKind());
}

// The snap switch: both the note and the groove snapper take the opposite of the note
// snapper's state, the step snapper keeps its own; the tooltip names the state.
TEST_F(PatternStrip2, TheSnapSwitchAndTheTooltips)
{
    ASSERT_NE(nullptr, ActivateMidi());
    Note()->SetSnapOn(TRUE);
    Groove()->SetSnapOn(FALSE);
    m_pSplitter->GetStepSnapper()->SetSnapOn(TRUE);
    m_pStrip->RefreshControls();
    CNWControl* pSwitch = m_pStrip->GetControl(V::kSnapOn);
    EXPECT_EQ(CString(u"Snap To Grid: On [N]"), m_pStrip->GetToolTipText(pSwitch));
    Click(V::kSnapOn);
    EXPECT_FALSE(Note()->IsSnapOn());
    EXPECT_FALSE(Groove()->IsSnapOn());
    EXPECT_TRUE(m_pSplitter->GetStepSnapper()->IsSnapOn());
    EXPECT_EQ(CString(u"Snap To Grid: Off [N]"), m_pStrip->GetToolTipText(pSwitch));
    Click(V::kSnapOn);
    EXPECT_TRUE(Note()->IsSnapOn());
    EXPECT_TRUE(Groove()->IsSnapOn());

    Note()->SetGrid(6);
    SetSize(4, 2);
    EXPECT_EQ(CString(u"Snap Size: 1/16"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kSnapGrid)));
    EXPECT_EQ(CString(u"Step Size: 1/16T"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kStepSize)));
    EXPECT_EQ(CString(u"Keep notes and snap grid the same size"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kLock)));
    EXPECT_EQ(CString(u"Snap size increment"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kSnapFiner)));

    // The step sizes' names.
    struct TextCase
    {
        int nIndex, nModifier;
        const char16_t* pszText;
    };
    for (const TextCase& c : {TextCase{0, 0, u"Meas"}, TextCase{1, 1, u"1/2D"}, TextCase{4, 2, u"1/16T"}, TextCase{7, 2, u"1/128T"},
                              TextCase{3, 0, u"1/8"}, TextCase{9, 1, u"D"}})
        EXPECT_EQ(CString(c.pszText), V::GetStepSizeText(c.nIndex, c.nModifier)) << c.nIndex << "/" << c.nModifier;
}

// End to end: a grid chosen on the strip decides where a note painted with the mouse lands in
// the pattern: a quarter from the snap menu, then a sixteenth with the arrows.
TEST_F(PatternStrip2, ASnapChosenOnTheStripPlacesAPaintedNote)
{
    CPattern* pPattern = ActivateMidi();
    ASSERT_NE(nullptr, pPattern);
    m_pFrame->SendMessage(WM_COMMAND, 33105, 0);  // the note tool
    ASSERT_EQ(CPatternEditorView::kNotesMode, m_pView->GetToolMode());
    auto notesAt = [&](int nKey) {
        std::vector<LONG> out;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pPattern->CopyEventAt(i, &e);
            if (e.IsNote() && e.note.bKey == nKey)
                out.push_back(static_cast<LONG>(e.GetTime()));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto paintAt = [&](LONG lTick, int nKey) {
        CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
        const int nCode = SB_THUMBTRACK;
        CRect rc;
        m_pView->GetClientRect(&rc);
        rows.OnScroll(&nCode, std::max(0, 127 - nKey - 4), rc.Height(), 128);
        HeadlessPumpMessages();
        const POINT pt{m_pView->TickToClientX(lTick) + 2, m_pView->RowToClientY(127 - nKey) + m_pView->RowsToPixels(1) / 2};
        SyntheticInput input;
        input.Click(m_pView->m_hWnd, pt.x, pt.y);
        input.Run();
        HeadlessPumpMessages();
    };
    ASSERT_TRUE(notesAt(100).empty());
    ASSERT_TRUE(notesAt(102).empty());
    Note()->SetGrid(6);
    m_pStrip->RefreshControls();
    Choose(V::kSnapGrid, V::kCmdSnapQuarter);
    ASSERT_EQ(2, Note()->GetKind());
    paintAt(960 + 400, 100);
    EXPECT_EQ(std::vector<LONG>{960}, notesAt(100));

    // Finer twice: "1/4T", then "1/8D" (720 ticks).
    Click(V::kSnapFiner);
    Click(V::kSnapFiner);
    ASSERT_EQ(16, Note()->GetKind());
    paintAt(720 + 500, 102);
    EXPECT_EQ(std::vector<LONG>{720}, notesAt(102));
}

// End to end: the step size chosen in the strip's menu gives the length of the step the
// program's recorder records from a played key: an eighth, then a dotted eighth.
TEST_F(PatternStrip2, AStepSizeChosenOnTheStripGivesTheRecordedStepsLength)
{
    // A track playing a test instrument takes the played keys.
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(Model()->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(Model()->GetTrackCount() - 1, &pTrack));
    ASSERT_FALSE(pTrack->HasNullSynth());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pTrack->GetTimelineInstance(0)->GetInstanceId()));
    Model()->SetActivePattern(pPattern->GetId(), nullptr);
    ASSERT_EQ(pPattern, Shown());
    struct Case
    {
        UINT nChoice;
        LONG lLength;
    };
    ASSERT_EQ(S_OK, Model()->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    int nKey = 100;
    for (const Case& c : {Case{32845, 480}, Case{V::kCmdStepDotted, 720}})
    {
        SCOPED_TRACE(c.nChoice);
        Choose(V::kStepSize, c.nChoice);
        ASSERT_EQ(S_OK, m_pRecorder->StartRecording(CRecorder::kStep));
        m_pRecorder->OnShortMsg(0x600090 | (static_cast<DWORD>(nKey) << 8), 0, 0);
        m_pRecorder->OnShortMsg(0x000080 | (static_cast<DWORD>(nKey) << 8), 0, 0);
        m_pRecorder->Flush();
        ASSERT_EQ(S_OK, m_pRecorder->StopRecording(TRUE));
        HeadlessPumpMessages();
        std::vector<LONG> lengths;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pPattern->CopyEventAt(i, &e);
            if (e.IsNote() && e.note.bKey == nKey)
                lengths.push_back(static_cast<LONG>(e.note.dwDuration));
        }
        EXPECT_EQ(std::vector<LONG>{c.lLength}, lengths);
        ++nKey;
    }
}

namespace
{
// The controls each kind of pattern shows, in layout order; the gap follows the starred ones.
struct KindLayout
{
    const char* name;
    LONG lType;
    std::vector<int> ids;
    std::vector<int> gapBefore;
};
const std::vector<KindLayout>& KindLayouts()
{
    static const std::vector<KindLayout> layouts = {
        {"MIDI", PATTERN_MIDI,
         {V::kThisPatternLabel, V::kTranspose, V::kChannel, V::kNotesLabel, V::kStepSize, V::kStepSizeDown, V::kStepSizeUp, V::kLock,
          V::kSnapOn, V::kSnapGrid, V::kSnapCoarser, V::kSnapFiner, V::kSwing},
         {V::kNotesLabel, V::kSwing}},
        {"step", PATTERN_STEP,
         {V::kThisPatternLabel, V::kTranspose, V::kChannel, V::kNotesLabel, V::kStepDuration, V::kNoteSizeUp, V::kNoteSizeDown, V::kFlam,
          V::kGate, V::kSwing},
         {V::kNotesLabel, V::kSwing}},
        {"groove clip", PATTERN_GROOVE,
         {V::kThisPatternLabel, V::kTranspose, V::kTransient, V::kSliceDivision, V::kSliceDown, V::kSliceUp, V::kReslice, V::kBeats,
          V::kSnapOn, V::kSnapGrid, V::kSnapCoarser, V::kSnapFiner},
         {V::kTransient, V::kBeats}},
    };
    return layouts;
}
}

// Layout and visibility by pattern kind at a wide and a narrow width: each kind shows its own
// controls, centred on y = 12, from 22 pixels in; the two gaps are equal and spread the rest of
// the band, so the last control ends at the band's right edge (14 pixels in); a narrow strip
// hides the controls that pass the band's edge and its gaps are 0. Without a pattern, and for
// an audio pattern (whose row is 0 high), nothing shows.
TEST_F(PatternStrip2, LayoutAndVisibilityByKindAndWidth)
{
    ASSERT_NE(nullptr, ActivateMidi());
    for (const KindLayout& layout : KindLayouts())
    {
        if (layout.lType == PATTERN_MIDI)
            ASSERT_NE(nullptr, ActivateMidi());
        else
            ASSERT_NE(nullptr, ActivateNew(layout.lType));
        for (int nWidth : {1600, 400})
        {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(nWidth));
            Resize(nWidth);
            HeadlessPumpMessages();
            const int nBandRight = nWidth - 14;
            std::vector<int> shown;
            for (CNWControl* p : m_pStrip->GetControls())
                if (p->IsVisible())
                    shown.push_back(p->GetUserId());
            std::vector<int> expected;
            CNWControl* pPrev = nullptr;
            for (int nId : layout.ids)
            {
                CNWControl* p = m_pStrip->GetControl(nId);
                ASSERT_NE(nullptr, p) << nId;
                const CRect rc = p->GetRect();
                EXPECT_EQ(12, rc.top + rc.Height() / 2) << nId;
                if (!pPrev)
                    EXPECT_EQ(22, rc.left);
                if (rc.right <= nBandRight)
                    expected.push_back(nId);
                pPrev = p;
            }
            std::sort(shown.begin(), shown.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, shown);
            const CRect last = m_pStrip->GetControl(layout.ids.back())->GetRect();
            if (nWidth == 1600)
            {
                EXPECT_EQ(layout.ids.size(), shown.size());
                EXPECT_LE(nBandRight - 1, last.right);
                EXPECT_GE(nBandRight, last.right);
                // The two gaps are equal.
                std::vector<int> gaps;
                for (int nId : layout.gapBefore)
                {
                    const auto it = std::find(layout.ids.begin(), layout.ids.end(), nId);
                    gaps.push_back(m_pStrip->GetControl(nId)->GetRect().left - m_pStrip->GetControl(*(it - 1))->GetRect().right);
                }
                EXPECT_EQ(gaps[0], gaps[1]);
                EXPECT_GT(gaps[0], 100);
            }
            else
            {
                EXPECT_LT(shown.size(), layout.ids.size());
                const auto it = std::find(layout.ids.begin(), layout.ids.end(), layout.gapBefore[0]);
                EXPECT_EQ(m_pStrip->GetControl(*(it - 1))->GetRect().right, m_pStrip->GetControl(*it)->GetRect().left) << "no gap";
            }
        }
    }

    ASSERT_NE(nullptr, ActivateNew(PATTERN_AUDIO));
    Resize(1600);
    HeadlessPumpMessages();
    for (CNWControl* p : m_pStrip->GetControls())
        EXPECT_FALSE(p->IsVisible()) << p->GetUserId();
    CRect rc;
    m_pStrip->GetClientRect(&rc);
    int nRow = 0, nMin = 0;
    m_pSplitter->GetRowInfo(1, nRow, nMin);
    EXPECT_EQ(0, nRow) << "an audio pattern hides the strip's row";

    Model()->SetActivePattern(-1, nullptr);
    ASSERT_EQ(nullptr, Shown());
    Resize(1600);
    HeadlessPumpMessages();
    for (CNWControl* p : m_pStrip->GetControls())
        EXPECT_FALSE(p->IsVisible()) << p->GetUserId();
}

// What the pattern controls show: the transpose's name and bar, the step pattern's gate and
// flam as rounded percentages, its step duration and the note-size arrows at their ends, the
// channel, the swing names, the slice division and its arrows at the ends.
TEST_F(PatternStrip2, ThePatternControlsShowThePatternAndInstance)
{
    CPattern* pMidi = ActivateMidi();
    ASSERT_NE(nullptr, pMidi);
    CTrack* pTrack = nullptr;
    CPatternInstance* pInstance = nullptr;
    ASSERT_EQ(S_OK, Model()->FindPatternInstance(Model()->GetActivePatternInstanceId(), &pInstance, &pTrack));
    ASSERT_NE(nullptr, pInstance);
    for (const auto& [lTranspose, pszName] : {std::pair<LONG, const char16_t*>{3, u"Transpose: +3"}, {0, u"Transpose: 0"}, {-2, u"Transpose: -2"}})
    {
        pInstance->SetTranspose(lTranspose);
        m_pStrip->RefreshControls();
        EXPECT_EQ(CString(pszName), Name(V::kTranspose));
        auto* pSpinner = dynamic_cast<CNWSpinner*>(m_pStrip->GetControl(V::kTranspose));
        ASSERT_NE(nullptr, pSpinner);
        EXPECT_DOUBLE_EQ((lTranspose + 127) / 254.0, pSpinner->m_dLevelFraction);
        EXPECT_DOUBLE_EQ(0.5, pSpinner->GetValue()) << "the spinner rests at the middle";
    }
    EXPECT_EQ(CString(u"Transpose Amount: -2"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kTranspose)));
    pInstance->SetChannel(-1);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"Ch(any)"), Name(V::kChannel));
    pInstance->SetChannel(9);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"Chan 10"), Name(V::kChannel));
    EXPECT_EQ(CString(u"MIDI Output Channel: Chan 10"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kChannel)));
    pMidi->SetSwing(2);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"Swing 16ths"), Name(V::kSwing));
    EXPECT_EQ(CString(u"Pattern Swing: Enabled"), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kSwing)));

    CPattern* pStep = ActivateNew(PATTERN_STEP);
    ASSERT_NE(nullptr, pStep);
    struct Percent
    {
        BYTE bGate, bFlam;
        const char16_t *pszGate, *pszFlam;
    };
    for (const Percent& c : {Percent{240, 120, u"Gate Amount: 100%", u"Flam Amount: 50%"}, Percent{120, 239, u"Gate Amount: 50%", u"Flam Amount: 100%"},
                             Percent{1, 1, u"Gate Amount: 0%", u"Flam Amount: 0%"}, Percent{3, 2, u"Gate Amount: 1%", u"Flam Amount: 1%"}})
    {
        pStep->SetStepGate(c.bGate);
        pStep->SetStepFlam(c.bFlam);
        m_pStrip->RefreshControls();
        EXPECT_EQ(CString(c.pszGate), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kGate)));
        EXPECT_EQ(CString(c.pszFlam), m_pStrip->GetToolTipText(m_pStrip->GetControl(V::kFlam)));
    }
    pStep->SetStepMult(8);
    pStep->SetStepMod(1);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"1/16T"), Name(V::kStepDuration));
    EXPECT_TRUE(Enabled(V::kNoteSizeUp));
    pStep->SetStepMult(12);
    pStep->SetStepMod(2);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"MeasD"), Name(V::kStepDuration));
    EXPECT_FALSE(Enabled(V::kNoteSizeUp));
    EXPECT_TRUE(Enabled(V::kNoteSizeDown));
    EXPECT_FALSE(Enabled(V::kStepSize)) << "the step-record controls are off for a step pattern";
    EXPECT_EQ(CString(u"---"), Name(V::kChannel)) << "a pattern without an instance";
    EXPECT_FALSE(Enabled(V::kChannel));
    pStep->SetSwing(2);
    m_pStrip->RefreshControls();
    EXPECT_EQ(CString(u"Swing On"), Name(V::kSwing));

    CPattern* pGroove = ActivateNew(PATTERN_GROOVE);
    ASSERT_NE(nullptr, pGroove);
    for (const auto& [lDivision, pszName] : {std::pair<LONG, const char16_t*>{0, u"Transient"}, {3, u"1/4"}, {6, u"1/32"}})
    {
        pGroove->SetGrooveDivisions(lDivision);
        m_pStrip->RefreshControls();
        EXPECT_EQ(CString(pszName), Name(V::kSliceDivision));
        EXPECT_EQ(lDivision != 0, Enabled(V::kSliceDown) != FALSE);
        EXPECT_EQ(lDivision != 6, Enabled(V::kSliceUp) != FALSE);
    }
}

// The gestures and menus that change the pattern or instance: a transpose drag stops at 127 and
// is one undo entry; gate and flam drags are one entry
// each; the step pattern's swing menu offers Off and On and On stores 2; each click of the
// note-size arrows is an entry; the channel menu sets the channel as one entry; a groove clip's
// beats, by the arrows or typed in place, are one entry each.
TEST_F(PatternStrip2, GesturesAndMenusAreOneUndoEntryEach)
{
    CPattern* pMidi = ActivateMidi();
    ASSERT_NE(nullptr, pMidi);
    CTrack* pTrack = nullptr;
    CPatternInstance* pInstance = nullptr;
    ASSERT_EQ(S_OK, Model()->FindPatternInstance(Model()->GetActivePatternInstanceId(), &pInstance, &pTrack));
    const LONG lInstanceId = Model()->GetActivePatternInstanceId();
    auto instance = [&] {
        CPatternInstance* p = nullptr;
        CTrack* t = nullptr;
        Model()->FindPatternInstance(lInstanceId, &p, &t);
        return p;
    };
    auto history = [] { return GetCommandHistory()->GetPosition(); };
    instance()->SetTranspose(125);
    m_pStrip->RefreshControls();
    int nBefore = history();
    Drag(V::kTranspose, 4, 1.0);
    EXPECT_EQ(127, instance()->GetTranspose());
    EXPECT_EQ(nBefore + 1, history());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(125, instance()->GetTranspose());

    // The channel from its menu: Chan 3 (undo left no active instance).
    Model()->SetActivePatternInstanceNoUndo(lInstanceId);
    ASSERT_EQ(pMidi, Shown());
    nBefore = history();
    Choose(V::kChannel, 4);
    EXPECT_EQ(2, instance()->GetChannel());
    EXPECT_EQ(nBefore + 1, history());

    CPattern* pStep = ActivateNew(PATTERN_STEP);
    ASSERT_NE(nullptr, pStep);
    pStep->SetStepGate(240);
    m_pStrip->RefreshControls();
    nBefore = history();
    {
        CNWControl* pGate = m_pStrip->GetControl(V::kGate);
        pGate->BeginEdit();
        pGate->SetValue(0.3, TRUE);
        pGate->SetValue(0.5, TRUE);
        pGate->EndEdit();
    }
    EXPECT_EQ(120, pStep->GetStepGate());
    EXPECT_EQ(nBefore + 1, history());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(240, pStep->GetStepGate());

    // The step pattern's swing menu: Off and On; On stores 2, one entry.
    nBefore = history();
    Choose(V::kSwing, 32929);
    EXPECT_EQ(2, pStep->GetSwing());
    EXPECT_EQ(nBefore + 1, history());
    EXPECT_EQ(CString(u"Swing On"), Name(V::kSwing));

    // The note-size arrows: up is the longer step; each click one entry, as the step duration's
    // menu makes it; none at the end of the range.
    pStep->SetStepMult(11);
    m_pStrip->RefreshControls();
    nBefore = history();
    Click(V::kNoteSizeUp);
    EXPECT_EQ(12, pStep->GetStepMult());
    EXPECT_FALSE(Enabled(V::kNoteSizeUp));
    EXPECT_EQ(nBefore + 1, history());
    Click(V::kNoteSizeDown);
    EXPECT_EQ(11, pStep->GetStepMult());
    EXPECT_EQ(nBefore + 2, history());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(12, pStep->GetStepMult());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(11, pStep->GetStepMult());
    pStep->SetStepMult(12);
    m_pStrip->RefreshControls();
    nBefore = history();
    m_pStrip->OnControlClicked(m_pStrip->GetControl(V::kNoteSizeUp), 0);
    EXPECT_EQ(12, pStep->GetStepMult());
    EXPECT_EQ(nBefore, history());

    // A groove clip's beats: the arrows' gesture and the number typed in place are one entry
    // each; undo takes the typed one back.
    CPattern* pGroove = ActivateLoop(4);
    ASSERT_NE(nullptr, pGroove);
    nBefore = history();
    Drag(V::kBeats, 2, 1.0);
    EXPECT_EQ(6, pGroove->GetGrooveBeats());
    EXPECT_EQ(nBefore + 1, history());
    CNWControl* pBeats = m_pStrip->GetControl(V::kBeats);
    ASSERT_TRUE(pBeats->IsVisible());
    const CPoint pt = pBeats->GetRect().CenterPoint();
    {
        SyntheticInput input;
        input.Type("3").Press(VK_RETURN);
        m_pStrip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    }
    EXPECT_EQ(3, pGroove->GetGrooveBeats());
    EXPECT_EQ(nBefore + 2, history());
    EXPECT_EQ(CString(u"Set pattern beat resolution"), GetCommandHistory()->GetCommandName(0));
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(6, pGroove->GetGrooveBeats());
}

// A groove clip's beats changed by the arrows twice and its transient sensitivity by the fader:
// while a gesture goes on the editor already plays the slices of the new value and nothing is
// recorded; each gesture is one entry whose undo gives back the loop as it was (beats, setting,
// slices, length) and whose redo gives the change again. Dropping the redo tail and closing the
// project free every slice the history held exactly once.
TEST_F(PatternStrip2, GrooveSliceChangesAreUndoneRedoneAndFreedWithTheHistory)
{
    CPattern* pGroove = ActivateLoop(4);
    ASSERT_NE(nullptr, pGroove);
    const short nId = pGroove->GetId();
    CGrooveClip* pClip = GetTransport()->GetGrooveClipManager()->FindClip(static_cast<ULONG>(nId));
    ASSERT_NE(nullptr, pClip);
    // Onsets between the beats of a loop of 7 beats: at sensitivity 50 the two stronger ones cut
    // slices.
    pClip->GetTransients() = {{31500, 80.0f}, {44100, 30.0f}, {56700, 60.0f}};
    // A slice on every beat, through the model as the menus make it.
    const LONG lDivisions = 3;
    ASSERT_EQ(S_OK, Model()->SetGroovePatternAttributes(nId, nullptr, &lDivisions, nullptr, FALSE, nullptr));
    m_pStrip->RefreshControls();

    auto state = [&] {
        LoopState s{pGroove->GetGrooveBeats(), pGroove->GetGrooveTransient(), pClip->GetLength(GROOVE_UNIT_FIXED), {}};
        std::vector<IGroovePatternClips::SliceTicks> slices;
        EXPECT_TRUE(GetGroovePatternClips()->GetSliceTicks(nId, &slices));
        for (const auto& slice : slices)
            s.slices.emplace_back(slice.lStart, slice.lLength);
        return s;
    };
    auto history = [] { return GetCommandHistory()->GetPosition(); };
    std::vector<LoopState> states{state()};
    ASSERT_EQ(4u, states[0].slices.size());

    // A step of the arrows shows the new slices at once; the gesture's end records it.
    const int nBefore = history();
    {
        CNWControl* pBeats = m_pStrip->GetControl(V::kBeats);
        pBeats->BeginEdit();
        pBeats->SetValue(1.0, TRUE);
        pBeats->SetValue(0.5, FALSE);
        HeadlessPumpMessages();
        EXPECT_EQ(5, pGroove->GetGrooveBeats());
        EXPECT_NE(states[0].slices, state().slices);
        EXPECT_EQ(nBefore, history());
        pBeats->EndEdit();
        HeadlessPumpMessages();
    }
    states.push_back(state());
    EXPECT_EQ(5, states.back().lBeats);
    Drag(V::kBeats, 2, 1.0);
    states.push_back(state());
    EXPECT_EQ(7, states.back().lBeats);
    {
        CNWControl* pTransient = m_pStrip->GetControl(V::kTransient);
        pTransient->BeginEdit();
        pTransient->SetValue(0.5, TRUE);
        pTransient->EndEdit();
        HeadlessPumpMessages();
    }
    states.push_back(state());
    EXPECT_EQ(50, states.back().lTransient);
    EXPECT_EQ(states[2].slices.size() + 2, states.back().slices.size());
    EXPECT_EQ(nBefore + 3, history());
    for (size_t i = 1; i < states.size(); ++i)
        EXPECT_NE(states[i - 1], states[i]) << i;

    // Back to the loop as it was, and forward again, entry by entry.
    for (size_t i = states.size() - 1; i > 0; --i)
    {
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_EQ(states[i - 1], state()) << "undone to " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i)
    {
        ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
        EXPECT_EQ(states[i], state()) << "redone to " << i;
    }
    // Undone twice, then a new change drops the two entries undone.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(states[1], state());
    Drag(V::kBeats, 1, 0.0);
    EXPECT_EQ(states[0], state());
    EXPECT_EQ(nBefore + 2, history());
    EXPECT_FALSE(GetCommandHistory()->CanRedo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(states[1], state());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(states[0], state());

    // The project closed: the history lets go of its steps and the slices they hold.
    m_pDoc->SetModifiedFlag(FALSE);
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(nullptr));
    EXPECT_EQ(0, history());
}

// The painted strip: the left and right caps at the corners over the strip's tile for a
// pattern, the transpose's text, the lock's image by its state; the editor's own background
// where no pattern is shown.
TEST_F(PatternStrip2, ThePaintedBackgroundCapsAndTile)
{
    ASSERT_NE(nullptr, ActivateMidi());
    Resize(1600);
    auto paint = [&] {
        m_pStrip->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
    };
    // A bitmap's own pixel, read through a memory DC.
    auto pictured = [](int nId, int x, int y) {
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.LoadBitmap(nId)) << nId;
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* pOld = dc.SelectObject(&bitmap);
        const COLORREF cr = dc.GetPixel(x, y);
        dc.SelectObject(pOld);
        return cr;
    };
    paint();
    HWND hWnd = m_pStrip->m_hWnd;
    EXPECT_EQ(pictured(17178, 5, 0), HeadlessGetPixel(hWnd, 5, 0));
    EXPECT_EQ(pictured(17178, 5, 12), HeadlessGetPixel(hWnd, 5, 12));
    EXPECT_EQ(pictured(17179, 5, 12), HeadlessGetPixel(hWnd, 1600 - 11 + 5, 12));
    // In the first gap the tile shows.
    const CRect channel = m_pStrip->GetControl(V::kChannel)->GetRect();
    const int x = channel.right + 20;
    EXPECT_EQ(pictured(17180, x % 11, 12), HeadlessGetPixel(hWnd, x, 12));
    EXPECT_EQ(pictured(17180, x % 11, 0), HeadlessGetPixel(hWnd, x, 0));
    EXPECT_NE(pictured(17180, x % 11, 12), pictured(17180, x % 11, 0)) << "the tile's edge and face differ";
    // The transpose shows its name and value ("Transpose: 0") over its bar: dark strokes in its
    // first 40 columns.
    const CRect transpose = m_pStrip->GetControl(V::kTranspose)->GetRect();
    int nDark = 0;
    for (int xText = transpose.left + 3; xText < transpose.left + 43; ++xText)
        for (int y = transpose.top + 3; y < transpose.bottom - 3; ++y)
            nDark += GetRValue(HeadlessGetPixel(hWnd, xText, y)) < 110 ? 1 : 0;
    EXPECT_GT(nDark, 10) << "the transpose's text";

    // The lock's image follows its state: its "on" column, then its "off" one.
    CNWControl* pLock = m_pStrip->GetControl(V::kLock);
    ASSERT_EQ(CSize(24, 17), pLock->GetSize());
    const CPoint inLock(pLock->GetRect().left + 3, pLock->GetRect().top + 2);
    ASSERT_TRUE(m_pStrip->IsLocked());
    ASSERT_NE(pictured(17012, 3, 2), pictured(17012, 24 + 3, 2));
    EXPECT_EQ(pictured(17012, 24 + 3, 2), HeadlessGetPixel(hWnd, inLock.x, inLock.y));
    Click(V::kLock);
    paint();
    EXPECT_EQ(pictured(17012, 3, 2), HeadlessGetPixel(hWnd, inLock.x, inLock.y));

    Model()->SetActivePattern(-1, nullptr);
    Shown();
    Resize(1600);
    paint();
    EXPECT_NE(pictured(17180, x % 11, 12), HeadlessGetPixel(hWnd, x, 12)) << "the editor's background, not the strip's tile";
    EXPECT_EQ(pictured(17178, 5, 12), HeadlessGetPixel(hWnd, 5, 12));
}

// Both strips as pictures beside their references in tests/data/views for each kind of pattern,
// but for how fonts are rasterised (at most 2 % of the pixels differ by more than 64 in a
// channel): the first strip in its full form for a MIDI and a step pattern (the length spinner
// or the steps spinner), reduced for a groove clip, only New, the name and Send for audio; the
// second strip's controls of each kind (none for audio, whose strip has no row).
// MORVANE_PICTURE_DIR keeps the pictures; MORVANE_UPDATE_REFERENCES=1 makes them the references.
TEST_F(PatternStrip2, BothStripsOfEachKindDrawAsTheirReferences)
{
    CPSEQControlsView* pStrip1 = m_pSplitter->GetControlsView();
    ASSERT_NE(nullptr, pStrip1);
    auto picture = [](CWnd* pWnd, const std::string& name) {
        pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HeadlessPumpMessages();
        ExpectWindowLikeReference(pWnd->GetSafeHwnd(), "views", name);
    };
    struct Case
    {
        const char* name;
        LONG lType;
    };
    for (const Case& c : {Case{"Midi", PATTERN_MIDI}, Case{"GrooveClip", PATTERN_GROOVE}, Case{"Step", PATTERN_STEP},
                          Case{"Audio", PATTERN_AUDIO}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.lType == PATTERN_MIDI ? ActivateMidi() : ActivateNew(c.lType));
        CRect rc;
        pStrip1->GetWindowRect(&rc);
        pStrip1->GetParent()->ScreenToClient(&rc);
        pStrip1->MoveWindow(rc.left, rc.top, 1100, CPatternEditorSplitter::kStripRowHeight);
        Resize(1100);
        picture(pStrip1, std::string("PatternStrip1") + c.name);
        if (c.lType == PATTERN_AUDIO)
        {
            int nRow = -1, nMin = 0;
            m_pSplitter->GetRowInfo(1, nRow, nMin);
            EXPECT_EQ(0, nRow) << "no second strip for audio";
        }
        else
            picture(m_pStrip, std::string("PatternStrip2") + c.name);
    }
}

namespace
{
// The top-level texts of a filled lane menu (separators as "-").
std::vector<CString> TopLevel(CMenu& menu)
{
    std::vector<CString> out;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    {
        CString text;
        menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        out.push_back(text.IsEmpty() ? CString(u"-") : text);
    }
    return out;
}
}

// The lane selector's names by lane kind: MIDI data named by the controller's display name,
// velocity and the wheel; the groove clip's slice properties; a parameter none lists is
// "Unassigned"; a lane of no kind leaves the name. The value is on with the automation tool.
TEST_F(PatternStrip2, TheLaneSelectorNamesTheLanesByKind)
{
    ASSERT_NE(nullptr, ActivateMidi());
    CString controller7;
    ASSERT_EQ(S_OK, GetControllerName(7, &controller7, Model()));
    struct Case
    {
        LONG lKind, lParam;
        CString expected;
    };
    const Case cases[] = {
        {4, 7, CString(u"MIDI : ") + controller7}, {4, 128, u"MIDI : Velocity"}, {4, 129, u"MIDI : Wheel"},
        {5, 513, u"Slice : Pan"},                   {5, 512, u"Slice : Gain"},    {4, 300, u"Unassigned"},
        {1, 0x7FFF0000, u"Unassigned"},             {2, 5, u"Unassigned"},        {3, 0x7FFF0000, u"Unassigned"},
    };
    for (const Case& c : cases)
    {
        CString name;
        EXPECT_TRUE(CPatternLaneSelector::GetLaneName(Model(), c.lKind, c.lParam, &name));
        EXPECT_EQ(c.expected, name) << c.lKind << "/" << c.lParam;
    }
    CString untouched(u"kept");
    EXPECT_FALSE(CPatternLaneSelector::GetLaneName(Model(), 0, 7, &untouched));
    EXPECT_EQ(CString(u"kept"), untouched);

    // Through the editor view's lane.
    CPatternLaneSelector selector;
    CMvEditControl control(m_pStrip);
    m_pView->SetLaneKind(4, FALSE);
    m_pView->SetLaneParam(128);
    m_pView->SelectAutomationTool();
    selector.UpdateLaneDisplay(Model(), &control, m_pView);
    EXPECT_EQ(CString(u"MIDI : Velocity"), control.GetName());
    EXPECT_EQ(1.0, control.GetValue());
    EXPECT_EQ(CString(u"Display: MIDI : Velocity"), CPatternLaneSelector::GetToolTipText(&control));
    control.SetName(u"");
    EXPECT_EQ(CString(u"Display: Midi Controller Events"), CPatternLaneSelector::GetToolTipText(&control));
}

// The lane menu: a controller chosen becomes the editor view's lane and the remembered
// parameter, so the display keeps naming it while the view has no lane kind; a dismissed menu
// changes nothing; without an active pattern the menu does not open. A frozen track offers only
// its outputs (and a groove-clip pattern its slice envelopes), a live one its MIDI, instrument,
// effect and arpeggiator lanes too.
TEST_F(PatternStrip2, TheLaneMenuSetsTheLaneAndAFrozenTrackOffersOnlyOutputs)
{
    ASSERT_NE(nullptr, ActivateMidi());
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &pTrack));
    ASSERT_EQ(S_OK, Model()->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    CPatternLaneSelector selector;
    EXPECT_EQ(128, selector.GetLaneParam());
    CMvEditControl control(m_pStrip);
    control.SetSize(CSize(60, 17), FALSE);
    {
        CMenu menu;
        menu.CreatePopupMenu();
        HeadlessQueueMenuChoice(AutomationMenu::kMidiBase + 10);
        EXPECT_EQ(S_OK, selector.RunLaneMenu(Model(), &control, &menu, m_pStrip, m_pView, m_pStrip));
        const std::vector<CString> live = TopLevel(menu);
        EXPECT_EQ((std::vector<CString>{u"Outputs", u"MIDI", u"Orbi", u"Effects", u"Arpeggiator"}), live);
    }
    EXPECT_EQ(4, m_pView->GetLaneParamKind());
    EXPECT_EQ(10, m_pView->GetLaneParamType());
    EXPECT_EQ(10, selector.GetLaneParam());
    selector.UpdateLaneDisplay(Model(), &control, m_pView);
    const CString named = control.GetName();
    EXPECT_EQ(0, named.Find(u"MIDI : "));
    {
        CMenu menu;
        menu.CreatePopupMenu();
        HeadlessQueueMenuChoice(0);
        EXPECT_EQ(S_FALSE, selector.RunLaneMenu(Model(), &control, &menu, m_pStrip, m_pView, m_pStrip));
        EXPECT_EQ(10, m_pView->GetLaneParamType());
    }

    // Without a pattern the view has no lane kind: the name stays.
    Model()->SetActivePattern(-1, nullptr);
    ASSERT_EQ(nullptr, Shown());
    ASSERT_EQ(0, m_pView->GetLaneParamKind());
    selector.UpdateLaneDisplay(Model(), &control, m_pView);
    EXPECT_EQ(named, control.GetName());
    {
        CMenu menu;
        menu.CreatePopupMenu();
        EXPECT_EQ(E_FAIL, selector.RunLaneMenu(Model(), &control, &menu, m_pStrip, m_pView, m_pStrip));
    }

    ASSERT_NE(nullptr, ActivateMidi());
    ASSERT_EQ(S_OK, pTrack->Freeze());
    ASSERT_TRUE(pTrack->IsFrozen());
    HeadlessPumpMessages();
    {
        CMenu menu;
        menu.CreatePopupMenu();
        ASSERT_EQ(S_OK, CPatternLaneSelector::FillLaneMenu(&menu, Model()));
        EXPECT_EQ(std::vector<CString>{u"Outputs"}, TopLevel(menu));
    }
    ASSERT_NE(nullptr, ActivateNew(PATTERN_GROOVE));
    {
        CMenu menu;
        menu.CreatePopupMenu();
        ASSERT_EQ(S_OK, CPatternLaneSelector::FillLaneMenu(&menu, Model()));
        EXPECT_EQ((std::vector<CString>{u"Outputs", u"-", u"Slice Envelopes"}), TopLevel(menu));
    }
}

// A double click on the transpose edits it in place: a number typed and Enter sets the
// instance's transpose as one undo entry; a number past the limits is refused and Esc leaves
// the instance as it was.
TEST_F(PatternStrip2, TheTransposeIsEditedInPlace)
{
    ASSERT_NE(nullptr, ActivateMidi());
    const LONG lInstanceId = Model()->GetActivePatternInstanceId();
    auto transpose = [&] {
        CPatternInstance* p = nullptr;
        CTrack* t = nullptr;
        Model()->FindPatternInstance(lInstanceId, &p, &t);
        return p ? p->GetTranspose() : -1000;
    };
    CNWControl* pControl = m_pStrip->GetControl(V::kTranspose);
    ASSERT_TRUE(pControl->IsVisible());
    const CPoint pt = pControl->GetRect().CenterPoint();
    auto doubleClick = [&] {
        m_pStrip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pStrip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        HeadlessPumpMessages();
    };
    const int nBefore = GetCommandHistory()->GetPosition();
    {
        SyntheticInput input;
        input.Type("-12").Press(VK_RETURN);
        doubleClick();
    }
    EXPECT_EQ(-12, transpose());
    EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(CString(u"Transpose: -12"), Name(V::kTranspose));
    {
        SyntheticInput input;
        input.Type("200").Press(VK_RETURN).After(10).Press(VK_ESCAPE);
        doubleClick();
    }
    EXPECT_EQ(-12, transpose());
    EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
}

// The strip's own settings: the control strips' identifier and a value written as 0; a block of
// another identifier is refused with the stream where it began.
TEST_F(PatternStrip2, TheStripsOwnSettingsAreTheIdentifierAndOneValue)
{
    CTestMemStream out;
    {
        CPersistArchive archive(&out, TRUE, FALSE);
        ASSERT_EQ(S_OK, m_pStrip->Save(&archive, 0));
    }
    const std::vector<BYTE> expected{0x8F, 0x30, 0x47, 0x12, 0x54, 0xE5, 0x43, 0x49, 0x9A, 0x8D,
                                     0x7D, 0xAC, 0x32, 0x63, 0xFC, 0xDA, 0, 0, 0, 0};
    EXPECT_EQ(expected, out.Data());
    {
        std::vector<BYTE> bytes = expected;
        bytes[16] = 7;  // ignored when read
        CTestMemStream in(bytes);
        CPersistArchive archive(&in, FALSE, FALSE);
        EXPECT_EQ(S_OK, m_pStrip->Load(0, &archive, 0));
        EXPECT_EQ(20u, in.Position());
    }
    {
        std::vector<BYTE> bytes = expected;
        bytes[0] ^= 0xFF;
        CTestMemStream in(bytes);
        CPersistArchive archive(&in, FALSE, FALSE);
        EXPECT_EQ(E_FAIL, m_pStrip->Load(0, &archive, 0));
        EXPECT_EQ(0u, in.Position());
    }
}

// The editor's send key through the strip: the active pattern placed on the active track from
// the now time (modulo the pattern in preview) for its duration, in one undo entry that undo
// takes back, and made the active instance; nothing without an active pattern.
TEST_F(PatternStrip2, SendPlacesThePatternFromTheNowTimeForItsDuration)
{
    CPattern* pPattern = ActivateMidi();
    ASSERT_NE(nullptr, pPattern);
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, Model()->GetTrackByIndex(1, &pTrack));
    ASSERT_EQ(S_OK, Model()->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    CTransport* pTransport = GetTransport();
    struct CModeBack
    {
        CTransport* p;
        ~CModeBack() { p->SetPlayMode(0); }
    } back{pTransport};
    const LONG lDuration = pPattern->GetDuration();
    ASSERT_GT(lDuration, 0);
    struct Case
    {
        const char* name;
        LONG lMode, lNow, lStart;
    };
    for (const Case& c : {Case{"stopped", 0, 9 * 960, 9 * 960}, Case{"in preview", 1, 2 * lDuration + 500, 500}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(c.lMode)));
        ASSERT_EQ(S_OK, pTransport->Locate(c.lNow));
        const int nBefore = GetCommandHistory()->GetPosition();
        ASSERT_EQ(S_OK, m_pStrip->SendPatternToTrack());
        EXPECT_EQ(nBefore + 1, GetCommandHistory()->GetPosition());
        CPatternInstance* pInstance = nullptr;
        CTrack* pOn = nullptr;
        ASSERT_EQ(S_OK, Model()->FindPatternInstance(Model()->GetActivePatternInstanceId(), &pInstance, &pOn));
        EXPECT_EQ(pTrack, pOn);
        EXPECT_EQ(c.lStart, pInstance->GetStart());
        EXPECT_EQ(c.lStart + lDuration, pInstance->GetEnd());
        const LONG lId = Model()->GetActivePatternInstanceId();
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        CPatternInstance* pGone = nullptr;
        EXPECT_TRUE(FAILED(Model()->FindPatternInstance(lId, &pGone, &pOn)) || pGone == nullptr);
    }
    Model()->SetActivePattern(-1, nullptr);
    EXPECT_EQ(1, m_pStrip->SendPatternToTrack());
}

// The control strips' settings block read back sets the recorder's size, its modifier (to the
// saved value, not toggled) and the lock, refreshes the strip, and leaves the document's
// modified flag alone: settings read with the project are no change of it.
TEST_F(PatternStrip2, TheStripsSettingsBlockSetsSizeModifierAndLockWithoutModifying)
{
    ASSERT_NE(nullptr, ActivateMidi());
    auto block = [](LONG lSize, BYTE bDotted, BYTE bTriplet, LONG lLock) {
        std::vector<BYTE> bytes{0x8F, 0x30, 0x47, 0x12, 0x54, 0xE5, 0x43, 0x49, 0x9A, 0x8D, 0x7D, 0xAC, 0x32, 0x63, 0xFC, 0xDA};
        auto put = [&](const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n); };
        const LONG lVersion = 1;
        put(&lVersion, 4);
        put(&lSize, 4);
        put(&bDotted, 1);
        put(&bTriplet, 1);
        put(&lLock, 4);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::pair<int, int> before;
        std::vector<BYTE> bytes;
        std::pair<int, int> after;
        BOOL bLocked;
    };
    const Case cases[] = {
        {"dotted eighth over a sixteenth", {4, 0}, block(3, 1, 0, 1), {3, 1}, TRUE},
        {"dotted over dotted stays dotted", {2, 1}, block(3, 1, 0, 0), {3, 1}, FALSE},
        {"plain over triplet", {5, 2}, block(5, 0, 0, 1), {5, 0}, TRUE},
        {"triplet over dotted", {5, 1}, block(6, 0, 1, 1), {6, 2}, TRUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetSize(c.before.first, c.before.second);
        m_pDoc->SetModifiedFlag(FALSE);
        CTestMemStream in(c.bytes);
        CPersistArchive archive(&in, FALSE, FALSE);
        CPatternEditorControlsSettings settings(m_pSplitter->GetControlsView(), m_pStrip);
        ASSERT_EQ(S_OK, settings.Exchange(0, &archive, 0));
        EXPECT_EQ(c.after, Size());
        EXPECT_EQ(c.bLocked, m_pStrip->IsLocked());
        EXPECT_EQ(V::GetStepSizeText(c.after.first, c.after.second), Name(V::kStepSize));
        EXPECT_FALSE(m_pDoc->IsModified());
    }
}
