/*
 * Allocates, replaces, measures and frees length-prefixed strings. Callers hold a pointer to the
 * text, and Block steps back over the prefix to reach the start of the allocation for freeing or
 * measuring.
 */
#include "OleAuto.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // The block: a 32-bit byte length, the bytes, then a NUL character.
    BSTR Allocate(const void* bytes, UINT byteCount)
    {
        if (byteCount > 0x7FFFFFF0u)
            return nullptr;
        auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + byteCount + sizeof(OLECHAR) + 1));
        if (!block)
            return nullptr;
        DWORD length = byteCount;
        std::memcpy(block, &length, sizeof length);
        BYTE* text = block + sizeof(DWORD);
        if (bytes)
            std::memcpy(text, bytes, byteCount);
        else
            std::memset(text, 0, byteCount);
        // Three zero bytes keep an odd byte count terminated: after 3 bytes, the character at
        // bytes 4 and 5 is still zero.
        std::memset(text + byteCount, 0, sizeof(OLECHAR) + 1);
        return reinterpret_cast<BSTR>(text);
    }

    BYTE* Block(BSTR bstr)
    {
        return reinterpret_cast<BYTE*>(bstr) - sizeof(DWORD);
    }
}

BSTR SysAllocString(const OLECHAR* psz)
{
    return psz ? Allocate(psz, static_cast<UINT>(wcslen(psz)) * sizeof(OLECHAR)) : nullptr;
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    // Checked before doubling, because 0x80000000 characters would otherwise wrap to 0 bytes.
    if (ui > 0x3FFFFFF0u)
        return nullptr;
    return Allocate(strIn, ui * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    return Allocate(psz, len);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (!pbstr)
        return FALSE;
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh)
        return FALSE;
    // Freed after the copy is made, so psz may point into the old string and a failure leaves
    // *pbstr untouched.
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    // A null psz yields an empty string here, whereas SysAllocString returns null.
    return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(wcslen(psz)) : 0);
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        std::free(Block(bstrString));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    DWORD length;
    std::memcpy(&length, Block(bstr), sizeof length);
    return length;
}

UINT SysStringLen(BSTR pbstr)
{
    // An odd trailing byte is not counted: 5 bytes are 2 characters.
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
