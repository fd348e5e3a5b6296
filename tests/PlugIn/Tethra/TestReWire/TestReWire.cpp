// A ReWire mixer library for the tests: the 20 entry points over a few devices of its own (see
// TestReWireControl.h), with exports through which a test steers them. Built several times from
// this file: the ordinary library, a debug one with another device list (TEST_REWIRE_DEBUG), one
// whose version record says 2, and one without an entry point (TEST_REWIRE_OMIT_ENTRY).

#include "TestReWireControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// C linkage keeps the plain names for lookup by name, and default visibility exports them even
// where the build hides symbols.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// A handle is this base plus the device's index, so the third device has 0x102. Zero is therefore
// free to mean no device.
constexpr RWM2DeviceHandle kFirstHandle = 0x100;

// What one device reports about itself, how a test has told it to behave, and what the host has
// done with it. It lasts until the next reset, through any number of opens and closes.
struct Device
{
    RWM2DeviceInfo info{};
    // Bit n stands for event bus n.
    DWORD busMask = 0;
    bool open = false;
    // A positive number is the count of refusals still to come, zero allows the close, and a
    // negative number refuses for good.
    int refuseClose = 0;
    bool panelRunning = false;
    bool quitAsked = false;
    // How many more times the panel is reported running after it was asked to quit; -1 means it
    // does not end.
    int queriesToQuit = -1;
    // Bit n makes the device leave channel n out of the rendered mask.
    DWORD unrendered = 0;
    std::vector<RWM2Event> requests;
    TestReWireDrive last{};
    TestReWireCounts counts{};
};

// Guards everything below against calls from several threads. It is not recursive, so an export
// must not call another one, and the helpers expect it to be held already.
std::mutex g_lock;
bool g_open = false;
int g_refuseSystemClose = 0;
// Also counts calls made before the first open.
LONG g_callsAfterClose = 0;
LONG g_idleCalls = 0;
LONG g_setAudioInfo = 0;
// The entry point that is to fail, by its full name; empty when none is.
std::string g_failCall;
// Changes size only while it is being built or reset, so a pointer into it stays good for the
// length of a locked call.
std::vector<Device> g_devices;

// Marks the stereo pair a channel belongs to. Channels 0 and 1 share pair 0; channel 126 gives
// pair 63, which is bit 31 of word 1.
void SetPair(RWM2DeviceInfo& info, int channel)
{
    const int pair = channel / 2;
    info.adwPairMask[pair / 32] |= 1u << (pair % 32);
}

Device MakeDevice(const char* name, int channels, LONG kind, LONG events, DWORD busMask)
{
    Device d;
    d.info.dwSize = sizeof(RWM2DeviceInfo);
    std::snprintf(d.info.szName, sizeof(d.info.szName), "%s", name);
    d.info.lChannelCount = channels;
    // The channel count is reported as given, even above RWM2_MAX_CHANNELS, while the names stop
    // at that limit.
    for (int c = 0; c < channels && c < RWM2_MAX_CHANNELS; ++c)
        std::snprintf(d.info.aszChannelNames[c], RWM2_NAME_LENGTH, "Out %d", c + 1);
    d.info.lOutputEventCapacity = events;
    d.info.lKind = kind;
    d.busMask = busMask;
    return d;
}

void MakeDevices()
{
    // Builds the list once. Later calls leave it alone, so whatever a test has set stays in force
    // when the host opens the system.
    if (!g_devices.empty())
        return;
#ifdef TEST_REWIRE_DEBUG
    Device debug = MakeDevice("Tethra Debug Synth", 2, 0, 16, 1u << 0);
    SetPair(debug.info, 0);
    g_devices.push_back(debug);
#else
    // Only the first two channels form a pair, which leaves the third as a single channel. The
    // mask names buses 2 and 5, 0x24.
    Device synth = MakeDevice("Tethra Test Synth", 3, 0, 256, (1u << 2) | (1u << 5));
    std::snprintf(synth.info.aszChannelNames[0], RWM2_NAME_LENGTH, "Left");
    std::snprintf(synth.info.aszChannelNames[1], RWM2_NAME_LENGTH, "Right");
    std::snprintf(synth.info.aszChannelNames[2], RWM2_NAME_LENGTH, "Mono");
    SetPair(synth.info, 0);
    g_devices.push_back(synth);
    Device big = MakeDevice("Tethra Big Synth", 128, 0, 256, 1u << 0);
    // 128 channels make 64 pairs, which fill two whole mask words.
    for (int c = 0; c < 128; c += 2)
        SetPair(big.info, c);
    g_devices.push_back(big);
    Device rebirth = MakeDevice("ReBirth Test Machine", 2, RWM2_DEVICE_KIND_REGISTERED_PANEL, 16, 1u << 0);
    SetPair(rebirth.info, 0);
    g_devices.push_back(rebirth);
    Device self = MakeDevice("Morvane Version 2", 2, 0, 16, 1u << 0);
    SetPair(self.info, 0);
    g_devices.push_back(self);
    // Two devices with extreme figures, 300 channels and an event capacity of 70000; neither marks
    // a pair.
    g_devices.push_back(MakeDevice("Tethra Too Wide", 300, 0, 16, 1u << 0));
    g_devices.push_back(MakeDevice("Tethra Too Chatty", 2, 0, 70000, 1u << 0));
#endif
}

// Every entry point starts here: counts a call that comes while the system is closed and
// answers whether the call is to fail.
bool Enter(const char* name)
{
    // Making the devices here lets any entry point be the first call. A call while closed is only
    // counted, not refused for that reason.
    MakeDevices();
    if (!g_open)
        ++g_callsAfterClose;
    return g_failCall == name;
}

Device* DeviceOf(RWM2DeviceHandle hDevice)
{
    // The lower bound is tested first, so the subtraction cannot start below the range. With six
    // devices, 0x100 to 0x105 pass.
    if (hDevice < kFirstHandle || hDevice - kFirstHandle >= g_devices.size())
        return nullptr;
    Device* pDevice = &g_devices[hDevice - kFirstHandle];
    // The handle of a closed device finds nothing, so calls that still use it fail.
    return pDevice->open ? pDevice : nullptr;
}

// Finds a device by index whether it is open or not, which is what opening and the test's steering
// calls need.
Device* DeviceAt(int index)
{
    MakeDevices();
    return index >= 0 && static_cast<size_t>(index) < g_devices.size() ? &g_devices[static_cast<size_t>(index)] : nullptr;
}

// Bit 37, for example, is bit 5 of word 1.
bool HasBit(const DWORD* pMask, int bit)
{
    return (pMask[bit / 32] >> (bit % 32)) & 1u;
}

// The value a device renders for one event on a channel.
float ValueOf(const RWM2Event& event, int channel)
{
    // Packs the three MIDI bytes into one number: 0x90, 36, 100 gives 0x902464, or 9446500. That
    // is below 2 to the 24th, so a float holds it exactly. The sign and the doubling below let a
    // test tell channels 0, 1 and 2 apart.
    const float value = static_cast<float>((event.midi.wStatus << 16) | (event.midi.wData1 << 8) | event.midi.wData2);
    return channel == 1 ? -value : channel == 2 ? 2.0f * value : value;
}

// The channels a bus uses on a device, and their names.
DWORD ChannelsOfBus(const Device& device, int bus)
{
    // An unused bus has no channels. The shift needs a bus below 32, which the callers check.
    if (!((device.busMask >> bus) & 1u))
        return 0;
    // Only bus 2 of this device has two channels; other buses in use have channel 0 alone.
    if (std::strcmp(device.info.szName, "Tethra Test Synth") == 0)
        return bus == 2 ? 0x3u : 0x1u;
    return 0x1u;
}

const char* ChannelName(const Device& device, int bus, int channel)
{
    // The caller has already checked that the channel is in use, so anything but 0 on this bus is
    // channel 1.
    if (std::strcmp(device.info.szName, "Tethra Test Synth") == 0 && bus == 2)
        return channel == 0 ? "Drums" : "Bass";
    return "Events";
}
} // namespace

// Holds the lock to the end of the enclosing function, so it belongs before any access to the
// shared state.
#define LOCKED std::lock_guard<std::mutex> guard(g_lock)

TEST_EXPORT int RWM2OpenImp(int codeVersion, RWM2OpenRecord* pOpen)
{
    LOCKED;
    MakeDevices();
    // Does not go through Enter, because opening is the one call that rightly comes while the
    // system is closed. The version and both record sizes must match exactly.
    if (g_failCall == "RWM2OpenImp" || codeVersion != RWM2_CODE_VERSION || pOpen == nullptr || pOpen->dwSize != sizeof(RWM2OpenRecord) ||
        pOpen->audio.dwSize != sizeof(RWM2AudioFormat))
        return 0;
    // A second open changes nothing; one close is enough afterwards.
    if (g_open)
        return RWM2_ALREADY_OPEN;
    g_open = true;
    return RWM2_OK;
}

TEST_EXPORT int RWM2IsCloseOKImp(BYTE* pbCloseOK)
{
    LOCKED;
    if (Enter("RWM2IsCloseOKImp") || pbCloseOK == nullptr)
        return 0;
    // Set to 2, this answers no, no and then yes. The call itself succeeds each time, and the
    // refusal is in the output byte.
    if (g_refuseSystemClose != 0)
    {
        if (g_refuseSystemClose > 0)
            --g_refuseSystemClose;
        *pbCloseOK = 0;
    }
    else
    {
        *pbCloseOK = 1;
    }
    return RWM2_OK;
}

TEST_EXPORT int RWM2CloseImp()
{
    LOCKED;
    if (Enter("RWM2CloseImp"))
        return 0;
    g_open = false;
    // Closing the system closes its devices too, without adding to their close counts.
    for (Device& d : g_devices)
        d.open = false;
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetDeviceCountImp(int* pCount)
{
    LOCKED;
    if (Enter("RWM2GetDeviceCountImp") || pCount == nullptr)
        return 0;
    *pCount = static_cast<int>(g_devices.size());
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetDeviceInfoImp(int index, RWM2DeviceInfo* pInfo)
{
    LOCKED;
    if (Enter("RWM2GetDeviceInfoImp") || pInfo == nullptr || pInfo->dwSize != sizeof(RWM2DeviceInfo))
        return 0;
    // Looked up by index, so a device can be described before it is opened.
    Device* pDevice = DeviceAt(index);
    if (pDevice == nullptr)
        return 0;
    *pInfo = pDevice->info;
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetDeviceInfoByHandleImp(RWM2DeviceHandle hDevice, RWM2DeviceInfo* pInfo)
{
    LOCKED;
    if (Enter("RWM2GetDeviceInfoByHandleImp") || pInfo == nullptr)
        return 0;
    // Looked up by handle, so only an open device answers.
    Device* pDevice = DeviceOf(hDevice);
    if (pDevice == nullptr)
        return 0;
    *pInfo = pDevice->info;
    return RWM2_OK;
}

TEST_EXPORT int RWM2OpenDeviceImp(int index, RWM2DeviceHandle* phDevice)
{
    LOCKED;
    if (Enter("RWM2OpenDeviceImp") || phDevice == nullptr)
        return 0;
    Device* pDevice = DeviceAt(index);
    if (pDevice == nullptr)
        return 0;
    // Opening an open device again succeeds, counts once more and yields the same handle, as that
    // depends only on the index.
    pDevice->open = true;
    ++pDevice->counts.lOpens;
    *phDevice = kFirstHandle + static_cast<RWM2DeviceHandle>(index);
    return RWM2_OK;
}

TEST_EXPORT int RWM2IsCloseDeviceOKImp(RWM2DeviceHandle hDevice, BYTE* pbCloseOK)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    // Enter comes first in the condition, so a call with a dead handle is still counted when the
    // system is closed.
    if (Enter("RWM2IsCloseDeviceOKImp") || pDevice == nullptr || pbCloseOK == nullptr)
        return 0;
    *pbCloseOK = 1;
    // The same countdown as for the system close, kept separately for each device.
    if (pDevice->refuseClose != 0)
    {
        if (pDevice->refuseClose > 0)
            --pDevice->refuseClose;
        *pbCloseOK = 0;
    }
    return RWM2_OK;
}

TEST_EXPORT int RWM2CloseDeviceImp(RWM2DeviceHandle hDevice)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2CloseDeviceImp") || pDevice == nullptr)
        return 0;
    pDevice->open = false;
    ++pDevice->counts.lCloses;
    return RWM2_OK;
}

TEST_EXPORT int RWM2DriveAudioImp(RWM2DeviceHandle hDevice, RWM2DriveInput* pInput, RWM2DriveOutput* pOutput)
{
    LOCKED;
    // Both records must have the expected sizes and the event count must fit its capacity before
    // anything is read or recorded.
    if (Enter("RWM2DriveAudioImp") || pInput == nullptr || pOutput == nullptr || pInput->dwSize != sizeof(RWM2DriveInput) ||
        pOutput->dwSize != sizeof(RWM2DriveOutput) || pInput->events.dwEventSize != sizeof(RWM2Event) ||
        pInput->events.dwCount > pInput->events.dwCapacity)
        return 0;
    if (hDevice == 0)
        return RWM2_OK; // a drive without a device: nothing to do
    Device* pDevice = DeviceOf(hDevice);
    if (pDevice == nullptr)
        return 0;
    TestReWireDrive& last = pDevice->last;
    // The number of drives adds up; the other fields describe only the latest drive.
    ++last.lDrives;
    last.lPlayPosition = pInput->lPlayPosition;
    last.lFrames = pInput->lFrames;
    last.lMode = pInput->lMode;
    last.lTempo = pInput->lTempo;
    last.lSignatureNumerator = pInput->lSignatureNumerator;
    last.lSignatureDenominator = pInput->lSignatureDenominator;
    last.lLoopStart = pInput->lLoopStart;
    last.lLoopEnd = pInput->lLoopEnd;
    last.lLoopOn = pInput->lLoopOn;
    // The copy is cut to what the record can hold, while lEventCount keeps the full number, so a
    // test can see that events were left out.
    const DWORD count = std::min<DWORD>(pInput->events.dwCount, TEST_REWIRE_MAX_EVENTS);
    last.lEventCount = static_cast<LONG>(pInput->events.dwCount);
    std::memcpy(last.aEvents, pInput->events.pEvents, count * sizeof(RWM2Event));

    // One value per event at its frame offset, silence elsewhere.
    const int channels = std::min(pDevice->info.lChannelCount, static_cast<LONG>(RWM2_MAX_CHANNELS));
    for (int c = 0; c < channels; ++c)
    {
        // A channel the host did not supply is neither written nor reported as rendered.
        if (!HasBit(pInput->adwSuppliedMask, c) || pInput->apBuffers[c] == nullptr)
            continue;
        float* pBuffer = pInput->apBuffers[c];
        // Cleared first, so nothing from an earlier drive remains between the events.
        std::memset(pBuffer, 0, static_cast<size_t>(pInput->lFrames) * sizeof(float));
        for (DWORD i = 0; i < pInput->events.dwCount; ++i)
        {
            const RWM2Event& event = pInput->events.pEvents[i];
            // Events outside the block are ignored. The target is not looked at, so an event
            // sounds on every supplied channel, and of two at the same offset the later one wins.
            if (event.wKind == RWM2_EVENT_MIDI && event.midi.lFrameOffset >= 0 && event.midi.lFrameOffset < pInput->lFrames)
                pBuffer[event.midi.lFrameOffset] = ValueOf(event, c);
        }
        // A withheld channel has its buffer filled but is not reported, which lets a test see
        // whether the host respects the mask. The withholding mask covers channels 0 to 31 only.
        if (c >= 32 || !((pDevice->unrendered >> c) & 1u))
            pOutput->adwRenderedMask[c / 32] |= 1u << (c % 32);
    }

    // The queued requests come back, as many as fit.
    DWORD out = 0;
    // Oldest first, and what does not fit waits for the next drive: five requests with room for
    // three come back as three and then two.
    while (!pDevice->requests.empty() && out < pOutput->events.dwCapacity && pOutput->events.pEvents != nullptr)
    {
        pOutput->events.pEvents[out++] = pDevice->requests.front();
        pDevice->requests.erase(pDevice->requests.begin());
    }
    pOutput->events.dwCount = out;
    return RWM2_OK;
}

TEST_EXPORT int RWM2IdleImp()
{
    LOCKED;
    if (Enter("RWM2IdleImp"))
        return 0;
    ++g_idleCalls;
    return RWM2_OK;
}

TEST_EXPORT int RWM2LaunchPanelAppImp(RWM2DeviceHandle hDevice)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2LaunchPanelAppImp") || pDevice == nullptr)
        return 0;
    ++pDevice->counts.lLaunches;
    // No program is started; the panel exists only as this flag. A launch also cancels an earlier
    // request to quit.
    pDevice->panelRunning = true;
    pDevice->quitAsked = false;
    return RWM2_OK;
}

TEST_EXPORT int RWM2IsPanelAppLaunchedImp(RWM2DeviceHandle hDevice, BYTE* pbLaunched)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2IsPanelAppLaunchedImp") || pDevice == nullptr || pbLaunched == nullptr)
        return 0;
    // The countdown moves only after a quit request. With queriesToQuit at 2, two queries still
    // say running and the third says gone, which leaves the counter at -1.
    if (pDevice->panelRunning && pDevice->quitAsked && pDevice->queriesToQuit >= 0 && pDevice->queriesToQuit-- == 0)
        pDevice->panelRunning = false;
    *pbLaunched = pDevice->panelRunning ? 1 : 0;
    return RWM2_OK;
}

TEST_EXPORT int RWM2QuitPanelAppImp(RWM2DeviceHandle hDevice)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2QuitPanelAppImp") || pDevice == nullptr)
        return 0;
    ++pDevice->counts.lQuits;
    // Only notes the request. The panel ends later, through the queries above.
    pDevice->quitAsked = true;
    return RWM2_OK;
}

TEST_EXPORT int RWM2SetAudioInfoImp(RWM2AudioFormat* pFormat)
{
    LOCKED;
    if (Enter("RWM2SetAudioInfoImp") || pFormat == nullptr || pFormat->dwSize != sizeof(RWM2AudioFormat))
        return 0;
    ++g_setAudioInfo;
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetEventInfoImp(RWM2DeviceHandle hDevice, RWM2EventInfo* pInfo)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2GetEventInfoImp") || pDevice == nullptr || pInfo == nullptr || pInfo->dwSize != sizeof(RWM2EventInfo))
        return 0;
    // Only the first word is written; anything beyond it stays as the caller left it.
    pInfo->adwUsedBusMask[0] = pDevice->busMask;
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetEventBusInfoImp(RWM2DeviceHandle hDevice, int bus, RWM2EventBusInfo* pInfo)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    // The range check keeps the shift by the bus number valid. An unused bus in range succeeds
    // with an empty channel mask.
    if (Enter("RWM2GetEventBusInfoImp") || pDevice == nullptr || pInfo == nullptr || pInfo->dwSize != sizeof(RWM2EventBusInfo) ||
        bus < 0 || bus >= 32)
        return 0;
    pInfo->adwUsedChannelMask[0] = ChannelsOfBus(*pDevice, bus);
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetEventChannelInfoImp(RWM2DeviceHandle hDevice, RWM2EventTarget target, RWM2EventChannelInfo* pInfo)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    // Fails for a channel that the bus does not use, so only channels from the mask above can be
    // described.
    if (Enter("RWM2GetEventChannelInfoImp") || pDevice == nullptr || pInfo == nullptr ||
        pInfo->dwSize != sizeof(RWM2EventChannelInfo) || target.wBus >= 32 ||
        !((ChannelsOfBus(*pDevice, target.wBus) >> target.wChannel) & 1u))
        return 0;
    std::snprintf(pInfo->szName, sizeof(pInfo->szName), "%s", ChannelName(*pDevice, target.wBus, target.wChannel));
    pInfo->adwControllerMask[0] = (1u << 7) | (1u << 10);
    if (target.wChannel == 0)
    {
        // Notes 36, 38 and 40 fall into word 1 as bits 4, 6 and 8, which is 0x150. Only channel 0
        // lists notes.
        pInfo->adwNoteMask[1] = (1u << (36 - 32)) | (1u << (38 - 32)) | (1u << (40 - 32));
    }
    return RWM2_OK;
}

TEST_EXPORT int RWM2GetNoteInfoImp(RWM2DeviceHandle hDevice, RWM2EventTarget target, int note, RWM2NoteInfo* pInfo)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2GetNoteInfoImp") || pDevice == nullptr || pInfo == nullptr || pInfo->dwSize != sizeof(RWM2NoteInfo) ||
        target.wChannel != 0)
        return 0;
    // Lets a test see how often the host asks for note details.
    ++pDevice->counts.lNoteInfo;
    // Note 40 gets kind 1 and an empty name, 36 and 38 are named, and any other note succeeds with
    // an empty name.
    pInfo->bKind = note == 40 ? 1 : RWM2_NOTE_NAMED;
    std::snprintf(pInfo->szName, sizeof(pInfo->szName), "%s", note == 36 ? "Kick" : note == 38 ? "Snare" : "");
    return RWM2_OK;
}

#ifndef TEST_REWIRE_OMIT_ENTRY
// The one entry point that a build can leave out, so binding there stops on a missing name. It
// succeeds without filling the record.
TEST_EXPORT int RWM2GetControllerInfoImp(RWM2DeviceHandle hDevice, RWM2EventTarget, int, RWM2ControllerInfo* pInfo)
{
    LOCKED;
    Device* pDevice = DeviceOf(hDevice);
    if (Enter("RWM2GetControllerInfoImp") || pDevice == nullptr || pInfo == nullptr)
        return 0;
    return RWM2_OK;
}
#endif

// The entry points have the interface's types.
#define TEST_REWIRE_CHECK_TYPE(name) static_assert(std::is_same_v<decltype(&name), name##Fn>, #name);
#ifndef TEST_REWIRE_OMIT_ENTRY
// Goes through the interface's own list of names, so the check is left out of the build that lacks
// one of them.
RWM2_ENTRY_POINTS(TEST_REWIRE_CHECK_TYPE)
#endif

// The test's own exports.

TEST_EXPORT void TestReWireReset()
{
    LOCKED;
    // Emptied first, because MakeDevices does nothing while the list has entries. This also drops
    // steering, records and counts kept in the devices.
    g_devices.clear();
    MakeDevices();
    g_open = false;
    g_refuseSystemClose = 0;
    g_callsAfterClose = 0;
    g_idleCalls = 0;
    g_setAudioInfo = 0;
    g_failCall.clear();
}

TEST_EXPORT LONG TestReWireCallsAfterClose()
{
    LOCKED;
    return g_callsAfterClose;
}

TEST_EXPORT BOOL TestReWireIsOpen()
{
    LOCKED;
    return g_open ? TRUE : FALSE;
}

TEST_EXPORT void TestReWireQueueRequest(int device, int kind, LONG value1, LONG value2, BYTE flag)
{
    LOCKED;
    // An index without a device is ignored silently, here and in the other steering calls.
    if (Device* pDevice = DeviceAt(device))
    {
        // Zeroed, so the fields not set here are the same in each request.
        RWM2Event request{};
        request.wKind = static_cast<WORD>(kind);
        request.request.lValue1 = value1;
        request.request.lValue2 = value2;
        request.request.bFlag = flag;
        pDevice->requests.push_back(request);
    }
}

TEST_EXPORT void TestReWireSetEventBuses(int device, DWORD busMask)
{
    LOCKED;
    if (Device* pDevice = DeviceAt(device))
        pDevice->busMask = busMask;
}

TEST_EXPORT void TestReWireRefuseSystemClose(int times)
{
    LOCKED;
    g_refuseSystemClose = times;
}

TEST_EXPORT void TestReWireRefuseDeviceClose(int device, int times)
{
    LOCKED;
    if (Device* pDevice = DeviceAt(device))
        pDevice->refuseClose = times;
}

TEST_EXPORT void TestReWireSetPanelRunning(int device, BOOL running, int queriesToQuit)
{
    LOCKED;
    if (Device* pDevice = DeviceAt(device))
    {
        pDevice->panelRunning = running != FALSE;
        // Cleared so that the countdown begins only with a quit request made after this call.
        pDevice->quitAsked = false;
        pDevice->queriesToQuit = queriesToQuit;
    }
}

TEST_EXPORT void TestReWireSetUnrendered(int device, DWORD channelMask)
{
    LOCKED;
    if (Device* pDevice = DeviceAt(device))
        pDevice->unrendered = channelMask;
}

TEST_EXPORT void TestReWireFailCall(const char* pszName)
{
    LOCKED;
    // Holds one name at a time, so a new one replaces the last, and null or an empty text lets the
    // calls succeed again.
    g_failCall = pszName != nullptr ? pszName : "";
}

TEST_EXPORT void TestReWireGetLastDrive(int device, TestReWireDrive* pDrive)
{
    LOCKED;
    // Without such a device the caller's record is left untouched.
    if (Device* pDevice = DeviceAt(device))
        *pDrive = pDevice->last;
}

TEST_EXPORT void TestReWireGetCounts(int device, TestReWireCounts* pCounts)
{
    LOCKED;
    if (Device* pDevice = DeviceAt(device))
    {
        *pCounts = pDevice->counts;
        // The audio format belongs to the whole system, so every device reports the same count.
        pCounts->lSetAudioInfo = g_setAudioInfo;
        // Worked out from the device's place in the list, the same value the open call gave; zero
        // while the device is closed.
        pCounts->lHandle = pDevice->open ? kFirstHandle + static_cast<RWM2DeviceHandle>(pDevice - g_devices.data()) : 0;
    }
}

TEST_EXPORT LONG TestReWireGetIdleCalls()
{
    LOCKED;
    // The total since the last reset; closing the system does not clear it.
    return g_idleCalls;
}
