// The project folder and the names of the project's new audio files.

#include "EditFixture.h"

#include "FolderPaths.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <fstream>

namespace
{
    using ProjectFolderTest = EditFixture;
}

TEST_F(ProjectFolderTest, NewAudioFilesTakeTheNextFreeNumberInTheProjectFolder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TestEnvironment::ScratchDir()) / "project";
    fs::remove_all(folder);
    fs::create_directories(folder);
    m_pDoc->SetPathName(WideText(folder.string()));
    EXPECT_EQ(WideText(folder.string()), m_pDoc->GetProjectPath());

    CString path;
    ASSERT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, u"Vocals", 2, nullptr, nullptr, 1, FALSE));
    EXPECT_EQ(WideText(folder.string()) + u"\\Vocals, Rec (1).wav", path);
    // The next name counts on; a name whose file exists is passed over.
    std::ofstream(folder / "Vocals, Rec (3).wav") << "x";
    ASSERT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, u"Vocals", 2, nullptr, nullptr, 1, FALSE));
    EXPECT_EQ(WideText(folder.string()) + u"\\Vocals, Rec (2).wav", path);
    ASSERT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, u"Vocals", 2, nullptr, nullptr, 1, FALSE));
    EXPECT_EQ(WideText(folder.string()) + u"\\Vocals, Rec (4).wav", path);
    // Strict names, another folder, kind 0 (the first text alone).
    ASSERT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, u"Take", 0, u"ignored", u"C:\\Audio", 1, TRUE));
    EXPECT_EQ(CString(u"C:\\Audio\\Take_5.wav"), path);
    // 80 and 40 characters are cut to fit 54 before the number.
    const CString first(std::u16string(80, u'a').c_str());
    const CString second(std::u16string(40, u'b').c_str());
    ASSERT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, first, 4, second, u"C:\\Audio", 0, FALSE));
    const CString name = path.Mid(9);   // after "C:\\Audio\\"
    EXPECT_EQ(CString(u" (6)"), name.Right(4));
    EXPECT_LE(name.GetLength() - 4, 54);
    EXPECT_EQ(0, name.Find(u"aaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbb"));

    // Paths inside and outside the project folder; the folder goes only when it is empty.
    EXPECT_FALSE(m_pDoc->IsOutsideProjectFolder(WideText((folder / "Take.wav").string())));
    CString upper = WideText(folder.string());
    upper.MakeUpper();
    EXPECT_FALSE(m_pDoc->IsOutsideProjectFolder(upper + u"\\x.wav"));
    EXPECT_TRUE(m_pDoc->IsOutsideProjectFolder(u"C:\\Elsewhere\\Take.wav"));
    EXPECT_FALSE(m_pDoc->RemoveProjectFolder());
    EXPECT_TRUE(fs::exists(folder));
    fs::remove(folder / "Vocals, Rec (3).wav");
    EXPECT_TRUE(m_pDoc->RemoveProjectFolder());
    EXPECT_FALSE(fs::exists(folder));
}

// A document the program has not given a folder keeps its new audio in the user's content
// folder's "Audio", as the program does for an untitled project: never at the root of the file
// system, nor beside the program.
TEST_F(ProjectFolderTest, ADocumentWithoutAFolderNamesNewAudioInTheUsersAudioFolder)
{
    namespace fs = std::filesystem;
    const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
    const fs::path user = fs::path(TestEnvironment::ScratchDir()) / "user";
    for (const fs::path& folder : {program, user})
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    SetProgramFolderPath(WideText(program.string()));
    SetUserFoldersPath(WideText(user.string()));
    m_pDoc->SetPathName(nullptr);
    ASSERT_TRUE(m_pDoc->GetProjectPath().IsEmpty());

    CString path;
    EXPECT_EQ(S_OK, m_pDoc->MakeUniqueAudioFileName(&path, u"Drums(ID1000) Merged Audio", 0, nullptr, nullptr, 1, FALSE));
    SetProgramFolderPath(nullptr);
    SetUserFoldersPath(nullptr);
    EXPECT_EQ(WideText(user.string()) + u"\\Audio\\Drums(ID1000) Merged Audio (1).wav", path);
    EXPECT_TRUE(fs::is_directory(user / "Audio"));
    EXPECT_FALSE(fs::exists(program / "Audio"));
}
