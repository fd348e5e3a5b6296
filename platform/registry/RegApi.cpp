/*
 * Carries the registry calls out on CRegistryStore's trees of CRegNode, one tree for each root. A
 * call first turns its HKEY into a root and a path of folded names, then walks that path inside a
 * callback run by the store's Read or Modify, so node pointers stay within the callback. Opening
 * or creating a key puts a new entry in g_handles, and RegCloseKey takes it out and asks the store
 * to flush. Callbacks that alter something set changed. The handle lock is released before the
 * store is called, so the code here does not hold both locks at once.
 */
#include "RegApi.h"

#include "CRegistryStore.h"
#include "TextApi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{
    // An open key: the root and the folded names of its path. The key is found again by path on
    // every call, so a key deleted meanwhile (by this or another process) answers ERROR_KEY_DELETED.
    struct CKeyHandle
    {
        // One of the CRegistryStore::kRoot values, passed to the store to choose the tree.
        int root;
        // Empty when the handle stands for the root itself. Because this is a path and not a
        // pointer, a key deleted and created again at the same place is reached by the old handle.
        std::vector<std::u16string> path;  // folded names
        // The rights asked for at opening; RegSetValueEx and RegDeleteValue test them.
        REGSAM access;
    };

    std::mutex g_handlesLock;
    // The key is the address of the CKeyHandle it maps to, used only as a number to look up. A
    // stray HKEY is therefore not found instead of being dereferenced.
    std::unordered_map<HKEY, std::unique_ptr<CKeyHandle>> g_handles;  // guarded by g_handlesLock

    // Answers -1 for anything but the three roots. Callers test for >= 0, so the kRoot constants
    // must not be negative.
    int PredefinedRoot(HKEY hKey)
    {
        if (hKey == HKEY_CLASSES_ROOT)
            return CRegistryStore::kRootClasses;
        if (hKey == HKEY_CURRENT_USER)
            return CRegistryStore::kRootCurrentUser;
        if (hKey == HKEY_LOCAL_MACHINE)
            return CRegistryStore::kRootLocalMachine;
        return -1;
    }

    // The key a handle names; false for an unknown handle.
    bool Resolve(HKEY hKey, CKeyHandle& key)
    {
        // Roots are matched before the table is searched, as they have no entry in g_handles and
        // need neither opening nor closing.
        int root = PredefinedRoot(hKey);
        if (root >= 0)
        {
            key = CKeyHandle{root, {}, KEY_ALL_ACCESS};
            return true;
        }
        std::lock_guard<std::mutex> lock(g_handlesLock);
        auto it = g_handles.find(hKey);
        if (it == g_handles.end())
            return false;
        // Copies the entry out under the lock, so the caller can go on using it when another
        // thread closes the handle.
        key = *it->second;
        return true;
    }

    HKEY NewHandle(const CKeyHandle& key)
    {
        auto handle = std::make_unique<CKeyHandle>(key);
        // The address must be read before the move below, which leaves handle null. The object
        // itself stays where it is, so the number remains valid as the map key.
        HKEY hKey = reinterpret_cast<HKEY>(handle.get());
        std::lock_guard<std::mutex> lock(g_handlesLock);
        g_handles.emplace(hKey, std::move(handle));
        return hKey;
    }

    // Splits "a\b\c" into names; empty parts (doubled or trailing backslashes) are skipped.
    LSTATUS SplitPath(LPCWSTR subKey, std::vector<std::u16string>& names, std::vector<std::u16string>* folded)
    {
        // Only names is cleared. The folded names are appended to what the caller put there, which
        // lets a caller start with the base path and get the full path back.
        names.clear();
        if (!subKey)
            return ERROR_SUCCESS;
        std::u16string name;
        for (const WCHAR* p = subKey;; ++p)
        {
            // The final NUL takes the same branch as a backslash, so the last name is stored
            // before the loop ends. For example "\a\\b\" gives "a" and "b".
            if (*p == u'\\' || *p == 0)
            {
                if (!name.empty())
                {
                    // The limit applies to one name, not to the whole path. Names split off before
                    // the long one stay in both lists, so the lists are not to be used after an
                    // error.
                    if (name.size() > MORVANE_REG_MAX_KEY_NAME)
                        return ERROR_INVALID_PARAMETER;
                    names.push_back(name);
                    if (folded)
                        folded->push_back(CRegistryStore::Fold(name));
                    name.clear();
                }
                if (*p == 0)
                    break;
            }
            else
            {
                name += *p;
            }
        }
        return ERROR_SUCCESS;
    }

    // Follows the first count names of folded down from root and answers null at the first one
    // missing. A count of 0 gives root itself, and a count one short of the path gives the parent.
    // The result is const only in spirit: callbacks under Read must not change the node, and the
    // pointer must not outlive the store's callback.
    CRegNode* Walk(const CRegNode& root, const std::vector<std::u16string>& folded, size_t count)
    {
        const CRegNode* node = &root;
        for (size_t i = 0; i < count && node; ++i)
        {
            auto it = node->subKeys.find(folded[i]);
            node = it == node->subKeys.end() ? nullptr : it->second.get();
        }
        return const_cast<CRegNode*>(node);
    }

    // Runs read, or change, on the node of an open key under the store's lock; a key deleted
    // since it was opened answers ERROR_KEY_DELETED.
    template <typename TRead>
    LSTATUS ReadKey(const CKeyHandle& key, TRead read)
    {
        return CRegistryStore::Instance().Read(key.root, [&](const CRegNode& root) {
            CRegNode* node = Walk(root, key.path, key.path.size());
            return node ? static_cast<LSTATUS>(read(node)) : static_cast<LSTATUS>(ERROR_KEY_DELETED);
        });
    }

    // The change callback must set changed when it alters the node. It is not called when the key
    // is gone, so changed is then left as the store passed it.
    template <typename TChange>
    LSTATUS ModifyKey(const CKeyHandle& key, TChange change)
    {
        return CRegistryStore::Instance().Modify(key.root, [&](CRegNode& root, bool& changed) {
            CRegNode* node = Walk(root, key.path, key.path.size());
            return node ? static_cast<LSTATUS>(change(node, changed)) : static_cast<LSTATUS>(ERROR_KEY_DELETED);
        });
    }

    // A null name becomes the empty name, which is how the default value of a key is stored.
    std::u16string ValueName(LPCWSTR name)
    {
        return name ? std::u16string(name) : std::u16string();
    }

    // Copies a name into a caller's buffer of *cch characters (NUL included); *cch becomes the
    // length without the NUL. ERROR_MORE_DATA when it does not fit.
    LSTATUS PutName(const std::u16string& name, LPWSTR buffer, LPDWORD cch)
    {
        if (!buffer || !cch)
            return ERROR_INVALID_PARAMETER;
        // The NUL needs room too: "abc" fits in *cch = 4, and *cch then becomes 3. When it does
        // not fit, *cch and the buffer are left alone.
        if (name.size() + 1 > *cch)
            return ERROR_MORE_DATA;
        std::memcpy(buffer, name.data(), name.size() * sizeof(WCHAR));
        buffer[name.size()] = 0;
        *cch = static_cast<DWORD>(name.size());
        return ERROR_SUCCESS;
    }

    // Copies value data the RegQueryValueEx way.
    LSTATUS PutData(const CRegValue& value, LPDWORD type, LPBYTE data, LPDWORD cbData)
    {
        if (type)
            *type = value.type;
        // Without a size pointer a call may still ask for the type alone, but a buffer of unknown
        // size is refused.
        if (!cbData)
            return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
        DWORD size = static_cast<DWORD>(value.data.size());
        if (data)
        {
            // Nothing is copied in part. A 10-byte value and a 4-byte buffer give ERROR_MORE_DATA
            // with *cbData = 10, so the caller can retry. With a null data the same size comes
            // back with ERROR_SUCCESS.
            if (size > *cbData)
            {
                *cbData = size;
                return ERROR_MORE_DATA;
            }
            // An empty vector may have a null data(), which memcpy must not be given even for a
            // length of 0.
            if (size)
                std::memcpy(data, value.data.data(), size);
        }
        *cbData = size;
        return ERROR_SUCCESS;
    }

    // Builds the full path from the base handle and subKey, finds or creates the nodes, and only
    // then makes a handle. The result is nulled first, so a failed call leaves no stale handle
    // with the caller. A null or empty subKey names the base key and yields a second handle to it,
    // to be closed on its own.
    LSTATUS OpenOrCreate(HKEY hKey, LPCWSTR subKey, bool create, LPCWSTR className, REGSAM access, PHKEY result,
                         LPDWORD disposition)
    {
        if (!result)
            return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        CKeyHandle base;
        if (!Resolve(hKey, base))
            return ERROR_INVALID_HANDLE;
        std::vector<std::u16string> names;
        // Starts as a copy of the base so that root and path carry over; the access is the one
        // asked for now, not the base's.
        CKeyHandle key = base;
        key.access = access;
        LSTATUS status = SplitPath(subKey, names, &key.path);
        if (status != ERROR_SUCCESS)
            return status;

        if (!create)
        {
            status = CRegistryStore::Instance().Read(base.root, [&](const CRegNode& root) {
                // Checked apart from the full path to tell a base key that has been deleted from a
                // subkey that does not exist. The casts give the lambda's returns one type, which
                // its deduced return type requires.
                if (!Walk(root, base.path, base.path.size()))
                    return static_cast<LSTATUS>(ERROR_KEY_DELETED);
                return static_cast<LSTATUS>(Walk(root, key.path, key.path.size()) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            });
        }
        else
        {
            DWORD made = REG_OPENED_EXISTING_KEY;
            status = ModifyKey(base, [&](CRegNode* node, bool& changed) {
                for (size_t i = 0; i < names.size(); ++i)
                {
                    // names holds only the new part with its original spelling, while key.path
                    // holds base and new part folded, hence the offset. With a base of one name
                    // and subKey "A\B", i = 0 uses key.path[1] and i = 1 uses key.path[2].
                    // operator[] inserts an empty pointer for a missing name, which is filled at
                    // once below.
                    std::unique_ptr<CRegNode>& child = node->subKeys[key.path[base.path.size() + i]];
                    if (!child)
                    {
                        child = std::make_unique<CRegNode>();
                        child->name = names[i];
                        // Only the last key of the path gets the class; parents created on the way
                        // have none, and a key that already exists keeps its own.
                        if (i + 1 == names.size() && className)
                            child->className = className;
                        made = REG_CREATED_NEW_KEY;
                        changed = true;
                    }
                    node = child.get();
                }
                return static_cast<LSTATUS>(ERROR_SUCCESS);
            });
            if (status == ERROR_SUCCESS && disposition)
                *disposition = made;
        }
        if (status == ERROR_SUCCESS)
            *result = NewHandle(key);
        return status;
    }

    // Deletes the key at subKey below hKey, with its subkeys when tree is true. An empty subKey
    // names the open key itself, while a null one is refused.
    LSTATUS DeleteKey(HKEY hKey, LPCWSTR subKey, bool tree)
    {
        if (!subKey)
            return ERROR_INVALID_PARAMETER;
        CKeyHandle base;
        if (!Resolve(hKey, base))
            return ERROR_INVALID_HANDLE;
        std::vector<std::u16string> names;
        std::vector<std::u16string> path = base.path;
        LSTATUS status = SplitPath(subKey, names, &path);
        if (status != ERROR_SUCCESS)
            return status;
        // Also keeps path.size() - 1 and path.back() below valid, as both need at least one name.
        if (path.empty())
            return ERROR_ACCESS_DENIED;  // a root is never deleted
        return CRegistryStore::Instance().Modify(base.root, [&](CRegNode& root, bool& changed) {
            if (!Walk(root, base.path, base.path.size()))
                return static_cast<LSTATUS>(ERROR_KEY_DELETED);
            CRegNode* parent = Walk(root, path, path.size() - 1);
            // The parent is looked up first because the erase is done in its map. It is null when
            // a name in the middle of the path is missing, which answers ERROR_FILE_NOT_FOUND like
            // a missing last name.
            CRegNode* node = parent ? Walk(*parent, {path.back()}, 1) : nullptr;
            if (!node)
                return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
            if (!tree && !node->subKeys.empty())
                return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
            // The map owns the node, so this frees it and everything below it. Open handles hold
            // paths and not pointers, so none dangle; their next read or change answers
            // ERROR_KEY_DELETED.
            parent->subKeys.erase(path.back());
            changed = true;
            return static_cast<LSTATUS>(ERROR_SUCCESS);
        });
    }
}

LSTATUS RegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return OpenOrCreate(hKey, lpSubKey, false, nullptr, samDesired, phkResult, nullptr);
}

LSTATUS RegOpenKey(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    return OpenOrCreate(hKey, lpSubKey, false, nullptr, KEY_ALL_ACCESS, phkResult, nullptr);
}

// Creates the missing keys along the whole path, not just the last one. The reserved, options and
// security arguments have no effect.
LSTATUS RegCreateKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD, REGSAM samDesired, const LPSECURITY_ATTRIBUTES,
                       PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return OpenOrCreate(hKey, lpSubKey, true, lpClass, samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKey(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    return OpenOrCreate(hKey, lpSubKey, true, nullptr, KEY_ALL_ACCESS, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey)
{
    if (PredefinedRoot(hKey) >= 0)
        return ERROR_SUCCESS;
    int root = -1;
    {
        std::lock_guard<std::mutex> lock(g_handlesLock);
        auto it = g_handles.find(hKey);
        if (it == g_handles.end())
            return ERROR_INVALID_HANDLE;
        // Must be read before the erase, which frees the CKeyHandle. The enclosing block ends the
        // lock before the flush, so other threads can use their handles during the write.
        root = it->second->root;
        g_handles.erase(it);
    }
    // A closed key's changes are written now (at the end of a batch while one is open); a failed
    // write keeps them for the next flush.
    CRegistryStore& store = CRegistryStore::Instance();
    if (!store.InBatch())
        store.Flush(root);
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    // Flushes the whole root the key belongs to, and unlike RegCloseKey hands the result to the
    // caller.
    return CRegistryStore::Instance().Flush(key.root);
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](CRegNode* node) {
        const CRegValue* value = node->FindValue(ValueName(lpValueName));
        if (!value)
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        return PutData(*value, lpType, lpData, lpcbData);
    });
}

LSTATUS RegSetValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    // Either bit is enough. The predefined roots pass, since Resolve gives them KEY_ALL_ACCESS.
    if (!(key.access & (KEY_SET_VALUE | MAXIMUM_ALLOWED)))
        return ERROR_ACCESS_DENIED;
    if (!lpData && cbData)
        return ERROR_NOACCESS;
    std::u16string name = ValueName(lpValueName);
    if (name.size() > MORVANE_REG_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    return ModifyKey(key, [&](CRegNode* node, bool& changed) {
        CRegValue* value = node->FindValue(name);
        if (!value)
        {
            node->values.push_back(CRegValue{name, dwType, {}});
            value = &node->values.back();
            // Set here as well as below, because a new value with no data already equals what is
            // being written: same type, empty data. The comparison alone would miss that it was
            // added.
            changed = true;
        }
        std::vector<BYTE> data(lpData, lpData + cbData);
        // Writing the same type and bytes again does not mark the root as changed. An existing
        // value also keeps the spelling of its name, even if the caller's differs in case.
        if (value->type != dwType || value->data != data)
        {
            value->type = dwType;
            value->data = std::move(data);
            changed = true;
        }
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteValue(HKEY hKey, LPCWSTR lpValueName)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & (KEY_SET_VALUE | MAXIMUM_ALLOWED)))
        return ERROR_ACCESS_DENIED;
    std::u16string folded = CRegistryStore::Fold(ValueName(lpValueName));
    return ModifyKey(key, [&](CRegNode* node, bool& changed) {
        for (auto it = node->values.begin(); it != node->values.end(); ++it)
        {
            if (CRegistryStore::Fold(it->name) == folded)
            {
                node->values.erase(it);
                changed = true;
                // Returns at once because the erase invalidates the iterator. The values behind
                // the erased one move up, so their RegEnumValue indexes drop by one.
                return static_cast<LSTATUS>(ERROR_SUCCESS);
            }
        }
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    });
}

// Sets the default value of a subkey, creating the subkey when it is missing. The last argument is
// ignored and the length measured from the string, NUL included: "abc" is stored as (3 + 1) * 2 =
// 8 bytes.
LSTATUS RegSetValue(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD)
{
    if (dwType != REG_SZ || !lpData)
        return ERROR_INVALID_PARAMETER;
    HKEY sub;
    LSTATUS status = RegCreateKey(hKey, lpSubKey, &sub);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueEx(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                           static_cast<DWORD>((wcslen(lpData) + 1) * sizeof(WCHAR)));
    // The temporary handle is closed whether or not the value was set, and outside a batch this
    // also flushes the root.
    RegCloseKey(sub);
    return status;
}

LSTATUS RegQueryValue(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData)
{
    HKEY sub;
    LSTATUS status = RegOpenKey(hKey, lpSubKey, &sub);
    if (status != ERROR_SUCCESS)
        return status;
    DWORD type = REG_SZ;
    DWORD size = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
    status = RegQueryValueEx(sub, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(lpData), lpcbData ? &size : nullptr);
    RegCloseKey(sub);
    // A missing subkey has already returned above, so here this status can only mean that the key
    // has no default value.
    if (status == ERROR_FILE_NOT_FOUND)
    {
        // A key without a default value answers an empty string.
        status = ERROR_SUCCESS;
        // The empty string still needs its NUL, so the size answered is 2 bytes, also when the
        // buffer is too small for it.
        size = sizeof(WCHAR);
        if (lpData && lpcbData && *lpcbData >= static_cast<LONG>(sizeof(WCHAR)))
            lpData[0] = 0;
        else if (lpData && lpcbData)
            status = ERROR_MORE_DATA;
    }
    else if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
    {
        status = ERROR_INVALID_DATA;
    }
    // The size is reported for ERROR_MORE_DATA too, so the caller learns how much to allocate.
    // After other errors *lpcbData stays as it was.
    if (lpcbData && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA))
        *lpcbData = static_cast<LONG>(size);
    return status;
}

LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                     LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    return ReadKey(key, [&](CRegNode* node) {
        // The index is a position counted anew in each call, so keys added or deleted between two
        // calls can shift the rest. Callers count up from 0 until ERROR_NO_MORE_ITEMS.
        if (dwIndex >= node->subKeys.size())
            return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
        auto it = node->subKeys.begin();
        std::advance(it, dwIndex);
        const CRegNode& child = *it->second;
        // Answers the name as it was spelled at creation, not the folded one that the map is keyed
        // by.
        LSTATUS status = PutName(child.name, lpName, lpcchName);
        if (status == ERROR_SUCCESS && lpClass)
            status = PutName(child.className, lpClass, lpcchClass);
        if (status == ERROR_SUCCESS && lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return status;
    });
}

LSTATUS RegEnumKey(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName)
{
    // cchName is this function's own copy, so the length written to it does not reach the caller,
    // who relies on the NUL.
    return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                     LPBYTE lpData, LPDWORD lpcbData)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    return ReadKey(key, [&](CRegNode* node) {
        if (dwIndex >= node->values.size())
            return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
        const CRegValue& value = node->values[dwIndex];
        // The name is written before the data is tried. If the data then gives ERROR_MORE_DATA,
        // *lpcchValueName already holds the name's length without the NUL and must be set to the
        // buffer size again before a retry.
        LSTATUS status = PutName(value.name, lpValueName, lpcchValueName);
        if (status != ERROR_SUCCESS)
            return status;
        return PutData(value, lpType, lpData, lpcbData);
    });
}

LSTATUS RegQueryInfoKey(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                        LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                        LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                        FILETIME* lpftLastWriteTime)
{
    CKeyHandle key;
    if (!Resolve(hKey, key))
        return ERROR_INVALID_HANDLE;
    return ReadKey(key, [&](CRegNode* node) {
        // The name and class maxima are in characters without the NUL, so a longest name "Run"
        // gives 3 and needs a buffer of 4. maxValue is in bytes.
        DWORD maxSubKey = 0, maxClass = 0, maxValueName = 0, maxValue = 0;
        for (const auto& [folded, child] : node->subKeys)
        {
            maxSubKey = std::max(maxSubKey, static_cast<DWORD>(child->name.size()));
            maxClass = std::max(maxClass, static_cast<DWORD>(child->className.size()));
        }
        for (const CRegValue& value : node->values)
        {
            maxValueName = std::max(maxValueName, static_cast<DWORD>(value.name.size()));
            maxValue = std::max(maxValue, static_cast<DWORD>(value.data.size()));
        }
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(node->subKeys.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxSubKey;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = maxClass;
        if (lpcValues)
            *lpcValues = static_cast<DWORD>(node->values.size());
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxValueName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxValue;
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        // Done last, so the counts and maxima are filled in even when the class does not fit.
        if (lpClass)
        {
            LSTATUS status = PutName(node->className, lpClass, lpcchClass);
            // PutName leaves the count alone on ERROR_MORE_DATA, so the needed length is stored
            // here. The pointer cannot be null at this point, as PutName answers
            // ERROR_INVALID_PARAMETER for that.
            if (status == ERROR_MORE_DATA)
                *lpcchClass = static_cast<DWORD>(node->className.size());
            return status;
        }
        if (lpcchClass)
            *lpcchClass = static_cast<DWORD>(node->className.size());
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

// Refuses a key that still has subkeys with ERROR_ACCESS_DENIED; SHDeleteKey removes them along
// with it.
LSTATUS RegDeleteKey(HKEY hKey, LPCWSTR lpSubKey)
{
    return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS SHDeleteKey(HKEY hKey, LPCWSTR pszSubKey)
{
    return DeleteKey(hKey, pszSubKey, true);
}
