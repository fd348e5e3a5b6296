/*
 * Opens a kernel-streaming filter by its interface path, queries its pin factories and picks the
 * pin that fits a wave format. m_pins owns the pin objects, while the four classified lists and
 * the two last-created pointers only refer into it, so a change to m_pins has to be followed by
 * ClassifyPins. Instantiate comes first, because property requests and pin creation both go
 * through the handle it opens. The create calls then search a classified list and take the chosen
 * pin through format, creation and buffers. Close undoes the opening but keeps the pin objects and
 * lists for another round.
 */
#include "CKsFilter.h"

#include "CKsPin.h"
#include "KsLayer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{
    // A null source gives an empty string. Longer texts are cut to 259 characters so that the
    // terminator still fits.
    void CopyText(WCHAR* to, LPCWSTR from)
    {
        size_t i = 0;
        for (; from && from[i] && i + 1 < KS_TECHNOLOGY_TEXT; ++i)
            to[i] = from[i];
        to[i] = 0;
    }

}

CKsFilter::CKsFilter(LPCWSTR interfacePath, LPCWSTR friendlyName, LPCWSTR classId, LPCWSTR service, LPCWSTR driverPath,
                     LPCWSTR description, LPCWSTR hardwareId, int kind)
    : m_kind(kind)
{
    CopyText(m_szInterfacePath, interfacePath);
    CopyText(m_szFriendlyName, friendlyName);
    CopyText(m_szClassId, classId);
    CopyText(m_szService, service);
    CopyText(m_szDriverPath, driverPath);
    CopyText(m_szDescription, description);
    CopyText(m_szHardwareId, hardwareId);
}

// Close reaches ClosePins by a virtual call, which inside this destructor runs this class's
// version and not an override. The pins are deleted through m_pins alone, since the other lists
// hold the same pointers.
CKsFilter::~CKsFilter()
{
    Close();
    for (CKsPin* pin : m_pins)
        delete pin;
}

void CKsFilter::ClosePins()
{
    for (CKsPin* pin : m_pins)
        pin->Close();
}

BOOL CKsFilter::EnumeratePins()
{
    return FALSE;
}

CKsPin* CKsFilter::MakePin(ULONG pinId)
{
    return new (std::nothrow) CKsPin(this, pinId);
}

// Everything that can fail happens before the slot is overwritten, which is how a failure leaves
// the filter unchanged.
CKsPin* CKsFilter::GiveUpPin(CKsPin* pin)
{
    auto it = std::find(m_pins.begin(), m_pins.end(), pin);
    if (!pin || it == m_pins.end())
        return nullptr;
    std::unique_ptr<CKsPin> fresh(MakePin(pin->GetPinId()));
    PKSMULTIPLE_ITEM ranges = nullptr;
    if (const KSMULTIPLE_ITEM* pinRanges = pin->GetDataRanges())
    {
        // The ranges are copied because each pin frees its own block, and the old pin keeps its
        // block when it leaves.
        auto* bytes = new (std::nothrow) BYTE[pinRanges->Size];
        if (!bytes)
            return nullptr;
        std::memcpy(bytes, pinRanges, pinRanges->Size);
        ranges = reinterpret_cast<PKSMULTIPLE_ITEM>(bytes);
    }
    if (!fresh)
    {
        FreeMultiple(ranges);
        return nullptr;
    }
    // From here the new pin owns the copied ranges. Communication and data flow must be set before
    // ClassifyPins, which sorts by them.
    fresh->SetPinInfo(pin->GetCommunication(), pin->GetDataFlow(), ranges);
    *it = fresh.release();
    // Rebuilding the lists drops their pointers to the pin given up, so no later format search can
    // return it.
    ClassifyPins();
    if (m_pRenderPin == pin)
        m_pRenderPin = nullptr;
    if (m_pCapturePin == pin)
        m_pCapturePin = nullptr;
    pin->LeaveFilter();
    return pin;
}

BOOL CKsFilter::Instantiate()
{
    if (IsValidHandle(m_handle))
        return TRUE;
    // A failed open stores INVALID_HANDLE_VALUE, so a later call tries again.
    m_handle = CreateFile(m_szInterfacePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return IsValidHandle(m_handle);
}

// Pins close before the filter handle they were created on. Calling this on a closed filter does
// no harm, as the handle test skips CloseHandle.
void CKsFilter::Close()
{
    ClosePins();
    if (IsValidHandle(m_handle))
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_pRenderPin = nullptr;
    m_pCapturePin = nullptr;
}

BOOL CKsFilter::GetPinProperty(ULONG pinId, REFGUID propertySet, ULONG propertyId, void* out, ULONG size)
{
    // The request goes to the filter's handle and names the factory by id, so no pin has to be
    // open.
    KSP_PIN request{{propertySet, propertyId, KSPROPERTY_TYPE_GET}, pinId, 0};
    ULONG returned = 0;
    return KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), out, size, &returned);
}

BOOL CKsFilter::GetPinPropertyMultiple(ULONG pinId, REFGUID propertySet, ULONG propertyId, PKSMULTIPLE_ITEM* out)
{
    if (!out)
        return FALSE;
    *out = nullptr;
    KSP_PIN request{{propertySet, propertyId, KSPROPERTY_TYPE_GET}, pinId, 0};
    ULONG size = 0;
    // The first call passes no buffer and only learns the size. Anything smaller than the
    // KSMULTIPLE_ITEM header is refused, since readers of the result rely on its Size and Count.
    if (!KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), nullptr, 0, &size) || size < sizeof(KSMULTIPLE_ITEM))
        return FALSE;
    auto* bytes = new (std::nothrow) BYTE[size]();
    if (!bytes)
        return FALSE;
    ULONG returned = 0;
    if (!KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), bytes, size, &returned))
    {
        delete[] bytes;
        return FALSE;
    }
    *out = reinterpret_cast<PKSMULTIPLE_ITEM>(bytes);
    return TRUE;
}

void CKsFilter::FreeMultiple(PKSMULTIPLE_ITEM item)
{
    // The block was allocated as a BYTE array and must be deleted as one; null is allowed.
    delete[] reinterpret_cast<BYTE*>(item);
}

void CKsFilter::ClassifyPins()
{
    m_renderSinkPins.clear();
    m_renderSourcePins.clear();
    m_captureSinkPins.clear();
    m_captureSourcePins.clear();
    for (CKsPin* pin : m_pins)
    {
        // Data flowing into the pin means playing, so it gets side 0; other pins get side 1.
        // CKsPin::SetState refuses a pin whose side was never set.
        const bool render = pin->GetDataFlow() == KSPIN_DATAFLOW_IN;
        pin->SetSide(render ? 0 : 1);
        const ULONG communication = pin->GetCommunication();
        std::vector<CKsPin*>& sinks = render ? m_renderSinkPins : m_captureSinkPins;
        std::vector<CKsPin*>& sources = render ? m_renderSourcePins : m_captureSourcePins;
        // A pin with KSPIN_COMMUNICATION_BOTH passes this test and the next, and so stands in the
        // sink and the source list of its side.
        if (communication == KSPIN_COMMUNICATION_SINK || communication == KSPIN_COMMUNICATION_BOTH)
            sinks.push_back(pin);
        if (communication == KSPIN_COMMUNICATION_SOURCE || communication == KSPIN_COMMUNICATION_BOTH)
            sources.push_back(pin);
    }
}

CKsPin* CKsFilter::FindMatchingPin(const std::vector<CKsPin*>& pins, const WAVEFORMATEX* format)
{
    for (CKsPin* pin : pins)
    {
        for (const KSDATARANGE_AUDIO& audio : pin->GetAudioDataRanges())
        {
            // One single range has to cover channels, rate and bits together. A range of up to 2
            // channels, 8000 to 48000 Hz and 16 to 24 bits takes 44100 Hz 16-bit stereo but not
            // 96000 Hz. The first fitting pin in list order wins.
            if (audio.MaximumChannels >= format->nChannels && audio.MinimumSampleFrequency <= format->nSamplesPerSec &&
                format->nSamplesPerSec <= audio.MaximumSampleFrequency && audio.MinimumBitsPerSample <= format->wBitsPerSample &&
                format->wBitsPerSample <= audio.MaximumBitsPerSample)
                return pin;
        }
    }
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
}

CKsPin* CKsFilter::CreateRenderPin(const WAVEFORMATEX* format, ULONG packets, ULONG minFrames, ULONG maxFrames, BOOL looped,
                                   ULONG alignOffset)
{
    if (!format)
        return nullptr;
    CKsPin* pin = FindMatchingPin(m_renderSinkPins, format);
    if (!pin)
        return nullptr;
    m_pRenderPin = pin;
    // The order matters: Create hands the format to the driver, and AllocateBuffers needs the
    // packets Create made and asks the open pin for its framing size.
    if (!pin->SetFormat(format) || !pin->Create(packets, looped) || !pin->AllocateBuffers(minFrames, maxFrames, alignOffset))
        return nullptr;
    return pin;
}

CKsPin* CKsFilter::CreateCapturePin(const WAVEFORMATEX* format, ULONG packets, ULONG minFrames, ULONG maxFrames, ULONG alignOffset)
{
    if (!format)
        return nullptr;
    // Capturing also uses sink pins: the side tells the direction of the data, the communication
    // which end of the connection the pin takes.
    CKsPin* pin = FindMatchingPin(m_captureSinkPins, format);
    if (!pin)
        return nullptr;
    m_pCapturePin = pin;
    if (!pin->SetFormat(format) || !pin->Create(packets, FALSE) || !pin->AllocateBuffers(minFrames, maxFrames, alignOffset))
        return nullptr;
    return pin;
}
