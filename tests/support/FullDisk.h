#pragma once

// A full disk for the tests that must see writes fail for want of room: a small tmpfs mounted
// in a private mount namespace of a child process (the tests run as root), or, where this
// process may not mount, a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) that stands in
// for it: a write past the limit fails as a write to a full disk does.

#include <cstddef>
#include <functional>
#include <string>

namespace FullDisk
{
    // The exit code of RunOnSmallDisk when no file system could be mounted.
    constexpr int kMountRefused = 77;

    // Forks; the child gets a private mount namespace with a tmpfs of `bytes` bytes at a new
    // empty folder (host path) and runs body(folder) there, which answers 0 for success or the
    // line of its first failed check. Answers the child's exit code (kMountRefused when it could
    // not mount, -1 when it died). Only for bodies that need no other thread of this process.
    int RunOnSmallDisk(size_t bytes, const std::function<int(const std::string& folder)>& body);

    // Runs body with the process's file-size limit at `bytes` and SIGXFSZ ignored, and restores
    // both afterwards.
    void WithFileSizeLimit(size_t bytes, const std::function<void()>& body);

    // Run body on the calling thread alone with the folder (host path, existing) changed in a
    // mount namespace of that thread's own, which the other threads of the process (and other
    // processes) never see: the calling thread's file calls, the application's when it is the
    // thread the application runs on, meet it. Afterwards the thread is back in its namespace
    // and its working folder. Each answers false, running nothing, where this process may not
    // mount (the tests run as root).
    // The folder read-only, as a read-only mount makes it: its files read, every write and every
    // new name in it refused (EROFS), whoever asks.
    bool WithReadOnlyFolder(const std::string& folder, const std::function<void()>& body);
    // A new empty disk of `bytes` bytes at the folder (a tmpfs): writes beyond its room fail as
    // they do on a full disk (ENOSPC).
    bool WithSmallDiskAt(const std::string& folder, size_t bytes, const std::function<void()>& body);
}
