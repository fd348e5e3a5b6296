#pragma once

// IPhaserInfo: the phaser's private interface for its page: whether the host supplied a tempo
// map (so that the Sync knob can lock to the tempo).

#include "Unknwn.h"

struct IPhaserInfo : public IUnknown
{
    // TRUE when the host connected and gave a tempo map; a plain boolean, not an HRESULT.
    virtual BOOL IsTempoSyncAvailable() = 0;

protected:
    ~IPhaserInfo() = default;
};
MORVANE_DEFINE_IID(IPhaserInfo, 0x47B207D1, 0x02B5, 0x4D58, 0x89, 0x30, 0x84, 0xBC, 0x47, 0x2F, 0x8B, 0xBD);
