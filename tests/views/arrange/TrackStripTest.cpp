// The track strips in the started program, on the data project (two tracks without instrument,
// "Bass" and "Keys") with two tracks of the test instrument added: the strips follow the
// project's tracks, and the gestures a user makes on a strip's controls with the mouse and the
// keys reach the track as undoable steps.

#include "CRenderSharedLock.h"
#include "CChainHost.h"
#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CPatternDataSource.h"
#include "CPatternInstance.h"
#include "CPatternDragData.h"
#include "CBrowserFrame.h"
#include "CCategoryBrowserItem.h"
#include "CPluginBrowserView.h"
#include "CArrangeViewTracks.h"
#include "CPopupPatchBrowser.h"
#include "CPresetMgr.h"
#include "CRegPlugIn.h"
#include "CReWirePlugInManager.h"
#include "CSynthPlugInManager.h"
#include "MenuApi.h"
#include "PlugInManagers.h"
#include "PlugInTestSupport.h"
#include "TestPlugInIds.h"
#include "CTrack.h"
#include "CTrackHeaderView.h"
#include "CTrackStrip.h"
#include "CTrackView.h"
#include "IAdviseNewPreset.h"
#include "IPresetWrap.h"
#include "ISynthWrap.h"
#include "InstrumentClassIds.h"
#include "RegApi.h"
#include "ResStrings.h"
#include "ShellApi.h"
#include "ShellOnDataProject.h"
#include "SharedShell.h"
#include "ShellTestApp.h"
#include "SysMetrics.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "CTransport.h"
#include "DialogApi.h"
#include "EngineServices.h"
#include "ReferencePicture.h"
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
class TrackStripTest : public shelltest::SharedShell
{
protected:
    // One start for the suite: before it, the instrument managers list the registered test
    // plug-in libraries, and the test instruments' classes are there for new tracks.
    static void SetUpTestSuite()
    {
        StartForSuite([] { RegisterPlugIns(); }, [] { testplugins::RevokeTestPlugIns(); });
    }

    static void TearDownTestSuite() { EndForSuite(); }

    static void RegisterPlugIns()
    {
        plugintest::RegisterTestPlugIns();
        ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Resume());
        // Tests that play a system without instruments empty the instrument managers: they list
        // the registered instruments again, as the start lists them.
        for (CPlugInManager* pManager : {static_cast<CPlugInManager*>(GetSynthPlugInManager()),
                                         static_cast<CPlugInManager*>(GetReWirePlugInManager())})
            if (pManager->GetCount() == 0)
                ASSERT_TRUE(pManager->Enumerate());
        ASSERT_NO_FATAL_FAILURE(OpenDataProject("/projects/TwoMidiTracks.mvp"));
        m_pView = m_pFrame->GetTrackView();
        ASSERT_NE(nullptr, m_pView);
        ASSERT_EQ(2, Model()->GetTrackCount());
        ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(2, TRUE, &CLSID_TestSynth1, 0, nullptr)));
        ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(3, TRUE, &CLSID_TestSynth1, 0, nullptr)));
        HeadlessPumpMessages();
        ASSERT_EQ(4u, m_pView->GetStrips().size());
        ASSERT_FALSE(Track(2)->HasNullSynth());
        m_nHistory = History();
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CTrackStrip* Strip(int nRow) { return m_pView->GetTrackStrip(nRow); }
    CTrack* Track(int nRow)
    {
        CTrack* pTrack = nullptr;
        EXPECT_EQ(S_OK, Model()->GetTrackByIndex(nRow, &pTrack));
        return pTrack;
    }
    static float Value(CTrack* pTrack, int nHandle)
    {
        float f = -1.0f;
        CTrack* pOwner = pTrack->IsLayer() ? pTrack->GetRootTrack() : pTrack;
        EXPECT_EQ(S_OK, pOwner->GetParamValue(static_cast<DWORD>(nHandle), &f));
        return f;
    }
    static CPoint Centre(CNWControl& control) { return control.GetRect().CenterPoint(); }

    // Each script starts a second after the last one ended: a new clock starts at the system's
    // time, which can lie before the end of the last script, and two presses at one point would
    // then make a double click.
    void StartAfterLast(SyntheticInput& input)
    {
        const LONGLONG llNext = s_llLastInputEnd + 10'000'000;
        if (input.Now() < llNext)
            input.AdvanceTo(llNext);
    }
    void EndScript(SyntheticInput& input)
    {
        input.Run();
        s_llLastInputEnd = input.Now();
        HeadlessPumpMessages();
    }

    // A press, a walk of moves and a release, as a person drags, with a key held from before
    // the press until the first move when given.
    void Drag(CWnd* pWnd, CPoint from, int dx, UINT vkHeldAtPress = 0)
    {
        SyntheticInput input;
        StartAfterLast(input);
        HWND hWnd = pWnd->m_hWnd;
        input.Mouse(WM_MOUSEMOVE, hWnd, from.x, from.y);
        if (vkHeldAtPress)
            input.After(10).Key(vkHeldAtPress, true);
        input.After(10).Mouse(WM_LBUTTONDOWN, hWnd, from.x, from.y);
        if (vkHeldAtPress)
            input.After(10).Key(vkHeldAtPress, false);
        for (int i = 1; i <= 6; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, hWnd, from.x + dx * i / 6, from.y);
        input.After(20).Mouse(WM_LBUTTONUP, hWnd, from.x + dx, from.y);
        EndScript(input);
    }
    void Click(CWnd* pWnd, CPoint pt, UINT vkHeld = 0)
    {
        SyntheticInput input;
        StartAfterLast(input);
        input.Mouse(WM_MOUSEMOVE, pWnd->m_hWnd, pt.x, pt.y);
        if (vkHeld)
            input.After(10).Key(vkHeld, true);
        input.After(10).Mouse(WM_LBUTTONDOWN, pWnd->m_hWnd, pt.x, pt.y);
        input.After(30).Mouse(WM_LBUTTONUP, pWnd->m_hWnd, pt.x, pt.y);
        if (vkHeld)
            input.After(10).Key(vkHeld, false);
        EndScript(input);
    }
    // The command id and state of the item at a path of texts in the strip menu as the strip
    // builds it now (0 when there is none).
    static UINT MenuItem(CTrackStrip* pStrip, const std::vector<CString>& path, UINT* pnState = nullptr)
    {
        CMenu menu;
        CMenu* pMenu = pStrip->BuildStripMenu(&menu);
        for (size_t level = 0; pMenu != nullptr && level < path.size(); ++level)
        {
            CMenu* pNext = nullptr;
            for (int i = 0; i < pMenu->GetMenuItemCount(); ++i)
            {
                CString text;
                pMenu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                if (text != path[level])
                    continue;
                if (level + 1 == path.size())
                {
                    if (pnState != nullptr)
                        *pnState = pMenu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
                    return pMenu->GetSubMenu(i) != nullptr ? 0xFFFFFFFF : pMenu->GetMenuItemID(i);
                }
                pNext = pMenu->GetSubMenu(i);
                break;
            }
            pMenu = pNext;
        }
        return 0;
    }
    // A right click on the strip's name with the menu's choice queued. Given without the
    // synthetic input's clock: a choice that changes the engine's graph waits for the engine's
    // worker, which waits on the clock.
    void ChooseFromStripMenu(CTrackStrip* pStrip, UINT nCommand)
    {
        ASSERT_NE(0u, nCommand);
        HeadlessQueueMenuChoice(nCommand);
        const CPoint pt = pStrip->GetNameRect().CenterPoint();
        for (UINT uMsg : {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP})
        {
            ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, uMsg, pt.x, pt.y, 0));
            HeadlessPumpMessages();
        }
    }
    // The window's picture saved and compared with the reference of the name in the test data
    // (written there instead when MORVANE_UPDATE_REFERENCES is 1), tolerant of font rasterising.
    static void ExpectPicture(CWnd* pWnd, const std::string& name)
    {
        pWnd->Invalidate(FALSE);
        pWnd->UpdateWindow();
        HeadlessPumpMessages();
        ExpectWindowLikeReference(pWnd->GetSafeHwnd(), "views", name);
    }
    void Undo()
    {
        ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
        HeadlessPumpMessages();
    }

    CTrackView* m_pView = nullptr;
    int m_nHistory = 0;
    // The end of the last script of the suite's program, whichever test ran it.
    static inline LONGLONG s_llLastInputEnd = 0;
};

// A listener that takes a preset manager only to compare it.
struct CNoPresetAdvise : public IAdviseNewPreset
{
    HRESULT OnNewPreset() override { return 0; }
    HRESULT OnPresetsChanged() override { return 0; }
};

TEST_F(TrackStripTest, StripsFollowTheTracksKeepingTheirsAndNumberingInOrder)
{
    std::vector<CTrackStrip*> before;
    for (int i = 0; i < 4; ++i)
    {
        before.push_back(Strip(i));
        EXPECT_EQ(Track(i)->GetId(), Strip(i)->GetTrackId());
        EXPECT_EQ(i + 1, Strip(i)->GetDisplayNumber());
    }
    EXPECT_EQ(0, Strip(2)->GetMeterSourceIndex());

    // A track inserted in front: a new strip, the others kept and renumbered.
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(0, TRUE, &CLSID_TestSynth1, 0, nullptr)));
    HeadlessPumpMessages();
    ASSERT_EQ(5u, m_pView->GetStrips().size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(before[static_cast<size_t>(i)], Strip(i + 1));
        EXPECT_EQ(i + 2, Strip(i + 1)->GetDisplayNumber());
    }
    EXPECT_EQ(Track(0)->GetId(), Strip(0)->GetTrackId());

    // Deleting a track destroys exactly its strip.
    ASSERT_TRUE(SUCCEEDED(Model()->DeleteTrackAt(2, TRUE)));
    HeadlessPumpMessages();
    ASSERT_EQ(4u, m_pView->GetStrips().size());
    EXPECT_EQ(before[0], Strip(1));
    EXPECT_EQ(before[2], Strip(2));
    EXPECT_EQ(before[3], Strip(3));
    EXPECT_EQ(3, Strip(2)->GetDisplayNumber());
    EXPECT_EQ(2, Strip(2)->GetStripIndex());
}

// The row manager posts WM_SIZE with the size the view had when it scrolled; one that arrives
// after the view was sized again leaves every strip as wide as the view.
TEST_F(TrackStripTest, ALateSizeMessageLeavesTheStripsAsWideAsTheView)
{
    CRect rc;
    m_pView->GetClientRect(&rc);
    ASSERT_GT(rc.Width(), 40);
    m_pView->PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.Width() / 2, rc.Height()));
    HeadlessPumpMessages();
    for (int i = 0; i < 4; ++i)
    {
        CRect rcStrip;
        Strip(i)->GetWindowRect(&rcStrip);
        EXPECT_EQ(rc.Width(), rcStrip.Width()) << i;
    }
}

TEST_F(TrackStripTest, RebindLetsGoOfTheOldTracksMeterAndPresetsAtOnce)
{
    CTrackStrip* pStrip = Strip(2);
    CTrack* pOther = Track(3);
    ASSERT_EQ(0u, pOther->GetSelectedOutput());
    CPresetMgr* pOldPresets = pStrip->GetPresetMgr();
    ASSERT_NE(nullptr, pOldPresets);
    CComPtr<IVUMeter> pOldSource = pStrip->GetMeter().GetMeterSource();
    ASSERT_NE(nullptr, pOldSource.p);

    pStrip->Rebind(pOther->GetId(), pOther);
    EXPECT_EQ(pOther->GetId(), pStrip->GetTrackId());
    // Both tracks show output 0: the meter still takes the new track's source.
    EXPECT_NE(nullptr, pStrip->GetMeter().GetMeterSource());
    EXPECT_NE(pOldSource.p, pStrip->GetMeter().GetMeterSource());
    CPresetMgr* pOtherPresets = nullptr;
    CNoPresetAdvise advise;
    auto* pWrap = dynamic_cast<IPresetWrap*>(pOther->GetSynth(0));
    ASSERT_NE(nullptr, pWrap);
    ASSERT_TRUE(SUCCEEDED(GetPresetMgr(&advise, pWrap, &pOtherPresets)));
    EXPECT_EQ(pOtherPresets, pStrip->GetPresetMgr());
    EXPECT_NE(pOldPresets, pStrip->GetPresetMgr());
    ReleasePresetMgr(pOtherPresets, &advise);
    // The volume edits the new track.
    EXPECT_EQ(Strip(3)->GetVolume().GetUserId(), pStrip->GetVolume().GetUserId());
}

TEST_F(TrackStripTest, VolumeDragLowersTheTracksVolumeAsOneStepThatUndoTakesBack)
{
    CTrackStrip* pStrip = Strip(2);
    CTrack* pTrack = Track(2);
    ASSERT_TRUE(pStrip->GetVolume().IsVisible());
    const int nHandle = pStrip->GetVolume().GetUserId();
    ASSERT_NE(-1, nHandle);
    const float fBefore = Value(pTrack, nHandle);

    Drag(pStrip, Centre(pStrip->GetVolume()), -30);
    EXPECT_LT(Value(pTrack, nHandle), fBefore - 0.05f);
    EXPECT_EQ(m_nHistory + 1, History());
    EXPECT_TRUE(m_pDoc->IsModified());
    Undo();
    EXPECT_FLOAT_EQ(fBefore, Value(pTrack, nHandle));
}

TEST_F(TrackStripTest, CtrlHeldAtThePressMakesThePanAreaEditTheWidthForTheWholeDrag)
{
    CTrackStrip* pStrip = Strip(2);
    CTrack* pTrack = Track(2);
    const int nPan = pStrip->GetPan().GetUserId();
    const int nWidth = pStrip->GetWidth().GetUserId();
    ASSERT_NE(nPan, nWidth);
    EXPECT_EQ(pStrip->GetPan().GetRect(), pStrip->GetWidth().GetRect());
    const float fPan = Value(pTrack, nPan);
    const float fWidth = Value(pTrack, nWidth);
    const CPoint pt = Centre(pStrip->GetPan());

    Drag(pStrip, pt, -30, VK_CONTROL);
    EXPECT_FLOAT_EQ(fPan, Value(pTrack, nPan));
    EXPECT_LT(Value(pTrack, nWidth), fWidth - 0.05f);

    // Without Ctrl the next gesture edits the pan.
    Drag(pStrip, CPoint(pt.x + 10, pt.y), -30);
    EXPECT_LT(Value(pTrack, nPan), fPan - 0.05f);
}

TEST_F(TrackStripTest, MuteAndSoloClicksSetTheirParametersAsSteps)
{
    for (bool bSolo : {false, true})
    {
        SCOPED_TRACE(bSolo ? "solo" : "mute");
        CTrackStrip* pStrip = Strip(2);
        CNWMultiBtn& button = bSolo ? pStrip->GetSolo() : pStrip->GetMute();
        ASSERT_TRUE(button.IsVisible());
        const int nHandle = button.GetUserId();
        ASSERT_NE(-1, nHandle);
        const int nHistory = History();
        Click(pStrip, Centre(button));
        // On (solo starts at its neutral 0.5, which is off).
        EXPECT_FLOAT_EQ(1.0f, Value(Track(2), nHandle));
        EXPECT_EQ(1.0, button.GetValue());
        EXPECT_EQ(nHistory + 1, History());
        Undo();
        EXPECT_LE(Value(Track(2), nHandle), 0.5f);
        EXPECT_EQ(0.0, button.GetValue());
    }
}

TEST_F(TrackStripTest, RoutingOverrideClickIsExclusiveUnlessCtrlIsHeld)
{
    CTrackStrip* pFirst = Strip(2);
    CTrackStrip* pSecond = Strip(3);
    ASSERT_TRUE(pFirst->GetRoutingOverride().IsVisible());
    EXPECT_FALSE(pFirst->GetInputMonitoring().IsVisible());
    EXPECT_TRUE(pFirst->HasShowInstrumentButton());
    Click(pFirst, Centre(pFirst->GetRoutingOverride()));
    EXPECT_TRUE(Track(2)->IsSelected());
    // A plain click on the second clears the first.
    Click(pSecond, Centre(pSecond->GetRoutingOverride()));
    EXPECT_TRUE(Track(3)->IsSelected());
    EXPECT_FALSE(Track(2)->IsSelected());
    // With Ctrl the first joins.
    Click(pFirst, Centre(pFirst->GetRoutingOverride()), VK_CONTROL);
    EXPECT_TRUE(Track(2)->IsSelected());
    EXPECT_TRUE(Track(3)->IsSelected());
    EXPECT_EQ(1.0, pFirst->GetRoutingOverride().GetValue());
}

TEST_F(TrackStripTest, AnAudioTracksStripShowsInputMonitoringThatAPlainClickMakesExclusive)
{
    CTrackStrip* pAudio = Strip(0);
    CTrackStrip* pAudio2 = Strip(1);
    ASSERT_TRUE(Track(0)->HasNullSynth());
    EXPECT_TRUE(pAudio->GetInputMonitoring().IsVisible());
    EXPECT_FALSE(pAudio->GetRoutingOverride().IsVisible());
    EXPECT_FALSE(pAudio->HasShowInstrumentButton());

    Click(pAudio, Centre(pAudio->GetInputMonitoring()));
    EXPECT_TRUE(Track(0)->IsInputMonitoring());
    Click(pAudio2, Centre(pAudio2->GetInputMonitoring()), VK_CONTROL);
    EXPECT_TRUE(Track(0)->IsInputMonitoring());
    EXPECT_TRUE(Track(1)->IsInputMonitoring());
    Click(pAudio2, Centre(pAudio2->GetInputMonitoring()));
    EXPECT_FALSE(Track(1)->IsInputMonitoring());
    Click(pAudio2, Centre(pAudio2->GetInputMonitoring()));
    EXPECT_TRUE(Track(1)->IsInputMonitoring());
    EXPECT_FALSE(Track(0)->IsInputMonitoring());
}

TEST_F(TrackStripTest, ANarrowStripHidesWhatWouldOverlapMuteAndTheMeter)
{
    CTrackStrip* pStrip = Strip(2);
    struct Case
    {
        int cx;
        bool bMute, bLamp, bFaders, bMeter;
    };
    // Mute needs 64 pixels (the override button ends at 26), the lamp 87, the meter 44.
    for (const Case& c : {Case{280, true, true, true, true}, Case{60, false, false, false, true}, Case{20, false, false, false, false}})
    {
        SCOPED_TRACE(c.cx);
        pStrip->SetWindowPos(nullptr, 0, 0, c.cx, 60, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        HeadlessPumpMessages();
        EXPECT_EQ(c.bMute, pStrip->GetMute().IsVisible() != FALSE);
        EXPECT_EQ(c.bMute, pStrip->GetSolo().IsVisible() != FALSE);
        EXPECT_EQ(c.bLamp, pStrip->GetMidiActivity().IsVisible() != FALSE);
        EXPECT_EQ(c.bLamp, pStrip->GetAutomationButton().IsVisible() != FALSE);
        EXPECT_EQ(c.bFaders, pStrip->GetVolume().IsVisible() != FALSE);
        EXPECT_EQ(c.bMeter, pStrip->GetMeter().IsVisible() != FALSE);
    }
}

TEST_F(TrackStripTest, TheStripMenuChoosesTheOutputAndBypassesOneOfAThreeOutputInstrument)
{
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(4, TRUE, &CLSID_TestSynth3, 0, nullptr)));
    HeadlessPumpMessages();
    CTrackStrip* pStrip = Strip(4);
    CTrack* pTrack = Track(4);
    ASSERT_EQ(3, pTrack->GetOutputCount());
    UINT nState = 0;
    ASSERT_NE(0u, MenuItem(pStrip, {u"Active Output", u"Out 1"}, &nState));
    EXPECT_TRUE(nState & MF_CHECKED);

    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"Active Output", u"Out 3"}));
    EXPECT_EQ(2u, pTrack->GetSelectedOutput());
    EXPECT_EQ(2, pStrip->GetMeterSourceIndex());
    // The strip's controls edit output 3's block now.
    DWORD range[2] = {0, 0};
    ASSERT_EQ(S_OK, pTrack->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, nullptr, nullptr, range));
    EXPECT_EQ(static_cast<int>(range[0] + 2 * 64 + CTrackStrip::kVolumeOffset), pStrip->GetVolume().GetUserId());

    // Each output's item toggles its bypass.
    const BOOL bSecond = pTrack->IsInstrumentBypassed(1);
    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"Bypass", u"Out 2"}));
    EXPECT_NE(bSecond, pTrack->IsInstrumentBypassed(1));
    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"Bypass", u"Enable All Outputs"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pTrack->IsInstrumentBypassed(i)) << i;
    ASSERT_NE(0u, MenuItem(pStrip, {u"Bypass", u"Enable All Outputs"}, &nState));
    EXPECT_TRUE(nState & MF_GRAYED);
    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"Bypass", u"Use Only First Out"}));
    EXPECT_FALSE(pTrack->IsInstrumentBypassed(0));
    EXPECT_TRUE(pTrack->IsInstrumentBypassed(1));
    EXPECT_TRUE(pTrack->IsInstrumentBypassed(2));
    ASSERT_NE(0u, MenuItem(pStrip, {u"Bypass", u"Use Only First Out"}, &nState));
    EXPECT_TRUE(nState & MF_GRAYED);
}

TEST_F(TrackStripTest, TheStripMenuSetsTheMidiInputPortAndChannel)
{
    CTrackStrip* pStrip = Strip(2);
    CTrack* pTrack = Track(2);
    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"All Ports", u"MIDI Channel 3"}));
    DWORD dwPort = 0;
    DWORD dwChannel = 0;
    ASSERT_EQ(S_OK, pTrack->GetMidiInput(&dwPort, &dwChannel));
    EXPECT_EQ(0xFFFFFFFFu, dwPort);
    EXPECT_EQ(2u, dwChannel);
    UINT nState = 0;
    ASSERT_NE(0u, MenuItem(pStrip, {u"All Ports", u"MIDI Channel 3"}, &nState));
    EXPECT_TRUE(nState & MF_CHECKED);

    ChooseFromStripMenu(pStrip, MenuItem(pStrip, {u"No Ports"}));
    ASSERT_EQ(S_OK, pTrack->GetMidiInput(&dwPort, &dwChannel));
    EXPECT_EQ(0xFFFFFFFEu, dwPort);
    // An audio track has no port items but the audio input and phase.
    EXPECT_EQ(0u, MenuItem(Strip(0), {u"No Ports"}));
    EXPECT_NE(0u, MenuItem(Strip(0), {u"Phase In&vert"}));
}

TEST_F(TrackStripTest, InsertInstrumentFromTheStripMenuAddsATrackAtTheStripAsOneCommand)
{
    CTrackStrip* pStrip = Strip(3);
    CMenu menu;
    ASSERT_NE(nullptr, pStrip->BuildStripMenu(&menu));
    // The id of the test instrument under "Insert Instrument", found through the menu's table.
    UINT nCommand = 0;
    const CMenuCommandTable& ids = pStrip->GetMenuIds();
    for (UINT nId = ids.GetFirstId(); nId < ids.GetNextId() && nCommand == 0; ++nId)
    {
        const CMenuCommandTable::CAction* pAction = ids.Find(nId);
        CRegPlugIn* pRecord = pAction != nullptr && pAction->nKind == CTrackStrip::kMenuInsertSynth
                                  ? GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(pAction->nIndex))
                                  : nullptr;
        if (pRecord != nullptr && IsEqualGUID(pRecord->GetClassId(), CLSID_MvTestSynth))
            nCommand = nId;
    }
    ASSERT_NE(0u, nCommand);
    const int nHistory = History();
    ChooseFromStripMenu(pStrip, nCommand);
    ASSERT_EQ(5, Model()->GetTrackCount());
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, Track(3)->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_MvTestSynth, clsid);
    EXPECT_EQ(GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr)->GetLabel(), Track(3)->GetName())
        << "named after the instrument";
    EXPECT_EQ(nHistory + 1, History());
    EXPECT_EQ(5u, m_pView->GetStrips().size());
    Undo();
    EXPECT_EQ(4, Model()->GetTrackCount());
    EXPECT_EQ(4u, m_pView->GetStrips().size());
}

TEST_F(TrackStripTest, LayersAreNumberedAfterTheirMasterAndMuteTheirOwnParameter)
{
    short nLayer = -1;
    ASSERT_TRUE(SUCCEEDED(Model()->AddLayer(Track(2)->GetId(), &nLayer, TRUE, nullptr)));
    ASSERT_TRUE(SUCCEEDED(Model()->AddLayer(Track(2)->GetId(), &nLayer, TRUE, nullptr)));
    HeadlessPumpMessages();
    ASSERT_EQ(6u, m_pView->GetStrips().size());
    std::vector<std::pair<int, int>> numbers;
    for (int i = 0; i < 6; ++i)
        numbers.emplace_back(Strip(i)->GetDisplayNumber(), Strip(i)->GetLayerNumber());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {4, 0}}), numbers);

    CTrackStrip* pLayer = Strip(3);
    CTrack* pLayerTrack = Track(3);
    ASSERT_TRUE(pLayerTrack->IsLayer());
    EXPECT_TRUE(pLayer->IsLayer());
    EXPECT_FALSE(pLayer->GetVolume().IsVisible());
    EXPECT_FALSE(pLayer->GetMeter().IsVisible());
    // Mute is the layer's own, in its master's set under the layer's identity.
    DWORD range[2] = {0, 0};
    ASSERT_EQ(S_OK, Track(2)->ListSourceParams(GUID_DocumentSource, pLayerTrack->GetIdentity(), nullptr, nullptr, range));
    EXPECT_EQ(static_cast<int>(range[0]), pLayer->GetMute().GetUserId());
    EXPECT_EQ(static_cast<int>(range[0] + 1), pLayer->GetSolo().GetUserId());
    ASSERT_TRUE(pLayer->GetMute().IsVisible());
    Click(pLayer, Centre(pLayer->GetMute()));
    EXPECT_TRUE(pLayerTrack->IsMuted(0));
    EXPECT_FALSE(Track(2)->IsMuted(0));
}

TEST_F(TrackStripTest, DownOnTheLastStripWrapsToTheFirstAndUpBack)
{
    constexpr UINT kDown = 32812;
    constexpr UINT kUp = 32813;
    ASSERT_EQ(S_OK, Model()->ActivateTrackAt(3, nullptr));
    m_pView->OnEditCommand(kDown);
    EXPECT_EQ(Track(0)->GetId(), Model()->GetActiveContainerId());
    m_pView->OnEditCommand(kUp);
    EXPECT_EQ(Track(3)->GetId(), Model()->GetActiveContainerId());
    m_pView->OnEditCommand(kUp);
    EXPECT_EQ(Track(2)->GetId(), Model()->GetActiveContainerId());
}

TEST_F(TrackStripTest, TheEmptyAreaMenuInsertsAnInstrumentTrackAtTheEndAsOneCommand)
{
    CMenu menu;
    ASSERT_NE(nullptr, m_pView->BuildEmptyAreaMenu(&menu));
    UINT nCommand = 0;
    const CMenuCommandTable& ids = m_pView->GetMenuIds();
    for (UINT nId = ids.GetFirstId(); nId < ids.GetNextId() && nCommand == 0; ++nId)
    {
        const CMenuCommandTable::CAction* pAction = ids.Find(nId);
        CRegPlugIn* pRecord = pAction != nullptr && pAction->nKind == CTrackView::kMenuInsertSynth
                                  ? GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(pAction->nIndex))
                                  : nullptr;
        if (pRecord != nullptr && IsEqualGUID(pRecord->GetClassId(), CLSID_MvTestSynth))
            nCommand = nId;
    }
    ASSERT_NE(0u, nCommand);
    // A right click below the last strip.
    CRect client;
    m_pView->GetClientRect(&client);
    CRect last;
    Strip(3)->GetWindowRect(&last);
    m_pView->ScreenToClient(&last);
    const CPoint pt(client.Width() / 2, client.bottom - 4);
    ASSERT_GT(pt.y, last.bottom);
    const int nHistory = History();
    // The context-menu message at the point, as the window system sends it.
    CPoint screen = pt;
    m_pView->ClientToScreen(&screen);
    HeadlessQueueMenuChoice(nCommand);
    m_pView->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pView->m_hWnd), MAKELPARAM(screen.x, screen.y));
    HeadlessPumpMessages();
    ASSERT_EQ(5, Model()->GetTrackCount());
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, Track(4)->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_MvTestSynth, clsid);
    EXPECT_EQ(GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr)->GetLabel(), Track(4)->GetName())
        << "named after the instrument";
    EXPECT_EQ(nHistory + 1, History());
    EXPECT_EQ(5u, m_pView->GetStrips().size());
}

TEST_F(TrackStripTest, TheOutputChooserStepsOneOutputPerMoveWithinTheOutputsAndReturnsToItsCentre)
{
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(4, TRUE, &CLSID_TestSynth3, 0, nullptr)));
    HeadlessPumpMessages();
    CTrackStrip* pStrip = Strip(4);
    CTrack* pTrack = Track(4);
    ASSERT_TRUE(pStrip->HasOutputChooser());
    ASSERT_TRUE(pStrip->GetOutputChooser().IsVisible());
    EXPECT_FALSE(Strip(2)->HasOutputChooser());
    struct Move
    {
        int dy;
        UINT uOutput;
    };
    auto drag = [&](CPoint pt, std::initializer_list<Move> moves) {
        ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONDOWN, pt.x, pt.y, 0));
        HeadlessPumpMessages();
        for (const Move& m : moves)
        {
            ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_MOUSEMOVE, pt.x, pt.y + m.dy, 0));
            HeadlessPumpMessages();
            EXPECT_EQ(m.uOutput, pTrack->GetSelectedOutput()) << m.dy;
            EXPECT_EQ(0.5, pStrip->GetOutputChooser().GetValue());
        }
        ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONUP, pt.x, pt.y, 0));
        HeadlessPumpMessages();
    };
    // Up three times: outputs 2 and 3, then no further.
    const CPoint centre = Centre(pStrip->GetOutputChooser());
    drag(centre, {{-10, 1}, {-10, 2}, {-10, 2}});
    EXPECT_EQ(2, pStrip->GetMeterSourceIndex());
    // Down four times: back to the first and no lower.
    // (Pressed aside: a second press at the same point would be a double click.)
    drag(CPoint(centre.x + 5, centre.y), {{10, 1}, {10, 0}, {10, 0}, {10, 0}});
    EXPECT_TRUE(m_pDoc->IsModified());
}

TEST_F(TrackStripTest, ADoubleClickOnTheNameRenamesTheTrackAsOneCommand)
{
    CTrackStrip* pStrip = Strip(2);
    const CString before = Track(2)->GetName();
    const CPoint pt(pStrip->GetNameRect().left + 4, pStrip->GetNameRect().top + 4);
    {
        SyntheticInput input;
        StartAfterLast(input);
        input.Type("Lead").Press(VK_RETURN);
        pStrip->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(pt.x, pt.y));
        s_llLastInputEnd = input.Now();
    }
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"Lead"), Track(2)->GetName());
    EXPECT_EQ(m_nHistory + 1, History());
    Undo();
    EXPECT_EQ(before, Track(2)->GetName());
}

TEST_F(TrackStripTest, APressOnAnAudioTracksSourceChoosesItsInputNoInputIncluded)
{
    CTrackStrip* pStrip = Strip(0);
    CTrack* pTrack = Track(0);
    ASSERT_TRUE(pTrack->HasNullSynth());
    ASSERT_FALSE(pStrip->GetSourceRect().IsRectEmpty());
    const CPoint pt = pStrip->GetSourceRect().CenterPoint();
    auto choose = [&](UINT nCommand, int dx) {
        HeadlessQueueMenuChoice(nCommand);
        ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONDOWN, pt.x + dx, pt.y, 0));
        HeadlessPumpMessages();
        ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONUP, pt.x + dx, pt.y, 0));
        HeadlessPumpMessages();
    };
    struct Case
    {
        UINT nCommand;
        LONG lInput;
        const char16_t* pszLabel;
    };
    // Presses aside each time, farther than the double click's reach: two presses at one point
    // (or within a few pixels) would make a double click, which opens no menu.
    const int nStep = GetSystemMetrics(SM_CXDOUBLECLK) + 2;
    ASSERT_GT(pStrip->GetSourceRect().Width() / 2, 2 * nStep);
    int dx = -3 * nStep / 2;
    for (const Case& c : {Case{33048, 0, u"Left input"}, Case{33093, -1, u"No Input"}, Case{33050, 2, u"Stereo input"},
                          Case{33049, 1, u"Right input"}})
    {
        choose(c.nCommand, dx);
        dx += nStep;
        EXPECT_EQ(c.lInput, pTrack->GetAudioInput()) << c.nCommand;
        EXPECT_EQ(CString(c.pszLabel), pStrip->GetSourceLabel());
        EXPECT_EQ(Track(0)->GetId(), Model()->GetActiveContainerId());
    }
}

TEST_F(TrackStripTest, TooltipsNameTheControlsAndShowLongTextsWhole)
{
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(4, TRUE, &CLSID_TestSynth3, 0, nullptr)));
    HeadlessPumpMessages();
    auto tip = [](CTrackStrip* pStrip, CNWControl& control) {
        NMTTDISPINFO info{};
        info.hdr.code = TTN_GETDISPINFO;
        info.hdr.idFrom = static_cast<UINT_PTR>(control.GetId());
        EXPECT_TRUE(pStrip->OnToolTipNeedText(static_cast<UINT>(control.GetId()), &info.hdr, nullptr));
        return CString(info.lpszText != nullptr ? info.lpszText : info.szText);
    };
    CTrackStrip* pStrip = Strip(4);
    CTrackStrip* pAudio = Strip(0);
    struct Case
    {
        CTrackStrip* pStrip;
        CNWControl* pControl;
        const char16_t* pszText;
    };
    for (const Case& c : {
             Case{pStrip, &pStrip->GetMute(), u"Mute"},
             Case{pStrip, &pStrip->GetSolo(), u"Solo: Off"},
             Case{pStrip, &pStrip->GetArm(), u"Arm: Off"},
             Case{pStrip, &pStrip->GetRoutingOverride(), u"MIDI Routing Override [X]"},
             Case{pStrip, &pStrip->GetShowInstrumentButton(), u"Show Instrument"},
             Case{pStrip, &pStrip->GetMidiActivity(), u"MIDI Activity"},
             Case{pStrip, &pStrip->GetMeter(), u"Track Volume Meter"},
             Case{pStrip, &pStrip->GetOutputChooser(),
                  u"Instrument has multiple outputs. To switch: click and hold left mouse button, then move mouse up or down."},
             Case{pAudio, &pAudio->GetInputMonitoring(), u"Input Monitoring: Off"},
         })
        EXPECT_EQ(CString(c.pszText), tip(c.pStrip, *c.pControl));
    const CString pan = tip(pStrip, pStrip->GetPan());
    EXPECT_NE(-1, pan.Find(u"\n(To change Width, hold down the Ctrl key)"));
}

TEST_F(TrackStripTest, TheHeaderAddsAnAudioTrackAndTogglesTheInspectorAndFitsItsControlsFromTheLeft)
{
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    ASSERT_TRUE(pHeader->GetAddAudioTrack().IsVisible());
    ASSERT_TRUE(pHeader->GetAddAudioTrack().IsEnabled());
    // "Add new audio track": one more track, at the end, without instrument.
    const CPoint add = Centre(pHeader->GetAddAudioTrack());
    ASSERT_TRUE(HeadlessMouseInputAt(pHeader->m_hWnd, WM_LBUTTONDOWN, add.x, add.y, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(HeadlessMouseInputAt(pHeader->m_hWnd, WM_LBUTTONUP, add.x, add.y, 0));
    HeadlessPumpMessages();
    ASSERT_EQ(5, Model()->GetTrackCount());
    EXPECT_TRUE(Track(4)->HasNullSynth() || Track(4)->GetSynth(0) == nullptr);
    EXPECT_EQ(5u, m_pView->GetStrips().size());

    // The inspector's toggle follows the main frame's inspector.
    const BOOL bOpen = m_pFrame->IsTrackInspectorOpen();
    const CPoint inspector = Centre(pHeader->GetInspectorToggle());
    ASSERT_TRUE(HeadlessMouseInputAt(pHeader->m_hWnd, WM_LBUTTONDOWN, inspector.x, inspector.y, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(HeadlessMouseInputAt(pHeader->m_hWnd, WM_LBUTTONUP, inspector.x, inspector.y, 0));
    HeadlessPumpMessages();
    EXPECT_NE(bOpen, m_pFrame->IsTrackInspectorOpen());
    EXPECT_EQ(m_pFrame->IsTrackInspectorOpen() ? 1.0 : 0.0, pHeader->GetInspectorToggle().GetValue());

    // Narrow widths hide the controls that no longer fit, from the right.
    CRect rc;
    pHeader->GetClientRect(&rc);
    struct Case
    {
        int cx;
        bool bInspector, bLabel, bInstrument, bGroove;
    };
    for (const Case& c : {Case{300, true, true, true, true}, Case{170, true, true, true, false}, Case{100, true, false, false, false},
                          Case{20, false, false, false, false}})
    {
        SCOPED_TRACE(c.cx);
        pHeader->SetWindowPos(nullptr, 0, 0, c.cx, rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        HeadlessPumpMessages();
        EXPECT_EQ(c.bInspector, pHeader->GetInspectorToggle().IsVisible() != FALSE);
        EXPECT_EQ(c.bLabel, pHeader->GetAddTrackLabel().IsVisible() != FALSE);
        EXPECT_EQ(c.bInstrument, pHeader->GetAddInstrumentTrack().IsVisible() != FALSE);
        EXPECT_EQ(c.bGroove, pHeader->GetGrooveMatrixToggle().IsVisible() != FALSE);
    }
}

TEST_F(TrackStripTest, TheHeaderAndAStripWithItsLayerDrawAsTheirReferences)
{
    short nLayer = -1;
    ASSERT_TRUE(SUCCEEDED(Model()->AddLayer(Track(2)->GetId(), &nLayer, TRUE, nullptr)));
    ASSERT_EQ(S_OK, Model()->ActivateTrackAt(2, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
    HeadlessPumpMessages();
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    pHeader->SetWindowPos(nullptr, 0, 0, 280, 26, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    ExpectPicture(pHeader, "TrackHeader");
    // The track column as the view lays it out: the active master and its layer in one frame.
    ExpectPicture(m_pView, "TrackColumnWithLayer");
}

namespace
{
// The contrast of two colours as the ratio of their relative luminances (1 to 21).
double Contrast(COLORREF a, COLORREF b)
{
    auto luminance = [](COLORREF cr) {
        auto channel = [](int c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(cr)) + 0.7152 * channel(GetGValue(cr)) + 0.0722 * channel(GetBValue(cr));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text inside a rectangle of a window, against the rectangle's most frequent colour, its
// background: how many pixels stand out from it (a contrast of 1.5 or more), the strongest
// contrast among them, and whether the pixel of that contrast has the text's colour (within
// the rasteriser's smoothing).
struct TextPixels
{
    int nText = 0;
    double fContrast = 0.0;
    bool bColour = false;
};

TextPixels ReadText(HWND hWnd, const CRect& rc, COLORREF crText)
{
    std::map<COLORREF, int> counts;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            ++counts[HeadlessGetPixel(hWnd, x, y)];
    TextPixels result;
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == counts.end())
        return result;
    COLORREF crStrongest = most->first;
    for (const auto& [cr, n] : counts)
    {
        const double f = Contrast(cr, most->first);
        if (f >= 1.5)
            result.nText += n;
        if (f > result.fContrast)
        {
            result.fContrast = f;
            crStrongest = cr;
        }
    }
    result.bColour = std::abs(GetRValue(crStrongest) - GetRValue(crText)) <= 32 &&
                     std::abs(GetGValue(crStrongest) - GetGValue(crText)) <= 32 &&
                     std::abs(GetBValue(crStrongest) - GetBValue(crText)) <= 32;
    return result;
}
}

// The texts of the header and the strips can be read: "Add track" is drawn on its label in
// colour 13; the active strip's name and source (its input here, the preset of an instrument) in
// colours 25 and 27, an inactive strip's in 26 and 28, and the number in the name's colour over
// the MIDI activity lamp, each with a contrast of at least 4.5 against the ground it stands on.
TEST_F(TrackStripTest, TheHeaderLabelAndTheStripsNamesAndPresetsCanBeRead)
{
    constexpr double kReadable = 4.5;
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    pHeader->SetWindowPos(nullptr, 0, 0, 280, 26, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    pHeader->Invalidate(FALSE);
    pHeader->UpdateWindow();
    HeadlessPumpMessages();
    ASSERT_TRUE(pHeader->GetAddTrackLabel().IsVisible());
    const TextPixels label = ReadText(pHeader->m_hWnd, pHeader->GetAddTrackLabel().GetRect(), GetSkinColor(13));
    EXPECT_GE(label.nText, 20) << "\"Add track\" is drawn";
    EXPECT_TRUE(label.bColour);
    EXPECT_GE(label.fContrast, kReadable);

    // The two audio tracks, whose source is their input: the first active.
    ASSERT_EQ(S_OK, Model()->ActivateTrackAt(0, nullptr));
    m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
    HeadlessPumpMessages();
    struct Case
    {
        int nRow;
        int nName, nSource;  // colour records
    };
    for (const Case& c : {Case{0, 25, 27}, Case{1, 26, 28}})
    {
        SCOPED_TRACE(c.nRow);
        CTrackStrip* pStrip = Strip(c.nRow);
        pStrip->Invalidate(FALSE);
        pStrip->UpdateWindow();
        HeadlessPumpMessages();
        ASSERT_FALSE(pStrip->GetSourceLabel().IsEmpty());
        const TextPixels name = ReadText(pStrip->m_hWnd, pStrip->GetNameRect(), GetSkinColor(c.nName));
        const TextPixels source = ReadText(pStrip->m_hWnd, pStrip->GetSourceRect(), GetSkinColor(c.nSource));
        EXPECT_GE(name.nText, 10);
        EXPECT_TRUE(name.bColour);
        EXPECT_GE(name.fContrast, kReadable) << "name";
        EXPECT_GE(source.nText, 10);
        EXPECT_TRUE(source.bColour);
        EXPECT_GE(source.fContrast, kReadable) << "source";
        // The number, in the name's colour, over the MIDI activity lamp, unlit and lit.
        for (double dLamp : {0.0, 1.0})
        {
            pStrip->GetMidiActivity().SetValue(dLamp, FALSE);
            pStrip->Invalidate(FALSE);
            pStrip->UpdateWindow();
            HeadlessPumpMessages();
            const TextPixels number = ReadText(pStrip->m_hWnd, pStrip->GetNumberRect(), GetSkinColor(c.nName));
            EXPECT_GE(number.nText, 5) << "lamp " << dLamp;
            EXPECT_TRUE(number.bColour) << "lamp " << dLamp;
            EXPECT_GE(number.fContrast, kReadable) << "number, lamp " << dLamp;
        }
        pStrip->GetMidiActivity().SetValue(0.0, FALSE);
    }
}

TEST_F(TrackStripTest, DeleteFromTheStripMenuDeletesThatTrackAndItsStripAsOneCommand)
{
    const short nId = Track(3)->GetId();
    CTrackStrip* pKept = Strip(2);
    const int nHistory = History();
    ChooseFromStripMenu(Strip(3), MenuItem(Strip(3), {u"Delete"}));
    ASSERT_EQ(3, Model()->GetTrackCount());
    EXPECT_EQ(-1, Model()->IndexOfTrack(nId));
    ASSERT_EQ(3u, m_pView->GetStrips().size());
    EXPECT_EQ(pKept, Strip(2));
    EXPECT_EQ(nHistory + 1, History());
    Undo();
    EXPECT_EQ(3, Model()->IndexOfTrack(nId));
    EXPECT_EQ(4u, m_pView->GetStrips().size());
}

// Freeze and unfreeze from a strip's menu work on that strip's track (another one active) and
// are one command each, as the main window's Freeze Track is. An unfreeze waits for the engine's
// next rebuild; undone before that comes, the track stays frozen through the rebuild.
TEST_F(TrackStripTest, FreezeFromTheStripMenuIsOneCommandThatUndoTakesBack)
{
    ASSERT_EQ(S_OK, Model()->SetActiveContainer(Track(3)->GetId(), FALSE, nullptr));
    // A request that finds a render pass holding the engine's lock answers "busy" and leaves the
    // rebuild to the program's next tick: the pass is waited out and the request made again.
    auto rebuild = [this] {
        for (int nTry = 0; nTry < 100 && Model()->IsTopologyDirty(); ++nTry)
        {
            {
                CRenderSharedLock passOver(GetTransport()->GetLockA().GetSection());
            }
            ASSERT_TRUE(SUCCEEDED(GetTransport()->RequestRebuild(nullptr)));
        }
        ASSERT_FALSE(Model()->IsTopologyDirty());
        HeadlessPumpMessages();
    };
    const int nHistory = History();
    ChooseFromStripMenu(Strip(2), MenuItem(Strip(2), {LoadResString(278)}));
    EXPECT_TRUE(Track(2)->IsFrozen());
    EXPECT_FALSE(Track(3)->IsFrozen());
    ASSERT_EQ(nHistory + 1, History());
    ChooseFromStripMenu(Strip(2), MenuItem(Strip(2), {LoadResString(284)}));
    rebuild();
    EXPECT_FALSE(Track(2)->IsFrozen());
    ASSERT_EQ(nHistory + 2, History());
    Undo();
    rebuild();
    EXPECT_TRUE(Track(2)->IsFrozen());
    Undo();
    rebuild();
    EXPECT_FALSE(Track(2)->IsFrozen());

    // Frozen, unfrozen and the unfreeze undone with no rebuild between them.
    ASSERT_EQ(S_OK, Model()->FreezeTrack(Track(2)));
    ASSERT_EQ(S_OK, Model()->FreezeTrack(Track(2)));
    ASSERT_TRUE(Track(2)->IsUnfreezePending());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    rebuild();
    EXPECT_TRUE(Track(2)->IsFrozen());
    EXPECT_FALSE(Track(2)->IsUnfreezePending());
}

// With no instrument to offer (no soft synth, no ReWire device listed), a right click on a strip
// still opens its menu: "Insert Instrument" and "Replace Instrument" hold the device-chain item
// alone, and the menu's other commands work.
TEST_F(TrackStripTest, TheStripMenuOpensWithoutAnyInstrumentToOffer)
{
    // The managers as a system without instruments leaves them: empty.
    GetSynthPlugInManager()->Shutdown();
    GetReWirePlugInManager()->Shutdown();
    ASSERT_EQ(0, GetSynthPlugInManager()->GetCount());
    ASSERT_EQ(0, GetReWirePlugInManager()->GetCount());
    for (int nRow : {0, 3})
    {
        SCOPED_TRACE(nRow);
        CMenu menu;
        CMenu* pMenu = Strip(nRow)->BuildStripMenu(&menu);
        ASSERT_NE(nullptr, pMenu) << "the menu opens";
        const struct
        {
            const char* what;
            const char16_t* popup;
            const char16_t* chains;
        } popups[] = {{"insert", u"Insert Instrument", u"Insert from Device Chain"},
                      {"replace", u"Replace Instrument", u"Replace from Device Chain"}};
        for (const auto& p : popups)
        {
            SCOPED_TRACE(p.what);
            CMenu* pPopup = nullptr;
            for (int i = 0; i < pMenu->GetMenuItemCount() && pPopup == nullptr; ++i)
            {
                CString text;
                pMenu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                if (text == p.popup)
                    pPopup = pMenu->GetSubMenu(i);
            }
            ASSERT_NE(nullptr, pPopup);
            ASSERT_EQ(1, pPopup->GetMenuItemCount()) << "the device-chain item alone";
            CString text;
            pPopup->GetMenuString(0, text, MF_BYPOSITION);
            EXPECT_EQ(CString(p.chains), text);
        }
    }
    const int nHistory = History();
    ChooseFromStripMenu(Strip(3), MenuItem(Strip(3), {u"Delete"}));
    EXPECT_EQ(3, Model()->GetTrackCount());
    EXPECT_EQ(nHistory + 1, History());
}

// The strip menu greys what the track's state refuses: a frozen track's instrument items and
// ports (Unfreeze offered, Delete still there), a ReWire device another track uses in the lists
// of Replace and Insert (the free one stays), and, past 999 tracks, Insert and Clone.
TEST_F(TrackStripTest, TheStripMenuGreysWhatTheTracksStateRefuses)
{
    GetReWirePlugInManager()->Shutdown();
    GetReWirePlugInManager()->Enumerate();
    struct Item
    {
        std::vector<CString> path;
        bool bGrayed;
    };
    auto expectItems = [](CTrackStrip* pStrip, std::initializer_list<Item> items) {
        int nItem = 0;
        for (const Item& item : items)
        {
            SCOPED_TRACE(testing::Message() << "item " << nItem++);
            UINT nState = 0;
            ASSERT_NE(0u, MenuItem(pStrip, item.path, &nState)) << "the item is there";
            EXPECT_EQ(item.bGrayed, (nState & MF_GRAYED) != 0);
        }
    };
    const CString rewire = LoadResString(17041);
    {
        SCOPED_TRACE("a ReWire device in use");
        ChooseFromStripMenu(Strip(3), MenuItem(Strip(3), {u"Replace Instrument", rewire, u"Test Device B"}));
        ASSERT_TRUE(Track(3)->GetSynth(0)->IsRewireDevice());
        ASSERT_TRUE(Model()->IsReWireDeviceInUse(u"Test Device B"));
        expectItems(Strip(2), {{{u"Replace Instrument", rewire, u"Test Device B"}, true},
                               {{u"Replace Instrument", rewire, u"Test Device A"}, false},
                               {{u"Insert Instrument", rewire, u"Test Device B"}, true},
                               {{u"Insert Instrument", rewire, u"Test Device A"}, false},
                               {{u"Clone Instrument"}, false}});
        expectItems(Strip(3), {{{u"Clone Instrument"}, true}});
    }
    {
        SCOPED_TRACE("frozen");
        ASSERT_EQ(S_OK, Track(2)->Freeze());
        HeadlessPumpMessages();
        expectItems(Strip(2), {{{u"Show Instrument"}, true},
                               {{u"Create Layer"}, true},
                               {{u"No Ports"}, true},
                               {{LoadResString(16420)}, true},
                               {{u"Replace Instrument"}, true},
                               {{LoadResString(284)}, false},
                               {{u"Delete"}, false}});
        expectItems(Strip(3), {{{u"Show Instrument"}, false}, {{u"Replace Instrument"}, false}, {{LoadResString(278)}, false}});
    }
    {
        SCOPED_TRACE("1000 tracks");
        expectItems(Strip(1), {{{u"Insert Instrument"}, false}, {{u"Clone Instrument"}, false}});
        // The model's own tracks, added without telling the views: the menu reads the count.
        while (Model()->GetTrackCount() < 1000)
        {
            CTrack* pTrack = nullptr;
            ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(Model(), Model()->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)));
            ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(pTrack, nullptr)));
        }
        expectItems(Strip(1), {{{u"Insert Instrument"}, true}, {{u"Clone Instrument"}, true}});
    }
}

// The header's add buttons at the track limit: on below 1000 tracks, off at 1000, on again
// when a track goes.
TEST_F(TrackStripTest, TheHeadersAddButtonsAreOffAtAThousandTracks)
{
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    // The header looks at the count when the tracks change (the model's own tracks are added
    // without telling the track view, which would make a strip for each).
    auto addButtons = [&] {
        pHeader->OnUpdate(nullptr, 0x8, nullptr);
        return std::make_pair(pHeader->GetAddAudioTrack().IsEnabled() != FALSE,
                              pHeader->GetAddInstrumentTrack().IsEnabled() != FALSE);
    };
    EXPECT_EQ(std::make_pair(true, true), addButtons());
    while (Model()->GetTrackCount() < 999)
    {
        CTrack* pTrack = nullptr;
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(Model(), Model()->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)));
        ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(pTrack, nullptr)));
    }
    EXPECT_EQ(std::make_pair(true, true), addButtons());
    CTrack* pLast = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(Model(), Model()->NextTrackId(), &CLSID_NullSynth, u"", &pLast)));
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(pLast, nullptr)));
    ASSERT_EQ(1000, Model()->GetTrackCount());
    EXPECT_EQ(std::make_pair(false, false), addButtons());
    ASSERT_TRUE(SUCCEEDED(Model()->RemoveTrack(pLast->GetId(), nullptr)));
    EXPECT_EQ(std::make_pair(true, true), addButtons());
}

// A drag of pattern data entering the header clicks the groove matrix's toggle, so that the
// matrix opens (or closes) for the drop; the header takes no drop and the project is unchanged.
// A drag of other data leaves the matrix as it is.
TEST_F(TrackStripTest, APatternDragOverTheHeaderTogglesTheGrooveMatrixAndIsNotDropped)
{
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    CTrack* pKeys = Track(1);
    ASSERT_NE(nullptr, pKeys->GetTimelineInstance(0));
    const short nPattern = pKeys->GetTimelineInstance(0)->GetPatternId();
    int nOwner = 0;  // some other window's drag
    for (bool bPattern : {false, true, true})
    {
        SCOPED_TRACE(bPattern ? "pattern data" : "text");
        const BOOL bWide = m_pFrame->IsGrooveMatrixWide();
        CPatternDataSource source;
        if (bPattern)
        {
            ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Keys", 0, 0, -1)}, &nOwner));
            pPayload->SetDragInProgress(TRUE);
        }
        else
        {
            HGLOBAL hText = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
            ASSERT_NE(nullptr, hText);
            source.CacheGlobalData(CF_TEXT, hText);
        }
        DROPEFFECT effect = DROPEFFECT_COPY;
        SyntheticInput input;
        StartAfterLast(input);
        input.Mouse(WM_LBUTTONDOWN, m_pFrame->m_hWnd, 10, 5);
        input.After(10).Do([&] {
            effect = source.DoDragDrop(DROPEFFECT_COPY);
            pPayload->SetDragInProgress(FALSE);
        });
        const CPoint to = Centre(pHeader->GetGrooveMatrixToggle());
        for (int i = 1; i <= 4; ++i)
            input.After(20).Mouse(WM_MOUSEMOVE, pHeader->m_hWnd, to.x * i / 4, to.y);
        input.After(20).Mouse(WM_LBUTTONUP, pHeader->m_hWnd, to.x, to.y);
        EndScript(input);
        EXPECT_EQ(DROPEFFECT_NONE, effect);
        EXPECT_EQ(bPattern ? !bWide : bWide, m_pFrame->IsGrooveMatrixWide());
        EXPECT_EQ(m_pFrame->IsGrooveMatrixWide() ? 0.0 : 1.0, pHeader->GetGrooveMatrixToggle().GetValue());
        EXPECT_EQ(m_nHistory, History());
    }
}

// The add-instrument button shows the popup browser in its insert mode under the button, its
// client area at the kept size (which opening it does not change), and a second click hides it;
// near the work area's right and bottom edges the browser moves left and up to stay inside.
TEST_F(TrackStripTest, TheAddInstrumentButtonOpensTheBrowserBelowItInsideTheWorkAreaAndClosesIt)
{
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
    ASSERT_NE(nullptr, pBrowser);
    ASSERT_NE(nullptr, pBrowser->m_hWnd);
    CSize size;
    pBrowser->GetPopupSize(&size);
    ASSERT_GT(size.cx, 0);
    ASSERT_GT(size.cy, 0);
    CNWMultiBtn& button = pHeader->GetAddInstrumentTrack();
    ASSERT_TRUE(button.IsVisible());
    auto click = [&] { Click(pHeader, Centre(button)); };
    auto corner = [&] {
        CPoint pt(button.GetRect().left, button.GetRect().bottom);
        pHeader->ClientToScreen(&pt);
        return pt;
    };
    auto browserRect = [&] {
        CRect rc;
        pBrowser->GetWindowRect(&rc);
        return rc;
    };
    auto print = [](const CRect& rc) {
        return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " + std::to_string(rc.Width()) + "x" +
               std::to_string(rc.Height());
    };

    for (int nOpening = 1; nOpening <= 2; ++nOpening)
    {
        SCOPED_TRACE(nOpening);
        click();
        ASSERT_TRUE(pBrowser->IsWindowVisible());
        EXPECT_EQ(2, pBrowser->GetMode());
        CRect client;
        pBrowser->GetClientRect(&client);
        EXPECT_EQ(size, client.Size());
        EXPECT_EQ(corner(), browserRect().TopLeft()) << print(browserRect());
        click();
        EXPECT_FALSE(pBrowser->IsWindowVisible());
        CSize kept;
        pBrowser->GetPopupSize(&kept);
        EXPECT_EQ(size, kept);
    }
    const CSize window = browserRect().Size();

    // One monitor whose work area ends a little right of and below the button's corner, or
    // where the browser just fits, short of where it would end below the corner.
    const CPoint pt = corner();
    const CSize edge(std::max(pt.x + 40, window.cx + 10), std::max(pt.y + 30, window.cy + 10));
    MORVANE_MONITOR monitor{};
    monitor.rcMonitor = CRect(0, 0, pt.x + window.cx + 400, pt.y + window.cy + 400);
    monitor.rcWork = CRect(0, 0, edge.cx, edge.cy);
    ASSERT_LT(edge.cx, pt.x + window.cx) << "the browser would end right of the edge";
    ASSERT_LT(edge.cy, pt.y + window.cy) << "the browser would end below the edge";
    ASSERT_TRUE(HeadlessSetMonitors(&monitor, 1));
    // Shown by the toggle itself: the browser then covers the button.
    pHeader->ToggleInstrumentBrowser();
    HeadlessPumpMessages();
    const CRect placed = browserRect();
    HeadlessSetMonitors(nullptr, 0);
    ASSERT_TRUE(pBrowser->IsWindowVisible());
    EXPECT_EQ(CRect(CPoint(edge.cx - window.cx, edge.cy - window.cy), window), placed) << print(placed);
    pHeader->ToggleInstrumentBrowser();
    EXPECT_FALSE(pBrowser->IsWindowVisible());
}

// The browser opened by the add-instrument button goes when the user returns to the main window:
// a click in the lanes, Escape in the browser, or a click on the button (whose press may hide it
// before the release); the main window is the active one again and the browser stays hidden
// while the timers run on. Nothing here needs a window manager: the program activates its windows
// itself.
TEST_F(TrackStripTest, TheAddInstrumentBrowserGoesOnAClickInTheMainWindowOrEscape)
{
    CTrackHeaderView* pHeader = m_pFrame->GetTrackHeaderView();
    ASSERT_NE(nullptr, pHeader);
    CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
    ASSERT_NE(nullptr, pBrowser);
    CNWMultiBtn& button = pHeader->GetAddInstrumentTrack();
    CWnd* pLanes = m_pFrame->GetArrangeViewTracks();
    ASSERT_NE(nullptr, pLanes);
    CRect lanes;
    pLanes->GetClientRect(&lanes);
    // A press and a release 30 ms later, then half a second of timers.
    auto clickAt = [&](CWnd* pWnd, CPoint pt) {
        SyntheticInput input;
        StartAfterLast(input);
        input.Mouse(WM_MOUSEMOVE, pWnd->m_hWnd, pt.x, pt.y);
        input.After(10).Mouse(WM_LBUTTONDOWN, pWnd->m_hWnd, pt.x, pt.y);
        input.After(30).Mouse(WM_LBUTTONUP, pWnd->m_hWnd, pt.x, pt.y);
        input.After(500).Do([] {});
        EndScript(input);
    };
    const struct
    {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"a click in the lanes", [&] { clickAt(pLanes, lanes.CenterPoint()); }},
        {"Escape",
         [&] {
             // Through the program's own loop, which lets the windows see keys first.
             HeadlessKeyInput(VK_ESCAPE, TRUE);
             HeadlessKeyInput(VK_ESCAPE, FALSE);
             MSG msg;
             for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
                 m_pApp->PumpMessage();
             SyntheticInput input;
             StartAfterLast(input);
             input.After(500).Do([] {});
             EndScript(input);
         }},
        {"a click on the button", [&] { clickAt(pHeader, Centre(button)); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        clickAt(pHeader, Centre(button));
        ASSERT_TRUE(pBrowser->IsWindowVisible());
        EXPECT_EQ(pBrowser->m_hWnd, ::GetActiveWindow());
        way.leave();
        EXPECT_FALSE(pBrowser->IsWindowVisible());
        EXPECT_EQ(m_pFrame->m_hWnd, ::GetActiveWindow());
    }
}

// Show Instrument on an instrument that did not load (the project names a plug-in this machine
// does not have) opens the maker's lookup page for it through the desktop's launcher, with the
// class id and the name percent-encoded; nothing else is launched.
std::vector<std::string> g_launched;
BOOL RecordLaunch(const char* pszTarget)
{
    g_launched.emplace_back(pszTarget != nullptr ? pszTarget : "");
    return TRUE;
}

TEST_F(TrackStripTest, ShowInstrumentOnAMissingInstrumentOpensItsLookupAddressThroughTheLauncher)
{
    // {7E3A00FF-5C1B-4B7E-9D41-0A2B3C4D5EFF}: registered nowhere.
    const GUID unknown = {0x7E3A00FF, 0x5C1B, 0x4B7E, {0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0xFF}};
    const std::string hostSaved = m_hostFolder + "/Saved.mvp";
    ASSERT_TRUE(m_pDoc->OnSaveDocument(CString(WindowsPathFromHost(hostSaved.c_str()).c_str())));
    std::vector<char> bytes;
    {
        std::ifstream in(hostSaved, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int nReplaced = 0;
    for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &CLSID_TestSynth1, sizeof(GUID)) == 0)
        {
            std::memcpy(&bytes[i], &unknown, sizeof(GUID));
            ++nReplaced;
        }
    ASSERT_GE(nReplaced, 2);
    const std::string hostForeign = m_hostFolder + "/Foreign.mvp";
    std::ofstream(hostForeign, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_pDoc->SetModifiedFlag(FALSE);
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(hostForeign.c_str()).c_str())));
    HeadlessPumpMessages();
    m_pDoc = m_pApp->GetOpenDocument();
    ASSERT_EQ(4, Model()->GetTrackCount());
    CTrack* pTrack = Track(2);
    ASSERT_NE(nullptr, pTrack->GetSynth(0));
    ASSERT_TRUE(pTrack->GetSynth(0)->IsMissing());
    CTrackStrip* pStrip = Strip(2);
    ASSERT_TRUE(pStrip->HasShowInstrumentButton());
    ASSERT_TRUE(pStrip->GetShowInstrumentButton().IsVisible());

    g_launched.clear();
    const PFN_SHELL_LAUNCHER pfnOld = SetShellLauncher(&RecordLaunch);
    Click(pStrip, Centre(pStrip->GetShowInstrumentButton()));
    // A double click on the track's number opens it too.
    const CPoint number = pStrip->GetNumberRect().CenterPoint();
    pStrip->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(number.x, number.y));
    HeadlessPumpMessages();
    // An audio track's number opens nothing.
    const CPoint audio = Strip(0)->GetNumberRect().CenterPoint();
    Strip(0)->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(audio.x, audio.y));
    HeadlessPumpMessages();
    SetShellLauncher(pfnOld);

    const CString expected = CChainHost::GetLookupAddress(unknown, pTrack->GetSynth(0)->GetName());
    EXPECT_EQ(0, expected.Find(u"https://"));
    EXPECT_NE(-1, expected.Find(u"CLSID_1=7E3A00FF-5C1B-4B7E-9D41-0A2B3C4D5EFF&NAME_1="));
    EXPECT_EQ(-1, expected.Find(u" ")) << "the name is percent-encoded";
    // The address is ASCII once encoded.
    std::string ascii;
    for (int i = 0; i < expected.GetLength(); ++i)
        ascii += static_cast<char>(expected[i]);
    ASSERT_EQ(2u, g_launched.size());
    for (const std::string& launched : g_launched)
        EXPECT_EQ(ascii, launched);
}

// The preset menu under an instrument track's source label lists the instrument's presets with
// the current one marked; a choice loads it, the label follows and the project is modified.
// Frozen, both items are disabled; an instrument without presets has its pop-up disabled.
TEST_F(TrackStripTest, ThePresetMenuUnderTheSourceLoadsTheChosenPresetAndFollowsTheTracksState)
{
    // The stored presets of the test instrument's class, none from an earlier run.
    WCHAR szClass[40] = {};
    StringFromGUID2(CLSID_TestSynth1, szClass, 40);
    const CString key = CPresetMgr::RootKeyFor(Track(2)->GetSynth(0)->GetFilter()) + u"\\" + szClass;
    SHDeleteKey(HKEY_CURRENT_USER, key);
    CTrackStrip* pStrip = Strip(2);
    CPresetMgr* pPresets = pStrip->GetPresetMgr();
    ASSERT_NE(nullptr, pPresets);
    ASSERT_TRUE(pPresets->SavePreset(CString(u"Warm")));
    ASSERT_TRUE(pPresets->SavePreset(CString(u"Bright")));
    m_pDoc->UpdateAllViews(nullptr, 0x18, nullptr);
    HeadlessPumpMessages();
    m_pDoc->SetModifiedFlag(FALSE);

    // The items as the menu holds them: text, id and state of "Instrument Presets"' items.
    struct Item
    {
        CString text;
        UINT nId;
        UINT nState;
    };
    auto presetItems = [&](UINT* pnPopupState, UINT* pnShowState) {
        std::vector<Item> items;
        CMenu menu;
        EXPECT_TRUE(pStrip->BuildPresetMenu(&menu));
        EXPECT_EQ(3, menu.GetMenuItemCount());
        CString text;
        menu.GetMenuString(0, text, MF_BYPOSITION);
        EXPECT_EQ(CString(u"Show Instrument"), text);
        *pnShowState = menu.GetMenuState(0, MF_BYPOSITION);
        menu.GetMenuString(2, text, MF_BYPOSITION);
        EXPECT_EQ(CString(u"Instrument Presets"), text);
        *pnPopupState = menu.GetMenuState(2, MF_BYPOSITION);
        CMenu* pPresets = menu.GetSubMenu(2);
        for (int i = 0; pPresets != nullptr && i < pPresets->GetMenuItemCount(); ++i)
        {
            Item item;
            pPresets->GetMenuString(static_cast<UINT>(i), item.text, MF_BYPOSITION);
            item.nId = pPresets->GetMenuItemID(i);
            item.nState = pPresets->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
            items.push_back(item);
        }
        return items;
    };
    UINT nPopup = 0;
    UINT nShow = 0;
    std::vector<Item> items = presetItems(&nPopup, &nShow);
    ASSERT_EQ(2u, items.size());
    // Sorted by name, ids 100 on.
    EXPECT_EQ(CString(u"Bright"), items[0].text);
    EXPECT_EQ(100u, items[0].nId);
    EXPECT_EQ(CString(u"Warm"), items[1].text);
    EXPECT_EQ(101u, items[1].nId);
    EXPECT_FALSE(nPopup & MF_GRAYED);
    EXPECT_FALSE(nShow & MF_GRAYED);

    // A press on the source label with "Warm" chosen.
    ASSERT_FALSE(pStrip->GetSourceRect().IsRectEmpty());
    HeadlessQueueMenuChoice(items[1].nId);
    const CPoint pt = pStrip->GetSourceRect().CenterPoint();
    ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONDOWN, pt.x, pt.y, 0));
    HeadlessPumpMessages();
    ASSERT_TRUE(HeadlessMouseInputAt(pStrip->m_hWnd, WM_LBUTTONUP, pt.x, pt.y, 0));
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"Warm"), pStrip->GetSourceLabel());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(Track(2)->GetId(), Model()->GetActiveContainerId());
    items = presetItems(&nPopup, &nShow);
    ASSERT_EQ(2u, items.size());
    EXPECT_FALSE(items[0].nState & MF_CHECKED);
    EXPECT_TRUE(items[1].nState & MF_CHECKED);

    // Frozen: neither the instrument nor its presets.
    ASSERT_EQ(S_OK, Track(2)->Freeze());
    HeadlessPumpMessages();
    items = presetItems(&nPopup, &nShow);
    EXPECT_TRUE(nPopup & MF_GRAYED);
    EXPECT_TRUE(nShow & MF_GRAYED);

    // An instrument of a class without presets: an empty, disabled pop-up. An audio track has
    // no preset menu.
    ASSERT_TRUE(SUCCEEDED(Model()->AddTrack(4, TRUE, &CLSID_TestSynth3, 0, nullptr)));
    HeadlessPumpMessages();
    pStrip = Strip(4);
    items = presetItems(&nPopup, &nShow);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(nPopup & MF_GRAYED);
    CMenu none;
    EXPECT_FALSE(Strip(0)->BuildPresetMenu(&none));
    SHDeleteKey(HKEY_CURRENT_USER, key);
}
}

namespace
{
// The same program with one more soft synth listed, whose library is a file that is no library:
// every instrument of that class fails to load.
class TrackStripBrokenInstrumentTest : public TrackStripTest
{
protected:
    static void SetUpTestSuite()
    {
        StartForSuite(
            [] {
                RegisterPlugIns();
                plugintest::MakeKey(HKEY_CLASSES_ROOT, BrokenSynthKey());
            },
            [] {
                testplugins::RevokeTestPlugIns();
                SHDeleteKey(HKEY_CLASSES_ROOT, BrokenSynthKey().c_str());
            });
    }
    static std::u16string BrokenSynthKey() { return u"NivoSoftSynths\\" + plugintest::ClassText(CLSID_MvTestNotALibrary); }
    // The broken synth's index in the synth manager, or -1.
    static int BrokenSynthIndex()
    {
        CSynthPlugInManager* pManager = GetSynthPlugInManager();
        for (UINT i = 0; pManager != nullptr && pManager->IsValidIndex(i); ++i)
            if (IsEqualGUID(pManager->GetPlugIn(i)->GetClassId(), CLSID_MvTestNotALibrary))
                return static_cast<int>(i);
        return -1;
    }
    // The command id of a menu table's action of the kind on the broken synth, or 0.
    static UINT BrokenSynthCommand(const CMenuCommandTable& ids, int nKind)
    {
        for (UINT nId = ids.GetFirstId(); nId < ids.GetNextId(); ++nId)
        {
            const CMenuCommandTable::CAction* pAction = ids.Find(nId);
            if (pAction != nullptr && pAction->nKind == nKind && pAction->nIndex == BrokenSynthIndex())
                return nId;
        }
        return 0;
    }
    // The last message box's text is set to a mark, so that a test sees which box came last.
    static void MarkMessageBoxes()
    {
        HeadlessQueueMessageBoxAnswer(IDOK);
        ::MessageBox(nullptr, u"mark", u"mark", MB_OK);
    }
    // The broken synth chosen from a strip's menu, for the menu's action of the kind.
    void ChooseBrokenSynthFromStripMenu(int nRow, int nKind)
    {
        CMenu menu;
        ASSERT_NE(nullptr, Strip(nRow)->BuildStripMenu(&menu));
        ChooseFromStripMenu(Strip(nRow), BrokenSynthCommand(Strip(nRow)->GetMenuIds(), nKind));
    }
    // The broken synth chosen in the plug-in browser: in its insert mode (a new track) or among
    // its instruments for the active track.
    static void ChooseBrokenSynthInTheBrowser(BOOL bNewTrack)
    {
        CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
        ASSERT_NE(nullptr, pBrowser);
        ASSERT_NE(nullptr, pBrowser->GetFrame());
        if (bNewTrack)
            pBrowser->SetMode(CPopupPatchBrowser::kModeInsert);
        CPluginBrowserView* pPlugIns = pBrowser->GetFrame()->GetPluginBrowser();
        ASSERT_NE(nullptr, pPlugIns);
        if (bNewTrack)
        {
            ASSERT_TRUE(pPlugIns->GetNewTrack());
        }
        else
        {
            pPlugIns->SetKind(CPluginBrowserView::kInstruments);
            pPlugIns->SetNewTrack(FALSE);
        }
        CCategoryBrowserItem item;
        item.id = BrokenSynthIndex();
        pPlugIns->OnItemChosen(&item);
        HeadlessPumpMessages();
    }
    // One way of choosing, named for the test's trace.
    struct Caller
    {
        const char* what;
        std::function<void()> choose;
    };
};
}  // namespace

// A new track asked for with an instrument whose library does not load: from the strip menu, the
// track view's empty area and the plug-in browser alike, the user is told once what could not be
// made, and no track, command or undo step is left behind.
TEST_F(TrackStripBrokenInstrumentTest, ANewTrackWhoseInstrumentFailsToLoadIsNotAddedAndToldOnce)
{
    ASSERT_GE(BrokenSynthIndex(), 0) << "the broken synth is listed";
    const CString strName = GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(BrokenSynthIndex()))->GetLabel();
    CString strTold;
    strTold.Format(u"An error occurred while creating %s.", strName.GetString());

    const Caller callers[] = {
        {"the strip menu", [&] { ChooseBrokenSynthFromStripMenu(1, CTrackStrip::kMenuInsertSynth); }},
        {"the empty area's menu",
         [&] {
             CMenu menu;
             ASSERT_NE(nullptr, m_pView->BuildEmptyAreaMenu(&menu));
             const UINT nCommand = BrokenSynthCommand(m_pView->GetMenuIds(), CTrackView::kMenuInsertSynth);
             ASSERT_NE(0u, nCommand);
             CRect client;
             m_pView->GetClientRect(&client);
             CPoint screen(client.Width() / 2, client.bottom - 4);
             m_pView->ClientToScreen(&screen);
             HeadlessQueueMenuChoice(nCommand);
             m_pView->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pView->m_hWnd),
                                  MAKELPARAM(screen.x, screen.y));
             HeadlessPumpMessages();
         }},
        {"the plug-in browser", [&] { ChooseBrokenSynthInTheBrowser(TRUE); }},
    };
    for (const Caller& c : callers)
    {
        SCOPED_TRACE(c.what);
        MarkMessageBoxes();
        c.choose();
        EXPECT_EQ(strTold, shelltest::LastMessageBoxText());
        EXPECT_EQ(4, Model()->GetTrackCount());
        EXPECT_EQ(4u, m_pView->GetStrips().size());
        EXPECT_EQ(m_nHistory, History());
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    }
    // Undo still takes back the last real insertion.
    Undo();
    EXPECT_EQ(3, Model()->GetTrackCount());
}

// Replacing a track's instrument by one whose library does not load, from the strip menu and the
// plug-in browser: the track keeps the instrument it had, no undo step is made, and the user is
// told once that the operation was cancelled.
TEST_F(TrackStripBrokenInstrumentTest, AReplacementInstrumentThatFailsToLoadLeavesTheTracksInstrument)
{
    ASSERT_GE(BrokenSynthIndex(), 0);
    const CString strCancelled = LoadResString(16493);
    ASSERT_FALSE(strCancelled.IsEmpty());
    CTrack* pTrack = Track(2);
    ASSERT_EQ(S_OK, Model()->ActivateTrackAt(2, nullptr));
    const Caller callers[] = {
        {"the strip menu", [&] { ChooseBrokenSynthFromStripMenu(2, CTrackStrip::kMenuReplaceSynth); }},
        {"the plug-in browser", [&] { ChooseBrokenSynthInTheBrowser(FALSE); }},
    };
    for (const Caller& c : callers)
    {
        SCOPED_TRACE(c.what);
        MarkMessageBoxes();
        c.choose();
        EXPECT_EQ(strCancelled, shelltest::LastMessageBoxText());
        CLSID clsid = GUID_NULL;
        ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
        EXPECT_TRUE(IsEqualGUID(CLSID_TestSynth1, clsid));
        EXPECT_FALSE(pTrack->HasNullSynth());
        EXPECT_EQ(m_nHistory, History());
        EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    }
}
