/*
 * Connects the groove clips to the rest of the engine. Install registers Create, which makes the
 * object holding a clip manager and a host, and two functions that the pattern instances call.
 * Those functions keep no state: on each call they reach the clip manager through the current
 * transport and look the clip up by pattern id.
 */
#include "CEngineGrooveClips.h"

#include "CGrooveClip.h"
#include "CGroovePatternClips.h"
#include "CGrooveRenderPass.h"
#include "CTransport.h"
#include "PatternInstanceHooks.h"

#include <new>

namespace
{
    // [audio] never blocks, never allocates. A groove pattern's clip, placed as its instance
    // plays it, into the buffer.
    HRESULT RenderPatternClip(short nPatternId, const GrooveClipPlacement& placement, float* pBuffer,
                              const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount)
    {
        CTransport* pTransport = PeekTransport();
        CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
        // The id is checked before the cast, which would turn a negative one into a large
        // valid-looking number.
        if (!pManager || nPatternId < 0)
            return E_UNEXPECTED;
        // Lives from before the lookup until Render has returned, so the clip pointer is used only
        // within its lifetime.
        CGrooveRenderPass pass;
        CGrooveClip* pClip = pManager->FindClipForRender(static_cast<ULONG>(nPatternId));
        if (!pClip)
            return E_UNEXPECTED;
        static_assert(GrooveClipPlacement::kEndless == kGrooveInfinite);
        // The end values pass through unconverted, so the endless marker must be equal on both
        // sides. The whole placement is set again before each Render.
        pClip->SetLoopStart(placement.llStartTick, GROOVE_UNIT_TICKS);
        pClip->SetLoopStart(placement.llStartSample, GROOVE_UNIT_FRAMES);
        pClip->SetLoopEnd(placement.llEndTick, GROOVE_UNIT_TICKS);
        pClip->SetLoopEnd(placement.llEndSample, GROOVE_UNIT_FRAMES);
        pClip->SetSyncStart(placement.llOriginTick, GROOVE_UNIT_TICKS);
        pClip->SetSyncStart(placement.llOriginSample, GROOVE_UNIT_FRAMES);
        pClip->SetTranspose(placement.lTranspose);
        return pClip->Render(pBuffer, pFormat, -1, llFirst, llCount, 0);
    }

    // [ui] A groove pattern's transpose, given to its clip.
    void SetPatternClipTranspose(short nPatternId, LONG lSemitones)
    {
        CTransport* pTransport = PeekTransport();
        CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
        // No transport, manager or clip means the transpose is silently dropped; RenderPatternClip
        // sets it again from the placement.
        CGrooveClip* pClip = (pManager && nPatternId >= 0) ? pManager->FindClip(static_cast<ULONG>(nPatternId)) : nullptr;
        if (pClip)
            pClip->SetTranspose(lSemitones);
    }
}

CEngineGrooveClips::CEngineGrooveClips(INT32 maxBeats, double maxSeconds)
    : m_pManager(std::make_unique<CGrooveClipManager>()), m_pHost(std::make_unique<CGrooveClipHost>())
{
    m_pManager->SetMaxBeats(maxBeats);
    m_pManager->SetMaxSeconds(maxSeconds);
}

CEngineGrooveClips::~CEngineGrooveClips()
{
    // The manager goes first, while the host and its storage still exist.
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
    // Running out of memory becomes a null result, which the caller must check; the caller also
    // owns the object returned.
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
    // Passing FALSE takes out everything that TRUE put in.
    SetGrooveClipsCreator(bOn ? Create : nullptr);
    // The tracks' groove patterns play their clips through the engine's manager.
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    // The hooks are read, changed and set back as a whole, so the other entries keep their values.
    hooks.pfnRenderGrooveClip = bOn ? RenderPatternClip : nullptr;
    hooks.pfnSetGrooveClipTranspose = bOn ? SetPatternClipTranspose : nullptr;
    SetPatternInstanceHooks(&hooks);
    // The groove patterns find their clips there as well.
    SetGroovePatternClips(bOn ? &CGroovePatternClips::Get() : nullptr);
}
