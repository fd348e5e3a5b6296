/*
 * The initialiser list reads the transport's state before the body stops it, and the destructor
 * sets flag and mode before Play, so playback resumes under them.
 */
#include "CGappingPauser.h"

#include "IAudioTransport.h"

CGappingPauser::CGappingPauser()
    : m_pTransport(GetAudioTransport()), m_bPlaying(m_pTransport->IsPlaying()),
      m_bSongPlay(m_pTransport->IsSongPlay()), m_lPlayMode(m_pTransport->GetPlayMode())
{
    m_pTransport->StopAndReset();
}

CGappingPauser::~CGappingPauser()
{
    m_pTransport->LocateAndRestart(-1, TRUE);
    if (m_bPlaying)
    {
        m_pTransport->SetSongPlay(m_bSongPlay);
        m_pTransport->SetPlayMode(m_lPlayMode);
        m_pTransport->Play();
    }
}
