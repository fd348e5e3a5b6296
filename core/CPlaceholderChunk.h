#pragma once

#include "CJovPersistObject.h"

#include <vector>

// CPlaceholderChunk: the chunk of an object whose own persistent part is not in this program
// yet (the buses, the remote-control map, the audio-event set, the groove matrix, the
// transport). A chunk read from a stream is kept whole, whatever versions and data it holds,
// and written back byte for byte; one never read is written as a version-0 chunk holding one
// zero word (a chunk without data would be left out of the file). A TOC-indexed placeholder
// registers its chunk in the stream's table of contents when saved, as its class would.
// Ownership: a member of the object that stands for the class (or a stack object of its
// user). Threads: the saving or loading thread, one at a time.
class CPlaceholderChunk : public CJovPersistObject
{
public:
    explicit CPlaceholderChunk(WORD wClassId, BOOL bIndexed = FALSE)
        : CJovPersistObject(0, wClassId), m_bIndexed(bIndexed ? TRUE : FALSE)
    {
    }

    // [any] Writes the kept chunk, else the empty version-0 chunk.
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return m_bIndexed ? FALSE : TRUE; }

    // [any] Nonzero once a chunk was read; Reset forgets it.
    BOOL HasKeptChunk() const { return m_kept.empty() ? FALSE : TRUE; }
    const std::vector<BYTE>& GetKeptChunk() const { return m_kept; }
    void Reset() { m_kept.clear(); }

    // The most bytes a kept chunk may take.
    static constexpr ULONGLONG kMaxKeptBytes = 256ULL * 1024 * 1024;

protected:
    // Reads the whole chunk at the stream's position (class id checked, length bounded by what
    // encloses it) and keeps it.
    HRESULT LoadChunk(IStream* pStm) override;

private:
    BOOL m_bIndexed;
    std::vector<BYTE> m_kept;   // the whole chunk, header included; empty when none was read
};
