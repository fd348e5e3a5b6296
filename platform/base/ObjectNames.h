#pragma once

// CObjectNames: the process's namespace of named kernel objects (events, mutexes). One name
// names at most one live object; an object leaves the table when its last reference goes.
// Ownership: the table holds no references; the single instance lives until the process ends.
// Threads: [any]. Locks: m_lock guards m_names. An object whose count already reached zero
// stays in the table until its destructor removes it; lookups wait (yield) for that moment,
// so that a dying object is never revived and never counted as existing.

#include "WinTypes.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class CKernelObject;

class CObjectNames
{
public:
    static CObjectNames& Instance();

    // [any] may block briefly. The live object of name with one more reference
    // (*pbExisted = true), or else the result of create(), run under the table's lock and
    // entered under name (*pbExisted = false); create may return nullptr (having set the
    // last error) to enter nothing.
    CKernelObject* FindOrCreate(const std::u16string& name, const std::function<CKernelObject*()>& create, bool* pbExisted);

    // [any] may block briefly. Removes name when it names object; then runs whileLocked
    // (when not null) under the table's lock. Called by the object's destructor.
    void Remove(const std::u16string& name, CKernelObject* object, const std::function<void()>& whileLocked);

private:
    CObjectNames() = default;

    std::mutex m_lock;
    std::map<std::u16string, CKernelObject*> m_names;  // guarded by m_lock
};
