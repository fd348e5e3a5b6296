#pragma once

// CSharedSegment: a block of POSIX shared memory (mode 0600) that the processes of one user
// find by a kind and a name, the memory behind named events and named file mappings.
// Its system name is made from the user id, the user's private runtime folder and a hash of
// the kind and name, so a test that sets its own XDG_RUNTIME_DIR sees only its own objects.
// Existence follows CNamedLockFile: the block exists while some process holds the name; the
// creator (the first holder) makes it fresh and runs its initialiser while no other process
// can open it, and the last holder removes it.
// Ownership: owned by the object that names it. Threads: [any]; Open and Close may block
// briefly (the folder's guard), the memory itself is used without locks by its owner's rules.

#include "NamedLockFile.h"

#include <cstddef>
#include <functional>
#include <string>

class CSharedSegment
{
public:
    CSharedSegment() = default;
    ~CSharedSegment();
    CSharedSegment(const CSharedSegment&) = delete;
    CSharedSegment& operator=(const CSharedSegment&) = delete;

    // [any] may block briefly. Takes the name. When no process holds it: with bCreate the
    // block is made with cbSize zeroed bytes and init runs on it (when given), *pbExisted =
    // false; without bCreate ERROR_FILE_NOT_FOUND. When it exists, it is opened whatever its
    // size (*pbExisted = true). bMapWhole maps all of it (Data()); the descriptor stays open
    // for further views (Fd()). Win32 errors.
    DWORD Open(const char* kind, const std::u16string& name, bool bCreate, size_t cbSize, bool bMapWhole,
               const std::function<void(void*)>& init, bool* pbExisted);

    // [any] may block briefly. Unmaps, closes and lets the name go (the last holder removes
    // the block).
    void Close();

    // The whole block when Open mapped it, else nullptr.
    void* Data() const
    {
        return m_pData;
    }
    // The block's size in bytes, as its creator made it.
    size_t Size() const
    {
        return m_cbSize;
    }
    // The descriptor of the block (for views), or -1.
    int Fd() const
    {
        return m_fd;
    }

    // The system name of a block (exposed for tests).
    static std::string SystemNameOf(const char* kind, const std::u16string& name);

private:
    CNamedLockFile m_lock;
    std::string m_systemName;
    int m_fd = -1;
    void* m_pData = nullptr;
    size_t m_cbSize = 0;
};
