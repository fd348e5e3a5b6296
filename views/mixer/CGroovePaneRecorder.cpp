#include "CGroovePaneRecorder.h"

#include "IAudioTransport.h"

HRESULT CGroovePaneRecorder::BeginRecording()
{
    m_bRecording = TRUE;
    m_lPassStart = GetAudioTransport()->GetPlayPosition(FALSE);
    return S_OK;
}

HRESULT CGroovePaneRecorder::StopAtCurrentTime()
{
    FinishRecording(GetAudioTransport()->GetPlayPosition(FALSE), nullptr);
    return S_OK;
}

HRESULT CGroovePaneRecorder::FinishRecording(LONG, CCommand*)
{
    if (!m_bRecording)
        return S_FALSE;
    m_bRecording = FALSE;
    m_bRecordStartPosted = FALSE;
    // Stand-in: the pass collected no instances, so none is added to the tracks and no command
    // is filed (waits for the cells' rendering to report their starts and stops).
    return S_OK;
}
