#pragma once

// CGroovePlayer: the engine of the built-in groove player soft synth. It plays the groove clips
// attached to it against the host's musical time, lends its clips the time conversions they
// need (IGrooveClipHost), and synthesises the metronome: two sine tones or two loaded wave
// clips, one for the first beat of each measure and one for the other beats. One object serves
// three roles chosen by its flags: a track's instrument (play clips), the main bus's metronome
// (metronome enabled) and its preview player (preview enabled).
// Ownership: a base of its filter (the soft-synth frame). Owns the two metronome clips, its
// preview copies, one reference on every attached clip and its scratch buffer; borrows the
// clip manager and the media parameters.
// Threads: Process [audio] with the lock (the COrbi critical section, the frame's one lock)
// held; the setters and the clip, preview and metronome-clip operations [ui] take it; the
// getters read without it. A metronome clip file is loaded outside the lock.

#include "COrbi.h"
#include "GrooveTypes.h"
#include "IGrooveClipHost.h"

#include <memory>
#include <vector>

class CGrooveClip;
class CGrooveClipManager;
class CGPMediaParams;

class CGroovePlayer : public COrbi, public IGrooveClipHost
{
public:
    CGroovePlayer();
    ~CGroovePlayer() override;
    CGroovePlayer(const CGroovePlayer&) = delete;
    CGroovePlayer& operator=(const CGroovePlayer&) = delete;

    // COrbi (the frame's slots; the player's own operations behind them keep their names)
    // Creates the two empty metronome clips; E_OUTOFMEMORY.
    HRESULT Initialize() override { return Init(); }
    HRESULT Init();
    // E_FAIL when input is not allowed; VFW_E_TYPE_NOT_ACCEPTED unless 32-bit float.
    HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) override;
    HRESULT SuggestOutputFormat(WAVEFORMATEX*) override { return S_OK; }
    // One block: the input copied through (metronome or preview), the metronome, the attached
    // clips of the enabled play channels and the previews added into the first output.
    HRESULT Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                    std::vector<OrbiEvent>* events) override;
    HRESULT OnEvent(OrbiEvent*) override { return S_OK; }
    HRESULT AcceptNote(OrbiEvent*) override { return S_OK; }
    HRESULT ReleaseEvent(OrbiEvent*, BOOL) override { return S_OK; }
    HRESULT UpdateSampleRate() override { return S_OK; }
    HRESULT OnStop() override;
    int PersistGetSize() override { return 12; }
    // The parameter block: int32 count (1), then per parameter int32 index and float value;
    // E_FAIL on a short read or write.
    HRESULT PersistLoad(IStream* pStream) override { return LoadParams(pStream); }
    HRESULT PersistSave(IStream* pStream) override { return SaveParams(pStream); }
    HRESULT LoadParams(IStream* pStream);
    HRESULT SaveParams(IStream* pStream);
    HRESULT RefreshParams() override { return S_OK; }
    HRESULT OnStart(LONGLONG startSamples) override;

    // IGrooveClipHost: the context's fixed-point conversions (0 without a context).
    LONGLONG SamplesToTicks(LONGLONG frames) override;
    LONGLONG TicksToSamples(LONGLONG ticks) override;
    LONG GetSampleRate() override;
    float* GetScratchBuffer() override { return m_pScratch.get(); }
    LONG GetScratchBytes() override { return m_cbScratch; }
    // Replaces the scratch block with n floats: E_INVALIDARG outside 1..67200 (the block is then
    // gone), E_OUTOFMEMORY.
    HRESULT SetScratchFrames(LONG n);

    void SetGPMediaParams(CGPMediaParams* pParams) { m_pGPParams = pParams; }
    CGPMediaParams* GetGPMediaParams() const { return m_pGPParams; }

    // Clips of the manager. The add operations register a copy (sharing the audio), a clone of a
    // clip given by id, or a linked clip under the requested id (0: a new one), name it, give it
    // the play channel, switch looping on (an unsliced clip becomes sliced and start-only) and
    // attach it.
    // E_FAIL without manager, E_INVALIDARG without id pointer, the manager's error otherwise.
    HRESULT AddClipDuplicate(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId);
    HRESULT AddClipDuplicateById(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, ULONG sourceId, ULONG* pId);
    HRESULT AddLinkedClip(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId);
    // S_FALSE when already attached (or not attached); E_FAIL without manager or clip.
    HRESULT AttachClip(ULONG id);
    HRESULT DetachClip(ULONG id);
    CGrooveClipManager* GetClipManager() const { return m_pManager; }
    void SetClipManager(CGrooveClipManager* pManager);
    const std::vector<ULONG>& GetPlayerClips() const { return m_clips; }

    // The metronome's clips: a wave file loaded at the output format (32-bit float stereo at
    // 44100 Hz while that is not valid). E_INVALIDARG for an empty path, the loader's error;
    // the previous clip then stays.
    HRESULT LoadFirstClip(LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason);
    HRESULT LoadOtherClip(LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason);
    CGrooveClip* GetFirstClip() const { return m_pFirstClip.get(); }
    CGrooveClip* GetOtherClip() const { return m_pOtherClip.get(); }

    // Metronome settings. Durations in ticks (negative: 0); pitches as MIDI keys (81 = 440 Hz).
    LONG GetToneDuration() const { return static_cast<LONG>(m_toneDuration >> 16); }
    void SetToneDuration(LONG ticks);
    INT32 GetFirstPitch() const { return m_firstPitch; }
    void SetFirstPitch(INT32 pitch);
    INT32 GetOtherPitch() const { return m_otherPitch; }
    void SetOtherPitch(INT32 pitch);
    // First gain 2^((v - 100) / 30), other gain 2^((v - 110) / 20); velocity 0 silences.
    INT32 GetFirstVelocity() const { return m_firstVelocity; }
    void SetFirstVelocity(INT32 velocity);
    INT32 GetOtherVelocity() const { return m_otherVelocity; }
    void SetOtherVelocity(INT32 velocity);
    float GetVolume() const { return m_volume; }
    // Clamped to 0..2.
    void SetVolume(float volume);
    INT32 GetMetronomeEnabled() const { return m_metronomeEnabled; }
    void SetMetronomeEnabled(INT32 n);
    // 1: the beat sounds as a tone, 0: it plays its clip; other values are ignored.
    INT32 GetFirstBeatTone() const { return m_firstTone; }
    void SetFirstBeatTone(INT32 n);
    INT32 GetOtherBeatTone() const { return m_otherTone; }
    void SetOtherBeatTone(INT32 n);
    INT32 GetPlayClips() const { return m_playClips; }
    void SetPlayClips(INT32 n);
    INT32 GetPreviewEnabled() const { return m_previewEnabled; }
    void SetPreviewEnabled(INT32 n);
    INT32 GetMetronomeRunning() const { return m_metronomeRunning; }
    void SetMetronomeRunning(INT32 n);
    // TRUE while the host transport runs and the metronome is running.
    BOOL IsMetronomeSounding();
    double GetFirstFrequency() const { return m_firstFrequency; }
    double GetOtherFrequency() const { return m_otherFrequency; }
    float GetFirstGain() const { return m_firstGain; }
    float GetOtherGain() const { return m_otherGain; }

    // Previews: a private copy of a manager's clip, looping from 0 without end, play channel 2;
    // the copies play at 1 / sqrt(count) each. E_FAIL without manager or for an unknown id,
    // S_FALSE when that clip is already previewing (or, stopping, not previewing).
    HRESULT StartPreview(ULONG id);
    HRESULT StopPreview(ULONG id);
    HRESULT StopAllPreviews();
    size_t GetPreviewCount() const { return m_previews.size(); }

    // The filter's input format changed: every attached clip (and both metronome clips while
    // the metronome is enabled) is converted to it.
    HRESULT ConvertClips(const WAVEFORMATEX* pFormat);

    // 1 or 2 channels, a rate, a block align and bytes per second = rate x block align.
    static BOOL IsFormatValid(const WAVEFORMATEX& wfx);

private:
    struct ClipDeleter
    {
        void operator()(CGrooveClip* p) const;
    };
    using ClipRef = std::unique_ptr<CGrooveClip, ClipDeleter>;

    HRESULT RenderMetronome(float* pOut, LONG channels);
    // The meter in force at t (ticks x 65536); lays the metronome clips out; pulls the segment
    // end back to the next meter's start inside the segment.
    void UpdateMeter(LONGLONG t, LONGLONG* pSegmentEnd);
    // The tones of the first beat of a measure and of the other beats, added to every channel
    // of a segment spanning ticks [t0, t1) from the sample firstSample.
    void RenderFirstTone(float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1);
    void RenderOtherTone(float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1);
    void RenderTone(bool bFirst, float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1);
    // One frame of a tone's envelope: up by attack while the gate is open (at most 1), down by
    // release while it is closed (at least 0).
    static float StepEnvelope(float e, bool gate, float attack, float release);
    void RenderClip(CGrooveClip* pClip, float* pOut, LONGLONG firstSample, LONG frames, INT32 key);
    HRESULT LoadMetronomeClip(bool bFirst, LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason);
    // Under the lock: makes a clip of the manager under the requested id and attaches it.
    template <class F>
    HRESULT AddClip(F fnMake, INT32 playChannel, LPCWSTR pszName, CGrooveClip** ppClip, ULONG* pId);
    void ApplyMetronomeGains();
    void ApplyPreviewGains();
    void ReleaseClips();

    CGPMediaParams* m_pGPParams = nullptr;     // borrowed (the filter's)
    std::vector<ULONG> m_clips;                // one reference each, in the manager
    CGrooveClipManager* m_pManager = nullptr;  // borrowed
    LONGLONG m_blockPosition = 0;
    LONG m_blockFrames = 0;
    INT32 m_metronomeEnabled = 0;
    ClipRef m_pFirstClip;
    ClipRef m_pOtherClip;
    float m_volume = 0.5f;
    float m_firstGain = 1.0f;
    float m_otherGain = 1.0f;
    INT32 m_firstTone = 1;
    INT32 m_otherTone = 1;
    INT32 m_firstPitch = 0;
    double m_firstFrequency = 0.0;
    INT32 m_firstVelocity = 0;
    INT32 m_otherPitch = 0;
    double m_otherFrequency = 0.0;
    INT32 m_otherVelocity = 0;
    LONGLONG m_toneDuration = 57600LL << 16;
    float m_firstEnvelope = 0.0f;
    float m_otherEnvelope = 0.0f;
    INT32 m_relayout = 1;
    INT32 m_lastNumerator = 0;
    INT32 m_lastDenominatorPower = 2;
    INT32 m_playClips = 0;
    INT32 m_previewEnabled = 0;
    INT32 m_metronomeRunning = 0;
    std::vector<ClipRef> m_previews;
    std::unique_ptr<float[]> m_pScratch;
    LONG m_cbScratch = 0;
    INT32 m_inputAllowed = 1;
    // The meter of the segment being rendered, ticks x 65536.
    LONGLONG m_beat = 960LL << 16;
    LONGLONG m_measure = 3840LL << 16;
    LONGLONG m_meterStart = 0;
};
