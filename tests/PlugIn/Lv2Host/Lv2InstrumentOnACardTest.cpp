// The system's LV2 plug-ins through the program as it assembles itself: the LV2 module
// registered before the start, the plug-in managers listing its plug-ins, an instrument chosen
// in the popup's plug-in browser, notes of a pattern played at the virtual card.

#include "Lv2ClassId.h"
#include "CAppConfig.h"
#include "CInsertInstrumentView.h"
#include "CNWMultiBtn.h"
#include "CMorvaDoc.h"
#include "Lv2OnACard.h"
#include "MediaParams.h"
#include "PathApi.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "WaveTestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace
{
constexpr UINT kExportCommand = 32826;

class Lv2InstrumentOnACard : public lv2test::Lv2OnACard
{
protected:
    // File > Export from the main window, the name typed into the dialog and OK pressed; the
    // left channel of the wave written into the scratch folder.
    std::vector<float> ExportThroughTheMenu(const char* pszName)
    {
        const std::string folder = TestEnvironment::ScratchDir();
        GetAppConfig()->SetExportFolder(CString(WindowsPathFromHost(folder.c_str()).c_str()));
        // The offline render reopens the device after it: its thread must not run under the
        // synthetic input's manual clock.
        EXPECT_TRUE(SUCCEEDED(GetTransport()->CloseAudioDevice()));
        SyntheticInput input;
        const CString strName(std::u16string(pszName, pszName + std::strlen(pszName)).c_str());
        input.After(20).Do([&] { ::SetDlgItemText(::GetActiveWindow(), cmb13, strName); });
        input.Press(VK_RETURN);
        m_pFrame->SendMessage(WM_COMMAND, kExportCommand, 0);
        input.Run();
        EXPECT_EQ(0, input.Stalls());
        const std::string wav = folder + "/" + pszName + ".wav";
        EXPECT_TRUE(std::filesystem::exists(wav));
        const std::string raw = WaveTest::SoxRaw(wav);
        return LeftOf(reinterpret_cast<const BYTE*>(raw.data()), raw.size());
    }
};
}  // namespace

// The managers list the mda instruments among the soft synths and its effects among the audio
// effects, by their names (grouped under the maker's word, "MDA").
TEST_F(Lv2InstrumentOnACard, TheManagersListTheInstrumentsAndEffectsByName)
{
    const int nJx10 = IndexOf(GetSynthPlugInManager(), Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_GE(nJx10, 0);
    EXPECT_EQ(CString(u"MDA"), GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(nJx10))->GetName());
    EXPECT_EQ(CString(u"JX10"), GetSynthPlugInManager()->GetPlugIn(static_cast<UINT>(nJx10))->GetLabel());
    EXPECT_LT(IndexOf(GetAudioPlugInManager(), Lv2ClassIdOfUri(lv2test::kJx10)), 0) << "an instrument is no effect";
    const int nDelay = IndexOf(GetAudioPlugInManager(), Lv2ClassIdOfUri(lv2test::kDelay));
    ASSERT_GE(nDelay, 0);
    EXPECT_EQ(CString(u"Delay"), GetAudioPlugInManager()->GetPlugIn(static_cast<UINT>(nDelay))->GetLabel());
    EXPECT_LT(IndexOf(GetSynthPlugInManager(), Lv2ClassIdOfUri(lv2test::kDelay)), 0);
}

// A JX10 track chosen in the browser plays a held A4 at the card: not silent, and its strongest
// partial at 440 Hz.
TEST_F(Lv2InstrumentOnACard, AHeldA4OfAnLv2SynthSoundsAt440HzAtTheCard)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, AddNotes(pTrack, {{69, 0, 3840 * 4}}));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    PlayBuffers(20);
    const std::vector<float> held = PlayBuffers(120);
    ASSERT_GE(held.size(), 44100u);
    EXPECT_GT(Peak(held), 0.01f);
    EXPECT_NEAR(440, StrongestPartial(held), 3);
    ASSERT_EQ(S_OK, GetTransport()->Stop());

    // Exported to a wave, the same: not silent, its strongest partial at 440 Hz.
    std::vector<float> exported = ExportThroughTheMenu("Lv2HeldA4");
    ASSERT_GT(exported.size(), 44100u + 4410u);
    exported.erase(exported.begin(), exported.begin() + 4410);
    EXPECT_GT(Peak(exported), 0.01f);
    EXPECT_NEAR(440, StrongestPartial(exported), 3);
}

// A Standard MIDI File imported at the active track, an LV2 instrument's: its notes are heard.
TEST_F(Lv2InstrumentOnACard, AStandardMidiFileImportedOntoAnLv2InstrumentIsHeard)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    m_card.PlayIntoMemory(1 << 24);
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    EXPECT_LT(Peak(PlayBuffers(10)), 0.001f) << "nothing to play yet";
    ASSERT_EQ(S_OK, GetTransport()->Stop());

    // Three notes of a format-0 file, a few tenths of a second from the start.
    const std::string path = TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid";
    // Its three channels onto the one track.
    HeadlessQueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(SUCCEEDED(m_pDoc->ImportFile(CString(WindowsPathFromHost(path.c_str()).c_str()), 0, TRUE, FALSE)));
    ASSERT_EQ(1, m_pModel->GetTrackCount()) << "onto the LV2 instrument's track";
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ASSERT_EQ(S_OK, GetTransport()->Locate(0));
    ASSERT_EQ(S_OK, GetTransport()->Play());
    EXPECT_GT(Peak(PlayBuffers(10)), 0.01f);
    ASSERT_EQ(S_OK, GetTransport()->Stop());
}

// The track lists the LV2 instrument's controls among its parameters, where remote control and
// the automation lanes set them: a value set there moves the plug-in's control.
TEST_F(Lv2InstrumentOnACard, TheTracksParameterOfAnLv2ControlMovesThePlugInsControl)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    // The instrument's block, as reading its parameters makes it (the instrument's attachment,
    // the parameter menus).
    ASSERT_TRUE(SUCCEEDED(pTrack->ReadPlugInParams(pSynth->GetClassId(), pSynth->GetInstanceId(), pSynth->GetFilter())));
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pTrack->FindBlock(pSynth->GetClassId(), pSynth->GetInstanceId(), &dwFirst));
    // The filter's cutoff ("vcf_freq", 0 to 1), the seventh control.
    constexpr DWORD kCutoff = 6;
    ASSERT_TRUE(SUCCEEDED(pTrack->ApplyNormalizedValue(dwFirst + kCutoff, 0.25)));
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pSynth->GetFilter()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    MP_DATA value = -1.0f;
    ASSERT_EQ(S_OK, pParams->GetParam(kCutoff, &value));
    pParams->Release();
    EXPECT_FLOAT_EQ(0.25f, value);
}

// The popup's insert pane with the "Orbi & VST instruments" source chosen lists the LV2
// instruments by name, under the maker's group.
TEST_F(Lv2InstrumentOnACard, ThePopupsInstrumentListShowsTheLv2InstrumentsByName)
{
    CPopupPatchBrowser* pPopup = m_pFrame->GetPatchBrowser();
    ASSERT_NE(nullptr, pPopup);
    ASSERT_NE(nullptr, pPopup->GetFrame());
    pPopup->SetWindowPos(nullptr, 200, 150, 520, 360, SWP_NOZORDER | SWP_NOACTIVATE);
    pPopup->ShowMode(CPopupPatchBrowser::kModeInsert);
    auto* pStrip = dynamic_cast<CInsertInstrumentView*>(pPopup->GetFrame()->GetInsertView());
    ASSERT_NE(nullptr, pStrip);
    const CRect rc = pStrip->GetSourceButton(1)->GetRect();
    SyntheticInput input;
    input.Click(pStrip->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    input.Run();
    HeadlessPumpMessages();
    ASSERT_EQ(1, pStrip->GetSource());
    CPluginBrowserView* pPlugIns = pPopup->GetFrame()->GetPluginBrowser();
    ASSERT_NE(nullptr, pPlugIns);
    ASSERT_TRUE(pPlugIns->IsWindowVisible());
    std::vector<std::u16string> rows;
    for (int i = 0; i < pPlugIns->GetPluginList()->GetCount(); ++i)
    {
        CString text;
        pPlugIns->GetPluginList()->GetText(i, text);
        rows.emplace_back(text.GetString());
    }
    for (const char16_t* name : {u"MDA DX10", u"MDA ePiano", u"MDA JX10", u"MDA Piano"})
        EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), std::u16string(name))) << "no row " << ToUtf8(CString(name));
    std::vector<std::u16string> categories;
    for (int i = 0; i < pPlugIns->GetCategoryList()->GetCount(); ++i)
    {
        CString text;
        pPlugIns->GetCategoryList()->GetText(i, text);
        categories.emplace_back(text.GetString());
    }
    EXPECT_NE(categories.end(), std::find(categories.begin(), categories.end(), std::u16string(u"MDA")));
}
