#pragma once

// CPlugInTransformFilter: what the two format-changing wrappers (buffer-to-buffer and
// asynchronous) share over the kit's transform filter: the output candidates the plug-in
// accepts, the check of a pair of formats, the frame size of each pin, the output buffers.
// Ownership: COM-counted through its wrapper; owns its pins. Threads: as CPlugInFilterBase.

#include "CPlugInFilter.h"

class CPlugInTransformFilter : public CPlugInFilter<CTransformFilter>
{
public:
    // Audio on both sides, both format blocks of 16 bytes or more with a block alignment, and
    // a pair the plug-in accepts; else E_INVALIDARG. Changes nothing (candidates are checked
    // with it too).
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // The common part, then for the output the plug-in's SetOutputFormat (E_INVALIDARG when it
    // refuses).
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    // The output types the plug-in accepts, in candidate order: the 16 candidates are asked
    // once, on the first call. VFW_S_NO_MORE_ITEMS past them, E_INVALIDARG below 0.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // Output buffers for the frames the plug-in makes of one input buffer: one buffer (or as
    // many as BufferCount asks), each output frames times the output frame size. E_UNEXPECTED
    // before the input is connected, E_FAIL when the plug-in gives no output length,
    // E_INVALIDARG when the allocator grants less.
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProperties) override;

    // Candidate n: 32-bit float for n below 8, else 16-bit PCM; stereo when n modulo 8 is
    // below 4, else mono; 11025, 22050, 44100 or 48000 frames per second for n modulo 4.
    static WAVEFORMATEX CandidateFormat(int n);

protected:
    CPlugInTransformFilter(IProcessingFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr);

    // The input's block alignment is kept apart from the output's.
    void SetFrameSize(PIN_DIRECTION direction, int nBlockAlign) override;
    // The number of output buffers to ask for.
    virtual HRESULT BufferCount(LONG* plCount);

    IPlugInObjectTransform* m_pTransform;  // the plug-in object (the base's reference)
    int m_nInputFrameSize = 1;             // bytes per frame of the input type
    int m_candidates[16];                  // accepted candidates, -1 for an empty place
    bool m_bCandidatesBuilt = false;
};
