#pragma once

// CKsAlsaPin: a kernel-streaming pin on an ALSA PCM (KsAlsaDevices.h): its connection state,
// framing and format, its queue of stream requests and the I/O thread that moves them.
// Ownership: counted (a kernel object); closing the last handle joins the thread and finishes
// every request still queued as cancelled.
// Threads: stream requests [any] never block, never allocate (one thread at a time issues
// them); state changes and resets [any] may block (they run on the I/O thread); the I/O
// thread makes every ALSA call.
// Locks: none on the request path: the queue is a ring with one producer (the requesting
// thread) and one consumer (the I/O thread).

#include "AlsaStream.h"
#include "CKsStreamPin.h"
#include "StreamThread.h"

#include <atomic>

class CKsAlsaPin : public CKsStreamPin
{
public:
    // format: the connection's format record, wave format included. stream: opened for it.
    CKsAlsaPin(bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, std::string statsName);

    // [any] may block briefly. Opens the PCM; then starts the I/O thread. Win32 errors.
    DWORD Open(const std::string& pcmName, bool bViaPlug, unsigned alsaFormat);

protected:
    ~CKsAlsaPin() override;

private:
    static constexpr uint32_t kQueueLength = 64;

    struct SRequest
    {
        KSSTREAM_HEADER* pHeader;
        OVERLAPPED* pOverlapped;
        ULONG cbData;  // bytes to move
    };

    BOOL Stream(LPVOID lpOutBuffer, DWORD nOutBufferSize, LPOVERLAPPED lpOverlapped) override;
    void BeginReset() override;
    KSSTATE GetState() override { return static_cast<KSSTATE>(m_state.load()); }
    DWORD SetState(KSSTATE state) override;
    ULONG GetFramingBytes() override;
    void GetStats(AUDIO_STREAM_STATS* pStats) override;

    // I/O thread.
    void Run();
    DWORD SetStateOnThread(KSSTATE state);
    void CompleteFront(DWORD dwError);
    void CompleteAll(DWORD dwError);

    CAlsaStream m_stream;          // I/O thread only, once it runs
    CStreamThread m_thread;
    std::atomic<int> m_state{KSSTATE_STOP};
    std::atomic<DWORD> m_failure{ERROR_SUCCESS};  // set by the I/O thread

    SRequest m_queue[kQueueLength];
    std::atomic<uint32_t> m_head{0};  // next to move; written by the I/O thread
    std::atomic<uint32_t> m_tail{0};  // next free; written by the requesting thread
    unsigned long m_frontDone = 0;    // I/O thread: frames of the front request moved
};
