#include "AppProfile.h"
#include "CAppConfig.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CRegKeyBase.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "FullDisk.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
    std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    class ShellDocument : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(Start(u""));
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
        }

        CString Title()
        {
            CString strTitle;
            m_pApp->m_pMainWnd->GetWindowText(strTitle);
            return strTitle;
        }

        // Two tracks and a loop: what a save must keep.
        void MakeProject()
        {
            CMidiDoc* pModel = m_pDoc->GetMidiDoc();
            ASSERT_NE(nullptr, pModel);
            ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
            ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
            ASSERT_TRUE(SUCCEEDED(GetTransport()->SetLoop(1920, 7680, TRUE, FALSE)));
            m_pDoc->SetModifiedFlag(TRUE);
        }

        CString ProgramPath(const std::string& hostPath) { return CString(WindowsPathFromHost(hostPath.c_str()).c_str()); }

        CMorvaDoc* m_pDoc = nullptr;
    };
}

TEST_F(ShellDocument, SaveThenOpenKeepsTracksAndLoopAndNamesTheTitle)
{
    MakeProject();
    // An untitled project records into the program folder's "Audio", a saved one beside its file.
    EXPECT_EQ(m_strFolder + u"\\Audio", m_pDoc->GetMidiDoc()->GetProjectPath());
    const std::string path = m_hostFolder + "/Song.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(path), TRUE));
    EXPECT_FALSE(m_pDoc->IsModified());
    EXPECT_EQ(CString(u"Song.mvp - Morvane"), Title());
    EXPECT_EQ(ProgramPath(m_hostFolder + "/Song Audio"), m_pDoc->GetMidiDoc()->GetProjectPath());

    // A new project, then the saved one again through the template, as File > Open does.
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(CString(u"Untitled - Morvane"), Title());
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(path)));
    ASSERT_NE(nullptr, m_pDoc->GetMidiDoc());
    EXPECT_EQ(2, m_pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(1920, GetTransport()->GetLoopStart(FALSE));
    EXPECT_EQ(7680, GetTransport()->GetLoopEnd(FALSE));
    EXPECT_TRUE(GetTransport()->IsLoopOn(FALSE));
    EXPECT_EQ(CString(u"Song.mvp - Morvane"), Title());
    EXPECT_EQ(0, m_pApp->GetLoadDepth());
    EXPECT_EQ(0, m_pApp->GetBusyCount());
}

// With OpenLastProjectAtStartup on, a start opens the project used last, and forgets it at once
// (a project that ends the program is not tried again); a later File > New does not open it.
TEST_F(ShellDocument, AStartOpensTheLastProjectOnceAndALaterNewDoesNot)
{
    MakeProject();
    const std::string path = m_hostFolder + "/Last.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(path), TRUE));
    ASSERT_TRUE(GetAppConfig()->SetMostRecentlyUsedFile(ProgramPath(path)));
    Exit();

    Setting(u"OpenLastProjectAtStartup", u"1");
    ASSERT_TRUE(Start(u""));
    m_pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, m_pDoc);
    ASSERT_NE(nullptr, m_pDoc->GetMidiDoc());
    EXPECT_EQ(2, m_pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(CString(u"Last.mvp - Morvane"), Title());
    // Nothing is left to try at the next start (the stored value is empty).
    CString strStored;
    CRegKeyBase(GetAppRegistryKeyPath(), u"Options", FALSE, CRegKeyBase::kRootCurrentUser)
        .ReadString(u"MostRecentlyUsedFile", u"(nothing)", strStored);
    EXPECT_EQ(CString(u"(nothing)"), strStored);

    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(CString(u"Untitled - Morvane"), Title());
}

TEST_F(ShellDocument, DamagedFileGivesTheMessageAndAnEmptyUntitledProject)
{
    struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.mvp", ""},
        {"text.mvp", "not a project at all"},
        {"cut.mvp", std::string("RIFF\x20\x00\x00\x00", 8)},
    };
    for (const auto& c : cases)
    {
        const std::string path = m_hostFolder + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(path));
        EXPECT_EQ(CString(u"The file could not be opened. It may be corrupted, or the format may be incorrect."),
                  shelltest::LastMessageBoxText())
            << c.name;
        EXPECT_EQ(CString(u"Untitled - Morvane"), Title()) << c.name;
        ASSERT_NE(nullptr, m_pDoc->GetMidiDoc());
        EXPECT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount()) << c.name;
        EXPECT_TRUE(m_pDoc->GetPathName().IsEmpty()) << c.name;
        EXPECT_FALSE(m_pDoc->IsModified()) << c.name;
        EXPECT_EQ(0, m_pApp->GetLoadDepth());
    }
}

TEST_F(ShellDocument, SaveThatRunsOutOfRoomKeepsTheOldFileAndTheChanges)
{
    const std::string path = m_hostFolder + "/Kept.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(path), TRUE));
    const std::string before = ReadAll(path);
    ASSERT_FALSE(before.empty());

    MakeProject();
    BOOL bSaved = TRUE;
    FullDisk::WithFileSizeLimit(before.size() / 2, [&] { bSaved = m_pDoc->OnSaveDocument(ProgramPath(path)); });
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(CString(u"The file could not be saved. There may not be enough space on the drive."),
              shelltest::LastMessageBoxText());
    EXPECT_EQ(before, ReadAll(path));
    EXPECT_TRUE(m_pDoc->IsModified());
    // No temporary file is left beside it.
    int nFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_hostFolder))
        nFiles += entry.path().extension() == ".tmp" ? 1 : 0;
    EXPECT_EQ(0, nFiles);
}

namespace
{
    // A 16-bit mono 44.1 kHz wave of the frames (a ramp).
    std::string PcmWave(int frames)
    {
        std::string w;
        auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
        auto put16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
        const uint32_t data = static_cast<uint32_t>(frames) * 2;
        w += "RIFF";
        put32(36 + data);
        w += "WAVEfmt ";
        put32(16);
        put16(1);
        put16(1);
        put32(44100);
        put32(88200);
        put16(2);
        put16(16);
        w += "data";
        put32(data);
        for (int f = 0; f < frames; ++f)
            put16(static_cast<uint16_t>(f * 7));
        return w;
    }
}

TEST_F(ShellDocument, ImportChoosesTheWaveOrTheMidiFileImportByTheExtensionInAnyCase)
{
    const std::string midi = ReadAll(TestEnvironment::DataDir() + "/midi/csvmidi-format1.mid");
    ASSERT_FALSE(midi.empty());
    struct
    {
        const char* name;
        std::string bytes;
        bool imported;
    } cases[] = {
        {"Song.mid", midi, true},
        // The same bytes named a wave go to the wave import, which does not take them.
        {"Song.WAV", midi, false},
        // A wave becomes an audio pattern on a new audio track.
        {"Take.Wav", PcmWave(4410), true},
        {"notes.txt", "just some words", false},
    };
    for (const auto& c : cases)
    {
        const std::string path = m_hostFolder + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        CMidiDoc* pModel = m_pDoc->GetMidiDoc();
        const int nTracks = pModel->GetTrackCount();
        HeadlessQueueMessageBoxAnswer(IDOK);
        const HRESULT hr = m_pDoc->ImportFile(ProgramPath(path), 0, FALSE, FALSE);
        EXPECT_EQ(c.imported, SUCCEEDED(hr)) << c.name;
        EXPECT_EQ(c.imported, pModel->GetTrackCount() > nTracks) << c.name;
        if (!c.imported)
        {
            EXPECT_EQ(CString(u"There was an error opening the specified file"), shelltest::LastMessageBoxText())
                << c.name;
        }
        else if (std::string(c.name) == "Take.Wav")
        {
            // The new track holds one clip of the wave's audio pattern.
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &pTrack));
            ASSERT_EQ(1u, pTrack->GetTimeline()->size());
            CPattern* pPattern = pTrack->GetTimeline()->at(0).GetPattern();
            ASSERT_NE(nullptr, pPattern);
            EXPECT_EQ(PATTERN_AUDIO, pPattern->GetType());
            EXPECT_NE(nullptr, pPattern->GetAudioEvent());
            EXPECT_GT(pPattern->GetDuration(), 0);
        }
        EXPECT_EQ(m_strFolder, CString(GetAppConfig()->GetImportFolder())) << c.name;
    }
}
