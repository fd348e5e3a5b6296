#pragma once

// CSineSynth: the test soft synth, a filter on the soft-synth frame whose processing object plays
// per note a sine at 440 x 2^((key - 69) / 12) Hz with amplitude velocity / 127 (times its Level
// parameter, 1 by default), from the note's first sample to its last, on both channels of its
// first output; its state (the level) goes through IPersistStream. It answers INivoSoftSynth
// through the frame and IBufferFrames itself.
// Ownership: COM-counted. Threads: the frame's (one lock, the processing object's).

#include "COrbi.h"
#include "CSoftSynthFilter.h"
#include "IBufferFrames.h"

#include <array>
#include <vector>

class CSineOrbi : public COrbi
{
public:
    // A key's angular frequency and the sine and cosine of its first sample steps at a rate
    // (0: not made yet); the last entry is the step of a whole group of kKeyStep samples.
    static constexpr int kKeyStep = 16;
    struct KeySteps
    {
        double rate = 0.0;
        double omega = 0.0;
        double stepSin[kKeyStep + 1] = {};
        double stepCos[kKeyStep + 1] = {};
    };

    HRESULT Initialize() override;
    HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) override;
    HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) override;
    HRESULT Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                    std::vector<OrbiEvent>* events) override;
    HRESULT OnEvent(OrbiEvent*) override { return S_OK; }
    HRESULT AcceptNote(OrbiEvent*) override { return S_OK; }
    // Notes stay until their end (the frame drops them then); other events go after their block.
    HRESULT ReleaseEvent(OrbiEvent* pEvent, BOOL flush) override;
    HRESULT UpdateSampleRate() override { return S_OK; }
    HRESULT OnStop() override { return S_OK; }
    int PersistGetSize() override { return sizeof(float); }
    HRESULT PersistLoad(IStream* pStream) override;
    HRESULT PersistSave(IStream* pStream) override;
    HRESULT RefreshParams() override { return S_OK; }
    HRESULT OnStart(LONGLONG startSamples) override;
    // The mix takes the room of the largest block the output's buffers hold (stereo floats)
    // here, off the render path, so that a new instance's first blocks do not allocate.
    void OnBufferSize(LONG cbBuffer) override;

private:
    float Level();
    // The key's steps at the rate, made on first use.
    const KeySteps& Steps(int nKey, double rate);

    std::array<KeySteps, 128> m_keys;
    std::vector<double> m_mix; // one block's sum of the sounding notes (grows to the largest block)
};

class CSineSynth : public CSineOrbi, public CSoftSynthFilter, public IBufferFrames
{
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CSineSynth(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    // IBufferFrames
    HRESULT SetBufferFrames(LONG frames) override;

    static const AMOVIESETUP_FILTER* SetupData();

private:
    LONG m_bufferFrames = 0;
};
