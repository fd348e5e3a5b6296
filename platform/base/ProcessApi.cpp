/*
 * Starts a program with posix_spawn and keeps its pid in a reference-counted waitable object.
 * CreateProcess checks the arguments and paths, spawns, then gives the object to a detached thread
 * that blocks in waitpid, stores the exit code and wakes the waiters. The caller's two handles and
 * that thread hold one reference each, so closing both handles early neither leaves the child
 * unreaped nor frees the object under the thread. The two query functions find the object again
 * from a handle.
 */
#include "ProcessApi.h"

#include "PathApi.h"
#include "WaitableObject.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace
{
// A started program: waitable, signalled when it ends. A reaper thread of its own waits for
// the process (holding a reference on the object until then), records the exit code and
// signals the object.
// Locks: m_lock (CWaitableObject) guards the exit code and the finished flag.
class CProcessObject : public CWaitableObject
{
public:
    explicit CProcessObject(pid_t pid) : m_pid(pid) {}

    // [any] never blocks beyond starting the reaper. false when no thread can be started (the
    // process is then reaped before returning, after it ends).
    bool StartReaper()
    {
        // Taken before the thread exists, since a short-lived program can be reaped, and Reap's
        // Release run, before this function returns. If the thread can't be started, the catch
        // block runs Reap here and that drops the same reference.
        AddRef();
        try
        {
            std::thread([this] { Reap(); }).detach();
            return true;
        }
        catch (...)
        {
            Reap();
            return false;
        }
    }

    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bFinished ? m_dwExitCode : STILL_ACTIVE;
    }

    pid_t Pid() const { return m_pid; }

protected:
    ~CProcessObject() override = default;

    // The flag is never cleared and AcquireLocked consumes nothing, so an ended process stays
    // signalled for all its waiters and for later waits.
    bool IsSignalledLocked(const CWaitNode&) const override { return m_bFinished; }
    void AcquireLocked(CWaitNode&) override {}

private:
    // [reaper] may block until the process ends.
    void Reap()
    {
        int status = 0;
        pid_t r;
        // A signal handler can interrupt waitpid; giving up then would leave the child unreaped.
        do
            r = waitpid(m_pid, &status, 0);
        while (r < 0 && errno == EINTR);
        DWORD code = 0;
        // WEXITSTATUS keeps the low 8 bits, so exit(259) is stored as 3 and can't be mistaken for
        // STILL_ACTIVE. A program ended by signal 9 gets 137.
        if (r == m_pid && WIFEXITED(status))
            code = static_cast<DWORD>(WEXITSTATUS(status));
        else if (r == m_pid && WIFSIGNALED(status))
            code = 128 + static_cast<DWORD>(WTERMSIG(status));
        {
            // The code and the flag change under one lock, so whoever sees the flag reads the
            // final code. The block closes before Release, which may destroy the object and m_lock
            // with it.
            std::lock_guard<std::mutex> guard(m_lock);
            m_dwExitCode = code;
            m_bFinished = true;
            WakeWaitersLocked();
        }
        Release();
    }

    // Const, so Pid reads it without the lock. Once the process is reaped, the system may give the
    // same number to another one.
    const pid_t m_pid;
    DWORD m_dwExitCode = 0;   // guarded by m_lock
    bool m_bFinished = false; // guarded by m_lock
};

// Takes the error number that the posix_spawn calls return; they don't report through errno.
DWORD ErrorOfSpawn(int err)
{
    switch (err)
    {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}
} // namespace

BOOL CreateProcess(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                   BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                   LPSTARTUPINFO, LPPROCESS_INFORMATION lpProcessInformation)
{
    if (lpApplicationName == nullptr || lpApplicationName[0] == 0 || lpProcessInformation == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpCommandLine != nullptr && lpCommandLine[0] != 0)
        return Fail(ERROR_NOT_SUPPORTED);
    // Accepted flags have no further effect. DEBUG_PROCESS leaves 0x1 after the mask and is
    // refused, while CREATE_NO_WINDOW with CREATE_NEW_CONSOLE leaves 0 and passes.
    if (bInheritHandles || lpEnvironment != nullptr ||
        (dwCreationFlags & ~static_cast<DWORD>(CREATE_NEW_CONSOLE | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);

    const std::string program = HostPathFromWindows(lpApplicationName);
    struct stat st{};
    if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(ERROR_FILE_NOT_FOUND);
    std::string folder;
    if (lpCurrentDirectory != nullptr && lpCurrentDirectory[0] != 0)
    {
        folder = HostPathFromWindows(lpCurrentDirectory);
        if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Fail(ERROR_PATH_NOT_FOUND);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Only the standard handles go with the program; its signals start as a new program's.
    int err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The folder changes in the child alone; the current folder is shared by all threads of this
    // process and must not move.
    if (err == 0 && !folder.empty())
        err = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (err == 0)
        err = posix_spawnattr_setsigdefault(&attributes, &all);
    if (err == 0)
        err = posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn disregards both signal sets, and the program would inherit
    // this process's ignored signals and this thread's blocked ones.
    if (err == 0)
        err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    if (err == 0)
    {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    }
    // Runs whether or not a step above failed: the first error skips the remaining steps but not
    // the cleanup.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return Fail(ErrorOfSpawn(err));

    auto* pProcess = new CProcessObject(pid);
    // The result isn't needed, as the handles are valid either way. The creation reference, which
    // becomes the first handle's, keeps the object alive even if the reaper finishes before the
    // next line.
    pProcess->StartReaper();
    pProcess->AddRef(); // the second handle
    lpProcessInformation->hProcess = pProcess->ToHandle();
    lpProcessInformation->hThread = pProcess->ToHandle();
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    CKernelRef<CProcessObject> process(hProcess);
    if (!process)
        return Fail(ERROR_INVALID_HANDLE);
    if (lpExitCode == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    *lpExitCode = process->ExitCode();
    return TRUE;
}

DWORD GetProcessId(HANDLE hProcess)
{
    CKernelRef<CProcessObject> process(hProcess);
    if (!process)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(process->Pid());
}
