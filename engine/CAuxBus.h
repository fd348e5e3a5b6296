#pragma once

#include "Win32.h"

class CMidiDoc;

// CAuxBus: one aux bus of the project. Provisional: it carries its container ID and answers the
// render notifications with S_OK; its graph segment, parameters and chunk are not here yet.
// Ownership: owned by the document's aux-bus map; made by CreateAuxBus, freed by ReleaseAuxBus.
// Threads: [ui] for creation and release; the notifications on the caller's thread.
class CAuxBus
{
public:
    CAuxBus(CMidiDoc* pDocument, short nId) : m_pDocument(pDocument), m_nId(nId) {}
    ~CAuxBus() = default;
    CAuxBus(const CAuxBus&) = delete;
    CAuxBus& operator=(const CAuxBus&) = delete;

    short GetId() const { return m_nId; }

    // [audio] never blocks. Automation at a tick, for a window, and the chain-host notifications.
    HRESULT ApplyAutomation(LONG lTick);
    HRESULT RenderAutomation(LONG lStart, LONG lEnd);
    HRESULT OnStart(LONG lTick);
    HRESULT OnStop(LONG lTick);
    HRESULT OnLoop(LONG lRestart, LONG lEnd);
    HRESULT NotifyChain(LONG lValue);

private:
    CMidiDoc* m_pDocument;   // borrowed
    short m_nId;
};

// [ui] A new aux bus under the container ID, or null when memory is exhausted.
CAuxBus* CreateAuxBus(CMidiDoc* pDocument, short nId);
// [ui] Deletes the bus (null allowed).
void ReleaseAuxBus(CAuxBus* pBus);
