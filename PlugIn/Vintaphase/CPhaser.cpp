/*
 * Runs stereo float blocks through the phaser engine and keeps the engine in step with the media
 * parameters and the host's tempo. Initialize resets the caches, and OnStart sets the song
 * position and refreshes the parameters. Process then either copies a block unchanged or applies
 * changed parameters, follows the tempo and runs the engine. The running position, in samples,
 * carries the song time from block to block.
 */
#include "CPhaser.h"

#include "CMediaParams.h"
#include "MediaParamsHelpers.h"
#include "OrbiOutputs.h"

#include <cstring>

namespace
{
constexpr MP_CAPS kCurves = 0xF;

typedef void (CPhaserDsp::*Setter)(float);
// Indexed by PhaserParam from PHASER_MODE to PHASER_LEVEL, so the order must match the enum;
// PHASER_POWER has no setter and is read in Process.
const Setter kSetters[8] = {&CPhaserDsp::SetMode,     &CPhaserDsp::SetSync,  &CPhaserDsp::SetRate,
                            &CPhaserDsp::SetDepth,    &CPhaserDsp::SetWaveform, &CPhaserDsp::SetCenterFrequency,
                            &CPhaserDsp::SetFeedback, &CPhaserDsp::SetLevel};

// Process casts the buffers to float pairs, so other layouts are refused, as is a null format.
bool FloatStereo(const WAVEFORMATEX* pwfx)
{
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->wBitsPerSample == 32 && pwfx->nChannels == 2;
}
} // namespace

// Entries follow the PhaserParam order, because CurrentValue takes the neutral value from here by
// index when a parameter has no envelope.
const MediaParamEntry g_PhaserParams[PHASER_PARAM_COUNT + 1] = {
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.77f, u"", u"Mode"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.2f, u"", u"Sync"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.3f, u"", u"Rate"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.4f, u"", u"Depth"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.39f, u"", u"Waveform"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.2f, u"", u"Center Frequency"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 0.7f, u"", u"Feedback"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Level"}, 0.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 1.0f, u"", u"Power"}, 0.0f, 1.0f, nullptr},
    {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
};

HRESULT CPhaser::Initialize()
{
    // -1 lies outside the parameters' 0..1 range, so the first ApplyChanged hands all eight values
    // to the engine.
    for (float& v : m_cachedValue)
        v = -1.0f;
    m_lastHostTempo = 9;
    m_tempoBpm = 0.0;
    m_frame[0] = m_frame[1] = 0.0f;
    m_runningPosition = 0;
    m_dsp.SetFrame(m_frame);
    return S_OK;
}

HRESULT CPhaser::IsValidInputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPhaser::IsValidOutputFormat(const WAVEFORMATEX* pwfx)
{
    return FloatStereo(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPhaser::IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut)
{
    return FloatStereo(pIn) && FloatStereo(pOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPhaser::SuggestOutputFormat(WAVEFORMATEX* pwfx)
{
    if (pwfx != nullptr)
        pwfx->nChannels = 2;
    return S_OK;
}

HRESULT CPhaser::UpdateSampleRate()
{
    // A rate of 0 means no output format is set yet; the engine then keeps the rate it has.
    if (m_wfxOut.nSamplesPerSec > 0)
        m_dsp.SetSampleRate(static_cast<float>(m_wfxOut.nSamplesPerSec));
    return S_OK;
}

float CPhaser::CurrentValue(int index)
{
    CParamEnvelope* env = m_pParams != nullptr ? m_pParams->GetEnvelope(static_cast<DWORD>(index)) : nullptr;
    return env != nullptr ? env->ReadCurrentValue() : g_PhaserParams[index].info.mpdNeutralValue;
}

void CPhaser::ApplyChanged()
{
    for (int i = 0; i < 8; ++i)
    {
        const float v = CurrentValue(i);
        if (v != m_cachedValue[i])
        {
            m_cachedValue[i] = v;
            (m_dsp.*kSetters[i])(v);
        }
    }
}

HRESULT CPhaser::RefreshParams()
{
    m_dsp.SetLfoPhase(0.0f);
    ApplyChanged();
    // Comes after ApplyChanged, so the engine already holds the current level.
    m_dsp.CommitLevel();
    return S_OK;
}

HRESULT CPhaser::OnStart(LONGLONG startSamples)
{
    m_runningPosition = startSamples;
    return RefreshParams();
}

BOOL CPhaser::IsTempoSyncAvailable()
{
    return m_pContext != nullptr && m_pContext->GetTempoMap() != nullptr ? TRUE : FALSE;
}

HRESULT CPhaser::Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG, std::vector<OrbiEvent>*)
{
    if (input == nullptr)
        return S_FALSE;
    if (outputs == nullptr || count < 1)
        return S_OK;
    OrbiBuffer& output = outputs[0];
    ClaimWholeOutput(output);
    BYTE* pIn = nullptr;
    BYTE* pOut = nullptr;
    if (input->sample == nullptr || FAILED(input->sample->GetPointer(&pIn)) || output.sample == nullptr ||
        FAILED(output.sample->GetPointer(&pOut)))
        return E_POINTER;
    input->zeroFillPending = 0;
    const float* in = reinterpret_cast<const float*>(pIn + input->byteOffset);
    float* out = reinterpret_cast<float*>(pOut + output.byteOffset);
    const LONG frames = input->frames;

    // Mode times 3.9, cut to an integer, gives 0 to 3, and 0 bypasses the engine: 0.2 gives 0.78,
    // so 0, while the neutral 0.77 gives 3.003, so 3.
    if (CurrentValue(PHASER_POWER) < 0.5f || static_cast<int>(CurrentValue(PHASER_MODE) * 3.9f) == 0)
    {
        // ApplyChanged is not reached on this path; values changed meanwhile still differ from the
        // cache and go to the engine with the first block it processes again.
        std::memmove(out, in, static_cast<size_t>(frames) * m_wfxIn.nBlockAlign);
        // The position advances during bypass too, so the sync is at the right place in the song
        // when processing resumes.
        m_runningPosition += frames;
        return S_OK;
    }
    ApplyChanged();
    INivoTempoMap* pTempo = m_pContext != nullptr ? m_pContext->GetTempoMap() : nullptr;
    if (pTempo != nullptr)
    {
        const LONG tick = m_pContext->SamplesToTicks(position);
        LONG changeTick = 0, tempo = 0;
        // A failed lookup or a tempo of 0 leaves the last tempo in force.
        if (SUCCEEDED(pTempo->GetTempoAt(pTempo->GetTempoIndexAt(tick), &changeTick, &tempo)) && tempo > 0 && tempo != m_lastHostTempo)
        {
            m_lastHostTempo = tempo;
            // The map's tempo is in hundredths: 12000 becomes 120.0.
            m_tempoBpm = tempo * 0.01;
            m_dsp.SetTempo(static_cast<float>(m_tempoBpm));
        }
        // Turns samples into minutes, then beats: at 44100 Hz and 120 BPM, position 88200 is 1/30
        // minute, which is beat 4.
        if (m_wfxOut.nSamplesPerSec > 0)
            m_dsp.SyncToSongPosition(static_cast<float>(m_runningPosition / (m_wfxOut.nSamplesPerSec * 60.0) * m_tempoBpm));
    }
    // Advanced after the sync, which needs the position of the block's first frame.
    m_runningPosition += frames;
    m_dsp.ProcessFrames(in, out, frames);
    return S_OK;
}

HRESULT CPhaser::PersistSave(IStream* pStream)
{
    // The count takes in the empty closing entry, so ten entries are passed for saving, not nine.
    return SaveParamPairs(pStream, m_pParams, PHASER_PARAM_COUNT + 1);
}

HRESULT CPhaser::PersistLoad(IStream* pStream)
{
    return LoadParamPairs(pStream, m_pParams);
}
