#include "CUndoCheckIsRewirePanelAppOpen.h"

#include "CTrack.h"
#include "CoreShellHooks.h"
#include "ISynthWrap.h"
#include "ResStrings.h"

HRESULT CUndoCheckIsRewirePanelAppOpen::Check()
{
    if (!m_pTrack || m_pTrack->IsLayer())
        return S_OK;
    ISynthWrap* pSynth = m_pTrack->GetSynth(0);
    if (!pSynth || !pSynth->IsRewireDevice() || !pSynth->IsRewirePanelOpen())
        return S_OK;
    LPCWSTR psz = LoadResString(360);
    CString format((psz && *psz) ? psz
                                 : u"%s is currently open. You must close the ReWire application's display before removing "
                                   u"this instrument.");
    CString text;
    text.Format(format, static_cast<LPCWSTR>(pSynth->GetName()));
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (hooks.pfnMessageBox)
        hooks.pfnMessageBox(text, 0x30);
    return E_FAIL;
}
