#pragma once

// COrbi: the processing base of the gain/pan filter (the Panmix version of the framework base,
// in its own namespace beside the soft-synth frame's COrbi of grooves/): format checks, the per-block Process, the
// resources of a running stream and the persisted payload. The filter calls these; the core
// implements them.
// Ownership: the core is a base of its filter. Threads: Process [audio]; the rest [engine] [ui].

#include "AudioBuffer.h"
#include "MmReg.h"
#include "ObjIdl.h"

namespace panmix
{
class COrbi
{
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) = 0;
    virtual HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) = 0;
    virtual WAVEFORMATEX* GetInputFormat() = 0;
    virtual WAVEFORMATEX* GetOutputFormat() = 0;
    virtual HRESULT Process(LONGLONG position, AudioBuffer* in, AudioBuffer* out) = 0;
    virtual HRESULT AllocateResources() = 0;
    virtual HRESULT FreeResources() = 0;
    virtual int PersistGetSize() = 0;
    virtual HRESULT PersistLoad(IStream* pStream) = 0;
    virtual HRESULT PersistSave(IStream* pStream) = 0;
    virtual ~COrbi() = default;
};
} // namespace panmix
