#pragma once

// IGroovePlayer: the groove player soft synth's own interface, through which the main bus drives
// its metronome and its preview player and a track's synth wrapper hands the player the clip
// manager. The four IDispatch slots come first and answer E_NOTIMPL. Names and paths are in the
// system code page. Clips and the manager are the grooves' objects, passed as pointers only.
// Threads: [ui]; the setters and the clip operations take the player's lock, the getters read
// without it.

#include "Control.h"

class CGrooveClip;
class CGrooveClipManager;

struct IGroovePlayer : public IDispatchSlots
{
    // Clips of the manager: a copy sharing the source's audio, a clone of the clip with the
    // given id, or a clip linked to the source, registered under *pId, named, given the play
    // channel (1 or 2), looping, and attached to the player.
    virtual HRESULT AddClipDuplicate(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId) = 0;
    virtual HRESULT AddClipDuplicateById(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, ULONG sourceId, ULONG* pId) = 0;
    virtual HRESULT AddLinkedClip(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId) = 0;
    virtual HRESULT AttachClip(ULONG id) = 0;
    virtual HRESULT DetachClip(ULONG id) = 0;
    virtual HRESULT GetClipManager(CGrooveClipManager** ppManager) = 0;
    virtual HRESULT SetClipManager(CGrooveClipManager* pManager) = 0;
    // The metronome's wave clips; *pReason is the loader's reason word.
    virtual HRESULT LoadFirstClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason) = 0;
    virtual HRESULT LoadOtherClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason) = 0;
    // The metronome's tones: duration in ticks, pitches as MIDI keys, velocities 0..127.
    virtual HRESULT GetToneDuration(LONG* pTicks) = 0;
    virtual HRESULT SetToneDuration(LONG ticks) = 0;
    virtual HRESULT GetFirstPitch(INT32* pPitch) = 0;
    virtual HRESULT SetFirstPitch(INT32 pitch) = 0;
    virtual HRESULT GetFirstVelocity(INT32* pVelocity) = 0;
    virtual HRESULT SetFirstVelocity(INT32 velocity) = 0;
    virtual HRESULT GetOtherPitch(INT32* pPitch) = 0;
    virtual HRESULT SetOtherPitch(INT32 pitch) = 0;
    virtual HRESULT GetOtherVelocity(INT32* pVelocity) = 0;
    virtual HRESULT SetOtherVelocity(INT32 velocity) = 0;
    virtual HRESULT IsMetronomeSounding(BOOL* pSounding) = 0;
    virtual HRESULT GetVolume(float* pVolume) = 0;
    virtual HRESULT SetVolume(float volume) = 0;
    // 1: the input passes through and the metronome may click (the main bus's metronome).
    virtual HRESULT GetMetronomeEnabled(INT32* pEnabled) = 0;
    virtual HRESULT SetMetronomeEnabled(INT32 enabled) = 0;
    // 1: the beat sounds as a sine tone, 0: it plays its wave clip.
    virtual HRESULT GetFirstBeatTone(INT32* pTone) = 0;
    virtual HRESULT SetFirstBeatTone(INT32 tone) = 0;
    virtual HRESULT GetOtherBeatTone(INT32* pTone) = 0;
    virtual HRESULT SetOtherBeatTone(INT32 tone) = 0;
    virtual HRESULT GetPlayClips(INT32* pPlay) = 0;
    virtual HRESULT SetPlayClips(INT32 play) = 0;
    // 1: the input passes through and the preview clips play (the main bus's preview player).
    virtual HRESULT GetPreviewEnabled(INT32* pEnabled) = 0;
    virtual HRESULT SetPreviewEnabled(INT32 enabled) = 0;
    // Whether the metronome clicks (the transport's metronome mode).
    virtual HRESULT GetMetronomeRunning(INT32* pRunning) = 0;
    virtual HRESULT SetMetronomeRunning(INT32 running) = 0;
    virtual HRESULT StartPreview(ULONG clipId) = 0;
    virtual HRESULT StopPreview(ULONG clipId) = 0;
    virtual HRESULT StopAllPreviews() = 0;

protected:
    ~IGroovePlayer() = default;
};
MORVANE_DEFINE_IID(IGroovePlayer, 0x316CC764, 0xF559, 0x4070, 0xB5, 0x6C, 0xCE, 0x31, 0x58, 0x57, 0xE9, 0x79);
