#pragma once

#include "CJovPersistCOMObject.h"
#include "CPersistArchive.h"

// CJovPersistObject: the base of every persistent class. Writes the object as one chunk
// (current version equal to the oldest) or as an outer chunk holding one sub-chunk per
// version from the oldest to the current, and reads what it knows of either, stepping over
// versions written by a newer program. Reading is bounded by the enclosing chunk and by the
// stream: damaged lengths, short reads and version data read short or long are refused.
// Ownership: owned by the object or container that holds it; the COM count never destroys.
// Threads: any, one at a time per stream; IsDirty, Save, GetSizeMax, reading and skipping a
// chunk hold the object's lock (when it has one) for their whole duration, nested objects
// taking their own locks inside.
class CJovPersistObject : public CJovPersistCOMObject
{
public:
    CJovPersistObject(WORD wCurrentVersion, WORD wClassId, CRITICAL_SECTION* pLock = nullptr, WORD wOldestVersion = 0)
        : CJovPersistCOMObject(wCurrentVersion, wClassId, pLock, wOldestVersion)
    {
    }
    CJovPersistObject(const CJovPersistObject&) = default;
    CJovPersistObject& operator=(const CJovPersistObject&) = default;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IPersist / IPersistStream / IPersistStreamInit
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* pStm) override;
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;
    HRESULT InitNew() override { return S_OK; }

    // [any] Loads the object through the stream's table of contents under (class id, key);
    // restore nonzero brings the stream back to where it was. Without a table: S_OK, nothing read.
    virtual HRESULT LoadIndexed(IStream* pStm, DWORD dwKey, BOOL bRestore);

    // [any] Steps over the object's chunk (through the table for TOC-indexed objects).
    virtual HRESULT Skip(IStream* pStm);

    // [any] 1: read and written in stream order; 0: TOC-indexed.
    virtual BOOL IsSequential() { return 1; }

    // [any] The per-version steps.
    virtual HRESULT LoadVersion(DWORD dwTag, IStream* pStm, ULONGLONG cbSize);
    virtual HRESULT SaveVersion(DWORD dwTag, IStream* pStm, ULONGLONG* pcbWritten, BOOL fClearDirty);
    virtual HRESULT GetVersionSize(DWORD dwTag, ULONGLONG* pcbSize);

    // [any] The version that Save writes as current.
    virtual WORD GetCurrentVersion() { return m_wCurrentVersion; }

    ~CJovPersistObject() override = default;

    // This object as the interface that archives take.
    IPersistStreamInit* AsPersistStreamInit() { return static_cast<IPersistStreamInit*>(this); }

protected:
    // Reads the chunk at the current position. Lock held inside. Every way of loading (in
    // place, through the table of contents) ends here.
    virtual HRESULT LoadChunk(IStream* pStm);
    // Steps over the chunk at the current position. Lock held inside.
    HRESULT SkipChunk(IStream* pStm);
    // Reads the header of this class's chunk at the current position (noted in *pullStart):
    // STG_E_INVALIDHEADER for another class, STG_E_DOCFILECORRUPT for a length that does not fit
    // what encloses the chunk.
    HRESULT ReadOwnChunkHeader(IStream* pStm, ULONGLONG* pullStart, struct JovChunkHeader* pHeader);


private:
    HRESULT CheckTag(DWORD dwTag);
};
