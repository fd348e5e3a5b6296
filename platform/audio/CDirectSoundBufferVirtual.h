#pragma once

// CDirectSoundBufferVirtual: a looping DirectSound play buffer on an output of the virtual
// sound card installed for DirectSound (DsVirtualDevices.h). Play opens the card for the
// buffer's format, with the input of the card's newest capture buffer and a card buffer of one
// segment, and starts it with this buffer as its client; Stop stops and closes the card.
// Ownership: COM-counted; its last reference stops the card.
// Threads: [any]; the card's buffers, Play, Stop and Unlock meet under the virtual objects'
// lock.

#include "CSegmentedBuffer.h"
#include "CVirtualSoundCard.h"
#include "DSound.h"

#include <atomic>
#include <vector>

class CDirectSoundBufferVirtual : public IDirectSoundBuffer, public IDirectSoundNotify, private IVirtualCardClient
{
public:
    // A buffer of desc on the card's output: DSERR_INVALIDPARAM, DSERR_BADFORMAT (a format the
    // endpoint's capability word lacks), DSERR_UNSUPPORTED (a primary buffer).
    static HRESULT Create(int nEndpoint, LPCDSBUFFERDESC pDesc, CDirectSoundBufferVirtual** ppBuffer);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;

    // IDirectSoundBuffer
    HRESULT GetCaps(LPDSBCAPS pCaps) override;
    HRESULT GetCurrentPosition(LPDWORD pdwPlay, LPDWORD pdwWrite) override;
    HRESULT GetFormat(LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten) override;
    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Initialize(IUnknown*, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppv1, LPDWORD pcb1, LPVOID* ppv2, LPDWORD pcb2, DWORD dwFlags) override;
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwNewPosition) override;
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;
    HRESULT Restore() override { return DS_OK; }

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies) override;

private:
    CDirectSoundBufferVirtual(int nEndpoint, const WAVEFORMATEX& format, DWORD dwFlags);
    virtual ~CDirectSoundBufferVirtual();

    void StopCard();
    void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override;

    std::atomic<LONG> m_cRef{1};
    const int m_nEndpoint;
    const WAVEFORMATEX m_format;
    const DWORD m_dwFlags;
    CSegmentedBuffer m_buffer;
    std::vector<DSBPOSITIONNOTIFY> m_notify;  // changed only while stopped
    std::atomic<DWORD> m_cursor{0};           // the play and write cursor
    std::atomic<bool> m_bPlaying{false};
    CVirtualSoundCard* m_pCard = nullptr;     // while playing
};
