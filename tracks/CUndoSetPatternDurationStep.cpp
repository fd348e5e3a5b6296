/*
 * Sets and reads a pattern's duration for the generic attribute step, notifying the main window
 * only when the change succeeded.
 */
#include "CUndoSetPatternDurationStep.h"

#include "CMidiDoc.h"
#include "CoreShellHooks.h"

namespace
{
    const UINT kWmApp = 0x8000;
}

HRESULT CUndoSetPatternDurationStep::SetAttribute(CPattern* pPattern, const LONG& lTicks)
{
    if (!pPattern)
        return E_POINTER;
    HRESULT hr = pPattern->SetDuration(lTicks);
    // The post does not affect hr, which stays SetDuration's result. The message number is 0x8000
    // + 7 = 0x8007.
    if (SUCCEEDED(hr) && CMidiDoc::GetOpenDocument())
        GetCoreShellHooks().pfnPostMainWindowMessage(kWmApp + 7, 6, 0);
    return hr;
}

HRESULT CUndoSetPatternDurationStep::GetAttribute(CPattern* pPattern, LONG* pOut)
{
    if (!pPattern || !pOut)
        return E_POINTER;
    *pOut = pPattern->GetDuration();
    return S_OK;
}
