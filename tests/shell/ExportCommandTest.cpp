// File > Export and Options > Freeze Tail Duration run from the main window as a menu click
// does, answered by synthetic input: the song of an imported wave rendered into the file the
// dialog names and read back by sox, the chosen folder remembered, the groove-matrix warning,
// the failure message, the freeze tail stored from its dialog, and groove-quantized notes
// rendered where the groove put them.

#include "CAppConfig.h"
#include "CEditContextTarget.h"
#include "CGroovePane.h"
#include "CGrooveQuantizeSettings.h"
#include "CPatternInstanceGroove.h"
#include "CProcessGrooveQuantize.h"
#include "CUserFolder.h"
#include "IPatternEditorView.h"
#include "TestEnvironment.h"
#include "resource.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTransport.h"
#include "FullDisk.h"
#include "IOutputBranch.h"
#include "LoopWave.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
    constexpr UINT kExportCommand = 32826;
    constexpr UINT kFreezeTailCommand = 33055;
    constexpr int kFrames = 11025;   // a quarter of a second at 44.1 kHz

    class ShellExport : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(Start(u""));
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            ASSERT_NE(nullptr, m_pDoc->GetMidiDoc());
        }

        CString ProgramPath(const std::string& hostPath) { return CString(WindowsPathFromHost(hostPath.c_str()).c_str()); }

        // A stereo wave whose frames differ (left rises, right falls), imported as an audio
        // track with one clip at the song's start.
        void ImportClip()
        {
            m_source.resize(2 * kFrames);
            for (int f = 0; f < kFrames; ++f)
            {
                m_source[2 * f] = static_cast<int16_t>(f % 20000 - 10000);
                m_source[2 * f + 1] = static_cast<int16_t>(9000 - f % 18000);
            }
            const std::string path = m_hostFolder + "/Clip.wav";
            std::ofstream(path, std::ios::binary) << LoopWaveBytes(m_source, 0);
            ASSERT_EQ(S_OK, m_pDoc->ImportFile(ProgramPath(path), 0, FALSE, FALSE));
            // The track as the import makes it: nothing here switches its sends (a new track
            // plays through its fader to the main bus only).
            CMidiDoc* pModel = m_pDoc->GetMidiDoc();
            ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &m_pTrack));
        }

        // Sends File > Export to the main window, naming the file typed into the dialog's name
        // box (OK pressed), or pressing Cancel for an empty name.
        void ExportThroughTheMenu(const CString& strName)
        {
            // The offline render reopens the audio device after it: the device's thread must not
            // run under the synthetic input's manual clock, which moves only while a message
            // loop waits (closing it waits for its thread on that clock).
            ASSERT_TRUE(SUCCEEDED(GetTransport()->CloseAudioDevice()));
            SyntheticInput input;
            input.After(20).Do([&] {
                HWND hDialog = ::GetActiveWindow();
                ASSERT_NE(nullptr, ::GetDlgItem(hDialog, cmb13)) << "the export dialog is open";
                ::SetDlgItemText(hDialog, cmb13, strName);
            });
            input.Press(strName.IsEmpty() ? VK_ESCAPE : VK_RETURN);
            m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, kExportCommand, 0);
            input.Run();
            EXPECT_EQ(0, input.Stalls());
        }

        CMorvaDoc* m_pDoc = nullptr;
        CTrack* m_pTrack = nullptr;   // the clip's
        std::vector<int16_t> m_source;
    };
}

// The whole song goes into the named wave at the project's format: the clip's frames in place,
// then silence to the end of the song's last bar. The dialog opens in the remembered export
// folder; a file named in another folder makes that one remembered.
TEST_F(ShellExport, TheMenuExportsTheSongIntoTheNamedWaveAndRemembersItsFolder)
{
    ImportClip();
    const std::string first = m_hostFolder + "/mixes";
    const std::string second = m_hostFolder + "/masters";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    GetAppConfig()->SetExportFolder(ProgramPath(first));

    ExportThroughTheMenu(u"Song");
    const std::string wav = first + "/Song.wav";
    ASSERT_TRUE(std::filesystem::exists(wav)) << "typed without extension, the wave's is added";
    std::string rate;
    ASSERT_EQ(0, WaveTest::RunTool({"sox", "--i", "-r", wav}, &rate));
    EXPECT_EQ(44100, std::atoi(rate.c_str()));
    std::string bits;
    ASSERT_EQ(0, WaveTest::RunTool({"sox", "--i", "-b", wav}, &bits));
    ASSERT_EQ(16, std::atoi(bits.c_str()));
    const std::string raw = WaveTest::SoxRaw(wav);
    const size_t nFrames = raw.size() / 4;
    const auto* pSamples = reinterpret_cast<const int16_t*>(raw.data());
    ASSERT_GE(nFrames, static_cast<size_t>(kFrames));
    int nWorst = 0;
    for (size_t i = 0; i < 2 * static_cast<size_t>(kFrames); ++i)
        nWorst = std::max(nWorst, std::abs(pSamples[i] - m_source[i]));
    EXPECT_LE(nWorst, 1) << "every frame of the clip in place (within the dither)";
    for (size_t i = 2 * static_cast<size_t>(kFrames); i < 2 * nFrames; ++i)
        ASSERT_LE(std::abs(pSamples[i]), 1) << "silence after the clip, at sample " << i;
    EXPECT_EQ(ProgramPath(first), CString(GetAppConfig()->GetExportFolder()));

    // A full path into another folder: that folder is remembered; Cancel exports nothing.
    ExportThroughTheMenu(ProgramPath(second + "/Master.wav"));
    EXPECT_TRUE(std::filesystem::exists(second + "/Master.wav"));
    EXPECT_EQ(ProgramPath(second), CString(GetAppConfig()->GetExportFolder()));
    ExportThroughTheMenu(u"");
    EXPECT_EQ(ProgramPath(second), CString(GetAppConfig()->GetExportFolder()));
}

// A mono wave, imported untouched and exported, comes out at its own level on both sides: the
// new track's fader, pan, the main bus and the mono clip's way onto the stereo mix add no gain.
TEST_F(ShellExport, AMonoWaveIsExportedAtItsOwnLevelOnBothSides)
{
    std::vector<int16_t> stereo(2 * kFrames);
    for (int f = 0; f < kFrames; ++f)
        stereo[2 * f] = stereo[2 * f + 1] = static_cast<int16_t>(f % 20000 - 10000);
    const std::string twin = m_hostFolder + "/Twin.wav", mono = m_hostFolder + "/Mono.wav";
    std::ofstream(twin, std::ios::binary) << LoopWaveBytes(stereo, 0);
    ASSERT_EQ(0, WaveTest::RunTool({"sox", twin, "-c", "1", mono, "remix", "1"}));
    ASSERT_EQ(S_OK, m_pDoc->ImportFile(ProgramPath(mono), 0, FALSE, FALSE));
    GetAppConfig()->SetExportFolder(ProgramPath(m_hostFolder));

    ExportThroughTheMenu(u"MonoOut");
    const std::string raw = WaveTest::SoxRaw(m_hostFolder + "/MonoOut.wav");
    const auto* pSamples = reinterpret_cast<const int16_t*>(raw.data());
    ASSERT_GE(raw.size() / 4, static_cast<size_t>(kFrames));
    int nWorst = 0, nPeak = 0;
    for (size_t i = 0; i < 2 * static_cast<size_t>(kFrames); ++i)
    {
        nWorst = std::max(nWorst, std::abs(pSamples[i] - stereo[i]));
        nPeak = std::max(nPeak, std::abs(static_cast<int>(pSamples[i])));
    }
    EXPECT_LE(nWorst, 1) << "every sample at the source's level on both sides (peak " << nPeak << " of 10000)";
}

// A new instrument track as the document adds it, playing a one-note pattern: the export holds
// the synth's tone at the note's own level, once (the track's sends start off, so nothing comes
// back through the aux buses).
TEST_F(ShellExport, ANewTracksNoteIsExportedAtItsOwnLevel)
{
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &pTrack));
    ASSERT_NE(nullptr, pTrack->GetSynth(0));
    ASSERT_FALSE(pTrack->GetSynth(0)->IsNullSynth());
    for (int n = 0; n < OUTPUT_BRANCH_SEND_COUNT; ++n)
        EXPECT_FALSE(pTrack->GetOutputBranch(0)->IsSendEnabled(n)) << n;
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(1, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(0);
    note.bChannel = 0;
    note.note.bKey = 69;
    note.note.bVelocity = 64;
    note.note.dwDuration = 960;
    ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
    GetAppConfig()->SetExportFolder(ProgramPath(m_hostFolder));

    ExportThroughTheMenu(u"Note");
    const std::string wav = m_hostFolder + "/Note.wav";
    ASSERT_TRUE(std::filesystem::exists(wav));
    const std::string raw = WaveTest::SoxRaw(wav);
    const auto* pSamples = reinterpret_cast<const int16_t*>(raw.data());
    const size_t nFrames = raw.size() / 4;
    // The first ten periods of the tone on both channels.
    const LONG lPeriods = 10 * testplugins::TonePeriod(69, 44100);
    ASSERT_GE(nFrames, static_cast<size_t>(lPeriods));
    int nWorst = 0;
    int nPeak = 0;
    for (LONG n = 0; n < lPeriods; ++n)
    {
        const int nWant = static_cast<int>(std::lround(testplugins::ExpectedToneSample(69, 64, n, 44100) * 32768.0));
        for (int c = 0; c < 2; ++c)
        {
            const int v = pSamples[2 * n + c];
            nWorst = std::max(nWorst, std::abs(v - nWant));
            nPeak = std::max(nPeak, std::abs(v));
        }
    }
    // The level falls between two 16-bit steps: rounding and the export's dither give at most 2.
    EXPECT_LE(nWorst, 2) << "the tone as the synth made it, once (peak " << nPeak << ")";
    EXPECT_NEAR(64.0 / 254 * 32768, nPeak, 1.0);
}

// With a cell launched in the groove matrix (the transport stopped since: the cell plays again
// from the play position, and in the export) the export asks first ("Exporting from Vuvado
// Viroru"): Cancel writes nothing, OK exports. Once the cell is stopped the export asks nothing,
// although its track still plays from the matrix. An export that cannot write its file says so
// and leaves no file.
TEST_F(ShellExport, TheGrooveMatrixWarningAndAFailedExportAreTold)
{
    ImportClip();
    CTrack* pTrack = m_pTrack;
    GetAppConfig()->SetExportFolder(ProgramPath(m_hostFolder));
    // A cell on the clip's track, launched from the matrix as a click launches it.
    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(100, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    CPatternInstanceGroove added(pPattern);
    added.SetSlot(0);
    ASSERT_EQ(S_OK, pTrack->AddGrooveInstance(added, FALSE, nullptr));
    CPatternInstanceGroove* pCell = pTrack->FindGrooveInstance(static_cast<LONG>(added.GetInstanceId()));
    ASSERT_NE(nullptr, pCell);
    const int nRow = pModel->IndexOfTrack(pTrack->GetId());
    GetGroovePane()->TriggerCell(pCell, nRow, 0, FALSE, FALSE, FALSE);
    GetTransport()->Stop();
    ASSERT_EQ(1, pTrack->GetPlaySource());
    ASSERT_TRUE(pCell->IsActive());

    struct
    {
        const char* name;
        bool stopCell;
        int answer;   // 0: no question
        bool written;
    } cases[] = {
        {"Refused.wav", false, IDCANCEL, false},
        {"Groove.wav", false, IDOK, true},
        {"Stopped.wav", true, 0, true},
    };
    for (const auto& c : cases)
    {
        if (c.stopCell)
        {
            // A second click on the cell stops it (the play/stop trigger mode).
            GetGroovePane()->TriggerCell(pCell, nRow, 0, FALSE, FALSE, FALSE);
            ASSERT_FALSE(pCell->IsActive());
            ASSERT_EQ(1, pTrack->GetPlaySource());
        }
        shelltest::ForgetLastMessageBox();
        if (c.answer)
            HeadlessQueueMessageBoxAnswer(c.answer);
        ExportThroughTheMenu(CString(c.name));
        const WCHAR* pszText = nullptr;
        const WCHAR* pszCaption = nullptr;
        UINT uType = 0;
        HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
        EXPECT_EQ(CString(c.answer ? u"Exporting from Vuvado Viroru" : u""), CString(pszCaption ? pszCaption : u"")) << c.name;
        EXPECT_EQ(c.written, std::filesystem::exists(m_hostFolder + "/" + c.name)) << c.name;
    }
    EXPECT_EQ(0u, HeadlessClearMessageBoxAnswers());

    ASSERT_TRUE(SUCCEEDED(pTrack->SetPlaySource(0)));
    FullDisk::WithFileSizeLimit(4096, [&] { ExportThroughTheMenu(u"Cut.wav"); });
    EXPECT_EQ(CString(u"The audio could not be exported. There may not be enough space on the drive, or the file may "
                      u"be in use."),
              shelltest::LastMessageBoxText());
    EXPECT_FALSE(std::filesystem::exists(m_hostFolder + "/Cut.wav"));
}

// Options > Freeze Tail Duration shows the stored length in seconds and stores what is typed.
TEST_F(ShellExport, TheFreezeTailCommandStoresTheTypedSeconds)
{
    GetAppConfig()->SetFreezeTailLength100(300);
    SyntheticInput input;
    input.After(20).Do([&] {
        HWND hDialog = ::GetActiveWindow();
        HWND hEdit = ::GetDlgItem(hDialog, 1097);
        ASSERT_NE(nullptr, hEdit) << "the freeze tail dialog is open";
        ::SetFocus(hEdit);
        ::SendMessage(hEdit, EM_SETSEL, 0, -1);
    });
    input.Type("12.34").Press(VK_RETURN);
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, kFreezeTailCommand, 0);
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(1234, GetAppConfig()->GetFreezeTailLength100());
}

namespace
{
    // The pattern editor as an edit target: Groove Quantize runs on its pattern's selection.
    class CGrooveTarget : public CEditContextTarget, public IPatternEditorView
    {
    public:
        CGrooveTarget(CMidiDoc* pModel, CDocument* pDoc, CPattern* pPattern)
            : m_pModel(pModel), m_pDoc(pDoc), m_pPattern(pPattern)
        {
        }
        int OnUpdateEditCommand(UINT, CCmdUI* pCmdUI) override
        {
            pCmdUI->Enable(TRUE);
            return 1;
        }
        int OnEditCommand(UINT nID) override
        {
            if (nID != CProcessCommand::kGrooveQuantize)
                return 0;
            CProcessGrooveQuantize command(m_pModel, m_pDoc);
            hrLast = command.RunOnEditorPattern(this);
            return 1;
        }
        void OnActivateEditTarget() override {}
        void OnDeactivateEditTarget() override {}
        void CloseEditTarget() override {}
        int IsEditTargetVisible() override { return 1; }
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = m_pPattern;
            return S_OK;
        }
        HRESULT hrLast = E_UNEXPECTED;

    private:
        CMidiDoc* m_pModel;
        CDocument* m_pDoc;
        CPattern* m_pPattern;
    };
}

// Notes at ticks 100 and 1000 groove-quantized from the menu to straight sixteenths play at the
// grooved sample positions: the test instrument's tone starts at frame 0 and at frame 22,050
// (tick 960 at 120 BPM), not at 2,297 and 22,969.
TEST_F(ShellExport, GrooveQuantizedNotesPlayAtTheGroovedSamplePositions)
{
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    const std::filesystem::path grooves = std::filesystem::path(m_hostFolder) / "grooves";
    std::filesystem::create_directories(grooves);
    std::filesystem::copy_file(std::filesystem::path(TestEnvironment::DataDir()) / "grv" / "short_grooves.grv",
                               grooves / "Short.grv");
    GetAppConfig()->GetGrvFilesFolder()->SetPath(ProgramPath(grooves.string()), FALSE);
    GetGrooveQuantizeSettings() = CGrooveQuantizeSettings();

    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &pTrack));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(1, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    for (LONG t : {100L, 1000L})
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(t);
        note.note.bKey = 69;
        note.note.bVelocity = 64;
        note.note.dwDuration = 200;
        note.SetSelected(TRUE);
        ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
    }
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));

    CGrooveTarget target(pModel, m_pDoc, pPattern);
    m_pDoc->GetEditContext().SetActiveTarget(&target);
    {
        SyntheticInput input;
        input.After(20).Do([&] {
            HWND hSheet = ::FindWindow(nullptr, u"Groove Quantize");
            ASSERT_NE(nullptr, hSheet) << "the groove quantize sheet is open";
            HWND hPage = nullptr;
            while ((hPage = ::FindWindowEx(hSheet, hPage, nullptr, nullptr)) != nullptr &&
                   !::GetDlgItem(hPage, IDC_GQ_FILE))
            {
            }
            ASSERT_NE(nullptr, hPage);
            HWND hGroove = ::GetDlgItem(hPage, IDC_GQ_GROOVE);
            ::SendMessage(hGroove, CB_SETCURSEL, 0, 0);
            ::SendMessage(hPage, WM_COMMAND, MAKEWPARAM(IDC_GQ_GROOVE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hGroove));
        });
        input.Press(VK_RETURN);
        m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, CProcessCommand::kGrooveQuantize, 0);
        input.Run();
        EXPECT_EQ(0, input.Stalls());
    }
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
    ASSERT_EQ(S_OK, target.hrLast);
    std::vector<LONG> times;
    for (const CNivoEvent& e : *pPattern)
        times.push_back(e.GetTime());
    ASSERT_EQ((std::vector<LONG>{0, 960}), times);

    GetAppConfig()->SetExportFolder(ProgramPath(m_hostFolder));
    ExportThroughTheMenu(u"Grooved");
    const std::string wav = m_hostFolder + "/Grooved.wav";
    ASSERT_TRUE(std::filesystem::exists(wav));
    const std::string raw = WaveTest::SoxRaw(wav);
    const auto* pSamples = reinterpret_cast<const int16_t*>(raw.data());
    const size_t nFrames = raw.size() / 4;
    const LONG lPeriods = 4 * testplugins::TonePeriod(69, 44100);
    for (const LONGLONG llOn : {0LL, 22050LL})
    {
        ASSERT_GE(nFrames, static_cast<size_t>(llOn + lPeriods));
        int nWorst = 0;
        for (LONG n = 0; n < lPeriods; ++n)
        {
            const int nWant = static_cast<int>(std::lround(testplugins::ExpectedToneSample(69, 64, n, 44100) * 32768.0));
            nWorst = std::max(nWorst, std::abs(pSamples[2 * (llOn + n)] - nWant));
        }
        EXPECT_LE(nWorst, 2) << "the tone starts at frame " << llOn;
    }
    // The frames before the second note are quiet: the first note ended at tick 240.
    int nLoud = 0;
    for (LONGLONG f = 22050 - 2000; f < 22050; ++f)
        nLoud = std::max(nLoud, std::abs(static_cast<int>(pSamples[2 * f])));
    EXPECT_LE(nLoud, 2);
}
