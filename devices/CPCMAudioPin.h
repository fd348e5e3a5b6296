#pragma once

// CPCMAudioPin: a pin of a PCM audio filter: it allocates its connection record (zeroed) when
// made and fills it for standard streaming of its wave format.
// Ownership and threads: as CKsPin.

#include "CKsPin.h"

class CPCMAudioPin : public CKsPin
{
public:
    CPCMAudioPin(CKsFilter* filter, ULONG pinId);
    ~CPCMAudioPin() override;

    BOOL BuildConnect() override;
};
