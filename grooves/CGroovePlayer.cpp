/*
 * Mixes groove clips, preview copies and a metronome into the first output buffer, one block at a
 * time. Process may copy the input through, calls RenderMetronome, then renders the attached clips
 * the manager finds by id, and last the previews. RenderMetronome cuts the block at meter changes,
 * and UpdateMeter sets the beat, the measure and the clip layout that the tones and clips of each
 * piece use. Musical times are ticks times 65536. Setters and Process share the object's one lock,
 * so file loading and preview copying are done outside it. Init must run before metronome clips
 * can be loaded.
 */
#include "CGroovePlayer.h"

#include "CGPMediaParams.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGrooveRenderPass.h"
#include "GrooveStreamIO.h"
#include "IDeferZeroFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr double kTwoPi = 6.28318530717958647692;
// Events held ready in the other-beats clip, one per beat after the first, so a measure of up to
// 100 beats can be laid out without allocating while rendering.
constexpr int kOtherEvents = 99;

bool IsFloat32(const WAVEFORMATEX* pwfx)
{
    // Tag 3 is WAVE_FORMAT_IEEE_FLOAT.
    return pwfx != nullptr && pwfx->wFormatTag == 3;
}

double PitchFrequency(INT32 pitch)
{
    // Twelve semitones double the frequency: pitch 93 gives 880 Hz and pitch 69 gives 220 Hz.
    return 440.0 * std::pow(2.0, (pitch - 81) / 12.0);
}

LONGLONG FloorMod(LONGLONG a, LONGLONG m)
{
    // The C++ remainder takes the sign of a, so a time before the meter's start would come out
    // negative; -1 modulo 3840 becomes 3839 here. m must be positive.
    const LONGLONG r = a % m;
    return r < 0 ? r + m : r;
}

// A buffer record's float data, cleared first when its zero fill is still pending (a sample
// that defers its zero fill clears itself when its data is asked for).
float* RecordData(OrbiBuffer& record, LONG channels)
{
    if (record.sample == nullptr)
        return nullptr;
    BYTE* p = nullptr;
    if (FAILED(record.sample->GetPointer(&p)) || p == nullptr)
        return nullptr;
    float* data = reinterpret_cast<float*>(p + record.byteOffset);
    if (record.zeroFillPending != 0)
    {
        // Only the presence of the interface matters, so it is released at once. Lowering the flag
        // afterwards keeps a later request from wiping audio already mixed into the record.
        IDeferZeroFill* pDefer = nullptr;
        if (SUCCEEDED(record.sample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
            pDefer->Release();
        else
            std::memset(data, 0, static_cast<size_t>(record.frames) * channels * sizeof(float));
        record.zeroFillPending = 0;
    }
    return data;
}
} // namespace

void CGroovePlayer::ClipDeleter::operator()(CGrooveClip* p) const
{
    // Clips are reference counted: a ClipRef gives back one reference and does not delete the clip
    // itself.
    p->Release();
}

CGroovePlayer::CGroovePlayer() = default;

CGroovePlayer::~CGroovePlayer()
{
    ReleaseClips();
}

void CGroovePlayer::ReleaseClips()
{
    // m_clips stands for one reference per entry, so each id is given back once. The manager must
    // therefore still exist when the player is destroyed with clips attached.
    if (m_pManager != nullptr)
        for (ULONG id : m_clips)
            m_pManager->ReleaseClip(id);
    m_clips.clear();
    m_previews.clear();
    m_pFirstClip.reset();
    m_pOtherClip.reset();
    m_pScratch.reset();
    m_cbScratch = 0;
}

HRESULT CGroovePlayer::Init()
{
    m_pFirstClip.reset(new (std::nothrow) CGrooveClip(this, nullptr));
    m_pOtherClip.reset(new (std::nothrow) CGrooveClip(this, nullptr));
    if (!m_pFirstClip || !m_pOtherClip)
        return E_OUTOFMEMORY;
    // The clips were just made, so they have not yet received the volume and beat gains.
    ApplyMetronomeGains();
    return S_OK;
}

HRESULT CGroovePlayer::IsValidInputFormat(const WAVEFORMATEX* pwfx)
{
    if (!m_inputAllowed)
        return E_FAIL;
    return IsFloat32(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGroovePlayer::IsValidOutputFormat(const WAVEFORMATEX* pwfx)
{
    return IsFloat32(pwfx) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGroovePlayer::IsValidTransform(const WAVEFORMATEX* pIn, const WAVEFORMATEX* pOut)
{
    return IsFloat32(pIn) && IsFloat32(pOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGroovePlayer::OnStop()
{
    // Makes the next UpdateMeter that renders the other-beats clip write its event starts again,
    // even if the meter has not changed.
    m_relayout = 1;
    return S_OK;
}

HRESULT CGroovePlayer::OnStart(LONGLONG startSamples)
{
    m_runningPosition = startSamples;
    m_relayout = 1;
    return S_OK;
}

BOOL CGroovePlayer::IsFormatValid(const WAVEFORMATEX& wfx)
{
    // For example, stereo 32-bit float at 44100 Hz has a block align of 8 and must state 352800
    // bytes per second.
    return (wfx.nChannels == 1 || wfx.nChannels == 2) && wfx.nSamplesPerSec != 0 && wfx.nBlockAlign != 0 &&
           wfx.nAvgBytesPerSec == wfx.nSamplesPerSec * wfx.nBlockAlign;
}

// ---- the clip host ----

LONGLONG CGroovePlayer::SamplesToTicks(LONGLONG frames)
{
    return m_pContext != nullptr ? m_pContext->SamplesToTicksFixed(frames) : 0;
}

LONGLONG CGroovePlayer::TicksToSamples(LONGLONG ticks)
{
    return m_pContext != nullptr ? m_pContext->TicksFixedToSamples(ticks) : 0;
}

LONG CGroovePlayer::GetSampleRate()
{
    if (m_pContext != nullptr)
        return m_pContext->GetSampleRate();
    return m_wfxOut.nSamplesPerSec != 0 ? static_cast<LONG>(m_wfxOut.nSamplesPerSec) : 44100;
}

HRESULT CGroovePlayer::SetScratchFrames(LONG n)
{
    CAutoLock lock(this);
    return GrooveResetScratch(m_pScratch, m_cbScratch, n);
}

// ---- settings ----

void CGroovePlayer::SetToneDuration(LONG ticks)
{
    CAutoLock lock(this);
    // Widened before the shift, because the default of 57600 ticks times 65536 does not fit in 32
    // bits.
    m_toneDuration = ticks < 0 ? 0 : static_cast<LONGLONG>(ticks) << 16;
}

void CGroovePlayer::SetFirstPitch(INT32 pitch)
{
    CAutoLock lock(this);
    m_firstPitch = pitch;
    m_firstFrequency = PitchFrequency(pitch);
}

void CGroovePlayer::SetOtherPitch(INT32 pitch)
{
    CAutoLock lock(this);
    m_otherPitch = pitch;
    m_otherFrequency = PitchFrequency(pitch);
}

void CGroovePlayer::SetFirstVelocity(INT32 velocity)
{
    CAutoLock lock(this);
    m_firstVelocity = velocity;
    // Velocity 100 gives gain 1, and 30 steps halve or double it: 70 gives 0.5. The formula would
    // still give about 0.1 at velocity 0, hence the separate case.
    m_firstGain = velocity == 0 ? 0.0f : static_cast<float>(std::pow(2.0, (velocity - 100) / 30.0));
    ApplyMetronomeGains();
}

void CGroovePlayer::SetOtherVelocity(INT32 velocity)
{
    CAutoLock lock(this);
    m_otherVelocity = velocity;
    // Unity lies at 110 and 20 steps halve the gain, so velocity 90 gives 0.5.
    m_otherGain = velocity == 0 ? 0.0f : static_cast<float>(std::pow(2.0, (velocity - 110) / 20.0));
    ApplyMetronomeGains();
}

void CGroovePlayer::SetVolume(float volume)
{
    CAutoLock lock(this);
    m_volume = std::clamp(volume, 0.0f, 2.0f);
    ApplyMetronomeGains();
}

// Pushes the product of volume and beat gain into the clips, so it has to run after a change to
// either factor or to a clip. The tones need no push: RenderTone multiplies the same values for
// each segment. The setters call this with the lock held.
void CGroovePlayer::ApplyMetronomeGains()
{
    if (m_pFirstClip)
        m_pFirstClip->SetGain(m_volume * m_firstGain);
    if (m_pOtherClip)
        m_pOtherClip->SetGain(m_otherGain * m_volume);
}

void CGroovePlayer::SetMetronomeEnabled(INT32 n)
{
    CAutoLock lock(this);
    m_metronomeEnabled = n;
}

void CGroovePlayer::SetFirstBeatTone(INT32 n)
{
    CAutoLock lock(this);
    if (n == 0 || n == 1)
        m_firstTone = n;
}

void CGroovePlayer::SetOtherBeatTone(INT32 n)
{
    CAutoLock lock(this);
    if (n == 0 || n == 1)
        m_otherTone = n;
}

void CGroovePlayer::SetPlayClips(INT32 n)
{
    CAutoLock lock(this);
    m_playClips = n;
}

void CGroovePlayer::SetPreviewEnabled(INT32 n)
{
    CAutoLock lock(this);
    m_previewEnabled = n;
}

void CGroovePlayer::SetMetronomeRunning(INT32 n)
{
    CAutoLock lock(this);
    m_metronomeRunning = n;
}

BOOL CGroovePlayer::IsMetronomeSounding()
{
    return m_pContext != nullptr && m_pContext->IsRunning() && m_metronomeRunning != 0 ? TRUE : FALSE;
}

// ---- clips of the manager ----

void CGroovePlayer::SetClipManager(CGrooveClipManager* pManager)
{
    CAutoLock lock(this);
    m_pManager = pManager;
}

// Common body of the three add operations. fnMake runs under the lock and after the manager check,
// so the lambdas can use m_pManager directly. On failure nothing is attached and *pId keeps its
// value.
template <class F>
HRESULT CGroovePlayer::AddClip(F fnMake, INT32 playChannel, LPCWSTR pszName, CGrooveClip** ppClip, ULONG* pId)
{
    CAutoLock lock(this);
    if (m_pManager == nullptr)
        return E_FAIL;
    if (pId == nullptr)
        return E_INVALIDARG;
    CGrooveClip* pClip = nullptr;
    // The player's callers ask for a new id with 0.
    const HRESULT hr = fnMake(*pId ? *pId : CGrooveClipManager::kNewClipId, &pClip);
    if (FAILED(hr))
        return hr;
    pClip->SetName(pszName);
    pClip->SetOutsidePatterns(TRUE);
    pClip->SetPlayChannel(playChannel);
    pClip->SetLooping(1);
    // A clip that is already sliced keeps its own start-only setting.
    if (!pClip->GetSliced())
    {
        pClip->SetSliced(1);
        pClip->SetStartOnly(1);
    }
    *pId = pClip->GetId();
    // The player keeps the creator's reference; the caller's pointer is borrowed.
    m_clips.push_back(pClip->GetId());
    if (ppClip != nullptr)
        *ppClip = pClip;
    return S_OK;
}

HRESULT CGroovePlayer::AddClipDuplicate(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId)
{
    return AddClip([&](ULONG id, CGrooveClip** pp) { return m_pManager->DuplicateClip(pszName, pSource, id, pp); }, playChannel,
                   pszName, ppClip, pId);
}

HRESULT CGroovePlayer::AddClipDuplicateById(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, ULONG sourceId, ULONG* pId)
{
    return AddClip([&](ULONG id, CGrooveClip** pp) { return m_pManager->CloneClip(pszName, sourceId, id, pp); }, playChannel,
                   pszName, ppClip, pId);
}

HRESULT CGroovePlayer::AddLinkedClip(LPCWSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId)
{
    return AddClip(
        [&](ULONG id, CGrooveClip** pp) {
            // The host is set as soon as the link exists, before AddClip applies the name, the
            // channel and the slicing.
            const HRESULT hr = m_pManager->LinkClip(pszName, pSource, id, pp);
            if (SUCCEEDED(hr))
                (*pp)->SetHost(this);
            return hr;
        },
        playChannel, pszName, ppClip, pId);
}

HRESULT CGroovePlayer::AttachClip(ULONG id)
{
    CAutoLock lock(this);
    if (m_pManager == nullptr)
        return E_FAIL;
    CGrooveClip* pClip = m_pManager->FindClip(id);
    if (pClip == nullptr)
        return E_FAIL;
    // An entry in m_clips stands for one reference. Leaving before AddRef keeps the two in step,
    // so that one DetachClip undoes one successful AttachClip.
    if (std::find(m_clips.begin(), m_clips.end(), id) != m_clips.end())
        return S_FALSE;
    pClip->SetHost(this);
    pClip->AddRef();
    m_clips.push_back(id);
    return S_OK;
}

HRESULT CGroovePlayer::DetachClip(ULONG id)
{
    CAutoLock lock(this);
    const auto it = std::find(m_clips.begin(), m_clips.end(), id);
    if (it == m_clips.end())
        return S_FALSE;
    // Checked before the erase: on E_FAIL the id stays in the list, and Process passes over ids
    // for which the manager finds no clip.
    if (m_pManager == nullptr || m_pManager->FindClip(id) == nullptr)
        return E_FAIL;
    m_clips.erase(it);
    return m_pManager->ReleaseClip(id);
}

HRESULT CGroovePlayer::ConvertClips(const WAVEFORMATEX* pFormat)
{
    CAutoLock lock(this);
    HRESULT result = S_OK;
    // Clips without audio are skipped. A failure does not end the run: the remaining clips are
    // still converted and the first error is the one returned.
    auto convert = [&](CGrooveClip* pClip) {
        if (pClip != nullptr && pClip->GetWave() != nullptr)
        {
            const HRESULT hr = pClip->ConvertWaveFormat(pFormat);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    };
    if (m_pManager != nullptr)
        for (ULONG id : m_clips)
            convert(m_pManager->FindClip(id));
    if (m_metronomeEnabled)
    {
        convert(m_pFirstClip.get());
        convert(m_pOtherClip.get());
    }
    return result;
}

// ---- previews ----

HRESULT CGroovePlayer::StartPreview(ULONG id)
{
    if (m_pManager == nullptr)
        return E_FAIL;
    CGrooveClip* pSource = m_pManager->FindClip(id);
    if (pSource == nullptr)
        return E_FAIL;
    {
        CAutoLock lock(this);
        // The search, like the one in StopPreview, relies on a copy answering GetId with the id of
        // its source.
        for (const ClipRef& p : m_previews)
            if (p->GetId() == id)
                return S_FALSE;
    }
    // Copied between the two lock scopes, so that rendering does not wait for it.
    ClipRef pCopy(CGrooveClip::CGrooveClipCopy(pSource, TRUE, FALSE));
    if (!pCopy)
        return E_OUTOFMEMORY;
    pCopy->SetHost(this);
    // The loop is opened in both units, replacing the one that came with the source.
    pCopy->SetLoopStart(0, GROOVE_UNIT_FIXED);
    pCopy->SetLoopStart(0, GROOVE_UNIT_FRAMES);
    pCopy->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FIXED);
    pCopy->SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FRAMES);
    pCopy->SetPlayChannel(2);
    pCopy->SetLooping(1);
    if (!pCopy->GetSliced())
    {
        pCopy->SetSliced(1);
        pCopy->SetStartOnly(1);
    }
    CAutoLock lock(this);
    try
    {
        // If the vector cannot grow, pCopy still owns the clip and releases it on return, and the
        // previews already playing are untouched.
        m_previews.push_back(std::move(pCopy));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // The count has changed, so the gain of every preview has to be worked out again, not just
    // that of the new one.
    ApplyPreviewGains();
    return S_OK;
}

HRESULT CGroovePlayer::StopPreview(ULONG id)
{
    CAutoLock lock(this);
    if (m_pManager == nullptr)
        return E_FAIL;
    const auto it = std::find_if(m_previews.begin(), m_previews.end(), [id](const ClipRef& p) { return p->GetId() == id; });
    if (it == m_previews.end())
        return S_FALSE;
    m_previews.erase(it);
    ApplyPreviewGains();
    return S_OK;
}

HRESULT CGroovePlayer::StopAllPreviews()
{
    CAutoLock lock(this);
    m_previews.clear();
    return S_OK;
}

void CGroovePlayer::ApplyPreviewGains()
{
    if (m_previews.empty())
        return;
    // Unrelated signals add in power, so this keeps the sum about equally loud: four previews play
    // at 0.5 each. An empty list has returned already, which rules out a division by zero.
    const float gain = static_cast<float>(1.0 / std::sqrt(static_cast<double>(m_previews.size())));
    for (ClipRef& p : m_previews)
        p->SetGain(gain);
}

// ---- metronome clips ----

HRESULT CGroovePlayer::LoadFirstClip(LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason)
{
    return LoadMetronomeClip(true, pszName, pszPath, pReason);
}

HRESULT CGroovePlayer::LoadOtherClip(LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason)
{
    return LoadMetronomeClip(false, pszName, pszPath, pReason);
}

HRESULT CGroovePlayer::LoadMetronomeClip(bool bFirst, LPCWSTR pszName, LPCWSTR pszPath, LONG* pReason)
{
    if (pszPath == nullptr || pszPath[0] == 0)
        return E_INVALIDARG;
    // The slot is filled by Init, so loading fails until Init has succeeded.
    if (!(bFirst ? m_pFirstClip : m_pOtherClip))
        return E_FAIL;
    // The loader converts to m_wfxOut, so it needs a usable format even before the output has been
    // set up.
    if (!IsFormatValid(m_wfxOut))
    {
        CAutoLock lock(this);
        m_wfxOut = WAVEFORMATEX{};
        m_wfxOut.wFormatTag = 3;
        m_wfxOut.nChannels = 2;
        m_wfxOut.nSamplesPerSec = 44100;
        m_wfxOut.nAvgBytesPerSec = 352800;
        m_wfxOut.nBlockAlign = 8;
        m_wfxOut.wBitsPerSample = 32;
    }
    // The file is read outside the lock.
    ClipRef pLoaded(new (std::nothrow) CGrooveClip(this, nullptr));
    if (!pLoaded)
        return E_OUTOFMEMORY;
    const HRESULT hr = pLoaded->LoadFile(pszName, pszPath, &m_wfxOut, pReason, FALSE, FALSE, 2000);
    if (FAILED(hr))
        return hr;
    // 0xF000000 is 3840 ticks times 65536, one measure of 4/4. UpdateMeter replaces it with the
    // length of the real measure.
    pLoaded->SetLength(0xF000000LL, GROOVE_UNIT_FIXED);
    pLoaded->SetLooping(1);
    pLoaded->SetSliced(1);
    if (!bFirst && pLoaded->GetEventCount() > 0)
    {
        // Fills the clip up to kOtherEvents copies of its first event, so that UpdateMeter only
        // has to move starts and never makes events during rendering.
        for (int i = pLoaded->GetEventCount(); i < kOtherEvents; ++i)
        {
            CGrooveEvent* pEvent = new (std::nothrow) CGrooveEvent(*pLoaded->GetEvent(0));
            if (pEvent == nullptr)
                return E_OUTOFMEMORY;
            const HRESULT hrInsert = pLoaded->InsertEvent(pEvent, pEvent->GetStart(GROOVE_UNIT_FIXED), FALSE, FALSE, nullptr);
            if (FAILED(hrInsert))
                return hrInsert;
        }
        // All events are parked at infinity, where none belongs to a beat, until UpdateMeter gives
        // the needed ones their places.
        for (int i = 0; i < pLoaded->GetEventCount(); ++i)
            pLoaded->GetEvent(i)->SetStart(kGrooveInfinite, GROOVE_UNIT_FIXED);
    }
    ClipRef pCopy(CGrooveClip::CGrooveClipCopy(pLoaded.get(), TRUE, FALSE));
    if (!pCopy)
        return E_OUTOFMEMORY;
    pCopy->SetHost(this);
    // Declared outside the locked scope so that the replaced clip is released after the lock is
    // let go, and freeing its audio does not hold up rendering.
    ClipRef pOld;
    {
        CAutoLock lock(this);
        ClipRef& slot = bFirst ? m_pFirstClip : m_pOtherClip;
        pOld = std::move(slot);
        slot = std::move(pCopy);
        ApplyMetronomeGains();
        // The events of the new clip are still parked, so without this they would stay silent
        // until the meter changed.
        if (!bFirst)
            m_relayout = 1;
    }
    return S_OK;
}

// ---- persistence ----

HRESULT CGroovePlayer::SaveParams(IStream* pStream)
{
    MP_DATA value = 0.0f;
    if (m_pGPParams != nullptr)
        m_pGPParams->GetParam(0, &value);
    // Count, index and value make the 12 bytes that PersistGetSize announces. Without media
    // parameters the value written is 0, so the size does not change.
    const INT32 count = 1, index = 0;
    if (FAILED(GrooveWriteExact(pStream, &count, 4)) || FAILED(GrooveWriteExact(pStream, &index, 4)) ||
        FAILED(GrooveWriteExact(pStream, &value, 4)))
        return E_FAIL;
    return S_OK;
}

HRESULT CGroovePlayer::LoadParams(IStream* pStream)
{
    INT32 count = 0;
    if (FAILED(GrooveReadExact(pStream, &count, 4)) || count < 0)
        return E_FAIL;
    // Each pair is read even when there is no parameter object, which leaves the stream just past
    // the block. A short read part way leaves the values already set in place.
    for (INT32 i = 0; i < count; ++i)
    {
        INT32 index = 0;
        MP_DATA value = 0.0f;
        if (FAILED(GrooveReadExact(pStream, &index, 4)) || FAILED(GrooveReadExact(pStream, &value, 4)))
            return E_FAIL;
        if (m_pGPParams != nullptr)
            m_pGPParams->SetParam(static_cast<DWORD>(index), value);
    }
    return S_OK;
}

// ---- rendering ----

HRESULT CGroovePlayer::Process(LONGLONG position, OrbiBuffer* input, OrbiBuffer* outputs, LONG count, LONGLONG,
                               std::vector<OrbiEvent>*)
{
    const LONG channels = m_wfxOut.nChannels != 0 ? m_wfxOut.nChannels : 2;
    m_blockPosition = position;
    // The first output decides the block length; the input's length serves only when there are no
    // outputs.
    m_blockFrames = outputs != nullptr && count > 0 ? outputs[0].frames : (input != nullptr ? input->frames : 0);
    float* pIn = input != nullptr ? RecordData(*input, m_wfxIn.nChannels != 0 ? m_wfxIn.nChannels : channels) : nullptr;
    float* pOut = nullptr;
    // Every output passes through RecordData so that its pending zero fill is carried out, though
    // only the first one is mixed into.
    for (LONG i = 0; outputs != nullptr && i < count; ++i)
    {
        float* p = RecordData(outputs[i], channels);
        if (i == 0)
            pOut = p;
    }
    if (pOut == nullptr)
        return input == nullptr ? S_OK : E_POINTER;
    // This overwrites the output, so it must come before anything is added. When input and output
    // share the same memory the signal is already in place.
    if ((m_metronomeEnabled || m_previewEnabled) && pIn != nullptr && pIn != pOut)
        std::memcpy(pOut, pIn, static_cast<size_t>(m_blockFrames) * channels * sizeof(float));
    if (m_metronomeRunning && m_metronomeEnabled)
        RenderMetronome(pOut, channels);

    CGrooveRenderPass pass;
    if (m_pManager != nullptr && !m_clips.empty())
    {
        // The key is looked up at most once per block, for the tick at the block's middle, and
        // only when a clip is really going to play. Without a context it stays -1, the value also
        // passed for metronome clips and previews.
        INT32 key = -1;
        bool bKeyLooked = false;
        for (ULONG id : m_clips)
        {
            CGrooveClip* pClip = m_pManager->FindClipForRender(id);
            if (pClip == nullptr)
                continue;
            const INT32 channel = pClip->GetPlayChannel();
            // Channel 1 follows the play-clips flag and channel 2 the preview flag; clips on other
            // channels stay silent.
            if (!((channel == 1 && m_playClips) || (channel == 2 && m_previewEnabled)))
                continue;
            if (!bKeyLooked && m_pContext != nullptr)
            {
                key = m_pContext->GetKeyAt(SamplesToTicks(position + m_blockFrames / 2));
                bKeyLooked = true;
            }
            RenderClip(pClip, pOut, position, m_blockFrames, key);
        }
    }
    if (m_previewEnabled)
        for (ClipRef& p : m_previews)
            RenderClip(p.get(), pOut, position, m_blockFrames, -1);
    m_runningPosition = position + m_blockFrames;
    return S_OK;
}

void CGroovePlayer::RenderClip(CGrooveClip* pClip, float* pOut, LONGLONG firstSample, LONG frames, INT32 key)
{
    if (frames > 0)
        pClip->Render(pOut, &m_wfxOut, key, firstSample, frames, 0);
}

// Walks the block in segments that each lie within one meter. With a change to 3/4 in the middle
// of a block, the first pass renders up to the change and the second starts there with the new
// beat and measure.
HRESULT CGroovePlayer::RenderMetronome(float* pOut, LONG channels)
{
    if (m_pContext == nullptr || !m_pContext->IsRunning())
        return S_OK;
    if (pOut == nullptr)
        return E_FAIL;
    const LONGLONG blockEnd = m_blockPosition + m_blockFrames;
    const LONGLONG tBegin = SamplesToTicks(m_blockPosition);
    const LONGLONG tEnd = SamplesToTicks(blockEnd);
    LONGLONG t = tBegin;
    // The body runs at least once, so a block whose two ends convert to the same tick value is
    // still rendered.
    do
    {
        LONGLONG segmentEnd = tEnd;
        UpdateMeter(t, &segmentEnd);
        // Guarantees progress: a segment that does not move forward is stretched to the block's
        // end, which ends the loop.
        if (segmentEnd <= t)
            segmentEnd = tEnd;
        // The block's own edges are used as they are, since converting them to ticks and back
        // could round a frame away. Inner edges use the same conversion for the end of one segment
        // and the start of the next, so the two meet without gap or overlap.
        LONGLONG s0 = m_blockPosition, s1 = blockEnd;
        if (t != tBegin)
            s0 = std::clamp(TicksToSamples(t), m_blockPosition, blockEnd);
        if (segmentEnd != tEnd)
            s1 = std::clamp(TicksToSamples(segmentEnd), s0, blockEnd);
        const LONG frames = static_cast<LONG>(s1 - s0);
        float* pSegment = pOut + (s0 - m_blockPosition) * channels;
        if (frames > 0)
        {
            if (m_firstTone)
                RenderFirstTone(pSegment, s0, frames, t, segmentEnd);
            else if (m_pFirstClip)
                RenderClip(m_pFirstClip.get(), pSegment, s0, frames, -1);
            if (m_otherTone)
                RenderOtherTone(pSegment, s0, frames, t, segmentEnd);
            else if (m_pOtherClip)
                RenderClip(m_pOtherClip.get(), pSegment, s0, frames, -1);
        }
        t = segmentEnd;
    } while (t < tEnd);
    return S_OK;
}

// Falls back to 4/4 from tick 0 when there is no map or its entry is out of range. Must run before
// the tones and clips of a segment, which read the members set here.
void CGroovePlayer::UpdateMeter(LONGLONG t, LONGLONG* pSegmentEnd)
{
    INivoMeterMap* pMap = m_pContext != nullptr ? m_pContext->GetMeterMap() : nullptr;
    LONG startTick = 0, numerator = 4, power = 2;
    LONG index = 0;
    if (pMap != nullptr)
    {
        index = pMap->GetMeterIndexAt(static_cast<LONG>(t >> 16));
        LONG n = 0, p = 0, s = 0;
        if (SUCCEEDED(pMap->GetMeterChangeAt(index, &s, &n, &p)) && n > 0 && p >= 0 && p <= 8)
        {
            startTick = s;
            numerator = n;
            power = p;
        }
    }
    // 3840 ticks make a whole note and power is the exponent of the denominator. In 6/8 the power
    // is 3, so a beat is 480 ticks and a measure 2880.
    m_beat = (3840LL << 16) >> power;
    m_measure = numerator * m_beat;
    m_meterStart = static_cast<LONGLONG>(startTick) << 16;
    if (numerator != m_lastNumerator || power != m_lastDenominatorPower)
    {
        m_relayout = 1;
        m_lastNumerator = numerator;
        m_lastDenominatorPower = power;
    }
    // With the length at one measure and both sync and loop start at the meter's first tick, the
    // clip repeats on each bar line counted from the meter change.
    auto layOut = [&](CGrooveClip* pClip) {
        pClip->SetLength(m_measure, GROOVE_UNIT_FIXED);
        pClip->SetSyncStart(startTick, GROOVE_UNIT_TICKS);
        pClip->SetLoopStart(startTick, GROOVE_UNIT_TICKS);
        pClip->SetLoopLength(0x7FFFFFFF, GROOVE_UNIT_TICKS);
    };
    if (!m_firstTone && m_pFirstClip)
        layOut(m_pFirstClip.get());
    if (!m_otherTone && m_pOtherClip)
    {
        layOut(m_pOtherClip.get());
        // The flag is cleared only when the starts are really written. While the other beats sound
        // as a tone it stays set, so switching to the clip later still lays it out.
        if (m_relayout && m_pOtherClip->GetEventCount() >= kOtherEvents)
        {
            m_relayout = 0;
            // The first beat belongs to the other clip, so event 0 goes on beat two. In 4/4 events
            // 0 to 2 start at 960, 1920 and 2880 ticks, and the rest are parked.
            for (int i = 0; i < kOtherEvents; ++i)
                m_pOtherClip->GetEvent(i)->SetStart(i < numerator - 1 ? (i + 1) * m_beat : kGrooveInfinite, GROOVE_UNIT_FIXED);
        }
    }
    if (pMap != nullptr && *pSegmentEnd > t)
    {
        // The segment end is exclusive, hence the -1: a change exactly at the end belongs to the
        // next block.
        const LONG endIndex = pMap->GetMeterIndexAt(static_cast<LONG>((*pSegmentEnd - 1) >> 16));
        LONG next = 0, n = 0, p = 0;
        // Only the next change is taken, even if several fall in the segment; the loop in
        // RenderMetronome comes back for the others.
        if (endIndex != index && SUCCEEDED(pMap->GetMeterChangeAt(index + 1, &next, &n, &p)))
        {
            const LONGLONG nextStart = static_cast<LONGLONG>(next) << 16;
            if (nextStart > t && nextStart < *pSegmentEnd)
            {
                *pSegmentEnd = nextStart;
                m_relayout = 1;
            }
        }
    }
}

void CGroovePlayer::RenderFirstTone(float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1)
{
    RenderTone(true, pOut, firstSample, frames, t0, t1);
}

void CGroovePlayer::RenderOtherTone(float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1)
{
    RenderTone(false, pOut, firstSample, frames, t0, t1);
}

float CGroovePlayer::StepEnvelope(float e, bool gate, float attack, float release)
{
    return gate ? std::min(1.0f, e + attack) : std::max(0.0f, e - release);
}

void CGroovePlayer::RenderTone(bool bFirst, float* pOut, LONGLONG firstSample, LONG frames, LONGLONG t0, LONGLONG t1)
{
    const LONG channels = m_wfxOut.nChannels != 0 ? m_wfxOut.nChannels : 2;
    const double rate = m_wfxOut.nSamplesPerSec != 0 ? m_wfxOut.nSamplesPerSec : GetSampleRate();
    if (rate <= 0 || m_measure <= 0)
        return;
    // Cut to just under a beat so that a long duration cannot run into the next beat. The default
    // of 57600 ticks thus becomes almost the whole 960-tick beat in 4/4.
    const LONGLONG sounding = std::min(m_toneDuration, m_beat - 1);
    const double frequency = bFirst ? m_firstFrequency : m_otherFrequency;
    const float gain = m_volume * (bFirst ? m_firstGain : m_otherGain);
    // A reference to the member, so that the level carries on across segments and blocks;
    // restarting it at each one would click.
    float& e = bFirst ? m_firstEnvelope : m_otherEnvelope;
    // The rise takes 0.2 ms and the fall 10 ms: at 44100 Hz that is about 9 frames up and 441
    // down.
    const float attack = static_cast<float>(1.0 / (rate * 0.0002));
    const float release = static_cast<float>(1.0 / (rate * 0.01));
    const double span = static_cast<double>(t1 - t0);
    for (LONG i = 0; i < frames; ++i)
    {
        // Spreads the segment's ticks evenly over its frames, which avoids a time conversion for
        // every sample.
        const LONGLONG t = t0 + static_cast<LONGLONG>(std::llround(static_cast<double>(i) / frames * span));
        const LONGLONG m = FloorMod(t - m_meterStart, m_measure);
        // Both tones measure from the bar line. In 4/4 at tick 1000 of the measure, m / m_beat is
        // 1 and the remainder is 40, so only the other tone is open; below tick 960 the beat index
        // is 0 and only the first tone can be.
        const bool gate = bFirst ? m < sounding : (m % m_beat) < sounding && m / m_beat >= 1;
        e = StepEnvelope(e, gate, attack, release);
        if (e <= 0.0f)
            continue;
        // The phase comes from the absolute sample position, so it runs on smoothly over block
        // edges and skipped silent frames. Keeping just the fraction of a cycle preserves the
        // sine's precision at late positions.
        const double cycles = frequency * static_cast<double>(firstSample + i) / rate;
        const float v = static_cast<float>(e * gain * std::sin(kTwoPi * (cycles - std::floor(cycles))));
        if (channels == 1)
            pOut[i] += v;
        else
        {
            pOut[channels * i] += v;
            pOut[channels * i + 1] += v;
        }
    }
}
