#pragma once

#include "MmReg.h"

// The stereo device format of the WDM, DirectSound and ASIO devices for the rate, the bits and
// the sample kind: 16 bits gives block align 4 whatever the kind; otherwise kind 0 gives 6,
// kinds 1 and 2 give 8, kinds 3 and 4 give 8 with 32 bits. The extensible part stays zero.
void BuildDeviceFormat(int rate, int bits, int kind, WAVEFORMATEXTENSIBLE* pFormat);
