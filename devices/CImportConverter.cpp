/*
 * Converts one source sound file into new PCM files at the project's rate and width, mixing a
 * stereo source to mono, keeping it, or splitting it into two files. ImportConvert owns the run:
 * it calls Convert, then releases what the job still holds and deletes the new files after a
 * failure. Convert settles the formats, picks a converter, creates the outputs and hands over to
 * ConvertFrames, which moves the audio in chunks. A loop import then has ReadWaveInfo repoint the
 * open source at a second image nested in the same file, which CopyNestedImage writes as the
 * second output. The SJob carries handles and formats between these steps, and the output names in
 * the members are the result.
 */
#include "CImportConverter.h"

#include "AudioFileResults.h"
#include "AudioFileUi.h"
#include "CAutoBuf.h"
#include "CRiffWaveFile.h"
#include "MMSystem.h"
#include "PathApi.h"
#include "R250Dither.h"
#include "ResStrings.h"
#include "SampleConvert.h"
#include "SampleRoutines.h"
#include "WaveFormats.h"
#include "resource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The chunk is turned into whole frames by dividing by the block size: 49152 bytes are 12288
    // frames of 16-bit stereo or 8192 frames of 24-bit stereo.
    constexpr DWORD kChunkBytes = 0xC000;  // source and destination data per step

    // The progress dialog of the conversion, closed on every exit.
    class CProgress
    {
    public:
        // The hook may give no dialog; the conversion then runs unseen and cannot be cancelled.
        explicit CProgress(LPCWSTR pszCaption) : m_p(GetAudioFileUiHooks().pfnCreateProgress())
        {
            if (m_p)
            {
                m_p->SetCaption(pszCaption);
                m_p->SetRange(0, 100);
            }
        }
        ~CProgress()
        {
            if (m_p)
                m_p->Destroy();
        }
        // False when the user cancelled.
        bool Step(LONGLONG llDone, LONGLONG llTotal)
        {
            if (!m_p)
                return true;
            // The product is taken in 64 bits, so long files do not overflow it. A total of zero
            // shows 100 instead of dividing by zero; 12288 of 49152 frames shows 25.
            m_p->SetPos(llTotal > 0 ? static_cast<int>(llDone * 100 / llTotal) : 100);
            return !m_p->IsCancelled();
        }

    private:
        IAudioFileProgress* m_p;
    };
}

CImportConverter::CImportConverter()
{
    // An empty name means no output in that slot; the cleanup of ImportConvert relies on it.
    m_szSourcePath[0] = 0;
    m_szOutput[0][0] = 0;
    m_szOutput[1][0] = 0;
}

// Convert and its helpers return from many points and leave their handles in the job, so the
// release is done here once, for success and failure alike.
HRESULT CImportConverter::ImportConvert()
{
    if (!m_szSourcePath[0] || !m_pSourceFs || !m_pDestFs || !m_pProvider)
    {
        SetAudioFileLastError(E_INVALIDARG);
        return E_INVALIDARG;
    }
    SJob job;
    HRESULT hr = Convert(job);
    // After a success Convert has already closed these and set them to null. What is left belongs
    // to a failed run and is closed before the files are removed below.
    for (IFile* pOutput : job.pOutputs)
    {
        if (pOutput)
        {
            pOutput->Close();
            pOutput->Release();
        }
    }
    if (job.hAcm)
        acmStreamClose(job.hAcm, 0);
    if (job.pSource)
        job.pSource->Release();
    if (FAILED(hr))
    {
        // No new file stays behind a failure.
        for (auto& szOutput : m_szOutput)
        {
            // The comparison ignores case and keeps a failed import from deleting the source
            // itself, should an output name be the same path.
            if (szOutput[0] && _wcsicmp(szOutput, m_szSourcePath) != 0)
                m_pDestFs->Remove(szOutput);
            szOutput[0] = 0;
        }
        SetAudioFileLastError(hr);
    }
    return hr;
}

HRESULT CImportConverter::Convert(SJob& job)
{
    m_szOutput[0][0] = 0;
    m_szOutput[1][0] = 0;
    // Channel mode 1 keeps stereo in one file, so the second output slot stays free for the nested
    // image. The forced copy means a matching source is still written to a new file.
    if (m_bLoopImport)
    {
        m_bCopy = TRUE;
        m_nChannelMode = 1;
    }
    // A rate or width below 1 asks for the provider's default. The value found is stored in the
    // member, and the check below covers defaults and explicit settings alike.
    if (m_nTargetRate < 1)
        m_nTargetRate = m_pProvider->GetDefaultSampleRate();
    if (m_nTargetBits < 1)
        m_nTargetBits = m_pProvider->GetDefaultBitDepth();
    if (m_nTargetRate < 1 || (m_nTargetBits != 16 && m_nTargetBits != 24 && m_nTargetBits != 32))
        return E_INVALIDARG;

    HRESULT hr = m_pSourceFs->OpenFile(m_szSourcePath, 9, 0, m_lSourceOffset, &job.pSource);
    if (FAILED(hr))
        return hr;
    // Null for a source that is not a RIFF wave file; such a source passes on no broadcast data
    // and has no nested image looked up.
    auto* pSourceWave = dynamic_cast<CRiffWaveFile*>(job.pSource);
    hr = job.pSource->CopyFormat(&job.source, sizeof(WAVEFORMATEX));
    if (FAILED(hr))
        return hr;
    m_dwSourceRate = job.source.nSamplesPerSec;
    m_bHasAcid = job.pSource->HasAcidInfo();
    // The loop data is copied out of the source now, because CreateOutput needs it later. Both
    // buffers take the sizes the source reports and start zeroed.
    m_acidHeader.assign(static_cast<size_t>(job.pSource->GetAcidHeaderSize()), 0);
    m_acidStretch.assign(static_cast<size_t>(job.pSource->GetAcidStretchHeaderSize()), 0);
    if (m_bHasAcid)
    {
        job.pSource->GetAcidHeader(m_acidHeader.data(), static_cast<int>(m_acidHeader.size()));
        job.pSource->GetAcidStretchHeader(m_acidStretch.data(), static_cast<int>(m_acidStretch.size()));
    }
    // Only integer PCM is converted (no float, no extensible, nothing compressed).
    if (job.source.wFormatTag != WAVE_FORMAT_PCM || job.source.wBitsPerSample < 1)
        return E_AUD_INVALID_WAVE;
    // The copy is sized at the ratio of the rates: a rate far from the project's is a damaged
    // header, not audio to convert.
    if (!RatesWithinReach(job.source.nSamplesPerSec, static_cast<DWORD>(m_nTargetRate)))
        return E_AUD_INVALID_WAVE;

    const WAVEFORMATEX& src = job.source;
    const bool bStereo = src.nChannels == 2;
    // Only stereo is affected by the channel mode. Mode 0 gives one mono file with the mix, mode 1
    // one stereo file, mode 2 two mono files, so wChannels is 1 and nOutputs is 2. Other channel
    // counts pass through unchanged.
    const WORD wChannels = (bStereo && m_nChannelMode != 1) ? 1 : src.nChannels;
    job.target = MakePcmFormat(wChannels, static_cast<DWORD>(m_nTargetRate), static_cast<WORD>(m_nTargetBits));
    job.nOutputs = (bStereo && m_nChannelMode == 2) ? 2 : 1;
    job.lFrames = job.pSource->GetFrameCount();
    // A negative limit means the whole source; zero is a real limit and gives an empty output.
    if (m_lMaxFrames >= 0)
        job.lFrames = std::min(job.lFrames, m_lMaxFrames);

    // A source that already matches is the result itself, unless a copy is asked for.
    job.bAsIs = std::memcmp(&job.target, &src, sizeof(WAVEFORMATEX)) == 0 && (src.nChannels == 1 || (bStereo && m_nChannelMode == 1));
    // With an offset the audio is only a part of the file at that path, so the path cannot stand
    // for the result. The destination file system must also know the path, since the caller will
    // look for it there.
    if (job.bAsIs && !m_bCopy && m_lSourceOffset == 0 && m_pDestFs->Exists(m_szSourcePath))
    {
        lstrcpyn(m_szOutput[0], m_szSourcePath, MAX_PATH);
        return S_OK;
    }

    // The conversion: the resampler where it takes the source, else ACM where needed, else
    // the data as it is.
    job.kind = kDirect;
    if (!job.bAsIs)
    {
        const bool bRates = src.nSamplesPerSec != job.target.nSamplesPerSec;
        // Reducing the width goes through the resampler even at equal rates, because its float
        // output is what ConvertFrames dithers.
        const bool bNarrower = job.target.wBitsPerSample < src.wBitsPerSample;
        // Examples: 24-bit to 16-bit at one rate takes the resampler. 16-bit to 24-bit at one rate
        // takes ACM, and the result is widened afterwards. 24-bit stereo split or mixed to 24-bit
        // at one rate takes neither and stays kDirect.
        if ((bRates || bNarrower) && src.wBitsPerSample >= 4 && src.nChannels <= 2 &&
            SUCCEEDED(job.resampler.Setup(&src, job.target.nSamplesPerSec)))
        {
            job.kind = kResampler;
        }
        else if (job.target.wBitsPerSample <= 16 || job.target.wBitsPerSample != src.wBitsPerSample || bRates ||
                 !bStereo || m_lSourceOffset != 0)
        {
            WAVEFORMATEX acmSource = src;
            // ACM keeps the source's channel count, as mixing and splitting happen later on the
            // working samples. Its output is 16-bit whatever the target width.
            WAVEFORMATEX acmTarget = MakePcmFormat(src.nChannels, job.target.nSamplesPerSec, 16);
            if (acmStreamOpen(&job.hAcm, nullptr, &acmSource, &acmTarget, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
            {
                // Cleared so that ImportConvert does not close a stream that was never opened.
                job.hAcm = nullptr;
                return E_AUD_INVALID_WAVE;
            }
            job.kind = kAcm;
        }
    }

    // Frames of each output.
    LONGLONG llFrames = job.lFrames;
    if (job.kind == kAcm)
    {
        DWORD cbOut = 0;
        // ACM counts bytes in a DWORD, so the product is formed in 64 bits and capped. An empty
        // source skips the size query, and cbOut stays 0.
        DWORD cbSource = static_cast<DWORD>(std::min<LONGLONG>(static_cast<LONGLONG>(job.lFrames) * src.nBlockAlign, 0xFFFFFFFF));
        if (job.lFrames > 0 && acmStreamSize(job.hAcm, cbSource, &cbOut, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
            return E_FAIL;
        llFrames = cbOut / (src.nChannels * 2u);  // ACM's 16-bit frames, widened as the target needs
    }
    else if (job.kind == kResampler)
    {
        // Rounded up so that a partial last frame counts: 1001 frames at a ratio of 1.5 make
        // 1501.5, hence 1502.
        llFrames = static_cast<LONGLONG>(std::ceil(job.lFrames * job.resampler.GetRatio()));
    }
    for (int i = 0; i < job.nOutputs; ++i)
    {
        hr = CreateOutput(job, i, job.target, static_cast<LONG>(std::min<LONGLONG>(llFrames, 0x7FFFFFFF)), pSourceWave);
        if (FAILED(hr))
            return hr;
    }
    hr = ConvertFrames(job);
    if (FAILED(hr))
        return hr;
    // Closed here and not left to ImportConvert, so that a failing Close turns the import into a
    // failure. The null pointer prevents a second release there.
    for (IFile*& pOutput : job.pOutputs)
    {
        if (!pOutput)
            continue;
        hr = pOutput->Close();
        pOutput->Release();
        pOutput = nullptr;
        if (FAILED(hr))
            return hr;
    }
    // This must follow the copy loop, because ReadWaveInfo moves the open source to the nested
    // image and the first image's frames can no longer be read from it. A loop without a second
    // image still succeeds, with one output.
    if (m_bLoopImport && pSourceWave && ReadWaveInfo(m_szSourcePath, pSourceWave))
        return CopyNestedImage(job, pSourceWave);
    return S_OK;
}

// Fills the name and the file pointer of one slot. On a failure after the open both stay set, and
// ImportConvert closes the file and deletes it by that name.
HRESULT CImportConverter::CreateOutput(SJob& job, int nIndex, const WAVEFORMATEX& format, LONG lFrames,
                                       CRiffWaveFile* pSourceWave)
{
    // Named after the source's file name, without folder and extension.
    WCHAR szName[_MAX_FNAME], szExt[_MAX_EXT];
    _wsplitpath(m_szSourcePath, nullptr, nullptr, szName, szExt);
    HRESULT hr = m_pProvider->MakeUniqueFilePath(szName, m_szOutput[nIndex], MAX_PATH);
    if (FAILED(hr))
    {
        m_szOutput[nIndex][0] = 0;
        return hr;
    }
    hr = m_pDestFs->OpenFile(m_szOutput[nIndex], 4, format.nBlockAlign, lFrames, &job.pOutputs[nIndex]);
    if (FAILED(hr))
    {
        job.pOutputs[nIndex] = nullptr;
        return hr;
    }
    // Broadcast and loop data exist only for RIFF wave outputs and are handed over before the
    // header is written. Loop data shorter than 24 bytes is left out.
    if (auto* pWave = dynamic_cast<CRiffWaveFile*>(job.pOutputs[nIndex]))
    {
        hr = pWave->SetBroadcastWave(pSourceWave ? pSourceWave->GetBroadcastWave() : nullptr);
        if (SUCCEEDED(hr) && m_bHasAcid && m_acidHeader.size() >= 24)
            hr = pWave->SetAcidBlocks(m_acidHeader.data(), static_cast<int>(m_acidHeader.size()), m_acidStretch.data(),
                                      static_cast<int>(m_acidStretch.size()));
        if (FAILED(hr))
            return hr;
    }
    return job.pOutputs[nIndex]->WriteHeader(&format);
}

// The copy loop: source chunks read, converted to a working width (16-bit samples for a 16-bit
// target, else left-justified 32-bit words), mixed or split, packed to the target and written.
HRESULT CImportConverter::ConvertFrames(SJob& job)
{
    const WAVEFORMATEX& src = job.source;
    const int nChannels = src.nChannels;
    const int nTargetBits = job.target.wBitsPerSample;
    const int nWork = nTargetBits == 16 ? 2 : 4;  // bytes of a working sample
    // At least one frame, since a block size may exceed the chunk and the division would then give
    // zero.
    LONG lChunkFrames = std::max<LONG>(1, static_cast<LONG>(kChunkBytes / src.nBlockAlign));
    DWORD cbAcmOut = 0;
    if (job.kind == kAcm)
    {
        // Sizes ACM agrees with both ways.
        DWORD cbSource = 0, cbAgain = 0;
        // Asks for the output size of a chunk, then for the source that fills such an output, then
        // for the output of that source. The last two answers size the buffers, so one step's
        // source and result fit each other.
        if (acmStreamSize(job.hAcm, lChunkFrames * src.nBlockAlign, &cbAcmOut, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
            acmStreamSize(job.hAcm, cbAcmOut, &cbSource, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR ||
            acmStreamSize(job.hAcm, cbSource, &cbAgain, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR || cbSource < 1 ||
            cbAgain < 1)
            return E_FAIL;
        lChunkFrames = static_cast<LONG>(cbSource / src.nBlockAlign);
        cbAcmOut = cbAgain;
    }
    LONG lWorkFrames = lChunkFrames;
    if (job.kind == kResampler)
    {
        const double dRatio = job.resampler.GetRatio();
        // fromFloat refuses more frames than this, and the resampler's final flush passes through
        // it too, hence the floor of 1024 source frames and the spare 8. With 12288 frames at a
        // ratio of 2 this is 24584.
        lWorkFrames = static_cast<LONG>(std::ceil(std::max(lChunkFrames, 1024) * dRatio)) + 8;
    }
    else if (job.kind == kAcm)
    {
        lWorkFrames = static_cast<LONG>(cbAcmOut / (nChannels * 2u)) + 1;
    }
    CAutoBuf source(static_cast<SIZE_T>(lChunkFrames) * src.nBlockAlign);
    // Four bytes per sample even for 16-bit work, because ACM's 16-bit result is widened to 32
    // bits inside this buffer.
    CAutoBuf work(static_cast<SIZE_T>(lWorkFrames) * nChannels * 4);
    CAutoBuf packed(static_cast<SIZE_T>(lWorkFrames) * nChannels * 4);
    CAutoBuf acmOut(job.kind == kAcm ? cbAcmOut : 0);
    if (!source.Get() || !work.Get() || !packed.Get() || (job.kind == kAcm && !acmOut.Get()))
        return E_OUTOFMEMORY;
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = source.Get();
    // Prepared once for a full chunk; the loop then only lowers the source length for a shorter
    // last chunk.
    header.cbSrcLength = static_cast<DWORD>(source.GetSize());
    header.pbDst = acmOut.Get();
    header.cbDstLength = cbAcmOut;
    if (job.kind == kAcm && acmStreamPrepareHeader(job.hAcm, &header, 0) != MMSYSERR_NOERROR)
        return E_FAIL;

    CString strCaption = LoadResString(IDS_IMPORTING);
    // A mere reduction of the width shows this text too, as it runs through the resampler.
    if (job.kind == kResampler)
        strCaption += CString(u" ") + LoadResString(IDS_AND_RESAMPLING);
    strCaption += u"...";
    CProgress progress(strCaption);

    // One block of working samples to the outputs.
    auto emit = [&](BYTE* pWork, LONG lFrames) -> HRESULT {
        // A resampler step may yield no frames, which is no error.
        if (lFrames <= 0)
            return S_OK;
        BYTE* pChannel[2] = {pWork, nullptr};
        if (nChannels == 2 && m_nChannelMode == 0)
        {
            // Mixed in place: the mono samples overwrite the start of the stereo data.
            MixToMono(nWork * 8, pWork, pWork, lFrames);
        }
        else if (nChannels == 2 && m_nChannelMode == 2)
        {
            // Splits into the packing buffer, left half first, then copies back so that this
            // buffer is free for the 24-bit packing below. With 100 frames of 32-bit words, left
            // starts at byte 0 and right at byte 400.
            DeinterleaveSamples(nWork * 8, pWork, packed.Get(), packed.Get() + static_cast<size_t>(lFrames) * nWork, lFrames);
            std::memcpy(pWork, packed.Get(), static_cast<size_t>(lFrames) * nWork * 2);
            pChannel[1] = pWork + static_cast<size_t>(lFrames) * nWork;
        }
        const int nSamples = static_cast<int>(lFrames) * job.target.nChannels;
        for (int i = 0; i < job.nOutputs; ++i)
        {
            const BYTE* pData = pChannel[i];
            if (nTargetBits == 24)
            {
                // The working words carry their 24 bits in the upper three bytes. The buffer is
                // reused for the second output, so each channel is written before the next is
                // packed.
                Pack32To24(packed.Get(), reinterpret_cast<const INT32*>(pChannel[i]), nSamples, 8);
                pData = packed.Get();
            }
            if (job.pOutputs[i]->Write(pData, lFrames) != lFrames)
                return E_AUD_WRITE_FAILED;
        }
        return S_OK;
    };
    // Float frames of the resampler to working samples, dithered for the target width.
    auto fromFloat = [&](float* pFloat, int nFrames) -> HRESULT {
        const int nSamples = nFrames * nChannels;
        // Keeps the conversion inside the working buffer; too many frames fail the import.
        if (nSamples > lWorkFrames * nChannels)
            return E_FAIL;
        // The last argument is the number of bits below 24 that the target drops: 8 for a 16-bit
        // target, 0 for 24 and 32 bits.
        DitherFloatToInt(pFloat, nSamples, 24 - std::min(nTargetBits, 24));
        if (nWork == 2)
        {
            ConvertFloatTo16Bit(reinterpret_cast<SHORT*>(work.Get()), pFloat, nSamples, 32768.0, 1, 2);
        }
        else
        {
            auto* pWords = reinterpret_cast<INT32*>(work.Get());
            ConvertFloatTo24In32(pWords, pFloat, nSamples, 8388608.0, 1, 4);
            // Left-justifies the 24-bit value: 0.5 becomes 0x400000 and then 0x40000000. The shift
            // is done unsigned because samples may be negative. A 32-bit target thus gets 24
            // significant bits from this path.
            for (int i = 0; i < nSamples; ++i)
                pWords[i] = static_cast<INT32>(static_cast<UINT32>(pWords[i]) << 8);
        }
        return emit(work.Get(), nFrames);
    };

    LONG lRead = 0;
    bool bFirst = true;
    for (;;)
    {
        // Asked before each chunk is read; a cancel counts as a failure, so ImportConvert removes
        // the unfinished files.
        if (!progress.Step(lRead, job.lFrames))
            return E_ABORT;
        const LONG lCount = std::min(lChunkFrames, job.lFrames - lRead);
        if (lCount > 0 && job.pSource->ReadCached(lRead, 0, source.Get(), lCount) != lCount)
            return E_AUD_READ_FAILED;
        // 30000 frames in chunks of 12288 run as 12288, 12288 and 5424, the third being the last.
        // An empty source passes once with a count of 0, so the resampler's flush and ACM's end
        // flag still happen.
        const bool bLast = lRead + lCount >= job.lFrames;
        HRESULT hr = S_OK;
        // Tested before the kind, because such a job is also kDirect, and the last branch expects
        // 24- or 32-bit samples.
        if (job.bAsIs)
        {
            // The target is the source's format: the data as it is.
            for (int i = 0; i < job.nOutputs && SUCCEEDED(hr); ++i)
                hr = job.pOutputs[i]->Write(source.Get(), lCount) == lCount ? S_OK : E_AUD_WRITE_FAILED;
        }
        else if (job.kind == kResampler)
        {
            int nMade = 0;
            float* pFloat = nullptr;
            if (lCount > 0)
            {
                hr = job.resampler.Process(lCount, source.Get(), &nMade, &pFloat);
                if (SUCCEEDED(hr))
                    hr = fromFloat(pFloat, nMade);
            }
            if (SUCCEEDED(hr) && bLast)
            {
                // Fetches the frames the resampler still holds back; without this the end of the
                // sound would be missing.
                hr = job.resampler.Flush(&nMade, &pFloat);
                if (SUCCEEDED(hr))
                    hr = fromFloat(pFloat, nMade);
            }
        }
        else if (job.kind == kAcm)
        {
            header.cbSrcLength = static_cast<DWORD>(lCount) * src.nBlockAlign;
            // A source that fits one chunk carries the start and end flags together.
            DWORD dwFlags = ACM_STREAMCONVERTF_BLOCKALIGN | (bFirst ? ACM_STREAMCONVERTF_START : 0) |
                            (bLast ? ACM_STREAMCONVERTF_END : 0);
            // Source bytes ACM leaves unused count as a failure, because the next read starts
            // behind this chunk and would skip them.
            if (acmStreamConvert(job.hAcm, &header, dwFlags) != MMSYSERR_NOERROR || header.cbSrcLengthUsed != header.cbSrcLength)
            {
                hr = E_FAIL;
            }
            else
            {
                const LONG lFrames = static_cast<LONG>(header.cbDstLengthUsed / (nChannels * 2u));
                std::memcpy(work.Get(), acmOut.Get(), header.cbDstLengthUsed);
                // ACM gives 16 bits: a wider target gets the data widened, as its header says.
                if (nWork == 4)
                    ExpandPackedSamples(32, work.Get(), lFrames * nChannels);
                hr = emit(work.Get(), lFrames);
            }
        }
        else
        {
            // 24- or 32-bit stereo at the source's rate and width.
            std::memcpy(work.Get(), source.Get(), static_cast<size_t>(lCount) * src.nBlockAlign);
            // 24-bit samples are spread to 32-bit words in place; 32-bit data already has the
            // working width.
            if (src.wBitsPerSample == 24)
                Unpack24To32(work.Get(), lCount * nChannels);
            hr = emit(work.Get(), lCount);
        }
        if (FAILED(hr))
            return hr;
        lRead += lCount;
        bFirst = false;
        if (bLast)
            break;
    }
    if (job.kind == kAcm)
        acmStreamUnprepareHeader(job.hAcm, &header, 0);
    // Brings the bar to 100. A cancel is ignored here, since all frames are written.
    progress.Step(job.lFrames, job.lFrames);
    return S_OK;
}

// Looks for a LIST of type WAVE behind the first data chunk and points pFile at the format and
// data inside it. TRUE means pFile now reads the nested image; when none is found it is left as it
// was.
BOOL CImportConverter::ReadWaveInfo(LPCWSTR pszPath, CRiffWaveFile* pFile)
{
    if (!pszPath || !pFile)
        return FALSE;
    WCHAR szPath[MAX_PATH];
    lstrcpyn(szPath, pszPath, MAX_PATH);
    HMMIO h = mmioOpen(szPath, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!h)
        return FALSE;
    BOOL bFound = FALSE;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // Entering and leaving the data chunk puts the file position behind it, so the search for the
    // list starts there.
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
        mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && mmioAscend(h, &data, 0) == MMSYSERR_NOERROR)
    {
        MMCKINFO list{};
        list.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        MMCKINFO fmt{};
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        MMCKINFO inner{};
        inner.ckid = mmioFOURCC('d', 'a', 't', 'a');
        WAVEFORMATEX wfx{};
        if (mmioDescend(h, &list, &riff, MMIO_FINDLIST) == MMSYSERR_NOERROR &&
            mmioDescend(h, &fmt, &list, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && fmt.cksize >= 16 &&
            mmioRead(h, reinterpret_cast<HPSTR>(&wfx), static_cast<LONG>(std::min<DWORD>(fmt.cksize, 18))) >= 16 &&
            mmioAscend(h, &fmt, 0) == MMSYSERR_NOERROR && mmioDescend(h, &inner, &list, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
            wfx.nChannels > 0 && wfx.nSamplesPerSec > 0 && wfx.nBlockAlign > 0)
        {
            // A 16-byte format has no cbSize field, yet SetImage is given 18 bytes.
            if (fmt.cksize < 18)
                wfx.cbSize = 0;
            // The inner data may claim no more than the list holds. With list data at 1000, a list
            // size of 500 and inner data at 1044, 456 bytes are available, so a claimed 600 is cut
            // to 456.
            const LONGLONG llAvailable = std::max<LONGLONG>(0, static_cast<LONGLONG>(list.dwDataOffset) + list.cksize - inner.dwDataOffset);
            const DWORD dwSize = static_cast<DWORD>(std::min<LONGLONG>(inner.cksize, llAvailable));
            // The image starts at the list's own 8-byte chunk header, just before its data offset.
            bFound = SUCCEEDED(pFile->SetImage(static_cast<LONGLONG>(list.dwDataOffset) - 8, &wfx, 18, inner.dwDataOffset, dwSize));
        }
    }
    mmioClose(h, 0);
    return bFound;
}

// A loop's second image copied unchanged into a second new file.
HRESULT CImportConverter::CopyNestedImage(SJob& job, CRiffWaveFile* pSourceWave)
{
    const WAVEFORMATEX* pwfx = pSourceWave->GetFormat();
    if (!pwfx || pwfx->nBlockAlign == 0)
        return E_AUD_INVALID_WAVE;
    // From here the source describes the nested image, so format and frame count are those of the
    // second image, and the frame limit of the first is not applied.
    const WAVEFORMATEX format = *pwfx;
    const LONG lFrames = pSourceWave->GetFrameCount();
    const bool bHadAcid = m_bHasAcid;
    m_bHasAcid = FALSE;  // the loop data belongs to the first image
    HRESULT hr = CreateOutput(job, 1, format, lFrames, nullptr);
    // Restored before the result is checked, so the flag describes the source again on failure
    // too.
    m_bHasAcid = bHadAcid;
    if (FAILED(hr))
        return hr;
    const LONG lChunk = std::max<LONG>(1, static_cast<LONG>(kChunkBytes / format.nBlockAlign));
    CAutoBuf buffer(static_cast<SIZE_T>(lChunk) * format.nBlockAlign);
    if (!buffer.Get())
        return E_OUTOFMEMORY;
    for (LONG lAt = 0; lAt < lFrames; lAt += lChunk)
    {
        const LONG lCount = std::min(lChunk, lFrames - lAt);
        // A short read or write fails the whole import, and ImportConvert then deletes the
        // finished first file as well.
        if (pSourceWave->ReadCached(lAt, 0, buffer.Get(), lCount) != lCount)
            return E_AUD_READ_FAILED;
        if (job.pOutputs[1]->Write(buffer.Get(), lCount) != lCount)
            return E_AUD_WRITE_FAILED;
    }
    hr = job.pOutputs[1]->Close();
    job.pOutputs[1]->Release();
    job.pOutputs[1] = nullptr;
    return hr;
}
