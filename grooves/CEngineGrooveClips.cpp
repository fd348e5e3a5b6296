#include "CEngineGrooveClips.h"

#include <new>

CEngineGrooveClips::CEngineGrooveClips(INT32 maxBeats, double maxSeconds)
    : m_pManager(std::make_unique<CGrooveClipManager>()), m_pHost(std::make_unique<CGrooveClipHost>())
{
    m_pManager->SetMaxBeats(maxBeats);
    m_pManager->SetMaxSeconds(maxSeconds);
}

CEngineGrooveClips::~CEngineGrooveClips()
{
    m_pManager.reset();
    m_pHost->FreeStorage();
    m_pHost.reset();
}

HRESULT CEngineGrooveClips::SetScratchFloats(LONG n)
{
    return m_pHost->SetScratchFrames(n);
}

IGrooveClipServices* CEngineGrooveClips::Create(INT32 maxBeats, double maxSeconds)
{
    try
    {
        return new CEngineGrooveClips(maxBeats, maxSeconds);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void CEngineGrooveClips::Install(BOOL bOn)
{
    SetGrooveClipsCreator(bOn ? Create : nullptr);
}
