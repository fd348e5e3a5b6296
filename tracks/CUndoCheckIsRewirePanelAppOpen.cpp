/*
 * Turns an open ReWire panel into a failed step, looking only at the track's first synth and
 * reporting through the shell's message hook.
 */
#include "CUndoCheckIsRewirePanelAppOpen.h"

#include "CoreShellHooks.h"
#include "CString.h"
#include "CTrack.h"
#include "ISynthWrap.h"
#include "ResStrings.h"

namespace
{
    const UINT kRewirePanelMbIconWarning = 0x30;
}

HRESULT CUndoCheckIsRewirePanelAppOpen::Check(CTrack* pTrack)
{
    // Nothing to close here, so the step passes.
    if (!pTrack || pTrack->IsLayer() || pTrack->GetSynthCount() == 0)
        return S_OK;
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    if (!pSynth || !pSynth->IsRewirePanelOpen())
        return S_OK;
    CString text;
    text.Format(LoadResString(360), static_cast<LPCWSTR>(pSynth->GetDisplayName()));
    const CoreShellHooks& hooks = GetCoreShellHooks();
    // Without a hook the step still fails, only silently.
    if (hooks.pfnMessageBox)
        hooks.pfnMessageBox(text, kRewirePanelMbIconWarning);
    return E_FAIL;
}
