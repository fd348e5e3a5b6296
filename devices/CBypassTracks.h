#pragma once

#include "ExportFunctor.h"

class CMidiDoc;
class CTrack;
struct IOutputBranch;

// CBypassTracks: switches the instruments of a range of the document's tracks off, sparing one
// track (the master of the track being rendered) or one instrument (the output being frozen),
// and notes each instrument it switched in the map, so that CUnbypassTracks switches exactly
// those back on. Frozen and bypassed tracks, layers (their instrument is their master's) and
// instruments already off are left alone.
class CBypassTracks : public ExportFunctor
{
public:
    // The tracks at the indices first..last (both included) of the document.
    CBypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, CTrack* pSparedTrack, BypassedInstruments* pMap);
    CBypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, IOutputBranch* pSparedInstrument,
                  BypassedInstruments* pMap);

    // [ui] E_POINTER without document or map; a failed switch ends it with its code, the map
    // keeping what was switched so far.
    HRESULT Apply() override;

private:
    CMidiDoc* m_pDocument;
    int m_nFirst;
    int m_nLast;
    CTrack* m_pSparedTrack = nullptr;
    IOutputBranch* m_pSparedInstrument = nullptr;
    BypassedInstruments* m_pMap;
};
