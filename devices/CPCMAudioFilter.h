#pragma once

// CPCMAudioFilter: a filter of the PCM audio kind: its pins are found with the audio
// viability tests (a sink or source of the standard streaming interface and medium with a data
// range of a WAVEFORMATEX-derived or wildcard sub-format).
// Ownership and threads: as CKsFilter.

#include "CKsFilter.h"

class CPCMAudioFilter : public CKsFilter
{
public:
    CPCMAudioFilter(LPCWSTR interfacePath, LPCWSTR friendlyName, LPCWSTR classId, LPCWSTR service, LPCWSTR driverPath,
                    LPCWSTR description, LPCWSTR hardwareId)
        : CKsFilter(interfacePath, friendlyName, classId, service, driverPath, description, hardwareId, kPcmAudio)
    {
    }

    // [engine] may block. Once per filter (a filter with pins answers 1): reads every pin
    // factory, keeps the viable ones and classifies them; 0 when none is viable.
    BOOL EnumeratePins() override;
    // A CPCMAudioPin.
    CKsPin* MakePin(ULONG pinId) override;
};
