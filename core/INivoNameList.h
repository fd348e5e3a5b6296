#pragma once

// INivoNameList, INivoNameList2: a titled list of names (patches, notes, controllers, RPNs,
// NRPNs) of an instrument, indexed 0..size-1. Texts are ANSI.

#include "Com.h"

// A place in a list's enumeration (opaque; null past the end), as the class library's.
struct __POSITION;
typedef __POSITION* POSITION;

struct INivoNameList : public IUnknown
{
    // Copies at most length - 1 characters and terminates.
    virtual HRESULT GetTitle(char* buffer, LONG length) = 0;
    virtual HRESULT GetSize(LONG* pSize) = 0;
    // E_INVALIDARG outside 0..size-1; an index without a name gives an empty string.
    virtual HRESULT GetName(LONG index, char* buffer, LONG length) = 0;

protected:
    ~INivoNameList() = default;
};
MORVANE_DEFINE_IID(INivoNameList, 0x857F3281, 0x02A9, 0x11D2, 0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0B, 0x97);

struct INivoNameList2 : public INivoNameList
{
    // The number of names stored.
    virtual HRESULT GetEntryCount(LONG* pCount) = 0;
    // Enumeration of the stored names in key order: the position of the first one, then each
    // name with its key while the position moves on (S_FALSE at the end). A list that does not
    // enumerate answers S_FALSE to both.
    virtual HRESULT GetFirst(POSITION* pPosition) = 0;
    virtual HRESULT GetNext(POSITION* pPosition, LONG* pKey, char* buffer, LONG length) = 0;
    // The stored name of a key; S_FALSE when there is none.
    virtual HRESULT GetNameOf(LONG key, char* buffer, LONG length) = 0;

protected:
    ~INivoNameList2() = default;
};
MORVANE_DEFINE_IID(INivoNameList2, 0xBADA6CF9, 0x77A5, 0x4F48, 0xB6, 0xFA, 0x66, 0x15, 0x4E, 0x4B, 0x16, 0x3B);
