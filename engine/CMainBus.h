#pragma once

#include "CProvisionalBus.h"

// CMainBus: the project's main bus (class 0x6010). Provisional: see CProvisionalBus; its graph
// segment, parameters, metronome and chunk contents are not here yet (issue 14).
// Ownership: owned by the document's main-bus vector through IBus.
class CMainBus final : public CProvisionalBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CMainBus() : CProvisionalBus(PersistClassId::MainBus) {}

    // [audio] never blocks. Resets the effects of the bus's chain (nothing to reset yet).
    HRESULT ResetEffects(LONG) { return S_OK; }
    HRESULT NotifyChain(LONG lValue) override { return ResetEffects(lValue); }

private:
    ~CMainBus() override = default;
};
