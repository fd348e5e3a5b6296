#pragma once

// DirectSound and DirectSound capture, over ALSA PCMs: our own declarations of the calls,
// records and interfaces the DirectSound device speaks.
//
// Devices are the PCMs of AlsaPcmList.h that play (capture: that record). Enumeration lists
// the primary entry first (no GUID, "Primary Sound Driver"), then each PCM with a GUID made
// from its name (the same on every run), its friendly name as description and its hardware id
// as module. The primary entry, DSDEVID_DefaultPlayback and DSDEVID_DefaultCapture are
// "default". Creating a device object checks that its PCM opens (DSERR_ALLOCATED when it is
// held elsewhere); a buffer opens it for its format, ALSA converting the rate where needed.
//
// A play buffer is handed to ALSA segment by segment by a time-critical feeder thread; the
// segments end after the notification positions (halves without any). A segment counts as
// played, and its notifications are set, once it is handed over: the play and write cursors
// both stand at the start of the next segment. With notification positions the feeder hands
// the next segment over only once the application has refilled the one handed over before it
// (waiting at most 2 s), so the stream keeps in step with the application also on a device
// without a clock, and no two notifications run together. A capture buffer started while a play buffer of the same format and segment length
// plays runs in lockstep with it: after each segment handed over, one segment is captured
// into the half it belongs to (once the application has read that half since it was last
// filled); otherwise it runs on its own thread. A stream that fails (the device gone, no
// progress for 2 s) loses its buffer: the notifications are set once, GetStatus reports
// DSBSTATUS_BUFFERLOST and Lock, Play and Start answer DSERR_BUFFERLOST.
// Each buffer opens its PCM for itself (a second buffer on a PCM that takes one stream fails
// with DSERR_ALLOCATED); there is no primary buffer, volume, pan, frequency or effect.
//
// Threads: the objects are free-threaded. Lock, Unlock, GetCurrentPosition and GetStatus never
// block and never allocate (the device's time-critical worker calls them); Play, Stop, Start
// and SetNotificationPositions may block briefly (they run on the feeder thread).

#include "AudioStreamStats.h"
#include "Com.h"
#include "MmReg.h"

#define _FACDS 0x878
#define MAKE_DSHRESULT(code) MAKE_HRESULT(1, _FACDS, code)

#define DS_OK S_OK
#define DSERR_ALLOCATED MAKE_DSHRESULT(10)
#define DSERR_CONTROLUNAVAIL MAKE_DSHRESULT(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL MAKE_DSHRESULT(50)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED MAKE_DSHRESULT(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT MAKE_DSHRESULT(100)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER MAKE_DSHRESULT(120)
#define DSERR_ALREADYINITIALIZED MAKE_DSHRESULT(130)
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
#define DSERR_BUFFERLOST MAKE_DSHRESULT(150)
#define DSERR_OTHERAPPHASPRIO MAKE_DSHRESULT(160)
#define DSERR_UNINITIALIZED MAKE_DSHRESULT(170)

#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000

#define DSBPLAY_LOOPING 0x00000001
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002
#define DSBPN_OFFSETSTOP 0xFFFFFFFF

#define DSCBSTART_LOOPING 0x00000001
#define DSCBSTATUS_CAPTURING 0x00000001
#define DSCBSTATUS_LOOPING 0x00000002
#define DSCBLOCK_ENTIREBUFFER 0x00000001

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DSCBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    DWORD dwFXCount;
    void* lpDSCFXDesc;
};
typedef DSCBUFFERDESC* LPDSCBUFFERDESC;
typedef const DSCBUFFERDESC* LPCDSCBUFFERDESC;

struct DSBPOSITIONNOTIFY
{
    DWORD dwOffset;
    HANDLE hEventNotify;
};
typedef DSBPOSITIONNOTIFY* LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

struct DSBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
typedef DSBCAPS* LPDSBCAPS;

struct DSCBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
};
typedef DSCBCAPS* LPDSCBCAPS;

struct IDirectSoundBuffer : public IUnknown
{
    virtual HRESULT GetCaps(LPDSBCAPS pCaps) = 0;
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* plVolume) = 0;
    virtual HRESULT GetPan(LONG* plPan) = 0;
    virtual HRESULT GetFrequency(LPDWORD pdwFrequency) = 0;
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    virtual HRESULT Initialize(IUnknown* pDirectSound, LPCDSBUFFERDESC pcDSBufferDesc) = 0;
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2,
                         LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    virtual HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD dwNewPosition) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* pcfxFormat) = 0;
    virtual HRESULT SetVolume(LONG lVolume) = 0;
    virtual HRESULT SetPan(LONG lPan) = 0;
    virtual HRESULT SetFrequency(DWORD dwFrequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;
MORVANE_DEFINE_IID(IDirectSoundBuffer, 0x279AFA85, 0x4981, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60);

struct IDirectSound : public IUnknown
{
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER* ppDSBuffer, IUnknown* pUnkOuter) = 0;
    virtual HRESULT GetCaps(void* pDSCaps) = 0;
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pDSBufferOriginal, LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(LPDWORD pdwSpeakerConfig) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD dwSpeakerConfig) = 0;
    virtual HRESULT Initialize(const GUID* pcGuidDevice) = 0;

protected:
    ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;
MORVANE_DEFINE_IID(IDirectSound, 0x279AFA83, 0x4981, 0x11CE, 0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60);

struct IDirectSoundNotify : public IUnknown
{
    virtual HRESULT SetNotificationPositions(DWORD dwPositionNotifies, LPCDSBPOSITIONNOTIFY pcPositionNotifies) = 0;

protected:
    ~IDirectSoundNotify() = default;
};
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;
MORVANE_DEFINE_IID(IDirectSoundNotify, 0xB0210783, 0x89CD, 0x11D0, 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16);

struct IDirectSoundCaptureBuffer : public IUnknown
{
    virtual HRESULT GetCaps(LPDSCBCAPS pDSCBCaps) = 0;
    virtual HRESULT GetCurrentPosition(LPDWORD pdwCapturePosition, LPDWORD pdwReadPosition) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) = 0;
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    virtual HRESULT Initialize(IUnknown* pDirectSoundCapture, LPCDSCBUFFERDESC pcDSCBufferDesc) = 0;
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2,
                         LPDWORD pdwAudioBytes2, DWORD dwFlags) = 0;
    virtual HRESULT Start(DWORD dwFlags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) = 0;

protected:
    ~IDirectSoundCaptureBuffer() = default;
};
typedef IDirectSoundCaptureBuffer* LPDIRECTSOUNDCAPTUREBUFFER;
MORVANE_DEFINE_IID(IDirectSoundCaptureBuffer, 0xB0210782, 0x89CD, 0x11D0, 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16);

struct IDirectSoundCapture : public IUnknown
{
    virtual HRESULT CreateCaptureBuffer(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER* ppDSCBuffer,
                                        IUnknown* pUnkOuter) = 0;
    virtual HRESULT GetCaps(void* pDSCCaps) = 0;
    virtual HRESULT Initialize(const GUID* pcGuidDevice) = 0;

protected:
    ~IDirectSoundCapture() = default;
};
typedef IDirectSoundCapture* LPDIRECTSOUNDCAPTURE;
MORVANE_DEFINE_IID(IDirectSoundCapture, 0xB0210781, 0x89CD, 0x11D0, 0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16);

// The health of a buffer's stream (this layer's own interface, served by play and capture
// buffers).
struct IAudioStreamStats : public IUnknown
{
    virtual HRESULT GetStreamStats(AUDIO_STREAM_STATS* pStats) = 0;

protected:
    ~IAudioStreamStats() = default;
};
MORVANE_DEFINE_IID(IAudioStreamStats, 0x5B7E2C41, 0x9D3A, 0x4E6F, 0xB1, 0x8C, 0x2A, 0x4D, 0x6E, 0x91, 0x07, 0x3C);

DEFINE_GUID(DSDEVID_DefaultPlayback, 0xDEF00000, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultCapture, 0xDEF00001, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultVoicePlayback, 0xDEF00002, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultVoiceCapture, 0xDEF00003, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);

// Enumeration callback: the device's GUID (null for the primary entry), description and
// module; answers TRUE to go on.
typedef BOOL (*LPDSENUMCALLBACKW)(LPGUID lpGuid, LPCWSTR lpcstrDescription, LPCWSTR lpcstrModule, LPVOID lpContext);

// [any] may block (the PCMs are opened to learn what they offer).
HRESULT DirectSoundEnumerate(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext);
HRESULT DirectSoundCaptureEnumerate(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext);
// [any] may block. DSERR_NODRIVER for a GUID of no device that opens now (gone, or held
// elsewhere), DSERR_ALLOCATED for a "default" held elsewhere.
HRESULT DirectSoundCreate(const GUID* pcGuidDevice, LPDIRECTSOUND* ppDS, IUnknown* pUnkOuter);
HRESULT DirectSoundCaptureCreate(const GUID* pcGuidDevice, LPDIRECTSOUNDCAPTURE* ppDSC, IUnknown* pUnkOuter);
inline HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext)
{
    return DirectSoundEnumerate(lpDSEnumCallback, lpContext);
}
inline HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext)
{
    return DirectSoundCaptureEnumerate(lpDSEnumCallback, lpContext);
}

// The GUID of a PCM's name (exposed for tests).
GUID DirectSoundGuidOf(const char* pcmName);
