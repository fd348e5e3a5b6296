/*
 * Ties a pattern's short id to the groove clip that holds its audio, and covers that clip's life:
 * creation, settings, slices, streams, wave export and release. Work on an existing clip starts at
 * Find, which asks the manager in use and hides clips marked as outside patterns. New clips are
 * made by the manager under the pattern's id and then get their host, audio and loop flags here.
 * The clips belong to the manager; the static state visible here is a fallback manager for when
 * the transport has none. So a manager must be reachable before a call on an id can succeed.
 */
#include "CGroovePatternClips.h"

#include "CAcidWave.h"
#include "CAudEvent.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CPersistArchive.h"
#include "CRiffWaveFile.h"
#include "CTransport.h"
#include "IAudioFileProgress.h"
#include "CWaveMem.h"
#include "FileApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

CGroovePatternClips& CGroovePatternClips::Get()
{
    static CGroovePatternClips s_clips;
    return s_clips;
}

// A plain pointer that is not owned: nothing here releases it, so whoever sets it must keep the
// manager alive, or set null again, while these methods can run.
CGrooveClipManager* CGroovePatternClips::s_pDetached = nullptr;

void CGroovePatternClips::SetDetachedManager(CGrooveClipManager* pManager)
{
    s_pDetached = pManager;
}

// Looked up afresh on each call, so a transport that appears or goes away takes effect at once.
// The transport's manager wins over the detached one when both exist, and the result is null when
// there is neither.
CGrooveClipManager* CGroovePatternClips::Manager()
{
    CTransport* pTransport = PeekTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    return pManager ? pManager : s_pDetached;
}

// The sign is tested before the cast because -1 would turn into the huge ULONG 0xFFFFFFFF. A clip
// marked outside patterns counts as missing although the manager still has it under the id. No
// reference is added here for the caller.
CGrooveClip* CGroovePatternClips::Find(short nId)
{
    CGrooveClipManager* pManager = Manager();
    CGrooveClip* pClip = (pManager && nId >= 0) ? pManager->FindClip(static_cast<ULONG>(nId)) : nullptr;
    return (pClip && !pClip->IsOutsidePatterns()) ? pClip : nullptr;
}

HRESULT CGroovePatternClips::ReleaseClip(short nId)
{
    // Only the pattern's own clip: a pattern whose clip could not go under its id (another
    // clip held it) must not release that other clip.
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return S_FALSE;
    // Held elsewhere too, the clip stays under the id without being the pattern's any more.
    if (pClip->GetRefCount() > 1)
        pClip->SetOutsidePatterns(TRUE);
    // The mark has to be set before this call: with a count of 1 this drops the last reference,
    // and pClip must not be touched afterwards.
    pClip->Release();
    return S_OK;
}

// The outputs are cleared first, so a failed call leaves a null clip and 0 ticks. The source is
// checked through Find, as the manager alone might also accept a clip that no longer belongs to a
// pattern.
HRESULT CGroovePatternClips::CloneClip(short nSourceId, short nId, LPCWSTR pszName, LONG* plTicks, CGrooveClip** ppClip)
{
    if (ppClip)
        *ppClip = nullptr;
    if (plTicks)
        *plTicks = 0;
    CGrooveClipManager* pManager = Manager();
    if (!pManager || nSourceId < 0 || nId < 0)
        return E_UNEXPECTED;
    if (!Find(nSourceId))
        return E_FAIL;   // no clip of a pattern under the source's id
    CGrooveClip* pClip = nullptr;
    HRESULT hr = pManager->CloneClip(pszName, static_cast<ULONG>(nSourceId), static_cast<ULONG>(nId), &pClip);
    // A success code without a clip is turned into E_FAIL, so callers may take success to mean
    // that the clip exists.
    if (FAILED(hr) || !pClip)
        return FAILED(hr) ? hr : E_FAIL;
    if (plTicks)
        *plTicks = static_cast<LONG>(pClip->GetLength(GROOVE_UNIT_TICKS));
    if (ppClip)
        *ppClip = pClip;
    return S_OK;
}

HRESULT CGroovePatternClips::SetLengthTicks(short nId, LONG lTicks)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    pClip->SetLength(lTicks, GROOVE_UNIT_TICKS);
    return S_OK;
}

// On FALSE the value is left as it was, so a caller must test the result or set a default
// beforehand.
BOOL CGroovePatternClips::GetSetting(short nId, Setting setting, LONG* plValue)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip || !plValue)
        return FALSE;
    switch (setting)
    {
    case SETTING_TRANSIENT:
        *plValue = pClip->GetTransientSetting();
        return TRUE;
    case SETTING_DIVISIONS:
        *plValue = pClip->GetDivisions();
        return TRUE;
    case SETTING_BEATS:
        *plValue = pClip->GetBeats();
        return TRUE;
    case SETTING_MAX_BEATS:
        *plValue = pClip->GetMaxBeats();
        return TRUE;
    case SETTING_CHANNELS:
    case SETTING_SAMPLE_RATE:
    {
        const WAVEFORMATEX* pFormat = pClip->GetWaveFormat(FALSE);
        if (!pFormat)
            return FALSE;
        *plValue = setting == SETTING_CHANNELS ? static_cast<LONG>(pFormat->nChannels)
                                               : static_cast<LONG>(pFormat->nSamplesPerSec);
        return TRUE;
    }
    // The frame count is 64-bit and the setting a LONG, so longer waves read as 0x7FFFFFFF instead
    // of wrapping to a negative number.
    case SETTING_FRAMES:
    {
        const CWaveMem* pWave = pClip->GetWave();
        if (!pWave)
            return FALSE;
        *plValue = static_cast<LONG>(std::min<LONGLONG>(pWave->GetFrames(), 0x7FFFFFFF));
        return TRUE;
    }
    }
    return FALSE;
}

HRESULT CGroovePatternClips::SetSetting(short nId, Setting setting, LONG lValue)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    switch (setting)
    {
    case SETTING_TRANSIENT:
        pClip->SetTransientSetting(lValue);
        return S_OK;
    case SETTING_DIVISIONS:
        pClip->SetDivisions(lValue);
        return S_OK;
    case SETTING_BEATS:
    {
        pClip->SetBeats(lValue);
        // The same audio as a loop of more or fewer beats is played at another tempo: the
        // slice markers, placed in beats, stay within the audio.
        const ULONG beats = static_cast<ULONG>(lValue);
        pClip->ComputeTempo(&beats);
        return S_OK;
    }
    // These can be read through GetSetting but not set here. They get the same E_INVALIDARG as a
    // value outside the enum.
    case SETTING_MAX_BEATS:
    case SETTING_CHANNELS:
    case SETTING_FRAMES:
    case SETTING_SAMPLE_RATE:
        break;
    }
    return E_INVALIDARG;
}

// The list is emptied before the clip is looked up, so a missing clip leaves no old slices in it.
// An empty list with TRUE means a clip that has no events.
BOOL CGroovePatternClips::GetSliceTicks(short nId, std::vector<SliceTicks>* pSlices)
{
    if (!pSlices)
        return FALSE;
    pSlices->clear();
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return FALSE;
    // Start, length and end are each clamped on their own. Values of -10, 100 and 90 come out as
    // 0, 100 and 90, so start plus length need not equal end.
    const auto ticks = [](LONGLONG llValue) { return static_cast<LONG>(std::clamp<LONGLONG>(llValue, 0, 0x7FFFFFFF)); };
    pSlices->reserve(static_cast<size_t>(pClip->GetEventCount()));
    for (int i = 0; i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pEvent = pClip->GetEvent(i);
        pSlices->push_back({ticks(pEvent->GetStart(GROOVE_UNIT_TICKS)), ticks(pEvent->GetLength(GROOVE_UNIT_TICKS, FALSE)),
                            ticks(pEvent->GetEnd(GROOVE_UNIT_TICKS, FALSE))});
    }
    return TRUE;
}

HRESULT CGroovePatternClips::SyncMarkers(short nId, CUndoMultiStep* pMultiStep)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    pClip->GetMarkerManager().Refresh(pMultiStep != nullptr, pMultiStep);
    return S_OK;
}

// Unlike SyncMarkers, which reports S_OK once the clip is found, this passes on the marker
// manager's own result, so a failed rebuild reaches the caller.
HRESULT CGroovePatternClips::SyncSlices(short nId, CUndoMultiStep* pMultiStep)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    return pClip->GetMarkerManager().RebuildEvents(pMultiStep != nullptr, pMultiStep);
}

HRESULT CGroovePatternClips::ConvertFormat(short nId, const WAVEFORMATEX* pFormat)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    return pClip->ConvertWaveFormat(pFormat);
}

HRESULT CGroovePatternClips::SaveClipStream(short nId, IStream* pStream)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    return pClip->SaveToStream(pStream, TRUE, pClip->GetLinkedFlag(), pClip->GetLinkedId());
}

HRESULT CGroovePatternClips::LoadClipStream(short nId, IStream* pStream, BOOL bProjectClip)
{
    CGrooveClipManager* pManager = Manager();
    if (!pManager || nId < 0)
        return E_UNEXPECTED;
    CGrooveClip* pClip = nullptr;
    HRESULT hr = pManager->NewClip(static_cast<ULONG>(nId), &pClip);
    if (FAILED(hr))
        return hr;
    // S_FALSE passes a SUCCEEDED test although nothing has been read: the stream still stands at
    // the start of the clip's data.
    if (!pClip)
        return S_FALSE;
    CTransport* pTransport = PeekTransport();
    pClip->SetHost(pTransport ? pTransport->GetGrooveClipHost() : nullptr);
    hr = pClip->LoadFromStream(pStream);
    if (FAILED(hr))
    {
        // The stream may have given the clip its own id: the new clip is released under the
        // pattern's, never another clip of the stream's id.
        pClip->SetId(static_cast<ULONG>(nId));
        pManager->ReleaseClip(static_cast<ULONG>(nId));
        return hr;
    }
    // The id is put back after a good load too, since the stream may have replaced it and the clip
    // has to go on carrying the pattern's id.
    pClip->SetId(static_cast<ULONG>(nId));
    if (bProjectClip)
        MakePatternClip(pClip);
    return S_OK;
}

// Turns looping on in each case, but slicing only where the clip has none. Such a clip is also
// marked start-only, the mark ResliceClip looks for and ExportClipWave passes on. A clip that came
// with slices keeps its own start-only value.
void CGroovePatternClips::MakePatternClip(CGrooveClip* pClip)
{
    pClip->SetLooping(1);
    if (!pClip->GetSliced())
    {
        pClip->SetSliced(1);
        pClip->SetStartOnly(1);
    }
}

HRESULT CGroovePatternClips::LoadClipFile(short nId, LPCWSTR pszPath, const WAVEFORMATEX* pFormat, LONG* plTicks,
                                          CGrooveClip** ppClip)
{
    if (ppClip)
        *ppClip = nullptr;
    if (plTicks)
        *plTicks = 0;
    CGrooveClipManager* pManager = Manager();
    if (!pManager || nId < 0)
        return E_UNEXPECTED;
    CTransport* pTransport = PeekTransport();
    CGrooveClip* pClip = nullptr;
    LONG reason = 0;
    HRESULT hr = pManager->LoadClip(nullptr, pszPath, pFormat, static_cast<ULONG>(nId),
                                    pTransport ? pTransport->GetGrooveClipHost() : nullptr, &pClip, &reason, FALSE);
    // A missing clip is an error here, whereas LoadClipStream answers S_FALSE for it.
    if (FAILED(hr) || !pClip)
        return FAILED(hr) ? hr : E_FAIL;
    if (plTicks)
        *plTicks = static_cast<LONG>(pClip->GetLength(GROOVE_UNIT_TICKS));
    MakePatternClip(pClip);
    if (ppClip)
        *ppClip = pClip;
    return S_OK;
}

// Acts only on clips marked start-only, such as those MakePatternClip had to slice itself. Others
// keep their slices and get S_FALSE, with plTicks not written.
HRESULT CGroovePatternClips::ResliceClip(short nId, LONG* plTicks)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip)
        return E_UNEXPECTED;
    if (!pClip->GetStartOnly())
        return S_FALSE;
    pClip->SetSliced(0);
    pClip->SetStartOnly(0);
    pClip->SetDivisions(4);
    pClip->SetTransientSetting(90);
    // Runs last, once both flags are cleared and the new division and transient values are in
    // place. The length is read after it, so the ticks reported are those of the resliced clip.
    HRESULT hr = pClip->ResetSlices();
    if (FAILED(hr))
        return hr;
    if (plTicks)
        *plTicks = static_cast<LONG>(pClip->GetLength(GROOVE_UNIT_TICKS));
    return S_OK;
}

// Reads the file directly, with no clip or manager involved, so it can be called before a pattern
// has a clip. The two results are written only when the read succeeds.
HRESULT CGroovePatternClips::ReadWaveLoopInfo(LPCWSTR pszPath, BOOL* pbAcid, LONGLONG* pllFrames)
{
    if (!pbAcid || !pllFrames)
        return E_POINTER;
    CAcidWave wave;
    HRESULT hr = wave.Read(pszPath);
    if (FAILED(hr))
        return hr;
    *pbAcid = wave.HasAcid();
    *pllFrames = wave.GetLength(3);
    wave.Close();
    return S_OK;
}

HRESULT CGroovePatternClips::PersistClipSettings(short nId, CPersistArchive* pArchive)
{
    CGrooveClip* pClip = Find(nId);
    if (!pClip || !pArchive)
        return E_UNEXPECTED;
    return pArchive->SerializeObject(pClip->AsPersistStreamInit());
}

// Loads the clip into a temporary object and throws it away, which moves the stream past the
// clip's data. The object is never handed to the manager, so no pattern id is taken or replaced.
HRESULT CGroovePatternClips::DropClipStream(IStream* pStream)
{
    CGrooveClip* pClip = new (std::nothrow) CGrooveClip(nullptr);
    if (!pClip)
        return E_OUTOFMEMORY;
    CTransport* pTransport = PeekTransport();
    pClip->SetHost(pTransport ? pTransport->GetGrooveClipHost() : nullptr);
    const HRESULT hr = pClip->LoadFromStream(pStream);
    pClip->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGroovePatternClips::ExportClipWave(short nId, LPCWSTR pszPath, LONG lBitDepth, BOOL bAcid,
                                            IAudioFileProgress* pProgress)
{
    CGrooveClip* pClip = Find(nId);
    const CWaveMem* pWave = pClip ? pClip->GetWave() : nullptr;
    if (!pWave || !pszPath)
        return E_FAIL;
    // Channels and sample rate are kept from the clip's wave and only the sample form changes.
    // Stereo at 44100 Hz and 16 bits gives 2 * 16 / 8 = 4 bytes a frame and 176400 bytes a second.
    WAVEFORMATEX format = pWave->GetFormat();
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.wBitsPerSample = static_cast<WORD>(lBitDepth);
    format.nBlockAlign = static_cast<WORD>(format.nChannels * lBitDepth / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 0;
    constexpr INT32 kBlockFrames = 32768;
    // Holds one block, 131072 bytes for 4-byte frames. It is allocated before the file is opened,
    // so running out of memory here leaves nothing on disk.
    std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[static_cast<size_t>(kBlockFrames) * format.nBlockAlign]);
    if (!pBuffer)
        return E_OUTOFMEMORY;
    const INT32 frames = static_cast<INT32>(std::min<LONGLONG>(pWave->GetFrames(), 0x7FFFFFFF));

    auto* pFile = new (std::nothrow) CRiffWaveFile();
    if (!pFile)
        return E_OUTOFMEMORY;
    pFile->AddRef();
    HRESULT hr = pFile->Open(pszPath, 4, format.nBlockAlign, frames);
    // Remembers that the file was opened by this call. Without it, a failed Open would lead to
    // deleting a file that was already at the path.
    const BOOL bMade = SUCCEEDED(hr);
    if (SUCCEEDED(hr))
        hr = pFile->WriteHeader(&format);
    if (FAILED(hr))
        hr = E_FAIL;
    if (SUCCEEDED(hr) && bAcid)
    {
        // The slices' starts and the clip's loop data.
        std::vector<INT32> starts;
        hr = pClip->GetSliceSamples(&starts);
        std::vector<LONG> slices(starts.begin(), starts.end());
        if (SUCCEEDED(hr))
            hr = pFile->SetAcidInfo(!pClip->GetStartOnly(), pClip->GetLooping(), pClip->GetFollowKey(), pClip->GetBeats(),
                                    pClip->GetRootKey(), slices.data(), static_cast<int>(slices.size()));
    }
    // 70000 frames go out as blocks of 32768, 32768 and 4464, with progress at 47, 94 and 100.
    // With 0 frames the loop is skipped, so the division by frames below never meets zero.
    for (INT32 at = 0; SUCCEEDED(hr) && at < frames; at += kBlockFrames)
    {
        const INT32 n = std::min(kBlockFrames, frames - at);
        // Write has to report exactly n frames; a short write, as on a full disk, counts as a
        // failure.
        if (FAILED(pClip->ReadSamples(at, at + n, pBuffer.get(), &format)) || pFile->Write(pBuffer.get(), n) != n)
            hr = E_FAIL;
        if (SUCCEEDED(hr) && pProgress)
        {
            pProgress->SetPos(static_cast<int>(std::lround(static_cast<double>(at + n) / frames * 100)));
            // Asked once after each written block, the last included, so even a cancel at 100
            // percent discards the file. Without a progress object the export cannot be cancelled.
            if (pProgress->IsCancelled())
                hr = E_ABORT;
        }
    }
    // Closed after failures as well, and before the delete below, since Windows may refuse to
    // delete a file that is still open. A close error counts only if all went well before, so
    // E_ABORT is not overwritten.
    const HRESULT hrClose = pFile->Close();
    pFile->Release();
    if (SUCCEEDED(hr) && FAILED(hrClose))
        hr = E_FAIL;
    // A failed export leaves no half-written file behind.
    if (FAILED(hr) && bMade)
        DeleteFile(pszPath);
    return hr;
}

namespace
{
    // Fills the wave's frames [0, frames) from the event's frames [first, ...): the event's
    // channels spread over the wave's (a mono event on every one), silence past the event.
    HRESULT FillWaveFromEvent(CWaveMem* pWave, CAudEvent* pEvent, LONGLONG llFirst, INT32 frames)
    {
        const int nOut = pWave->GetFormat().nChannels;
        const int nIn = pEvent->GetChannelCount();
        // The buffer must have room for one frame more than frames, because the silence runs one
        // frame further: 300 stereo frames need 602 floats.
        float* pOut = pWave->GetSamples();
        if (!pOut || nIn < 1 || nOut < 1)
            return E_FAIL;
        const LONGLONG llEventEnd = pEvent->GetLength();
        // With an event of 1000 frames, a first frame of 900 and 300 wanted, 100 are read and 200
        // stay silent. A first frame past the end gives a negative difference, clamped to 0, and
        // the whole wave is silent.
        const LONGLONG llRead = std::clamp<LONGLONG>(llEventEnd - llFirst, 0, frames);
        // The frames read below are written whole; those past the event, and the frame after the
        // last, are silence.
        std::fill(pOut + static_cast<size_t>(llRead) * nOut, pOut + static_cast<size_t>(nOut) * (static_cast<size_t>(frames) + 1), 0.0f);
        constexpr LONGLONG kBlockFrames = 16384;
        std::unique_ptr<float[]> pBlock(new (std::nothrow) float[static_cast<size_t>(kBlockFrames * nIn)]);
        if (!pBlock)
            return E_OUTOFMEMORY;
        for (LONGLONG at = 0; at < llRead; at += kBlockFrames)
        {
            const LONGLONG n = std::min(kBlockFrames, llRead - at);
            if (!pEvent->ReadFramesFloat(static_cast<LONG>(llFirst + at), static_cast<LONG>(llFirst + at + n), pBlock.get()))
                return E_FAIL;
            if (nIn == nOut)
            {
                std::memcpy(pOut + static_cast<size_t>(at * nOut), pBlock.get(), static_cast<size_t>(n * nOut) * sizeof(float));
                continue;
            }
            // Output channels beyond the event's repeat its last one: stereo into four channels
            // gives 0, 1, 1, 1. With fewer outputs the extra channels are dropped, not mixed, so
            // stereo into mono keeps channel 0 alone.
            for (LONGLONG f = 0; f < n; ++f)
            {
                for (int c = 0; c < nOut; ++c)
                    pOut[static_cast<size_t>((at + f) * nOut + c)] = pBlock[static_cast<size_t>(f * nIn + std::min(c, nIn - 1))];
            }
        }
        return S_OK;
    }
}

HRESULT CGroovePatternClips::BuildClipFromAudio(short nId, LPCWSTR pszName, CAudEvent* pEvent, LONGLONG llFirst,
                                                LONGLONG llFrames, const WAVEFORMATEX* pFormat, LONG lTempo,
                                                LONG* plTicks, CString* pPath)
{
    if (plTicks)
        *plTicks = 0;
    if (pPath)
        pPath->Empty();
    CGrooveClipManager* pManager = Manager();
    if (!pManager || nId < 0)
        return E_UNEXPECTED;
    // The frame count stays below 0x7FFFFFFF so that it fits an INT32 even with the extra silent
    // frame added. The limit on llFirst keeps the start position within a LONG.
    if (!pEvent || !pFormat || pFormat->nChannels < 1 || llFirst < 0 || llFirst > 0x7FFFFFFF || llFrames <= 0 ||
        llFrames >= 0x7FFFFFFF)
        return E_FAIL;
    CGrooveClip* pClip = nullptr;
    HRESULT hr = pManager->NewClip(static_cast<ULONG>(nId), &pClip);
    if (FAILED(hr) || !pClip)
        return FAILED(hr) ? hr : E_FAIL;
    CTransport* pTransport = PeekTransport();
    pClip->SetHost(pTransport ? pTransport->GetGrooveClipHost() : nullptr);
    // Both limits are raised before the wave is made. The seconds value lies close to the largest
    // double, so in practice length in time is not limited.
    pClip->SetMaxBeats(256);
    pClip->SetMaxSeconds(1.7e308);
    // The wave holds float frames of the format's channels and rate.
    WAVEFORMATEX format = *pFormat;
    // This has to match what FillWaveFromEvent writes through its float pointer: 4 bytes a sample,
    // so 8 bytes a frame for stereo.
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.wBitsPerSample = 32;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * 4);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 0;
    const INT32 frames = static_cast<INT32>(llFrames);
    hr = pClip->CreateWave(frames, format);
    if (SUCCEEDED(hr))
        hr = pClip->GetWave() ? FillWaveFromEvent(pClip->GetWave(), pEvent, llFirst, frames) : E_FAIL;
    const LPCWSTR pszPath = pEvent->GetSegmentFilePath(0);
    if (SUCCEEDED(hr))
        hr = pClip->InitFromWave(pszName, pszPath, frames, nullptr, &format, lTempo, 2000);
    if (FAILED(hr))
    {
        // The clip has been under the pattern's id since NewClip, so any failure after that must
        // release it, or the pattern would keep a half-built clip.
        pManager->ReleaseClip(static_cast<ULONG>(nId));
        return hr;
    }
    if (plTicks)
        *plTicks = static_cast<LONG>(pClip->GetLength(GROOVE_UNIT_TICKS));
    if (pPath)
        *pPath = pszPath ? pszPath : u"";
    return S_OK;
}
