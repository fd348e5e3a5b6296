#pragma once

// CLv2Processor: the soft-synth frame's processing object for one LV2 plug-in. Each block it sets
// the control inputs from the media parameters (automation, sliders and remote control all write
// there), hands an instrument the block's MIDI events at their frames in its atom sequence (the
// notes of the frame's active list: a note-on at its start, a note-off at its end; controllers,
// programs, aftertouch and the wheel as they come), copies the stereo input to the plug-in's audio
// inputs (a mono input gets the two channels' mean), runs the plug-in in pieces of at most the
// instance's block and writes its outputs to the stereo output (a mono output on both channels).
// A start, a locate and a stop end every note the plug-in holds (note-offs, then all-notes-off)
// at the next block. Persistence: the control values by port symbol and the plug-in's own state.
// Ownership: a base of CLv2Filter; owns the instance. Threads: see COrbi (everything with the
// frame's lock held; Process [audio] never blocks nor allocates).

#include "CLv2Instance.h"
#include "COrbi.h"
#include "Lv2StereoFrames.h"

#include <atomic>
#include <memory>
#include <vector>

class CLv2Processor : public COrbi
{
public:
    static constexpr size_t kMaxBlockEvents = 1024;

    explicit CLv2Processor(const Lv2PlugInInfo& info);
    ~CLv2Processor() override;

    // [ui] Makes the plug-in's instance at a rate (E_FAIL when it cannot be made).
    HRESULT MakeInstance(double rate);

    // Nothing to set up beyond the instance the filter made.
    HRESULT Initialize() override { return S_OK; }
    HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) override;
    HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) override;
    // A stereo effect's block as its frame hands it over (the input's samples written, the
    // output's silence not deferred, within the instance's block) goes a short way that decides
    // nothing Connect decided; every other block (an instrument's, a mono plug-in's, a deferred
    // silence, a long block) goes through ProcessAny.
    HRESULT Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                    std::vector<OrbiEvent>* events) override;
    // Every event is queued and every note kept: the plug-in hears them all.
    HRESULT OnEvent(OrbiEvent*) override { return S_OK; }
    HRESULT AcceptNote(OrbiEvent*) override { return S_OK; }
    // Events without an end leave after their block; notes stay until their end.
    HRESULT ReleaseEvent(OrbiEvent* pEvent, BOOL flush) override;
    // A new stream rate makes the instance anew, with its state.
    HRESULT UpdateSampleRate() override;
    HRESULT OnStop() override;
    HRESULT OnStart(LONGLONG startSamples) override;
    // The controls are set from the parameters at every block already.
    HRESULT RefreshParams() override { return S_OK; }
    int PersistGetSize() override;
    HRESULT PersistLoad(IStream* pStream) override;
    HRESULT PersistSave(IStream* pStream) override;

    const Lv2PlugInInfo& Info() const { return m_info; }
    // [ui] with the lock held (null without an instance).
    CLv2Instance* Instance() const { return m_pInstance.get(); }
    // [any] never blocks. A control output's last value (k: its order among the outputs).
    float ReadControlOutput(size_t k) const;
    // The port value of a media parameter's value (enumerations: the index's scale point).
    float PortValueOf(size_t param, float value) const;
    // The media parameter's value of a port value.
    float ParamValueOf(size_t param, float portValue) const;

    // The persisted image: the control values and the plug-in's state.
    std::vector<uint8_t> SaveImage();

private:
    struct MidiMessage
    {
        uint32_t frame;
        uint32_t order;
        uint8_t bytes[3];
        uint8_t size;
    };
    void Message(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2, uint8_t size = 3);
    // The block's MIDI messages of a plug-in with a MIDI input, in time order.
    void CollectEvents(LONGLONG synthPosition, LONG frames, const std::vector<OrbiEvent>* events);
    void EventMessages(const NivoEvent& event, uint32_t frame);
    HRESULT ProcessStereo(LONGLONG position, OrbiBuffer& input, OrbiBuffer& output);
    HRESULT ProcessAny(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                       std::vector<OrbiEvent>* events);
    // One run of n frames (1 to the instance's block): the frame's stereo input (null: silence)
    // onto the plug-in's inputs, its outputs onto the frame's stereo output.
    void RunPiece(CLv2Instance& instance, const float* in, float* out, uint32_t n);
    // Sets the ports of the parameters whose values changed (all of them on a new instance) and
    // clears the parameters' changed flag.
    void ApplyControls();
    // The control outputs' values where the page and the meters read them.
    void PublishControlOutputs()
    {
        for (size_t k = 0; k < m_controlOutPorts.size(); ++k)
            m_controlOuts[k].store(*m_controlOutPorts[k], std::memory_order_relaxed);
    }
    // [ui] A new instance: its ports are at their defaults, so the next block sets them all; the
    // buffers a block reads and writes are looked up here, once.
    void Connect();

    const Lv2PlugInInfo& m_info;
    std::unique_ptr<CLv2Instance> m_pInstance;
    MidiMessage m_messages[kMaxBlockEvents] = {};
    size_t m_nMessages = 0;
    uint32_t m_nOrder = 0;
    bool m_sounding[16][128] = {};
    std::atomic<bool> m_bAllNotesOff{false};
    std::unique_ptr<std::atomic<float>[]> m_controlOuts;
    std::vector<float> m_lastParams; // per control input: the value its port was last given
    bool m_bControlsStale = true;    // every port is set at the next block (a new instance)
    // Set by Connect: the instance's buffers a block uses (null where the plug-in has none).
    bool m_bMidi = false;
    bool m_bStereoBlocks = false; // a stereo effect without a MIDI input: its blocks may go the short way
    Lv2StereoKernels m_kernels{}; // the widest the processor runs
    float* m_pInLeft = nullptr;
    float* m_pInRight = nullptr;
    const float* m_pOutLeft = nullptr;
    const float* m_pOutRight = nullptr;
    std::vector<const float*> m_controlOutPorts;
    std::atomic<long> m_droppedEvents{0};
};
