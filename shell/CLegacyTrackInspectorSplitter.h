#pragma once

// CLegacyTrackInspectorSplitter: the place of an older release's track inspector splitter in
// the layout chunk: a GUID, a pane count written as 1, a word, four words for the pane and the
// effect-chain view's block, all written as zero (but the count) and dropped on reading. The
// GUID read is not compared.
// Ownership: a member of CLegacyTrackInspectorBar. Threads: the saving or loading thread.

#include "CLegacyFxChainView.h"

class CLegacyTrackInspectorSplitter : public CPersistSettings
{
public:
    // {EC80559A-E37B-40AB-8762-CC5246F12F83} as stored.
    static const BYTE kGuid[16];

    // Writes or reads the fields in the archive's direction. Loading answers what the effect
    // chain view's block answered when all before it was read (E_FAIL: no such block).
    HRESULT Exchange(int nVersion, CPersistArchive* pArchive, int nFlags) override;

private:
    CLegacyFxChainView m_fxChainView;
};
