#pragma once

// Pins made the way the device layer makes them, for the tests and benchmarks of the
// kernel-streaming objects: the connection record of the standard streaming interface and
// medium for a wave format, and the connection state set through a property request.
// Threads: [any].

#include "Ks.h"

#include <cstring>
#include <vector>

// A PCM wave format of interleaved samples.
inline WAVEFORMATEX KsTestWaveFormat(DWORD rate, WORD channels, WORD bits, WORD container)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = bits;
    wave.nBlockAlign = static_cast<WORD>(channels * container);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    return wave;
}

// The connection record for KsCreatePin: a KSPIN_CONNECT, then the data format.
inline std::vector<BYTE> KsTestConnect(ULONG pinId, const WAVEFORMATEX& wave, ULONG interfaceId = KSINTERFACE_STANDARD_STREAMING)
{
    std::vector<BYTE> buffer(sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT_WAVEFORMATEX));
    KSPIN_CONNECT connect{};
    connect.Interface = {KSINTERFACESETID_Standard, interfaceId, 0};
    connect.Medium = {KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE, 0};
    connect.PinId = pinId;
    connect.Priority = {KSPRIORITY_NORMAL, 1};
    KSDATAFORMAT_WAVEFORMATEX format{};
    format.DataFormat.FormatSize = sizeof(format);
    format.DataFormat.SampleSize = wave.nBlockAlign;
    format.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    format.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    format.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    format.WaveFormatEx = wave;
    std::memcpy(buffer.data(), &connect, sizeof(connect));
    std::memcpy(buffer.data() + sizeof(connect), &format, sizeof(format));
    return buffer;
}

// Sets a pin's connection state: ERROR_SUCCESS or the request's error.
inline DWORD KsTestSetState(HANDLE pin, KSSTATE state)
{
    KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    ULONG value = state;
    return DeviceIoControl(pin, IOCTL_KS_PROPERTY, &request, sizeof(request), &value, sizeof(value), nullptr, nullptr)
               ? static_cast<DWORD>(ERROR_SUCCESS)
               : GetLastError();
}
