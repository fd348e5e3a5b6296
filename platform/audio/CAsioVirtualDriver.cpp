/*
 * Presents an output of the virtual sound card, with the input of the same name if there is one,
 * as an ASIO driver. Create finds the output by name, init derives channels, sample container and
 * rate from the endpoint, and createBuffers lays out the double buffer. start opens the card in
 * that format and passes itself as the receiver; the card then calls OnCardBuffer, which converts
 * between interleaved card frames and per-channel halves around the host's buffer switch. m_pCard
 * is set while the stream runs and null otherwise, and a non-empty m_channels means that buffers
 * exist.
 */
#include "CAsioVirtualDriver.h"

#include "TextApi.h"
#include "VirtualCardRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
    // The order is part of the format: a rate's index times 4 plus the container's index selects
    // both a bit of caps and an entry of profile.Min.
    constexpr DWORD kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};
    // Numbers handed to TakeFault by init, createBuffers and start; when the card answers true,
    // that call fails.
    constexpr int kSlotInit = 2;
    constexpr int kSlotCreateBuffers = 5;
    constexpr int kSlotStart = 9;
    constexpr LONG kDefaultBufferSize = 256;
    // These three tables share the container index 0 to 3: 16 bits in 2 bytes, 24 in 3, 24 in 4
    // and 32 in 4. They must be changed together.
    constexpr WORD kSampleBytes[4] = {2, 3, 4, 4};
    constexpr WORD kFormatBits[4] = {16, 24, 24, 32};
    constexpr ASIOSampleType kTypes[4] = {ASIOSTInt16LSB, ASIOSTInt24LSB, ASIOSTInt32LSB24, ASIOSTInt32LSB};

    std::atomic<LONG> g_controlPanelCalls{0};

    CVirtualSoundCard* Card()
    {
        return GetVirtualCard(kVirtualCardAsio);
    }

    LONG ChannelsOf(const VirtualCardEndpoint& endpoint)
    {
        // An endpoint without a profile, or with a channel maximum of zero or less, counts as
        // stereo.
        return endpoint.hasProfile && endpoint.profile.MaxChannels > 0 ? endpoint.profile.MaxChannels : 2;
    }

    // Matches exactly: 48000 gives 3, while 48000.5 or an unlisted rate gives -1, which callers
    // must test before using it as an index.
    int RateIndex(double rate)
    {
        for (int i = 0; i < 6; ++i)
        {
            if (static_cast<double>(kRates[i]) == rate)
                return i;
        }
        return -1;
    }
}

// Without a card the caller's list is left untouched and the result is false; a card with no
// outputs gives true and an empty list.
bool CAsioVirtualDriver::GetDriverNames(std::vector<std::string>* pNames)
{
    CVirtualSoundCard* pCard = Card();
    if (!pCard)
        return false;
    pNames->clear();
    VirtualCardEndpoint endpoint;
    for (int i = 0; pCard->GetOutput(i, &endpoint); ++i)
        pNames->push_back(ToUtf8(endpoint.name));
    return true;
}

HRESULT CAsioVirtualDriver::Create(const char* name, IASIO** ppDriver)
{
    CVirtualSoundCard* pCard = Card();
    VirtualCardEndpoint endpoint;
    for (int i = 0; pCard && pCard->GetOutput(i, &endpoint); ++i)
    {
        // The comparison ignores case, and the first match wins if two outputs share a name. The
        // output's position goes into the driver, and init looks the endpoint up again by it.
        if (strcasecmp(ToUtf8(endpoint.name).c_str(), name) == 0)
        {
            *ppDriver = new CAsioVirtualDriver(i, pCard->FindInput(endpoint.name.c_str()));
            return S_OK;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

LONG CAsioVirtualDriver::GetControlPanelCalls()
{
    return g_controlPanelCalls.load();
}

ASIOError CAsioVirtualDriver::controlPanel()
{
    // The count is shared by all instances, so it can be read without holding a driver.
    ++g_controlPanelCalls;
    return ASE_NotPresent;
}

CAsioVirtualDriver::CAsioVirtualDriver(int nOutput, int nInput) : m_nOutput(nOutput), m_nInput(nInput)
{
}

CAsioVirtualDriver::~CAsioVirtualDriver()
{
    // The card was given this object as its receiver, so it must be stopped and closed before the
    // object goes.
    disposeBuffers();
}

HRESULT CAsioVirtualDriver::QueryInterface(REFIID riid, void** ppv)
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

ULONG CAsioVirtualDriver::Release()
{
    const LONG refs = --m_cRef;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

ASIOBool CAsioVirtualDriver::init(void*)
{
    CVirtualSoundCard* pCard = Card();
    // The fault is asked for last, so it is not taken when the card or the output is missing
    // anyway.
    if (!pCard || !pCard->GetOutput(m_nOutput, &m_output) || pCard->TakeFault(kSlotInit))
    {
        std::snprintf(m_error, sizeof(m_error), "The virtual sound card is not there.");
        return ASIOFalse;
    }
    m_lOutputs = ChannelsOf(m_output);
    // Without a matching input the count is 0, which makes start open the card for output alone.
    m_lInputs = m_nInput >= 0 && pCard->GetInput(m_nInput, &m_input) ? ChannelsOf(m_input) : 0;
    m_nContainer = 0;
    int nFirstRate = -1;
    for (int nRate = 0; nRate < 6; ++nRate)
    {
        for (int nContainer = 0; nContainer < 4; ++nContainer)
        {
            // Takes the highest container and the lowest rate on offer. With bits 8 and 10 set
            // (44100 in containers 0 and 2), the result is container 2 at 44100. With no bits set
            // it is container 0 at 44100.
            if (m_output.caps & (1u << (nRate * 4 + nContainer)))
            {
                m_nContainer = std::max(m_nContainer, nContainer);
                if (nFirstRate < 0)
                    nFirstRate = nRate;
            }
        }
    }
    m_dwRate = nFirstRate >= 0 ? kRates[nFirstRate] : 44100;
    m_bInitialised = true;
    return ASIOTrue;
}

void CAsioVirtualDriver::getDriverName(char* name)
{
    // Writes at most 32 bytes including the terminator, so a longer name is cut.
    std::snprintf(name, 32, "%s", ToUtf8(m_output.name).c_str());
}

void CAsioVirtualDriver::getErrorMessage(char* string)
{
    std::memcpy(string, m_error, sizeof(m_error));
}

ASIOError CAsioVirtualDriver::getChannels(LONG* numInputChannels, LONG* numOutputChannels)
{
    if (!m_bInitialised)
        return ASE_NotPresent;
    if (numInputChannels)
        *numInputChannels = m_lInputs;
    if (numOutputChannels)
        *numOutputChannels = m_lOutputs;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::getLatencies(LONG* inputLatency, LONG* outputLatency)
{
    // Before createBuffers there is no size yet, so the preferred one is reported; before init
    // that query fails and the latency stays 0.
    LONG lSize = m_lBufferSize;
    if (lSize == 0)
        getBufferSize(nullptr, nullptr, &lSize, nullptr);
    if (inputLatency)
        *inputLatency = lSize;
    if (outputLatency)
        *outputLatency = lSize;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::getBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity)
{
    if (!m_bInitialised)
        return ASE_NotPresent;
    const int nRate = RateIndex(m_dwRate);
    LONG lSize = kDefaultBufferSize;
    // The profile's entry for the current rate and container replaces the default of 256 when it
    // is positive. For 48000 in container 3 that is entry 15. A change of rate can therefore
    // change the size reported.
    if (m_output.hasProfile && nRate >= 0 && m_output.profile.Min[nRate * 4 + m_nContainer] > 0)
        lSize = m_output.profile.Min[nRate * 4 + m_nContainer];
    if (minSize)
        *minSize = lSize;
    if (maxSize)
        *maxSize = lSize;
    if (preferredSize)
        *preferredSize = lSize;
    if (granularity)
        *granularity = 0;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::canSampleRate(ASIOSampleRate sampleRate)
{
    const int nRate = RateIndex(sampleRate);
    // The four container bits of the rate are shifted down and tested together: for 48000, bits 12
    // to 15. One container is enough for the rate to count as supported.
    return nRate >= 0 && (m_output.caps >> (nRate * 4)) & 0xF ? ASE_OK : ASE_NoClock;
}

ASIOError CAsioVirtualDriver::getSampleRate(ASIOSampleRate* sampleRate)
{
    if (!sampleRate)
        return ASE_InvalidParameter;
    *sampleRate = m_dwRate;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::setSampleRate(ASIOSampleRate sampleRate)
{
    if (canSampleRate(sampleRate) != ASE_OK)
        return ASE_NoClock;
    // The cast loses nothing, since just the whole-number rates of the table get this far. The
    // card learns of the rate when start builds the format.
    m_dwRate = static_cast<DWORD>(sampleRate);
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::getClockSources(ASIOClockSource* clocks, LONG* numSources)
{
    if (!clocks || !numSources || *numSources < 1)
        return ASE_InvalidParameter;
    std::memset(clocks, 0, sizeof(*clocks));
    clocks->associatedChannel = -1;
    clocks->associatedGroup = -1;
    clocks->isCurrentSource = ASIOTrue;
    std::snprintf(clocks->name, sizeof(clocks->name), "Internal");
    *numSources = 1;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    const uint64_t position = m_position.load();
    if (sPos)
        *sPos = {static_cast<ULONG>(position >> 32), static_cast<ULONG>(position)};
    if (tStamp)
        *tStamp = {0, 0};
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (!info || !m_bInitialised)
        return ASE_InvalidParameter;
    const LONG lCount = info->isInput ? m_lInputs : m_lOutputs;
    if (info->channel < 0 || info->channel >= lCount)
        return ASE_InvalidParameter;
    info->isActive = ASIOFalse;
    for (const SChannel& channel : m_channels)
    {
        if (channel.bInput == (info->isInput != ASIOFalse) && channel.index == info->channel)
            info->isActive = ASIOTrue;
    }
    info->channelGroup = 0;
    info->type = kTypes[m_nContainer];
    std::snprintf(info->name, sizeof(info->name), "%s %ld", info->isInput ? "In" : "Out", static_cast<long>(info->channel + 1));
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize,
                                            ASIOCallbacks* callbacks)
{
    if (!m_bInitialised)
        return ASE_NotPresent;
    if (!bufferInfos || numChannels <= 0 || bufferSize <= 0 || !callbacks || !m_channels.empty())
        return ASE_InvalidMode;
    CVirtualSoundCard* pCard = Card();
    if (!pCard || pCard->TakeFault(kSlotCreateBuffers))
        return ASE_HWMalfunction;
    // All channel numbers are checked before allocation, so a refusal leaves the driver without
    // buffers.
    for (LONG i = 0; i < numChannels; ++i)
    {
        const LONG lCount = bufferInfos[i].isInput ? m_lInputs : m_lOutputs;
        if (bufferInfos[i].channelNum < 0 || bufferInfos[i].channelNum >= lCount)
            return ASE_InvalidParameter;
    }
    // Sizes are in bytes. With 256 frames of 3 bytes a half takes 768, so the second entry starts
    // at byte 1536 and its second half at 2304. The memory is zeroed, so unwritten halves are
    // silent.
    const size_t cbHalf = static_cast<size_t>(bufferSize) * kSampleBytes[m_nContainer];
    m_memory.reset(new BYTE[cbHalf * 2 * static_cast<size_t>(numChannels)]());
    for (LONG i = 0; i < numChannels; ++i)
    {
        BYTE* pBase = m_memory.get() + cbHalf * 2 * static_cast<size_t>(i);
        bufferInfos[i].buffers[0] = pBase;
        bufferInfos[i].buffers[1] = pBase + cbHalf;
        m_channels.push_back(SChannel{bufferInfos[i].isInput != ASIOFalse, bufferInfos[i].channelNum, {pBase, pBase + cbHalf}});
    }
    m_lBufferSize = bufferSize;
    m_pCallbacks = callbacks;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::disposeBuffers()
{
    // Comes first because OnCardBuffer walks the channel list and the memory that are released
    // below.
    stop();
    if (m_channels.empty())
        return ASE_InvalidMode;
    m_channels.clear();
    m_memory.reset();
    m_pCallbacks = nullptr;
    m_lBufferSize = 0;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::start()
{
    if (m_channels.empty())
        return ASE_InvalidMode;
    if (m_pCard)
        return ASE_OK;
    CVirtualSoundCard* pCard = Card();
    if (!pCard || pCard->TakeFault(kSlotStart))
        return ASE_HWMalfunction;
    VirtualCardFormat format;
    format.rate = m_dwRate;
    format.formatBits = kFormatBits[m_nContainer];
    format.sampleBytes = kSampleBytes[m_nContainer];
    format.outputChannels = static_cast<WORD>(m_lOutputs);
    format.inputChannels = static_cast<WORD>(m_lInputs);
    format.frames = m_lBufferSize;
    // An input index of -1 asks for no capture side, in step with an input count of 0.
    if (FAILED(pCard->Open(m_nOutput, m_lInputs ? m_nInput : -1, format)))
        return ASE_HWMalfunction;
    // The index and m_pCard are set before the card starts, because OnCardBuffer uses both and may
    // be called from that moment. If the start fails, the card is closed and m_pCard cleared, so a
    // later start can try again.
    m_nIndex = 0;
    m_pCard = pCard;
    if (FAILED(pCard->Start(this)))
    {
        pCard->Close();
        m_pCard = nullptr;
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::stop()
{
    if (!m_pCard)
        return ASE_OK;
    m_pCard->Stop();
    m_pCard->Close();
    m_pCard = nullptr;
    return ASE_OK;
}

ASIOError CAsioVirtualDriver::outputReady()
{
    if (m_pCard)
        m_pCard->CountOutputReady();
    return ASE_OK;
}

void CAsioVirtualDriver::OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT, LONG lFrames)
{
    const size_t cbSample = kSampleBytes[m_nContainer];
    // Limited to the size of a half, so a longer block from the card cannot run past the host's
    // buffers.
    const size_t nFrames = static_cast<size_t>(std::min(lFrames, m_lBufferSize));
    for (const SChannel& channel : m_channels)
    {
        if (!channel.bInput || !pCapture)
            continue;
        // Picks one channel out of the interleaved frames: with two inputs of 2 bytes, frame 3 of
        // channel 1 is sample 7, at byte 14.
        for (size_t f = 0; f < nFrames; ++f)
            std::memcpy(channel.halves[m_nIndex] + f * cbSample, pCapture + (f * m_lInputs + channel.index) * cbSample, cbSample);
    }
    // The card's request is taken last in the condition, so it is not used up while there is no
    // host callback to pass it to.
    if (m_pCallbacks && m_pCallbacks->asioMessage && m_pCard && m_pCard->TakeDriverResetRequest())
        m_pCallbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    if (m_pCallbacks && m_pCallbacks->bufferSwitch)
        m_pCallbacks->bufferSwitch(m_nIndex, ASIOTrue);
    // Cleared first because the host may have made buffers for some of the outputs only; the
    // others stay silent.
    std::memset(pOutput, 0, nFrames * static_cast<size_t>(m_lOutputs) * cbSample);
    for (const SChannel& channel : m_channels)
    {
        if (channel.bInput)
            continue;
        for (size_t f = 0; f < nFrames; ++f)
            std::memcpy(pOutput + (f * m_lOutputs + channel.index) * cbSample, channel.halves[m_nIndex] + f * cbSample, cbSample);
    }
    m_position += nFrames;
    // Flipped after both copies, so the capture data, the host's switch and the output of one
    // block all use the same half.
    m_nIndex ^= 1;
}
