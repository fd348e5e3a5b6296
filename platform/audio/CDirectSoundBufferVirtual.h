#pragma once

// CDirectSoundBufferVirtual: a looping DirectSound play buffer on an output of the virtual
// sound card installed for DirectSound (DsVirtualDevices.h). Play opens the card for the
// buffer's format, with the input of the card's newest capture buffer and a card buffer of one
// segment, and starts it with this buffer as its client; Stop stops and closes the card.
// Ownership: COM-counted; its last reference stops the card.
// Threads: [any]; the card's buffers, Play, Stop and Unlock meet under the virtual objects'
// lock.

#include "CDirectSoundPlayBufferBase.h"
#include "CVirtualSoundCard.h"

class CDirectSoundBufferVirtual : public CDirectSoundPlayBufferBase, private IVirtualCardClient
{
public:
    // A buffer of desc on the card's output: DSERR_INVALIDPARAM, DSERR_BADFORMAT (a format the
    // endpoint's capability word lacks), DSERR_UNSUPPORTED (a primary buffer).
    static HRESULT Create(int nEndpoint, LPCDSBUFFERDESC pDesc, CDirectSoundBufferVirtual** ppBuffer);

    // IDirectSoundBuffer (the rest is the base's)
    HRESULT GetStatus(LPDWORD pdwStatus) override;
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwNewPosition) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2) override;
    HRESULT Restore() override { return DS_OK; }

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD dwCount, LPCDSBPOSITIONNOTIFY pNotifies) override;

private:
    CDirectSoundBufferVirtual(int nEndpoint, const WAVEFORMATEX& format, DWORD dwFlags);
    ~CDirectSoundBufferVirtual() override;

    void StopCard();
    void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override;

    const int m_nEndpoint;
    CVirtualSoundCard* m_pCard = nullptr;     // while playing
};
