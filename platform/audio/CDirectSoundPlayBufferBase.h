#pragma once

// CDirectSoundPlayBufferBase: what the looping DirectSound play buffers over ALSA and over the
// virtual sound card share: the reference count, the buffer's format and flags, its memory in
// segments with the notification positions that cut it, the play cursor, and the calls that
// only read these (caps, position, format, Lock) or that no play buffer here supports (volume,
// pan, frequency, format changes). The derived buffer plays the segments and answers Play,
// Stop, Unlock, status and notification positions.
// Ownership: COM-counted; the last Release deletes the derived buffer.
// Threads: [any] never blocks for what it implements; the members are changed as the derived
// buffer says (the notification list only while stopped; the cursor atomically).

#include "CSegmentedBuffer.h"
#include "DSound.h"

#include <atomic>
#include <vector>

class CDirectSoundPlayBufferBase : public IDirectSoundBuffer, public IDirectSoundNotify
{
public:
    // IUnknown: IDirectSoundBuffer, and IDirectSoundNotify for a buffer made with
    // DSBCAPS_CTRLPOSITIONNOTIFY; a derived buffer adds its own through QueryOwnInterface.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirectSoundBuffer
    HRESULT GetCaps(LPDSBCAPS pCaps) override;
    HRESULT GetCurrentPosition(LPDWORD pdwPlay, LPDWORD pdwWrite) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten) override;
    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Initialize(IUnknown*, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    // The bytes from the offset (the cursor with DSBLOCK_FROMWRITECURSOR; the whole buffer
    // with DSBLOCK_ENTIREBUFFER); DSERR_BUFFERLOST once the derived buffer is lost.
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2, DWORD dwFlags) override;
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }  // only the primary buffer's format can change
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }

protected:
    CDirectSoundPlayBufferBase(const WAVEFORMATEX& format, DWORD dwFlags);
    virtual ~CDirectSoundPlayBufferBase();

    // [any] Another interface of the derived buffer (not AddRef'd), or null.
    virtual void* QueryOwnInterface(REFIID) { return nullptr; }
    // [any] never blocks. Whether the buffer was lost (Lock then fails).
    virtual bool IsLost() const { return false; }
    // [any] The segment ends the notification positions cut the buffer into: each ends after
    // the byte notified, rounded up to whole frames, sorted and single, and the last at the
    // buffer's end. DSBPN_OFFSETSTOP positions cut nothing. DSERR_INVALIDPARAM for a position
    // past the buffer or without an event, or a count without positions.
    HRESULT SegmentEndsOf(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies, std::vector<DWORD>* pEnds) const;
    // The start of the frame that holds the byte.
    DWORD FrameStartOf(DWORD dwOffset) const { return dwOffset / m_format.nBlockAlign * m_format.nBlockAlign; }

    std::atomic<LONG> m_cRef{1};
    const WAVEFORMATEX m_format;
    const DWORD m_dwFlags;
    CSegmentedBuffer m_buffer;
    std::vector<DSBPOSITIONNOTIFY> m_notify;  // changed only while stopped
    std::atomic<DWORD> m_cursor{0};           // the play and write cursor
    std::atomic<bool> m_bPlaying{false};
};
