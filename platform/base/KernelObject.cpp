/*
 * Implements the reference counting and handle checks beneath every HANDLE. A handle is the
 * object's own address, so FromHandle turns it back into a pointer after ruling out pseudo handles
 * and a wrong magic value. CloseHandle and DuplicateHandle go through that check, then drop or add
 * references; the object deletes itself when the count reaches 0.
 */
#include "KernelObject.h"

#include "WinError.h"

CKernelObject::CKernelObject() : m_magic(kLiveMagic), m_refs(1)
{
}

CKernelObject::~CKernelObject()
{
    m_magic.store(kDeadMagic, std::memory_order_relaxed);
}

void CKernelObject::AddRef()
{
    m_refs.fetch_add(1, std::memory_order_relaxed);
}

void CKernelObject::Release()
{
    // The acquire-release order makes what other holders wrote before their Release visible to the
    // thread that runs the destructor.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool CKernelObject::TryAddRef()
{
    LONG refs = m_refs.load(std::memory_order_relaxed);
    while (refs > 0)
    {
        // A failed exchange reloads refs, so the loop tests the new count and gives up once it has
        // reached 0.
        if (m_refs.compare_exchange_weak(refs, refs + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

CKernelObject* CKernelObject::FromHandle(HANDLE handle)
{
    // Null, INVALID_HANDLE_VALUE and the other pseudo handles (GetCurrentThread() is -2)
    // sit in the last page of the address space, where no object lives.
    if (!handle || reinterpret_cast<uintptr_t>(handle) >= ~static_cast<uintptr_t>(0xFFF))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Valid only for values made by ToHandle, which yields the CKernelObject address; a derived
    // pointer cast straight to HANDLE could differ from it.
    auto* object = static_cast<CKernelObject*>(handle);
    if (object->m_magic.load(std::memory_order_relaxed) != kLiveMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

CKernelObject* CKernelObject::CreateDuplicate()
{
    AddRef();
    return this;
}

BOOL CloseHandle(HANDLE handle)
{
    CKernelObject* object = CKernelObject::FromHandle(handle);
    if (!object)
        return FALSE;
    object->Release();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions)
{
    UNREFERENCED_PARAMETER(dwDesiredAccess);
    UNREFERENCED_PARAMETER(bInheritHandle);
    // GetCurrentProcess() is the pseudo handle -1: other processes' handles are not reachable.
    const HANDLE hThisProcess = INVALID_HANDLE_VALUE;
    if (lpTargetHandle)
        *lpTargetHandle = nullptr;
    CKernelObject* source = CKernelObject::FromHandle(hSourceHandle);
    if (!source)
        return FALSE;
    if (hSourceProcessHandle != hThisProcess || hTargetProcessHandle != hThisProcess || !lpTargetHandle)
    {
        if (dwOptions & DUPLICATE_CLOSE_SOURCE)
            source->Release();
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The duplicate is made before the source is released. With a count of 1 the default path goes
    // to 2 and back to 1; the other order would delete the object first.
    CKernelObject* copy = source->CreateDuplicate();
    if (dwOptions & DUPLICATE_CLOSE_SOURCE)
        source->Release();
    if (!copy)
    {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return FALSE;
    }
    *lpTargetHandle = copy->ToHandle();
    return TRUE;
}
