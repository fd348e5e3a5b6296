/*
 * Keeps one zeroed byte block that holds the connection request and, directly after it, the data
 * format. BuildConnect sets everything around the wave format, which must be in the block
 * beforehand because its cbSize goes into the format size.
 */
#include "CPCMAudioPin.h"

#include <cstring>

CPCMAudioPin::CPCMAudioPin(CKsFilter* filter, ULONG pinId) : CKsPin(filter, pinId)
{
    auto* bytes = new BYTE[kConnectBytes]();
    m_pConnect = reinterpret_cast<KSPIN_CONNECT*>(bytes);
}

CPCMAudioPin::~CPCMAudioPin()
{
    Close();
    // Freed as the BYTE array it was allocated as, and only after Close.
    delete[] reinterpret_cast<BYTE*>(m_pConnect);
    m_pConnect = nullptr;
}

BOOL CPCMAudioPin::BuildConnect()
{
    m_pConnect->Interface = {KSINTERFACESETID_Standard,
                             static_cast<ULONG>(m_bLooped ? KSINTERFACE_STANDARD_LOOPED_STREAMING : KSINTERFACE_STANDARD_STREAMING), 0};
    m_pConnect->Medium = {KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE, 0};
    m_pConnect->PinId = GetPinId();
    m_pConnect->PinToHandle = nullptr;
    m_pConnect->Priority = {KSPRIORITY_NORMAL, 1};
    auto* format = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX*>(m_pConnect + 1);
    // Working on a copy keeps the header fields that are not set here, such as SampleSize.
    KSDATAFORMAT header = format->DataFormat;
    header.FormatSize = sizeof(KSDATAFORMAT_WAVEFORMATEX) + format->WaveFormatEx.cbSize;
    header.Flags = 0;
    header.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    header.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    header.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    std::memcpy(&format->DataFormat, &header, sizeof(header));
    return TRUE;
}
