#pragma once

#include "CJovPersistObject.h"

class CBus;

// CBusChunk: a bus's chunk (the main bus's or an aux bus's class): one sub-chunk per version from
// 0 to the bus's current one, each read and written by the bus (CBus::PersistData).
// Ownership: a member of its bus. Threads: [ui], one stream at a time.
class CBusChunk final : public CJovPersistObject
{
public:
    CBusChunk(CBus* pBus, WORD wClassId, WORD wCurrentVersion)
        : CJovPersistObject(wCurrentVersion, wClassId, nullptr, 0), m_pBus(pBus)
    {
    }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    CBus* m_pBus;   // the owner
};
