#pragma once

// CAsioVirtualDriver: an ASIO driver on the virtual sound card installed for ASIO
// (VirtualCardRegistry.h). While a card is installed, the host layer's driver list is the
// card's outputs, one driver per output, named by it (AsioDrivers.h); the driver's outputs are
// the endpoint's channels (its profile's count, 2 without one) and its inputs those of the
// card's input of the same name (none without one). Channels are named "Out %d" and "In %d".
// The sample type follows the widest container of the endpoint's capability word (16-bit:
// Int16LSB, packed 24: Int24LSB, 24 in 32: Int32LSB24, 32-bit: Int32LSB); the rates are those
// its word names; min = max = preferred = the profile's smallest length at the format (256
// without one), granularity 0.
// start opens the card for every channel of the driver with buffers of the size created and
// starts it with this driver as its client: each card buffer's capture goes into the input
// channels' half i, the host's buffer switch runs, half i of the output channels is played and
// i toggles; outputReady is counted on the started card. A reset the card was asked for
// (RequestDriverReset) reaches the host as asioMessage(kAsioResetRequest) before the buffer
// switch. The card's faults of the driver
// slots 2 (init), 5 (createBuffers) and 9 (start) fail those calls.
// Ownership: COM-counted (the host layer holds the loaded one). Threads: the IASIO calls on
// the host's threads; the buffer switch on the card's thread (or the test's).

#include "Asio.h"
#include "CVirtualSoundCard.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CAsioVirtualDriver : public IASIO, private IVirtualCardClient
{
public:
    // The driver names of the installed card (its outputs' names), or false without a card.
    static bool GetDriverNames(std::vector<std::string>* pNames);
    // A driver of the installed card's output of that name (compared without regard to
    // case): S_OK; REGDB_E_CLASSNOTREG when there is none.
    static HRESULT Create(const char* name, IASIO** ppDriver);
    // [any] The calls of controlPanel on any virtual driver since the process began.
    static LONG GetControlPanelCalls();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;

    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char* string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(LONG* numInputChannels, LONG* numOutputChannels) override;
    ASIOError getLatencies(LONG* inputLatency, LONG* outputLatency) override;
    ASIOError getBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, LONG* numSources) override;
    ASIOError setClockSource(LONG reference) override { return reference == 0 ? ASE_OK : ASE_InvalidParameter; }
    ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    // A virtual driver has no panel: ASE_NotPresent, each call counted (GetControlPanelCalls).
    ASIOError controlPanel() override;
    ASIOError future(LONG, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override;

private:
    CAsioVirtualDriver(int nOutput, int nInput);
    virtual ~CAsioVirtualDriver();

    struct SChannel
    {
        bool bInput;
        LONG index;
        BYTE* halves[2];
    };

    void OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames) override;

    std::atomic<LONG> m_cRef{1};
    const int m_nOutput;
    const int m_nInput;   // -1: none
    VirtualCardEndpoint m_output;
    VirtualCardEndpoint m_input;
    LONG m_lOutputs = 0;
    LONG m_lInputs = 0;
    int m_nContainer = 0;   // 0 16-bit, 1 packed 24, 2 24 in 32, 3 32-bit
    DWORD m_dwRate = 44100;
    bool m_bInitialised = false;
    std::vector<SChannel> m_channels;
    std::unique_ptr<BYTE[]> m_memory;
    LONG m_lBufferSize = 0;
    ASIOCallbacks* m_pCallbacks = nullptr;
    CVirtualSoundCard* m_pCard = nullptr;   // while started
    int m_nIndex = 0;                       // the card thread's half
    std::atomic<uint64_t> m_position{0};
    char m_error[124] = {};
};
