#pragma once

// SThreadReads: what the calling thread's reads have taken from the kernel, read calls and
// bytes, as /proc/thread-self/io counts them. Each look is one read call of its own, which the
// next look counts and Since takes off again.
// Threads: [any]; a look counts only the calling thread.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

struct SThreadReads
{
    bool bKnown = false;      // false where the counts cannot be had
    uint64_t llCalls = 0;
    uint64_t llBytes = 0;
    uint64_t llOwnBytes = 0;  // of the read that made this look

    static SThreadReads Now()
    {
        SThreadReads r;
        const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return r;
        char text[512];
        const ssize_t n = read(fd, text, sizeof(text) - 1);
        close(fd);
        if (n <= 0)
            return r;
        text[n] = '\0';
        const char* pBytes = std::strstr(text, "rchar: ");
        const char* pCalls = std::strstr(text, "syscr: ");
        if (!pBytes || !pCalls)
            return r;
        r.bKnown = true;
        r.llBytes = std::strtoull(pBytes + 7, nullptr, 10);
        r.llCalls = std::strtoull(pCalls + 7, nullptr, 10);
        r.llOwnBytes = static_cast<uint64_t>(n);
        return r;
    }

    // The reads made between `before` and this later look.
    SThreadReads Since(const SThreadReads& before) const
    {
        SThreadReads d;
        d.bKnown = bKnown && before.bKnown;
        d.llCalls = llCalls - before.llCalls - 1;
        d.llBytes = llBytes - before.llBytes - before.llOwnBytes;
        return d;
    }
};
