#pragma once

// CNamedLockFile: makes a name visible to the other processes of the same user while this
// process holds it: a lock file per name and kind, held with a shared flock, in a private
// folder ($XDG_RUNTIME_DIR/morvane, else /tmp/morvane-<uid>).
// A name exists while some process holds its file. Creating, testing and removing run under
// an exclusive lock of the folder's guard file, so two processes never both see a name as
// new; the last holder removes the file. The folder must be a real folder owned by the user
// and closed to others, and files are opened without following links.
// Ownership: owned by its user (a named mutex). Threads: [any] may block briefly (the guard).

#include "WinTypes.h"

#include <functional>
#include <string>

class CNamedLockFile
{
public:
    CNamedLockFile() = default;
    ~CNamedLockFile();
    CNamedLockFile(const CNamedLockFile&) = delete;
    CNamedLockFile& operator=(const CNamedLockFile&) = delete;

    // [any] may block briefly. Holds the name. bCreate: the name is made when no process holds
    // it (*pbExisted tells which); otherwise ERROR_FILE_NOT_FOUND when nobody holds it.
    // ERROR_ACCESS_DENIED when the folder is not safe to use; other errors as Win32 codes.
    // kind keeps the names of different kinds of objects apart ("mutex", "event", ...).
    // underGuard, when given, runs while no other process can take or drop the name, with
    // whether the name existed; an error it answers gives the name up again and is returned.
    DWORD Open(const std::u16string& name, bool bCreate, bool* pbExisted, const char* kind = "mutex",
               const std::function<DWORD(bool bExisted)>& underGuard = nullptr);

    // [any] may block briefly. Lets the name go; the last holder removes the file. underGuard,
    // when given, runs first while no other process can take the name, with whether this was
    // the last holder.
    void Close(const std::function<void(bool bLast)>& underGuard = nullptr);

    // The file name a name maps to (letters, digits, '-' and '_' kept, other bytes of its
    // UTF-8 form as %XX; long names shortened with a hash). Exposed for tests.
    static std::string FileNameOf(const std::u16string& name, const char* kind = "mutex");

    // [any] may block briefly. The user's private folder of named objects, made when missing;
    // empty when it is not safe to use (not a real folder of ours closed to others).
    static std::string Folder();

private:
    int m_fd = -1;
    std::string m_path;
};
