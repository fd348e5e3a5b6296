// The device-chain view on a document with the program's buses and a test-synth track: the
// panels it builds for a bus and for a track, bypass through the panel's button and through Y,
// delete and the effect drag through the window (one undoable step each), keyboard selection,
// and the property pages' titles of two instances of one effect.
#include "BusViewFixture.h"

#include "CAppConfig.h"
#include "CAudioPlugInManager.h"
#include "CChainHost.h"
#include "CClipboard.h"
#include "CControlGroupFx.h"
#include "CControlGroupNivo.h"
#include "CControlGroupSynth.h"
#include "CControlParamSet.h"
#include "CDeviceChainArpeggiatorView.h"
#include "CDeviceChainControlGroup.h"
#include "CDeviceChainView.h"
#include "CFxChain.h"
#include "CFxInsertMenu.h"
#include "CMidiPlugInManager.h"
#include "CNivoChain.h"
#include "CNivoHostSite.h"
#include "CNWMultiBtn.h"
#include "COurFlatScrollBar.h"
#include "COurToolTipCtrl.h"
#include "CPersistArchive.h"
#include "CPopupPatchBrowser.h"
#include "CSynthPlugInManager.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "DialogApi.h"
#include "INivoChain.h"
#include "InstrumentClassIds.h"
#include "ManualClock.h"
#include "PlugInClasses.h"
#include "PlugInManagers.h"
#include "PlugInTestSupport.h"
#include "ReferencePicture.h"
#include "RegApi.h"
#include "ResStrings.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"
#include "TestPlugInIds.h"
#include "TextContrast.h"

#include <chrono>

using namespace mixertest;

namespace
{
    constexpr UINT kCmdDelete = 32806;
    constexpr UINT kCmdDown = 32812;
    constexpr UINT kCmdUp = 32813;
    constexpr UINT kCmdBypass = 32949;

    class DeviceChainViewTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            BusViewFixture::SetUp();
            // No class's parameter choice left by another test: the gain's sliders show its first
            // parameters.
            CControlParamSet::GetClassAssignmentTable().clear();
            m_pBus = AuxBus(0);
            ASSERT_NE(nullptr, m_pBus);
            ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pBus->GetId(), FALSE, nullptr));
            m_pHost = dynamic_cast<CChainHost*>(m_pBus);
            ASSERT_NE(nullptr, m_pHost);
            ASSERT_EQ(S_OK, m_pHost->InsertEffect(0, CLSID_TestGain, u"Gain"));
            ASSERT_EQ(S_OK, m_pHost->InsertEffect(1, CLSID_TestGain, u"Gain"));
            GetCommandHistory()->Clear();
            MakeChainView(480);
        }
        CFxChain* Chain() const { return m_pHost->GetChain(); }
        CControlGroupFx* Fx(int i) const { return dynamic_cast<CControlGroupFx*>(m_pChain->GetEffectPanels().at(static_cast<size_t>(i))); }
        void Rebuild() { m_pChain->OnUpdate(nullptr, CDeviceChainView::kHintRebuild, nullptr); }

        IBus* m_pBus = nullptr;
        CChainHost* m_pHost = nullptr;
    };
}

// A bus shows only its effect panels and the "Add FX" bar; the first panel starts at 27.
TEST_F(DeviceChainViewTest, BusShowsEffectPanelsOnly)
{
    ASSERT_EQ(2u, m_pChain->GetEffectPanels().size());
    EXPECT_TRUE(m_pChain->GetMidiEffectPanels().empty());
    EXPECT_EQ(nullptr, m_pChain->GetInstrumentPanel());
    EXPECT_EQ(nullptr, m_pChain->GetAddNivoBar());
    EXPECT_EQ(nullptr, m_pChain->GetChainButton());
    EXPECT_TRUE(m_pChain->GetDeviceChainName().IsEmpty());
    ASSERT_NE(nullptr, m_pChain->GetAddFxBar());
    EXPECT_EQ(27, CRect(*Fx(0)->GetRectRef()).top);
    EXPECT_EQ(CRect(*Fx(0)->GetRectRef()).bottom + 12, CRect(*Fx(1)->GetRectRef()).top);
    EXPECT_EQ(CRect(*Fx(1)->GetRectRef()).bottom + 12, m_pChain->GetAddFxBar()->GetRect().top);
    EXPECT_EQ(0, Fx(0)->FindEffectIndex());
    EXPECT_EQ(1, Fx(1)->FindEffectIndex());
    // Two instances of one effect: their pages are told apart by their number in the chain.
    const CString title0 = Fx(0)->BuildPageTitle();
    const CString title1 = Fx(1)->BuildPageTitle();
    EXPECT_EQ(u" : 1", title0.Right(4));
    EXPECT_EQ(u" : 2", title1.Right(4));
    EXPECT_EQ(title0.Left(title0.GetLength() - 1), title1.Left(title1.GetLength() - 1));
}

// The bypass button clicked through the window, then Y twice: each toggles the effect and marks
// the document; the button follows.
TEST_F(DeviceChainViewTest, BypassThroughButtonAndY)
{
    CControlGroupFx* pFx = Fx(1);
    ASSERT_TRUE(pFx->GetBypassButton()->IsVisible());
    m_document.SetModifiedFlag(FALSE);
    const CPoint bypass = pFx->GetBypassButton()->GetRect().CenterPoint();
    Mouse(m_pChain, WM_LBUTTONDOWN, bypass);
    Mouse(m_pChain, WM_LBUTTONUP, bypass);
    EXPECT_TRUE(Chain()->IsEffectBypassed(1));
    EXPECT_FALSE(Chain()->IsEffectBypassed(0));
    EXPECT_TRUE(pFx->GetBypassButton()->GetCheck());
    EXPECT_EQ(pFx, m_pChain->GetSelectedPanel());  // the press selected the panel

    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdBypass));
    EXPECT_FALSE(Chain()->IsEffectBypassed(1));
    EXPECT_FALSE(pFx->GetBypassButton()->GetCheck());
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdBypass));
    EXPECT_TRUE(Chain()->IsEffectBypassed(1));
}

// Delete removes the selected effect as one undoable step; undo brings it back where it was.
TEST_F(DeviceChainViewTest, DeleteIsOneUndoableStep)
{
    const GUID second = Chain()->GetEffectInstanceGuid(1);
    m_pChain->SelectPanel(Fx(0));
    CCmdUI ui;
    EXPECT_TRUE(m_pChain->OnUpdateEditCommand(kCmdDelete, nullptr));
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdDelete));
    ASSERT_EQ(1, Chain()->GetEffectCount());
    EXPECT_EQ(second, Chain()->GetEffectInstanceGuid(0));
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(2, Chain()->GetEffectCount());
    EXPECT_EQ(second, Chain()->GetEffectInstanceGuid(1));
    Rebuild();
    EXPECT_EQ(2u, m_pChain->GetEffectPanels().size());
    // Nothing selected: delete does nothing and is disabled.
    EXPECT_FALSE(m_pChain->OnUpdateEditCommand(kCmdDelete, nullptr));
    m_pChain->OnEditCommand(kCmdDelete);
    EXPECT_EQ(2, Chain()->GetEffectCount());
}

// Dragging the first panel below the centre of the second moves effect 0 to 1 (one step, undone);
// a press and release without moving 4 pixels only selects; a drop on the start moves nothing.
TEST_F(DeviceChainViewTest, DragReordersEffects)
{
    const GUID first = Chain()->GetEffectInstanceGuid(0);
    const CRect r0(*Fx(0)->GetRectRef());
    const CRect r1(*Fx(1)->GetRectRef());
    const CPoint grip(r0.left + 40, r0.top + 8);  // the title, outside every control
    ASSERT_EQ(nullptr, m_pChain->ControlFromPoint(grip));

    // Each press at its own point along the title, so that none makes a double click.
    const CPoint below(grip.x, r1.CenterPoint().y + 2);
    EXPECT_EQ(2, CDeviceChainView::DropIndexAt(m_pChain->GetEffectPanels(), below, Fx(0)));
    Mouse(m_pChain, WM_LBUTTONDOWN, grip);
    Mouse(m_pChain, WM_MOUSEMOVE, below);
    Mouse(m_pChain, WM_LBUTTONUP, below);
    EXPECT_EQ(first, Chain()->GetEffectInstanceGuid(1));
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, LastCommandName().Find(u"Move "));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(first, Chain()->GetEffectInstanceGuid(0));
    Rebuild();

    const CPoint grip2 = grip + CPoint(40, 0);
    GetCommandHistory()->Clear();
    Mouse(m_pChain, WM_LBUTTONDOWN, grip2);
    Mouse(m_pChain, WM_MOUSEMOVE, grip2 + CPoint(0, 3));
    Mouse(m_pChain, WM_LBUTTONUP, grip2 + CPoint(0, 3));
    EXPECT_EQ(first, Chain()->GetEffectInstanceGuid(0));
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(Fx(0), m_pChain->GetSelectedPanel());

    // Back over its own place: no move.
    const CPoint grip3 = grip + CPoint(80, 0);
    Mouse(m_pChain, WM_LBUTTONDOWN, grip3);
    Mouse(m_pChain, WM_MOUSEMOVE, grip3 + CPoint(0, 8));
    Mouse(m_pChain, WM_LBUTTONUP, grip3 + CPoint(0, 8));
    EXPECT_EQ(first, Chain()->GetEffectInstanceGuid(0));
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

// Down and Up walk the panels, wrapping; with none selected the first is taken.
TEST_F(DeviceChainViewTest, KeyboardSelectionWraps)
{
    EXPECT_EQ(nullptr, m_pChain->GetSelectedPanel());
    m_pChain->OnEditCommand(kCmdDown);
    EXPECT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    m_pChain->OnEditCommand(kCmdDown);
    EXPECT_EQ(Fx(1), m_pChain->GetSelectedPanel());
    m_pChain->OnEditCommand(kCmdDown);
    EXPECT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    m_pChain->OnEditCommand(kCmdUp);
    EXPECT_EQ(Fx(1), m_pChain->GetSelectedPanel());
    EXPECT_TRUE(Fx(1)->IsSelected());
    EXPECT_FALSE(Fx(0)->IsSelected());
}

// A track: MIDI effects, "Add NIVO", arpeggiator, instrument, effects, "Add FX", from y 54; a
// track without an instrument shows "Add Instrument" in place of the arpeggiator and instrument.
TEST_F(DeviceChainViewTest, TrackPanelsInSignalOrder)
{
    struct Case
    {
        const CLSID* pClass;
        BOOL bInstrument;
    };
    const Case cases[] = {{&CLSID_TestSynth1, TRUE}, {&CLSID_NullSynth, FALSE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bInstrument);
        CTrack* pTrack = nullptr;
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), c.pClass, u"Synth", &pTrack)));
        ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
        ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
        Rebuild();
        ASSERT_NE(nullptr, m_pChain->GetAddNivoBar());
        ASSERT_NE(nullptr, m_pChain->GetAddFxBar());
        EXPECT_EQ(54, m_pChain->GetAddNivoBar()->GetRect().top);
        // The header's chain buttons, for a track only, at fixed points.
        ASSERT_NE(nullptr, m_pChain->GetChainButton());
        ASSERT_NE(nullptr, m_pChain->GetSaveChainButton());
        EXPECT_EQ(CPoint(15, 18), m_pChain->GetChainButton()->GetRect().TopLeft());
        EXPECT_EQ(CPoint(143, 18), m_pChain->GetSaveChainButton()->GetRect().TopLeft());
        EXPECT_EQ(CString(u"Presets..."), m_pChain->GetDeviceChainName());
        if (c.bInstrument)
        {
            ASSERT_NE(nullptr, m_pChain->GetArpeggiatorPanel());
            ASSERT_NE(nullptr, m_pChain->GetInstrumentPanel());
            EXPECT_EQ(nullptr, m_pChain->GetAddInstrumentBar());
            const CRect arp(*m_pChain->GetArpeggiatorPanel()->GetRectRef());
            EXPECT_EQ(54 + 27, arp.top);
            // This track's arpeggiator is not connected (no host site here): its panel is drawn
            // expanded.
            EXPECT_EQ(176, arp.Height());
            EXPECT_EQ(arp.bottom + 12, CRect(*m_pChain->GetInstrumentPanel()->GetRectRef()).top);
            EXPECT_EQ(2u, m_pChain->GetPanels().size());  // the track's output has no effect
        }
        else
        {
            EXPECT_EQ(nullptr, m_pChain->GetArpeggiatorPanel());
            EXPECT_EQ(nullptr, m_pChain->GetInstrumentPanel());
            ASSERT_NE(nullptr, m_pChain->GetAddInstrumentBar());
            EXPECT_EQ(54 + 27, m_pChain->GetAddInstrumentBar()->GetRect().top);
            EXPECT_TRUE(m_pChain->GetPanels().empty());
        }
    }
}

namespace
{
    // The view with the program's plug-in managers listing the registered test plug-in libraries,
    // and the host site the program's engine hands to the plug-ins it makes: an instrument of a
    // library connects to the document's tempo map through it.
    class DeviceChainMenuTest : public DeviceChainViewTest
    {
    protected:
        void SetUp() override
        {
            DeviceChainViewTest::SetUp();
            plugintest::RegisterTestPlugIns();
            ASSERT_TRUE(StartPlugInManagers(nullptr, nullptr));
            ASSERT_NE(nullptr, GetAudioPlugInManager()->FindByClsid(CLSID_MvTestGain, &m_nGain));
            ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
            m_pSite->SetDocument(m_pModel);
            GetTransport()->SetNivoHostSite(static_cast<INivoTempoMap*>(m_pSite));
        }
        void TearDown() override
        {
            ShutdownPlugInManagers();
            DropChainView();
            if (m_pSite != nullptr)
            {
                GetTransport()->SetNivoHostSite(nullptr);
                m_pSite->SetDocument(nullptr);
            }
            DeviceChainViewTest::TearDown();
            if (m_pSite != nullptr)
                static_cast<INivoTempoMap*>(m_pSite)->Release();
        }
        // WM_CONTEXTMENU at a client point, the menu answering the command.
        void ContextMenu(CPoint client, UINT nCommand)
        {
            CPoint screen = client;
            m_pChain->ClientToScreen(&screen);
            HeadlessQueueMenuChoice(nCommand);
            m_pChain->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pChain->m_hWnd), MAKELPARAM(screen.x, screen.y));
            HeadlessPumpMessages();
        }
        int m_nGain = -1;
        CNivoHostSite* m_pSite = nullptr;  // one reference
    };
}

// The empty-space menu's Insert > Audio Effect puts the effect where the pointer is (below every
// panel: the end) as one step; the panel menu's Replace swaps the panel's effect in place, and
// its Delete removes it.
TEST_F(DeviceChainMenuTest, InsertReplaceAndDeleteThroughMenus)
{
    const CPoint below(60, m_pChain->GetAddFxBar()->GetRect().bottom + 10);
    ASSERT_EQ(nullptr, m_pChain->PanelFromPoint(below));
    ContextMenu(below, 2 + static_cast<UINT>(m_nGain));
    ASSERT_EQ(3, Chain()->GetEffectCount());
    EXPECT_EQ(3u, m_pChain->GetEffectPanels().size());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());  // one step
    EXPECT_EQ(2, Chain()->GetEffectCount());
    Rebuild();

    const GUID first = Chain()->GetEffectInstanceGuid(0);
    const GUID second = Chain()->GetEffectInstanceGuid(1);
    const CPoint title(CRect(*Fx(0)->GetRectRef()).left + 40, CRect(*Fx(0)->GetRectRef()).top + 8);
    ContextMenu(title, 1 + static_cast<UINT>(m_nGain));  // Replace Audio Effect > Gain
    ASSERT_EQ(2, Chain()->GetEffectCount());
    EXPECT_NE(first, Chain()->GetEffectInstanceGuid(0));
    EXPECT_EQ(second, Chain()->GetEffectInstanceGuid(1));

    Rebuild();
    ContextMenu(title, CFxInsertMenu::kRange + 1 + 3);  // Delete, after the replace menu's ids
    ASSERT_EQ(1, Chain()->GetEffectCount());
    EXPECT_EQ(second, Chain()->GetEffectInstanceGuid(0));
}

// A plug-in whose name is longer than the chain takes is inserted with its first 127
// characters, never refused.
TEST_F(DeviceChainMenuTest, LongPlugInNameIsCut)
{
    const CString name(u'x', 200);
    ASSERT_TRUE(SUCCEEDED(CFxInsertMenu::InsertNamed(m_pHost, -1, CLSID_TestGain, name, FALSE)));
    ASSERT_EQ(3, Chain()->GetEffectCount());
    // The chain keeps a prefix (its wrapper may keep fewer characters still).
    const CString stored = Chain()->GetEffectName(2);
    EXPECT_GT(stored.GetLength(), 100);
    EXPECT_LE(stored.GetLength(), 127);
    EXPECT_EQ(CString(u'x', stored.GetLength()), stored);
}

// The wheel over the view scrolls the content 8 pixels a notch, never past its ends; outside the
// view it is not consumed.
TEST_F(DeviceChainViewTest, WheelScrollsInsideOnly)
{
    m_pChain->MoveWindow(290, 0, 300, 60);
    HeadlessPumpMessages();
    ASSERT_EQ(CDeviceChainView::FindLiveView(), m_pChain);
    const int nTop = CRect(*Fx(0)->GetRectRef()).top;
    CRect window;
    m_pChain->GetWindowRect(&window);
    struct Case
    {
        CPoint pt;
        short zDelta;
        BOOL bConsumed;
        int nScroll;
    };
    const Case cases[] = {
        {window.CenterPoint(), -120, TRUE, 8},
        {window.CenterPoint(), -240, TRUE, 24},
        {window.CenterPoint(), 360, TRUE, 0},
        {window.CenterPoint(), 120, TRUE, 0},  // never above the start
        {CPoint(window.right + 5, window.top + 5), -120, FALSE, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bConsumed, m_pChain->HandleMouseWheel(0, c.zDelta, c.pt));
        EXPECT_EQ(c.nScroll, m_pChain->GetScrollTop());
        EXPECT_EQ(nTop - c.nScroll, CRect(*Fx(0)->GetRectRef()).top);
    }
    // Never past the end: the last panel's content stays within reach.
    for (int i = 0; i < 100; ++i)
        m_pChain->HandleMouseWheel(0, -120, window.CenterPoint());
    EXPECT_LE(m_pChain->GetScrollTop(), m_pChain->GetContentHeight());
    EXPECT_GT(m_pChain->GetScrollTop(), 0);
}

// The parameter menu of an effect's slider: with one slider ("NumFxControls" 1) of a plug-in
// with two parameters, "Assigned" holds the slider's own parameter, checked; choosing the other
// one rebinds the slider, stores the choice for the plug-in and a rebuilt panel shows it.
TEST_F(DeviceChainViewTest, ParameterMenuRebindsASlider)
{
    GetAppConfig()->SetInt(CAppConfig::kNumFxControls, 1);
    CControlParamSet* pOwner = m_pHost->GetOwner();
    ASSERT_NE(nullptr, pOwner);
    ITestPlugIn* pTest = testplugins::QueryTest(Chain()->GetEffectFilter(0));
    ASSERT_NE(nullptr, pTest);
    pTest->EnableMediaParams(TRUE);
    pTest->Release();
    // The gain was inserted without parameters: they are registered now, as an insert does.
    ASSERT_TRUE(SUCCEEDED(pOwner->AddPlugInParams(Chain()->GetEffectClsid(0), Chain()->GetEffectInstanceGuid(0), Chain()->GetEffectFilter(0))));
    DWORD range[2] = {0, 0};
    ASSERT_EQ(S_OK, pOwner->ListSourceParams(Chain()->GetEffectClsid(0), Chain()->GetEffectInstanceGuid(0), nullptr, nullptr, range));
    ASSERT_EQ(2u, range[1]);
    Rebuild();
    Fx(0)->SetExpanded(TRUE);
    m_pChain->LayoutControls();
    ASSERT_EQ(1u, Fx(0)->GetParamControls().size());
    CNWControl* pSlider = Fx(0)->GetParamControls()[0];
    EXPECT_EQ(static_cast<int>(range[0]), pSlider->GetUserId());

    // Learn 1, latch 2 when the bus has an edit target; the other parameter after "Assigned".
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(0);
    Fx(0)->OnParamContextMenu(pSlider, 0, &menu);
    CMenu* pAssigned = nullptr;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (CMenu* pSub = menu.GetSubMenu(i))
            pAssigned = pSub;
    ASSERT_NE(nullptr, pAssigned);
    ASSERT_EQ(1, pAssigned->GetMenuItemCount());
    const UINT nOwnId = pAssigned->GetMenuItemID(0);
    EXPECT_TRUE(pAssigned->GetMenuState(nOwnId, MF_BYCOMMAND) & MF_CHECKED);
    const UINT nOtherId = nOwnId + 1;
    EXPECT_NE(0u, menu.GetMenuState(nOtherId, MF_BYCOMMAND) + 1);  // present
    menu.DestroyMenu();

    m_document.SetModifiedFlag(FALSE);
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(nOtherId);
    Fx(0)->OnParamContextMenu(pSlider, 0, &menu);
    menu.DestroyMenu();
    EXPECT_EQ(static_cast<int>(range[0] + 1), pSlider->GetUserId());
    EXPECT_TRUE(m_document.IsModified());
    std::vector<DWORD> choice;
    ASSERT_EQ(S_OK, pOwner->GetClassAssignments({Chain()->GetEffectClsid(0), Chain()->GetEffectInstanceGuid(0)}, &choice));
    EXPECT_EQ(std::vector<DWORD>{1}, choice);
    Rebuild();
    ASSERT_EQ(1u, Fx(0)->GetParamControls().size());
    EXPECT_EQ(static_cast<int>(range[0] + 1), Fx(0)->GetParamControls()[0]->GetUserId());

    // The UI timer's hint: the slider follows a value changed elsewhere.
    ASSERT_EQ(S_OK, pOwner->StoreParamValue(range[0] + 1, 0.75f));
    m_pChain->OnUpdate(nullptr, CDeviceChainView::kHintTimer, nullptr);
    EXPECT_DOUBLE_EQ(0.75, Fx(0)->GetParamControls()[0]->GetValue());
    GetAppConfig()->SetInt(CAppConfig::kNumFxControls, 4);
}

// The settings record byte for byte; a record with another GUID fails with E_FAIL and leaves
// the stream where it was, so that what follows is still read.
TEST_F(DeviceChainViewTest, SettingsRecord)
{
    const std::vector<BYTE> expected = {0xEA, 0xE5, 0x02, 0xEE, 0xF8, 0x43, 0x08, 0x45, 0x83, 0xD0, 0xE3, 0xD8,
                                        0x87, 0x91, 0x8B, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0};
    CTestMemStream out;
    {
        CPersistArchive archive(&out, TRUE, TRUE);
        ASSERT_EQ(S_OK, m_pChain->Exchange(1, &archive, 0));
    }
    EXPECT_EQ(expected, out.Data());

    struct Case
    {
        std::vector<BYTE> bytes;
        HRESULT hr;
        ULONGLONG position;  // where the stream stands afterwards
    };
    std::vector<BYTE> other = expected;
    other[3] ^= 0xFF;
    std::vector<BYTE> followed = expected;
    followed.push_back(0x5A);
    const Case cases[] = {
        {expected, S_OK, 24},
        {followed, S_OK, 24},
        {other, E_FAIL, 0},
        {std::vector<BYTE>(expected.begin(), expected.begin() + 10), E_FAIL, 0},  // cut short
    };
    for (const Case& c : cases)
    {
        CTestMemStream in(c.bytes);
        CPersistArchive archive(&in, FALSE, TRUE);
        EXPECT_EQ(c.hr, m_pChain->Exchange(1, &archive, 0));
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        ASSERT_EQ(S_OK, in.Seek(zero, STREAM_SEEK_CUR, &at));
        EXPECT_EQ(c.position, at.QuadPart);
    }
}

// A track with an instrument: the empty-space menu's Replace Instrument makes the registered
// library's instrument and sets it (one step, undone); Insert > NIVO puts a MIDI effect into the
// track's chain, shown as a panel.
TEST_F(DeviceChainMenuTest, TrackInstrumentAndMidiEffectThroughMenus)
{
    ASSERT_EQ(S_OK, RegisterPlugInClasses());
    int nSynth = -1;
    int nMidi = -1;
    ASSERT_NE(nullptr, GetSynthPlugInManager()->FindByClsid(CLSID_MvTestSynth, &nSynth));
    ASSERT_NE(nullptr, GetMidiPlugInManager()->FindByClsid(CLSID_MvTestTranspose, &nMidi));
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    ASSERT_NE(nullptr, m_pChain->GetInstrumentPanel());
    ASSERT_NE(nullptr, pTrack->GetNivoChain());
    GetCommandHistory()->Clear();

    // Ids: Paste 1, the MIDI effects from 2, the instruments from 10002, the effects from 20002.
    const CPoint below(60, m_pChain->GetAddFxBar()->GetRect().bottom + 10);
    ContextMenu(below, 10002 + static_cast<UINT>(nSynth));
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, LastCommandName().Find(u"Set Track "));
    EXPECT_NE(-1, LastCommandName().Find(u" Instrument to "));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_MvTestSynth, clsid);
    EXPECT_FALSE(pTrack->HasNullSynth());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_TestSynth1, clsid);

    Rebuild();
    ContextMenu(below, 2 + static_cast<UINT>(nMidi));
    EXPECT_EQ(1, pTrack->GetNivoChain()->GetPlugInCount());
    EXPECT_EQ(1u, m_pChain->GetMidiEffectPanels().size());
}

namespace
{
    // The same view with one more soft synth listed, whose library is a file that is no library:
    // every instrument of that class fails to load.
    class DeviceChainBrokenInstrumentTest : public DeviceChainMenuTest
    {
    protected:
        void SetUp() override
        {
            plugintest::RegisterTestPlugIns();
            plugintest::MakeKey(HKEY_CLASSES_ROOT, BrokenSynthKey());
            DeviceChainMenuTest::SetUp();
        }
        void TearDown() override
        {
            DeviceChainMenuTest::TearDown();
            SHDeleteKey(HKEY_CLASSES_ROOT, BrokenSynthKey().c_str());
        }
        static std::u16string BrokenSynthKey() { return u"NivoSoftSynths\\" + plugintest::ClassText(CLSID_MvTestNotALibrary); }
    };
}

// Replace Instrument with an instrument whose library does not load: the track keeps the
// instrument it had, no step is made or left open, and the user is told once.
TEST_F(DeviceChainBrokenInstrumentTest, AReplacementThatCannotBeMadeLeavesTheTracksInstrument)
{
    int nBroken = -1;
    ASSERT_NE(nullptr, GetSynthPlugInManager()->FindByClsid(CLSID_MvTestNotALibrary, &nBroken));
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    GetCommandHistory()->Clear();

    HeadlessQueueMessageBoxAnswer(IDOK);
    ::MessageBox(nullptr, u"mark", u"mark", MB_OK);  // the last box's text, until the menu's
    const CPoint below(60, m_pChain->GetAddFxBar()->GetRect().bottom + 10);
    ContextMenu(below, 10002 + static_cast<UINT>(nBroken));
    const WCHAR* pszText = nullptr;
    const WCHAR* pszCaption = nullptr;
    UINT uType = 0;
    HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
    ASSERT_NE(nullptr, pszText);
    EXPECT_EQ(CString(LoadResString(16493)), CString(pszText));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_TestSynth1, clsid);
    EXPECT_FALSE(pTrack->HasNullSynth());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
}

// A click on an "Add" bar opens the popup browser in that bar's mode; a second click hides it.
TEST_F(DeviceChainMenuTest, AddBarsOpenThePopupBrowser)
{
    GetAppConfig()->SetPatchBrowserAlpha(255);  // no fade: shown at once
    auto* pPopup = new CPopupPatchBrowser(m_pFrame);
    ASSERT_TRUE(pPopup->CreatePopup(m_pFrame));
    pPopup->MoveWindow(10, 10, 300, 200, TRUE);
    ASSERT_FALSE(pPopup->IsWindowVisible());
    const CPoint bar = m_pChain->GetAddFxBar()->GetRect().CenterPoint();
    Mouse(m_pChain, WM_LBUTTONDOWN, bar);
    Mouse(m_pChain, WM_LBUTTONUP, bar);
    EXPECT_TRUE(pPopup->IsWindowVisible());
    EXPECT_EQ(CPopupPatchBrowser::kModeAudioEffects, pPopup->GetMode());
    m_pChain->ShowBrowserPopup(bar.x, bar.y, CPopupPatchBrowser::kModeMidiEffects);
    EXPECT_FALSE(pPopup->IsWindowVisible());
    pPopup->DestroyWindow();  // deletes itself
    HeadlessPumpMessages();
}

// Tooltips: a panel's standard button shows its fixed text; nothing over the footer strip.
TEST_F(DeviceChainViewTest, TooltipsByPlace)
{
    ASSERT_NE(nullptr, m_pChain->GetToolTipCtrl());
    struct Case
    {
        CNWControl* pControl;
        CPoint cursor;  // client
        BOOL bShown;
        const char16_t* pszText;
    };
    CRect client;
    m_pChain->GetClientRect(&client);
    CNWControl* pBypass = Fx(0)->GetBypassButton();
    const Case cases[] = {
        {pBypass, pBypass->GetRect().CenterPoint(), TRUE, u"Bypass"},
        {Fx(1)->GetSaveButton(), Fx(1)->GetSaveButton()->GetRect().CenterPoint(), TRUE, u"Save Preset"},
        {pBypass, CPoint(client.CenterPoint().x, client.bottom - 3), FALSE, nullptr},  // the footer
    };
    for (const Case& c : cases)
    {
        CPoint screen = c.cursor;
        m_pChain->ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
        NMTTDISPINFO info{};
        info.hdr.hwndFrom = m_pChain->GetToolTipCtrl()->m_hWnd;
        info.hdr.idFrom = static_cast<UINT_PTR>(c.pControl->GetId());
        info.hdr.code = TTN_GETDISPINFO;
        EXPECT_EQ(c.bShown, m_pChain->OnToolTipNeedText(static_cast<UINT>(c.pControl->GetId()), &info.hdr, nullptr));
        if (c.bShown)
        {
            ASSERT_NE(nullptr, info.lpszText);
            EXPECT_EQ(CString(c.pszText), CString(info.lpszText));
        }
    }
}

// The flat scroll bar shows exactly while the content is taller than the view, at the right
// edge below the header and above the footer; its scroll codes move the panels by 8-pixel units
// and a view tall enough again scrolls back to the top and hides it.
TEST_F(DeviceChainViewTest, ScrollBarFollowsTheContent)
{
    COurFlatScrollBar* pBar = m_pChain->GetScrollBar();
    ASSERT_NE(nullptr, pBar);
    CRect client;
    m_pChain->GetClientRect(&client);
    ASSERT_LT(m_pChain->GetContentHeight(), client.Height());
    EXPECT_FALSE(pBar->IsWindowVisible());
    EXPECT_EQ(client.Width() - pBar->m_nThickness - 32, m_pChain->GetPanelWidth());

    m_pChain->MoveWindow(290, 0, 300, 120);
    HeadlessPumpMessages();
    ASSERT_TRUE(pBar->IsWindowVisible());
    CRect bar;
    pBar->GetWindowRect(&bar);
    m_pChain->ScreenToClient(&bar);
    EXPECT_EQ(CRect(300 - pBar->m_nThickness - 13, 15, 300 - 13, 120 - 8), bar);

    const int nTop = CRect(*Fx(0)->GetRectRef()).top;
    struct Case
    {
        int nCode;
        int nScroll;
    };
    const int nMax = m_pChain->GetScrollMgr()->UnitsToPixels(m_pChain->GetScrollMgr()->GetRange() - m_pChain->GetScrollMgr()->GetPage());
    ASSERT_GT(nMax, 16);
    const Case cases[] = {{SB_LINEDOWN, 8}, {SB_LINEDOWN, 16}, {SB_LINEUP, 8}, {SB_BOTTOM, nMax}, {SB_TOP, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nCode);
        m_pChain->SendMessage(WM_VSCROLL, MAKEWPARAM(c.nCode, 0), reinterpret_cast<LPARAM>(pBar->m_hWnd));
        HeadlessPumpMessages();
        EXPECT_EQ(c.nScroll, m_pChain->GetScrollTop());
        EXPECT_EQ(nTop - c.nScroll, CRect(*Fx(0)->GetRectRef()).top);
        EXPECT_EQ(m_pChain->GetScrollMgr()->GetTop(), pBar->GetInfo().nPos);
    }
    m_pChain->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), reinterpret_cast<LPARAM>(pBar->m_hWnd));
    m_pChain->MoveWindow(290, 0, 300, 480);
    HeadlessPumpMessages();
    EXPECT_FALSE(pBar->IsWindowVisible());
    EXPECT_EQ(0, m_pChain->GetScrollTop());
    EXPECT_EQ(nTop, CRect(*Fx(0)->GetRectRef()).top);
}

// Down and Up scroll the newly selected panel into view, at most once per 100 ms; the first
// selection (none before) never scrolls.
TEST_F(DeviceChainViewTest, KeyboardSelectionScrollsThePanelIntoView)
{
    ManualClock clock;
    m_pChain->MoveWindow(290, 0, 300, 100);
    HeadlessPumpMessages();
    m_pChain->OnEditCommand(kCmdDown);
    ASSERT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    EXPECT_EQ(0, m_pChain->GetScrollTop());
    clock.AdvanceBy(std::chrono::milliseconds(150));
    m_pChain->OnEditCommand(kCmdDown);
    ASSERT_EQ(Fx(1), m_pChain->GetSelectedPanel());
    CRect client;
    m_pChain->GetClientRect(&client);
    EXPECT_GT(m_pChain->GetScrollTop(), 0);
    EXPECT_LT(CRect(*Fx(1)->GetRectRef()).bottom, client.bottom + 8);  // to the 8-pixel unit
    // Within 100 ms of the last scroll nothing scrolls; after it, the wrap to the first panel
    // brings its top edge back.
    const int nScrolled = m_pChain->GetScrollTop();
    m_pChain->OnEditCommand(kCmdDown);
    ASSERT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    EXPECT_EQ(nScrolled, m_pChain->GetScrollTop());
    clock.AdvanceBy(std::chrono::milliseconds(150));
    m_pChain->OnEditCommand(kCmdUp);
    m_pChain->OnEditCommand(kCmdDown);  // throttled: the top edge is shown by the next call
    clock.AdvanceBy(std::chrono::milliseconds(150));
    m_pChain->OnEditCommand(kCmdUp);
    m_pChain->OnEditCommand(kCmdDown);
    clock.AdvanceBy(std::chrono::milliseconds(150));
    m_pChain->OnEditCommand(kCmdDown);
    m_pChain->OnEditCommand(kCmdUp);
    ASSERT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    clock.AdvanceBy(std::chrono::milliseconds(150));
    ASSERT_TRUE(m_pChain->ScrollBy(CRect(*Fx(0)->GetRectRef()).top));
    EXPECT_GE(CRect(*Fx(0)->GetRectRef()).top, 0);
}

// Presses over the footer, or over the header away from its buttons, do nothing: no selection,
// no edit target.
TEST_F(DeviceChainViewTest, HeaderAndFooterIgnoreTheMouse)
{
    m_pChain->MoveWindow(290, 0, 300, 300);
    HeadlessPumpMessages();
    CRect client;
    m_pChain->GetClientRect(&client);
    const CPoint points[] = {{client.CenterPoint().x, client.bottom - 3}, {client.CenterPoint().x, 8}};
    for (const CPoint& pt : points)
    {
        SCOPED_TRACE(pt.y);
        Mouse(m_pChain, WM_LBUTTONDOWN, pt);
        Mouse(m_pChain, WM_LBUTTONUP, pt);
        Mouse(m_pChain, WM_RBUTTONDOWN, pt);
        EXPECT_EQ(nullptr, m_host.m_editContext.GetActiveTarget());
        EXPECT_NE(m_pChain->m_hWnd, ::GetCapture());
    }
    // Inside the content the same press selects and takes the edit focus.
    Mouse(m_pChain, WM_LBUTTONDOWN, CRect(*Fx(0)->GetRectRef()).TopLeft() + CPoint(40, 8));
    Mouse(m_pChain, WM_LBUTTONUP, CRect(*Fx(0)->GetRectRef()).TopLeft() + CPoint(40, 8));
    EXPECT_EQ(Fx(0), m_pChain->GetSelectedPanel());
    EXPECT_EQ(m_pChain, m_host.m_editContext.GetActiveTarget());
}

namespace
{
    COLORREF Pixel(CWnd* pWnd, int x, int y)
    {
        pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return HeadlessGetPixel(pWnd->m_hWnd, x, y);
    }
    std::vector<COLORREF> Row(CWnd* pWnd, int y, int x0, int x1)
    {
        pWnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::vector<COLORREF> row;
        for (int x = x0; x < x1; ++x)
            row.push_back(HeadlessGetPixel(pWnd->m_hWnd, x, y));
        return row;
    }
}

// An expanded effect panel and a collapsed selected one: the titles read on their bars, every
// slider names its parameter readably over its track and bar, and the "Add FX" bar's caption
// reads on the bar; the view is compared with its reference picture.
TEST_F(DeviceChainViewTest, AnExpandedEffectPanelShowsItsTitleAndItsSlidersNames)
{
    GetAppConfig()->SetInt(CAppConfig::kNumFxControls, 4);
    CControlParamSet* pOwner = m_pHost->GetOwner();
    ASSERT_NE(nullptr, pOwner);
    ITestPlugIn* pTest = testplugins::QueryTest(Chain()->GetEffectFilter(0));
    ASSERT_NE(nullptr, pTest);
    pTest->SetParamCount(4);
    pTest->EnableMediaParams(TRUE);
    pTest->Release();
    ASSERT_TRUE(SUCCEEDED(pOwner->AddPlugInParams(Chain()->GetEffectClsid(0), Chain()->GetEffectInstanceGuid(0), Chain()->GetEffectFilter(0))));
    Rebuild();
    Fx(0)->SetExpanded(1);
    m_pChain->SelectPanel(Fx(1));
    m_pChain->LayoutControls();
    m_pChain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(Fx(0)->GetParamControls().empty());
    for (CNWControl* pSlider : Fx(0)->GetParamControls())
    {
        ASSERT_TRUE(pSlider->IsVisible());
        CRect rc = pSlider->GetRect();
        rc.DeflateRect(2, 2);
        const TextContrast name = MeasureTextContrast(m_pChain->m_hWnd, rc);
        EXPECT_GE(name.dRatio, 4.5) << TextOf(pSlider->GetName());
        EXPECT_GT(name.nTextPixels, 10) << TextOf(pSlider->GetName());
    }
    for (CControlGroupFx* pPanel : {Fx(0), Fx(1)})
    {
        const CRect panel(*pPanel->GetRectRef());
        const CRect title(pPanel->GetBypassButton()->GetRect().right + 4, panel.top + 2, pPanel->GetSaveButton()->GetRect().left - 4,
                          panel.top + 16);
        // The panel's own colours: its body colour on its frame colour.
        const TextContrast text = MeasureTextContrast(m_pChain->m_hWnd, title);
        EXPECT_GE(text.dRatio, 4.0) << (pPanel == Fx(1) ? "selected" : "unselected");
        EXPECT_GT(text.nTextPixels, 10);
    }
    CRect bar = m_pChain->GetAddFxBar()->GetRect();
    bar.DeflateRect(16, 2, 2, 2);
    const TextContrast add = MeasureTextContrast(m_pChain->m_hWnd, bar);
    EXPECT_GE(add.dRatio, 4.5);
    EXPECT_GT(add.nTextPixels, 10);
    ExpectWindowLikeReference(m_pChain->m_hWnd, "views", "DeviceChainEffectExpanded");
}

// The skinned drawing: the title's rule in the header colour, a header that scrolled panels
// never reach, the flow arrows under the "Add" bars, a view without a chain darkened and a
// frozen track's chain tinted blue. A capture of each look goes to the scratch folder.
TEST_F(DeviceChainViewTest, SkinnedDrawing)
{
    CRect client;
    m_pChain->GetClientRect(&client);
    EXPECT_EQ(RGB(60, 70, 101), Pixel(m_pChain, client.right - 20, 9));

    // Scrolled content stays out of the header (the rows above the content top).
    m_pChain->MoveWindow(290, 0, 300, 120);
    HeadlessPumpMessages();
    const std::vector<COLORREF> header = Row(m_pChain, 12, 15, 285);
    m_pChain->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    HeadlessPumpMessages();
    ASSERT_GT(m_pChain->GetScrollTop(), 0);
    EXPECT_EQ(header, Row(m_pChain, 12, 15, 285));
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pChain->m_hWnd, PicturePath("device-chain-bus").c_str()));
    m_pChain->MoveWindow(290, 0, 300, 480);
    HeadlessPumpMessages();

    // A track without an instrument: the arrows under "Add NIVO" and "Add Instrument".
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_NullSynth, u"Empty", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    const std::pair<CNWControl*, COLORREF> arrows[] = {{m_pChain->GetAddNivoBar(), RGB(143, 149, 182)},
                                                       {m_pChain->GetAddInstrumentBar(), RGB(42, 52, 144)}};
    for (const auto& [pBar, cr] : arrows)
    {
        ASSERT_NE(nullptr, pBar);
        const CRect rc = pBar->GetRect();
        const int c = (rc.left + rc.right) / 2 + 2;
        EXPECT_EQ(cr, Pixel(m_pChain, c, rc.bottom + 4));
        EXPECT_EQ(cr, Pixel(m_pChain, c, rc.bottom + 6));  // the tip
    }
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pChain->m_hWnd, PicturePath("device-chain-track").c_str()));

    // Frozen: the background is tinted toward blue.
    const CPoint open(150, client.bottom - 40);
    const COLORREF crLive = Pixel(m_pChain, open.x, open.y);
    ASSERT_EQ(S_OK, pTrack->Freeze());
    const COLORREF crFrozen = Pixel(m_pChain, open.x, open.y);
    EXPECT_NE(crLive, crFrozen);
    EXPECT_GE(GetBValue(crFrozen), GetBValue(crLive));
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pChain->m_hWnd, PicturePath("device-chain-frozen").c_str()));

    // No project: no chain, the view darkened.
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pBus->GetId(), FALSE, nullptr));
    Rebuild();
    const COLORREF crBus = Pixel(m_pChain, open.x, open.y);
    m_document.m_pModel = nullptr;
    const COLORREF crNone = Pixel(m_pChain, open.x, open.y);
    m_document.m_pModel = m_pModel;
    for (auto channel : {GetRValue(crNone) * 1.0 / std::max(1, static_cast<int>(GetRValue(crBus))),
                         GetGValue(crNone) * 1.0 / std::max(1, static_cast<int>(GetGValue(crBus)))})
        EXPECT_LT(channel, 0.5);
}

// A copied MIDI effect pastes into the active track's MIDI-effect chain (at the end for -1,
// refused above the panel count) and a copied instrument becomes the track's instrument, each
// one undoable step that the rebuilt view shows.
TEST_F(DeviceChainMenuTest, PasteMidiEffectAndInstrument)
{
    constexpr UINT kCmdPaste = 57637;
    ASSERT_EQ(S_OK, RegisterPlugInClasses());
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    CTrack* pOther = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth2, u"", &pOther)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pOther, nullptr));
    auto* pNivo = dynamic_cast<CNivoChain*>(pTrack->GetNivoChain());
    ASSERT_NE(nullptr, pNivo);
    ASSERT_EQ(S_OK, pNivo->CreatePlugIn(0, CLSID_MvTestTranspose, u"Transpose"));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    GetCommandHistory()->Clear();
    CClipboard clipboard;  // the program's, bound to the document for this test
    ASSERT_EQ(S_OK, clipboard.SetDocument(m_pModel));
    CClipboard* pClipboard = m_pModel->GetClipboard();
    ASSERT_EQ(&clipboard, pClipboard);
    m_pChain->SetClipboardTarget(TRUE);
    ASSERT_EQ(10, pClipboard->GetTargetKind());
    ASSERT_EQ(S_OK, pClipboard->CopyMidiEffect(FALSE, pNivo->GetPlugIn(0)));

    EXPECT_EQ(0, m_pChain->PasteDevice(2));  // above the one MIDI-effect panel
    EXPECT_EQ(1, pNivo->GetPlugInCount());
    EXPECT_TRUE(m_pChain->OnUpdateEditCommand(kCmdPaste, nullptr));
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdPaste));
    ASSERT_EQ(2, pNivo->GetPlugInCount());
    EXPECT_EQ(CLSID_MvTestTranspose, pNivo->GetPlugInClassId(1));
    EXPECT_NE(pNivo->GetPlugInInstanceId(0), pNivo->GetPlugInInstanceId(1));
    EXPECT_EQ(2u, m_pChain->GetMidiEffectPanels().size());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1, pNivo->GetPlugInCount());
    // Pasted again at the front: the clipboard's copy serves more than once.
    Rebuild();
    EXPECT_EQ(1, m_pChain->PasteDevice(0));
    EXPECT_EQ(2, pNivo->GetPlugInCount());

    // The other track's instrument copied and pasted here.
    ASSERT_EQ(S_OK, pClipboard->CopySynth(dynamic_cast<CSynthWrap*>(pOther->GetSynth(0))));
    GetCommandHistory()->Clear();
    EXPECT_EQ(1, m_pChain->PasteDevice(-1));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_TestSynth2, clsid);
    ASSERT_NE(nullptr, m_pChain->GetInstrumentPanel());
    EXPECT_EQ(CLSID_TestSynth2, dynamic_cast<CDeviceChainControlGroup*>(m_pChain->GetInstrumentPanel())->GetDeviceClass());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    EXPECT_EQ(0, LastCommandName().Find(u"Set Track "));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, nullptr));
    EXPECT_EQ(CLSID_TestSynth1, clsid);

    // A bus takes neither: nothing is pasted.
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pBus->GetId(), FALSE, nullptr));
    Rebuild();
    EXPECT_EQ(0, m_pChain->PasteDevice(-1));
    EXPECT_EQ(2, Chain()->GetEffectCount());
}

// A MIDI effect's panel finds its own instance among two of one class: its page title numbers
// it in chain order; it has no settings or bypass; its expanded state lives in the effect and
// survives a rebuild; copy, cut and delete act on its instance (cut and delete one undoable
// step); a panel of no class does nothing.
TEST_F(DeviceChainMenuTest, AMidiEffectsPanelActsOnItsOwnInstance)
{
    ASSERT_EQ(S_OK, RegisterPlugInClasses());
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    ASSERT_EQ(S_OK, m_pModel->SetTrackName(pTrack->GetMasterIndex(), u"Lead", FALSE));
    auto* pNivo = dynamic_cast<CNivoChain*>(pTrack->GetNivoChain());
    ASSERT_NE(nullptr, pNivo);
    ASSERT_EQ(S_OK, pNivo->CreatePlugIn(0, CLSID_MvTestTranspose, u"Transpose"));
    ASSERT_EQ(S_OK, pNivo->CreatePlugIn(1, CLSID_MvTestTranspose, u"Transpose"));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    GetCommandHistory()->Clear();
    auto panel = [&](size_t i) { return dynamic_cast<CControlGroupNivo*>(m_pChain->GetMidiEffectPanels().at(i)); };
    ASSERT_EQ(2u, m_pChain->GetMidiEffectPanels().size());
    ASSERT_NE(nullptr, panel(0));
    EXPECT_EQ(0, panel(0)->FindPlugInIndex());
    EXPECT_EQ(1, panel(1)->FindPlugInIndex());
    EXPECT_EQ(CString(u"Lead : Transpose : 1"), panel(0)->BuildPageTitle());
    EXPECT_EQ(CString(u"Lead : Transpose : 2"), panel(1)->BuildPageTitle());
    EXPECT_TRUE(panel(1)->HasPropertyPage());
    EXPECT_FALSE(panel(1)->GetSettingsButton()->IsVisible());
    EXPECT_FALSE(panel(1)->GetBypassButton()->IsVisible());
    EXPECT_TRUE(panel(1)->GetPresetButton()->IsVisible());

    panel(1)->SetExpanded(TRUE);
    EXPECT_EQ(1, pNivo->GetPlugIn(1)->GetUserValue());
    EXPECT_EQ(0, pNivo->GetPlugIn(0)->GetUserValue());
    Rebuild();
    EXPECT_TRUE(panel(1)->IsExpanded());
    EXPECT_FALSE(panel(0)->IsExpanded());
    // As one sees them: the title icon and the titles read on the panels' light frame colour,
    // selected and not.
    m_pChain->SelectPanel(panel(1));
    m_pChain->LayoutControls();
    m_pChain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pChain->m_hWnd, PicturePath("device-chain-midi-effects").c_str()));
    for (size_t i : {0u, 1u})
    {
        const CRect rc(*panel(i)->GetRectRef());
        const CRect title(rc.left + 20, rc.top + 2, panel(i)->GetSaveButton()->GetRect().left - 4, rc.top + 16);
        const TextContrast text = MeasureTextContrast(m_pChain->m_hWnd, title);
        EXPECT_GE(text.dRatio, 4.5) << (i == 1 ? "selected" : "unselected");
        EXPECT_GT(text.nTextPixels, 15) << i;
        CRect preset = panel(i)->GetPresetButton()->GetRect();
        preset.DeflateRect(2, 2, 12, 2);  // the caption, clear of the arrow
        const TextContrast caption = MeasureTextContrast(m_pChain->m_hWnd, preset);
        EXPECT_GE(caption.dRatio, 4.5) << "preset " << i;
    }

    CClipboard clipboard;  // the program's, bound to the document for this test
    ASSERT_EQ(S_OK, clipboard.SetDocument(m_pModel));
    m_pChain->SetClipboardTarget(TRUE);
    EXPECT_FALSE(m_pChain->OnUpdateEditCommand(57637, nullptr)) << "nothing to paste yet";
    EXPECT_EQ(1, panel(1)->CopyDevice());
    EXPECT_TRUE(m_pChain->OnUpdateEditCommand(57637, nullptr));
    EXPECT_EQ(2, pNivo->GetPlugInCount());

    const GUID second = pNivo->GetPlugInInstanceId(1);
    EXPECT_EQ(1, panel(0)->CutDevice());
    ASSERT_EQ(1, pNivo->GetPlugInCount());
    EXPECT_EQ(second, pNivo->GetPlugInInstanceId(0)) << "the cut took the first instance";
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(2, pNivo->GetPlugInCount());
    Rebuild();
    EXPECT_EQ(1, panel(1)->DeleteDevice());
    ASSERT_EQ(1, pNivo->GetPlugInCount());
    EXPECT_NE(second, pNivo->GetPlugInInstanceId(0));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(2, pNivo->GetPlugInCount());

    CControlGroupNivo nowhere(m_pChain, GUID_NULL, GUID_NULL, u"None");
    EXPECT_EQ(-1, nowhere.FindPlugInIndex());
    EXPECT_EQ(0, nowhere.DeleteDevice());
    EXPECT_EQ(0, nowhere.CutDevice());
    EXPECT_EQ(0, nowhere.CopyDevice());
    EXPECT_FALSE(nowhere.HasPropertyPage());
    EXPECT_EQ(E_FAIL, nowhere.ShowPropertyPage());
    EXPECT_EQ(E_FAIL, nowhere.AttachPresetMgr());
    EXPECT_EQ(2, pNivo->GetPlugInCount());
}

// The instrument panel of a three-output instrument: its output button names the active output
// and its menu chooses it and bypasses outputs (ids from one dense table); the faders follow
// the instrument's parameters in a grid centred in the panel; the panel's delete puts the null
// synth in (one undoable step) and a one-output instrument has no output button.
TEST_F(DeviceChainMenuTest, TheInstrumentPanelChoosesAndBypassesOutputs)
{
    ASSERT_EQ(S_OK, RegisterPlugInClasses());
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth3, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    ASSERT_EQ(3, pTrack->GetOutputCount());
    pTrack->SetAllOutputsDisabled(FALSE);
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    GetCommandHistory()->Clear();
    auto panel = [&] { return dynamic_cast<CControlGroupSynth*>(m_pChain->GetInstrumentPanel()); };
    ASSERT_NE(nullptr, panel());
    CNWMultiBtn* pOutput = panel()->GetActiveOutputButton();
    ASSERT_NE(nullptr, pOutput);
    EXPECT_TRUE(pOutput->IsVisible());
    EXPECT_EQ(CString(u"Active Output: 1"), pOutput->GetCaption());
    WCHAR tip[CDeviceChainControlGroup::kToolTipChars] = {};
    panel()->GetToolTipText(panel()->GetBankPatchButton(), tip);
    EXPECT_EQ(CString(u"Select Bank/Patch [Shift+B] / [B]"), CString(tip));

    // Ids: the three outputs, then first only, bypass all, enable all, then one per output.
    HeadlessQueueMenuChoice(3);
    panel()->RunOutputMenu();
    EXPECT_EQ(2u, pTrack->GetSelectedOutput());
    EXPECT_EQ(CString(u"Active Output: 3"), pOutput->GetCaption());
    HeadlessQueueMenuChoice(4);
    panel()->RunOutputMenu();
    EXPECT_FALSE(pTrack->IsInstrumentBypassed(0));
    EXPECT_TRUE(pTrack->IsInstrumentBypassed(1));
    EXPECT_TRUE(pTrack->IsInstrumentBypassed(2));
    HeadlessQueueMenuChoice(9);
    panel()->RunOutputMenu();
    EXPECT_FALSE(pTrack->IsInstrumentBypassed(2));
    const CMenuCommandTable::CAction* pAction = panel()->GetOutputMenuIds().Find(9);
    ASSERT_NE(nullptr, pAction);
    EXPECT_EQ(CControlGroupSynth::kOutputBypassOne, pAction->nKind);

    // The grid of the instrument's two parameters: two columns in 250 pixels, the first at 18.
    ITestPlugIn* pTest = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pTest);
    pTest->EnableMediaParams(TRUE);
    pTest->Release();
    CLSID clsid = GUID_NULL;
    GUID instance = GUID_NULL;
    ASSERT_EQ(S_OK, pTrack->GetSynthIds(0, &clsid, &instance));
    ASSERT_TRUE(SUCCEEDED(pTrack->AddPlugInParams(clsid, instance, pTrack->GetSynth(0)->GetFilter())));
    Rebuild();
    pOutput = panel()->GetActiveOutputButton();
    panel()->SetExpanded(TRUE);
    ASSERT_EQ(2u, panel()->GetParamControls().size());
    panel()->Layout(CPoint(0, 0), 250);
    EXPECT_EQ(18, panel()->GetParamControls()[0]->GetRect().left);
    EXPECT_EQ(18 + 113, panel()->GetParamControls()[1]->GetRect().left);
    EXPECT_EQ(CString(u"Level"), panel()->GetParamControls()[0]->GetName());
    EXPECT_EQ(CRect(*panel()->GetRectRef()).bottom - 3, pOutput->GetRect().bottom) << "the output button comes last";
    EXPECT_LT(panel()->GetParamControls()[0]->GetRect().bottom, pOutput->GetRect().top);
    // In the view: the faders name their parameters and the two buttons show their texts, readably.
    m_pChain->LayoutControls();
    m_pChain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_pChain->m_hWnd, PicturePath("device-chain-instrument").c_str()));
    std::vector<CNWControl*> texts = panel()->GetParamControls();
    texts.push_back(panel()->GetBankPatchButton());
    texts.push_back(pOutput);
    for (CNWControl* pControl : texts)
    {
        ASSERT_TRUE(pControl->IsVisible()) << TextOf(pControl->GetName());
        CRect rc = pControl->GetRect();
        rc.DeflateRect(2, 2);
        const TextContrast text = MeasureTextContrast(m_pChain->m_hWnd, rc);
        EXPECT_GE(text.dRatio, 4.5) << TextOf(pControl->GetName());
        EXPECT_GT(text.nTextPixels, 10) << TextOf(pControl->GetName());
    }

    EXPECT_EQ(1, panel()->DeleteDevice());
    EXPECT_TRUE(pTrack->HasNullSynth());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FALSE(pTrack->HasNullSynth());

    CTrack* pOne = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pOne)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pOne, nullptr));
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pOne->GetId(), FALSE, nullptr));
    Rebuild();
    ASSERT_NE(nullptr, panel());
    EXPECT_FALSE(panel()->GetActiveOutputButton()->IsVisible());
}

// An effect copied from a bus's chain pastes into a track's chain and one cut from the track
// pastes back into the bus: each cut and paste one undoable step.
TEST_F(DeviceChainMenuTest, EffectsMoveBetweenABusAndATrackThroughTheClipboard)
{
    constexpr UINT kCmdCopy = 57634;
    constexpr UINT kCmdCut = 57635;
    constexpr UINT kCmdPaste = 57637;
    CClipboard clipboard;
    ASSERT_EQ(S_OK, clipboard.SetDocument(m_pModel));
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
    GetCommandHistory()->Clear();

    // Copy on the bus: nothing changes there, nothing to undo.
    m_pChain->SetClipboardTarget(TRUE);
    m_pChain->SelectPanel(Fx(1));
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdCopy));
    EXPECT_EQ(2, Chain()->GetEffectCount());
    EXPECT_FALSE(GetCommandHistory()->CanUndo());

    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    Rebuild();
    m_pChain->SetClipboardTarget(TRUE);
    CChainHost* pTrackHost = m_pChain->GetActiveChainHost();
    ASSERT_NE(nullptr, pTrackHost);
    ASSERT_NE(m_pHost, pTrackHost);
    EXPECT_TRUE(m_pChain->OnUpdateEditCommand(kCmdPaste, nullptr));
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdPaste));
    ASSERT_EQ(1, pTrackHost->GetChain()->GetEffectCount());
    EXPECT_EQ(CLSID_TestGain, pTrackHost->GetChain()->GetEffectClsid(0));
    ASSERT_EQ(1u, m_pChain->GetEffectPanels().size());
    ASSERT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(0, pTrackHost->GetChain()->GetEffectCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    ASSERT_EQ(1, pTrackHost->GetChain()->GetEffectCount());

    // Cut on the track, pasted on the bus in front of its first effect.
    Rebuild();
    m_pChain->SelectPanel(Fx(0));
    GetCommandHistory()->Clear();
    EXPECT_EQ(1, m_pChain->OnEditCommand(kCmdCut));
    EXPECT_EQ(0, pTrackHost->GetChain()->GetEffectCount());
    EXPECT_TRUE(GetCommandHistory()->CanUndo());
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pBus->GetId(), FALSE, nullptr));
    Rebuild();
    m_pChain->SetClipboardTarget(TRUE);
    const GUID first = Chain()->GetEffectInstanceGuid(0);
    EXPECT_EQ(1, m_pChain->PasteDevice(0));
    ASSERT_EQ(3, Chain()->GetEffectCount());
    EXPECT_EQ(first, Chain()->GetEffectInstanceGuid(1));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(2, Chain()->GetEffectCount());
    // Above the panel count: refused.
    Rebuild();
    EXPECT_EQ(0, m_pChain->PasteDevice(3));
    EXPECT_EQ(2, Chain()->GetEffectCount());
}

// An effect with ten parameters and four sliders shows parameters 0 to 3; parameter 7 chosen
// for the second slider stores the choice 0, 7, 2, 3, which a rebuilt panel shows. A stored
// entry outside the plug-in's range falls back to the slider's own position.
TEST_F(DeviceChainViewTest, ChoosingParameterSevenForTheSecondSliderStoresZeroSevenTwoThree)
{
    GetAppConfig()->SetInt(CAppConfig::kNumFxControls, 4);
    CControlParamSet* pOwner = m_pHost->GetOwner();
    ASSERT_NE(nullptr, pOwner);
    ITestPlugIn* pTest = testplugins::QueryTest(Chain()->GetEffectFilter(0));
    ASSERT_NE(nullptr, pTest);
    pTest->SetParamCount(10);
    pTest->EnableMediaParams(TRUE);
    pTest->Release();
    const CControlParamSet::CSourceId source{Chain()->GetEffectClsid(0), Chain()->GetEffectInstanceGuid(0)};
    ASSERT_TRUE(SUCCEEDED(pOwner->AddPlugInParams(source.source, source.identity, Chain()->GetEffectFilter(0))));
    DWORD range[2] = {0, 0};
    ASSERT_EQ(S_OK, pOwner->ListSourceParams(source.source, source.identity, nullptr, nullptr, range));
    ASSERT_EQ(10u, range[1]);
    Rebuild();
    Fx(0)->SetExpanded(TRUE);
    m_pChain->LayoutControls();
    auto handles = [&] {
        std::vector<int> ids;
        for (CNWControl* pSlider : Fx(0)->GetParamControls())
            ids.push_back(pSlider->GetUserId() - static_cast<int>(range[0]));
        return ids;
    };
    ASSERT_EQ((std::vector<int>{0, 1, 2, 3}), handles());

    // The second slider's menu: "Assigned" lists 0 to 3, parameter 1 checked; 7 is chosen.
    CNWControl* pSecond = Fx(0)->GetParamControls()[1];
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(0);
    Fx(0)->OnParamContextMenu(pSecond, 0, &menu);
    CMenu* pAssigned = nullptr;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (CMenu* pSub = menu.GetSubMenu(i))
            pAssigned = pSub;
    ASSERT_NE(nullptr, pAssigned);
    ASSERT_EQ(4, pAssigned->GetMenuItemCount());
    const UINT nFirstId = pAssigned->GetMenuItemID(0);
    EXPECT_TRUE(pAssigned->GetMenuState(nFirstId + 1, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(pAssigned->GetMenuState(nFirstId, MF_BYCOMMAND) & MF_GRAYED);
    menu.DestroyMenu();
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(nFirstId + 7);
    Fx(0)->OnParamContextMenu(pSecond, 0, &menu);
    menu.DestroyMenu();
    std::vector<DWORD> choice;
    ASSERT_EQ(S_OK, pOwner->GetClassAssignments(source, &choice));
    EXPECT_EQ((std::vector<DWORD>{0, 7, 2, 3}), choice);
    Rebuild();
    Fx(0)->SetExpanded(TRUE);
    m_pChain->LayoutControls();
    EXPECT_EQ((std::vector<int>{0, 7, 2, 3}), handles());

    // An entry past the plug-in's ten parameters: that slider shows its own position.
    ASSERT_EQ(S_OK, pOwner->SetClassAssignments(source, {0, 7, 12, 3}));
    Rebuild();
    EXPECT_EQ((std::vector<int>{0, 7, 2, 3}), handles());
}
