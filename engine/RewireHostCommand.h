#pragma once

#include "Win32.h"

// The ReWire host's command depth, program-wide: the panel device raises it around every
// transport change it makes on the host's behalf. While it is above zero the transport does not
// refuse or echo those changes to the host (the panel notifications 11, 14, 15 and 16 are
// dropped).
// Threads: [any] never blocks (one atomic).
void EnterRewireHostCommand();
void LeaveRewireHostCommand();
LONG GetRewireHostCommandDepth();

// Raises the depth for its scope.
class CRewireHostCommand
{
public:
    CRewireHostCommand() { EnterRewireHostCommand(); }
    ~CRewireHostCommand() { LeaveRewireHostCommand(); }
    CRewireHostCommand(const CRewireHostCommand&) = delete;
    CRewireHostCommand& operator=(const CRewireHostCommand&) = delete;
};
