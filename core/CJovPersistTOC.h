#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "IPersistTOC.h"

#include <map>
#include <utility>

// CJovPersistTOC: the table of contents of a project file: (class id, key) -> the file
// position of a TOC-indexed object's chunk, with the next key of each class id. Persisted as
// class 1, version 0: u32 entry count, then 14-byte entries (u16 class id, u32 key, u64
// position) ascending by class id, then key.
// Ownership: embedded in the project file stream; the COM count never destroys it.
// Threads: one at a time, with its stream.
class CJovPersistTOC : public CJovPersistObject, public IPersistTOC
{
public:
    static constexpr WORD kClassId = PersistClassId::TableOfContents;
    static constexpr ULONG kEntrySize = 14;

    CJovPersistTOC() : CJovPersistObject(0, kClassId) {}
    CJovPersistTOC(const CJovPersistTOC&) = delete;
    CJovPersistTOC& operator=(const CJovPersistTOC&) = delete;
    ~CJovPersistTOC() override = default;

    // IUnknown (every base's): IPersistTOC; IUnknown and IPersistStreamInit; IPersistStream;
    // anything else E_NOTIMPL.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return CJovPersistObject::AddRef(); }
    ULONG Release() override { return CJovPersistObject::Release(); }

    // IPersistTOC
    HRESULT SetMode(DWORD dwMode) override;
    HRESULT GetMode(DWORD* pdwMode) override;
    HRESULT Lookup(WORD wClassId, DWORD dwKey, ULONGLONG* pullPosition) override;
    HRESULT Register(WORD wClassId, ULONGLONG ullPosition, DWORD* pdwKey) override;
    HRESULT Remove(WORD wClassId, DWORD dwKey) override;
    HRESULT Clear() override;
    HRESULT NextKey(WORD wClassId, DWORD* pdwKey) override;
    HRESULT ResetKey(WORD wClassId) override;

    // [any] Version 0 as above; a repeated (class id, key) on load is E_FAIL. Other versions
    // do nothing.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    size_t GetEntryCount() const { return m_entries.size(); }

private:
    std::map<std::pair<WORD, DWORD>, ULONGLONG> m_entries;
    std::map<WORD, DWORD> m_nextKeys;
    DWORD m_dwMode = 1;
};
