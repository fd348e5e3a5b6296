// Options > Metronome... run from the main window as a menu click runs it, answered by
// synthetic input on the dialog's controls, with the engine on the virtual card: the wave lists
// from the metronome wave folder (a scratch folder of waves made by sox), the modes and their
// enabling, Cancel and OK without a change leaving the metronome as it was, and after OK the
// chosen first-beat wave sounding at the card at every measure start, also at the measures of
// a time signature inserted through Edit > Insert Time Signature....

#include "CAppConfig.h"
#include "CMainBus.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMetronome.h"
#include "CMetronomeDlg.h"
#include "CMidiDoc.h"
#include "CTimeSignatureDlg.h"
#include "CTransport.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr UINT kCmdMetronomeDialog = 32907;
    constexpr UINT kCmdInsertMeterDialog = 32890;
    constexpr LONG kRate = 44100;
    constexpr int kBpm = 240;

    // Frames from the song's start to the tick at the project's tempo.
    LONGLONG FramesOf(LONG lTick)
    {
        return static_cast<LONGLONG>(std::llround(lTick * 60.0 * kRate / (kBpm * 960.0)));
    }

    // The metronome's settings that the dialog edits, to compare before and after.
    struct CSettings
    {
        float fVolume;
        LONG firstUseWave, otherUseWave, firstPitch, firstVelocity, otherPitch, otherVelocity, toneDuration;
        CString strFirstWave, strOtherWave;
        LONG lCountIn;
        BOOL bCountIn;

        static CSettings Of(const CMetronome& m)
        {
            return {m.GetVolume(),        m.GetFirstBeatUseWave(),   m.GetOtherBeatUseWave(), m.GetFirstBeatPitch(),
                    m.GetFirstBeatVelocity(), m.GetOtherBeatPitch(), m.GetOtherBeatVelocity(), m.GetToneDuration(),
                    m.GetFirstBeatWaveFile(), m.GetOtherBeatWaveFile(), GetTransport()->GetCountInBeats(),
                    GetTransport()->IsCountInEnabled()};
        }
        bool operator==(const CSettings& o) const
        {
            return fVolume == o.fVolume && firstUseWave == o.firstUseWave && otherUseWave == o.otherUseWave &&
                   firstPitch == o.firstPitch && firstVelocity == o.firstVelocity && otherPitch == o.otherPitch &&
                   otherVelocity == o.otherVelocity && toneDuration == o.toneDuration && strFirstWave == o.strFirstWave &&
                   strOtherWave == o.strOtherWave && lCountIn == o.lCountIn && bCountIn == o.bCountIn;
        }
    };

    std::string MetronomeUtf8(const CString& str)
    {
        std::string out;
        for (int i = 0; i < str.GetLength(); ++i)
            out += static_cast<char>(str[i] < 0x80 ? str[i] : '?');
        return out;
    }

    std::vector<std::string> ComboItems(HWND hCombo)
    {
        std::vector<std::string> items;
        const int nCount = static_cast<int>(::SendMessage(hCombo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < nCount; ++i)
        {
            WCHAR text[128] = {};
            ::SendMessage(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(MetronomeUtf8(CString(text)));
        }
        return items;
    }

    void ClickDialogItem(HWND hDialog, int nId)
    {
        ::SendMessage(::GetDlgItem(hDialog, nId), BM_CLICK, 0, 0);
    }

    BOOL Enabled(HWND hDialog, int nId)
    {
        return ::IsWindowEnabled(::GetDlgItem(hDialog, nId));
    }

    class ShellMetronomeDialog : public shelltest::ShellOnACard
    {
    protected:
        ShellMetronomeDialog() : ShellOnACard(CStart{.bTestPlugIns = false}) {}

        // The waves: a high click, a low click, and a subfolder whose wave is not offered.
        void BeforeStart() override
        {
            m_waveFolder = m_hostFolder + "/clicks";
            std::filesystem::create_directories(m_waveFolder + "/more");
            MakeWave("High", 2000);
            MakeWave("Low", 300);
            MakeWave("more/Hidden", 500);
        }

        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
            GetAppConfig()->SetMetronomeWaveFilesFolder(CString(WindowsPathFromHost(m_waveFolder.c_str()).c_str()));
            CMainBus* pBus = CMainBus::Of(m_pModel);
            ASSERT_NE(nullptr, pBus);
            m_pMetronome = pBus->GetMetronome();
            ASSERT_NE(nullptr, m_pMetronome);
        }

        // A mono 16-bit wave of a 40 ms sine at the frequency.
        void MakeWave(const std::string& name, int nHz)
        {
            ASSERT_EQ(0, WaveTest::RunTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", m_waveFolder + "/" + name + ".wav",
                                            "synth", "0.04", "sine", std::to_string(nHz), "vol", "0.8"}));
        }

        void RunDialog(UINT nCommand, std::vector<std::function<void(HWND)>> steps)
        {
            SyntheticInput input;
            for (auto& step : steps)
                input.After(10).Do([step] {
                    HWND hDialog = ::GetActiveWindow();
                    ASSERT_NE(nullptr, hDialog);
                    step(hDialog);
                });
            Command(nCommand);
            input.Run();
            EXPECT_EQ(0, input.Stalls());
            EXPECT_EQ(0u, input.Pending());
        }

        // Plays the song from its start for the frames on the card and answers the left
        // samples, from the first buffer that holds sound.
        std::vector<float> PlaySong(LONGLONG llFrames)
        {
            CTransport* pTransport = GetTransport();
            EXPECT_EQ(S_OK, pTransport->LocateAndRestart(0, TRUE));
            const LONG lBuffer = pTransport->GetBufferFrames();
            m_card.PlayIntoMemory(static_cast<size_t>(llFrames + 64 * lBuffer) * 4);
            m_card.TakePlayed();
            EXPECT_EQ(S_OK, pTransport->Play());
            const LONG lBuffers = static_cast<LONG>(llFrames / lBuffer) + 16;
            EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
            EXPECT_EQ(S_OK, pTransport->Stop());
            const std::vector<BYTE> bytes = m_card.TakePlayed();
            std::vector<float> left;
            for (size_t f = 0; f + 1 < bytes.size() / 4; ++f)
                left.push_back(static_cast<SHORT>(bytes[4 * f] | (bytes[4 * f + 1] << 8)) / 32768.0f);
            return left;
        }

        // Each sound's first frame (after at least 2000 quiet frames) and its zero crossings in
        // the 40 ms after it.
        struct COnset
        {
            LONGLONG llFrame;
            int nCrossings;
        };
        static std::vector<COnset> Onsets(const std::vector<float>& played)
        {
            std::vector<COnset> onsets;
            LONGLONG llQuiet = 2000;
            for (size_t f = 0; f < played.size(); ++f)
            {
                if (std::fabs(played[f]) > 0.01f)
                {
                    if (llQuiet >= 2000)
                    {
                        int nCrossings = 0;
                        for (size_t g = f + 1; g < f + 1764 && g < played.size(); ++g)
                            nCrossings += (played[g - 1] < 0) != (played[g] < 0);
                        onsets.push_back({static_cast<LONGLONG>(f), nCrossings});
                    }
                    llQuiet = 0;
                }
                else
                {
                    ++llQuiet;
                }
            }
            return onsets;
        }

        std::string m_waveFolder;
        CMetronome* m_pMetronome = nullptr;
    };
}

// The lists offer the folder's waves (not its subfolder's), the stored wave selected; the
// modes enable their controls and the tone duration only while a beat plays the tone.
// Cancel after edits, and OK without a change (the volume an exact gain that its one-decimal
// text would round), leave the metronome and the count-in as they were.
TEST_F(ShellMetronomeDialog, TheListsAndModesShowTheMetronomeAndCancelOrAnUnchangedOKKeepIt)
{
    m_pMetronome->SetFirstBeatWaveFile(CString(WindowsPathFromHost((m_waveFolder + "/low.WAV").c_str()).c_str()));
    m_pMetronome->SetFirstBeatUseWave(1);
    m_pMetronome->SetOtherBeatUseWave(1);
    m_pMetronome->SetVolume(0.7f);
    ASSERT_EQ(S_OK, GetTransport()->SetCountInBeats(2));
    const CSettings before = CSettings::Of(*m_pMetronome);

    RunDialog(kCmdMetronomeDialog, {[&](HWND hDialog) {
        HWND hFirst = ::GetDlgItem(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_LIST);
        EXPECT_EQ((std::vector<std::string>{"High", "Low"}), ComboItems(hFirst));
        EXPECT_EQ((std::vector<std::string>{"High", "Low"}),
                  ComboItems(::GetDlgItem(hDialog, CMetronomeDlg::IDC_OTHER_WAVE_LIST)));
        EXPECT_EQ(1, ::SendMessage(hFirst, CB_GETCURSEL, 0, 0)) << "the stored wave, its name's case aside";
        EXPECT_EQ(-1, ::SendDlgItemMessage(hDialog, CMetronomeDlg::IDC_OTHER_WAVE_LIST, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(BST_CHECKED, ::SendDlgItemMessage(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_RADIO, BM_GETCHECK, 0, 0));
        EXPECT_TRUE(Enabled(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_LIST));
        EXPECT_FALSE(Enabled(hDialog, CMetronomeDlg::IDC_FIRST_PITCH));
        EXPECT_FALSE(Enabled(hDialog, CMetronomeDlg::IDC_TONE_DURATION)) << "both beats play waves";
        ClickDialogItem(hDialog, CMetronomeDlg::IDC_OTHER_TONE_RADIO);
        EXPECT_TRUE(Enabled(hDialog, CMetronomeDlg::IDC_TONE_DURATION));
        EXPECT_TRUE(Enabled(hDialog, CMetronomeDlg::IDC_OTHER_PITCH));
        EXPECT_FALSE(Enabled(hDialog, CMetronomeDlg::IDC_OTHER_WAVE_LIST));
        ::SetDlgItemText(hDialog, CMetronomeDlg::IDC_COUNT_IN, u"0");
        ClickDialogItem(hDialog, IDCANCEL);
    }});
    EXPECT_TRUE(before == CSettings::Of(*m_pMetronome));

    RunDialog(kCmdMetronomeDialog, {[&](HWND hDialog) { ClickDialogItem(hDialog, IDOK); }});
    EXPECT_TRUE(before == CSettings::Of(*m_pMetronome));
    EXPECT_FLOAT_EQ(0.7f, m_pMetronome->GetVolume());
}

// After OK with the high wave chosen for the first beat (and the other beats a silent tone),
// a time signature of 3/4 inserted at measure 2 through its dialog: played, the high wave
// sounds at the card at the start of measures 1 to 4 (4/4, then 3/4), and nothing else.
TEST_F(ShellMetronomeDialog, TheChosenFirstBeatWaveSoundsAtEveryMeasureStartOfTheNewMeter)
{
    ASSERT_EQ(S_OK, m_pModel->SetSongTempoAt(0, kBpm * 100, FALSE, nullptr));
    RunDialog(kCmdMetronomeDialog, {[&](HWND hDialog) {
        HWND hFirst = ::GetDlgItem(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_LIST);
        ::SendMessage(hFirst, CB_SETCURSEL, 0, 0);
        ::SendMessage(hDialog, WM_COMMAND, MAKEWPARAM(CMetronomeDlg::IDC_FIRST_WAVE_LIST, CBN_CLOSEUP),
                      reinterpret_cast<LPARAM>(hFirst));
        EXPECT_EQ(BST_CHECKED, ::SendDlgItemMessage(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_RADIO, BM_GETCHECK, 0, 0));
        ClickDialogItem(hDialog, CMetronomeDlg::IDC_OTHER_TONE_RADIO);
        ::SetDlgItemText(hDialog, CMetronomeDlg::IDC_OTHER_VELOCITY, u"0");
        ::SetDlgItemText(hDialog, CMetronomeDlg::IDC_VOLUME, u"0");
        ClickDialogItem(hDialog, IDOK);
    }});
    EXPECT_EQ(1, m_pMetronome->GetFirstBeatUseWave());
    EXPECT_EQ(0, m_pMetronome->GetOtherBeatUseWave());
    EXPECT_EQ(0, m_pMetronome->GetOtherBeatVelocity());
    EXPECT_EQ(MetronomeUtf8(CString(WindowsPathFromHost((m_waveFolder + "/High.wav").c_str()).c_str())),
              MetronomeUtf8(m_pMetronome->GetFirstBeatWaveFile()));

    ASSERT_TRUE(SUCCEEDED(GetTransport()->SetPosition(3840 + 960)));
    RunDialog(kCmdInsertMeterDialog, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_BEATS, u"3");
        ClickDialogItem(hDialog, IDOK);
    }});
    ASSERT_EQ(2u, m_pModel->GetMeterKeySigMap().size());

    ASSERT_EQ(S_OK, GetTransport()->SetMetronomeMode(1));
    const std::vector<float> played = PlaySong(FramesOf(3840 + 3 * 2880));
    const std::vector<COnset> onsets = Onsets(played);
    std::string seen;
    for (const COnset& onset : onsets)
        seen += std::to_string(onset.llFrame) + "/" + std::to_string(onset.nCrossings) + " ";
    ASSERT_GE(onsets.size(), 4u) << seen;
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        // Measure 1 of 4/4, then measures of 3/4 from measure 2 on.
        const LONG lStart = i == 0 ? 0 : 3840 + static_cast<LONG>(i - 1) * 2880;
        EXPECT_NEAR(FramesOf(lStart), onsets[i].llFrame - onsets[0].llFrame, 2) << "measure " << i + 1 << ": " << seen;
        // 2000 Hz over 40 ms crosses zero about 160 times; the low wave about 24.
        EXPECT_NEAR(160, onsets[i].nCrossings, 8) << "measure " << i + 1;
    }
}

// The count-in field and the volume as OK hands them back: 4 switches the count-in on with
// four beats, 0 switches it off (the transport keeps no switch on without beats; it would count
// four); "-INF" silences the metronome. A wave that is no
// longer in the folder is not selected, and its path is kept.
TEST_F(ShellMetronomeDialog, CountInVolumeAndAMissingWaveAsOKHandsThemBack)
{
    struct CCase
    {
        const char16_t* pszCountIn;
        BOOL bSwitchBefore;
        LONG lBeatsAfter;
        BOOL bSwitchAfter;
    };
    const CCase cases[] = {{u"4", FALSE, 4, TRUE}, {u"0", TRUE, 0, FALSE}, {u"0", FALSE, 0, FALSE}};
    const CString strGone(WindowsPathFromHost((m_waveFolder + "/Gone.wav").c_str()).c_str());
    m_pMetronome->SetFirstBeatWaveFile(strGone);
    for (const CCase& c : cases)
    {
        ASSERT_EQ(S_OK, GetTransport()->SetCountInBeats(2));
        GetTransport()->SetCountInEnabled(c.bSwitchBefore ? 1 : 0);
        ASSERT_EQ(c.bSwitchBefore, GetTransport()->IsCountInEnabled());
        m_pMetronome->SetVolume(1.0f);
        RunDialog(kCmdMetronomeDialog, {[&](HWND hDialog) {
            EXPECT_EQ(-1, ::SendDlgItemMessage(hDialog, CMetronomeDlg::IDC_FIRST_WAVE_LIST, CB_GETCURSEL, 0, 0));
            ::SetDlgItemText(hDialog, CMetronomeDlg::IDC_COUNT_IN, c.pszCountIn);
            ::SetDlgItemText(hDialog, CMetronomeDlg::IDC_VOLUME, u"-INF");
            ClickDialogItem(hDialog, IDOK);
        }});
        EXPECT_EQ(c.lBeatsAfter, GetTransport()->GetCountInBeats()) << MetronomeUtf8(CString(c.pszCountIn));
        EXPECT_EQ(c.bSwitchAfter, GetTransport()->IsCountInEnabled()) << MetronomeUtf8(CString(c.pszCountIn));
        EXPECT_EQ(0.0f, m_pMetronome->GetVolume());
        EXPECT_EQ(MetronomeUtf8(strGone), MetronomeUtf8(m_pMetronome->GetFirstBeatWaveFile()));
    }
}
