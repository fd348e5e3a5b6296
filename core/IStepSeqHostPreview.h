#pragma once

// IStepSeqHostPreview: a step-sequencer plug-in asks the host to keep the transport running
// while it previews a track.
// Threads: [ui].

#include "Com.h"

struct IStepSeqHostPreview : public IUnknown
{
    virtual HRESULT BeginTrackPreview(short nTrackId) = 0;
    virtual HRESULT EndTrackPreview(short nTrackId) = 0;

protected:
    ~IStepSeqHostPreview() = default;
};
MORVANE_DEFINE_IID(IStepSeqHostPreview, 0x682229DD, 0xF4C1, 0x4FF9, 0x9E, 0xC1, 0x91, 0x86, 0x46, 0x06, 0x52, 0x6F);
