#pragma once

// CPatch: a track's device chain as a persistent object (class 0x601F, the track chunk's
// versions): the parameter set, the instrument, the output branches' effect chains and values,
// the selected output, the MIDI-effect chain, the output-disabled flags, the arpeggiator and the
// master-track word, as device-chain files hold them. It reads and writes the track's own chunk
// in device-chain mode, which leaves out the parts only a project holds.
// Ownership: made on the stack or by its user for one save or load; the track is borrowed.
// Threads: [ui].

#include "CJovPersistObject.h"

class CTrack;

class CPatch final : public CJovPersistObject
{
public:
    explicit CPatch(CTrack* pTrack);

    // E_UNEXPECTED without track, E_INVALIDARG for a layer; else the track's chunk data in
    // device-chain mode.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    // The track's end of loading, in device-chain mode.
    HRESULT EndPersist(CPersistArchive* pArchive) override;

private:
    CTrack* m_pTrack; // borrowed
};
