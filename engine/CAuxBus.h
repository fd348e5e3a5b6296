#pragma once

#include "CProvisionalBus.h"

// CAuxBus: one aux bus of the project (class 0x600F). Provisional: see CProvisionalBus; its
// graph segment, parameters and chunk contents are not here yet (issue 14).
// Ownership: owned by the document's aux-bus map through IBus.
class CAuxBus final : public CProvisionalBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CAuxBus() : CProvisionalBus(PersistClassId::AuxBus) {}

private:
    ~CAuxBus() override = default;
};
