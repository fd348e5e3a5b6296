/*
 * Checks the file system object from GetFileSys, switching between its interface methods, which
 * answer with an HRESULT, and the FileSys... functions, which answer with TRUE or FALSE. The tests
 * work on real files below Folder(), with paths turned into Windows form by Win. The folder set by
 * SetFolder is shared state: EnumFiles takes no path and lists whatever was set last.
 */
#include "AudioFileResults.h"
#include "CAudEnumFiles.h"
#include "CDosFileSys.h"
#include "IStreamingFile.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace WaveTest;

TEST(FileSysTest, TheVolumeRootOfAPathAndItsFreeSpace)
{
    EXPECT_EQ(CString(u"\\\\server\\share\\"), CDosFileSys::VolumeRootOf(u"\\\\server\\share\\folder\\file.wav"));
    EXPECT_EQ(CString(u"D:\\"), CDosFileSys::VolumeRootOf(u"D:\\audio\\x.wav"));
    EXPECT_EQ(CString(u""), CDosFileSys::VolumeRootOf(nullptr));  // the audio folder is empty

    IFileSys* pFs = GetFileSys();
    ULONGLONG total = 0, free = 0;
    std::string folder = Folder();
    // The test never creates take.wav: the space is that of the volume, so the file itself need
    // not exist.
    EXPECT_EQ(S_OK, pFs->GetFreeSpace(Win(folder + "/take.wav").c_str(), &total, &free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_TRUE(FileSysGetFreeSpace(Win(folder).c_str(), &total, &free));
    EXPECT_EQ(E_INVALIDARG, pFs->GetFreeSpace(u"C:\\", nullptr, &free));
    EXPECT_EQ(E_FAIL, pFs->GetFreeSpace(u"\\\\server\\share\\x.wav", &total, &free));
    EXPECT_EQ(E_FAIL, GetAudioFileLastError());
    EXPECT_FALSE(FileSysGetFreeSpace(nullptr, &total, &free));
}

TEST(FileSysTest, FoldersPathsAndEnumeration)
{
    IFileSys* pFs = GetFileSys();
    std::string folder = Folder();
    std::filesystem::create_directories(folder + "/Takes");
    std::u16string takes = Win(folder + "/Takes");
    ASSERT_EQ(S_OK, pFs->SetFolder(takes.c_str()));
    WCHAR buffer[MAX_PATH];
    ASSERT_EQ(S_OK, pFs->GetFolder(buffer, MAX_PATH));
    EXPECT_EQ(takes + u"\\", std::u16string(buffer));  // the case kept
    // The buffer must hold the path, the added backslash and the terminating null, size + 2
    // characters in all; this is one short.
    EXPECT_EQ(E_INVALIDARG, pFs->GetFolder(buffer, static_cast<int>(takes.size()) + 1));  // no room for the backslash
    EXPECT_EQ(E_FAIL, pFs->SetFolder(Win(folder + "/missing").c_str()));
    EXPECT_FALSE(FileSysSetFolder(Win(folder + "/Takes/none.wav").c_str()));

    // An empty folder lists nothing; then two files.
    CAudEnumFiles* pEnum = nullptr;
    // The two refused SetFolder calls above left the folder alone, so this still lists Takes.
    ASSERT_EQ(S_OK, pFs->EnumFiles(&pEnum));
    EXPECT_FALSE(pEnum->First());
    EXPECT_EQ(S_OK, pFs->ReleaseEnum(pEnum));
    WriteBytes(folder + "/Takes/one.wav", "1");
    WriteBytes(folder + "/Takes/two.wav", "2");
    ASSERT_TRUE(FileSysEnumFiles(&pEnum));
    // A set, because the order of the listing is not part of the check.
    std::set<std::u16string> names;
    for (BOOL more = pEnum->First(); more; more = pEnum->Next())
        names.insert(pEnum->GetName());
    EXPECT_EQ((std::set<std::u16string>{u"one.wav", u"two.wav"}), names);
    EXPECT_FALSE(pEnum->Next());
    EXPECT_TRUE(FileSysReleaseEnum(pEnum));
    EXPECT_EQ(E_INVALIDARG, pFs->ReleaseEnum(nullptr));

    std::u16string one = takes + u"\\one.wav";
    std::u16string moved = takes + u"\\moved.wav";
    EXPECT_TRUE(FileSysExists(one.c_str()));
    EXPECT_TRUE(FileSysRename(one.c_str(), moved.c_str()));
    EXPECT_FALSE(pFs->Exists(one.c_str()));
    EXPECT_TRUE(FileSysRemove(moved.c_str()));
    EXPECT_EQ(E_FAIL, pFs->Remove(moved.c_str()));

    WCHAR dir[MAX_PATH], name[MAX_PATH];
    ASSERT_EQ(S_OK, pFs->SplitPath(u"C:\\a\\b.wav", dir, MAX_PATH, name, MAX_PATH));
    EXPECT_EQ(std::u16string(u"C:\\a\\"), dir);
    EXPECT_EQ(std::u16string(u"b.wav"), name);
    // "b.wav" has five characters and needs six with its null.
    EXPECT_EQ(E_INVALIDARG, pFs->SplitPath(u"C:\\a\\b.wav", dir, MAX_PATH, name, 5));
    ASSERT_TRUE(FileSysGetFullPath(u"C:\\a\\..\\b.wav", buffer, MAX_PATH));
    EXPECT_EQ(std::u16string(u"C:\\b.wav"), buffer);
    // Too small a buffer is E_FAIL here, where SplitPath and GetFolder answer E_INVALIDARG.
    EXPECT_EQ(E_FAIL, pFs->GetFullPath(u"C:\\a\\b.wav", buffer, 5));
    EXPECT_EQ(260, FileSysGetMaxPath());
    EXPECT_EQ(14, FileSysGetMaxName());
}

TEST(FileSysTest, OpenFileGivesAReferencedWaveFileOrTheOpenFailure)
{
    IFileSys* pFs = GetFileSys();
    std::string folder = Folder();
    // Starts as a non-null value, so the check below proves that a refused open clears the
    // pointer.
    IFile* pFile = reinterpret_cast<IFile*>(1);
    EXPECT_EQ(E_INVALIDARG, pFs->OpenFile(Win(folder + "/x.wav").c_str(), 16, 4, 0, &pFile));
    EXPECT_EQ(nullptr, pFile);
    EXPECT_FALSE(std::filesystem::exists(folder + "/x.wav"));

    // Created in a folder that does not exist yet.
    ASSERT_EQ(S_OK, pFs->OpenFile(Win(folder + "/new/deep/x.wav").c_str(), 4, 4, 10, &pFile));
    ASSERT_NE(nullptr, pFile);
    // Ten frames of four bytes are 40 bytes, beside 4096 others: the file has its full 4136 bytes
    // before any sample is written.
    EXPECT_EQ(4096u + 40, std::filesystem::file_size(folder + "/new/deep/x.wav"));
    IStreamingFile* pStream = nullptr;
    ASSERT_EQ(S_OK, pFile->QueryInterface(__uuidof(IStreamingFile), reinterpret_cast<void**>(&pStream)));
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(S_OK, pStream->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&pUnknown)));
    // COM identity: asking any interface of an object for IUnknown must give the same pointer.
    EXPECT_EQ(static_cast<IUnknown*>(pFile), pUnknown);
    pUnknown->Release();
    pStream->Release();
    // Zero is left only because both queried references were released first.
    EXPECT_EQ(0u, pFile->Release());

    EXPECT_EQ(E_AUD_OPEN_FAILED, pFs->OpenFile(Win(folder + "/none.wav").c_str(), 9, 0, 0, &pFile));
    EXPECT_EQ(E_AUD_OPEN_FAILED, GetAudioFileLastError());
}
