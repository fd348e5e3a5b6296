/*
 * Checks disk files, memory files and wildcard searches for the results, positions and exception
 * causes that MFC callers rely on. ScratchPath supplies Windows-style names in a host folder, and
 * CauseOf reduces a thrown CFileException to its cause number so that a failure can be compared
 * like a value. Within a test the steps build on one another: an open handle, a file position or a
 * renamed file left by one check is the starting point of the next, so their order matters.
 */
#include "Afx.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unistd.h>

namespace
{

// A Windows-style path in this test's scratch folder.
CString ScratchPath(LPCTSTR name)
{
    CString path(WindowsPathFromHost(TestEnvironment::ScratchDir().c_str()));
    return path + u"\\" + name;
}

// Runs f and returns the cause of the CFileException* it throws (-1 when none is thrown).
template <typename F>
int CauseOf(F f)
{
    try
    {
        f();
    }
    catch (CFileException* e)
    {
        // The cause is copied out first because Delete ends the life of the exception object.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    // No cause has this value, so a missing exception cannot pass for an expected one. Exceptions
    // of other types are not caught here and reach the test framework.
    return -1;
}

TEST(CFile, OpenFailures)
{
    CString missing = ScratchPath(u"missing.bin");
    // The constructor reports failure by throwing, whereas Open below returns FALSE and fills in
    // the exception object it was given.
    EXPECT_EQ(CauseOf([&] { CFile f(missing, CFile::modeRead); }), CFileException::fileNotFound);

    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(missing, CFile::modeRead | CFile::shareDenyWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(CString(error.m_strFileName).Find(u"missing.bin"), -1);
    WCHAR message[256];
    EXPECT_TRUE(error.GetErrorMessage(message, 256));
    EXPECT_NE(CString(message).Find(u"missing.bin"), -1);
    // A failed Open leaves the object closed, which is why the same file can be used for the
    // attempts that follow.
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_FALSE(file.Open(u"", CFile::modeRead, &error));
    EXPECT_FALSE(file.Open(missing, CFile::modeRead));  // no error record wanted

    CString folderFile = ScratchPath(u"no-such-folder\\x.bin");
    // modeCreate makes the file but not its folder, so the cause is badPath and not fileNotFound.
    EXPECT_EQ(CauseOf([&] { CFile f(folderFile, CFile::modeCreate | CFile::modeWrite); }), CFileException::badPath);

    // A second open that the first one's share mode refuses.
    CString locked = ScratchPath(u"locked.bin");
    CFile first(locked, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    // This open denies nothing itself. It is the exclusive mode of the handle already held by
    // first that refuses it.
    EXPECT_FALSE(file.Open(locked, CFile::modeRead | CFile::shareDenyNone, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    first.Close();
    // The same call succeeds once first is closed, and the read-only handle it leaves open is the
    // one written to below.
    EXPECT_TRUE(file.Open(locked, CFile::modeRead | CFile::shareDenyNone, &error));

    // Writing through a handle opened for reading.
    char byte = 1;
    EXPECT_EQ(CauseOf([&] { file.Write(&byte, 1); }), CFileException::accessDenied);
}

TEST(CFile, ReadWriteSeek64)
{
    CString path = ScratchPath(u"data.bin");
    {
        // The inner scope ends this object's life before the file is opened again by name.
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
        EXPECT_EQ(file.GetFileName(), u"data.bin");
        EXPECT_EQ(file.GetFileTitle(), u"data");
        EXPECT_EQ(file.GetFilePath().Right(9), u"\\data.bin");
        file.Write("abcdef", 6);
        EXPECT_EQ(file.GetPosition(), 6u);
        EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
        // Zeroed so that the four bytes read below end in a terminator for the string comparison.
        char buf[8] = {};
        EXPECT_EQ(file.Read(buf, 8), 4u);  // a short read at the end
        EXPECT_STREQ(buf, "cdef");
        // Reading at the end of the file returns 0 and does not throw.
        EXPECT_EQ(file.Read(buf, 8), 0u);

        // Past 4 GB (a sparse file).
        const ULONGLONG far = 0x100000000ULL + 10;
        // The offset is 2^32 + 10. Cut to 32 bits it would be 10, and the length check below would
        // then see 13.
        EXPECT_EQ(file.Seek(static_cast<LONGLONG>(far), CFile::begin), far);
        file.Write("xyz", 3);
        EXPECT_EQ(file.GetLength(), far + 3);
        EXPECT_EQ(file.Seek(-3, CFile::end), far);
        // Starts from far, where the previous seek ended, so the next read begins at the y.
        EXPECT_EQ(file.Seek(1, CFile::current), far + 1);
        EXPECT_EQ(file.Read(buf, 2), 2u);
        EXPECT_EQ(std::memcmp(buf, "yz", 2), 0);
        EXPECT_EQ(CauseOf([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);

        // The position was far + 3 after the read, and shortening the file pulls it back to the
        // new end.
        file.SetLength(4);
        EXPECT_EQ(file.GetLength(), 4u);
        EXPECT_EQ(file.GetPosition(), 4u);
        file.Flush();
        file.Close();
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    }

    CFile reopen;
    ASSERT_TRUE(reopen.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    EXPECT_EQ(reopen.GetLength(), 4u);  // modeNoTruncate keeps the contents
    reopen.Close();

    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, 4u);
    EXPECT_GT(status.m_mtime.GetTime(), 0);
    // A missing file is an ordinary FALSE here, while Rename and Remove throw for it.
    EXPECT_FALSE(CFile::GetStatus(ScratchPath(u"nothing"), status));

    CString renamed = ScratchPath(u"renamed.bin");
    CFile::Rename(path, renamed);
    EXPECT_FALSE(CFile::GetStatus(path, status));
    EXPECT_EQ(CauseOf([&] { CFile::Rename(path, renamed); }), CFileException::fileNotFound);
    CFile::Remove(renamed);
    EXPECT_EQ(CauseOf([&] { CFile::Remove(renamed); }), CFileException::fileNotFound);
}

TEST(CFile, DiskFullThrows)
{
    // On Linux /dev/full can be opened but its writes fail with a no-space error, which gives a
    // full disk without filling one. The test is skipped where the device is absent or not
    // writable.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CFile file;
    CFileException error;
    // The Windows-style name has to reach the host's /dev/full; if it does not open, there is
    // nothing to test.
    if (!file.Open(u"C:\\dev\\full", CFile::modeWrite | CFile::shareDenyNone, &error))
        GTEST_SKIP() << "/dev/full cannot be opened here";
    char block[4096] = {};
    EXPECT_EQ(CauseOf([&] { file.Write(block, sizeof block); }), CFileException::diskFull);
}

TEST(CMemFile, GrowsAndAttaches)
{
    CMemFile mem(16);
    EXPECT_EQ(mem.GetLength(), 0u);
    // 1000 ints of 4 bytes make 4000 bytes, far beyond the 16 given to the constructor, so the
    // buffer has to grow many times.
    for (int i = 0; i < 1000; ++i)
        mem.Write(&i, sizeof i);
    EXPECT_EQ(mem.GetLength(), 4000u);
    mem.SeekToBegin();
    int value = -1;
    // Offset 3996 is the last int, so the read after it finds the end.
    mem.Seek(4 * 999, CFile::begin);
    EXPECT_EQ(mem.Read(&value, sizeof value), sizeof value);
    EXPECT_EQ(value, 999);
    EXPECT_EQ(mem.Read(&value, sizeof value), 0u);

    // Seeking past the end, then writing, fills the gap with zeros.
    mem.Seek(10, CFile::end);
    // Lands at offset 4010, making the length 4011. Offsets 4000 to 4009 are the gap, and 4005 is
    // sampled from it.
    mem.Write("!", 1);
    EXPECT_EQ(mem.GetLength(), 4011u);
    EXPECT_EQ(mem.GetBuffer()[4005], 0);
    EXPECT_EQ(mem.GetBuffer()[4010], '!');
    EXPECT_EQ(CauseOf([&] { mem.Seek(-1, CFile::begin); }), CFileException::badSeek);
    mem.SetLength(8);
    EXPECT_EQ(mem.GetPosition(), 8u);

    // Detach hands the memory over.
    ULONGLONG length = mem.GetLength();
    // The length was read beforehand because the file is empty after Detach. From here p is the
    // test's to pass on.
    BYTE* p = mem.Detach();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(mem.GetLength(), 0u);

    // A growable buffer from malloc is taken over and grown.
    CMemFile grow;
    // With a growth step the attached memory is only capacity, so the length starts at 0 and not
    // at 8.
    grow.Attach(p, 8, 64);
    EXPECT_EQ(grow.GetLength(), 0u);
    std::string text(300, 'q');
    // 300 bytes do not fit in 8, so the block is reallocated and p must not be used after this.
    grow.Write(text.data(), static_cast<UINT>(text.size()));
    EXPECT_EQ(grow.GetLength(), 300u);

    // A fixed buffer keeps its size: writing past it throws CMemoryException.
    BYTE fixed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Without a growth step the array counts as existing content, so the length is 8 at once.
    CMemFile view(fixed, sizeof fixed);
    EXPECT_EQ(view.GetLength(), 8u);
    BYTE b = 0;
    view.Seek(7, CFile::begin);
    EXPECT_EQ(view.Read(&b, 1), 1u);
    EXPECT_EQ(b, 8);
    view.SeekToBegin();
    view.Write("ab", 2);
    EXPECT_EQ(fixed[0], 'a');
    bool bThrown = false;
    try
    {
        // The position is 2 after the short write, so ten more bytes would need 12 and the buffer
        // has 8.
        view.Write("0123456789", 10);
    }
    catch (CMemoryException* e)
    {
        bThrown = true;
        e->Delete();
    }
    EXPECT_TRUE(bThrown);
    // The same address comes back, so the file worked in the caller's array and not in a copy.
    EXPECT_EQ(view.Detach(), fixed);
}

TEST(CFileFind, ListsMatches)
{
    CString folder = ScratchPath(u"find");
    ASSERT_TRUE(CreateDirectory(folder, nullptr));
    // A folder whose name also matches the pattern, so the search must return it and the loop must
    // filter it out.
    ASSERT_TRUE(CreateDirectory(folder + u"\\sub.txt", nullptr));
    for (LPCTSTR name : {u"one.txt", u"two.TXT", u"three.wav"})
    {
        CFile file(folder + u"\\" + name, CFile::modeCreate | CFile::modeWrite);
        file.Write("1234", 4);
    }

    CFileFind finder;
    EXPECT_FALSE(finder.FindNextFile());  // nothing searched yet
    std::set<std::u16string> files;
    // TRUE means a match exists, but no entry is loaded until FindNextFile is called.
    BOOL bMore = finder.FindFile(folder + u"\\*.txt");
    EXPECT_TRUE(bMore);
    EXPECT_EQ(finder.GetRoot(), folder);
    while (bMore)
    {
        // Loads the current entry and returns whether another follows. The body therefore still
        // handles the entry when bMore has just become FALSE; testing it earlier would lose the
        // last file.
        bMore = finder.FindNextFile();
        if (finder.IsDots() || finder.IsDirectory())
            continue;
        files.insert(finder.GetFileName().Str());
        EXPECT_EQ(finder.GetFilePath(), folder + u"\\" + finder.GetFileName());
        EXPECT_EQ(finder.GetLength(), 4u);
        CTime written;
        EXPECT_TRUE(finder.GetLastWriteTime(written));
        EXPECT_GT(written.GetTime(), 0);
    }
    // two.TXT is found by *.txt because matching ignores case, and its name keeps the case it was
    // created with.
    EXPECT_EQ(files, (std::set<std::u16string>{u"one.txt", u"two.TXT"}));

    // Every entry, with the dots.
    int nDots = 0, nDirs = 0, nFiles = 0;
    bMore = finder.FindFile(folder + u"\\*.*");
    while (bMore)
    {
        bMore = finder.FindNextFile();
        nDots += finder.IsDots() ? 1 : 0;
        nDirs += (finder.IsDirectory() && !finder.IsDots()) ? 1 : 0;
        nFiles += finder.IsDirectory() ? 0 : 1;
    }
    EXPECT_EQ(nDirs, 1);
    EXPECT_EQ(nFiles, 3);
    // Only an upper limit, since a search may leave out the dot entries.
    EXPECT_LE(nDots, 2);

    EXPECT_FALSE(finder.FindFile(folder + u"\\*.none"));
    EXPECT_FALSE(finder.FindNextFile());
}

}  // namespace
