#pragma once

// CPanmix: the gain/pan core. Per block of interleaved float stereo frames it applies, in place,
// a 2x2 matrix built from fader volume (fixed dB taper), pan, width, balance, mute, phase and the
// solo mute, ramping the coefficients across automated blocks and smoothing them toward their
// targets. It feeds an input and an output meter server.
// Ownership: a base of its filter (CFilter); owns the taper table and one reference on each
// meter server; the media parameters belong to the filter (borrowed here).
// Threads: Process [audio] never blocks on the filter lock; the rest [engine] [ui] under it.
// Locks: the CCritSec base is the lock of the whole filter. The coefficient state is touched
// only by Process and by AllocateResources, which never overlap (see the filter).
// Every render-path rule of the engine applies to Process (engine/README.md).

#include "CCritSec.h"
#include "CLookupTable.h"
#include "PanmixMixers.h"
#include "PanmixOrbi.h"
#include "CParamEnvelope.h"

class CMediaParams;
class CVUMeterServer;

// The nine parameters: eight reported ones and the empty closing entry.
enum PanmixParam
{
    PANMIX_ENABLED,
    PANMIX_VOLUME,
    PANMIX_PAN,
    PANMIX_WIDTH,
    PANMIX_BALANCE,
    PANMIX_MUTE,
    PANMIX_PHASE,
    PANMIX_MUTEFORSOLO,
    PANMIX_PARAM_COUNT // reported
};
extern const MediaParamEntry g_PanmixParams[PANMIX_PARAM_COUNT + 1];

class CPanmix : public panmix::COrbi, public CCritSec
{
public:
    CPanmix();
    ~CPanmix() override;

    HRESULT Initialize() override;
    HRESULT IsValidInputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidOutputFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut) override;
    HRESULT SuggestOutputFormat(WAVEFORMATEX* pwfx) override;
    WAVEFORMATEX* GetInputFormat() override { return &m_wfxIn; }
    WAVEFORMATEX* GetOutputFormat() override { return &m_wfxOut; }
    // [audio] never blocks. S_FALSE without input (no tail), else S_OK.
    HRESULT Process(LONGLONG position, AudioBuffer* in, AudioBuffer* out) override;
    HRESULT AllocateResources() override;
    HRESULT FreeResources() override;
    int PersistGetSize() override { return 76; }
    HRESULT PersistLoad(IStream* pStream) override;
    HRESULT PersistSave(IStream* pStream) override;

    // Next block starts its coefficients at their targets.
    void ResetRamps();
    // [audio] never blocks. Whether Process would leave a block of n frames (not silent) exactly
    // as it is, at the parameters as they stand: no cross terms and both gains still, converged
    // and at unity. If so, both meters are fed from it as Process feeds them and nothing else is
    // left to do for the block; if not, Process follows with the same coefficients.
    bool KeepsBlock(LONGLONG position, const float* pData, LONG n);

    void SetMediaParams(CMediaParams* pParams) { m_pParams = pParams; }
    CMediaParams* GetMediaParams() const { return m_pParams; }
    CVUMeterServer* GetInputMeter() const { return m_pInMeter; }
    CVUMeterServer* GetOutputMeter() const { return m_pOutMeter; }
    // The current coefficients LL, LR, RL, RR (tests and diagnostics).
    const float* GetCurrentCoefficients() const { return m_cur; }
    // The gain of a fader position through the table.
    float LookupGain(float volume) const { return m_pTaper->Lookup(volume); }

protected:
    WAVEFORMATEX m_wfxIn{};
    WAVEFORMATEX m_wfxOut{};
    CMediaParams* m_pParams = nullptr;     // borrowed (the filter's)
    CVUMeterServer* m_pInMeter = nullptr;  // counted
    CVUMeterServer* m_pOutMeter = nullptr; // counted

private:
    // A block's coefficients: LL, LR, RL, RR at its start and their steps per frame.
    struct BlockPlan
    {
        float start[4];
        double step[4];
        bool noCross; // the pan centred, the width whole and no cross terms left: two gains
    };
    // The block's plan from the parameters as they stand; coefficients not yet valid start at
    // their targets and those within the snap of 0 become 0 (so a second plan is the same).
    void PlanBlock(LONG n, BlockPlan* plan);
    StereoGainsJob GainsJob(const BlockPlan& plan, const float* pIn, float* pOut, LONG n) const;
    float ParamValue(int index, float* pEnd, LONG frames);
    void FeedMeter(CVUMeterServer* pMeter, const float* data, LONG frames, LONGLONG position, DWORD rate);

    const CLookupTable* m_pTaper = nullptr;  // the process's one table (Initialize)
    float m_s = 0.0f;
    float m_cur[4] = {};
    int m_valid[4] = {};
};
