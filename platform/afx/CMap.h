/*
 * Stores key and value pairs in an array of buckets, each a singly linked chain of separately
 * allocated entries. HashKey turns a key into a number, its remainder by the table size picks the
 * bucket, and Find compares the stored hash before the key itself. The array is created by the
 * first insertion or by InitHashTable, and operator[] has Rehash enlarge it once there are two
 * entries per bucket on average. Growing relinks the entries without copying them, so a reference
 * to a value lasts until its entry is removed.
 */
#pragma once

// CMap and the typed maps (CMapStringToPtr, CMapStringToOb, CMapStringToString,
// CMapPtrToPtr, CMapPtrToWord, CMapWordToPtr, CMapWordToOb): hash maps walked with POSITION
// (GetStartPosition, GetNextAssoc) in no particular order. The table grows as the map fills;
// adding or removing during a walk invalidates the walk.
// Keys hash through HashKey, which a class may specialise for its own key type.
// Ownership: the map owns its entries (for pointer maps, the pointers only).
// Threads: [any], one thread at a time per map. Adding allocates: never on the audio thread.

#include "AfxDefs.h"
#include "CObject.h"
#include "CString.h"

#include <functional>
#include <string_view>
#include <type_traits>

namespace AfxDetail
{
// Multiplies the running hash by 33 and adds the next character, wrapping on overflow: "ab" gives
// 97 * 33 + 98 = 3299. The comparison is case-sensitive in effect, since "A" and "a" hash
// differently.
inline UINT HashText(LPCTSTR psz, size_t length)
{
    UINT nHash = 0;
    for (size_t i = 0; i < length; ++i)
        nHash = (nHash << 5) + nHash + psz[i];
    return nHash;
}
}  // namespace AfxDetail

template <typename ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    using K = std::remove_cv_t<std::remove_reference_t<ARG_KEY>>;
    // The order of the branches matters. Text pointers must be caught before the general pointer
    // case, which would hash the address and make equal strings at different addresses miss each
    // other. CString and LPCTSTR share HashText, so the same text hashes alike through either
    // type.
    if constexpr (std::is_same_v<K, CString>)
        return AfxDetail::HashText(key.GetString(), static_cast<size_t>(key.GetLength()));
    else if constexpr (std::is_convertible_v<K, LPCTSTR>)
    {
        LPCTSTR psz = key;
        return psz == nullptr ? 0 : AfxDetail::HashText(psz, static_cast<size_t>(AfxStrLen(psz)));
    }
    else if constexpr (std::is_pointer_v<K>)
        return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4);
    else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>)
    {
        // Folds the upper half into the lower so that 64-bit keys differing only in their high
        // bits still spread out, then mixes in a copy shifted by four: key 0x12 gives 0x12 ^ 0x1 =
        // 0x13.
        uint64_t v = static_cast<uint64_t>(key);
        UINT h = static_cast<UINT>(v ^ (v >> 32));
        return h ^ (h >> 4);
    }
    else
        return static_cast<UINT>(std::hash<K>()(key));
}

template <typename KEY, typename ARG_KEY, typename VALUE, typename ARG_VALUE>
class CMap : public CObject
{
    struct CAssoc
    {
        CAssoc* pNext;
        // The full hash, kept so that Rehash and GetNextAssoc can find the entry's bucket without
        // hashing the key again, and so that most mismatches in a chain are rejected without
        // comparing keys.
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    typedef KEY BASE_KEY;
    typedef ARG_KEY BASE_ARG_KEY;
    typedef VALUE BASE_VALUE;
    typedef ARG_VALUE BASE_ARG_VALUE;

    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Leaves rValue untouched when the key is missing, and unlike operator[] adds nothing.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        UINT nHash;
        CAssoc* p = Find(key, nHash);
        if (p == nullptr)
            return FALSE;
        rValue = p->value;
        return TRUE;
    }
    // The value for key, added (value-initialised) when missing.
    VALUE& operator[](ARG_KEY key)
    {
        UINT nHash;
        CAssoc* p = Find(key, nHash);
        if (p != nullptr)
            return p->value;
        // The default 17 buckets hold 34 entries; adding the 35th first grows the table to 17 * 2
        // + 1 = 35 buckets.
        if (m_ppHashTable == nullptr || m_nCount >= static_cast<INT_PTR>(m_nHashTableSize) * 2)
        {
            Rehash(m_ppHashTable == nullptr ? m_nHashTableSize : m_nHashTableSize * 2 + 1);
        }
        p = new CAssoc{nullptr, nHash, KEY(key), VALUE()};
        // Must be computed after the possible Rehash, because the new table size changes which
        // bucket the hash selects.
        UINT nBucket = nHash % m_nHashTableSize;
        p->pNext = m_ppHashTable[nBucket];
        m_ppHashTable[nBucket] = p;
        ++m_nCount;
        return p->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_ppHashTable == nullptr)
            return FALSE;
        UINT nHash = HashKey<ARG_KEY>(key);
        // ppPrev points at the link that leads to p, be it the bucket head or the previous entry's
        // pNext, so unlinking needs no special case for the first entry.
        CAssoc** ppPrev = &m_ppHashTable[nHash % m_nHashTableSize];
        for (CAssoc* p = *ppPrev; p != nullptr; ppPrev = &p->pNext, p = p->pNext)
        {
            if (p->nHashValue == nHash && p->key == key)
            {
                *ppPrev = p->pNext;
                delete p;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    // Frees the bucket array too but keeps m_nHashTableSize, so the next insertion allocates a
    // table of the size reached before.
    void RemoveAll()
    {
        if (m_ppHashTable != nullptr)
        {
            for (UINT i = 0; i < m_nHashTableSize; ++i)
            {
                CAssoc* p = m_ppHashTable[i];
                while (p != nullptr)
                {
                    CAssoc* pNext = p->pNext;
                    delete p;
                    p = pNext;
                }
            }
            delete[] m_ppHashTable;
            m_ppHashTable = nullptr;
        }
        m_nCount = 0;
    }

    // A walk: nullptr when the map is empty.
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    // Gives the entry at rNextPosition and moves it on (nullptr after the last entry).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        ASSERT(m_ppHashTable != nullptr && rNextPosition != nullptr);
        CAssoc* p = static_cast<CAssoc*>(static_cast<void*>(rNextPosition));
        // The start marker is not a real entry. It is replaced by the head of the first occupied
        // bucket before anything is dereferenced.
        if (rNextPosition == BEFORE_START_POSITION)
            p = NextFrom(0);
        if (p == nullptr)
        {
            rNextPosition = nullptr;
            return;
        }
        // Follows the chain to its end, then looks from the next bucket on. An entry with hash 40
        // in a table of 17 sits in bucket 6, so the search resumes at bucket 7.
        CAssoc* pNext = p->pNext != nullptr ? p->pNext : NextFrom(p->nHashValue % m_nHashTableSize + 1);
        rNextPosition = static_cast<POSITION>(static_cast<void*>(pNext));
        rKey = p->key;
        rValue = p->value;
    }

    // Sets the number of buckets (before the first entry is added).
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE)
    {
        ASSERT(m_nCount == 0 && nHashSize > 0);
        if (m_nCount != 0 || nHashSize == 0)
            return;
        // A map emptied by RemoveKey still has its old array. It must go before the size changes,
        // or Rehash would walk that array with the new bucket count.
        RemoveAll();
        m_nHashTableSize = nHashSize;
        if (bAllocNow)
            Rehash(nHashSize);
    }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

private:
    CAssoc* Find(ARG_KEY key, UINT& nHash) const
    {
        nHash = HashKey<ARG_KEY>(key);
        if (m_ppHashTable == nullptr)
            return nullptr;
        for (CAssoc* p = m_ppHashTable[nHash % m_nHashTableSize]; p != nullptr; p = p->pNext)
        {
            if (p->nHashValue == nHash && p->key == key)
                return p;
        }
        return nullptr;
    }
    CAssoc* NextFrom(UINT nBucket) const
    {
        for (; nBucket < m_nHashTableSize; ++nBucket)
        {
            if (m_ppHashTable[nBucket] != nullptr)
                return m_ppHashTable[nBucket];
        }
        return nullptr;
    }
    void Rehash(UINT nNewSize)
    {
        // The trailing parentheses set the new buckets to nullptr, which marks them empty. The
        // allocation comes first, so if it throws the old table is still intact.
        CAssoc** ppNew = new CAssoc*[nNewSize]();
        if (m_ppHashTable != nullptr)
        {
            for (UINT i = 0; i < m_nHashTableSize; ++i)
            {
                CAssoc* p = m_ppHashTable[i];
                while (p != nullptr)
                {
                    // Saved before p is relinked, since its pNext is about to point into the new
                    // chain.
                    CAssoc* pNext = p->pNext;
                    p->pNext = ppNew[p->nHashValue % nNewSize];
                    ppNew[p->nHashValue % nNewSize] = p;
                    p = pNext;
                }
            }
            delete[] m_ppHashTable;
        }
        m_ppHashTable = ppNew;
        m_nHashTableSize = nNewSize;
    }

    CAssoc** m_ppHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
};

class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*>
{
};
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*>
{
};
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR>
{
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*>
{
};
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD>
{
};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*>
{
};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*>
{
};
