#pragma once

#include "Com.h"

// IPersistTOC: the table of contents of a project file stream, which finds a TOC-indexed
// persistent object by its class id and a per-class sequence number (key).
// Threads: used by one thread at a time, with its stream.
struct IPersistTOC : public IUnknown
{
    // Stores the mode word (1: loading of TOC-indexed objects goes through the table).
    virtual HRESULT SetMode(DWORD dwMode) = 0;
    // The mode word; E_INVALIDARG for a null out-parameter.
    virtual HRESULT GetMode(DWORD* pdwMode) = 0;
    // The recorded position of (class id, key); E_INVALIDARG for null out, E_FAIL when absent.
    virtual HRESULT Lookup(WORD wClassId, DWORD dwKey, ULONGLONG* pullPosition) = 0;
    // Records the position under the class id's next key (returned when pdwKey is not null).
    virtual HRESULT Register(WORD wClassId, ULONGLONG ullPosition, DWORD* pdwKey) = 0;
    // Removes an entry; S_FALSE when absent.
    virtual HRESULT Remove(WORD wClassId, DWORD dwKey) = 0;
    // Empties the entries and the next keys.
    virtual HRESULT Clear() = 0;
    // Returns the class id's next key (0 when new) and advances it.
    virtual HRESULT NextKey(WORD wClassId, DWORD* pdwKey) = 0;
    // Sets the class id's next key to 0; S_FALSE when the class id has none.
    virtual HRESULT ResetKey(WORD wClassId) = 0;

protected:
    ~IPersistTOC() = default;
};
MORVANE_DEFINE_IID(IPersistTOC, 0x1E934B8C, 0x4110, 0x4E8B, 0xAA, 0x95, 0x1A, 0xB7, 0xCD, 0x75, 0x0A, 0x5D);
