#pragma once

// CKsVirtualPin: a kernel-streaming pin on the virtual sound card installed for kernel
// streaming (KsVirtualDevices.h). A render pin is the card's client: when it runs, it opens
// the card for its own format and for the format of the capture pin open beside it (if any),
// with the first queued request's length as the card's buffer, and starts it. For every buffer
// of the card it fills the oldest queued read request of the capture pin with the captured
// data, hands the oldest queued write request to the card, and then waits until the pin's
// user has queued the next write (the user's next buffer is rendered in the card's period, so
// a card that renders on the caller's thread stays in step with the user). Every wait is
// bounded (2 s) and ends when a pin leaves the run state.
// Pausing the render pin pauses the card; stopping it stops and closes the card. Stop and
// KSRESET_BEGIN complete the queued requests as cancelled.
// The card's faults of the driver slots 5 (open) and 9 (start) fail the pin's creation
// (ERROR_BUSY) and its run (ERROR_GEN_FAILURE).
// Ownership: counted (a kernel object); its last reference stops the card of a render pin and
// completes every request still queued as cancelled.
// Threads: [any]; requests, state changes and the card's buffers meet under one lock of the
// virtual pins (a test device: its callers never run on a real-time deadline).

#include "CKsStreamPin.h"
#include "CVirtualSoundCard.h"


class CKsVirtualPin : public CKsStreamPin, private IVirtualCardClient
{
public:
    // nEndpoint: the card's output (render) or input (capture) the pin streams.
    CKsVirtualPin(bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, int nEndpoint);

    // [any] may block briefly. Registers the pin with the card: ERROR_BUSY when the card's
    // open fault fires, ERROR_FILE_NOT_FOUND without card.
    DWORD Open();

protected:
    ~CKsVirtualPin() override;

private:
    struct SRequest
    {
        KSSTREAM_HEADER* pHeader;
        OVERLAPPED* pOverlapped;
        ULONG cbData;
    };

    BOOL Stream(LPVOID lpOutBuffer, DWORD nOutBufferSize, LPOVERLAPPED lpOverlapped) override;
    void BeginReset() override;
    KSSTATE GetState() override;
    DWORD SetState(KSSTATE state) override;
    // The card takes buffers of any length: one frame is the step.
    ULONG GetFramingBytes() override { return m_cbFrame; }
    // A card in memory never runs late.
    void GetStats(AUDIO_STREAM_STATS*) override {}
    // Under the pins' lock.
    void CompleteAllLocked(DWORD dwError);
    // The card stream of a render pin, started and ended.
    DWORD StartCard();
    void StopCard();

    void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override;

    const int m_nEndpoint;
    ULONG m_cbFrame;
    // Guarded by the pins' lock.
    KSSTATE m_state = KSSTATE_STOP;
    DWORD m_failure = ERROR_SUCCESS;
    static constexpr size_t kQueueLength = 64;
    SRequest m_queue[kQueueLength]{};  // a ring: m_nCount requests from m_nHead
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    CVirtualSoundCard* m_pCard = nullptr;  // a render pin's card while it is open
};
