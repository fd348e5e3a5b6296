#pragma once

// CKernelObject: the base of everything a HANDLE names (events, mutexes, threads, files,
// find searches, file mappings, ...).
// Ownership: counted. Each open handle holds one reference; CloseHandle drops it, and a wait
// or an operation in flight holds its own reference so that a concurrent CloseHandle never
// frees the object under it.
// Threads: [any]. AddRef, Release and FromHandle never block and never allocate.

#include "WinTypes.h"

#include <atomic>

class CKernelObject
{
public:
    CKernelObject();
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

    // [any] never blocks.
    void AddRef();
    // [any] never blocks. The last reference deletes the object.
    void Release();
    // [any] never blocks. AddRef unless the object is already on its way to deletion (its
    // count reached 0); for tables that find objects by name and must not revive a dying one.
    bool TryAddRef();

    // [any] never blocks. The handle that names this object (the object's address).
    HANDLE ToHandle()
    {
        return static_cast<HANDLE>(this);
    }

    // [any] never blocks. The object a handle names, or nullptr for a null, invalid or closed
    // handle (SetLastError(ERROR_INVALID_HANDLE)). Holds no reference: use Ref for that.
    static CKernelObject* FromHandle(HANDLE handle);

    // [any] never blocks. FromHandle plus a dynamic type check.
    template <typename T>
    static T* FromHandleAs(HANDLE handle)
    {
        return dynamic_cast<T*>(FromHandle(handle));
    }

    // [any] never blocks. The object a duplicated handle names, holding that handle's
    // reference: by default this object again (AddRef), the same handle value; a file makes
    // a second handle of its own that shares the file pointer. Null when none can be made.
    virtual CKernelObject* CreateDuplicate();

protected:
    virtual ~CKernelObject();

private:
    static constexpr uint32_t kLiveMagic = 0x4B4F424A;  // 'KOBJ'
    static constexpr uint32_t kDeadMagic = 0xDEADDEAD;

    std::atomic<uint32_t> m_magic;
    std::atomic<LONG> m_refs;  // starts at 1: the creator's handle
};

// Security attributes of a new kernel object: accepted and ignored, except bInheritHandle,
// which the callers that create inheritable handles may read.
struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;

// Holds a reference on a kernel object for a scope.
template <typename T>
class CKernelRef
{
public:
    explicit CKernelRef(HANDLE handle) : m_p(CKernelObject::FromHandleAs<T>(handle))
    {
        if (m_p)
            m_p->AddRef();
    }
    ~CKernelRef()
    {
        if (m_p)
            m_p->Release();
    }
    CKernelRef(const CKernelRef&) = delete;
    CKernelRef& operator=(const CKernelRef&) = delete;

    T* operator->() const
    {
        return m_p;
    }
    T* get() const
    {
        return m_p;
    }
    explicit operator bool() const
    {
        return m_p != nullptr;
    }

private:
    T* m_p;
};

// [any] never blocks. Closes a handle of any kind.
BOOL CloseHandle(HANDLE handle);

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

// [any] never blocks. A further handle of the object hSourceHandle names, within this process
// (both process handles must be GetCurrentProcess()). A duplicated file handle is a handle of
// its own that shares the file pointer and keeps the file open until it is closed; for other
// objects the duplicate is a further reference under the same handle value, so each of the
// two handles is closed once. The access is always that of the source
// (DUPLICATE_SAME_ACCESS); DUPLICATE_CLOSE_SOURCE closes the source, also on failure.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
