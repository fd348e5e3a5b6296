/*
 * Turns the list entry of one ALSA PCM into answers to kernel-streaming pin queries. IoControl
 * checks the control code, the input size, the property set and the GET flag in that order, and
 * the first check that fails decides the error. The pin id then selects the render or capture caps
 * through CapsOf, and the value built from them goes to the caller through KsAnswerProperty.
 * Nothing here changes m_pcm, so queries need no order among themselves.
 */
#include "CKsAlsaFilter.h"

#include "KsProperty.h"

#include <cstring>
#include <vector>


namespace
{
    // A KSMULTIPLE_ITEM followed by its items.
    template <typename TItem>
    std::vector<BYTE> MultipleItems(const TItem* items, ULONG count)
    {
        std::vector<BYTE> bytes(sizeof(KSMULTIPLE_ITEM) + sizeof(TItem) * count);
        // Size covers the header as well as the items; with a count of 0 the result is the header
        // alone, and items is not read.
        KSMULTIPLE_ITEM header{static_cast<ULONG>(bytes.size()), count};
        std::memcpy(bytes.data(), &header, sizeof(header));
        if (count)
            std::memcpy(bytes.data() + sizeof(header), items, sizeof(TItem) * count);
        return bytes;
    }

    ULONG BitsOf(unsigned format)
    {
        switch (format)
        {
        case ALSA_FORMAT_S16:
            return 16;
        case ALSA_FORMAT_S32:
            return 32;
        default:
            return 24;
        }
    }
}

const CAlsaPcmCaps* CKsAlsaFilter::CapsOf(ULONG pinId) const
{
    // An id that is neither pin gives null, which IoControl answers with ERROR_INVALID_PARAMETER.
    if (pinId == kRenderPin)
        return &m_pcm.render;
    if (pinId == kCapturePin)
        return &m_pcm.capture;
    return nullptr;
}

ULONG CKsAlsaFilter::MaxChannels(const CAlsaPcmCaps& caps) const
{
    // A card's own device has its own channels; anything else is a stereo device.
    return m_pcm.isHw ? caps.channelsMax : std::min<ULONG>(2, caps.channelsMax);
}

BOOL CKsAlsaFilter::IoControl(DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize, LPVOID lpOutBuffer,
                              DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    if (dwIoControlCode != IOCTL_KS_PROPERTY)
        return KsAnswerStatus(ERROR_INVALID_FUNCTION, lpOverlapped);
    // A whole KSP_PIN is required even for the pin count, which does not use the pin id.
    if (!lpInBuffer || nInBufferSize < sizeof(KSP_PIN))
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    KSP_PIN request;
    std::memcpy(&request, lpInBuffer, sizeof(request));
    if (request.Property.Set != KSPROPSETID_Pin)
        return KsAnswerStatus(ERROR_SET_NOT_FOUND, lpOverlapped);
    if (!(request.Property.Flags & KSPROPERTY_TYPE_GET))
        return KsAnswerStatus(ERROR_NOT_SUPPORTED, lpOverlapped);
    auto answer = [&](const void* value, DWORD size) {
        return KsAnswerProperty(value, size, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    };
    // Answered before the caps lookup because the count belongs to the filter, so here the pin id
    // may hold anything.
    if (request.Property.Id == KSPROPERTY_PIN_CTYPES)
    {
        const ULONG count = 2;
        return answer(&count, sizeof(count));
    }
    const CAlsaPcmCaps* caps = CapsOf(request.PinId);
    if (!caps)
        return KsAnswerStatus(ERROR_INVALID_PARAMETER, lpOverlapped);
    switch (request.Property.Id)
    {
    case KSPROPERTY_PIN_DATAFLOW: {
        // The direction is seen from the filter: rendered data flows into it, captured data flows
        // out.
        const ULONG flow = request.PinId == kRenderPin ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT;
        return answer(&flow, sizeof(flow));
    }
    case KSPROPERTY_PIN_COMMUNICATION: {
        const ULONG communication = KSPIN_COMMUNICATION_SINK;
        return answer(&communication, sizeof(communication));
    }
    case KSPROPERTY_PIN_INTERFACES: {
        const KSIDENTIFIER item{KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
        const std::vector<BYTE> bytes = MultipleItems(&item, 1);
        return answer(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    case KSPROPERTY_PIN_MEDIUMS: {
        const KSIDENTIFIER item{KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE, 0};
        const std::vector<BYTE> bytes = MultipleItems(&item, 1);
        return answer(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // A direction the PCM does not have still succeeds, with a list of zero ranges.
    case KSPROPERTY_PIN_DATARANGES: {
        KSDATARANGE_AUDIO range{};
        ULONG count = 0;
        if (caps->present)
        {
            range.DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
            range.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
            range.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
            range.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
            range.MaximumChannels = MaxChannels(*caps);
            // The limits start crossed so that the first format found sets both: S16 alone gives
            // 16 to 16, S16 with S32 gives 16 to 32.
            range.MinimumBitsPerSample = 32;
            range.MaximumBitsPerSample = 16;
            // ALSA's plug layer converts sample formats, so through it the integer formats are
            // offered whatever the device itself takes.
            const unsigned formats = caps->viaPlug ? ALSA_FORMAT_INTEGER : caps->formats;
            // The shift visits one format bit at a time, so this relies on the formats being
            // single bits with S16 lowest and S32 highest.
            for (unsigned format = ALSA_FORMAT_S16; format <= ALSA_FORMAT_S32; format <<= 1)
            {
                if (formats & format)
                {
                    range.MinimumBitsPerSample = std::min(range.MinimumBitsPerSample, BitsOf(format));
                    range.MaximumBitsPerSample = std::max(range.MaximumBitsPerSample, BitsOf(format));
                }
            }
            range.MinimumSampleFrequency = caps->rateMin;
            range.MaximumSampleFrequency = caps->rateMax;
            count = 1;
        }
        const std::vector<BYTE> bytes = MultipleItems(&range, count);
        return answer(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    case KSPROPERTY_PIN_CINSTANCES: {
        // The possible count comes first, then the current count, which is reported as 0.
        const ULONG instances[2] = {caps->present ? 1u : 0u, 0};
        return answer(instances, sizeof(instances));
    }
    default:
        return KsAnswerStatus(ERROR_NOT_FOUND, lpOverlapped);
    }
}
