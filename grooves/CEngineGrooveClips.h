#pragma once

// CEngineGrooveClips: the engine's one groove-clip manager and clip host, as the transport makes
// them at bring-up and frees them at shut-down (through IGrooveClipServices, which the engine
// declares). Install() gives the engine its creator (start-up; tests).
// Ownership: the transport owns the object; the object owns the manager and the host.
// Threads: [ui]; SetScratchFloats and SetTimeConverter [ui] [engine] while nothing renders; the
// getters [any].

#include "CGrooveClipHost.h"
#include "CGrooveClipManager.h"
#include "EngineServices.h"

#include <memory>

class CEngineGrooveClips : public IGrooveClipServices
{
public:
    CEngineGrooveClips(INT32 maxBeats, double maxSeconds);
    // Deletes the manager, then frees the host's storage and deletes it.
    ~CEngineGrooveClips() override;
    CEngineGrooveClips(const CEngineGrooveClips&) = delete;
    CEngineGrooveClips& operator=(const CEngineGrooveClips&) = delete;

    CGrooveClipManager* GetManager() override { return m_pManager.get(); }
    IGrooveClipHost* GetHost() override { return m_pHost.get(); }
    HRESULT SetScratchFloats(LONG n) override;
    void SetTimeConverter(INivoTimeConverter* pConverter) override { m_pHost->SetTimeConverter(pConverter); }

    // [ui] Installs (or, with FALSE, removes) the engine's creator of this object, the render of
    // the tracks' groove-pattern clips through its manager and the groove patterns' clip
    // operations (CGroovePatternClips).
    static void Install(BOOL bOn = TRUE);

private:
    static IGrooveClipServices* Create(INT32 maxBeats, double maxSeconds);

    std::unique_ptr<CGrooveClipManager> m_pManager;
    std::unique_ptr<CGrooveClipHost> m_pHost;
};
