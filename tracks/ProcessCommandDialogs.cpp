/*
 * Holds the table of dialogs that the process commands call. Each entry starts as a function that
 * answers IDCANCEL, so a caller can call through the table without a null test.
 */
#include "ProcessCommandDialogs.h"

#include "WinUser.h"

namespace
{
    int CancelTranspose(int*) { return IDCANCEL; }
    int CancelSlide(int*, int*) { return IDCANCEL; }
    int CancelLength(int*, BOOL*, BOOL*) { return IDCANCEL; }
    int CancelScaleVelocity(int*, int*, BOOL*) { return IDCANCEL; }
    int CancelGrooveQuantize(GrooveQuantizeParams*) { return IDCANCEL; }

    // Filled by position, so the order must match the members of the struct.
    const ProcessCommandDialogs kNoDialogs = {CancelTranspose, CancelSlide, CancelLength, CancelScaleVelocity,
                                              CancelGrooveQuantize};
    ProcessCommandDialogs g_dialogs = kNoDialogs;
}

void SetProcessCommandDialogs(const ProcessCommandDialogs* pDialogs)
{
    // Starting again from the defaults keeps a second install from leaving dialogs of the first
    // behind its null entries.
    g_dialogs = kNoDialogs;
    if (!pDialogs)
        return;
    if (pDialogs->pfnTranspose)
        g_dialogs.pfnTranspose = pDialogs->pfnTranspose;
    if (pDialogs->pfnSlide)
        g_dialogs.pfnSlide = pDialogs->pfnSlide;
    if (pDialogs->pfnLength)
        g_dialogs.pfnLength = pDialogs->pfnLength;
    if (pDialogs->pfnScaleVelocity)
        g_dialogs.pfnScaleVelocity = pDialogs->pfnScaleVelocity;
    if (pDialogs->pfnGrooveQuantize)
        g_dialogs.pfnGrooveQuantize = pDialogs->pfnGrooveQuantize;
}

const ProcessCommandDialogs& GetProcessCommandDialogs()
{
    return g_dialogs;
}
