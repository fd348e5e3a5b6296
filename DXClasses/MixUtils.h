#pragma once

// MixUtils: the engine's buffer routines over interleaved audio. Mixing or copying a 16-bit,
// packed 24-bit or float source into a float destination with per-channel gains that may ramp
// (MixContext and MixBufferWithGain, the one entry point), sample conversions, and the silence
// floor that every filter writes in place of exact zeros.
// Ownership: free functions; no state apart from the silence-floor constant.
// Threads: [audio] [any], never block, never allocate, on buffers the caller owns. Constant-gain
// float work runs on the SSE kernels when both buffers are 16-byte aligned (they leave
// flush-to-zero set in the calling thread). Render-path rules: see engine/README.md.

#include "DShow.h"
#include "WinTypes.h"

// The job record that MixBufferWithGain and every mix routine read. A caller may keep fields of
// its own behind these; no routine reads them.
struct MixContext
{
    float* destination;   // interleaved 32-bit float output
    const void* source;   // interleaved 16-bit, packed 24-bit little-endian or 32-bit float input
    UINT32 count;         // frames to process
    double gainL;         // gain of the left (or only) channel for the first frame
    double gainR;         // gain of the right channel for the first frame
    double slopeL;        // per-frame change of gainL
    double slopeR;        // per-frame change of gainR
    double curveL;        // per-frame change of slopeL
    double curveR;        // per-frame change of slopeR
    INT32 sourceBytes;    // bytes per source sample: 2, 3 or 4 (4 = float)
    INT32 sourceChannels; // 1 or 2
    INT32 destChannels;   // 1 or 2
    BOOL unityIgnoresRamp; // copy mode: the unity-gain copy applies although slopes are set
};

// A mix routine: processes count frames, writes the reached gainL and gainR back.
typedef void (*MixRoutine)(MixContext* context);

// Frame k is written with the current gains, then gain += slope and slope += curve per channel.
// Mono to mono uses gainL; mono to stereo writes gainL x s, gainR x s; stereo to stereo gainL x L,
// gainR x R; stereo to mono gainL x L + gainR x R. Integer samples count as integers
// (-32768..32767, -8388608..8388607): normalising is the caller's part of the gain.
// add != 0 adds into the destination, else copies. scratch (count x sourceChannels floats) is
// needed for a 24-bit source other than mono into mono; the record is then pointed at it.
void MixBufferWithGain(MixContext* context, BOOL add, float* scratch);

// TRUE when any slope or curve field is non-zero by its bit pattern (-0.0 counts).
BOOL MixHasRamp(const MixContext* context);

// The routine for a combination (never null). 24 bits: mono to mono only.
MixRoutine SelectMixRoutine(UINT bitsPerSample, UINT sourceChannels, UINT destChannels, BOOL copy, BOOL ramp);

// Mono float source to stereo destination at constant gains, from the last frame to the first,
// so source and destination may be the same buffer.
void ExpandMonoToStereo(MixContext* context);

// source x scale rounded to nearest (ties to even), saturated to -32768..32767; NaN gives 0.
// Contiguous when channels is 1 or stride equals channels x 2; otherwise count / 2 frames of two
// samples, the destination advancing by stride bytes per frame.
void FloatToInt16(SHORT* dst, const float* src, UINT count, double scale, UINT channels, UINT strideBytes);

// float = sample x scale, from the end of the buffer to its start, so a buffer of 16-bit or
// packed 24-bit samples can be expanded to float in place. Exactly count samples are read and
// written.
void Int16ToFloat(float* dst, const SHORT* src, UINT count, double scale);
void Int24ToFloat(float* dst, const BYTE* src, UINT count, double scale);

// Adds (L + R) x 0.5 to both destination channels.
void AddMonoSumToStereo(const float* src, float* dst, UINT frames);
// Sets both channels of every frame to (L + R) x 0.5.
void FoldStereoToMonoInPlace(float* buffer, UINT frames);

// Writes count exact zeros.
void FillFloats(float* dst, UINT count);
// Writes the silence floor: the first (count mod 8) floats get 1e-20, every following group of
// eight gets 0, 0, 1e-20, 1e-20, 0, 0, 1e-20, 1e-20.
void FillSilenceFloor(float* dst, UINT count);
// The silence-floor value (1e-20 as a single-precision constant).
float GetSilenceFloorValue();

// Cuts the head of a job into a ramp from the gains in force (startL, startR) to the context's
// gains: out becomes a copy of context with count 0, or with the ramp's frame count, start gains
// and slopes; the context then advances past those frames.
void PlanGainRamp(MixContext* context, MixContext* out, DWORD sampleRate, double startL, double startR,
                  double usPerDb);

// Media types of the graph: an 18-byte wave format (tag, channels, rate, block align, byte
// rate, bits, no extra bytes), major type audio, subtype PCM (also for float), fixed-size samples
// of block align bytes, no temporal compression. pmt is a CMediaType or an initialised record: its
// old format block is freed. E_POINTER, E_OUTOFMEMORY.
HRESULT SetAudioMediaType(AM_MEDIA_TYPE* pmt, WORD formatTag, WORD bitsPerSample, WORD channels, DWORD sampleRate);
// Float (tag 3, 32 bits).
HRESULT SetFloatAudioMediaType(AM_MEDIA_TYPE* pmt, WORD channels, DWORD sampleRate);
// Integer PCM (tag 1).
HRESULT SetPcmAudioMediaType(AM_MEDIA_TYPE* pmt, WORD bitsPerSample, WORD channels, DWORD sampleRate);
// As SetAudioMediaType, bits forced to 32 for tag 3.
HRESULT SetAudioMediaTypeForTag(AM_MEDIA_TYPE* pmt, WORD formatTag, WORD channels, DWORD sampleRate, WORD bitsPerSample);
// channels x 4 for tag 3, else channels x ((bits + 7) / 8).
WORD GetBlockAlign(const WAVEFORMATEX* pwfx);
// S_OK when the type is audio with a wave format block of at least 18 bytes, fixed-size samples,
// no temporal compression, the format tag, 16 bits for tag 1 and 32 for any other tag, and (when
// channels is not 0) that channel count; else E_INVALIDARG. The subtype plays no part.
HRESULT CheckAudioMediaType(const AM_MEDIA_TYPE* pmt, WORD formatTag, WORD channels);

class CDxAllocator;

// Samples and the engine allocator. Threads: [audio] never block, on samples the caller holds;
// CreateDxAllocator [engine] may block (allocates).

// TRUE when the sample's deferred silence fill is pending; FALSE for a sample without that
// interface or a null one.
BOOL IsZeroFillPending(IMediaSample* pSample);
// Asks the sample for a deferred silence fill; a sample without that interface gets the silence
// floor over its whole buffer (size / 4 floats) at once. S_OK, E_POINTER, or the error of reading
// its pointer.
HRESULT ZeroFillSample(IMediaSample* pSample);
// The sample's data pointer, a pending fill written first. E_POINTER, or the sample's error.
HRESULT GetSamplePointer(IMediaSample* pSample, BYTE** ppBuffer);
// Converts a float sample in place between mono and stereo: stereo to mono writes (L + R) x 0.5
// per frame, mono to stereo duplicates each sample. A sample with a pending fill keeps its data.
// The data length becomes frames x want x 4. S_OK (also for a null sample or have = want),
// E_INVALIDARG for channel counts other than 1 and 2 or when the stereo data would not fit the
// buffer, or the error of reading the sample's pointer.
HRESULT ConvertSampleChannels(IMediaSample* pSample, UINT have, UINT want);
// TRUE, and the owning CDxAllocator (borrowed; ppOwner may be null), when the allocator is the
// engine's own.
BOOL IsOwnAllocator(IMemAllocator* pAllocator, CDxAllocator** ppOwner);
// A new CDxAllocator (AddRef'd, caller releases). E_POINTER, E_OUTOFMEMORY, or the allocator's
// construction error.
HRESULT CreateDxAllocator(IMemAllocator** ppAllocator);
