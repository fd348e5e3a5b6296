#include "CTempoCommand.h"

#include "IAudioTransport.h"

#include <new>

namespace
{
    // The gapping pause for the life of a scope: records whether the transport played, its
    // song-play flag and play-mode bits, and stops it; at the end relocates to the current
    // position and, when it had been playing, restores the flag and the bits and plays again.
    // (The engine's pauser does the same; it lives above this library.)
    class CPauseScope
    {
    public:
        CPauseScope()
            : m_pTransport(GetAudioTransport()), m_bPlaying(m_pTransport->IsPlaying()),
              m_bSongPlay(m_pTransport->IsSongPlay()), m_lPlayMode(m_pTransport->GetPlayMode())
        {
            m_pTransport->StopAndReset();
        }
        ~CPauseScope()
        {
            m_pTransport->LocateAndRestart(-1, TRUE);
            if (m_bPlaying)
            {
                m_pTransport->SetSongPlay(m_bSongPlay);
                m_pTransport->SetPlayMode(m_lPlayMode);
                m_pTransport->Play();
            }
        }
        CPauseScope(const CPauseScope&) = delete;
        CPauseScope& operator=(const CPauseScope&) = delete;

    private:
        IAudioTransport* m_pTransport;
        BOOL m_bPlaying;
        BOOL m_bSongPlay;
        LONG m_lPlayMode;
    };
}

HRESULT CTempoCommand::Open(CTempoCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                            int bUpdateViews, int bSetModified)
{
    if (!ppOut)
        return E_INVALIDARG;
    *ppOut = nullptr;
    if (IsOpen())
        return E_FAIL;
    auto* pCommand = new (std::nothrow) CTempoCommand(pDocument, strLabel, nHint, bUpdateViews, bSetModified);
    if (!pCommand)
        return E_OUTOFMEMORY;
    // Made the open command under the program's command lock, unless another got there first.
    if (SetOpenCommandIfNone(pCommand) != S_OK)
    {
        delete pCommand;
        return E_FAIL;
    }
    *ppOut = pCommand;
    return S_OK;
}

HRESULT CTempoCommand::Undo()
{
    CPauseScope pause;
    return CMvCommand::Undo();
}

HRESULT CTempoCommand::Redo()
{
    CPauseScope pause;
    return CMvCommand::Redo();
}
