#pragma once

// CLegacyFxChainView: the place of an older release's effect-chain view inside the track
// inspector's layout: a GUID and two words written as zero. Reading takes the block only when
// it starts with its GUID; otherwise it leaves the bytes unread and answers E_FAIL, which its
// owner takes as "no such block".
// Ownership: a member of CLegacyTrackInspectorSplitter. Threads: the saving or loading thread.

#include "CPersistSettings.h"

class CLegacyFxChainView : public CPersistSettings
{
public:
    // {EE02E5EA-43F8-4508-83D0-E3D887918BF8} as stored.
    static const BYTE kGuid[16];

    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;
};
