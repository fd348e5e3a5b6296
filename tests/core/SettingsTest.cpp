/*
 * Runs the application configuration through its life: defaults, loading from the ini file, setter
 * rules, saving, folders kept in the registry, and the shared instance. The fixture gives each
 * test a fresh program folder and derives the ini path from it. Tests that need stored input write
 * raw ini text or registry values before Init, then compare the getters, and afterwards the file
 * or key itself. Save is refused until Init has succeeded, while setters and several getters work
 * without it.
 */
#include "CAppConfig.h"
#include "AppProfile.h"
#include "CRegKeyBase.h"
#include "CUserFolder.h"
#include "CoreTestPaths.h"
#include "FolderPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace CoreTestPaths;

namespace
{
// Binary mode keeps the "\r\n" pairs that the searches look for. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole content, and the stream closes on return, so a following Init sees the
// complete text.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The user's content and data folders of the program, as the test process's XDG music and data
// folders give them (TestEnvironment).
std::string UserContentFolder()
{
    // The variable must be set before this is called, because a std::string cannot be built from a
    // null pointer.
    return std::string(std::getenv("XDG_MUSIC_DIR")) + "/Morvane";
}

std::string UserDataFolder()
{
    return std::string(std::getenv("XDG_DATA_HOME")) + "/morvane";
}

// The profile calls must reach the file a Windows-style path names on this machine.
bool ProfileCallsMapWindowsPaths(const std::string& folder)
{
    // Only the file's existence counts, not the result of the write. The probe is removed so that
    // the folder is left as it was.
    std::string probe = folder + "/probe.ini";
    WritePrivateProfileString(u"Probe", u"Key", u"1", Win(probe));
    bool bMapped = std::filesystem::exists(probe);
    std::filesystem::remove(probe);
    return bMapped;
}

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearMakerKeys();
        m_program = FreshFolder("program");
        // Must come before a test runs Init, which looks for MORVANE.INI in this folder.
        SetProgramFolderPath(Win(m_program));
        m_ini = m_program + "/MORVANE.INI";
    }

    void TearDown() override
    {
        // The program folder is set for the whole process, so it is reset here and does not carry
        // over into later tests.
        SetProgramFolderPath(nullptr);
        ClearMakerKeys();
    }

    std::string m_program;
    // Kept in the host's form for the standard file functions; Win() converts it where the
    // configuration takes a path.
    std::string m_ini;
};
}  // namespace

TEST_F(SettingsTest, ClampsAndDefaultsReadFromAndWrittenToTheIniFile)
{
    ASSERT_TRUE(ProfileCallsMapWindowsPaths(m_program));
    std::string longName(100, 'x');
    // Each value meets a different rule on loading: 1 is raised to 2, 32000 becomes 44100, -3 is
    // kept, and the 100-character name is cut to 79.
    WriteFile(m_ini, "; user notes\r\n[Options]\r\nBufferMsec=1\r\nSampleRate=32000\r\nUndoDepth=-3\r\n"
                     "MultipleInstance=1\r\nDSoundOutput=" + longName + "\r\n[Other]\r\nKeep=me\r\n");
    {
        CAppConfig config;
        EXPECT_EQ(64, config.GetUndoDepth());  // defaults before Init
        ASSERT_EQ(S_OK, config.Init());
        // A second Init is refused, and the values loaded by the first stay in place.
        EXPECT_EQ(E_UNEXPECTED, config.Init());
        EXPECT_EQ(2, config.GetBufferMsec());
        EXPECT_EQ(44100, config.GetSampleRate());
        EXPECT_EQ(-3, config.GetUndoDepth());
        EXPECT_EQ(8, config.GetNumSynthControls());  // missing key: the default
        EXPECT_EQ(std::u16string(79, u'x'), std::u16string(config.GetDSoundOutput()));
        config.SetWDMInput(u"Line In");
        ASSERT_EQ(S_OK, config.Save());
    }
    std::string text = ReadFile(m_ini);
    EXPECT_NE(std::string::npos, text.find("BufferMsec=2\r\n"));
    EXPECT_NE(std::string::npos, text.find("SampleRate=44100\r\n"));
    // Numbers are written as unsigned 32-bit values: -3 becomes 4294967296 - 3 = 4294967293.
    // Loading must turn that back into -3, as checked below.
    EXPECT_NE(std::string::npos, text.find("UndoDepth=4294967293\r\n"));
    EXPECT_NE(std::string::npos, text.find("ShowRAMMeter=0\r\n"));
    EXPECT_NE(std::string::npos, text.find("MultipleInstance=1\r\n"));  // keys of others stay
    EXPECT_NE(std::string::npos, text.find("[Other]\r\nKeep=me"));
    // The old line must be replaced in place, not left beside the new one.
    EXPECT_EQ(std::string::npos, text.find("BufferMsec=1\r\n"));

    // The next start reads what was written.
    CAppConfig config;
    ASSERT_EQ(S_OK, config.Init());
    EXPECT_EQ(2, config.GetBufferMsec());
    EXPECT_EQ(-3, config.GetUndoDepth());
    EXPECT_EQ(std::u16string(u"Line In"), config.GetWDMInput());
    EXPECT_EQ(S_OK, config.Shutdown());
    // The first call ended the initialised state, so this one has nothing to do and answers
    // S_FALSE.
    EXPECT_EQ(S_FALSE, config.Shutdown());
}

TEST_F(SettingsTest, SettersApplyTheirRules)
{
    CAppConfig config;
    struct Case
    {
        LONG nIn;
        LONG nStored;
    };
    // The setter accepts 1, although loading 1 from the ini file gives 2. Zero becomes 2, and 400
    // is cut to 350.
    for (Case c : {Case{0, 2}, Case{1, 1}, Case{400, 350}, Case{100, 100}})
    {
        config.SetBufferMsec(c.nIn);
        EXPECT_EQ(c.nStored, config.GetInt(CAppConfig::kBufferMsec)) << c.nIn;
    }
    EXPECT_EQ(2, config.GetBufferMsec() == 100 ? 2 : 0);
    // Values outside 1 to 64 are not moved to the nearest limit: 0 and -1 become 64, not 1.
    for (Case c : {Case{0, 64}, Case{65, 64}, Case{1, 1}, Case{-1, 64}, Case{64, 64}})
        EXPECT_EQ(c.nStored, config.SetRewireChannelLimit(c.nIn)) << c.nIn;
    // Here the nearest limit does apply, in the range 0 to 8.
    for (Case c : {Case{-1, 0}, Case{9, 8}, Case{3, 3}})
        EXPECT_EQ(c.nStored, config.SetDefaultStepSize(c.nIn)) << c.nIn;
    config.SetDefaultStepCount(7);
    EXPECT_EQ(3, config.GetDefaultStepCount());
    config.SetDefaultBitDepth(20);
    EXPECT_EQ(16, config.GetDefaultBitDepth());
    config.SetDefaultBitDepth(24);
    EXPECT_EQ(24, config.GetDefaultBitDepth());
    // Setting 48000 first shows that the 44100 below is the fallback and not simply the previous
    // rate.
    config.SetSampleRate(48000);
    EXPECT_EQ(48000, config.GetSampleRate());
    config.SetSampleRate(12345);
    EXPECT_EQ(44100, config.GetSampleRate());

    config.SetBitDepth(24);
    config.Set24BitMode(1);
    // While panel mode is on, the getters report 32 and 4 in place of the 24 and 1 just set.
    // Turning it off brings 24 back, so the override must not lose the chosen depth.
    config.SetReWirePanelMode(TRUE);
    EXPECT_EQ(32, config.GetBitDepth());
    EXPECT_EQ(4, config.Get24BitMode());
    config.SetReWirePanelMode(FALSE);
    EXPECT_EQ(24, config.GetBitDepth());

    // Set through the interface but read through the class, so both must reach the same stored
    // name.
    IAudioConfig* pAudio = &config;
    pAudio->SetAsioOutput(u"A name much longer than seventy-nine characters, so that the copy must cut it off here!!");
    EXPECT_EQ(79u, std::u16string(config.GetAsioOutput()).size());
    SIZE size = {};
    config.SetPatchPopupPickerSize(320, 200);
    config.GetPatchPopupPickerSize(&size);
    EXPECT_EQ(320, size.cx);
    EXPECT_EQ(200, size.cy);
}

TEST_F(SettingsTest, NothingIsWrittenBeforeInitAndAFailedWriteIsReported)
{
    ASSERT_TRUE(ProfileCallsMapWindowsPaths(m_program));
    CAppConfig config;
    EXPECT_EQ(E_UNEXPECTED, config.Save());
    EXPECT_EQ(S_FALSE, config.Shutdown());
    EXPECT_FALSE(std::filesystem::exists(m_ini));

    ASSERT_EQ(S_OK, config.Init());
    // The parent folder does not exist and writing an ini file does not create it, so Save has to
    // fail.
    config.SetIniFile(Win(m_program + "/no such folder/MORVANE.INI"));
    EXPECT_TRUE(FAILED(config.Save()));
    EXPECT_TRUE(FAILED(config.Shutdown()));  // the failure of Save, unchanged

    // "RewireChannelLimit" also goes to the application profile.
    config.SetIniFile(Win(m_ini));
    config.SetRewireChannelLimit(12);
    ASSERT_EQ(S_OK, config.Save());
    EXPECT_EQ(12u, GetAppProfileInt(u"Options", u"RewireChannelLimit", 0));
}

// The content folder is the machine's "ProjectDir" when that is a folder, else the user's
// content folder: never the program folder.
TEST_F(SettingsTest, ContentFolderComesFromProjectDirWhenItIsAFolder)
{
    // Init is not called here: the content folder is looked up on each request, so every change to
    // the key below shows at once.
    CAppConfig config;
    CString strProgram = Win(UserContentFolder());
    EXPECT_EQ(strProgram, config.GetContentFolder());  // no key

    CRegKeyBase key(u"SOFTWARE\\Quillane Music Software", u"", TRUE, CRegKeyBase::kRootLocalMachine);
    std::string file = m_program + "/a file";
    WriteFile(file, "x");
    // The path exists but is a file, so it is passed over for the user's content folder.
    key.WriteString(u"ProjectDir", Win(file));
    EXPECT_EQ(strProgram, config.GetContentFolder());

    std::string missing = m_program + "/Content/Projects";
    // A path that does not exist yet is created, including its parent "Content", and then used.
    key.WriteString(u"ProjectDir", Win(missing));
    EXPECT_EQ(Win(missing), config.GetContentFolder());
    EXPECT_TRUE(std::filesystem::is_directory(missing));
}

// The folders' defaults lie in the user's content folder ("Morvane" in the music folder: what
// the file dialogs open) and data folder ("morvane" in the data folder: what the program keeps),
// made when missing; a stored folder that is gone falls back to the user's content folder.
// Nothing goes into the program folder.
TEST_F(SettingsTest, UserFoldersAreMadeValidatedAndStoredAtOnce)
{
    std::string elsewhere = FreshFolder("elsewhere");
    {
        // Stored before Init, which reads and checks these values. The first names a folder that
        // does not exist, the second one that does.
        CRegKeyBase key(GetAppRegistryKeyPath(), u"UserPaths", TRUE, CRegKeyBase::kRootCurrentUser);
        key.WriteString(u"BrowserFolder", Win(TestEnvironment::ScratchDir() + "/deleted folder"));
        key.WriteString(u"ImportFolder", Win(elsewhere));
    }
    CAppConfig config;
    EXPECT_EQ(nullptr, config.GetOpenFolder());
    config.SetOpenFolder(u"C:\\");  // no folder object yet: nothing happens
    ASSERT_EQ(S_OK, config.Init());

    const std::string content = UserContentFolder();
    const std::string data = UserDataFolder();
    EXPECT_EQ(Win(content + "/Sample Content"), config.GetOpenFolder());
    EXPECT_TRUE(std::filesystem::is_directory(content + "/Sample Content"));
    EXPECT_TRUE(std::filesystem::is_directory(data + "/GRV Files"));
    EXPECT_EQ(Win(data + "/Patterns"), config.GetMidiPatternsFolder());
    EXPECT_EQ(Win(data + "/Device Chains"), config.GetDeviceChainsFolder());
    EXPECT_EQ(Win(data + "/Picture Cache"), config.GetPictureCacheFolder());
    EXPECT_EQ(Win(content), config.GetSaveFolder());              // the content folder
    EXPECT_EQ(Win(content), config.GetExportFolder());
    EXPECT_EQ(Win(content), config.GetBrowserFolder());           // stored folder is gone
    EXPECT_EQ(Win(elsewhere), config.GetImportFolder());          // stored folder exists
    ASSERT_NE(nullptr, config.GetGrvFilesFolder());
    EXPECT_EQ(Win(data + "/GRV Files"), config.GetGrvFilesFolder()->GetDefaultPath());
    // This also shows that Init alone writes no ini file.
    EXPECT_TRUE(std::filesystem::is_empty(m_program));

    // A trailing backslash goes, a file names its folder, spaces around are trimmed.
    WriteFile(elsewhere + "/drum.wav", "x");
    config.SetExplorerFolder(Win(elsewhere) + u"\\");
    EXPECT_EQ(Win(elsewhere), config.GetExplorerFolder());
    config.SetExplorerFolder(u"  " + Win(elsewhere + "/drum.wav") + u"  ");
    EXPECT_EQ(Win(elsewhere), config.GetExplorerFolder());
    // A drive root keeps its backslash, since "C:" alone would mean the current directory on that
    // drive.
    config.SetExplorerFolder(u"C:\\");
    EXPECT_EQ(CString(u"C:\\"), config.GetExplorerFolder());
    config.SetExplorerFolder(Win(elsewhere));

    // Neither Save nor Shutdown has run, so the value can only be here if the setter wrote it
    // itself.
    CRegKeyBase key(GetAppRegistryKeyPath(), u"UserPaths", FALSE, CRegKeyBase::kRootCurrentUser);
    CString strStored;
    key.ReadString(u"ExplorerFolder", u"", strStored);
    EXPECT_EQ(Win(elsewhere), strStored);
}

TEST_F(SettingsTest, AMissingDefaultFolderThatCannotBeMadeStopsInit)
{
    // A file where the "Sample Content" folder should be.
    const std::string user = FreshFolder("user");
    // Redirects the user folders to a directory of this test, so the blocking file does not touch
    // the folders other tests use.
    SetUserFoldersPath(Win(user));
    WriteFile(user + "/Sample Content", "x");
    CAppConfig config;
    EXPECT_EQ(E_UNEXPECTED, config.Init());
    // Reset before the remaining checks. The line above uses EXPECT, not ASSERT, so a failure
    // there cannot skip this.
    SetUserFoldersPath(nullptr);
    EXPECT_FALSE(config.IsInitialised());
    EXPECT_NE(nullptr, config.GetGrooveFolder());  // made before the failure
    // Init stops at the first failure and keeps what it had made, so after a failed Init some
    // folder getters give an object and others null.
    EXPECT_EQ(nullptr, config.GetOpenFolder());
    EXPECT_EQ(nullptr, config.GetExplorerFolder());
}

TEST_F(SettingsTest, MostRecentlyUsedFileAndTheSingleton)
{
    CAppConfig config;
    EXPECT_EQ(CString(), config.GetMostRecentlyUsedFile());
    // Works without Init, and the file named need not exist.
    ASSERT_TRUE(config.SetMostRecentlyUsedFile(u"C:\\Songs\\a.mvp"));
    EXPECT_EQ(CString(u"C:\\Songs\\a.mvp"), config.GetMostRecentlyUsedFile());

    CAppConfig* pConfig = GetAppConfig();
    ASSERT_NE(nullptr, pConfig);
    EXPECT_EQ(pConfig, GetAppConfig());
    // Ends the shared instance inside the test, before TearDown resets the program folder.
    DeleteAppConfig();
}
