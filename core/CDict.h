/*
 * Gives the pointer dictionary typed keys and values by converting at the boundary: ToPtr packs a
 * value into a void* on the way in and FromPtr unpacks it on the way out. Storage and searching
 * stay in the base class, whose methods of the same names are hidden by these.
 */
#pragma once

#include "CPtrToPtrDict.h"

#include <cstring>
#include <type_traits>

// CDict: a CPtrToPtrDict over pointer-sized keys and values of any trivially copyable types
// (integers, pointers). Does not own what it points to.
template <typename K, typename V>
class CDict : public CPtrToPtrDict
{
    // A larger type would not fit in the stored pointer, and memcpy is valid only for trivially
    // copyable types.
    static_assert(sizeof(K) <= sizeof(void*) && sizeof(V) <= sizeof(void*));
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>);

public:
    using CPtrToPtrDict::CPtrToPtrDict;
    int Add(K key, V value) { return CPtrToPtrDict::Add(ToPtr(key), ToPtr(value)); }
    int SetAt(K key, V value) { return CPtrToPtrDict::SetAt(ToPtr(key), ToPtr(value)); }
    int Lookup(K key, V* pValue) const
    {
        void* p = nullptr;
        if (!CPtrToPtrDict::Lookup(ToPtr(key), &p))
            return 0;
        // A null pValue makes this a plain presence test.
        if (pValue)
            *pValue = FromPtr<V>(p);
        return 1;
    }
    // The value, or a zero value when absent.
    V Lookup(K key) const
    {
        // A stored zero looks the same as an absent key; use the two-argument form to tell them
        // apart.
        V value{};
        Lookup(key, &value);
        return value;
    }
    int RemoveKey(K key) { return CPtrToPtrDict::RemoveKey(ToPtr(key)); }
    K GetKeyAt(int nIndex) const { return FromPtr<K>(CPtrToPtrDict::GetKeyAt(nIndex)); }
    V GetValueAt(int nIndex) const { return FromPtr<V>(CPtrToPtrDict::GetValueAt(nIndex)); }

private:
    template <typename T>
    static void* ToPtr(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return const_cast<void*>(static_cast<const void*>(value));
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return reinterpret_cast<void*>(static_cast<intptr_t>(value));
        else
        {
            // Cleared first so that the bytes beyond sizeof(T) are equal for equal values;
            // leftover bytes would give one key different pointers.
            intptr_t bits = 0;
            std::memcpy(&bits, &value, sizeof(T));
            return reinterpret_cast<void*>(bits);
        }
    }
    template <typename T>
    static T FromPtr(void* p)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(p);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return static_cast<T>(reinterpret_cast<intptr_t>(p));
        else
        {
            T value;
            intptr_t bits = reinterpret_cast<intptr_t>(p);
            std::memcpy(&value, &bits, sizeof(T));
            return value;
        }
    }
};
