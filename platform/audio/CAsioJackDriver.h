#pragma once

// CAsioJackDriver: the ASIO driver over JACK (libAsioJack.so, registered as "JACK"). init opens
// a client of the running server (JACK_DEFAULT_SERVER names it; no server is started); the
// channels are the server's physical ports, by name (inputs: its capture ports, outputs: its
// playback ports); min = max = preferred = the server's buffer size, granularity 0; only the
// server's rate; every channel is ASIOSTInt32LSB, converted from and to JACK's float.
// The process callback copies the inputs into half i, calls the buffer switch, copies half i
// out and toggles i. A buffer-size or rate change and the server's shutdown send the host the
// reset request (kAsioResetRequest); xruns are counted. A stop keeps the connections of the
// driver's ports (to any port: other programs' too) for the module's life, and a start makes
// them again for the ports of the same names: a patch survives the host's reopening of the
// driver; a port that never ran connects to its physical port. getLatencies answers the physical
// ports' latencies (those the buffers are connected to, once there are buffers); there is no
// control panel. future(kAsioGetStreamStats) hands out the stream's health.
// Ownership: COM-counted; the module counts live drivers for DllCanUnloadNow.
// Threads: the IASIO calls on the host's threads; Process on JACK's real-time thread (no
// lock, no allocation); the change and shutdown callbacks on JACK's other threads.

#include "Asio.h"

#include <atomic>
#include <jack/jack.h>
#include <memory>
#include <string>
#include <vector>

class CAsioJackDriver : public IASIO
{
public:
    CAsioJackDriver();

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IASIO
    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    LONG getDriverVersion() override;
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
    ASIOError setClockSource(LONG reference) override;
    ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(LONG selector, void* opt) override;
    ASIOError outputReady() override;

    // The module's count of live drivers.
    static LONG LiveCount();

private:
    virtual ~CAsioJackDriver();

    struct SChannel
    {
        bool bInput;
        LONG index;
        jack_port_t* port;
        int32_t* halves[2];
    };

    static int Process(jack_nframes_t frames, void* arg);
    void RunCycle(jack_nframes_t frames);
    static int BufferSizeChanged(jack_nframes_t frames, void* arg);
    static int SampleRateChanged(jack_nframes_t rate, void* arg);
    static int Xrun(void* arg);
    static void ServerGone(jack_status_t code, const char* reason, void* arg);
    void SendResetRequest();
    // [host] may block. Notes each port's connections before the client deactivates.
    void KeepConnections();
    void SetError(const std::string& text);

    std::atomic<LONG> m_cRef{1};
    jack_client_t* m_client = nullptr;
    std::vector<std::string> m_captureNames;   // physical ports the inputs read
    std::vector<std::string> m_playbackNames;  // physical ports the outputs feed
    jack_nframes_t m_rate = 0;
    jack_nframes_t m_bufferSize = 0;
    std::vector<SChannel> m_channels;          // set while no process callback runs
    std::unique_ptr<int32_t[]> m_memory;
    std::atomic<ASIOCallbacks*> m_callbacks{nullptr};
    bool m_bTimeInfo = false;
    std::atomic<bool> m_bBuffers{false};
    bool m_bActive = false;
    std::atomic<bool> m_bServerGone{false};
    int m_index = 0;                           // the real-time thread's half
    std::atomic<uint64_t> m_position{0};       // frames processed
    std::atomic<uint32_t> m_cycles{0};         // cycles ended, published to stop()
    ASIOTime m_time{};                         // handed to bufferSwitchTimeInfo
    char m_error[124] = {};
    CAudioStreamStats m_stats;
};
