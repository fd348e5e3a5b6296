#pragma once

#include "MediaParams.h"

// IMediaParamsRoom: the room a plug-in's media parameters keep for envelope segments, so that
// the envelopes the render path sends them fit without allocating. The parameter sets ask for it
// on [ui] when automation is attached (CControlParamSet::PrepareEnvelopeTargets); the engine's
// media parameters (CMediaParams) answer it, and a plug-in that does not is sent its envelopes
// as before. While a parameter has less room than a send brings, AddEnvelope keeps the first
// segments that fit and answers S_FALSE.
// Threads: [ui] may block.
struct IMediaParamsRoom : public IUnknown
{
    // Room for cSegments segments in the envelope of the parameter (every parameter for
    // 0xFFFFFFFF); the room never shrinks. E_INVALIDARG for an index out of range, E_OUTOFMEMORY.
    virtual HRESULT ReserveEnvelope(DWORD dwParamIndex, DWORD cSegments) = 0;

protected:
    ~IMediaParamsRoom() = default;
};
MORVANE_DEFINE_IID(IMediaParamsRoom, 0x73e0e550, 0xe5db, 0x4bb4, 0x83, 0x70, 0x4c, 0xf0, 0xc4, 0x59, 0x8d, 0x14);
