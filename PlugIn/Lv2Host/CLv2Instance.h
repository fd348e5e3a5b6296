#pragma once

// CLv2Instance: one instantiated LV2 plug-in with everything its run() reads: a buffer for every
// port (audio, control, atom, CV), the host features (URID map and unmap, options with the sample
// rate and block lengths, bounded block length, worker, log) and the state extension's save and
// restore. Blocks are at most kMaxBlock frames; every buffer is made and connected here, once, so
// a block allocates nothing and connects nothing.
// Ownership: its filter's (CLv2Processor). Threads: Create, state and destruction [ui] with the
// filter lock held; the block calls [audio] with the filter lock held, never block (the worker's
// requests go through its rings).

#include "CLv2Worker.h"
#include "Lv2PlugInInfo.h"
#include "Lv2StateItem.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <memory>
#include <new>
#include <vector>

typedef struct LilvInstanceImpl LilvInstance;

class CLv2Instance
{
public:
    static constexpr uint32_t kMaxBlock = 4096;
    static constexpr uint32_t kAtomBytes = 65536;

    // [ui] may block. Null when the plug-in cannot be made (its library does not load, its
    // instantiate fails).
    static std::unique_ptr<CLv2Instance> Create(const Lv2PlugInInfo& info, double rate);
    ~CLv2Instance();
    CLv2Instance(const CLv2Instance&) = delete;
    CLv2Instance& operator=(const CLv2Instance&) = delete;

    const Lv2PlugInInfo& Info() const { return m_info; }
    double GetRate() const { return m_rate; }

    // The buffers of the audio ports by their order among the plug-in's audio inputs or outputs.
    float* AudioIn(size_t k) { return m_audioIns[k]; }
    float* AudioOut(size_t k) { return m_audioOuts[k]; }
    // The value of a control port by its position in the port list.
    float& Control(size_t port) { return m_controls[port]; }

    // [audio] The MIDI input's sequence for the next block: emptied, then events in time order.
    // FALSE when an event does not fit (it is left out).
    void BeginMidi();
    bool AddMidi(uint32_t frame, const uint8_t* message, uint32_t size);
    // [audio] One block of frames (1 to kMaxBlock): the worker's responses, run(), end_run().
    // What the plug-in has no use for (atom ports to reset, a worker to answer, an end_run) was
    // found when it was connected and costs nothing here.
    void Run(uint32_t frames)
    {
        if (m_bRunChores)
            BeforeRun();
        m_pRun(m_handle, frames);
        if (m_bEndRun)
            m_worker.EndRun();
    }
    // [audio] The plug-in's own run() alone, its ports as they stand (what the benchmark weighs
    // the block against).
    void RunPlugInOnly(uint32_t frames);

    // [ui] The plug-in's own state: FALSE when it has no state extension. items gets what the
    // plug-in stores, in its order.
    bool HasState() const { return m_pState != nullptr; }
    bool SaveState(std::vector<Lv2StateItem>* items);
    bool RestoreState(const std::vector<Lv2StateItem>& items);
    CLv2Worker& Worker() { return m_worker; }

private:
    CLv2Instance(const Lv2PlugInInfo& info, double rate);
    bool Instantiate();
    // The buffer of the input an audio output port writes over (an effect's input of its
    // channel, already made), or null when the output gets a buffer of its own.
    const float* InPlaceInput(size_t port) const;
    // The atom ports' reset and the worker's responses, before a run that needs them.
    void BeforeRun();
    static LV2_State_Status StoreCallback(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                          uint32_t flags);
    static const void* RetrieveCallback(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags);
    static int LogPrintf(LV2_Log_Handle, LV2_URID, const char*, ...);
    static int LogVPrintf(LV2_Log_Handle, LV2_URID, const char*, va_list);

    const Lv2PlugInInfo& m_info;
    double m_rate;
    LilvInstance* m_pInstance = nullptr;
    const LV2_State_Interface* m_pState = nullptr;
    CLv2Worker m_worker;

    // A port's samples start on a cache line: the vector kernels' stores and the plug-in's loads
    // of a block then never straddle two lines.
    struct AlignedDelete
    {
        void operator()(float* p) const { ::operator delete[](p, std::align_val_t{kAudioAlign}); }
    };
    static constexpr size_t kAudioAlign = 64;
    static std::unique_ptr<float[], AlignedDelete> NewAudioBuffer();

    std::vector<std::unique_ptr<float[], AlignedDelete>> m_audio; // per port: audio and CV ports
    std::vector<float> m_controls;                    // per port: control ports
    std::vector<std::unique_ptr<uint8_t[]>> m_atoms; // per port: atom ports
    std::vector<uint32_t> m_atomBytes;               // per port
    std::vector<float*> m_audioIns, m_audioOuts;     // the audio buffers in audioIns/audioOuts order
    std::vector<size_t> m_atomOuts;                  // ports whose capacity is set before each run
    std::vector<size_t> m_otherAtomIns;              // atom inputs other than MIDI: empty sequences
    LV2_URID m_uridSequence = 0, m_uridChunk = 0, m_uridMidi = 0;
    // The plug-in's run() and handle, and what a block does around it, fixed once connected.
    void (*m_pRun)(LV2_Handle, uint32_t) = nullptr;
    LV2_Handle m_handle = nullptr;
    bool m_bRunChores = false;
    bool m_bEndRun = false;

    // The features and their data (fixed addresses for the instance's life).
    float m_optionRate = 0.0f;
    int32_t m_optionMin = 1, m_optionMax = static_cast<int32_t>(kMaxBlock), m_optionNominal = 512,
            m_optionSequence = static_cast<int32_t>(kAtomBytes);
    LV2_Options_Option m_options[6] = {};
    LV2_Log_Log m_log{};
    LV2_Feature m_features[8] = {};
    const LV2_Feature* m_featureList[9] = {};
    // What a state call works on.
    std::vector<Lv2StateItem>* m_pSaving = nullptr;
    const std::vector<Lv2StateItem>* m_pRestoring = nullptr;
};
