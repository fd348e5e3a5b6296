/*
 * Finds the pins of a kernel streaming filter that can carry wave audio. EnumeratePins reads the
 * pin count, makes a trial pin for each id and drops it at the first property that fails or does
 * not fit; the two Holds functions judge the lists that come back. A pin that passes takes over
 * its data range list and goes into m_pins, and ClassifyPins runs before the four class lists
 * decide the return value.
 */
#include "CPCMAudioFilter.h"

#include "CPCMAudioPin.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
    // Whether a KSMULTIPLE_ITEM of identifiers holds one of the set and id.
    bool HoldsIdentifier(const KSMULTIPLE_ITEM* items, REFGUID set, ULONG id)
    {
        const auto* identifiers = reinterpret_cast<const KSIDENTIFIER*>(items + 1);
        // Count is limited by what fits in Size: 56 bytes less the 8 of the header leave room for
        // two 24-byte identifiers, even if Count says five.
        const ULONG room = (items->Size - sizeof(KSMULTIPLE_ITEM)) / sizeof(KSIDENTIFIER);
        for (ULONG i = 0; i < items->Count && i < room; ++i)
        {
            KSIDENTIFIER identifier;
            std::memcpy(&identifier, &identifiers[i], sizeof(identifier));
            if (identifier.Set == set && identifier.Id == id)
                return true;
        }
        return false;
    }

    // Whether a data range list holds one of a WAVEFORMATEX-derived or all-zero sub-format.
    bool HoldsWaveRange(const KSMULTIPLE_ITEM* ranges)
    {
        const GUID pcm = KSDATAFORMAT_SUBTYPE_PCM;
        const BYTE* item = reinterpret_cast<const BYTE*>(ranges + 1);
        const BYTE* end = reinterpret_cast<const BYTE*>(ranges) + ranges->Size;
        for (ULONG i = 0; i < ranges->Count && item + sizeof(KSDATARANGE) <= end; ++i)
        {
            KSDATARANGE range;
            std::memcpy(&range, item, sizeof(range));
            // In GUIDs of this family the first two bytes carry the format tag, so only the other
            // 14 are compared: PCM (tag 1) and IEEE float (tag 3) both match.
            const bool derived = std::memcmp(reinterpret_cast<const BYTE*>(&range.SubFormat) + 2, reinterpret_cast<const BYTE*>(&pcm) + 2, 14) == 0;
            if (derived || range.SubFormat == KSDATAFORMAT_SUBTYPE_WILDCARD)
                return true;
            // A size below the fixed part would step into the same record again, or not move at
            // all when it is 0.
            if (range.FormatSize < sizeof(KSDATARANGE))
                break;
            // Records start on 8-byte boundaries, so a size of 84 moves on by 88.
            item += (range.FormatSize + 7) & ~7u;
        }
        return false;
    }

    struct SFreeMultiple
    {
        void operator()(KSMULTIPLE_ITEM* item) const
        {
            CKsFilter::FreeMultiple(item);
        }
    };
    using CMultipleItem = std::unique_ptr<KSMULTIPLE_ITEM, SFreeMultiple>;
}

CKsPin* CPCMAudioFilter::MakePin(ULONG pinId)
{
    return new (std::nothrow) CPCMAudioPin(this, pinId);
}

BOOL CPCMAudioFilter::EnumeratePins()
{
    if (!m_pins.empty())
        return TRUE;
    ULONG count = 0;
    if (!GetPinProperty(0, KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, &count, sizeof(count)))
        return FALSE;
    for (ULONG pinId = 0; pinId < count; ++pinId)
    {
        std::unique_ptr<CKsPin> pin(MakePin(pinId));
        if (!pin)
            return FALSE;
        ULONG communication = KSPIN_COMMUNICATION_NONE;
        if (!GetPinProperty(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_COMMUNICATION, &communication, sizeof(communication)) ||
            (communication != KSPIN_COMMUNICATION_SINK && communication != KSPIN_COMMUNICATION_SOURCE &&
             communication != KSPIN_COMMUNICATION_BOTH))
            continue;
        KSMULTIPLE_ITEM* raw = nullptr;
        if (!GetPinPropertyMultiple(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_INTERFACES, &raw))
            continue;
        // The list is owned from here, so each continue below frees it and raw can be reused for
        // the next one.
        CMultipleItem interfaces(raw);
        if (!HoldsIdentifier(interfaces.get(), KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING))
            continue;
        if (!GetPinPropertyMultiple(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_MEDIUMS, &raw))
            continue;
        CMultipleItem mediums(raw);
        if (!HoldsIdentifier(mediums.get(), KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE))
            continue;
        if (!GetPinPropertyMultiple(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, &raw))
            continue;
        CMultipleItem ranges(raw);
        if (!HoldsWaveRange(ranges.get()))
            continue;
        ULONG dataFlow = 0;
        if (!GetPinProperty(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, &dataFlow, sizeof(dataFlow)))
            continue;
        // The range list is handed to the pin, so it is released from its owner here; the
        // interface and medium lists are freed at the end of the pass.
        pin->SetPinInfo(communication, dataFlow, ranges.release());
        m_pins.push_back(pin.release());
    }
    ClassifyPins();
    return !(m_renderSinkPins.empty() && m_renderSourcePins.empty() && m_captureSinkPins.empty() && m_captureSourcePins.empty());
}
