#pragma once

#include "CJovPersistObject.h"

// CPlaceholderChunk: the chunk of an object whose own persistent part is not in this program
// yet (the buses, the remote-control map, the audio-event set, the groove matrix, the
// transport). Written as a version-0 chunk holding one zero word (a chunk without data would be
// left out of the file), and stepped over whole when read, whatever it holds, so that a
// project keeps its layout and reads past chunks written by a fuller program.
// Ownership: a stack or static object of its user. Threads: the saving or loading thread.
class CPlaceholderChunk : public CJovPersistObject
{
public:
    explicit CPlaceholderChunk(WORD wClassId) : CJovPersistObject(0, wClassId) {}

    // [any] Steps over the chunk at the stream's position.
    HRESULT Load(IStream* pStm) override { return SkipChunk(pStm); }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
    {
        if (PersistTagVersion(dwTag) != 0)
            return JOV_E_UNKNOWNVERSION;
        DWORD dwReserved = 0;
        return pArchive->Serialize(dwReserved);
    }
};
