/*
 * Turns the frame's interleaved stereo samples and events into blocks for the LV2 instance and
 * back. Process sends plain stereo effects down the short path of ProcessStereo and the rest to
 * ProcessAny, which also handles MIDI, deferred silence and long samples. Both bring changed
 * parameters to the control ports, run the plug-in, join its outputs and publish its control
 * outputs. Connect caches pointers into the instance, so it has to follow when the instance is
 * replaced. A stop, start or flush sets m_bAllNotesOff, and the next CollectEvents sends the
 * note-offs.
 */
#include "CLv2Processor.h"

#include "CLv2StateImage.h"
#include "CMediaParams.h"
#include "OrbiOutputs.h"
#include "SseKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// A WAVE_FORMAT_EXTENSIBLE format is refused even when it describes the same samples, because its
// tag differs. The sample arithmetic in the process methods relies on two interleaved channels.
bool FloatStereo(const WAVEFORMATEX* pwfx)
{
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->wBitsPerSample == 32 && pwfx->nChannels == 2;
}

float* RecordData(OrbiBuffer& record)
{
    BYTE* p = nullptr;
    if (record.sample == nullptr || FAILED(record.sample->GetPointer(&p)) || p == nullptr)
        return nullptr;
    return reinterpret_cast<float*>(p + record.byteOffset);
}
} // namespace

CLv2Processor::CLv2Processor(const Lv2PlugInInfo& info)
    : m_info(info), m_controlOuts(new std::atomic<float>[std::max<size_t>(1, info.controlOuts.size())])
{
    for (size_t i = 0; i < std::max<size_t>(1, info.controlOuts.size()); ++i)
        m_controlOuts[i].store(0.0f);
}

CLv2Processor::~CLv2Processor() = default;

// The old instance is replaced only once the new one exists. Connect must follow at once, as the
// cached pointers still lead into the old instance's buffers.
HRESULT CLv2Processor::MakeInstance(double rate)
{
    std::unique_ptr<CLv2Instance> instance = CLv2Instance::Create(m_info, rate);
    if (instance == nullptr)
        return E_FAIL;
    m_pInstance = std::move(instance);
    Connect();
    return S_OK;
}

void CLv2Processor::Connect()
{
    // NaN equals nothing: the next block sets every port.
    m_lastParams.assign(m_info.controlIns.size(), std::numeric_limits<float>::quiet_NaN());
    m_bControlsStale = true;
    // The buffers a block moves the frame's samples through, fixed for the instance's life.
    const bool instrument = m_info.kind == Lv2PlugInKind::Instrument;
    const size_t nIn = instrument ? 0 : m_info.audioIns.size();
    m_bMidi = m_info.midiIn >= 0;
    m_kernels = Lv2WidestStereoKernels();
    m_pInLeft = nIn > 0 ? m_pInstance->AudioIn(0) : nullptr;
    m_pInRight = nIn > 1 ? m_pInstance->AudioIn(1) : nullptr;
    m_pOutLeft = m_pInstance->AudioOut(0);
    // A mono plug-in's single output stands in for both sides, so the join writes it left and
    // right. The line above needs at least one audio output.
    m_pOutRight = m_info.audioOuts.size() > 1 ? m_pInstance->AudioOut(1) : m_pOutLeft;
    // True for an effect with two or more audio inputs and no MIDI input, which has no events to
    // collect. It is set only when an instance exists, which is why ProcessStereo does not test
    // m_pInstance.
    m_bStereoBlocks = !instrument && !m_bMidi && m_pInRight != nullptr;
    m_controlOutPorts.clear();
    for (int port : m_info.controlOuts)
        m_controlOutPorts.push_back(&m_pInstance->Control(static_cast<size_t>(port)));
}

HRESULT CLv2Processor::IsValidInputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLv2Processor::IsValidOutputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The rates have to match because nothing here resamples.
HRESULT CLv2Processor::IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut)
{
    return FloatStereo(pIn) && FloatStereo(pOut) && pIn->nSamplesPerSec == pOut->nSamplesPerSec ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLv2Processor::SuggestOutputFormat(WAVEFORMATEX* pwfx)
{
    if (pwfx != nullptr)
        pwfx->nChannels = 2;
    return S_OK;
}

// S_FALSE is the answer for an event with an end time that is not being flushed. A flush can drop
// notes whose note-on has already gone out, so it also asks for the sounding keys to be released.
HRESULT CLv2Processor::ReleaseEvent(OrbiEvent* pEvent, BOOL flush)
{
    if (flush)
        m_bAllNotesOff.store(true);
    return pEvent->endTime < 0 || flush ? S_OK : S_FALSE;
}

HRESULT CLv2Processor::OnStop()
{
    m_bAllNotesOff.store(true);
    return S_OK;
}

HRESULT CLv2Processor::OnStart(LONGLONG startSamples)
{
    m_runningPosition = startSamples;
    m_bAllNotesOff.store(true);
    return S_OK;
}

// State is saved from the old instance before the new one is made, and restored after Connect. If
// the new one cannot be made, the old one stays at its old rate. Control values need no saving:
// Connect marks them stale and the next block sets them from the parameters.
HRESULT CLv2Processor::UpdateSampleRate()
{
    const DWORD rate = m_wfxOut.nSamplesPerSec != 0 ? m_wfxOut.nSamplesPerSec : m_wfxIn.nSamplesPerSec;
    if (rate == 0 || (m_pInstance != nullptr && m_pInstance->GetRate() == rate))
        return S_OK;
    std::vector<Lv2StateItem> state;
    const bool bState = m_pInstance != nullptr && m_pInstance->SaveState(&state);
    std::unique_ptr<CLv2Instance> instance = CLv2Instance::Create(m_info, rate);
    if (instance == nullptr)
        return E_FAIL;
    m_pInstance = std::move(instance);
    Connect();
    if (bState)
        m_pInstance->RestoreState(state);
    return S_OK;
}

// From parameter to port units. An enumeration's parameter is an index: with the points 0, 10 and
// 20, a value of 1.6 rounds to index 2 and gives 20, and a value of 7 is held to index 2 as well.
float CLv2Processor::PortValueOf(size_t param, float value) const
{
    const Lv2PortInfo& port = m_info.ports[static_cast<size_t>(m_info.controlIns[param])];
    if (port.enumeration)
    {
        const long i = std::clamp(std::lround(value), 0L, static_cast<long>(port.scalePoints.size()) - 1);
        return port.scalePoints[static_cast<size_t>(i)].first;
    }
    if (port.toggled)
        return value >= 0.5f ? 1.0f : 0.0f;
    if (port.integer)
        return std::round(value);
    return value;
}

// The way back, where an enumeration gives the index of the nearest scale point. With 0, 10 and
// 20, a port value of 14 is 4 away from 10 and 6 from 20, so the result is 1; at equal distance
// the earlier point wins.
float CLv2Processor::ParamValueOf(size_t param, float portValue) const
{
    const Lv2PortInfo& port = m_info.ports[static_cast<size_t>(m_info.controlIns[param])];
    if (!port.enumeration)
        return portValue;
    size_t nearest = 0;
    for (size_t i = 1; i < port.scalePoints.size(); ++i)
        if (std::fabs(port.scalePoints[i].first - portValue) < std::fabs(port.scalePoints[nearest].first - portValue))
            nearest = i;
    return static_cast<float>(nearest);
}

// Reads the published copy and not the port itself, so it takes no lock against a running block.
float CLv2Processor::ReadControlOutput(size_t k) const
{
    return k < m_info.controlOuts.size() ? m_controlOuts[k].load(std::memory_order_relaxed) : 0.0f;
}

void CLv2Processor::ApplyControls()
{
    // The mark is cleared before the values are read, so that this call cannot wipe out a change
    // made during the loop.
    if (m_pParams != nullptr)
        m_pParams->TestAndClearChanged();
    m_bControlsStale = false;
    // The table maps each parameter onto itself (its internal range is its range), so the
    // envelope's value is the parameter's; only a changed value is converted to the port's.
    for (size_t k = 0; k < m_info.controlIns.size(); ++k)
    {
        CParamEnvelope* env = m_pParams != nullptr ? m_pParams->GetEnvelope(static_cast<DWORD>(k)) : nullptr;
        const float value = env != nullptr ? env->ReadCurrentValue() : m_info.params[k].info.mpdNeutralValue;
        // Compared in parameter units, before the conversion. After Connect the stored value is
        // NaN, so the test fails and the port is written.
        if (value == m_lastParams[k])
            continue;
        m_lastParams[k] = value;
        m_pInstance->Control(static_cast<size_t>(m_info.controlIns[k])) = PortValueOf(k, value);
    }
}

// Queues one MIDI message and keeps m_sounding in step. A full queue drops the message before the
// table is touched, so a lost note-off leaves its key marked as sounding. A note-on with velocity
// 0 counts as a note-off, as in MIDI.
void CLv2Processor::Message(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2, uint8_t size)
{
    if (m_nMessages == kMaxBlockEvents)
    {
        m_droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    MidiMessage& m = m_messages[m_nMessages++];
    m.frame = frame;
    m.order = m_nOrder++;
    m.bytes[0] = status;
    m.bytes[1] = data1;
    m.bytes[2] = data2;
    m.size = size;
    const uint8_t channel = status & 0x0F;
    if ((status & 0xF0) == 0x90 && data2 > 0)
        m_sounding[channel][data1 & 0x7F] = true;
    else if ((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0))
        m_sounding[channel][data1 & 0x7F] = false;
}

void CLv2Processor::EventMessages(const NivoEvent& event, uint32_t frame)
{
    const uint8_t ch = event.bChannel & 0x0F;
    switch (event.lKind)
    {
    case NIVO_NOTE:
        if (event.note.bVelocity > 0)
            Message(frame, static_cast<uint8_t>(0x90 | ch), event.note.bKey & 0x7F, event.note.bVelocity & 0x7F);
        else
            Message(frame, static_cast<uint8_t>(0x80 | ch), event.note.bKey & 0x7F, 0);
        break;
    case NIVO_KEYAFTERTOUCH:
        Message(frame, static_cast<uint8_t>(0xA0 | ch), event.keyAft.bKey & 0x7F, event.keyAft.bAmount & 0x7F);
        break;
    case NIVO_CONTROLLER:
        Message(frame, static_cast<uint8_t>(0xB0 | ch), event.controller.bNumber & 0x7F, event.controller.bValue & 0x7F);
        break;
    case NIVO_PATCH:
    {
        // Bank select has to come before the program change it applies to. Bank 130 goes out as
        // controller 0 with 1 and controller 32 with 2; a negative bank sends the program change
        // alone.
        const SHORT bank = event.patch.nBank;
        if (bank >= 0)
        {
            Message(frame, static_cast<uint8_t>(0xB0 | ch), 0, static_cast<uint8_t>((bank >> 7) & 0x7F));
            Message(frame, static_cast<uint8_t>(0xB0 | ch), 32, static_cast<uint8_t>(bank & 0x7F));
        }
        Message(frame, static_cast<uint8_t>(0xC0 | ch), event.patch.bPatch & 0x7F, 0, 2);
        break;
    }
    case NIVO_CHANAFTERTOUCH:
        Message(frame, static_cast<uint8_t>(0xD0 | ch), event.chanAft.bAmount & 0x7F, 0, 2);
        break;
    case NIVO_WHEEL:
    {
        // The signed wheel value is moved to MIDI's 14 bits with 8192 as the centre: 100 becomes
        // 8292, sent as low 100 and high 64.
        const int value = std::clamp(event.wheel.nValue + 8192, 0, 16383);
        Message(frame, static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7));
        break;
    }
    case NIVO_RPN:
    case NIVO_NRPN:
    {
        // The number has to go first, since data entry (6 and 38) acts on the number last chosen.
        // A value of 8192 is sent as 64 and then 0.
        const bool rpn = event.lKind == NIVO_RPN;
        const WORD number = event.rpn.wNumber;
        const WORD value = event.rpn.wValue;
        Message(frame, static_cast<uint8_t>(0xB0 | ch), rpn ? 101 : 99, static_cast<uint8_t>((number >> 7) & 0x7F));
        Message(frame, static_cast<uint8_t>(0xB0 | ch), rpn ? 100 : 98, static_cast<uint8_t>(number & 0x7F));
        Message(frame, static_cast<uint8_t>(0xB0 | ch), 6, static_cast<uint8_t>((value >> 7) & 0x7F));
        Message(frame, static_cast<uint8_t>(0xB0 | ch), 38, static_cast<uint8_t>(value & 0x7F));
        break;
    }
    default:
        break;
    }
}

void CLv2Processor::CollectEvents(LONGLONG synthPosition, LONG frames, const std::vector<OrbiEvent>* events)
{
    m_nMessages = 0;
    m_nOrder = 0;
    // The plain load spares ordinary blocks the costlier exchange; the exchange then takes the
    // request, so that it is served once.
    if (m_bAllNotesOff.load(std::memory_order_relaxed) && m_bAllNotesOff.exchange(false))
    {
        for (uint8_t ch = 0; ch < 16; ++ch)
        {
            bool any = false;
            for (uint8_t key = 0; key < 128; ++key)
                if (m_sounding[ch][key])
                {
                    Message(0, static_cast<uint8_t>(0x80 | ch), key, 0);
                    any = true;
                }
            if (any)
                Message(0, static_cast<uint8_t>(0xB0 | ch), 123, 0);
        }
    }
    if (events == nullptr)
        return;
    for (const OrbiEvent& e : *events)
    {
        // Times become offsets in this block. A note that began earlier has a negative offset and
        // adds no note-on, but its end may still fall here: with synthPosition 1000 and 512
        // frames, a note from 900 to 1200 gives just a note-off at frame 200.
        const LONGLONG at = e.time - synthPosition;
        if (at >= 0 && at < frames)
            EventMessages(e.event, static_cast<uint32_t>(at));
        const NivoEvent& event = e.event;
        if (event.lKind == NIVO_NOTE && e.endTime >= 0)
        {
            // The maximum below keeps a note-off from landing before its own note-on; at the same
            // frame the order number puts the note-on first.
            const LONGLONG end = e.endTime - synthPosition;
            if (end >= 0 && end < frames)
                Message(static_cast<uint32_t>(std::max<LONGLONG>(end, at)), static_cast<uint8_t>(0x80 | (event.bChannel & 0x0F)),
                        event.note.bKey & 0x7F, 0);
        }
    }
    // std::sort does not keep equal elements in order, so the order number settles ties within a
    // frame.
    std::sort(m_messages, m_messages + m_nMessages,
              [](const MidiMessage& a, const MidiMessage& b) { return a.frame != b.frame ? a.frame < b.frame : a.order < b.order; });
}

// One run of at most kMaxBlock frames. Without input the plug-in's input buffers are cleared,
// because an output may share them and have left the last block's sound there. The input is read
// completely before out is written, so both may be the same memory.
void CLv2Processor::RunPiece(CLv2Instance& instance, const float* in, float* out, uint32_t n)
{
    if (m_pInLeft != nullptr)
    {
        if (in == nullptr)
        {
            std::memset(m_pInLeft, 0, n * sizeof(float));
            if (m_pInRight != nullptr)
                std::memset(m_pInRight, 0, n * sizeof(float));
        }
        else if (m_pInRight != nullptr)
            m_kernels.split(in, m_pInLeft, m_pInRight, n);
        else
            MixStereoToMono(in, m_pInLeft, n);
    }
    instance.Run(n);
    m_kernels.join(m_pOutLeft, m_pOutRight, out, n);
}

HRESULT CLv2Processor::Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                               std::vector<OrbiEvent>* events)
{
    // The cast to unsigned tests both ends of the length at once: 0 frames wraps to a huge number
    // and fails, 1 to 4096 pass, 4097 fails.
    if (m_bStereoBlocks && input != nullptr && count > 0 && outputs != nullptr && (input->zeroFillPending | outputs->zeroFillPending) == 0 &&
        static_cast<ULONG>(outputs->frames - 1) < CLv2Instance::kMaxBlock)
        return ProcessStereo(position, *input, *outputs);
    return ProcessAny(position, input, outputs, count, synthPosition, events);
}

HRESULT CLv2Processor::ProcessStereo(LONGLONG position, OrbiBuffer& input, OrbiBuffer& output)
{
    float* out = RecordData(output);
    if (out == nullptr)
        return E_POINTER;
    const LONG frames = output.frames;
    // An effect that processes in place is given its input sample as its output too.
    const float* in = input.sample == output.sample && input.byteOffset == output.byteOffset ? out : RecordData(input);
    if (in == nullptr)
    {
        // The output is written whole whatever happens: silence where the input cannot be read.
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
        return E_POINTER;
    }
    const uint32_t n = static_cast<uint32_t>(frames);
    if (m_bControlsStale || (m_pParams != nullptr && m_pParams->IsChanged()))
        ApplyControls();
    m_kernels.split(in, m_pInLeft, m_pInRight, n);
    m_pInstance->Run(n);
    m_kernels.join(m_pOutLeft, m_pOutRight, out, n);
    PublishControlOutputs();
    m_runningPosition = position + frames;
    return S_OK;
}

HRESULT CLv2Processor::ProcessAny(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                                  std::vector<OrbiEvent>* events)
{
    const bool instrument = m_info.kind == Lv2PlugInKind::Instrument;
    if (input == nullptr && !instrument)
        return S_FALSE;
    if (outputs == nullptr || count < 1)
        return S_OK;
    OrbiBuffer& output = outputs[0];
    // The paths below that get a data pointer write the output's full length, so its pending
    // silence need not be filled in first.
    if (output.zeroFillPending != 0)
        ClaimWholeOutput(output);
    float* out = RecordData(output);
    if (out == nullptr)
        return E_POINTER;
    // An effect's input; none while the input sample's silence is still deferred (its data is
    // not asked for, so it is not filled either: the plug-in's inputs are cleared instead).
    const float* in = nullptr;
    if (!instrument && input->zeroFillPending == 0)
    {
        in = RecordData(*input);
        if (in == nullptr)
        {
            // The output is written whole whatever happens: silence where the input cannot be read.
            std::memset(out, 0, static_cast<size_t>(output.frames) * 2 * sizeof(float));
            return E_POINTER;
        }
    }
    const LONG frames = output.frames;
    CLv2Instance* pInstance = m_pInstance.get();
    if (pInstance == nullptr)
    {
        std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
        return S_OK;
    }
    if (m_bMidi)
        CollectEvents(synthPosition, frames, events);
    // The parameters tell when any of them may have moved (a set value, an envelope evaluated):
    // until then the ports keep what they were given.
    if (m_bControlsStale || (m_pParams != nullptr && m_pParams->IsChanged()))
        ApplyControls();
    if (!m_bMidi && frames <= static_cast<LONG>(CLv2Instance::kMaxBlock))
        RunPiece(*pInstance, in, out, static_cast<uint32_t>(frames));
    else
    {
        // Long samples are cut into pieces: 10000 frames run as 4096, 4096 and 1808, and a message
        // at frame 5000 goes to the second piece at offset 904. next carries on across the pieces,
        // which works because the messages are sorted. A plug-in with MIDI comes here for short
        // samples too, as its sequence must be reset before the run.
        size_t next = 0;
        for (LONG done = 0; done < frames;)
        {
            const uint32_t n = static_cast<uint32_t>(std::min<LONG>(frames - done, static_cast<LONG>(CLv2Instance::kMaxBlock)));
            if (m_bMidi)
            {
                pInstance->BeginMidi();
                for (; next < m_nMessages && m_messages[next].frame < static_cast<uint32_t>(done) + n; ++next)
                {
                    const MidiMessage& m = m_messages[next];
                    if (!pInstance->AddMidi(m.frame - static_cast<uint32_t>(done), m.bytes, m.size))
                        m_droppedEvents.fetch_add(1, std::memory_order_relaxed);
                }
            }
            RunPiece(*pInstance, in != nullptr ? in + static_cast<size_t>(done) * 2 : nullptr, out + static_cast<size_t>(done) * 2, n);
            done += static_cast<LONG>(n);
        }
    }
    PublishControlOutputs();
    m_runningPosition = position + frames;
    return S_OK;
}

// Controls are saved by port symbol and in port units, so an enumeration is stored as its scale
// point's value and not as an index. Without media parameters the neutral values are written.
std::vector<uint8_t> CLv2Processor::SaveImage()
{
    CLv2StateImage image;
    image.uri = m_info.uri;
    for (size_t k = 0; k < m_info.controlIns.size(); ++k)
    {
        MP_DATA value = m_info.params[k].info.mpdNeutralValue;
        if (m_pParams != nullptr)
            m_pParams->GetParam(static_cast<DWORD>(k), &value);
        image.controls.emplace_back(m_info.ports[static_cast<size_t>(m_info.controlIns[k])].symbol, PortValueOf(k, value));
    }
    if (m_pInstance != nullptr)
        m_pInstance->SaveState(&image.state);
    return image.Write();
}

int CLv2Processor::PersistGetSize()
{
    // The plug-in's own state is asked for to know the size: never while it runs.
    CAutoLock lock(this);
    return static_cast<int>(SaveImage().size());
}

HRESULT CLv2Processor::PersistSave(IStream* pStream)
{
    if (pStream == nullptr)
        return E_POINTER;
    const std::vector<uint8_t> bytes = SaveImage();
    ULONG written = 0;
    HRESULT hr = pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr))
        return hr;
    // A stream may take fewer bytes than asked and still report success, so the count is checked
    // as well.
    return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CLv2Processor::PersistLoad(IStream* pStream)
{
    if (pStream == nullptr)
        return E_POINTER;
    CLv2StateImage image;
    HRESULT hr = image.Read(pStream);
    if (FAILED(hr))
        return hr;
    // Matching by symbol makes the order of the controls in the image irrelevant. A symbol the
    // plug-in lacks is passed over, and a parameter missing from the image keeps its value.
    // ParamValueOf turns the saved port units back into parameter units.
    for (const auto& control : image.controls)
        for (size_t k = 0; k < m_info.controlIns.size(); ++k)
            if (m_info.ports[static_cast<size_t>(m_info.controlIns[k])].symbol == control.first && m_pParams != nullptr)
                m_pParams->SetParam(static_cast<DWORD>(k), ParamValueOf(k, control.second));
    if (!image.state.empty() && m_pInstance != nullptr)
        m_pInstance->RestoreState(image.state);
    return S_OK;
}
