#pragma once

// CKsFilter: a kernel-streaming filter: the texts the device interface and its device give
// (interface path, friendly name, class id, service, driver file, description, hardware id),
// its kernel object once instantiated, its viable pins in four lists by side and
// communication, and the pins created last for rendering and capturing.
// Ownership: owned by the layer's filter list; owns its pins.
// Threads: the engine's threads (a pin's stream requests come from the WDM device's thread).

#include "CKsIrpTarget.h"
#include "Ks.h"

#include <vector>

class CKsPin;

#define KS_TECHNOLOGY_TEXT 260

class CKsFilter : public CKsIrpTarget
{
public:
    // The kind of filter objects the layer makes for audio.
    static constexpr int kPcmAudio = 2;

    CKsFilter(LPCWSTR interfacePath, LPCWSTR friendlyName, LPCWSTR classId, LPCWSTR service, LPCWSTR driverPath,
              LPCWSTR description, LPCWSTR hardwareId, int kind);
    ~CKsFilter() override;

    // Slot 1: closes every pin.
    virtual void ClosePins();
    // Slot 2: finds the viable pins; the base finds none (0).
    virtual BOOL EnumeratePins();
    // Slot 3: a new pin object of this filter's kind for a pin factory (the base: CKsPin).
    virtual CKsPin* MakePin(ULONG pinId);

    // [engine] may block. Opens the interface path (read and write, no sharing, existing,
    // overlapped); nonzero at once when open.
    BOOL Instantiate();
    // [engine] may block. Closes the pins and the handle and forgets the created pins.
    void Close();

    // [engine] may block. A pin factory's property into out (size bytes).
    BOOL GetPinProperty(ULONG pinId, REFGUID propertySet, ULONG propertyId, void* out, ULONG size);
    // [engine] may block. A variable-length property: asks its size, allocates it zeroed and
    // reads it (free with FreeMultiple).
    BOOL GetPinPropertyMultiple(ULONG pinId, REFGUID propertySet, ULONG propertyId, PKSMULTIPLE_ITEM* out);
    static void FreeMultiple(PKSMULTIPLE_ITEM item);

    // Puts every pin in the lists of its side and communication.
    void ClassifyPins();

    // [engine] may block. A pin for the wave format on the first pin whose data ranges fit it
    // (the render sink pins; the capture sink pins), created with packets buffers of at least
    // minFrames (and room for maxFrames); nullptr on failure (ERROR_BAD_FORMAT when no pin
    // fits). The pin is remembered as the created one even when its creation fails.
    CKsPin* CreateRenderPin(const WAVEFORMATEX* format, ULONG packets, ULONG minFrames, ULONG maxFrames, BOOL looped,
                            ULONG alignOffset);
    CKsPin* CreateCapturePin(const WAVEFORMATEX* format, ULONG packets, ULONG minFrames, ULONG maxFrames, ULONG alignOffset);

    // [engine] never blocks. Hands one of the filter's pins, open as it is, to the caller, who
    // then owns it (a streaming thread a stop gave up on keeps using it); the filter goes on
    // with a new pin object for the same factory in its place, and forgets the pin as the one
    // created last. The pin no longer belongs to a filter or to the layer (see CKsPin::Close).
    // nullptr for a pin not of this filter, or without memory (the filter unchanged).
    CKsPin* GiveUpPin(CKsPin* pin);

    LPCWSTR GetInterfacePath() const
    {
        return m_szInterfacePath;
    }
    LPCWSTR GetFriendlyName() const
    {
        return m_szFriendlyName;
    }
    LPCWSTR GetClassId() const
    {
        return m_szClassId;
    }
    LPCWSTR GetService() const
    {
        return m_szService;
    }
    LPCWSTR GetDriverPath() const
    {
        return m_szDriverPath;
    }
    LPCWSTR GetDescription() const
    {
        return m_szDescription;
    }
    LPCWSTR GetHardwareId() const
    {
        return m_szHardwareId;
    }
    int GetKind() const
    {
        return m_kind;
    }
    const std::vector<CKsPin*>& GetPins() const
    {
        return m_pins;
    }
    const std::vector<CKsPin*>& GetRenderSinkPins() const
    {
        return m_renderSinkPins;
    }
    const std::vector<CKsPin*>& GetRenderSourcePins() const
    {
        return m_renderSourcePins;
    }
    const std::vector<CKsPin*>& GetCaptureSinkPins() const
    {
        return m_captureSinkPins;
    }
    const std::vector<CKsPin*>& GetCaptureSourcePins() const
    {
        return m_captureSourcePins;
    }
    CKsPin* GetRenderPin() const
    {
        return m_pRenderPin;
    }
    CKsPin* GetCapturePin() const
    {
        return m_pCapturePin;
    }

protected:
    // The pin of a list whose data ranges fit the format, or nullptr (ERROR_BAD_FORMAT).
    CKsPin* FindMatchingPin(const std::vector<CKsPin*>& pins, const WAVEFORMATEX* format);

    WCHAR m_szInterfacePath[KS_TECHNOLOGY_TEXT];
    WCHAR m_szFriendlyName[KS_TECHNOLOGY_TEXT];
    WCHAR m_szClassId[KS_TECHNOLOGY_TEXT];
    WCHAR m_szService[KS_TECHNOLOGY_TEXT];
    WCHAR m_szDriverPath[KS_TECHNOLOGY_TEXT];
    WCHAR m_szDescription[KS_TECHNOLOGY_TEXT];
    WCHAR m_szHardwareId[KS_TECHNOLOGY_TEXT];
    std::vector<CKsPin*> m_pins;  // owned
    std::vector<CKsPin*> m_renderSinkPins;
    std::vector<CKsPin*> m_renderSourcePins;
    std::vector<CKsPin*> m_captureSinkPins;
    std::vector<CKsPin*> m_captureSourcePins;
    CKsPin* m_pRenderPin = nullptr;
    CKsPin* m_pCapturePin = nullptr;
    const int m_kind;
};
