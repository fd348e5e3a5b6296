#pragma once

// CKsAlsaFilter: the kernel-streaming filter of one ALSA PCM (KsAlsaDevices.h): it answers
// the pin properties (KSPROPSETID_Pin) of its two pin factories from what the PCM offers.
// Ownership: counted (a kernel object); each CreateFile handle holds one reference.
// Threads: [any] never blocks (the answers come from the PCM's list entry).

#include "AlsaPcmList.h"
#include "Ks.h"

class CKsAlsaFilter : public CIoControlFile
{
public:
    static constexpr ULONG kRenderPin = 0;
    static constexpr ULONG kCapturePin = 1;

    explicit CKsAlsaFilter(const CAlsaPcm& pcm) : m_pcm(pcm)
    {
    }

    const CAlsaPcm& Pcm() const
    {
        return m_pcm;
    }
    // The caps of a pin factory (absent for another id).
    const CAlsaPcmCaps* CapsOf(ULONG pinId) const;
    // The most channels a pin of this filter takes.
    ULONG MaxChannels(const CAlsaPcmCaps& caps) const;

    BOOL IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                   LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) override;

protected:
    ~CKsAlsaFilter() override = default;

private:
    const CAlsaPcm m_pcm;
};
