#include "CTransportDiskHost.h"

#include "CRiffWaveFile.h"
#include "CTransport.h"

BOOL CTransportDiskHost::IsRunning()
{
    CTransport* pTransport = PeekTransport();
    return pTransport && (pTransport->IsPlaying() || pTransport->IsOffline());
}

BOOL CTransportDiskHost::IsDocumentRateCurrent()
{
    CTransport* pTransport = PeekTransport();
    return pTransport && pTransport->IsDocumentRateCurrent();
}

LONG CTransportDiskHost::GetBufferFrames()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetBufferFrames() : 0;
}

LONG CTransportDiskHost::GetSampleRate()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetSampleRate() : 44100;
}

int CTransportDiskHost::GetBitDepth()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? static_cast<int>(pTransport->GetBitDepth()) : 16;
}

BOOL CTransportDiskHost::GetLoop(LONGLONG* pllStart, LONGLONG* pllEnd)
{
    CTransport* pTransport = PeekTransport();
    if (!pTransport || !pTransport->IsPlaying() || !pTransport->IsLoopOn(FALSE))
        return FALSE;
    return SUCCEEDED(pTransport->GetLoopSamples(pllStart, pllEnd));
}

HANDLE CTransportDiskHost::GetDiskEvent()
{
    CTransport* pTransport = PeekTransport();
    return pTransport ? pTransport->GetDiskEvent() : nullptr;
}

BOOL CTransportDiskHost::IsRecordingAudio()
{
    // The recorder's take files hand their halves to this thread while it records.
    return CRiffWaveFile::GetPendingHalfCount() > 0;
}

void CTransportDiskHost::SetDiskReadError()
{
    if (CTransport* pTransport = PeekTransport())
        pTransport->SetDiskReadError(TRUE);
}

void CTransportDiskHost::SetDiskWriteError()
{
    if (CTransport* pTransport = PeekTransport())
        pTransport->SetDiskWriteError(TRUE);
}
