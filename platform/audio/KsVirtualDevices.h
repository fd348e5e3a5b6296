#pragma once

// The virtual sound card installed for kernel streaming (VirtualCardRegistry.h), listed as the
// machine's audio hardware: while one is installed, the kernel-streaming layer lists its
// outputs and inputs in place of the ALSA PCMs, one filter per name (an output and an input of
// one name are one filter with both pins). A filter's friendly name is the endpoint's name,
// its hardware id the endpoint's driver text (or its name); its pins take the channels of the
// endpoint's profile (stereo without one) and exactly the formats of its capability word.
// Threads: [any] never blocks for long.

#include "AlsaPcmList.h"
#include "Ks.h"

#include <vector>

// The filters of the installed card as PCM records (type "VIRTUAL"); false without a card.
bool KsVirtualCardDevices(std::vector<CAlsaPcm>* pList);

// Whether the installed card's fault of the driver slot 2 (initialise) fires now: the device
// enumeration then fails as a broken device setup would.
bool KsVirtualCardEnumerationFails();

// KsCreatePin on a filter of the card: 0 or a Win32 error (ERROR_BAD_FORMAT for a format
// outside the endpoint's capability word, ERROR_BUSY when the card's open fault fires).
DWORD KsVirtualCreatePin(const CAlsaPcm& filter, bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, HANDLE* phPin);
