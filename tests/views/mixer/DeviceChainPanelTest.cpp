// The device chain's common panel, hosted by the device-chain view: the layout of its buttons
// and slider grid by width, the preset button and menu (the button names only a preset that
// took effect), tooltips, the settings button clicked through the window, and the least panels
// of the device kinds not built yet.
#include "BusViewFixture.h"

#include "CControlGroupNivo.h"
#include "CControlGroupSynth.h"
#include "CDeviceChainArpeggiatorView.h"
#include "CDeviceChainControlGroup.h"
#include "CDeviceChainView.h"
#include "CNWToggleControl.h"
#include "CPresetMgr.h"
#include "IPlugInPresets.h"
#include "ObjIdl.h"

#include <cwchar>

using namespace mixertest;

namespace
{
    // {6A1F3C20-5B7D-4E11-9C3A-2D8E4F60B101}
    const CLSID kProbeClass = {0x6A1F3C20, 0x5B7D, 0x4E11, {0x9C, 0x3A, 0x2D, 0x8E, 0x4F, 0x60, 0xB1, 0x01}};
    const GUID kProbeInstance = {0x6A1F3C20, 0x5B7D, 0x4E11, {0x9C, 0x3A, 0x2D, 0x8E, 0x4F, 0x60, 0xB1, 0x02}};

    // A plug-in with three built-in presets, "Alpha", "Beta" and "Broken"; "Broken" refuses to
    // load. It has an empty stream image.
    class CPresetObject final : public IPlugInPresets, public IPersistStream
    {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (riid == IID_IUnknown || riid == IID_IPlugInPresets)
            {
                *ppv = static_cast<IPlugInPresets*>(this);
                return S_OK;
            }
            if (riid == IID_IPersistStream)
            {
                *ppv = static_cast<IPersistStream*>(this);
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT Reserved() override { return E_NOTIMPL; }
        HRESULT GetPresetName(LONG index, WCHAR* buffer, LONG cch) override
        {
            static const char16_t* const kNames[] = {u"Alpha", u"Beta", u"Broken"};
            if (index < 0 || index > 2 || cch < 8)
                return E_FAIL;
            std::char_traits<char16_t>::copy(buffer, kNames[index], std::char_traits<char16_t>::length(kNames[index]) + 1);
            return S_OK;
        }
        HRESULT LoadPreset(LONG index) override { return index == 2 ? E_FAIL : S_OK; }
        HRESULT GetClassID(CLSID* pClassID) override
        {
            *pClassID = kProbeClass;
            return S_OK;
        }
        HRESULT IsDirty() override { return S_FALSE; }
        HRESULT Load(IStream*) override { return S_OK; }
        HRESULT Save(IStream*, BOOL) override { return S_OK; }
        HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override
        {
            pcbSize->QuadPart = 0;
            return S_OK;
        }
    };

    class CPresetWrap final : public IPresetWrap
    {
    public:
        IUnknown* GetPlugInObject() override { return static_cast<IPlugInPresets*>(&m_object); }
        const CLSID& GetClassId() const override { return kProbeClass; }
        CString GetPresetName() const override { return m_name; }
        void SetPresetName(const CString& strName) override { m_name = strName; }
        CPresetObject m_object;
        CString m_name;
    };

    // A parameter slider that draws nothing.
    class CBareSlider final : public CNWControl
    {
    public:
        explicit CBareSlider(CNWControlSite* pSite) : CNWControl(pSite) { SetSize(CSize(20, 5), FALSE); }
        void Draw(CDC*) override {}
    };

    // A device kind with a number of sliders and, when given a wrapper, a preset manager.
    class CProbePanel final : public CDeviceChainControlGroup
    {
    public:
        CProbePanel(CDeviceChainView* pView, int nSliders, CPresetWrap* pWrap)
            : CDeviceChainControlGroup(pView, kProbeClass, kProbeInstance, u"Probe"), m_nSliders(nSliders), m_pWrap(pWrap)
        {
        }
        HRESULT DeleteDevice() override { return E_NOTIMPL; }
        HRESULT CutDevice() override { return E_NOTIMPL; }
        HRESULT CopyDevice() override { return E_NOTIMPL; }
        void OnParamContextMenu(CNWControl*, UINT, CMenu*) override {}
        void OnParamBeginEdit(CNWControl*) override {}
        void OnParamChange(CNWControl*) override {}
        void OnParamEndEdit(CNWControl*) override {}
        BOOL HasPropertyPage() override { return m_bPage; }
        HRESULT ShowPropertyPage() override
        {
            ++m_nPages;
            return S_OK;
        }
        HRESULT ToggleBypass() override { return S_OK; }
        BOOL IsBypassed() override { return 0; }
        BOOL CanBypass() override { return 1; }
        BOOL HasSettings() override { return 1; }
        BOOL IsExpanded() override { return m_bExpanded; }
        void SetExpanded(BOOL bExpanded) override
        {
            m_bExpanded = bExpanded;
            CDeviceChainControlGroup::SetExpanded(bExpanded);
        }
        HRESULT CreateParamControls() override
        {
            for (int i = 0; i < m_nSliders; ++i)
            {
                auto* pSlider = new CBareSlider(GetView());
                GetView()->AddControl(pSlider, TRUE, FALSE);
                pSlider->SetName(u"Parameter");
                m_paramControls.push_back(pSlider);
            }
            return S_OK;
        }
        HRESULT AttachPresetMgr() override
        {
            return m_pWrap != nullptr ? ::GetPresetMgr(this, m_pWrap, &m_pPresetMgr) : S_FALSE;
        }
        HRESULT OnNewPreset() override { return S_OK; }

        int m_nSliders;
        CPresetWrap* m_pWrap;
        BOOL m_bExpanded = TRUE;
        BOOL m_bPage = TRUE;
        int m_nPages = 0;
    };

    class DeviceChainPanelTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            BusViewFixture::SetUp();
            MakeChainView(400);
        }
        CProbePanel* AddProbe(int nSliders, CPresetWrap* pWrap = nullptr)
        {
            auto* pPanel = new CProbePanel(m_pChain, nSliders, pWrap);
            EXPECT_EQ(S_OK, m_pChain->AdoptPanel(pPanel));
            return pPanel;
        }
        static CString Caption(CNWControl* pControl) { return static_cast<CNWToggleControl*>(pControl)->GetCaption(); }

    };
}

// Widths against the slider grid: (w - 15) / 113 columns, never more than the sliders, centred;
// rows of 16 pixels below a 36-pixel head, 3 pixels below the last row.
TEST_F(DeviceChainPanelTest, SliderGridFollowsThePanelWidth)
{
    CProbePanel* pPanel = AddProbe(4);
    struct Case
    {
        int nWidth;
        BOOL bExpanded;
        int nVisible;
        int nColumns;
        int nHeight;
    };
    const Case cases[] = {
        {127, TRUE, 0, 0, 39},    // too narrow for one column
        {128, TRUE, 4, 1, 100},   // one column, four rows
        {240, TRUE, 4, 1, 100},
        {241, TRUE, 4, 2, 68},    // two columns: 39 + 13 + 16
        {353, TRUE, 4, 2, 68},
        {354, TRUE, 4, 3, 68},
        {1000, TRUE, 4, 4, 52},   // never more columns than sliders
        {241, FALSE, 0, 0, 39},   // collapsed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nWidth);
        pPanel->m_bExpanded = c.bExpanded;
        const int x = 18, y = 54;
        EXPECT_EQ(c.nHeight, pPanel->Layout(CPoint(x, y), c.nWidth));
        EXPECT_EQ(CRect(x, y, x + c.nWidth, y + c.nHeight), CRect(*pPanel->GetRectRef()));
        int nVisible = 0;
        for (CNWControl* pSlider : pPanel->GetParamControls())
            nVisible += pSlider->IsVisible() ? 1 : 0;
        EXPECT_EQ(c.nVisible, nVisible);
        if (c.nColumns > 0)
        {
            const int x0 = x + (c.nWidth - (c.nColumns - 1) * 13 - c.nColumns * 100) / 2;
            const auto& sliders = pPanel->GetParamControls();
            EXPECT_EQ(CRect(x0, y + 36, x0 + 100, y + 49), sliders[0]->GetRect());
            EXPECT_EQ(CPoint(x0 + (3 % c.nColumns) * 113, y + 36 + (3 / c.nColumns) * 16), sliders[3]->GetRect().TopLeft());
        }
        // The buttons: bypass at the corner, settings then page from the right, preset and save
        // below the title bar.
        EXPECT_EQ(CPoint(x - 1, y - 1), pPanel->GetBypassButton()->GetRect().TopLeft());
        EXPECT_EQ(CRect(x + c.nWidth - 15, y - 1, x + c.nWidth, y + 16), pPanel->GetSettingsButton()->GetRect());
        EXPECT_EQ(CPoint(x + c.nWidth - 32, y - 1), pPanel->GetPageButton()->GetRect().TopLeft());
        EXPECT_EQ(CRect(x + 2, y + 18, x + 111, y + 35), pPanel->GetPresetButton()->GetRect());
        EXPECT_EQ(CRect(x + 111, y + 18, x + 127, y + 35), pPanel->GetSaveButton()->GetRect());
    }
    // Moving keeps the controls where they are inside the panel.
    pPanel->m_bExpanded = TRUE;
    pPanel->Layout(CPoint(18, 54), 241);
    const CRect before = pPanel->GetParamControls()[1]->GetRect();
    pPanel->MoveTo(CPoint(30, 100));
    EXPECT_EQ(CRect(30, 100, 271, 168), CRect(*pPanel->GetRectRef()));
    EXPECT_EQ(before + CPoint(12, 46), pPanel->GetParamControls()[1]->GetRect());
    EXPECT_TRUE(pPanel->HitTest(CPoint(30, 100)));
    EXPECT_FALSE(pPanel->HitTest(CPoint(30, 168)));
}

// The preset menu lists the presets, checks the current one; the button names the chosen
// preset only when it took effect; otherwise it keeps the current preset's name.
TEST_F(DeviceChainPanelTest, PresetButtonNamesOnlyAPresetThatTookEffect)
{
    CPresetWrap wrap;
    CProbePanel* pPanel = AddProbe(2, &wrap);
    ASSERT_NE(nullptr, pPanel->GetPresetMgr());
    EXPECT_EQ(CString(u"No Preset"), Caption(pPanel->GetPresetButton()));
    m_pChain->LayoutControls();
    m_document.SetModifiedFlag(FALSE);

    // "Beta" (command 2) loads.
    HeadlessQueueMenuChoice(2);
    pPanel->OnControlClicked(pPanel->GetPresetButton(), 0);
    EXPECT_EQ(CString(u"Beta"), Caption(pPanel->GetPresetButton()));
    EXPECT_EQ(1, pPanel->GetPresetMgr()->GetCurrentPresetIndex());
    EXPECT_TRUE(m_document.IsModified());

    // The menu checks the current preset.
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(0);
    pPanel->ShowPresetMenu(pPanel->GetPresetButton(), &menu);
    EXPECT_EQ(3, menu.GetMenuItemCount());
    EXPECT_FALSE(menu.GetMenuState(1, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(menu.GetMenuState(2, MF_BYCOMMAND) & MF_CHECKED);
    menu.DestroyMenu();

    // Previous steps back to "Alpha" and marks the document.
    m_document.SetModifiedFlag(FALSE);
    pPanel->PreviousPreset();
    EXPECT_TRUE(m_document.IsModified());
    EXPECT_EQ(0, pPanel->GetPresetMgr()->GetCurrentPresetIndex());

    // "Broken" (command 3) fails: the button names the preset still in effect, "Alpha", and
    // the document is unchanged.
    m_document.SetModifiedFlag(FALSE);
    HeadlessQueueMenuChoice(3);
    pPanel->OnControlClicked(pPanel->GetPresetButton(), 0);
    EXPECT_EQ(CString(u"Alpha"), Caption(pPanel->GetPresetButton()));
    EXPECT_FALSE(m_document.IsModified());
}

// Without a preset manager: "Presets Unavailable", the save button disabled, no menu; the
// standard buttons' tooltips are their fixed texts; other controls show their display text,
// cut to 79 characters.
TEST_F(DeviceChainPanelTest, WithoutPresetsAndTooltips)
{
    CProbePanel* pPanel = AddProbe(1);
    EXPECT_EQ(nullptr, pPanel->GetPresetMgr());
    EXPECT_EQ(CString(u"Presets Unavailable"), Caption(pPanel->GetPresetButton()));
    pPanel->UpdateControls();
    EXPECT_FALSE(pPanel->GetSaveButton()->IsEnabled());
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    pPanel->ShowPresetMenu(pPanel->GetPresetButton(), &menu);  // no manager: returns at once
    EXPECT_EQ(0, menu.GetMenuItemCount());
    menu.DestroyMenu();

    struct Tip
    {
        CNWControl* pControl;
        const char16_t* pszText;
    };
    const Tip tips[] = {
        {pPanel->GetBypassButton(), u"Bypass"},
        {pPanel->GetSettingsButton(), u"Show / Hide Settings"},
        {pPanel->GetPageButton(), u"Show Property Page"},
        {pPanel->GetSaveButton(), u"Save Preset"},
        {pPanel->GetPresetButton(), u"Select Preset [Shift+P] / [P]"},
    };
    for (const Tip& tip : tips)
    {
        WCHAR buffer[CDeviceChainControlGroup::kToolTipChars];
        tip.pControl->SetCheck(TRUE, FALSE);  // the state does not change the text
        EXPECT_TRUE(pPanel->GetToolTipText(tip.pControl, buffer));
        EXPECT_EQ(CString(tip.pszText), CString(buffer));
    }
    CNWControl* pSlider = pPanel->GetParamControls()[0];
    pSlider->SetName(CString(u'n', 100));
    WCHAR buffer[CDeviceChainControlGroup::kToolTipChars];
    pPanel->GetToolTipText(pSlider, buffer);
    EXPECT_EQ(CString(u'n', 79), CString(buffer));
}

// A click on the settings button through the window collapses and expands the panel; a double
// click outside the controls opens the property page only when the device has one.
TEST_F(DeviceChainPanelTest, SettingsClickAndDoubleClick)
{
    CProbePanel* pPanel = AddProbe(4);
    m_pChain->LayoutControls();
    CRect client;
    m_pChain->GetClientRect(&client);
    const int nWidth = client.Width() - GetSystemMetrics(SM_CXVSCROLL) - 32;
    ASSERT_GE(nWidth, 241);
    const int nExpanded = CRect(*pPanel->GetRectRef()).Height();
    ASSERT_GT(nExpanded, 39);

    const CPoint settings = pPanel->GetSettingsButton()->GetRect().CenterPoint();
    Mouse(m_pChain, WM_LBUTTONDOWN, settings);
    Mouse(m_pChain, WM_LBUTTONUP, settings);
    EXPECT_FALSE(pPanel->IsExpanded());
    EXPECT_EQ(39, CRect(*pPanel->GetRectRef()).Height());
    pPanel->OnControlClicked(pPanel->GetSettingsButton(), 0);
    EXPECT_TRUE(pPanel->IsExpanded());
    EXPECT_EQ(nExpanded, CRect(*pPanel->GetRectRef()).Height());

    // The title bar right of the bypass button holds no control.
    const CPoint title(CRect(*pPanel->GetRectRef()).left + 40, CRect(*pPanel->GetRectRef()).top + 8);
    ASSERT_EQ(nullptr, m_pChain->ControlFromPoint(title));
    Mouse(m_pChain, WM_LBUTTONDBLCLK, title);
    EXPECT_EQ(1, pPanel->m_nPages);
    pPanel->m_bPage = FALSE;
    Mouse(m_pChain, WM_LBUTTONDBLCLK, title);
    EXPECT_EQ(1, pPanel->m_nPages);
}

// Panels whose device is nowhere (no track shows it): an arpeggiator panel without arpeggiator, a MIDI
// effect's panel whose effect is in no chain and an instrument's panel without a track refuse
// every device operation rather than pretend; the common look, no preset, no slider.
TEST_F(DeviceChainPanelTest, PanelsWithoutTheirDeviceRefuseDeviceOperations)
{
    auto* pNivo = new CControlGroupNivo(m_pChain, kProbeClass, kProbeInstance, u"Echo");
    auto* pSynth = new CControlGroupSynth(m_pChain, kProbeClass, kProbeInstance, u"Synth");
    auto* pArp = new CDeviceChainArpeggiatorView(m_pChain, nullptr);
    ASSERT_EQ(S_OK, m_pChain->AdoptPanel(pNivo));
    ASSERT_EQ(S_OK, m_pChain->AdoptPanel(pArp));
    EXPECT_EQ(E_UNEXPECTED, m_pChain->AdoptPanel(pSynth)) << "no track: no faders";
    EXPECT_EQ(39, pNivo->Layout(CPoint(18, 54), 300));
    for (CDeviceChainControlGroup* pPanel : {static_cast<CDeviceChainControlGroup*>(pNivo), static_cast<CDeviceChainControlGroup*>(pSynth)})
    {
        EXPECT_EQ(CString(u"Presets Unavailable"), Caption(pPanel->GetPresetButton()));
        EXPECT_FALSE(pPanel->GetBypassButton()->IsVisible());
        EXPECT_EQ(0, pPanel->DeleteDevice());
        EXPECT_EQ(0, pPanel->CopyDevice());
        EXPECT_FALSE(pPanel->HasPropertyPage());
        EXPECT_EQ(E_FAIL, pPanel->ShowPropertyPage());
    }
    EXPECT_EQ(0, pNivo->ToggleBypass());
    EXPECT_EQ(E_FAIL, pSynth->ToggleBypass());
    // Without arpeggiator the panel is drawn expanded and counts as switched off.
    EXPECT_EQ(176, pArp->Layout(CPoint(18, 100), 300));
    EXPECT_EQ(0, pArp->DeleteDevice());
    EXPECT_EQ(E_FAIL, pArp->ToggleBypass());
    EXPECT_TRUE(pArp->IsBypassed());
    // The view lays them out one under the other with gaps of 12.
    m_pChain->LayoutControls();
    EXPECT_EQ(CRect(*pNivo->GetRectRef()).bottom + 12, CRect(*pArp->GetRectRef()).top);
    EXPECT_EQ(CRect(*pArp->GetRectRef()).bottom + 12, CRect(*pSynth->GetRectRef()).top);
}
