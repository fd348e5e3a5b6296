#pragma once

// CGrooveEvent: one playing piece of a groove clip: a slice between two slice markers, or the
// whole loop. It knows where it sits in the clip in ticks x 65536 and in frames of the clip's
// audio, which frames of the audio it plays, its gain, pan, transposition and rate factor, and
// renders itself into a float mix buffer: shortened by cutting and crossfading into its own
// tail, lengthened by overlapping copies of itself with crossfades, transposed by linear
// interpolation.
// Ownership: owned by its clip's event vector (or by an undo step while it is out of it);
// holds one reference on its wave and one on its own wave.
// Threads: edited [ui]; Render and RenderPitched [audio] never block, never allocate (render
// rules: engine/README.md).

#include "GrooveTypes.h"
#include "MmReg.h"
#include "ObjIdl.h"

#include <cstddef>

class CWaveMem;

// The 88-byte stream record of an event.
#pragma pack(push, 1)
struct GrooveEventRecord
{
    INT32 index;
    INT32 reserved1;
    LONGLONG start;         // ticks x 65536
    INT32 startSample;
    INT32 reserved2;
    LONGLONG length;        // ticks x 65536
    INT32 lengthSamples;
    INT32 ownLength;
    INT32 slice;
    INT32 reserved3;
    double rateFactor;
    INT32 transpose;
    float gain;
    float pan;
    INT32 ownAudio;
    INT32 firstFrame;
    INT32 overviewStart;
    INT32 overviewLength;
    INT32 reserved4;
};
#pragma pack(pop)
static_assert(sizeof(GrooveEventRecord) == 88);
static_assert(offsetof(GrooveEventRecord, start) == 8 && offsetof(GrooveEventRecord, length) == 24);
static_assert(offsetof(GrooveEventRecord, rateFactor) == 48 && offsetof(GrooveEventRecord, ownAudio) == 68);
static_assert(offsetof(GrooveEventRecord, firstFrame) == 72 && offsetof(GrooveEventRecord, reserved4) == 84);

class CGrooveEvent
{
public:
    CGrooveEvent();
    // Every field; both waves shared (one more reference on each).
    CGrooveEvent(const CGrooveEvent& other);
    CGrooveEvent& operator=(const CGrooveEvent&) = delete;
    virtual ~CGrooveEvent();

    // [ui] Holds the wave (one more reference), sets first frame = min(firstFrame, the wave's
    // frames) and copies its format. A wave held before is not released: a caller binding the
    // event again releases that reference itself.
    void AttachWave(CWaveMem* pWave, INT32 firstFrame);
    // [ui] Holds a private copy of the event's audio (one more reference; the old one released).
    void AttachOwnWave(CWaveMem* pWave);
    CWaveMem* GetWave() const { return m_pWave; }
    CWaveMem* GetOwnWave() const { return m_pOwnWave; }

    // Positions (units of GrooveTypes.h; other units read 0 and are ignored when set).
    LONGLONG GetStart(LONG unit) const;
    void SetStart(LONGLONG value, LONG unit);
    LONGLONG GetLength(LONG unit, BOOL bHonourOwn) const;
    void SetLength(LONGLONG value, LONG unit);
    LONGLONG GetEnd(LONG unit, BOOL bHonourOwn) const;

    // [audio] never blocks. The event's first frame in the wave's samples; null without wave.
    const float* GetFirstSample() const;
    // [audio] never blocks. The own wave's samples; null without one.
    const float* GetOwnSamples() const;
    // [any] never blocks. The wave's overview at the event's overview start (channels x 2
    // floats per point: minimum, maximum); null without wave or past the overview.
    const float* GetPeakData() const;
    // [any] never blocks. How many floats GetPeakData's pointer reaches: the wave's overview
    // from the event's overview start to its end (0 without peak data). The event's overview
    // length (GetOverviewLength) is the point count it claims, which a damaged clip may
    // make larger than what is there.
    INT32 GetPeakValueCount() const;

    // [ui] The record; E_INVALIDARG for null. The sample-frame entries hold the loaded values
    // while the wave keeps its loaded audio.
    HRESULT GetRecord(GrooveEventRecord* pRecord) const;
    // [ui] Applies a record: the current and the loaded sample-frame fields from the same entries.
    void SetRecord(const GrooveEventRecord& record);
    // [ui] Reads 88 bytes and applies them; E_FAIL for a short read.
    HRESULT Load(IStream* pStream);
    // [ui] Writes the record; E_FAIL for a short write.
    HRESULT Save(IStream* pStream) const;

    // [audio] never blocks, never allocates. Adds frames [offset, offset + count) of the
    // occurrence, stretched or shortened to the target length (less than 1: the source
    // length), into the buffer from frame bufferOffset, with the clip's gain and pan.
    // E_FAIL before touching the buffer without a source or for a source that is not 32-bit
    // float; E_INVALIDARG for a buffer that is not float. Nothing is written at or beyond the
    // target length.
    HRESULT Render(LONG offset, LONG bufferOffset, LONG count, LONG targetLength, float* pBuffer,
                   const WAVEFORMATEX* pBufferFormat, float clipGain, float clipPan) const;
    // [audio] never blocks, never allocates. The same, transposed by the semitones (linear
    // interpolation, then shortened or lengthened in source frames).
    HRESULT RenderPitched(LONG offset, LONG bufferOffset, LONG count, LONG targetLength, float* pBuffer,
                          const WAVEFORMATEX* pBufferFormat, float clipGain, float clipPan, LONG semitones) const;

    // Fields the clip, the slice markers and the loaders set directly.
    INT32 GetFirstFrame() const { return m_firstFrame; }
    INT32 GetOverviewStart() const { return m_overviewStart; }
    INT32 GetOverviewLength() const { return m_overviewLength; }
    void SetOverview(INT32 start, INT32 length)
    {
        m_overviewStart = start;
        m_overviewLength = length;
    }
    INT32 GetOwnLength() const { return m_ownLength; }
    void SetOwnLength(INT32 frames) { m_ownLength = frames; }
    INT32 GetSlice() const { return m_slice; }
    void SetSlice(INT32 slice) { m_slice = slice; }
    double GetRateFactor() const { return m_dRateFactor; }
    void SetRateFactor(double factor) { m_dRateFactor = factor; }
    INT32 GetTranspose() const { return m_transpose; }
    void SetTranspose(INT32 semitones) { m_transpose = semitones; }
    float GetGain() const { return m_fGain; }
    void SetGain(float gain) { m_fGain = gain; }
    float GetPan() const { return m_fPan; }
    void SetPan(float pan) { m_fPan = pan; }
    const WAVEFORMATEX& GetFormat() const { return m_format; }
    INT32 GetIndex() const { return m_index; }
    void SetIndex(INT32 index) { m_index = index; }
    INT32 GetOwnAudio() const { return m_ownAudio; }
    void SetOwnAudio(INT32 flag) { m_ownAudio = flag; }
    INT32 GetLoadedStartSample() const { return m_loadedStartSample; }
    INT32 GetLoadedLength() const { return m_loadedLength; }
    INT32 GetLoadedOwnLength() const { return m_loadedOwnLength; }
    INT32 GetLoadedFirstFrame() const { return m_loadedFirstFrame; }
    // [ui] The four frame counts of the audio as loaded.
    void SetLoaded(INT32 startSample, INT32 length, INT32 ownLength, INT32 firstFrame)
    {
        m_loadedStartSample = startSample;
        m_loadedLength = length;
        m_loadedOwnLength = ownLength;
        m_loadedFirstFrame = firstFrame;
    }

private:
    struct SSource;
    // The source of a render call: E_POINTER, E_INVALIDARG for a buffer that is not float,
    // E_FAIL without a float source, S_FALSE when there is nothing to mix, else S_OK.
    HRESULT GetSource(const float* pBuffer, const WAVEFORMATEX* pBufferFormat, LONG offset, LONG bufferOffset,
                      float clipGain, float clipPan, SSource* pSource) const;

    CWaveMem* m_pWave = nullptr;     // counted
    INT32 m_firstFrame = 0;
    CWaveMem* m_pOwnWave = nullptr;  // counted
    INT32 m_overviewStart = 0;
    INT32 m_overviewLength = 0;
    LONGLONG m_llStart = 0;          // ticks x 65536
    INT32 m_startSample = 0;
    LONGLONG m_llLength = 0;         // ticks x 65536
    INT32 m_lengthSamples = 0;
    INT32 m_ownLength = 0;
    INT32 m_slice = 0;
    double m_dRateFactor = 1.0;
    INT32 m_transpose = 0;
    float m_fGain = 1.0f;
    float m_fPan = 0.5f;
    WAVEFORMATEX m_format{};
    INT32 m_index = -1;
    INT32 m_ownAudio = 0;
    INT32 m_loadedStartSample = 0;
    INT32 m_loadedLength = 0;
    INT32 m_loadedOwnLength = 0;
    INT32 m_loadedFirstFrame = 0;
};
