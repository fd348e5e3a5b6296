/*
 * Copies the frames that a set of events uses into new compact wave images and moves the events'
 * segments onto them. g_state carries the job: BundleBegin sets the targets, BundleAddEvent
 * gathers the ranges per source file, BundleWriteAudio does the work and BundleEnd clears the
 * state. The writing has a fixed order: formats are settled, ranges are copied to temporary files,
 * these are renamed, and only then are segments changed. A range's index in its source's CRangeSet
 * ties the steps together, as CopyRanges stores the new start under the index that the re-pointing
 * looks up.
 */
#include "AudioBundle.h"

#include "AudioFileResults.h"
#include "AudioFileUi.h"
#include "CAudEvent.h"
#include "CDosFileSys.h"
#include "CFileRef.h"
#include "CListWaveFile.h"
#include "CRiffWaveFile.h"
#include "CString.h"
#include "SampleRoutines.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <vector>

namespace
{
    constexpr UINT kIdsWritingMono = 173;     // "Writing compacted audio (mono)"
    constexpr UINT kIdsWritingStereo = 174;   // "Writing compacted audio (stereo)"
    constexpr UINT kIdsMissingAudio = 175;    // "Please delete events containing missing audio before attempting to save as a bundle."
    constexpr UINT kBundleMbIconWarning = 0x30;
    constexpr LONG kPieceFrames = 32768;
    constexpr size_t kBufferBytes = 256 * 1024;

    struct SState
    {
        bool running = false;
        CString target;
        CString second;
        int bits = 0;
        BOOL dither = FALSE;
        // The set rejects duplicates, while order keeps the sequence in which events were added.
        // No reference is taken on the events or files, so they must live until the job ends.
        std::set<CAudEvent*> events;
        std::vector<CAudEvent*> order;
        std::map<CFileRef*, CRangeSet> used;
    };
    SState g_state;

    bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
    {
        // The 18 bytes run from wFormatTag through cbSize, so sample rate and bit depth must match
        // too, and padding after cbSize stays out of the comparison.
        return std::memcmp(&a, &b, 18) == 0;
    }

    // One target image: where it is written first, where it goes, and its format.
    struct STarget
    {
        CString temp;
        CString final;
        WAVEFORMATEX format{};
        LONG frames = 0;
    };

    // Copies the used ranges of every source of the channel count into the file; the new start
    // of each range in *pStarts.
    HRESULT CopyRanges(IFile* pTarget, int channels, const STarget& target, std::map<CFileRef*, std::vector<LONG>>* pStarts)
    {
        std::vector<BYTE> buffer(kBufferBytes * 2);
        LONG running = 0;
        for (auto& [pRef, ranges] : g_state.used)
        {
            const WAVEFORMATEX* src = pRef->GetFormat();
            if (src->nChannels != channels)
                continue;
            std::vector<LONG>& starts = (*pStarts)[pRef];
            if (FAILED(pRef->EnsureOpen()))
                return E_AUD_OPEN_FAILED;
            const int srcBytes = src->wBitsPerSample / 8;
            const int dstBytes = target.format.wBitsPerSample / 8;
            for (int i = 0; i < ranges.GetCount(); ++i)
            {
                const RangeRecord r = ranges.GetAt(i);
                // One start is stored per range, in frames of the new image. With ranges of 100
                // and 50 frames in one source and 200 in the next, the starts are 0 and 100, then
                // 150.
                starts.push_back(running);
                for (LONG pos = r.lStart; pos < r.lEnd;)
                {
                    // The piece is bounded so that widening in place fits. Stereo at 16 bits has 4
                    // bytes per frame: 262144 / 8 = 32768 frames are 131072 bytes, which grow to
                    // 196608 at 24 bits, within the buffer of 524288.
                    const LONG k = std::min<LONG>({kPieceFrames, r.lEnd - pos, static_cast<LONG>(kBufferBytes / (src->nBlockAlign * 2))});
                    // A short read is a failure, since the later starts rely on each range being
                    // copied in full.
                    if (pRef->ReadFramesAt(pos, 0, buffer.data(), k) != k)
                        return E_AUD_READ_FAILED;
                    const int samples = k * channels;
                    if (srcBytes != dstBytes)
                    {
                        if (srcBytes == 2 && dstBytes == 3)
                            ExpandPackedSamples(24, buffer.data(), samples);
                        else if (srcBytes == 3 && dstBytes == 2)
                        {
                            // The top 16 bits of each sample.
                            for (int s = 0; s < samples; ++s)
                                std::memmove(buffer.data() + 2 * s, buffer.data() + 3 * s + 1, 2);
                        }
                        else
                            return E_AUD_INVALID_WAVE;
                    }
                    if (pTarget->Write(buffer.data(), k) != k)
                        return E_AUD_WRITE_FAILED;
                    pos += k;
                }
                running += r.lEnd - r.lStart;
            }
        }
        return S_OK;
    }

    // The sources that a target replaces.
    std::vector<CFileRef*> SourcesReplaced(const std::vector<STarget>& targets)
    {
        std::vector<CFileRef*> refs;
        for (auto& [pRef, ranges] : g_state.used)
        {
            for (const STarget& t : targets)
            {
                // The paths are compared as text. In one-file mode both targets carry the same
                // path, and the break keeps a source from being listed twice.
                if (t.final == CString(pRef->GetPath()))
                {
                    refs.push_back(pRef);
                    break;
                }
            }
        }
        return refs;
    }

    void RemoveTemps(const std::vector<STarget>& targets)
    {
        for (const STarget& t : targets)
        {
            // In one-file mode both targets share one temporary path, so the second pass normally
            // finds it already gone.
            if (GetFileSys()->Exists(t.temp))
                GetFileSys()->Remove(t.temp);
        }
    }
}

HRESULT BundleBegin(LPCWSTR pszPath, int nBits, BOOL bDither, LPCWSTR pszSecondPath)
{
    if (g_state.running)
        return E_UNEXPECTED;
    if (!pszPath || (nBits != 0 && nBits != 16 && nBits != 24))
        return E_INVALIDARG;
    WCHAR szFull[MAX_PATH];
    if (FAILED(GetFileSys()->GetFullPath(pszPath, szFull, MAX_PATH)))
        return E_INVALIDARG;
    g_state = SState();
    g_state.running = true;
    g_state.target = szFull;
    // A second path that cannot be resolved is treated like none: second stays empty, and both
    // images go into one file.
    if (pszSecondPath && *pszSecondPath && SUCCEEDED(GetFileSys()->GetFullPath(pszSecondPath, szFull, MAX_PATH)))
        g_state.second = szFull;
    g_state.bits = nBits;
    g_state.dither = bDither;
    return S_OK;
}

HRESULT BundleAddEvent(CAudEvent* pEvent)
{
    if (!g_state.running)
        return E_UNEXPECTED;
    if (!pEvent)
        return E_INVALIDARG;
    if (!g_state.events.insert(pEvent).second)
        return S_FALSE;
    g_state.order.push_back(pEvent);
    for (int i = 0; i < pEvent->GetSegmentCount(); ++i)
    {
        const CAudSegment* s = pEvent->GetSegment(i);
        // Ranges are half-open: offset 1000 with length 500 adds 1000 up to, but not including,
        // 1500. Segments that are empty or have no file add nothing.
        if (s->pFile && s->lLength > 0 && !g_state.used[s->pFile].Add(s->lOffset, s->lOffset + s->lLength))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

LPCWSTR BundleGetPath()
{
    // The pointer leads into g_state, so it is good only until the job's state is cleared.
    return g_state.running ? g_state.target.GetString() : nullptr;
}

// Leaves the job running whatever the result, so the caller must still call BundleEnd, also after
// a failure; BundleFinish does both.
HRESULT BundleWriteAudio()
{
    if (!g_state.running)
        return E_UNEXPECTED;
    // Formats: every file must be there; one format for the mono sources, one for the stereo.
    WAVEFORMATEX formats[2]{};
    bool have[2] = {false, false};
    for (auto& [pRef, ranges] : g_state.used)
    {
        const WAVEFORMATEX* pwfx = pRef->GetFile() ? pRef->GetFormat() : nullptr;
        if (!pwfx)
        {
            GetAudioFileUiHooks().pfnAppMessageBox(kIdsMissingAudio, kBundleMbIconWarning);
            return E_AUD_OPEN_FAILED;
        }
        if (pwfx->nChannels != 1 && pwfx->nChannels != 2)
            return E_AUD_INVALID_WAVE;
        // Index 0 stands for mono and 1 for stereo in formats, have, totals and images.
        const int c = pwfx->nChannels - 1;
        WAVEFORMATEX f{};
        std::memcpy(&f, pwfx, 18);
        if (have[c] && !SameFormat(formats[c], f))
            return E_AUD_INVALID_WAVE;
        formats[c] = f;
        have[c] = true;
    }
    if (!have[0] && !have[1])
    {
        // When no audio is used at all, a mono image of 0 frames is still written; its 44100
        // frames of 2 bytes make the 88200 bytes per second.
        formats[0] = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        have[0] = true;
    }
    for (WAVEFORMATEX& f : formats)
    {
        // The dependent fields follow the new depth: stereo at 24 bits and 44100 Hz gives 6 bytes
        // per frame and 264600 bytes per second. An unused format has 0 channels and is skipped.
        if (g_state.bits && f.nChannels)
        {
            f.wBitsPerSample = static_cast<WORD>(g_state.bits);
            f.nBlockAlign = static_cast<WORD>(f.nChannels * g_state.bits / 8);
            f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
        }
    }
    LONG totals[2] = {0, 0};
    for (auto& [pRef, ranges] : g_state.used)
    {
        for (int i = 0; i < ranges.GetCount(); ++i)
            totals[pRef->GetFormat()->nChannels - 1] += ranges.GetAt(i).lEnd - ranges.GetAt(i).lStart;
    }

    // The images: the first at the target; the second at the second path, or without one
    // nested after the first in the same file (written through a CListWaveFile).
    const bool bOneFile = have[0] && have[1] && g_state.second.IsEmpty();
    std::vector<STarget> targets;
    int channelsOf[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
    {
        if (!have[c])
            continue;
        STarget t;
        const bool first = targets.empty();
        t.final = first || bOneFile ? g_state.target : g_state.second;
        t.temp = t.final + u".part";
        t.format = formats[c];
        t.frames = totals[c];
        // targets has no gaps while formats is indexed by channel count, so a project with only
        // stereo audio has its image in targets[0] and 2 in channelsOf[0].
        channelsOf[targets.size()] = c + 1;
        targets.push_back(t);
    }
    std::map<CFileRef*, std::vector<LONG>> starts;
    HRESULT hr = S_OK;
    IFile* pFirstImage = nullptr;   // one-file mode: the first image's file, for the nested one
    LONG lNestedOffset = 0;
    for (size_t i = 0; i < targets.size() && SUCCEEDED(hr); ++i)
    {
        const STarget& t = targets[i];
        auto progress = GetAudioFileUiHooks().pfnCreateProgress ? GetAudioFileUiHooks().pfnCreateProgress() : nullptr;
        if (progress)
            progress->SetCaption(channelsOf[i] == 1 ? u"Writing compacted audio (mono)" : u"Writing compacted audio (stereo)");
        (void)kIdsWritingMono;
        (void)kIdsWritingStereo;
        IFile* pFile = nullptr;
        if (i == 1 && pFirstImage)
        {
            // Its header finishes the first image and starts the nested one at the file's end.
            pFile = new (std::nothrow) CListWaveFile(pFirstImage, t.temp, t.frames);
            if (pFile)
                pFile->AddRef();
            hr = pFile ? S_OK : E_OUTOFMEMORY;
            pFirstImage->Release();
            pFirstImage = nullptr;
        }
        else
            hr = GetFileSys()->OpenFile(t.temp, 4, t.format.nBlockAlign, t.frames, &pFile);
        if (SUCCEEDED(hr))
        {
            hr = pFile->WriteHeader(&t.format);
            if (SUCCEEDED(hr) && i == 1 && bOneFile)
            {
                auto* pWave = dynamic_cast<CListWaveFile*>(pFile);
                const LONGLONG llOffset = pWave ? pWave->GetNestedHeaderOffset() : 0;
                // The offset is kept as a LONG for AcquireImage, so one that is not positive or
                // lies beyond 2147483647 fails the job.
                if (llOffset <= 0 || llOffset > 0x7FFFFFFF)
                    hr = E_AUD_WRITE_FAILED;
                lNestedOffset = static_cast<LONG>(llOffset);
            }
            if (SUCCEEDED(hr))
                hr = CopyRanges(pFile, channelsOf[i], t, &starts);
            if (SUCCEEDED(hr) && i == 0 && bOneFile)
                pFirstImage = pFile;   // kept open: the nested image closes both
            else
            {
                // A failed close fails the job too, but an earlier error is the one that is
                // returned.
                const HRESULT hrClose = pFile->Close();
                if (SUCCEEDED(hr))
                    hr = hrClose;
                pFile->Release();
            }
        }
        if (progress)
            progress->Destroy();
    }
    if (pFirstImage)
    {
        pFirstImage->Close();
        pFirstImage->Release();
    }
    if (FAILED(hr))
    {
        RemoveTemps(targets);
        return hr;
    }
    // Every range is copied: the targets take their final names (a source they replace lets go
    // of its file first).
    for (CFileRef* pRef : SourcesReplaced(targets))
        pRef->CloseFile();
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const STarget& t = targets[i];
        if (i > 0 && bOneFile)
            break;   // the first image's file holds it
        if (GetFileSys()->Exists(t.final) && FAILED(GetFileSys()->Remove(t.final)))
        {
            RemoveTemps(targets);
            return E_AUD_WRITE_FAILED;
        }
        if (FAILED(GetFileSys()->Rename(t.temp, t.final)))
        {
            RemoveTemps(targets);
            return E_AUD_WRITE_FAILED;
        }
    }
    // A source that was a target now reads the new file.
    for (CFileRef* pRef : SourcesReplaced(targets))
        pRef->Reopen();
    // Re-point: every segment moves to the image of its channel count.
    CFileRef* images[2] = {nullptr, nullptr};
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const STarget& t = targets[i];
        // The nested image has the same path as the first one and is told apart by the offset of
        // its header; an image with its own file starts at 0.
        CFileRef* pImage = CFileRef::AcquireImage(nullptr, t.final, i > 0 && bOneFile ? lNestedOffset : 0, FALSE);
        if (!pImage)
            return E_AUD_OPEN_FAILED;
        pImage->SetPseudoName(TRUE);
        pImage->SetSavedAndTemporary(FALSE, TRUE);
        images[channelsOf[i] - 1] = pImage;
    }
    for (CAudEvent* pEvent : g_state.order)
    {
        CAudEventImp* pData = pEvent->GetData();
        for (int i = 0; i < pData->GetSegmentCount(); ++i)
        {
            CAudSegment* s = pData->GetSegment(i);
            if (!s->pFile)
                continue;
            const auto it = g_state.used.find(s->pFile);
            if (it == g_state.used.end())
                continue;
            const CRangeSet& ranges = it->second;
            const int r = ranges.FindByStart(s->lOffset);
            CFileRef* pImage = images[s->pFile->GetFormat()->nChannels - 1];
            if (r < 0 || !pImage)
                continue;
            // The distance into the range is kept: a segment at 1200, in a range that starts at
            // 1000 and was copied to 500, moves to 500 + 200 = 700.
            const LONG lNewOffset = starts[s->pFile][static_cast<size_t>(r)] + (s->lOffset - ranges.GetAt(r).lStart);
            // Working on a copy lets Assign receive the new file and offset together, with the
            // other fields as they were.
            CAudSegment moved = *s;
            moved.pFile = pImage;
            moved.lOffset = lNewOffset;
            s->Assign(moved);
        }
    }
    // The references from AcquireImage are given back only after the segments have been assigned.
    for (CFileRef* p : images)
    {
        if (p)
            p->Release();
    }
    return S_OK;
}

void BundleEnd()
{
    // A fresh SState also clears running, which lets the next BundleBegin through and makes
    // BundleGetPath answer null.
    g_state = SState();
}

HRESULT BundleFinish()
{
    const HRESULT hr = BundleWriteAudio();
    BundleEnd();
    return hr;
}
