// The disk reader driver's start without memory: whichever allocation fails, the start answers
// E_OUTOFMEMORY and frees what it made once. This program replaces the global operator new and
// delete (every unaligned form, over malloc and free, so that the sanitizer sees one allocator)
// with ones that can fail the n-th allocation of the calling thread.

#include "CDiskReaderDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
    // Allocations of this thread left before the one that fails (-1: none fails).
    thread_local long t_lAllocationsLeft = -1;

    bool FailThisAllocation()
    {
        if (t_lAllocationsLeft < 0)
            return false;
        return t_lAllocationsLeft-- == 0;
    }

    void* Allocate(std::size_t cb)
    {
        return FailThisAllocation() ? nullptr : std::malloc(cb ? cb : 1);
    }
}

void* operator new(std::size_t cb)
{
    void* p = Allocate(cb);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t cb)
{
    return operator new(cb);
}
void* operator new(std::size_t cb, const std::nothrow_t&) noexcept
{
    return Allocate(cb);
}
void* operator new[](std::size_t cb, const std::nothrow_t&) noexcept
{
    return Allocate(cb);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace
{
    // A host with nothing to stream.
    class CIdleHost : public IDiskReaderHost
    {
    public:
        BOOL IsRunning() override { return FALSE; }
        BOOL IsDocumentRateCurrent() override { return TRUE; }
        LONG GetBufferFrames() override { return 441; }
        LONG GetSampleRate() override { return 44100; }
        int GetBitDepth() override { return 16; }
        BOOL GetLoop(LONGLONG*, LONGLONG*) override { return FALSE; }
        HANDLE GetDiskEvent() override { return nullptr; }
        BOOL IsRecordingAudio() override { return FALSE; }
        void SetDiskReadError() override {}
        void SetDiskWriteError() override {}
        int GetAudioTrackCount() override { return 0; }
        void PrepareTrack(int, LONGLONG, BOOL) override {}
        void EnumTrackRegions(int, LONGLONG, LONGLONG, LONG, PFN_DISK_REGION, void*) override {}
        void EnumTrackClips(int, PFN_DISK_CLIP, void*) override {}
        void ResetTrackPlayers() override {}
    };
}

// Each allocation of the start fails in turn, up to the reader's being shared with the thread
// (the thread's own start is past it); then a start with memory runs the thread.
TEST(DiskReaderStartTest, AStartWithoutMemoryFailsCleanlyAtEveryAllocation)
{
    CIdleHost host;
    long lFailAt = 0;
    for (;; ++lFailAt)
    {
        SCOPED_TRACE(lFailAt);
        CDiskReaderDriver driver(nullptr, &host);
        t_lAllocationsLeft = lFailAt;
        const HRESULT hr = driver.Start();  // an exception escaping it fails the test
        const bool bFailed = t_lAllocationsLeft < 0;
        t_lAllocationsLeft = -1;
        if (!bFailed)
        {
            // Every allocation of the start was had: it ran.
            EXPECT_EQ(S_OK, hr);
            EXPECT_TRUE(driver.IsThreadRunning());
            EXPECT_EQ(S_OK, driver.Stop());
            break;
        }
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        EXPECT_FALSE(driver.IsThreadRunning());
        if (driver.GetReader())
            break;  // the reader is shared: what fails next is the thread's start
    }
    EXPECT_GE(lFailAt, 2);  // the gate, the reader and its sharing were each refused once
}
