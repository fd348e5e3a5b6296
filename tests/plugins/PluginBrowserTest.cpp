// The plug-in browser: each kind's categories from the managers over the test plug-ins (with the
// extra category of instruments as effects or of ReWire devices), the display names under
// "- All -", the recently used rows, choosing a row (it lands in the document and the popup is
// hidden), the keyboard ring and the layout.

#include "CCommandHistory.h"
#include "CEditContext.h"
#include "CFilterListCtrl.h"
#include "CFilterListCtrlBorderDecorator.h"
#include "CFxChain.h"
#include "CMRUManager.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CAudioPlugInManager.h"
#include "CNivoChain.h"
#include "CNivoHostSite.h"
#include "INivoTempoMap.h"
#include "CPluginBrowserView.h"
#include "CRegPlugIn.h"
#include "CReWirePlugInManager.h"
#include "CSynthPlugInManager.h"
#include "CTrack.h"
#include "CTransport.h"
#include "Headless.h"
#include "ITethraDevice.h"
#include "PatchBrowserHooks.h"
#include "PlugInClasses.h"
#include "PlugInManagers.h"
#include "PlugInTestSupport.h"
#include "TestPlugIns.h"
#include "SkinColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using plugintest::ListRows;

bool Has(const std::vector<std::u16string>& rows, const std::u16string& row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

int g_nHidden = 0;
CEditContext* g_pEditContext = nullptr;

class PluginBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::RegisterTestPlugIns();
        ASSERT_EQ(S_OK, RegisterPlugInClasses());
        ASSERT_TRUE(StartPlugInManagers(nullptr, nullptr));
        CMidiDoc::ResetIdCounters();
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        CMidiDoc::SetOpenDocument(m_pDoc);
        // The MIDI-effect host site the instruments connect to, as the program's engine has it.
        ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
        m_pSite->SetDocument(m_pDoc);
        GetTransport()->SetNivoHostSite(static_cast<INivoTempoMap*>(m_pSite));
        GetCommandHistory()->Clear();
        g_nHidden = 0;
        g_pEditContext = &m_editContext;
        PatchBrowserHooks hooks;
        hooks.pfnGetEditContext = [] { return g_pEditContext; };
        hooks.pfnHidePatchBrowser = [] { ++g_nHidden; };
        SetPatchBrowserHooks(&hooks);
        ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                    nullptr, nullptr));
        m_pView = static_cast<CPluginBrowserView*>(RUNTIME_CLASS(CPluginBrowserView)->CreateObject());
        ASSERT_TRUE(m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &m_main, 1, nullptr));
        m_pCategories = m_pView->GetCategoryList();
        m_pPlugIns = m_pView->GetPluginList();
    }
    void TearDown() override
    {
        m_editContext.SetActiveTarget(nullptr);
        m_main.DestroyWindow();  // the view goes with it
        HeadlessPumpMessages();
        SetPatchBrowserHooks(nullptr);
        if (CMvCommand* pOpen = CMvCommand::GetOpenCommand())
            pOpen->CancelAndDelete();
        GetCommandHistory()->Clear();
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        if (m_pSite != nullptr)
        {
            GetTransport()->SetNivoHostSite(nullptr);
            m_pSite->SetDocument(nullptr);
            static_cast<INivoTempoMap*>(m_pSite)->Release();
        }
        DestroyTransport();
        ShutdownPlugInManagers();
        DeleteMRUManager();
    }

    CTrack* AddActiveTrack(const CLSID* pInstrument = nullptr)
    {
        CTrack* pTrack = nullptr;
        EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), pInstrument, u"", &pTrack)));
        EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
        EXPECT_TRUE(SUCCEEDED(m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr)));
        return pTrack;
    }
    // Selects the named category rows alone and tells the view, as a click does.
    void PickCategories(const std::vector<std::u16string>& names)
    {
        m_pCategories->SetSel(-1, FALSE);
        for (const auto& name : names)
        {
            const int n = m_pCategories->FindStringExact(-1, name.c_str());
            ASSERT_GE(n, 0) << std::string(name.begin(), name.end());
            m_pCategories->SetSel(n, TRUE);
        }
        m_pView->OnListNotify(0);
    }
    // Chooses the plug-in row of that text, as moving the selection there does.
    void Choose(const std::u16string& row)
    {
        const int n = m_pPlugIns->FindStringExact(-1, row.c_str());
        ASSERT_GE(n, 0) << std::string(row.begin(), row.end());
        m_pPlugIns->SetCurSel(n);
        m_pView->OnListNotify(2);
    }

    CMidiDoc* m_pDoc = nullptr;
    CNivoHostSite* m_pSite = nullptr;  // one reference
    CEditContext m_editContext;
    CWnd m_main;
    CPluginBrowserView* m_pView = nullptr;
    CFilterListCtrl* m_pCategories = nullptr;
    CFilterListCtrl* m_pPlugIns = nullptr;
};
}  // namespace

TEST_F(PluginBrowserTest, EachKindListsItsGroupsAndItsExtraCategory)
{
    const CRegPlugIn* pSynth = GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr);
    ASSERT_NE(nullptr, pSynth);
    const std::u16string synthLabel = pSynth->GetLabel().GetString();

    // MIDI effects: the groups; under "- All -" every entry once by "group label", sorted
    // without case.
    m_pView->SetKind(CPluginBrowserView::kMidiEffects);
    std::vector<std::u16string> categories = ListRows(m_pCategories);
    EXPECT_EQ(u"- All -", categories[0]);
    EXPECT_TRUE(Has(categories, u"Quillane") && Has(categories, u"Acme"));
    EXPECT_FALSE(Has(categories, u"ReWire Devices") || Has(categories, u"Instruments (As Effects)"));
    std::vector<std::u16string> all = ListRows(m_pPlugIns);
    EXPECT_TRUE(Has(all, u"Quillane Transpose") && Has(all, u"Acme Page Thrower"));
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(CString(all[i - 1].c_str()).CompareNoCase(all[i].c_str()), 0) << i;
    // One category: its labels in the manager's order; two: the first selected row's first.
    PickCategories({u"Acme"});
    EXPECT_EQ((std::vector<std::u16string>{u"Page Thrower", u"Save Thrower", u"Throwing Factory"}), ListRows(m_pPlugIns));
    PickCategories({u"Acme", u"Quillane"});
    const std::vector<std::u16string> two = ListRows(m_pPlugIns);
    ASSERT_GE(two.size(), 5u);
    EXPECT_EQ(u"Page Thrower", two[0]);
    EXPECT_TRUE(Has(two, u"Transpose"));
    // "- All -" with another category lists everything once.
    PickCategories({u"- All -", u"Acme"});
    EXPECT_EQ(all, ListRows(m_pPlugIns));

    // Audio effects: the soft synths as one more category, marked in the full list.
    m_pView->SetKind(CPluginBrowserView::kAudioEffects);
    categories = ListRows(m_pCategories);
    EXPECT_EQ(u"Instruments (As Effects)", categories.back());
    EXPECT_TRUE(Has(ListRows(m_pPlugIns), synthLabel + u" - (Instrument)"));
    PickCategories({u"Instruments (As Effects)"});
    const int nSynthRow = m_pPlugIns->FindStringExact(-1, synthLabel.c_str());
    ASSERT_GE(nSynthRow, 0);
    EXPECT_GE(static_cast<int>(m_pPlugIns->GetItemData(nSynthRow)), CPluginBrowserView::kSynthAsEffectOffset);

    // Instruments: the ReWire devices as one more category.
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    EXPECT_TRUE(Has(ListRows(m_pPlugIns), u"Acme Bass Station - (ReWire)"));
    PickCategories({u"ReWire Devices"});
    EXPECT_EQ((std::vector<std::u16string>{u"Acme Bass Station", u"Acme Drum Machine", u"Zeta Pad"}), ListRows(m_pPlugIns));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CPluginBrowserView::kReWireOffset + i, static_cast<int>(m_pPlugIns->GetItemData(i)));

    // Without ReWire devices there is no such category.
    ASSERT_EQ(0, plugintest::RegSvr("MvTestTethra", true));
    GetReWirePlugInManager()->Shutdown();
    GetReWirePlugInManager()->Enumerate();
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    EXPECT_FALSE(Has(ListRows(m_pCategories), u"ReWire Devices"));
    ASSERT_EQ(0, plugintest::RegSvr("MvTestTethra"));
    GetReWirePlugInManager()->Shutdown();
}

TEST_F(PluginBrowserTest, ChoosingARowAppliesThePlugInAndHidesThePopup)
{
    CTrack* pTrack = AddActiveTrack();
    ASSERT_NE(nullptr, pTrack);
    // A MIDI effect goes to the end of the active track's chain.
    m_pView->SetKind(CPluginBrowserView::kMidiEffects);
    Choose(u"Quillane Transpose");
    CNivoChain* pChain = CNivoChain::FromInterface(pTrack->GetNivoChain());
    ASSERT_EQ(1, pChain->GetPlugInCount());
    EXPECT_TRUE(IsEqualGUID(CLSID_MvTestTranspose, pChain->GetPlugInClassId(0)));
    EXPECT_EQ(1, g_nHidden);

    // An instrument makes a new track while the new-track flag is set.
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    ASSERT_TRUE(m_pView->GetNewTrack());
    const int nTracks = m_pDoc->GetTrackCount();
    Choose(GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr)->GetLabel().GetString());
    EXPECT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    EXPECT_EQ(2, g_nHidden);

    // Rows that name nothing apply nothing, and still hide the popup.
    for (int nData : {static_cast<int>(kBrowserEmptyRow), static_cast<int>(kBrowserAllRow), 4000})
    {
        CCategoryBrowserItem item;
        item.id = nData;
        m_pView->OnItemChosen(&item);
    }
    EXPECT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    EXPECT_EQ(5, g_nHidden);
    // A marked row (a ReWire device a track uses) cannot be chosen.
    m_pPlugIns->SetChecked(0, TRUE);
    m_pPlugIns->SetCurSel(0);
    m_pView->OnListNotify(2);
    EXPECT_EQ(5, g_nHidden);
    EXPECT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    // Without a document choosing only hides the popup.
    CMidiDoc::SetOpenDocument(nullptr);
    m_pView->SetKind(CPluginBrowserView::kMidiEffects);
    Choose(u"Quillane Transpose");
    EXPECT_EQ(1, pChain->GetPlugInCount());
    EXPECT_EQ(6, g_nHidden);
    CMidiDoc::SetOpenDocument(m_pDoc);
}

// With the new-track flag an instrument makes a new track at the end, named after the row's
// label, as one undoable command.
TEST_F(PluginBrowserTest, ANewTrackIsNamedAfterTheInstrumentChosenInOneUndoStep)
{
    AddActiveTrack();
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    ASSERT_TRUE(m_pView->GetNewTrack());
    const CString strLabel = GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, nullptr)->GetLabel();
    ASSERT_FALSE(strLabel.IsEmpty());
    const int nTracks = m_pDoc->GetTrackCount();
    int nHistory = 0;
    GetCommandHistory()->GetCount(&nHistory);
    Choose(strLabel.GetString());
    ASSERT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    auto newTrack = [&]() -> CTrack* {
        CTrack* pTrack = nullptr;
        return SUCCEEDED(m_pDoc->GetTrackByIndex(nTracks, &pTrack)) ? pTrack : nullptr;
    };
    ASSERT_NE(nullptr, newTrack());
    EXPECT_EQ(strLabel, newTrack()->GetName());
    EXPECT_TRUE(IsEqualGUID(CLSID_MvTestSynth, newTrack()->GetSynth(0)->GetClassId()));
    int nAfter = 0;
    GetCommandHistory()->GetCount(&nAfter);
    EXPECT_EQ(nHistory + 1, nAfter);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    ASSERT_NE(nullptr, newTrack());
    EXPECT_EQ(strLabel, newTrack()->GetName());
}

TEST_F(PluginBrowserTest, RecentPlugInsComeFirstWhenStillInstalled)
{
    CMRUManager* pMru = CMRUManager::GetInstance();
    ASSERT_NE(nullptr, pMru);
    const GUID gone = {0x7A3C00EE, 0x51E2, 0x4B8F, {0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01}};
    ASSERT_EQ(S_OK, pMru->AddNivo(gone));
    ASSERT_EQ(S_OK, pMru->AddNivo(CLSID_MvTestTranspose));
    m_pView->SetKind(CPluginBrowserView::kMidiEffects);
    EXPECT_EQ(1, m_pPlugIns->m_nNumberedRows);
    EXPECT_EQ(u"Transpose", ListRows(m_pPlugIns)[0]);
    // A recent ReWire device whose name is gone is listed as the first device.
    ASSERT_EQ(S_OK, pMru->AddSynth(CLSID_Tethra, u"Gone Device"));
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    EXPECT_EQ(u"Acme Bass Station", ListRows(m_pPlugIns)[0]);
    EXPECT_EQ(CPluginBrowserView::kReWireOffset, static_cast<int>(m_pPlugIns->GetItemData(0)));
}

TEST_F(PluginBrowserTest, KeysMoveAroundTheListsAndAClickTakesTheEditFocus)
{
    // The lists side by side: the left one W/2 - 1 wide, the right one after a pixel.
    CRect rcLeft, rcRight;
    m_pView->GetCategoryDecorator()->GetWindowRect(&rcLeft);
    m_pView->GetPluginDecorator()->GetWindowRect(&rcRight);
    m_pView->ScreenToClient(&rcLeft);
    m_pView->ScreenToClient(&rcRight);
    EXPECT_EQ(CRect(0, 0, 199, 300), rcLeft);
    EXPECT_EQ(CRect(200, 0, 400, 300), rcRight);

    m_pView->OnListClick(0);
    EXPECT_EQ(static_cast<CEditContextTarget*>(m_pView), m_editContext.GetActiveTarget());
    EXPECT_TRUE(m_pView->IsEditTargetVisible());
    // Right and left move the focus round the two lists; nothing moves without a focused list.
    m_pCategories->SetFocus();
    struct Step
    {
        UINT nCommand;
        CFilterListCtrl* pFocused;
    };
    const Step steps[] = {{32807, m_pPlugIns}, {32807, m_pCategories}, {32808, m_pPlugIns}, {32808, m_pCategories}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(1, m_pView->OnEditCommand(step.nCommand));
        EXPECT_EQ(step.pFocused->m_hWnd, ::GetFocus());
    }
    // Down moves the focused list's selection, which chooses the row.
    m_pView->SetKind(CPluginBrowserView::kMidiEffects);
    m_pPlugIns->SetFocus();
    m_pPlugIns->SetCurSel(0);
    const int nHidden = g_nHidden;
    EXPECT_EQ(1, m_pView->OnEditCommand(32812));
    EXPECT_EQ(1, m_pPlugIns->GetCurSel());
    EXPECT_EQ(nHidden + 1, g_nHidden);
    // F5 refills; Enter has no control to act on; other commands are not the view's.
    EXPECT_EQ(1, m_pView->OnEditCommand(33002));
    EXPECT_EQ(0, m_pView->OnEditCommand(32811));
    EXPECT_EQ(0, m_pView->OnEditCommand(100));
    m_pView->CloseEditTarget();
    EXPECT_EQ(nullptr, m_editContext.GetActiveTarget());
}

// An audio effect goes to the end of the active track's first output chain; a track without an
// instrument has no output to take it.
TEST_F(PluginBrowserTest, AnAudioEffectGoesToTheEndOfTheActiveTracksOutputChain)
{
    const CRegPlugIn* pGain = GetAudioPlugInManager()->FindByClsid(CLSID_MvTestGain, nullptr);
    ASSERT_NE(nullptr, pGain);
    const std::u16string gain = pGain->GetLabel().GetString();
    CTrack* pTrack = AddActiveTrack(&CLSID_MvTestSynth);
    ASSERT_NE(nullptr, pTrack);
    IOutputBranch* pBranch = pTrack->GetOutputBranch(0);
    ASSERT_NE(nullptr, pBranch);
    auto* pChain = dynamic_cast<CFxChain*>(pBranch->GetEffectChain());
    ASSERT_NE(nullptr, pChain);

    m_pView->SetKind(CPluginBrowserView::kAudioEffects);
    Choose(gain);
    Choose(gain);
    ASSERT_EQ(2, pChain->GetEffectCount());
    EXPECT_EQ(gain, std::u16string(pChain->GetEffectName(1).GetString()));
    EXPECT_EQ(2, g_nHidden);

    AddActiveTrack();
    Choose(gain);
    EXPECT_EQ(2, pChain->GetEffectCount());
    EXPECT_EQ(3, g_nHidden);
}

// The view draws off screen: its background, and the frame round the plug-in list in the gap
// between the lists.
TEST_F(PluginBrowserTest, TheViewDrawsItsBackgroundAndTheFrameOfItsList)
{
    const COLORREF background = GetSkinColor(182);
    const COLORREF frame = GetSkinColor(183);
    ASSERT_NE(background, frame);
    const HWND hView = m_pView->GetSafeHwnd();
    auto redraw = [hView] {
        ::InvalidateRect(hView, nullptr, TRUE);
        ::UpdateWindow(hView);
    };
    redraw();
    EXPECT_EQ(frame, HeadlessGetPixel(hView, 199, 150)) << "the frame in the gap between the lists";

    // Without the lists the whole view shows, the frame where the plug-in list was.
    m_pView->GetCategoryDecorator()->ShowWindow(SW_HIDE);
    m_pView->GetPluginDecorator()->ShowWindow(SW_HIDE);
    redraw();
    struct Point
    {
        int x, y;
        COLORREF colour;
    };
    const Point points[] = {{1, 1, background}, {100, 150, background}, {198, 299, background}, {199, 0, frame},
                            {199, 299, frame},  {200, 150, background}, {398, 298, background}};
    for (const Point& p : points)
        EXPECT_EQ(p.colour, HeadlessGetPixel(hView, p.x, p.y)) << p.x << "," << p.y;
}

// A ReWire device a track uses is marked in the list (drawn grey) and cannot be chosen again;
// the other device stays free until a new track is made with it. The ReWire wrapper here is the in-process test double, which is a
// filter a track can play.
TEST_F(PluginBrowserTest, AReWireDeviceATrackUsesIsMarkedAndCannotBeChosenAgain)
{
    ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
    GetReWirePlugInManager()->Shutdown();
    GetReWirePlugInManager()->Enumerate();
    CTrack* pTrack = AddActiveTrack(&CLSID_MvTestSynth);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_FALSE(pTrack->GetSynth(0)->IsNullSynth());
    m_pView->SetKind(CPluginBrowserView::kInstruments);
    m_pView->SetNewTrack(FALSE);
    PickCategories({u"ReWire Devices"});
    // The recent instrument comes first.
    const int nFirst = m_pPlugIns->m_nNumberedRows;
    std::vector<std::u16string> rows = ListRows(m_pPlugIns);
    rows.erase(rows.begin(), rows.begin() + nFirst);
    ASSERT_EQ((std::vector<std::u16string>{u"Test Device A", u"Test Device B"}), rows);
    EXPECT_FALSE(m_pPlugIns->IsChecked(nFirst) || m_pPlugIns->IsChecked(nFirst + 1));
    Choose(u"Test Device B");
    ASSERT_TRUE(pTrack->GetSynth(0)->IsRewireDevice());
    ASSERT_TRUE(m_pDoc->IsReWireDeviceInUse(u"Test Device B"));

    PickCategories({u"ReWire Devices"});
    const int nDeviceA = m_pPlugIns->FindStringExact(m_pPlugIns->m_nNumberedRows - 1, u"Test Device A");
    const int nDeviceB = m_pPlugIns->FindStringExact(m_pPlugIns->m_nNumberedRows - 1, u"Test Device B");
    ASSERT_GE(nDeviceA, m_pPlugIns->m_nNumberedRows);
    ASSERT_GE(nDeviceB, m_pPlugIns->m_nNumberedRows);
    EXPECT_FALSE(m_pPlugIns->IsChecked(nDeviceA));
    EXPECT_TRUE(m_pPlugIns->IsChecked(nDeviceB));
    PickCategories({u"- All -"});
    const int nAll = m_pPlugIns->FindStringExact(-1, u"Test Device B - (ReWire)");
    ASSERT_GE(nAll, 0);
    EXPECT_TRUE(m_pPlugIns->IsChecked(nAll));
    EXPECT_FALSE(m_pPlugIns->IsChecked(m_pPlugIns->FindStringExact(-1, u"Test Device A - (ReWire)")));

    const int nTracks = m_pDoc->GetTrackCount();
    const int nHidden = g_nHidden;
    m_pView->SetNewTrack(TRUE);
    m_pPlugIns->SetCurSel(nAll);
    m_pView->OnListNotify(2);
    EXPECT_EQ(nTracks, m_pDoc->GetTrackCount());
    EXPECT_EQ(nHidden, g_nHidden);

    // The free device makes a new track that uses it by its name, so it is marked in turn.
    PickCategories({u"ReWire Devices"});
    Choose(u"Test Device A");
    ASSERT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    EXPECT_TRUE(m_pDoc->IsReWireDeviceInUse(u"Test Device A"));
    PickCategories({u"- All -"});
    EXPECT_TRUE(m_pPlugIns->IsChecked(m_pPlugIns->FindStringExact(-1, u"Test Device A - (ReWire)")));
    testplugins::RevokeTestPlugIns();
}
