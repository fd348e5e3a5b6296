// The document as a listener of the engine's MIDI input source: every short message no sink
// consumed goes to the tracks, each of which decides by its port, channel and input switch
// whether it plays it.
#include "CMidiDoc.h"

#include "CCritSecLock.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "IMidiInputSource.h"

void CMidiDoc::ListenToMidiInput()
{
    if (m_pInputSource)
        return;
    IMidiInputSource* pSource = GetAudioTransport()->GetMidiInput();
    if (pSource && SUCCEEDED(pSource->AddListener(this)))
        m_pInputSource = pSource;
}

void CMidiDoc::StopListeningToMidiInput()
{
    IMidiInputSource* pSource = m_pInputSource;
    m_pInputSource = nullptr;
    // A source the engine took down meanwhile has forgotten its listeners with it.
    if (pSource && pSource == GetAudioTransport()->GetMidiInput())
        pSource->RemoveListener(this);
}

int CMidiDoc::OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort)
{
    CCritSecLock lock(m_csInput.GetSection());
    BOOL bNoneSelected = TRUE;
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->IsSelected())
        {
            bNoneSelected = FALSE;
            break;
        }
    }
    m_bInputNoneSelected.store(bNoneSelected, std::memory_order_relaxed);
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->IsMidiInputActive())
            pTrack->OnMidiInput(dwMessage, dwTime, static_cast<DWORD>(nPort));
    }
    return 0;
}

int CMidiDoc::OnSysEx(DWORD, const BYTE*, int)
{
    return 0;
}

void CMidiDoc::OnNotify()
{
    AllNotesOffLocked();
}

void CMidiDoc::OnInputEnableChanged()
{
    AllNotesOff();
}

HRESULT CMidiDoc::AllNotesOffLocked()
{
    CCritSecLock lock(m_csInput.GetSection());
    return AllNotesOff();
}

HRESULT CMidiDoc::AllNotesOff()
{
    HRESULT hr = S_OK;
    for (auto& [id, pTrack] : m_trackMap)
    {
        HRESULT hrTrack = pTrack ? pTrack->FlushHeldNotes() : S_OK;
        if (FAILED(hrTrack) && SUCCEEDED(hr))
            hr = hrTrack;
    }
    HRESULT hrLocate = GetAudioTransport()->LocateAndRestart(-1, TRUE);
    return FAILED(hr) ? hr : hrLocate;
}
