/*
 * Builds one running LV2 plug-in through lilv and owns the memory its ports point at. Create works
 * in a fixed order: URIDs, options and features, instantiation, port buffers and connections,
 * extensions and worker, then activation. A block fills the MIDI sequence with BeginMidi and
 * AddMidi before the run. SaveState and RestoreState give the plug-in callbacks that reach their
 * item list through m_pSaving and m_pRestoring, set just for the length of the call. The plug-in
 * keeps pointers into this object, so its buffers must stay where they are once connected.
 */
#include "CLv2Instance.h"

#include "CLv2World.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

// If Instantiate fails, the half-built object is destroyed here, which works because the
// destructor tests m_pInstance before it touches lilv.
std::unique_ptr<CLv2Instance> CLv2Instance::Create(const Lv2PlugInInfo& info, double rate)
{
    std::unique_ptr<CLv2Instance> instance(new CLv2Instance(info, rate));
    if (!instance->Instantiate())
        return nullptr;
    return instance;
}

CLv2Instance::CLv2Instance(const Lv2PlugInInfo& info, double rate) : m_info(info), m_rate(rate)
{
}

CLv2Instance::~CLv2Instance()
{
    // The worker was started with the plug-in's handle, so it stops before that handle is
    // deactivated and freed. The null test covers a failed instantiation, where InstanceMade was
    // not called and InstanceGone must not be either.
    m_worker.Stop();
    if (m_pInstance != nullptr)
    {
        lilv_instance_deactivate(m_pInstance);
        lilv_instance_free(m_pInstance);
        CLv2World::Instance().InstanceGone();
    }
}

// Log messages are thrown away; 0 says that no characters were printed.
int CLv2Instance::LogPrintf(LV2_Log_Handle, LV2_URID, const char*, ...)
{
    return 0;
}

int CLv2Instance::LogVPrintf(LV2_Log_Handle, LV2_URID, const char*, va_list)
{
    return 0;
}

bool CLv2Instance::Instantiate()
{
    CLv2World& world = CLv2World::Instance();
    CLv2UridMap& urids = world.Urids();
    m_uridSequence = urids.Map(LV2_ATOM__Sequence);
    m_uridChunk = urids.Map(LV2_ATOM__Chunk);
    m_uridMidi = urids.Map(LV2_MIDI__MidiEvent);
    const LV2_URID uridInt = urids.Map(LV2_ATOM__Int);
    const LV2_URID uridFloat = urids.Map(LV2_ATOM__Float);

    // The options hold addresses of members, not values, so the members have to be set before
    // instantiation and live as long as the plug-in.
    m_optionRate = static_cast<float>(m_rate);
    m_options[0] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_PARAMETERS__sampleRate), sizeof(float), uridFloat, &m_optionRate};
    m_options[1] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), uridInt, &m_optionMin};
    m_options[2] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), uridInt, &m_optionMax};
    m_options[3] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), uridInt,
                    &m_optionNominal};
    m_options[4] = {LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), uridInt,
                    &m_optionSequence};
    // A zeroed entry ends the options array, as the null pointer below ends the feature list; the
    // plug-in finds the ends by them.
    m_options[5] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    m_log.handle = this;
    m_log.printf = &CLv2Instance::LogPrintf;
    m_log.vprintf = &CLv2Instance::LogVPrintf;

    m_features[0] = {LV2_URID__map, urids.MapFeatureData()};
    m_features[1] = {LV2_URID__unmap, urids.UnmapFeatureData()};
    m_features[2] = {LV2_OPTIONS__options, m_options};
    m_features[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    m_features[4] = {LV2_WORKER__schedule, m_worker.Feature()};
    m_features[5] = {LV2_LOG__log, &m_log};
    m_features[6] = {LV2_CORE__isLive, nullptr};
    for (int i = 0; i < 7; ++i)
        m_featureList[i] = &m_features[i];
    m_featureList[7] = nullptr;

    {
        std::lock_guard<std::mutex> lock(world.Lock());
        m_pInstance = lilv_plugin_instantiate(m_info.plugin, m_rate, m_featureList);
    }
    if (m_pInstance == nullptr)
        return false;
    world.InstanceMade();

    const size_t count = m_info.ports.size();
    m_audio.resize(count);
    // Control ports are connected to addresses inside m_controls, so it gets its full size here,
    // once; growing it later would leave the plug-in with dangling pointers.
    m_controls.assign(count, 0.0f);
    m_atoms.resize(count);
    m_atomBytes.assign(count, 0);
    // The inputs' buffers first, so that an output may share its channel's input buffer.
    for (int k : m_info.audioIns)
        m_audio[static_cast<size_t>(k)] = NewAudioBuffer();
    for (size_t i = 0; i < count; ++i)
    {
        const Lv2PortInfo& port = m_info.ports[i];
        void* location = nullptr;
        switch (port.kind)
        {
        case Lv2PortKind::AudioIn:
            location = m_audio[i].get();
            break;
        case Lv2PortKind::AudioOut:
            // An output writes over the input of its channel where the plug-in allows it: a block
            // then moves half the samples through the cache.
            if (const float* shared = InPlaceInput(i))
            {
                location = const_cast<float*>(shared);
                break;
            }
            [[fallthrough]];
        case Lv2PortKind::CvIn:
        case Lv2PortKind::CvOut:
            m_audio[i] = NewAudioBuffer();
            location = m_audio[i].get();
            break;
        case Lv2PortKind::ControlIn:
        case Lv2PortKind::ControlOut:
            m_controls[i] = port.kind == Lv2PortKind::ControlIn ? port.defaultValue : 0.0f;
            location = &m_controls[i];
            break;
        case Lv2PortKind::AtomIn:
        case Lv2PortKind::AtomOut:
            // The port's own wish can raise the size but not lower it: a request for 8192 bytes
            // still gets 65536, one for 131072 gets 131072.
            m_atomBytes[i] = std::max<uint32_t>(kAtomBytes, port.atomSize);
            m_atoms[i].reset(new uint8_t[m_atomBytes[i]]());
            location = m_atoms[i].get();
            break;
        }
        lilv_instance_connect_port(m_pInstance, port.index, location);
    }
    for (int k : m_info.audioIns)
        m_audioIns.push_back(m_audio[static_cast<size_t>(k)].get());
    for (size_t k = 0; k < m_info.audioOuts.size(); ++k)
    {
        float* own = m_audio[static_cast<size_t>(m_info.audioOuts[k])].get();
        // An empty slot means that InPlaceInput gave this output the input at the same position k,
        // so the output is read from that buffer.
        m_audioOuts.push_back(own != nullptr ? own : m_audioIns[k]);
    }
    // Every atom input starts as an empty sequence; the blocks reset only the atom ports a run
    // may have changed.
    for (size_t i = 0; i < count; ++i)
        if (m_info.ports[i].kind == Lv2PortKind::AtomIn)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m_atoms[i].get());
            seq->atom.type = m_uridSequence;
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
            if (static_cast<int>(i) != m_info.midiIn)
                m_otherAtomIns.push_back(i);
        }
        else if (m_info.ports[i].kind == Lv2PortKind::AtomOut)
            m_atomOuts.push_back(i);

    m_pState = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(m_pInstance, LV2_STATE__interface));
    const auto* worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(m_pInstance, LV2_WORKER__interface));
    m_worker.Start(lilv_instance_get_handle(m_pInstance), worker);
    m_pRun = lilv_instance_get_descriptor(m_pInstance)->run;
    m_handle = lilv_instance_get_handle(m_pInstance);
    // Decided once, so that Run can skip BeforeRun for a plug-in without atom outputs, extra atom
    // inputs or worker responses. The port lists have to be filled and the worker started by now.
    m_bRunChores = !m_atomOuts.empty() || !m_otherAtomIns.empty() || m_worker.AnswersResponses();
    m_bEndRun = m_worker.HasEndRun();
    lilv_instance_activate(m_pInstance);
    return true;
}

// The buffer starts as silence and holds 4096 floats, 16384 bytes. Memory from the aligned new has
// to go back through the aligned delete, which is why the pointer carries AlignedDelete.
std::unique_ptr<float[], CLv2Instance::AlignedDelete> CLv2Instance::NewAudioBuffer()
{
    return std::unique_ptr<float[], AlignedDelete>(new (std::align_val_t{kAudioAlign}) float[kMaxBlock]());
}

const float* CLv2Instance::InPlaceInput(size_t port) const
{
    // Only an effect's inputs are written before every run: an instrument's audio inputs (a
    // vocoder's, say) stay silent and must not hold what it played.
    if (m_info.inPlaceBroken || m_info.kind != Lv2PlugInKind::Effect)
        return nullptr;
    // Outputs pair with inputs by position, not by port number. With audioIns {2, 3} and audioOuts
    // {4, 5}, port 5 has k = 1 and shares port 3's buffer; with a single input, k = 1 is out of
    // range and the output gets its own buffer.
    const auto out = std::find(m_info.audioOuts.begin(), m_info.audioOuts.end(), static_cast<int>(port));
    const size_t k = static_cast<size_t>(out - m_info.audioOuts.begin());
    if (out == m_info.audioOuts.end() || k >= m_info.audioIns.size())
        return nullptr;
    return m_audio[static_cast<size_t>(m_info.audioIns[k])].get();
}

// Sets the sequence back to its bare header, which drops the last block's events; without this
// call the plug-in would see them again in the next run.
void CLv2Instance::BeginMidi()
{
    if (m_info.midiIn < 0)
        return;
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m_atoms[static_cast<size_t>(m_info.midiIn)].get());
    seq->atom.type = m_uridSequence;
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
}

// frame counts from the start of the block. Events are appended as they come and not sorted, so
// the caller has to add them in time order. Messages above 8 bytes are refused.
bool CLv2Instance::AddMidi(uint32_t frame, const uint8_t* message, uint32_t size)
{
    if (m_info.midiIn < 0)
        return false;
    const size_t port = static_cast<size_t>(m_info.midiIn);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m_atoms[port].get());
    struct
    {
        LV2_Atom_Event event;
        uint8_t data[8];
    } e{};
    if (size > sizeof(e.data))
        return false;
    e.event.time.frames = frame;
    e.event.body.size = size;
    e.event.body.type = m_uridMidi;
    std::memcpy(e.data, message, size);
    // The capacity counts the bytes after the atom header: 65536 - 8 = 65528 for a buffer of the
    // smallest size.
    return lv2_atom_sequence_append_event(seq, m_atomBytes[port] - sizeof(LV2_Atom), &e.event) != nullptr;
}

void CLv2Instance::BeforeRun()
{
    // An output's capacity for the plug-in to write into; an input the plug-in may not keep.
    for (size_t i : m_atomOuts)
    {
        // The plug-in replaces this size with that of what it wrote, so the capacity has to be set
        // again before the next run.
        auto* atom = reinterpret_cast<LV2_Atom*>(m_atoms[i].get());
        atom->size = m_atomBytes[i] - sizeof(LV2_Atom);
        atom->type = m_uridChunk;
    }
    for (size_t i : m_otherAtomIns)
        reinterpret_cast<LV2_Atom_Sequence*>(m_atoms[i].get())->atom.size = sizeof(LV2_Atom_Sequence_Body);
    m_worker.DeliverResponses();
}

void CLv2Instance::RunPlugInOnly(uint32_t frames)
{
    lilv_instance_run(m_pInstance, frames);
}

// Keys and types are kept as URI text because URIDs are numbers handed out at run time and may
// differ in another session. The bytes are copied, as the plug-in's pointer need not outlive the
// call. Values not marked POD are refused, since a plain byte copy would not carry them.
LV2_State_Status CLv2Instance::StoreCallback(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                             uint32_t flags)
{
    CLv2Instance* self = static_cast<CLv2Instance*>(handle);
    CLv2UridMap& urids = CLv2World::Instance().Urids();
    const char* keyUri = urids.Unmap(key);
    const char* typeUri = urids.Unmap(type);
    if (keyUri == nullptr || typeUri == nullptr || self->m_pSaving == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    if (!(flags & LV2_STATE_IS_POD))
        return LV2_STATE_ERR_BAD_FLAGS;
    Lv2StateItem item;
    item.key = keyUri;
    item.type = typeUri;
    item.flags = flags;
    item.value.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    self->m_pSaving->push_back(std::move(item));
    return LV2_STATE_SUCCESS;
}

// The first item with the key wins. The returned pointer leads into the item list itself, so it is
// good only while that list stands unchanged.
const void* CLv2Instance::RetrieveCallback(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    CLv2Instance* self = static_cast<CLv2Instance*>(handle);
    CLv2UridMap& urids = CLv2World::Instance().Urids();
    const char* keyUri = urids.Unmap(key);
    if (keyUri == nullptr || self->m_pRestoring == nullptr)
        return nullptr;
    for (const Lv2StateItem& item : *self->m_pRestoring)
    {
        if (item.key != keyUri)
            continue;
        if (size != nullptr)
            *size = item.value.size();
        if (type != nullptr)
            *type = urids.Map(item.type.c_str());
        if (flags != nullptr)
            *flags = item.flags;
        return item.value.data();
    }
    return nullptr;
}

// FALSE can mean that there is no save function or that the plug-in's save failed; in the second
// case items may already hold part of the state.
bool CLv2Instance::SaveState(std::vector<Lv2StateItem>* items)
{
    if (m_pState == nullptr || m_pState->save == nullptr)
        return false;
    m_pSaving = items;
    const LV2_State_Status status =
        m_pState->save(lilv_instance_get_handle(m_pInstance), &CLv2Instance::StoreCallback, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                       m_featureList);
    m_pSaving = nullptr;
    return status == LV2_STATE_SUCCESS;
}

bool CLv2Instance::RestoreState(const std::vector<Lv2StateItem>& items)
{
    if (m_pState == nullptr || m_pState->restore == nullptr)
        return false;
    // The plug-in pulls its values through RetrieveCallback while restore runs. The pointer is
    // cleared afterwards, so a later retrieve gets null and not a list that may be gone.
    m_pRestoring = &items;
    const LV2_State_Status status = m_pState->restore(lilv_instance_get_handle(m_pInstance), &CLv2Instance::RetrieveCallback, this,
                                                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, m_featureList);
    m_pRestoring = nullptr;
    return status == LV2_STATE_SUCCESS;
}
