// The instrument panel as the device-chain view builds it for the active track: a ReWire
// device's panel has no settings button and no preset row, its bank/patch button right below
// the title; the bank/patch button, clicked through the window, chooses a bank and patch of the
// track's channel (a layer's on its master's instrument) and names it.
#include "BusViewFixture.h"

#include "CControlGroupSynth.h"
#include "CDeviceChainView.h"
#include "CNWMultiBtn.h"
#include "CTrack.h"
#include "ISynthWrap.h"
#include "ITethraDevice.h"
#include "PlugInClasses.h"

#include <algorithm>

using namespace mixertest;

namespace
{
    // Bank 1 (the second of the instrument's two banks), patch 1 ("Grand"): 2 + 1 x 128 + 1.
    constexpr UINT kGrandOfBankOne = 131;
    constexpr UINT kNone = 1;
    using BankPatch = std::pair<LONG, LONG>;

    class ControlGroupSynthTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            BusViewFixture::SetUp();
            ASSERT_EQ(S_OK, RegisterPlugInClasses());
            MakeChainView(480);
        }

        CTrack* AddTrack(REFCLSID clsid, LPCWSTR pszName)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &clsid, pszName, &pTrack)));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
            return pTrack;
        }
        CTrack* AddLayer(CTrack* pMaster)
        {
            CTrack* pLayer = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(m_pModel, m_pModel->NextTrackId(), pMaster, &pLayer));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pLayer, nullptr));
            return pLayer;
        }
        // The track made the active container, the view rebuilt as an update does.
        void Show(CTrack* pTrack)
        {
            ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
            m_pChain->OnUpdate(nullptr, CDeviceChainView::kHintRebuild, nullptr);
            HeadlessPumpMessages();
        }
        CControlGroupSynth* Panel() const { return dynamic_cast<CControlGroupSynth*>(m_pChain->GetInstrumentPanel()); }
        // A click in the control through the window; successive clicks alternate between two
        // points more than the double-click distance apart, so that none is a double click.
        void Click(CNWControl* pControl)
        {
            m_nSide = -m_nSide;
            const CRect rc = pControl->GetRect();
            const CPoint pt = rc.CenterPoint() + CPoint(std::min(6, rc.Width() / 2 - 2) * m_nSide, 0);
            Mouse(m_pChain, WM_LBUTTONDOWN, pt);
            Mouse(m_pChain, WM_LBUTTONUP, pt);
        }

        int m_nSide = 1;
    };
}

// A soft synth's panel: settings and page buttons at the title's right end, the preset row, then
// the bank/patch button. A ReWire device's: the page button alone at the right end, no preset
// row, the bank/patch button right below the title, where a click reaches it and not the hidden
// preset button. The ReWire device's two outputs put the active-output button last.
TEST_F(ControlGroupSynthTest, AReWireDeviceHasNoSettingsNorPresetRowAndItsBankButtonFollowsTheTitle)
{
    struct Case
    {
        const CLSID* pClass;
        LPCWSTR pszName;
        bool bRewire;
    };
    const Case cases[] = {{&CLSID_TestSynth1, u"", false}, {&CLSID_Tethra, u"" TEST_REWIRE_DEVICE_A, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bRewire ? "ReWire device" : "soft synth");
        CTrack* pTrack = AddTrack(*c.pClass, c.pszName);
        ASSERT_EQ(c.bRewire, pTrack->GetSynth(0)->IsRewireDevice() != FALSE);
        Show(pTrack);
        CControlGroupSynth* pPanel = Panel();
        ASSERT_NE(nullptr, pPanel);
        const CRect panel(*pPanel->GetRectRef());
        ASSERT_GT(panel.Width(), 0);

        EXPECT_EQ(!c.bRewire, pPanel->HasSettings() != FALSE);
        EXPECT_EQ(!c.bRewire, pPanel->GetSettingsButton()->IsVisible() != FALSE);
        ASSERT_TRUE(pPanel->HasPropertyPage());
        ASSERT_TRUE(pPanel->GetPageButton()->IsVisible());
        const int nRight = c.bRewire ? panel.right : pPanel->GetSettingsButton()->GetRect().left;
        EXPECT_EQ(CPoint(nRight - pPanel->GetPageButton()->GetSize().cx, panel.top - 1), pPanel->GetPageButton()->GetRect().TopLeft());
        if (!c.bRewire)
        {
            EXPECT_EQ(panel.right, pPanel->GetSettingsButton()->GetRect().right);
            EXPECT_EQ(panel.top - 1, pPanel->GetSettingsButton()->GetRect().top);
        }
        EXPECT_EQ(!c.bRewire, pPanel->GetPresetButton()->IsVisible() != FALSE);
        EXPECT_EQ(!c.bRewire, pPanel->GetSaveButton()->IsVisible() != FALSE);
        EXPECT_FALSE(pPanel->GetBypassButton()->IsVisible());

        CNWMultiBtn* pBank = pPanel->GetBankPatchButton();
        ASSERT_TRUE(pBank->IsVisible());
        const int nPresetRow = c.bRewire ? 0 : pPanel->GetPresetButton()->GetSize().cy + 1;
        EXPECT_EQ(CPoint(panel.left + 2, panel.top + 17 + 1 + nPresetRow), pBank->GetRect().TopLeft());
        // The preset button's place (a ReWire device's hidden one lies under the bank button).
        const CPoint preset = pPanel->GetPresetButton()->GetRect().TopLeft() + CPoint(8, 8);
        EXPECT_EQ(c.bRewire ? static_cast<CNWControl*>(pBank) : pPanel->GetPresetButton(), m_pChain->ControlFromPoint(preset));

        // Collapsed: the bank button, then the outputs' button of the ReWire device's two outputs.
        ASSERT_FALSE(pPanel->IsExpanded());
        CNWMultiBtn* pOutput = pPanel->GetActiveOutputButton();
        EXPECT_EQ(c.bRewire, pOutput->IsVisible() != FALSE);
        if (c.bRewire)
        {
            EXPECT_EQ(CPoint(panel.left + 2, pBank->GetRect().bottom + 1), pOutput->GetRect().TopLeft());
            EXPECT_EQ(pOutput->GetRect().bottom + 3, panel.bottom);
            EXPECT_EQ(CString(u"Active Output: 1"), pOutput->GetCaption());
        }
        else
        {
            EXPECT_EQ(pBank->GetRect().bottom + 3, panel.bottom);
        }
    }
}

// The bank/patch button's menu, chosen through the window, gives the channel of the track (any
// channel counting as the first) the bank and patch on the instrument, names them on the button,
// and marks the document modified; "None" forgets them and a dismissed menu changes nothing. A
// layer's panel works on its master's instrument, on the layer's own channel.
TEST_F(ControlGroupSynthTest, ThePatchMenuSetsTheBankAndPatchOfTheTracksChannel)
{
    CTrack* pSynth = AddTrack(CLSID_TestSynth1, u"");
    CTrack* pOnThree = AddTrack(CLSID_TestSynth1, u"");
    ASSERT_EQ(S_OK, pOnThree->SetMidiChannel(2));
    CTrack* pLayer = AddLayer(pSynth);
    ASSERT_EQ(S_OK, pLayer->SetMidiChannel(4));
    CTrack* pRewire = AddTrack(CLSID_Tethra, u"" TEST_REWIRE_DEVICE_A);
    ASSERT_EQ(-1, pSynth->GetMidiChannel());
    struct Case
    {
        const char* what;
        CTrack* pTrack;
        CTrack* pInstrumentOwner;
        int nChannel;
        LPCWSTR pszCaption;
    };
    const Case cases[] = {{"any channel", pSynth, pSynth, 0, u"Ch1:1-Grand"},
                          {"channel 3", pOnThree, pOnThree, 2, u"Ch3:1-Grand"},
                          {"a layer on channel 5", pLayer, pSynth, 4, u"Ch5:1-Grand"},
                          {"a ReWire device", pRewire, pRewire, 0, u"Ch1:1-Grand"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Show(c.pTrack);
        ASSERT_NE(nullptr, Panel());
        ISynthWrap* pWrap = c.pInstrumentOwner->GetSynthAt(0);
        ASSERT_NE(nullptr, pWrap);
        EXPECT_EQ(CString(u"Select Bank/Patch"), Panel()->GetBankPatchButton()->GetCaption());
        auto remembered = [&] {
            LONG lBank = -2;
            LONG lPatch = -2;
            pWrap->GetChannelBank(c.nChannel, &lBank);
            pWrap->GetChannelPatch(c.nChannel, &lPatch);
            return BankPatch(lBank, lPatch);
        };
        ASSERT_EQ(BankPatch(-1, -1), remembered());

        m_document.SetModifiedFlag(FALSE);
        HeadlessQueueMenuChoice(kGrandOfBankOne);
        Click(Panel()->GetBankPatchButton());
        EXPECT_EQ(BankPatch(1, 1), remembered());
        EXPECT_EQ(CString(c.pszCaption), Panel()->GetBankPatchButton()->GetCaption());
        EXPECT_TRUE(m_document.IsModified());
        for (int n = 0; n < 16; ++n)
        {
            LONG lBank = -2;
            pWrap->GetChannelBank(n, &lBank);
            EXPECT_EQ(n == c.nChannel ? 1 : -1, lBank) << "channel " << n;
        }

        // A rebuilt panel names the patch too.
        Show(c.pTrack);
        EXPECT_EQ(CString(c.pszCaption), Panel()->GetBankPatchButton()->GetCaption());

        m_document.SetModifiedFlag(FALSE);
        HeadlessQueueMenuChoice(0);
        Click(Panel()->GetBankPatchButton());
        EXPECT_EQ(BankPatch(1, 1), remembered());
        EXPECT_FALSE(m_document.IsModified());

        HeadlessQueueMenuChoice(kNone);
        Click(Panel()->GetBankPatchButton());
        EXPECT_EQ(BankPatch(-1, -1), remembered());
        EXPECT_EQ(CString(u"Select Bank/Patch"), Panel()->GetBankPatchButton()->GetCaption());
        EXPECT_TRUE(m_document.IsModified());
    }
}
