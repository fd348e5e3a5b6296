#pragma once

#include "ExportFunctor.h"

class CMidiDoc;

// CUnbypassTracks: switches back on the instruments a CBypassTracks noted in the map, for the
// tracks at the indices first..last (both included) of the document.
class CUnbypassTracks : public ExportFunctor
{
public:
    CUnbypassTracks(CMidiDoc* pDocument, int nFirst, int nLast, const BypassedInstruments* pMap);

    // [ui] E_POINTER without document or map; a failed switch ends it with its code.
    HRESULT Apply() override;

private:
    CMidiDoc* m_pDocument;
    int m_nFirst;
    int m_nLast;
    const BypassedInstruments* m_pMap;
};
