#pragma once

// The property windows of the plug-ins, as the engine's containers reach them: the plug-in
// hosting (above the engine) installs its window manager here at start-up; until then a
// plug-in's window cannot be shown (E_NOTIMPL) and none is open to close (S_FALSE).
// Threads: [ui] only.

#include "WinError.h"
#include "WinTypes.h"

class CFilterWrap;

struct IPlugInPageHost
{
    // Shows the wrapper's window under the caption (brings it forward when it is open). With
    // bSkipHostedCheck clear a soft synth outside the non-hosted list is refused (E_NOTIMPL).
    virtual HRESULT ShowPropertyPage(LPCWSTR pszTitle, CFilterWrap* pWrap, BOOL bSkipHostedCheck,
                                     BOOL bRestoreIfMinimized) = 0;
    // Closes the wrapper's window, if it has one.
    virtual HRESULT ClosePropertyPage(CFilterWrap* pWrap) = 0;

protected:
    ~IPlugInPageHost() = default;
};

// [ui] never blocks. Installs the window manager (borrowed; null removes it).
void SetPlugInPageHost(IPlugInPageHost* pHost);
IPlugInPageHost* GetPlugInPageHost();

// [ui] The two calls through the installed manager: E_NOTIMPL to show and S_FALSE to close
// without one.
HRESULT ShowPlugInPropertyPage(LPCWSTR pszTitle, CFilterWrap* pWrap, BOOL bSkipHostedCheck, BOOL bRestoreIfMinimized);
HRESULT ClosePlugInPropertyPage(CFilterWrap* pWrap);
