/*
 * Finds resources in a directory table that a module exports under a known symbol, and reads
 * strings out of it. A resource handle is the address of a table entry, and the loaded data is the
 * entry's own data pointer, so nothing is copied or freed along the way. FindResourceEx does the
 * searching; FindResource and LoadString go through it with a neutral language.
 */
#include "ResourceApi.h"
#include "ModuleInternal.h"

#include <cstring>

namespace
{
    // A type or name as a caller gives it: a number (MAKEINTRESOURCE or "#123") or a name.
    struct CResKey
    {
        // Null means the key is the number in wId. Otherwise this points into the caller's string,
        // so a key must not outlive the call.
        const WCHAR* psz = nullptr;
        WORD wId = 0;
    };

    // "#123" becomes the number 123. "#", "#12a" and "#70000" stay names, because a number needs
    // at least one digit, nothing after the digits and a value that fits 16 bits. Testing the
    // value before each step keeps it below 655360, so it can't wrap.
    CResKey MakeKey(LPCWSTR p)
    {
        CResKey key;
        if (IS_INTRESOURCE(p))
        {
            key.wId = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
            return key;
        }
        if (p[0] == u'#' && p[1])
        {
            uint32_t value = 0;
            const WCHAR* q = p + 1;
            while (*q >= u'0' && *q <= u'9' && value <= 0xFFFF)
                value = value * 10 + static_cast<uint32_t>(*q++ - u'0');
            if (!*q && value <= 0xFFFF)
            {
                key.wId = static_cast<WORD>(value);
                return key;
            }
        }
        key.psz = p;
        return key;
    }

    // A number never matches a name. Names compare without regard to ASCII case and must end
    // together: "Icon" matches "ICON", but "ICON" doesn't match "ICONS".
    bool Matches(const WCHAR* pszEntry, WORD wEntry, const CResKey& key)
    {
        if (!key.psz)
            return !pszEntry && wEntry == key.wId;
        if (!pszEntry)
            return false;
        size_t i = 0;
        for (; pszEntry[i] && key.psz[i]; ++i)
        {
            if (ModuleInternal::AsciiUpper(pszEntry[i]) != ModuleInternal::AsciiUpper(key.psz[i]))
                return false;
        }
        return !pszEntry[i] && !key.psz[i];
    }

    // The module's resource directory, or nullptr with the error to report.
    const MORVANE_RESOURCE_DIRECTORY* Directory(HMODULE hModule, DWORD* pdwError)
    {
        void* symbol = ModuleInternal::FindExport(hModule, MORVANE_RESOURCE_SYMBOL, pdwError);
        if (!symbol)
        {
            // A module without the symbol has no resources, so the caller gets a resource error;
            // other lookup errors pass through unchanged.
            if (*pdwError == ERROR_PROC_NOT_FOUND)
                *pdwError = ERROR_RESOURCE_DATA_NOT_FOUND;
            return nullptr;
        }
        auto* pDirectory = static_cast<const MORVANE_RESOURCE_DIRECTORY*>(symbol);
        if (pDirectory->dwMagic != MORVANE_RESOURCE_MAGIC || pDirectory->dwVersion != MORVANE_RESOURCE_FORMAT ||
            (pDirectory->cEntries && !pDirectory->pEntries))
        {
            *pdwError = ERROR_RESOURCE_DATA_NOT_FOUND;
            return nullptr;
        }
        return pDirectory;
    }

    // The handle stays usable only while the module's table is in memory. The const is cast away
    // just to fit the handle type.
    HRSRC ToHandle(const MORVANE_RESOURCE_ENTRY* pEntry)
    {
        return reinterpret_cast<HRSRC>(const_cast<MORVANE_RESOURCE_ENTRY*>(pEntry));
    }

    const MORVANE_RESOURCE_ENTRY* FromHandle(HRSRC hResInfo)
    {
        return reinterpret_cast<const MORVANE_RESOURCE_ENTRY*>(hResInfo);
    }
}

HRSRC FindResourceEx(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage)
{
    // MAKEINTRESOURCE(0) is a null pointer too, so it is refused here.
    if (!lpType || !lpName)
    {
        SetLastError(!lpType ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    const MORVANE_RESOURCE_DIRECTORY* pDirectory = Directory(hModule, &error);
    if (!pDirectory)
    {
        SetLastError(error);
        return nullptr;
    }
    const CResKey type = MakeKey(lpType);
    const CResKey name = MakeKey(lpName);
    bool bTypeFound = false;
    const MORVANE_RESOURCE_ENTRY* pFirst = nullptr;
    const MORVANE_RESOURCE_ENTRY* pEnglish = nullptr;
    for (DWORD i = 0; i < pDirectory->cEntries; ++i)
    {
        const MORVANE_RESOURCE_ENTRY& entry = pDirectory->pEntries[i];
        if (!Matches(entry.pszType, entry.wType, type))
            continue;
        bTypeFound = true;
        if (!Matches(entry.pszName, entry.wName, name))
            continue;
        // For a given language only an exact match will do. pFirst then merely records that type
        // and name exist, which selects the language error at the end.
        if (wLanguage != LANG_NEUTRAL)
        {
            if (entry.wLanguage == wLanguage)
                return ToHandle(&entry);
            pFirst = pFirst ? pFirst : &entry;
            continue;
        }
        // A neutral entry wins at once, wherever it stands. Failing that, US English comes before
        // the first match in table order: German then US English gives US English, German then
        // French gives German.
        if (entry.wLanguage == LANG_NEUTRAL)
            return ToHandle(&entry);
        if (entry.wLanguage == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) && !pEnglish)
            pEnglish = &entry;
        pFirst = pFirst ? pFirst : &entry;
    }
    if (wLanguage == LANG_NEUTRAL && (pEnglish || pFirst))
        return ToHandle(pEnglish ? pEnglish : pFirst);
    SetLastError(!bTypeFound ? ERROR_RESOURCE_TYPE_NOT_FOUND
                 : pFirst    ? ERROR_RESOURCE_LANG_NOT_FOUND
                             : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HRSRC FindResource(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
    return FindResourceEx(hModule, lpType, lpName, LANG_NEUTRAL);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    UNREFERENCED_PARAMETER(hModule);
    if (!hResInfo)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Points into the module's own data, which must not be written through despite the cast.
    return const_cast<BYTE*>(FromHandle(hResInfo)->pData);
}

LPVOID LockResource(HGLOBAL hResData)
{
    return hResData;
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    UNREFERENCED_PARAMETER(hModule);
    if (!hResInfo)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return FromHandle(hResInfo)->cbData;
}

BOOL FreeResource(HGLOBAL hResData)
{
    UNREFERENCED_PARAMETER(hResData);
    // In Windows, FALSE is this call's success answer; there is nothing to free.
    return FALSE;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Done before the lookup, so that each later failure leaves an empty string. A size of 0 asks
    // for a pointer instead and is handled below.
    if (cchBufferMax > 0)
        lpBuffer[0] = 0;
    if (uID > 0xFFFF)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Blocks are numbered from 1: string 37 is in block 3 (37 / 16 = 2, plus 1), at index 5.
    HRSRC hBlock = FindResourceEx(hInstance, RT_STRING, MAKEINTRESOURCE((uID >> 4) + 1), LANG_NEUTRAL);
    if (!hBlock)
        return 0;
    const MORVANE_RESOURCE_ENTRY* pEntry = FromHandle(hBlock);
    // A block holds 16 strings, each a 16-bit length and that many UTF-16 units, no NUL.
    const BYTE* p = pEntry->pData;
    const BYTE* pEnd = p + pEntry->cbData;
    WORD length = 0;
    // Strings have no offsets, so the walk steps over those before the wanted one. Both the length
    // and the text it announces are checked against the block's end before use.
    for (UINT i = 0;; ++i)
    {
        if (pEnd - p < 2)
        {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        std::memcpy(&length, p, sizeof(length));
        p += 2;
        if (static_cast<size_t>(pEnd - p) < length * sizeof(WCHAR))
        {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        if (i == (uID & 15))
            break;
        p += length * sizeof(WCHAR);
    }
    // An unused slot in a block has length 0, so an empty string is reported as not found.
    if (length == 0)
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const WCHAR* pText = reinterpret_cast<const WCHAR*>(p);
    if (cchBufferMax == 0)
    {
        // The buffer receives the address of the text in the module, so it must have room for a
        // pointer. That text has no terminating NUL; the returned length is its only bound.
        std::memcpy(lpBuffer, &pText, sizeof(pText));
        return length;
    }
    // One unit is kept for the NUL: 10 units into a buffer of 6 copies 5 and returns 5.
    int copied = length < cchBufferMax - 1 ? length : cchBufferMax - 1;
    std::memcpy(lpBuffer, pText, static_cast<size_t>(copied) * sizeof(WCHAR));
    lpBuffer[copied] = 0;
    return copied;
}
