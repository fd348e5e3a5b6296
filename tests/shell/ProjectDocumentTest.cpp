#include "AfxMessageBox.h"
#include "AppProfile.h"
#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CCommand.h"
#include "CCommandHistory.h"
#include "CFilterWrap.h"
#include "CGroovePlayerFilter.h"
#include "CPropertyPageManager.h"
#include "PlayerPlugInWrap.h"
#include "CPatternInstance.h"
#include "CommDlg.h"
#include "ShellFileOperation.h"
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
#include "TestPlugIns.h"

#include "CRecentFileList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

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

// Clearing the document (File > New here; every open and the close do the same) closes the
// plug-in windows the old project had open, and leaves the command history marking and
// refreshing this document: an edit submitted after the New makes the project modified.
TEST_F(ShellDocument, ANewProjectClosesThePlugInWindowsAndItsEditsMarkItModified)
{
    HRESULT hr = S_OK;
    CUnknown* pUnknown = CGroovePlayerFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(S_OK, hr);
    CPlayerPlugInWrap wrap(static_cast<IBaseFilter*>(static_cast<CBaseFilter*>(pUnknown)));
    CPropertyPageManager* pPages = GetPropertyPageManager();
    ASSERT_NE(nullptr, pPages);
    ASSERT_EQ(S_OK, pPages->ShowPropertyPage(u"GroovePlayer", &wrap, TRUE, TRUE));
    ASSERT_NE(nullptr, pPages->FindPageWindow(&wrap));

    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(nullptr, pPages->FindPageWindow(&wrap));
    EXPECT_EQ(0u, pPages->GetEntryCount());

    ASSERT_FALSE(m_pDoc->IsModified());
    CCommand* pCommand = new CCommand(u"Edit", 0x4, TRUE, TRUE, 0, FALSE);
    ASSERT_EQ(S_OK, pCommand->Submit(GetCommandHistory()));
    EXPECT_TRUE(m_pDoc->IsModified());
    m_pDoc->SetModifiedFlag(FALSE);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_TRUE(m_pDoc->IsModified()) << "an undone edit changes the project too";
}

// A project whose instrument is not installed is reported when it opens; a project opened
// after it reports nothing of the first one's plug-ins.
TEST_F(ShellDocument, AMissingPlugInIsReportedWithItsOwnProjectOnly)
{
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_TRUE(registered.Ok());
    const std::string clean = m_hostFolder + "/Clean.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(clean), TRUE));
    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    CTrack* pTrack = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pModel, pModel->NextTrackId(), &CLSID_TestSynth1, u"Foreign", &pTrack)));
    ASSERT_EQ(S_OK, pModel->AddTrack(pTrack, nullptr));
    const std::string foreign = m_hostFolder + "/Foreign.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(foreign), TRUE));
    // The instrument's class becomes one nobody installed.
    std::string bytes = ReadAll(foreign);
    static const GUID kNobodys = {0x0BAD0BAD, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    int nReplaced = 0;
    for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
    {
        if (std::memcmp(&bytes[i], &CLSID_TestSynth1, sizeof(GUID)) == 0)
        {
            std::memcpy(&bytes[i], &kNobodys, sizeof(GUID));
            ++nReplaced;
        }
    }
    ASSERT_GT(nReplaced, 0);
    std::ofstream(foreign, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    HeadlessQueueMessageBoxAnswer(IDNO);  // no web page about it
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(foreign)));
    EXPECT_NE(-1, shelltest::LastMessageBoxText().Find(u"Foreign"));
    HeadlessQueueMessageBoxAnswer(IDOK);
    AfxMessageBox(u"Between the opens", MB_OK);
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(clean)));
    EXPECT_EQ(CString(u"Between the opens"), shelltest::LastMessageBoxText());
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
        // A file that did not open is not offered again in the recent list.
        ASSERT_NE(nullptr, m_pApp->m_pRecentFileList);
        for (int i = 0; i < m_pApp->m_pRecentFileList->GetSize(); ++i)
            EXPECT_EQ(-1, (*m_pApp->m_pRecentFileList)[i].Find(CString(c.name))) << c.name << " at " << i;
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

// A save the file system refuses for another reason than room says that reason: here the
// folder named in the path is a file (which refuses root too, as the tests run).
TEST_F(ShellDocument, ASaveTheFileSystemRefusesReportsTheCauseItGave)
{
    const std::string notAFolder = m_hostFolder + "/Not a folder";
    std::ofstream(notAFolder) << "a file";
    MakeProject();
    EXPECT_FALSE(m_pDoc->OnSaveDocument(ProgramPath(notAFolder + "/Song.mvp")));
    EXPECT_EQ(CString(u"The file could not be saved. The folder could not be found."), shelltest::LastMessageBoxText());
    EXPECT_EQ("a file", ReadAll(notAFolder));
    EXPECT_TRUE(m_pDoc->IsModified());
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
        // One answer for the question a MIDI file of several channels asks; one to spare.
        HeadlessQueueMessageBoxAnswer(IDOK);
        HeadlessQueueMessageBoxAnswer(IDOK);
        const HRESULT hr = m_pDoc->ImportFile(ProgramPath(path), 0, FALSE, FALSE);
        EXPECT_EQ(c.imported, SUCCEEDED(hr)) << c.name;
        EXPECT_EQ(c.imported, pModel->GetTrackCount() > nTracks) << c.name;
        if (!c.imported)
        {
            // Said once, naming the file.
            EXPECT_EQ(CString(u"There was an error opening the file \"") + CString(std::u16string(c.name, c.name + std::strlen(c.name)).c_str()) + u"\".",
                      shelltest::LastMessageBoxText())
                << c.name;
            EXPECT_EQ(1u, HeadlessClearMessageBoxAnswers()) << c.name;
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
        HeadlessClearMessageBoxAnswers();
    }
}

namespace
{
    // The program folder of the data: the project the program's writer made (README.md there).
    std::string DataProjectPath() { return TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp"; }

    constexpr LONG kDataLoopStart = 3840;
    constexpr LONG kDataLoopEnd = 11520;
    constexpr int kDataTempo = 10000;   // 100 BPM

    CNivoEvent DataNote(LONG lTime, BYTE bKey)
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(lTime);
        e.note.bKey = bKey;
        e.note.bVelocity = 100;
        e.note.dwDuration = 480;
        return e;
    }

    // The data project: two tracks without instruments ("Bass" and "Keys"), each playing a MIDI
    // pattern of its own from tick 0 (four notes, and eight), 100 BPM, a loop over measures 2
    // and 3, on.
    void BuildDataProject(CMidiDoc* pModel)
    {
        const struct
        {
            const char16_t* name;
            short nPattern;
            int nNotes;
            BYTE bKey;
        } tracks[] = {{u"Bass", 1, 4, 36}, {u"Keys", 2, 8, 60}};
        for (const auto& t : tracks)
        {
            ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, pModel->GetTrackByIndex(pModel->GetTrackCount() - 1, &pTrack));
            pTrack->SetName(t.name);
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, pModel->CreatePattern(t.nPattern, FALSE, nullptr, &pPattern, PATTERN_MIDI));
            pPattern->SetName(t.name);
            ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
            for (int i = 0; i < t.nNotes; ++i)
            {
                ASSERT_EQ(S_OK, pPattern->InsertEvent(DataNote(i * 3840 / t.nNotes, static_cast<BYTE>(t.bKey + i)),
                                                      FALSE, nullptr, FALSE, nullptr));
            }
            CPatternInstance instance(pPattern);
            ASSERT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
        }
        ASSERT_TRUE(SUCCEEDED(pModel->SetTempoAt(0, kDataTempo, pModel->GetSongTempoMap(), FALSE, nullptr)));
        ASSERT_TRUE(SUCCEEDED(GetTransport()->SetLoop(kDataLoopStart, kDataLoopEnd, TRUE, FALSE)));
    }

    // What the data project holds, as the document has it now.
    void ExpectDataProject(CMidiDoc* pModel)
    {
        ASSERT_NE(nullptr, pModel);
        ASSERT_EQ(2, pModel->GetTrackCount());
        const struct
        {
            const char16_t* name;
            int nNotes;
        } tracks[] = {{u"Bass", 4}, {u"Keys", 8}};
        for (int i = 0; i < 2; ++i)
        {
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, pModel->GetTrackByIndex(i, &pTrack));
            EXPECT_EQ(CString(tracks[i].name), pTrack->GetName());
            ASSERT_EQ(1u, pTrack->GetTimeline()->size());
            CPattern* pPattern = pTrack->GetTimeline()->at(0).GetPattern();
            ASSERT_NE(nullptr, pPattern);
            EXPECT_EQ(PATTERN_MIDI, pPattern->GetType());
            EXPECT_EQ(tracks[i].nNotes, pPattern->GetEventCount());
        }
        EXPECT_EQ(kDataTempo, pModel->GetSongTempoMap().TempoAtTick(0));
        EXPECT_EQ(kDataLoopStart, GetTransport()->GetLoopStart(FALSE));
        EXPECT_EQ(kDataLoopEnd, GetTransport()->GetLoopEnd(FALSE));
        EXPECT_TRUE(GetTransport()->IsLoopOn(FALSE));
    }
}

// Makes the data project with the program's writer (run on purpose only:
// --gtest_also_run_disabled_tests --gtest_filter=*WriteTheDataProject).
TEST_F(ShellDocument, DISABLED_WriteTheDataProject)
{
    BuildDataProject(m_pDoc->GetMidiDoc());
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(DataProjectPath()), TRUE));
}

// The data project opens with what it holds, names the title, and stays as it was; a new
// project then is empty.
TEST_F(ShellDocument, TheDataProjectOpensWithItsTracksTempoAndLoop)
{
    const std::string before = ReadAll(DataProjectPath());
    ASSERT_FALSE(before.empty()) << DataProjectPath();
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(DataProjectPath())));
    EXPECT_FALSE(m_pDoc->HasLoadFailed());
    ExpectDataProject(m_pDoc->GetMidiDoc());
    EXPECT_EQ(CString(u"TwoMidiTracks.mvp - Morvane"), Title());
    EXPECT_FALSE(m_pDoc->IsModified());

    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount());
    EXPECT_EQ(CString(u"Untitled - Morvane"), Title());
    EXPECT_EQ(before, ReadAll(DataProjectPath()));
}

// The main window's own menu bar from the keyboard, as the real window passes its keys on:
// Alt+F opens File and its mnemonic O asks for a project to open. Before that, Alt alone,
// Right, Enter and Escape twice open and leave the Edit menu choosing nothing.
TEST_F(ShellDocument, TheMenuBarOpensAProjectFromTheKeyboard)
{
    auto type = [](std::initializer_list<UINT> keys, bool bAlt) {
        for (UINT vk : keys)
        {
            if (bAlt)
                HeadlessKeyInput(VK_MENU, TRUE);
            HeadlessKeyInput(vk, TRUE);
            HeadlessKeyInput(vk, FALSE);
            if (bAlt)
                HeadlessKeyInput(VK_MENU, FALSE);
        }
    };
    type({VK_MENU, VK_RIGHT, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, false);
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"Untitled - Morvane"), Title());
    EXPECT_EQ(nullptr, ::FindWindow(u"#32768", nullptr));

    HeadlessQueueFileDialogAnswer(ProgramPath(DataProjectPath()));
    type({'F'}, true);
    type({'O'}, false);
    HeadlessPumpMessages();
    EXPECT_EQ(CString(u"TwoMidiTracks.mvp - Morvane"), Title());
    EXPECT_FALSE(m_pDoc->HasLoadFailed());
    ExpectDataProject(m_pDoc->GetMidiDoc());
}

// File > Save As Template writes a template the project stays apart from; File > New > Project
// From Template opens it untitled, so that Save asks for a name; File > New > Project ignores it.
TEST_F(ShellDocument, SaveAsTemplateThenNewFromTemplateGivesAnUntitledCopy)
{
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(DataProjectPath())));
    m_pDoc->SetModifiedFlag(TRUE);
    const CString strTemplate = CMorvaDoc::GetTemplatePath();
    HeadlessQueueFileDialogAnswer(strTemplate);
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32904, 0);
    const OPENFILENAMEW* pAsked = HeadlessLastFileDialog();
    ASSERT_NE(nullptr, pAsked);
    EXPECT_EQ(CString(u"Save As Template"), CString(pAsked->lpstrTitle));
    // The project is still the data project, unsaved.
    EXPECT_EQ(CString(u"TwoMidiTracks.mvp - Morvane"), Title());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(ProgramPath(TestEnvironment::DataDir() + "/projects/TwoMidiTracks Audio"),
              m_pDoc->GetMidiDoc()->GetProjectPath());
    ASSERT_TRUE(std::filesystem::exists(m_hostFolder + "/TEMPLATE.MVT"));

    m_pDoc->SetModifiedFlag(FALSE);
    m_pApp->OnCmdMsg(33022, 0, nullptr, nullptr);
    ExpectDataProject(m_pDoc->GetMidiDoc());
    EXPECT_EQ(CString(u"Untitled - Morvane"), Title());
    EXPECT_TRUE(m_pDoc->GetPathName().IsEmpty());
    EXPECT_EQ(m_strFolder + u"\\Audio", m_pDoc->GetMidiDoc()->GetProjectPath());
    HeadlessQueueFileDialogCancel();
    EXPECT_FALSE(m_pDoc->DoSave(nullptr, TRUE));
    EXPECT_EQ(CString(u"Save As"), CString(HeadlessLastFileDialog()->lpstrTitle));

    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    EXPECT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount());
}

// Save As to another folder copies the project's audio into "<name> Audio": two files of one
// name from two folders get two names there; a file already there stays and is not copied. The
// project saved refers to the copies, and opens with them.
TEST_F(ShellDocument, SaveAsCopiesTheAudioUnderDistinctNames)
{
    const std::string waves[] = {PcmWave(4410), PcmWave(2205), PcmWave(1000)};
    const std::string sources[] = {"/one/Take.wav", "/two/Take.wav", "/other/Song Audio/Take.wav"};
    // Imports put copies into the project's folder under names of their own: the three
    // references are then moved to files of one name in three folders.
    std::vector<CString> where;
    for (int i = 0; i < 3; ++i)
    {
        std::filesystem::create_directories(std::filesystem::path(m_hostFolder + sources[i]).parent_path());
        std::ofstream(m_hostFolder + sources[i], std::ios::binary) << waves[i];
        ASSERT_TRUE(SUCCEEDED(m_pDoc->ImportFile(ProgramPath(m_hostFolder + sources[i]), 0, FALSE, FALSE))) << i;
        where.push_back(ProgramPath(m_hostFolder + sources[i]));
    }
    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    std::vector<CString> refs;
    ASSERT_TRUE(SUCCEEDED(pModel->GatherAudioFileRefs(&refs)));
    ASSERT_EQ(3u, refs.size());
    ASSERT_TRUE(SUCCEEDED(pModel->RelocateAudioFiles(where, refs)));

    const std::string song = m_hostFolder + "/other/Song.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(song), TRUE));
    const std::string audio = m_hostFolder + "/other/Song Audio";
    EXPECT_EQ(ProgramPath(audio), pModel->GetProjectPath());
    std::multiset<std::string> copied;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(audio))
    {
        copied.insert(ReadAll(entry.path().string()));
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ((std::multiset<std::string>(std::begin(waves), std::end(waves))), copied);
    EXPECT_EQ(1u, names.count("Take.wav"));
    EXPECT_EQ(waves[2], ReadAll(audio + "/Take.wav"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(waves[i], ReadAll(m_hostFolder + sources[i])) << i;

    // The model and the saved file refer to the three files in the audio folder.
    auto expectRefsInFolder = [&](CMidiDoc* pDoc) {
        std::vector<CString> now;
        ASSERT_TRUE(SUCCEEDED(pDoc->GatherAudioFileRefs(&now)));
        ASSERT_EQ(3u, now.size());
        std::set<std::string> named;
        for (const CString& ref : now)
        {
            const std::string host = HostPathFromWindows(ref);
            EXPECT_EQ(audio, std::filesystem::path(host).parent_path().string()) << host;
            named.insert(std::filesystem::path(host).filename().string());
        }
        EXPECT_EQ(names, named);
    };
    expectRefsInFolder(pModel);
    CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
    m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(song)));
    EXPECT_FALSE(m_pDoc->HasLoadFailed());
    expectRefsInFolder(m_pDoc->GetMidiDoc());
}

// An audio copy that cannot be done (the audio folder's name is taken by a file; the user
// cancels the copy) ends the save before anything is written: the project keeps its name,
// its audio and its changes.
TEST_F(ShellDocument, AnAudioCopyThatFailsEndsTheSaveBeforeAnythingIsWritten)
{
    std::filesystem::create_directories(m_hostFolder + "/in");
    std::ofstream(m_hostFolder + "/in/Take.wav", std::ios::binary) << PcmWave(4410);
    ASSERT_TRUE(SUCCEEDED(m_pDoc->ImportFile(ProgramPath(m_hostFolder + "/in/Take.wav"), 0, FALSE, FALSE)));
    const std::string saved = m_hostFolder + "/Saved.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(saved), TRUE));
    m_pDoc->SetModifiedFlag(TRUE);
    std::vector<CString> refsBefore;
    ASSERT_TRUE(SUCCEEDED(m_pDoc->GetMidiDoc()->GatherAudioFileRefs(&refsBefore)));

    struct
    {
        const char* what;
        const char* target;
        bool cancel;
        const char16_t* message;  // null: none
    } cases[] = {
        {"the audio folder's name is a file", "/Blocked.mvp", false,
         u"The file could not be saved. Its audio folder \"Blocked Audio\" could not be made: A file of that name already exists."},
        {"the copy cancelled", "/Cancelled.mvp", true, nullptr},
    };
    std::ofstream(m_hostFolder + "/Blocked Audio") << "a file";
    for (const auto& c : cases)
    {
        if (c.cancel)
        {
            SetFileOperationProgressHook(
                [](HWND hProgress) { ::PostMessage(hProgress, WM_COMMAND, IDCANCEL, 0); });
        }
        shelltest::ForgetLastMessageBox();
        EXPECT_FALSE(m_pDoc->DoSave(ProgramPath(m_hostFolder + c.target), TRUE)) << c.what;
        SetFileOperationProgressHook(nullptr);
        EXPECT_EQ(CString(c.message ? c.message : u""), shelltest::LastMessageBoxText()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(m_hostFolder + "/Cancelled Audio")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(m_hostFolder + c.target)) << c.what;
        EXPECT_EQ(CString(u"Saved.mvp - Morvane"), Title()) << c.what;
        EXPECT_TRUE(m_pDoc->IsModified()) << c.what;
        EXPECT_EQ(ProgramPath(m_hostFolder + "/Saved Audio"), m_pDoc->GetMidiDoc()->GetProjectPath()) << c.what;
        std::vector<CString> refs;
        ASSERT_TRUE(SUCCEEDED(m_pDoc->GetMidiDoc()->GatherAudioFileRefs(&refs)));
        EXPECT_EQ(refsBefore, refs) << c.what;
    }
}

// A save under a new name into a folder that refuses it says why at the step that failed, and
// leaves nothing there: the audio folder cannot be made in a read-only folder (Save As and Save
// As Template alike), the audio does not fit on the disk, the audio fits but the project file
// does not (the copies go again). The project keeps its name, its audio and its changes. The
// project saved again over its own file in a folder made read-only says why too.
TEST_F(ShellDocument, ASaveTheDiskRefusesSaysWhyAtEachStepAndLeavesNothingBehind)
{
    const std::string wave = PcmWave(20000);
    std::filesystem::create_directories(m_hostFolder + "/in");
    std::ofstream(m_hostFolder + "/in/Take.wav", std::ios::binary) << wave;
    ASSERT_TRUE(SUCCEEDED(m_pDoc->ImportFile(ProgramPath(m_hostFolder + "/in/Take.wav"), 0, FALSE, FALSE)));
    const std::string saved = m_hostFolder + "/Saved.mvp";
    ASSERT_TRUE(m_pDoc->DoSave(ProgramPath(saved), TRUE));
    std::vector<CString> refsBefore;
    ASSERT_TRUE(SUCCEEDED(m_pDoc->GetMidiDoc()->GatherAudioFileRefs(&refsBefore)));
    ASSERT_EQ(1u, refsBefore.size());
    // The project's audio file (the import's copy) fills whole pages of the small disk; the
    // project file needs more.
    const size_t cbAudio = ReadAll(HostPathFromWindows(refsBefore[0])).size();
    ASSERT_GT(cbAudio, 8192u);
    const size_t cbAudioPages = (cbAudio + 4095) / 4096 * 4096;
    ASSERT_GT(ReadAll(saved).size(), 0u);

    enum Refusal { kReadOnly, kNoRoomForAudio, kNoRoomForProject };
    const struct
    {
        const char* what;
        Refusal refusal;
        bool asTemplate;
        const char16_t* message;
    } cases[] = {
        {"Save As, read-only folder", kReadOnly, false,
         u"The file could not be saved. Its audio folder \"Song Audio\" could not be made: Access was denied."},
        {"Save As Template, read-only folder", kReadOnly, true,
         u"The file could not be saved. Its audio folder \"Song Audio\" could not be made: Access was denied."},
        {"Save As, no room for the audio", kNoRoomForAudio, false,
         u"The file could not be saved. Its audio could not be copied into \"Song Audio\": There is not enough space on the disk."},
        {"Save As, room for the audio only", kNoRoomForProject, false,
         u"The file could not be saved. There may not be enough space on the drive."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = m_hostFolder + "/dest-" + std::to_string(&c - cases);
        std::filesystem::create_directories(folder);
        m_pDoc->SetModifiedFlag(TRUE);
        shelltest::ForgetLastMessageBox();
        BOOL bSaved = TRUE;
        std::vector<std::string> left;
        const auto save = [&] {
            const CString strTarget = ProgramPath(folder + (c.asTemplate ? "/Song.mvt" : "/Song.mvp"));
            bSaved = c.asTemplate ? m_pDoc->SaveAsTemplate(strTarget) : m_pDoc->DoSave(strTarget, TRUE);
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                left.push_back(entry.path().string());
        };
        const bool bMounted = c.refusal == kReadOnly
                                  ? FullDisk::WithReadOnlyFolder(folder, save)
                                  : FullDisk::WithSmallDiskAt(folder, c.refusal == kNoRoomForAudio ? cbAudioPages - 4096 : cbAudioPages,
                                                              save);
        if (!bMounted)
            GTEST_SKIP() << "this process may not mount";
        EXPECT_FALSE(bSaved);
        EXPECT_EQ(CString(c.message), shelltest::LastMessageBoxText());
        EXPECT_EQ(std::vector<std::string>(), left);
        EXPECT_EQ(CString(u"Saved.mvp - Morvane"), Title());
        EXPECT_TRUE(m_pDoc->IsModified());
        EXPECT_EQ(ProgramPath(m_hostFolder + "/Saved Audio"), m_pDoc->GetMidiDoc()->GetProjectPath());
        std::vector<CString> refs;
        ASSERT_TRUE(SUCCEEDED(m_pDoc->GetMidiDoc()->GatherAudioFileRefs(&refs)));
        EXPECT_EQ(refsBefore, refs);
    }

    // The project over its own file, in its folder made read-only: the cause the file system gave.
    const std::string before = ReadAll(saved);
    m_pDoc->SetModifiedFlag(TRUE);
    shelltest::ForgetLastMessageBox();
    BOOL bSaved = TRUE;
    ASSERT_TRUE(FullDisk::WithReadOnlyFolder(m_hostFolder, [&] { bSaved = m_pDoc->DoSave(ProgramPath(saved), TRUE); }));
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(CString(u"The file could not be saved. Access was denied."), shelltest::LastMessageBoxText());
    EXPECT_EQ(before, ReadAll(saved));
    EXPECT_TRUE(m_pDoc->IsModified());
}

// File > Import asks with the import dialog, in the import folder, and imports the file chosen;
// it is greyed while a project loads.
TEST_F(ShellDocument, ImportCommandAsksForAFileAndImportsIt)
{
    const std::string midi = m_hostFolder + "/in/Song.mid";
    std::filesystem::create_directories(m_hostFolder + "/in");
    std::filesystem::copy_file(TestEnvironment::DataDir() + "/midi/csvmidi-format1.mid", midi);
    GetAppConfig()->SetImportFolder(ProgramPath(m_hostFolder + "/in"));
    const int nTracks = m_pDoc->GetMidiDoc()->GetTrackCount();
    HeadlessQueueFileDialogAnswer(ProgramPath(midi));
    m_pApp->m_pMainWnd->SendMessage(WM_COMMAND, 32785, 0);
    const OPENFILENAMEW* pAsked = HeadlessLastFileDialog();
    ASSERT_NE(nullptr, pAsked);
    EXPECT_EQ(CString(u"Import"), CString(pAsked->lpstrTitle));
    EXPECT_EQ(ProgramPath(m_hostFolder + "/in"), CString(pAsked->lpstrInitialDir));
    EXPECT_EQ(static_cast<DWORD>(OFN_FILEMUSTEXIST), pAsked->Flags & OFN_FILEMUSTEXIST);
    EXPECT_GT(m_pDoc->GetMidiDoc()->GetTrackCount(), nTracks);
    EXPECT_EQ(0, m_pApp->GetLoadDepth());

    struct CState : CCmdUI
    {
        BOOL bEnabled = FALSE;
        void Enable(BOOL bOn) override { bEnabled = bOn; }
    } state;
    state.m_nID = 32785;
    ASSERT_TRUE(m_pDoc->OnCmdMsg(32785, CN_UPDATE_COMMAND_UI, &state, nullptr));
    EXPECT_TRUE(state.bEnabled);
    m_pApp->IncrementLoadDepth();
    ASSERT_TRUE(m_pDoc->OnCmdMsg(32785, CN_UPDATE_COMMAND_UI, &state, nullptr));
    EXPECT_FALSE(state.bEnabled);
    m_pApp->DecrementLoadDepth();
}

// A project's own audio folder: its path without the file name's extension, a blank and
// "Audio", whichever separator the path uses; a dot in a folder's name is no extension.
TEST_F(ShellDocument, TheAudioFolderOfAProjectPathDropsOnlyTheFilesExtension)
{
    const struct
    {
        const char16_t* path;
        const char16_t* folder;
    } cases[] = {
        {u"C:\\Songs\\Song.mvp", u"C:\\Songs\\Song Audio"},
        {u"C:\\Songs.old\\Song", u"C:\\Songs.old\\Song Audio"},
        {u"/songs/Song.mvp", u"/songs/Song Audio"},
        {u"/songs.old/Song", u"/songs.old/Song Audio"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CString(cases[i].folder), CMorvaDoc::AudioFolderFor(cases[i].path)) << "case " << i;
}

// A project saved, opened and saved again through File > Save keeps its bytes, round after
// round, with the engine's and the main window's chunks as the program writes them, for a
// project path in the program's form and in the form with '/': the load takes no pattern-instance
// id for its own preview, and the audio folder comes back as stored.
TEST_F(ShellDocument, AProjectOpenedAndSavedAgainKeepsItsBytes)
{
    CMidiDoc* pModel = m_pDoc->GetMidiDoc();
    BuildDataProject(pModel);
    // A layer on the first track playing a pattern of its own, a send to an aux bus, and the
    // active pattern that the load previews.
    CTrack* pMaster = nullptr;
    ASSERT_EQ(S_OK, pModel->GetTrackByIndex(0, &pMaster));
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(pModel, pModel->NextTrackId(), pMaster, &pLayer));
    ASSERT_EQ(S_OK, pModel->AddTrack(pLayer, nullptr));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, pModel->CreatePattern(3, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->InsertEvent(DataNote(0, 72), FALSE, nullptr, FALSE, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, pLayer->AddPatternInstance(instance, FALSE, nullptr));
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pMaster->GetOutputBlock(&dwFirst));
    ASSERT_EQ(S_OK, pMaster->SetParamValue(dwFirst + TRACK_PARAM_ENABLE_AUX + 2, 1.0f));
    ASSERT_EQ(S_OK, pModel->SetActivePattern(2, nullptr));

    const std::string hosts[] = {m_hostFolder + "/Resaved.mvp", m_hostFolder + "/Slashes.mvp"};
    const CString paths[] = {ProgramPath(hosts[0]), CString(std::u16string(hosts[1].begin(), hosts[1].end()).c_str())};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k == 0 ? "program form" : "form with '/'");
        if (k == 1)
        {
            // The second form starts from the first project as it was opened.
            ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(paths[0]));
        }
        ASSERT_TRUE(m_pDoc->DoSave(paths[k], TRUE));
        const std::string original = ReadAll(hosts[k]);
        ASSERT_FALSE(original.empty());
        for (int nRound = 1; nRound <= 2; ++nRound)
        {
            CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
            m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
            ASSERT_EQ(0, m_pDoc->GetMidiDoc()->GetTrackCount());
            ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(paths[k])) << nRound;
            EXPECT_FALSE(m_pDoc->HasLoadFailed());
            EXPECT_EQ(3, m_pDoc->GetMidiDoc()->GetTrackCount());
            ASSERT_TRUE(m_pDoc->DoSave(paths[k], TRUE)) << nRound;
            EXPECT_TRUE(original == ReadAll(hosts[k])) << "round " << nRound;
        }
    }
}
