/*
 * Bridges an ASIO host to a JACK client. The host's path is init, createBuffers, start, stop,
 * disposeBuffers: init reads the server's rate, buffer size and physical ports once, and the later
 * calls work from those values. Once start has activated the client, JACK calls Process for a
 * cycle, and RunCycle moves samples between JACK's float ports and the host's double buffer. The
 * channel list and sample memory carry no lock: they change while the client is inactive, so stop
 * comes before any change. Connections noted by stop are made again by start, through a table
 * shared by all drivers of the module.
 */
#include "CAsioJackDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <time.h>

namespace
{
    std::atomic<LONG> g_liveDrivers{0};

    // Scales by 2^31 and rounds to the nearest integer: 0.5 becomes 1073741824. The work is in
    // double because float cannot hold 2147483647, so the upper limit could not be compared
    // exactly.
    int32_t ToInt32(float sample)
    {
        const double scaled = static_cast<double>(sample) * 2147483648.0;
        // Full scale needs the clamp: 1.0 scales to 2147483648, one more than int32_t holds, and
        // becomes 2147483647. Samples beyond full scale saturate instead of wrapping to the other
        // sign.
        if (scaled >= 2147483647.0)
            return 2147483647;
        if (scaled <= -2147483648.0)
            return INT32_MIN;
        return static_cast<int32_t>(std::lrint(scaled));
    }

    // The inverse scale, 2^-31, is exact in float, but the sample itself is rounded to float's 24
    // significant bits. So 2147483647 gives exactly 1.0, and -2147483648 gives -1.0.
    float ToFloat(int32_t sample)
    {
        return static_cast<float>(sample) * (1.0f / 2147483648.0f);
    }

    // JACK's own messages (a server that is not running, one that went away) go to the debug
    // output: the driver reports them as its errors.
    void QuietJack()
    {
        // JACK's message handlers belong to the process and not to a client, so one installation
        // serves all drivers, even when several call init at once.
        static std::once_flag once;
        std::call_once(once, [] {
            auto toDebugOutput = [](const char* message) {
                OutputDebugStringA(message);
                OutputDebugStringA("\n");
            };
            jack_set_error_function(toDebugOutput);
            jack_set_info_function(toDebugOutput);
        });
    }

    // The connections the driver's ports had when they last stopped, by server and port name
    // ("out_1"), for the module's life: the host makes a driver anew at each open, and a
    // deactivated client loses its connections, so what other programs or the user patched to
    // a port comes back when a port of that name starts again.
    struct SKeptConnections
    {
        std::mutex lock;  // guards byPort
        std::map<std::string, std::vector<std::string>> byPort;
    };

    SKeptConnections& Kept()
    {
        static SKeptConnections* s_kept = new SKeptConnections;  // drivers may outlive static destruction
        return *s_kept;
    }

    // The key of a port of ours: the server the client joined and the port's short name.
    std::string KeptKey(jack_port_t* port)
    {
        // An unset and an empty variable both count as "default", giving keys such as
        // "default/out_1". The short name leaves out the client's name, which JACK may alter when
        // another client already has it, so the key still matches.
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        return std::string(server && *server ? server : "default") + "/" + jack_port_short_name(port);
    }

    // JACK returns a null-terminated array, or null when no port matches, which gives an empty
    // list. The names are copied because the array is freed here.
    std::vector<std::string> PortNames(jack_client_t* client, unsigned long flags)
    {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
        for (const char** port = ports; port && *port; ++port)
            names.emplace_back(*port);
        jack_free(ports);
        return names;
    }
}

CAsioJackDriver::CAsioJackDriver() : m_stats("jack")
{
    ++g_liveDrivers;
}

CAsioJackDriver::~CAsioJackDriver()
{
    // Buffers go first: this stops the process callback and unregisters the ports, which needs a
    // client that is still open.
    disposeBuffers();
    if (m_client)
        jack_client_close(m_client);
    // Counted down after the client is closed, so LiveCount does not reach zero while JACK could
    // still call into this driver.
    --g_liveDrivers;
}

LONG CAsioJackDriver::LiveCount()
{
    return g_liveDrivers.load();
}

HRESULT CAsioJackDriver::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IASIO)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IASIO*>(this);
    AddRef();
    return S_OK;
}

ULONG CAsioJackDriver::AddRef()
{
    // The count starts at 1, so the creator already owns a reference and calls this just for
    // further ones.
    return static_cast<ULONG>(++m_cRef);
}

ULONG CAsioJackDriver::Release()
{
    // The new count is held in a local because m_cRef no longer exists after the delete.
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

void CAsioJackDriver::SetError(const std::string& text)
{
    // Text longer than the array is cut to 123 characters, and the terminator is always written.
    std::snprintf(m_error, sizeof(m_error), "%s", text.c_str());
}

ASIOBool CAsioJackDriver::init(void*)
{
    // A second init succeeds without reading the server again: rate, buffer size and port names
    // stay those of the first successful call.
    if (m_client)
        return ASIOTrue;
    QuietJack();
    jack_status_t status{};
    m_client = jack_client_open("Morvane", JackNoStartServer, &status);
    if (!m_client)
    {
        SetError("No JACK server is running.");
        return ASIOFalse;
    }
    // JACK takes callbacks while a client is inactive, so they are all set here, long before start
    // activates it. Each receives this driver as its argument.
    jack_set_process_callback(m_client, Process, this);
    jack_set_buffer_size_callback(m_client, BufferSizeChanged, this);
    jack_set_sample_rate_callback(m_client, SampleRateChanged, this);
    jack_set_xrun_callback(m_client, Xrun, this);
    jack_on_info_shutdown(m_client, ServerGone, this);
    m_rate = jack_get_sample_rate(m_client);
    m_bufferSize = jack_get_buffer_size(m_client);
    // The direction is seen from JACK: a physical port that outputs samples is a card's capture
    // side, and one that takes input is its playback side. A channel number is an index into these
    // lists, so their order must not change afterwards.
    m_captureNames = PortNames(m_client, JackPortIsPhysical | JackPortIsOutput);
    m_playbackNames = PortNames(m_client, JackPortIsPhysical | JackPortIsInput);
    // No port is in use yet, so one buffer stands in for the latency; start replaces it with the
    // figure from getLatencies.
    m_stats.SetGeometry(m_rate, m_bufferSize, m_bufferSize, m_bufferSize);
    return ASIOTrue;
}

void CAsioJackDriver::getDriverName(char* name)
{
    std::strcpy(name, "JACK");
}

LONG CAsioJackDriver::getDriverVersion()
{
    return 1;
}

void CAsioJackDriver::getErrorMessage(char* string)
{
    // Copies the whole array, terminator included, so the caller's buffer must hold
    // sizeof(m_error) bytes whatever the length of the text.
    std::memcpy(string, m_error, sizeof(m_error));
}

ASIOError CAsioJackDriver::getChannels(LONG* numInputChannels, LONG* numOutputChannels)
{
    if (!m_client)
        return ASE_NotPresent;
    if (numInputChannels)
        *numInputChannels = static_cast<LONG>(m_captureNames.size());
    if (numOutputChannels)
        *numOutputChannels = static_cast<LONG>(m_playbackNames.size());
    return ASE_OK;
}

ASIOError CAsioJackDriver::getLatencies(LONG* inputLatency, LONG* outputLatency)
{
    if (!m_client)
        return ASE_NotPresent;
    // The ports the buffers are connected to, when there are buffers of that direction: the
    // server's other physical ports (another card) may lie further from the program or nearer.
    // Without such buffers, the most of every physical port of the direction.
    auto latency = [&](bool bInput, jack_latency_callback_mode_t mode) {
        const std::vector<std::string>& names = bInput ? m_captureNames : m_playbackNames;
        bool bChannels = false;
        // Asked for one direction at a time: a host that made output buffers only still gets its
        // input latency from all the capture ports.
        for (const SChannel& channel : m_channels)
            bChannels = bChannels || channel.bInput == bInput;
        jack_nframes_t most = 0;
        for (size_t i = 0; i < names.size(); ++i)
        {
            const bool bUsed = std::any_of(m_channels.begin(), m_channels.end(), [&](const SChannel& channel) {
                return channel.bInput == bInput && static_cast<size_t>(channel.index) == i;
            });
            // With playback ports of 256 and 1024 frames and a buffer on the first, the answer is
            // 256; with no output buffers it is 1024.
            if (bChannels && !bUsed)
                continue;
            // The names date from init, so a port may have vanished since; it is skipped, and if
            // none is left the latency is 0.
            if (jack_port_t* port = jack_port_by_name(m_client, names[i].c_str()))
            {
                jack_latency_range_t range{};
                jack_port_get_latency_range(port, mode, &range);
                most = std::max(most, range.max);
            }
        }
        return static_cast<LONG>(most);
    };
    if (inputLatency)
        *inputLatency = latency(true, JackCaptureLatency);
    if (outputLatency)
        *outputLatency = latency(false, JackPlaybackLatency);
    return ASE_OK;
}

ASIOError CAsioJackDriver::getBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity)
{
    if (!m_client)
        return ASE_NotPresent;
    if (minSize)
        *minSize = static_cast<LONG>(m_bufferSize);
    if (maxSize)
        *maxSize = static_cast<LONG>(m_bufferSize);
    if (preferredSize)
        *preferredSize = static_cast<LONG>(m_bufferSize);
    if (granularity)
        *granularity = 0;
    return ASE_OK;
}

ASIOError CAsioJackDriver::canSampleRate(ASIOSampleRate sampleRate)
{
    if (!m_client)
        return ASE_NotPresent;
    // Exact comparison is sound here because a whole-number rate converts to double without loss.
    // With a server at 48000, 44100 gets ASE_NoClock.
    return sampleRate == static_cast<double>(m_rate) ? ASE_OK : ASE_NoClock;
}

ASIOError CAsioJackDriver::getSampleRate(ASIOSampleRate* sampleRate)
{
    if (!m_client)
        return ASE_NotPresent;
    if (!sampleRate)
        return ASE_InvalidParameter;
    *sampleRate = m_rate;
    return ASE_OK;
}

ASIOError CAsioJackDriver::setSampleRate(ASIOSampleRate sampleRate)
{
    return canSampleRate(sampleRate);  // the server's rate is the only one
}

ASIOError CAsioJackDriver::getClockSources(ASIOClockSource* clocks, LONG* numSources)
{
    // numSources is read as the room in the caller's array and written back as the number of
    // entries filled, which is one.
    if (!clocks || !numSources || *numSources < 1)
        return ASE_InvalidParameter;
    std::memset(clocks, 0, sizeof(*clocks));
    clocks->index = 0;
    clocks->associatedChannel = -1;
    clocks->associatedGroup = -1;
    clocks->isCurrentSource = ASIOTrue;
    std::strcpy(clocks->name, "JACK");
    *numSources = 1;
    return ASE_OK;
}

ASIOError CAsioJackDriver::setClockSource(LONG reference)
{
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

ASIOError CAsioJackDriver::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    if (!m_bActive)
        return ASE_SPNotAdvancing;
    // RunCycle advances the position after the buffer switch, so a host asking from inside the
    // switch gets the first frame of the current block. The 64 bits are split into high and low
    // words: 4294967301 becomes 1 and 5.
    const uint64_t position = m_position.load(std::memory_order_relaxed);
    const uint64_t now = jack_get_time() * 1000;  // microseconds to nanoseconds
    if (sPos)
        *sPos = {static_cast<ULONG>(position >> 32), static_cast<ULONG>(position)};
    if (tStamp)
        *tStamp = {static_cast<ULONG>(now >> 32), static_cast<ULONG>(now)};
    return ASE_OK;
}

ASIOError CAsioJackDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!m_client)
        return ASE_NotPresent;
    if (!info)
        return ASE_InvalidParameter;
    const std::vector<std::string>& names = info->isInput ? m_captureNames : m_playbackNames;
    if (info->channel < 0 || static_cast<size_t>(info->channel) >= names.size())
        return ASE_InvalidParameter;
    info->isActive = ASIOFalse;
    // A channel is active when a buffer exists for its direction and number, whether or not the
    // stream is running.
    for (const SChannel& channel : m_channels)
    {
        if (channel.bInput == (info->isInput != ASIOFalse) && channel.index == info->channel)
            info->isActive = ASIOTrue;
    }
    info->channelGroup = 0;
    info->type = ASIOSTInt32LSB;
    std::snprintf(info->name, sizeof(info->name), "%s", names[static_cast<size_t>(info->channel)].c_str());
    return ASE_OK;
}

ASIOError CAsioJackDriver::createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks* callbacks)
{
    if (!m_client || m_bServerGone.load())
        return ASE_NotPresent;
    if (m_bBuffers.load())
        return ASE_InvalidMode;
    // Either form of the buffer switch will do; RunCycle picks between them by m_bTimeInfo.
    if (!bufferInfos || numChannels <= 0 || !callbacks || (!callbacks->bufferSwitch && !callbacks->bufferSwitchTimeInfo))
        return ASE_InvalidParameter;
    if (bufferSize != static_cast<LONG>(m_bufferSize))
        return ASE_InvalidMode;
    // All channels are checked before memory is allocated or a port registered, so a bad number in
    // the last entry changes nothing.
    for (LONG i = 0; i < numChannels; ++i)
    {
        const std::vector<std::string>& names = bufferInfos[i].isInput ? m_captureNames : m_playbackNames;
        if (bufferInfos[i].channelNum < 0 || static_cast<size_t>(bufferInfos[i].channelNum) >= names.size())
            return ASE_InvalidParameter;
    }
    const size_t frames = m_bufferSize;
    // One zeroed block holds two halves per channel, so the first output is silence until the host
    // writes. With 256 frames, the second entry's halves start at samples 512 and 768.
    m_memory.reset(new (std::nothrow) int32_t[frames * 2 * static_cast<size_t>(numChannels)]());
    if (!m_memory)
        return ASE_NoMemory;
    m_channels.clear();
    for (LONG i = 0; i < numChannels; ++i)
    {
        ASIOBufferInfo& info = bufferInfos[i];
        const bool input = info.isInput != ASIOFalse;
        char portName[32];
        // The number in the name counts from 1, so output channel 0 becomes "out_1". This name is
        // part of the key for kept connections: changing its form would lose the patches already
        // noted.
        std::snprintf(portName, sizeof(portName), "%s_%d", input ? "in" : "out", static_cast<int>(info.channelNum) + 1);
        jack_port_t* port = jack_port_register(m_client, portName, JACK_DEFAULT_AUDIO_TYPE, input ? JackPortIsInput : JackPortIsOutput, 0);
        if (!port)
        {
            disposeBuffers();
            return ASE_HWMalfunction;
        }
        int32_t* first = m_memory.get() + frames * 2 * static_cast<size_t>(i);
        m_channels.push_back({input, info.channelNum, port, {first, first + frames}});
        info.buffers[0] = first;
        info.buffers[1] = first + frames;
    }
    // The time-info switch is used when the host supplies it and answers 1 both to knowing the
    // selector and to wanting it. In any other case RunCycle calls the plain bufferSwitch.
    m_bTimeInfo = callbacks->bufferSwitchTimeInfo && callbacks->asioMessage &&
                  callbacks->asioMessage(kAsioSelectorSupported, kAsioSupportsTimeInfo, nullptr, nullptr) == 1 &&
                  callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    m_callbacks.store(callbacks);
    m_index = 0;
    m_bBuffers.store(true);
    return ASE_OK;
}

ASIOError CAsioJackDriver::disposeBuffers()
{
    if (!m_bBuffers.load())
        return ASE_InvalidMode;
    // Must precede the rest: the process callback reads the channel list and the sample memory
    // without a lock, and stop returns after its last run. It also notes the connections before
    // the ports are unregistered.
    stop();
    m_bBuffers.store(false);
    for (const SChannel& channel : m_channels)
        jack_port_unregister(m_client, channel.port);
    m_channels.clear();
    m_memory.reset();
    m_callbacks.store(nullptr);
    return ASE_OK;
}

ASIOError CAsioJackDriver::start()
{
    if (!m_bBuffers.load() || m_bServerGone.load())
        return ASE_NotPresent;
    if (m_bActive)
        return ASE_OK;
    // Reset before activation, because from then on the index belongs to the real-time thread. The
    // host's first switch after a start is therefore for half 0.
    m_index = 0;
    // Activation comes before the connections because JACK connects ports of active clients only.
    // Cycles may therefore run before the patch is complete.
    if (jack_activate(m_client) != 0)
        return ASE_HWMalfunction;
    m_bActive = true;
    // A port connects to what it was connected to when a port of its name last stopped (a
    // port that never ran: to its physical port); a peer that is gone is left out.
    for (const SChannel& channel : m_channels)
    {
        const std::vector<std::string>& names = channel.bInput ? m_captureNames : m_playbackNames;
        std::vector<std::string> peers{names[static_cast<size_t>(channel.index)]};
        {
            SKeptConnections& kept = Kept();
            std::lock_guard<std::mutex> guard(kept.lock);
            auto it = kept.byPort.find(KeptKey(channel.port));
            // A kept entry replaces the physical port even when its list is empty, so a port that
            // was left unconnected stays so after a restart.
            if (it != kept.byPort.end())
                peers = it->second;
        }
        const char* ours = jack_port_name(channel.port);
        for (const std::string& peer : peers)
        {
            // JACK wants the source port first and the destination second, so the order depends on
            // the channel's direction.
            if (channel.bInput)
                jack_connect(m_client, peer.c_str(), ours);
            else
                jack_connect(m_client, ours, peer.c_str());
        }
    }
    // Asked now because the channels exist, which limits the answer to the physical ports behind
    // them. The statistics record carries the output figure.
    LONG input = 0;
    LONG output = 0;
    getLatencies(&input, &output);
    m_stats.SetGeometry(m_rate, m_bufferSize, m_bufferSize, static_cast<DWORD>(output));
    return ASE_OK;
}

ASIOError CAsioJackDriver::stop()
{
    if (!m_bActive)
        return ASE_OK;
    // Must come before the deactivation, which drops the connections. When the server is gone
    // neither call is made, and the lists noted at an earlier stop remain.
    if (!m_bServerGone.load())
        KeepConnections();
    // Returns once the process callback has run for the last time.
    if (!m_bServerGone.load())
        jack_deactivate(m_client);
    // The server orders the last cycle before that return; taking the cycle count makes the
    // order ours too, so the channel list and the buffers may change from here on.
    m_cycles.load(std::memory_order_acquire);
    m_bActive = false;
    return ASE_OK;
}

ASIOError CAsioJackDriver::controlPanel()
{
    return ASE_NotPresent;  // JACK's settings belong to its server
}

ASIOError CAsioJackDriver::future(LONG selector, void* opt)
{
    // The caller must set cbSize in its record beforehand; a null pointer or a size that is too
    // small comes back as ASE_InvalidParameter.
    if (selector == kAsioGetStreamStats)
        return SUCCEEDED(m_stats.Get(static_cast<AUDIO_STREAM_STATS*>(opt))) ? ASE_SUCCESS : ASE_InvalidParameter;
    return ASE_InvalidParameter;
}

ASIOError CAsioJackDriver::outputReady()
{
    return ASE_OK;  // JACK takes the output when the process callback returns
}

void CAsioJackDriver::KeepConnections()
{
    SKeptConnections& kept = Kept();
    for (const SChannel& channel : m_channels)
    {
        std::vector<std::string> peers;
        // This call also lists connections made by other clients. A port without any yields an
        // empty list, which overwrites the earlier entry.
        const char** connections = jack_port_get_all_connections(m_client, channel.port);
        for (const char** peer = connections; peer && *peer; ++peer)
            peers.emplace_back(*peer);
        jack_free(connections);
        // Taken after JACK has been asked for the peers, so other drivers do not wait on that
        // query.
        std::lock_guard<std::mutex> guard(kept.lock);
        kept.byPort[KeptKey(channel.port)] = std::move(peers);
    }
}

void CAsioJackDriver::SendResetRequest()
{
    // Null before createBuffers and after disposeBuffers, when there is no host to tell. The
    // request just notifies: stopping and rebuilding is left to the host.
    ASIOCallbacks* callbacks = m_callbacks.load();
    if (callbacks && callbacks->asioMessage)
        callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
}

int CAsioJackDriver::Process(jack_nframes_t frames, void* arg)
{
    auto* self = static_cast<CAsioJackDriver*>(arg);
    self->RunCycle(frames);
    // Counted after RunCycle has finished with the buffers; the release order pairs with the
    // acquire load in stop. Returning zero keeps the client in JACK's cycle.
    self->m_cycles.fetch_add(1, std::memory_order_release);
    return 0;
}

void CAsioJackDriver::RunCycle(jack_nframes_t frames)
{
    ASIOCallbacks* callbacks = m_callbacks.load(std::memory_order_acquire);
    if (!callbacks || frames != m_bufferSize)
    {
        // Between a size change and the host's rebuild: silence.
        for (const SChannel& channel : m_channels)
        {
            // Cleared for the frame count JACK passed, not the one from init, so the whole port
            // buffer is silent. The half and the position do not advance in such a cycle.
            if (!channel.bInput)
                std::memset(jack_port_get_buffer(channel.port, frames), 0, frames * sizeof(float));
        }
        return;
    }
    const int half = m_index;
    for (const SChannel& channel : m_channels)
    {
        if (!channel.bInput)
            continue;
        // A port's buffer pointer is good for the current cycle only, so it is fetched anew each
        // time.
        const auto* in = static_cast<const float*>(jack_port_get_buffer(channel.port, frames));
        int32_t* to = channel.halves[half];
        for (jack_nframes_t i = 0; i < frames; ++i)
            to[i] = ToInt32(in[i]);
    }
    // Relaxed order is enough: this thread is the sole writer, and no other data depends on the
    // value.
    const uint64_t position = m_position.load(std::memory_order_relaxed);
    if (m_bTimeInfo)
    {
        ASIOTimeInfo& info = m_time.timeInfo;
        const uint64_t now = jack_get_time() * 1000;
        info.speed = 1.0;
        info.samplePosition = {static_cast<ULONG>(position >> 32), static_cast<ULONG>(position)};
        info.systemTime = {static_cast<ULONG>(now >> 32), static_cast<ULONG>(now)};
        info.sampleRate = m_rate;
        info.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        callbacks->bufferSwitchTimeInfo(&m_time, half, ASIOTrue);
    }
    else
    {
        callbacks->bufferSwitch(half, ASIOTrue);
    }
    // The output is read as soon as the switch returns, so the host must have filled this half by
    // then; later writes miss the cycle.
    for (const SChannel& channel : m_channels)
    {
        if (channel.bInput)
            continue;
        auto* out = static_cast<float*>(jack_port_get_buffer(channel.port, frames));
        const int32_t* from = channel.halves[half];
        for (jack_nframes_t i = 0; i < frames; ++i)
            out[i] = ToFloat(from[i]);
    }
    // The halves alternate 0, 1, 0, and with 256 frames the position at successive switches is 256
    // higher each time.
    m_index = half ^ 1;
    m_position.store(position + frames, std::memory_order_relaxed);
}

int CAsioJackDriver::BufferSizeChanged(jack_nframes_t frames, void* arg)
{
    auto* self = static_cast<CAsioJackDriver*>(arg);
    // A call that repeats the known size sends nothing. On a real change m_bufferSize keeps its
    // old value, so RunCycle stays silent for cycles of the new size.
    if (frames != self->m_bufferSize)
        self->SendResetRequest();
    return 0;
}

int CAsioJackDriver::SampleRateChanged(jack_nframes_t rate, void* arg)
{
    auto* self = static_cast<CAsioJackDriver*>(arg);
    if (rate != self->m_rate)
        self->SendResetRequest();
    return 0;
}

int CAsioJackDriver::Xrun(void* arg)
{
    static_cast<CAsioJackDriver*>(arg)->m_stats.CountXrun();
    return 0;
}

void CAsioJackDriver::ServerGone(jack_status_t, const char*, void* arg)
{
    auto* self = static_cast<CAsioJackDriver*>(arg);
    // Set before the host hears of it: a host that reacts to the request at once finds stop
    // avoiding the lost server, and createBuffers and start refusing with ASE_NotPresent.
    self->m_bServerGone.store(true);
    self->m_stats.CountFailure(ERROR_DEVICE_NOT_CONNECTED);
    self->SendResetRequest();
}
