#pragma once

// The parts a benchmark adds to a project before it measures: aux buses and tracks without an
// instrument, each added directly, without a command or a view update (the benchmark updates
// its views once afterwards).
// Threads: the benchmark's main thread.

#include "CMidiDoc.h"
#include "CTrack.h"
#include "IBus.h"
#include "InstrumentClassIds.h"
#include "PersistClassIds.h"

namespace benchscene
{
// Aux buses added up to the count; false when one could not be made.
inline bool AddAuxBuses(CMidiDoc* pModel, int nCount)
{
    while (pModel->GetAuxBusCount() < nCount)
    {
        const short nId = pModel->NextAuxBusId();
        IBus* pBus = nullptr;
        if (nId == -1 || FAILED(CreateBus(PersistClassId::AuxBus, pModel, nId, &pBus)))
            return false;
        pModel->GetAuxBusMap().Insert(nId, pBus);
        pModel->GetAuxBusIds().Insert(pModel->GetAuxBusCount(), nId);
    }
    return true;
}

// Tracks playing the null synth added up to the count; false when one could not be made.
inline bool AddNullSynthTracks(CMidiDoc* pModel, int nCount)
{
    while (pModel->GetTrackCount() < nCount)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(CTrack::CreateWithInstrument(pModel, pModel->NextTrackId(), &CLSID_NullSynth, u"", &pTrack)) ||
            FAILED(pModel->AddTrack(pTrack, nullptr)))
            return false;
    }
    return true;
}
} // namespace benchscene
