#pragma once

// CKsStreamPin: what every kernel-streaming pin of this layer answers alike: the I/O controls
// (properties, stream writes on a render pin and reads on a capture pin, KSRESET_BEGIN) and the
// connection properties (state, framing, data format) and the stream's health. A pin kind
// supplies the stream requests, the state changes, the reset, the framing and the health.
// Ownership: counted (a kernel object). Threads: [any], as each pin kind says.

#include "AudioStreamStats.h"
#include "Ks.h"

class CKsStreamPin : public CIoControlFile
{
public:
    BOOL IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                   LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) final;

protected:
    CKsStreamPin(bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format) : m_bCapture(bCapture), m_format(format)
    {
    }
    ~CKsStreamPin() override = default;

    // A stream request (the header checked for size only): answered at once or left pending.
    virtual BOOL Stream(LPVOID lpOutBuffer, DWORD nOutBufferSize, LPOVERLAPPED lpOverlapped) = 0;
    // KSRESET_BEGIN: the queued requests finish as cancelled.
    virtual void BeginReset() = 0;
    // The connection state, read and changed (a Win32 error).
    virtual KSSTATE GetState() = 0;
    virtual DWORD SetState(KSSTATE state) = 0;
    // The framing size in bytes.
    virtual ULONG GetFramingBytes() = 0;
    // The stream's health.
    virtual void GetStats(AUDIO_STREAM_STATS* pStats) = 0;

    const bool m_bCapture;
    const KSDATAFORMAT_WAVEFORMATEX m_format;

private:
    BOOL Property(const KSPROPERTY& property, LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                  LPOVERLAPPED lpOverlapped);
};
