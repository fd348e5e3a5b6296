// A MIDI remote-control knob on an LV2 instrument's control: learned by the "MIDI Remote Control"
// dialog over the loopback MIDI input, the knob moves the plug-in's control.
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CNivoHostSite.h"
#include "CRCQuickModDlg.h"
#include "CTrack.h"
#include "IRCQuickModDialog.h"
#include "ISynthWrap.h"
#include "Lv2ClassId.h"
#include "Lv2TestBundles.h"
#include "Lv2TestUris.h"
#include "MediaParams.h"
#include "ModuleApi.h"
#include "SyntheticInput.h"
#include "Waits.h"

#include "../midi/LoopbackEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class Lv2RemoteControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lv2test::UseTestLv2Bundles();
        static HMODULE s_hModule = LoadLibrary(u"Lv2Host");
        ASSERT_NE(nullptr, s_hModule);
        m_hModule = s_hModule;
        m_engine.SetUp();
        // Registered as scripts/run registers it (after the loopback set-up, which starts the
        // settings afresh), and the instruments' host site as the program's start-up gives it.
        ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));
        CNivoHostSite::InstallEngineCreator(TRUE);
        m_engine.harness.BringUpWithGraph();
        m_pDoc = m_engine.harness.Document();
        ASSERT_NE(nullptr, m_pDoc);
        const CLSID clsid = Lv2ClassIdOfUri(lv2test::kJx10);
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &clsid, u"JX10", &m_pTrack)));
        ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pTrack, nullptr));
        ISynthWrap* pSynth = m_pTrack->GetSynth(0);
        ASSERT_NE(nullptr, pSynth);
        ASSERT_FALSE(pSynth->IsNullSynth());
        ASSERT_TRUE(SUCCEEDED(m_pTrack->ReadPlugInParams(pSynth->GetClassId(), pSynth->GetInstanceId(), pSynth->GetFilter())));
        ASSERT_EQ(S_OK, m_pTrack->FindBlock(pSynth->GetClassId(), pSynth->GetInstanceId(), &m_dwFirst));
        SetRCQuickModDialog(CRCQuickModDlg::GetRunner());
    }

    void TearDown() override
    {
        SetRCQuickModDialog(nullptr);
        GetCommandHistory()->Clear();
        m_engine.TearDown();
        CNivoHostSite::InstallEngineCreator(FALSE);
        if (m_hModule != nullptr)
            CallEntry("DllUnregisterServer");
    }

    HRESULT CallEntry(const char* pszName)
    {
        auto pfn = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(m_hModule, pszName)));
        return pfn != nullptr ? pfn() : E_NOINTERFACE;
    }

    // The plug-in's own value of a control.
    float PlugInValue(DWORD dwIndex)
    {
        IMediaParams* pParams = nullptr;
        MP_DATA value = -1.0f;
        if (SUCCEEDED(m_pTrack->GetSynth(0)->GetFilter()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams))))
        {
            pParams->GetParam(dwIndex, &value);
            pParams->Release();
        }
        return value;
    }

    loopbackmidi::CLoopbackEngine m_engine;
    HMODULE m_hModule = nullptr;
    CMidiDoc* m_pDoc = nullptr;
    CTrack* m_pTrack = nullptr;
    DWORD m_dwFirst = 0;
};
}  // namespace

TEST_F(Lv2RemoteControlTest, ALearnedKnobMovesTheLv2Control)
{
    // The filter's cutoff ("vcf_freq", 0 to 1), the seventh control, learned to controller 74 on
    // channel 1 in the dialog, then OK.
    constexpr DWORD kCutoff = 6;
    SyntheticInput input;
    HWND hDialog = nullptr;
    input.Do([&] {
        hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, hDialog);
        ::SendDlgItemMessage(hDialog, static_cast<int>(CRCQuickModDlg::IDC_LEARN), BM_CLICK, 0, 0);
        EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, 0x0A4AB0, 0));
        ::PostMessage(hDialog, WM_NULL, 0, 0);
    });
    input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] { ::SendDlgItemMessage(hDialog, IDOK, BM_CLICK, 0, 0); });
    ISynthWrap* pSynth = m_pTrack->GetSynth(0);
    ASSERT_EQ(S_OK, m_pDoc->QuickAssignRemoteControl(pSynth->GetClassId(), pSynth->GetInstanceId(), m_dwFirst + kCutoff,
                                                     CString(u"VCF Freq"), m_pTrack));
    EXPECT_EQ(0, input.Stalls());

    // The knob turned all the way up, then down: the plug-in's control follows.
    for (const auto& turn : {std::pair<DWORD, float>{127, 1.0f}, {0, 0.0f}})
    {
        const float fExpected = turn.second;
        EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, 0x004AB0u | (turn.first << 16), 0));
        EXPECT_TRUE(Waits::Until([&] { return std::fabs(PlugInValue(kCutoff) - fExpected) < 1e-6f; }))
            << "the control stays at " << PlugInValue(kCutoff);
    }
}
