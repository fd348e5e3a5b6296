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
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

CKernelObject* CKernelObject::FromHandle(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* object = static_cast<CKernelObject*>(handle);
    if (object->m_magic.load(std::memory_order_relaxed) != kLiveMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

BOOL CloseHandle(HANDLE handle)
{
    CKernelObject* object = CKernelObject::FromHandle(handle);
    if (!object)
        return FALSE;
    object->Release();
    return TRUE;
}
