// The tests' own LV2 plug-in: a mono gain whose gain a change of its control hands to the worker,
// which answers it back, so that the level changes only once the worker has run; it keeps the gain
// in force as its own state and reports a fixed latency. Three more controls (a toggle, an
// enumeration, a logarithmic frequency) only show the kinds of control; the sound ignores them.
// Beside it a plug-in that plays each block backwards and cannot work in place, and an instrument
// with an audio input.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdlib>
#include <cstring>

namespace
{
const char kUri[] = "urn:morvane-test:lv2:gain";
const char kGainKey[] = "urn:morvane-test:lv2:gain#applied";
constexpr float kLatency = 64.0f;

enum Port : uint32_t
{
    kGainPort = 0,
    kLatencyPort = 1,
    kInPort = 2,
    kOutPort = 3,
};

struct TestGain
{
    const float* gain = nullptr;
    float* latency = nullptr;
    const float* in = nullptr;
    float* out = nullptr;
    float requested = 1.0f;  // the control value last handed to the worker
    float applied = 1.0f;    // the value the worker answered
    LV2_Worker_Schedule* schedule = nullptr;
    LV2_URID_Map* map = nullptr;
    LV2_URID gainKey = 0;
    LV2_URID floatType = 0;
};

LV2_Handle Instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features)
{
    auto* self = new TestGain();
    for (int i = 0; features[i] != nullptr; ++i)
    {
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
            self->schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            self->map = static_cast<LV2_URID_Map*>(features[i]->data);
    }
    if (self->schedule == nullptr || self->map == nullptr)
    {
        delete self;
        return nullptr;
    }
    self->gainKey = self->map->map(self->map->handle, kGainKey);
    self->floatType = self->map->map(self->map->handle, LV2_ATOM__Float);
    return self;
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data)
{
    auto* self = static_cast<TestGain*>(instance);
    switch (port)
    {
    case kGainPort: self->gain = static_cast<const float*>(data); break;
    case kLatencyPort: self->latency = static_cast<float*>(data); break;
    case kInPort: self->in = static_cast<const float*>(data); break;
    case kOutPort: self->out = static_cast<float*>(data); break;
    default: break;
    }
}

void Run(LV2_Handle instance, uint32_t frames)
{
    auto* self = static_cast<TestGain*>(instance);
    if (*self->gain != self->requested)
    {
        const float value = *self->gain;
        if (self->schedule->schedule_work(self->schedule->handle, sizeof(float), &value) == LV2_WORKER_SUCCESS)
            self->requested = value;
    }
    for (uint32_t i = 0; i < frames; ++i)
        self->out[i] = self->in[i] * self->applied;
    *self->latency = kLatency;
}

void Cleanup(LV2_Handle instance)
{
    delete static_cast<TestGain*>(instance);
}

LV2_Worker_Status Work(LV2_Handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    return respond(handle, size, data);
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* data)
{
    if (size == sizeof(float))
        std::memcpy(&static_cast<TestGain*>(instance)->applied, data, sizeof(float));
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status Save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    auto* self = static_cast<TestGain*>(instance);
    return store(handle, self->gainKey, &self->applied, sizeof(float), self->floatType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*)
{
    auto* self = static_cast<TestGain*>(instance);
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, self->gainKey, &size, &type, &flags);
    if (value == nullptr || size != sizeof(float) || type != self->floatType)
        return LV2_STATE_ERR_NO_PROPERTY;
    std::memcpy(&self->applied, value, sizeof(float));
    return LV2_STATE_SUCCESS;
}

const void* ExtensionData(const char* uri)
{
    static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
    static const LV2_State_Interface state = {Save, Restore};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kUri, Instantiate, ConnectPort, nullptr, Run, nullptr, Cleanup, ExtensionData};

// The reverse: each block's samples backwards. Written over its own input it would read samples
// it had already replaced.
struct TestReverse
{
    const float* in = nullptr;
    float* out = nullptr;
};

LV2_Handle InstantiateReverse(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new TestReverse();
}

void ConnectReverse(LV2_Handle instance, uint32_t port, void* data)
{
    auto* self = static_cast<TestReverse*>(instance);
    if (port == 0)
        self->in = static_cast<const float*>(data);
    else if (port == 1)
        self->out = static_cast<float*>(data);
}

void RunReverse(LV2_Handle instance, uint32_t frames)
{
    auto* self = static_cast<TestReverse*>(instance);
    for (uint32_t i = 0; i < frames; ++i)
        self->out[i] = self->in[frames - 1 - i];
}

void CleanupReverse(LV2_Handle instance)
{
    delete static_cast<TestReverse*>(instance);
}

const void* NoExtensionData(const char*)
{
    return nullptr;
}

const LV2_Descriptor kReverseDescriptor = {"urn:morvane-test:lv2:reverse", InstantiateReverse, ConnectReverse, nullptr, RunReverse,
                                           nullptr, CleanupReverse, NoExtensionData};

// The carrier: an instrument that plays its audio input plus a quarter (its MIDI input ignored).
// Fed what it played before, it would climb block by block.
void ConnectCarrier(LV2_Handle instance, uint32_t port, void* data)
{
    ConnectReverse(instance, port - 1, data);
}

void RunCarrier(LV2_Handle instance, uint32_t frames)
{
    auto* self = static_cast<TestReverse*>(instance);
    for (uint32_t i = 0; i < frames; ++i)
        self->out[i] = self->in[i] + 0.25f;
}

const LV2_Descriptor kCarrierDescriptor = {"urn:morvane-test:lv2:carrier", InstantiateReverse, ConnectCarrier, nullptr, RunCarrier,
                                           nullptr, CleanupReverse, NoExtensionData};
} // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    switch (index)
    {
    case 0: return &kDescriptor;
    case 1: return &kReverseDescriptor;
    case 2: return &kCarrierDescriptor;
    default: return nullptr;
    }
}
