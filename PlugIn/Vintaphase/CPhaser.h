#pragma once

// CPhaser: the phaser's processing object on the soft-synth frame (COrbi): format checks, the
// per-block Process (parameters from the media parameters, tempo follow through the host's tempo
// map, the engine per frame), parameter refresh at a start, persistence, and IPhaserInfo.
// Ownership: a base of CPhaserFilter; owns its engine. Threads: with the filter lock held (the
// COrbi critical section): [audio] for Process, the host's threads for the rest.

#include "COrbi.h"
#include "CParamEnvelope.h"
#include "CPhaserDsp.h"
#include "IPhaserInfo.h"

// The ten parameters: nine reported ones and the empty closing entry.
enum PhaserParam
{
    PHASER_MODE,
    PHASER_SYNC,
    PHASER_RATE,
    PHASER_DEPTH,
    PHASER_WAVEFORM,
    PHASER_CENTER,
    PHASER_FEEDBACK,
    PHASER_LEVEL,
    PHASER_POWER,
    PHASER_PARAM_COUNT // reported
};
extern const MediaParamEntry g_PhaserParams[PHASER_PARAM_COUNT + 1];

class CPhaser : public COrbi, public IPhaserInfo
{
public:
    CPhaser() = default;
    ~CPhaser() override = default;

    HRESULT Initialize() override;
    HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) override;
    HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) override;
    WAVEFORMATEX* GetInputFormat() override { return &m_wfxIn; }
    WAVEFORMATEX* GetOutputFormat() override { return &m_wfxOut; }
    HRESULT Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG synthPosition,
                    std::vector<OrbiEvent>* events) override;
    HRESULT OnEvent(OrbiEvent*) override { return S_OK; }
    HRESULT AcceptNote(OrbiEvent*) override { return S_OK; }
    HRESULT ReleaseEvent(OrbiEvent*, BOOL) override { return S_FALSE; }
    HRESULT UpdateSampleRate() override;
    HRESULT OnStop() override { return S_OK; }
    int PersistGetSize() override { return 84; }
    HRESULT PersistLoad(IStream* pStream) override;
    HRESULT PersistSave(IStream* pStream) override;
    HRESULT RefreshParams() override;
    HRESULT OnStart(LONGLONG startSamples) override;

    // IPhaserInfo
    BOOL IsTempoSyncAvailable() override;

    CPhaserDsp& Dsp() { return m_dsp; }
    double GetTempoBpm() const { return m_tempoBpm; }

private:
    float CurrentValue(int index);
    void ApplyChanged();

    CPhaserDsp m_dsp;
    LONG m_lastHostTempo = 9;
    float m_cachedValue[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    double m_tempoBpm = 0.0;
    float m_frame[2] = {0, 0};
};
