#pragma once

// Module states: each module (the program, a plug-in library) has its own instance and
// resource handles. Code of a module that is called from another (a plug-in's window or
// dialog) starts with AFX_MANAGE_STATE(AfxGetStaticModuleState()), so that, for the scope,
// resources (strings, dialogs, menus, bitmaps) load from its own module.
// Ownership: states live until the process ends. Threads: [ui] for switching (the switch
// changes the process's resource handle for the scope); lookups are [any] under a short lock.

#include "Afx.h"

#include <atomic>

class CWinApp;

struct AFX_MODULE_STATE
{
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    // The module's own application object (a plug-in library's), null for none; the program's
    // is AfxGetApp's when no module state is switched in.
    CWinApp* m_pCurrentWinApp = nullptr;
    // OLE locks taken by the module's code (AfxOleLockApp), read by its DllCanUnloadNow.
    std::atomic<LONG> m_nObjectCount{0};
};

// [any] never blocks beyond a short lock. The state of the module that holds the address
// (made on first use); nullptr when no module holds it.
AFX_MODULE_STATE* AfxGetModuleStateFromAddress(const void* pAddress);

// The calling module's state: every module that includes this header has its own copy of the
// function and of its anchor, so the answer is the module the call was compiled into.
static inline AFX_MODULE_STATE* AfxGetStaticModuleState()
{
    static const char s_cModuleAnchor = 0;
    return AfxGetModuleStateFromAddress(&s_cModuleAnchor);
}

// [ui] never blocks. The module state in effect on this thread (the program's when no
// AFX_MANAGE_STATE is active).
AFX_MODULE_STATE* AfxGetModuleState();

// Switches to a module state for its lifetime.
class AFX_MAINTAIN_STATE2
{
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevState;
    HINSTANCE m_hPrevResource;
    bool m_bSwitched;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);
