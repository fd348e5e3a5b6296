/*
 * Keeps the linked list of class records behind run-time type checks and creation by name. Static
 * AFX_CLASSINIT objects add records at start-up, FromName searches them under the lock, and
 * IsDerivedFrom instead follows the base-class pointers, which needs no lock.
 */
#include "CObject.h"

#include <cstring>
#include <mutex>
#include <string>

namespace
{

// A local static is built on first use, so registrations from other source files work whatever
// order their static objects are initialised in.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

CRuntimeClass* g_pFirstClass = nullptr;  // guarded by RegistryLock()

}  // namespace

// Written out because the IMPLEMENT macros need a base class. The null base pointer ends the walk
// in IsDerivedFrom.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(RUNTIME_CLASS(CObject));

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    // New records go to the front, so if two share a name FromName finds the later one.
    pNewClass->m_pNextClass = g_pFirstClass;
    g_pFirstClass = pNewClass;
}

CObject* CRuntimeClass::CreateObject()
{
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
    {
        if (p == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (lpszClassName == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (CRuntimeClass* p = g_pFirstClass; p != nullptr; p = p->m_pNextClass)
    {
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0)
            return p;
    }
    return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCTSTR lpszClassName)
{
    if (lpszClassName == nullptr)
        return nullptr;
    // Class names are identifiers: plain ASCII.
    std::string name;
    for (; *lpszClassName != 0; ++lpszClassName)
    {
        // Narrowing would drop the high byte: character 0x143 would become 0x43, "C", and could
        // match the wrong class.
        if (*lpszClassName >= 0x80)
            return nullptr;
        name += static_cast<char>(*lpszClassName);
    }
    return FromName(name.c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    CRuntimeClass* p = FromName(lpszClassName);
    // FromName has released the lock by now, so the new object's constructor may itself look up
    // classes.
    return p != nullptr ? p->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCTSTR lpszClassName)
{
    CRuntimeClass* p = FromName(lpszClassName);
    return p != nullptr ? p->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    // The virtual call starts from the object's own record; a class declared without the macros
    // reports its nearest ancestor that has them.
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const
{
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive& ar)
{
    (void)ar;
}

void CObject::AssertValid() const
{
}
