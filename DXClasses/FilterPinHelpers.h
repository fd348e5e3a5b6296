#pragma once

// What the audio filters built on the easy pins share (the gain/pan filter and the soft-synth
// frame filter): the basic check of an audio media type, the one-page property list, the
// position pass-through of an output pin and the output buffer size taken from the input's
// allocator; and the input pins' offer of the graph's source allocator (mixers, merge switch,
// tee, null synth).
// Threads: [ui] [engine] (connection time); never on the render path.

#include "CMediaType.h"
#include "StrmIf.h"

class CDxFilterGraph;
class CPosPassThru;

// Major type audio, no temporal compression, a WAVEFORMATEX block of at least 18 bytes with
// 16-bit PCM (tag 1 or 0xFFFE) or 32-bit float (tag 3), 1 or 2 channels and a rate and block
// align that are not 0. S_OK with the format copied to *pwfx (when given);
// VFW_E_TYPE_NOT_ACCEPTED; E_POINTER for a null type.
HRESULT CheckAudioMediaType(const CMediaType* pmt, WAVEFORMATEX* pwfx);

// One page class id in a block from the task allocator. E_POINTER, E_OUTOFMEMORY.
HRESULT GetSinglePropertyPage(CAUUID* pPages, REFCLSID page);

// IMediaPosition and IMediaSeeking of an output pin: a pass-through to the input pin, made on
// first use and kept in *ppPosition (counted; the pin releases it). E_NOINTERFACE for other ids.
HRESULT QueryPositionPassThru(CPosPassThru** ppPosition, LPUNKNOWN pOwner, IPin* pInput, REFIID riid, void** ppv);

// The output allocator's properties: those of the input's allocator (when there is one), the
// buffer doubled for a mono input feeding a stereo output; the actual properties come back.
HRESULT DecideBufferSizeFromInput(IMemAllocator* pInputAllocator, WORD inputChannels, const CMediaType& outputType, IMemAllocator* pAlloc,
                                  ALLOCATOR_PROPERTIES* pProps);

// An input pin's allocator offer: the graph's source allocator, kept in *ppKept (the pin's own
// reference) from the first call on, and handed out AddRef'd. The caller holds the pin's lock.
// E_POINTER; E_UNEXPECTED without a graph; the graph's failure.
HRESULT OfferSourceAllocator(CDxFilterGraph* pGraph, IMemAllocator** ppKept, IMemAllocator** ppAllocator);
