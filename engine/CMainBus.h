#pragma once

#include "Win32.h"

class CMidiDoc;

// CMainBus: the project's main bus. Provisional: it carries its ID and answers the render
// notifications with S_OK; its graph segment, parameters and chunk are not here yet.
// Ownership: owned by the document's main-bus vector; made by Create, freed by Destroy.
// Threads: [ui] for Create and Destroy; the notifications on the caller's thread.
class CMainBus
{
public:
    // [ui] A new main bus under the ID, or null when memory is exhausted.
    static CMainBus* Create(CMidiDoc* pDocument, short nId);
    // [ui] Deletes the bus (null allowed).
    static void Destroy(CMainBus* pBus);

    short GetId() const { return m_nId; }

    // [audio] never blocks. Automation at a tick, for a window, and the chain-host notifications.
    HRESULT ApplyAutomation(LONG lTick);
    HRESULT RenderAutomation(LONG lStart, LONG lEnd);
    HRESULT OnStart(LONG lTick);
    HRESULT OnStop(LONG lTick);
    HRESULT OnLoop(LONG lRestart, LONG lEnd);
    HRESULT ResetEffects(LONG lValue);

private:
    CMainBus(CMidiDoc* pDocument, short nId) : m_pDocument(pDocument), m_nId(nId) {}
    ~CMainBus() = default;

    CMidiDoc* m_pDocument;   // borrowed
    short m_nId;
};
