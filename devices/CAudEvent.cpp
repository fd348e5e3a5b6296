/*
 * Fills an event with audio and reads it back as frames or as min/max columns. LoadFile runs the
 * import conversion, puts each resulting file into its event as one segment, and then derives
 * tempo, beats and slices from the loop blocks the conversion found. The readers work on the
 * segment list in the event's CAudEventImp, where a segment without a file stands for silence.
 * Saving writes just the key of that data; loading looks the key up among the data already read
 * and copies its content, so the audio block must come first.
 */
#include "CAudEvent.h"

#include "AudioBundle.h"
#include "AudioFileResults.h"
#include "CAudPersist.h"
#include "CDosFileSys.h"
#include "CFileRef.h"
#include "CImportConverter.h"
#include "IAudDocument.h"
#include "MixUtils.h"
#include "PersistClassIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    constexpr LONG kMax16BitFrames = 4096;
    // One buffer serves all events and has room for two channels, so calls of ReadFrames16 that
    // convert must not overlap.
    float g_read16[kMax16BitFrames * 2];

    // Takes a word index, not a byte offset: index 3 is bytes 12 to 15. A word not wholly inside
    // the block reads as 0.
    DWORD Word(const std::vector<BYTE>& block, size_t index)
    {
        DWORD v = 0;
        if ((index + 1) * 4 <= block.size())
            std::memcpy(&v, block.data() + index * 4, 4);
        return v;
    }

    // The import's format and new file names, from the document.
    struct CDocumentImportFormat final : IImportFormatProvider
    {
        explicit CDocumentImportFormat(IAudDocument* p) : pDocument(p) {}
        int GetDefaultSampleRate() override { return pDocument->GetAudioSampleRate(); }
        int GetDefaultBitDepth() override { return pDocument->GetAudioBitDepth(); }
        HRESULT MakeUniqueFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) override
        {
            return pDocument->MakeAudioFilePath(pszBaseName, pszPath, cch);
        }
        IAudDocument* pDocument;
    };

    // The empty extremes of one column before any frame is folded in.
    void PresetExtremes(int channels, DWORD* pPair)
    {
        // The minimum starts at the highest value and the maximum at the lowest, so the first
        // frame replaces both. Mono uses one 32-bit value per word, stereo two 16-bit values.
        pPair[0] = channels == 1 ? 0x7FFFFFFFu : 0x7FFF7FFFu;
        pPair[1] = channels == 1 ? 0x80000000u : 0x80008000u;
    }

    // Merges 0 into a column (silence).
    void MergeZero(int channels, DWORD* pPair)
    {
        if (channels == 1)
        {
            pPair[0] = static_cast<DWORD>(std::min<INT32>(static_cast<INT32>(pPair[0]), 0));
            pPair[1] = static_cast<DWORD>(std::max<INT32>(static_cast<INT32>(pPair[1]), 0));
            return;
        }
        auto* p = reinterpret_cast<SHORT*>(pPair);
        p[0] = std::min<SHORT>(p[0], 0);
        p[1] = std::min<SHORT>(p[1], 0);
        p[2] = std::max<SHORT>(p[2], 0);
        p[3] = std::max<SHORT>(p[3], 0);
    }
}

// m_modified copies m_created, which works because m_created is declared first; swapping the two
// members would read an unset time.
CAudEvent::CAudEvent()
    : CJovPersistObject(0, PersistClassId::AudEvent), m_created(CTime::GetCurrentTime()), m_modified(m_created)
{
}

CAudEvent::~CAudEvent()
{
    delete m_pData;
}

CAudEvent* CAudEvent::Create()
{
    auto* p = new (std::nothrow) CAudEvent;
    if (!p)
        return nullptr;
    // GetLength and other inline getters use the data without a null check, so an event is handed
    // out only with its data in place.
    p->m_pData = new (std::nothrow) CAudEventImp;
    if (!p->m_pData)
    {
        delete p;
        return nullptr;
    }
    return p;
}

void CAudEvent::Delete(CAudEvent* pEvent)
{
    delete pEvent;
}

CAudEvent* CAudEvent::Clone() const
{
    CAudEvent* p = Create();
    if (!p)
        return nullptr;
    // The new event already owns its data, so deleting it also frees whatever was copied before a
    // failure.
    if (FAILED(p->m_pData->CopyContentFrom(*m_pData)))
    {
        delete p;
        return nullptr;
    }
    p->m_pReserved = m_pReserved;
    p->m_lReserved1 = m_lReserved1;
    p->m_lReserved2 = m_lReserved2;
    p->m_strName = m_strName;
    p->m_created = m_created;
    p->m_modified = m_modified;
    p->m_lLoopDataMade = m_lLoopDataMade;
    p->m_lLengthAtLoad = m_lLengthAtLoad;
    return p;
}

LPCWSTR CAudEvent::GetSegmentFilePath(int i) const
{
    // Null stands for a bad index and for a silent segment alike.
    if (!m_pData || i < 0 || i >= m_pData->GetSegmentCount())
        return nullptr;
    const CFileRef* pRef = m_pData->GetSegment(i)->pFile;
    return pRef ? pRef->GetPath() : nullptr;
}

int CAudEvent::ReadFrames16(LONG lStart, LONG lEnd, SHORT* pBuffer)
{
    const WAVEFORMATEX* pwfx = m_pData->GetFormatPointer();
    // 16-bit audio goes straight into the caller's buffer with no limit on the length; a missing
    // format also takes this way and is left to ReadFrames.
    if (!pwfx || pwfx->wBitsPerSample == 16)
        return m_pData->ReadFrames(lStart, lEnd, pBuffer, 0);
    if (lEnd - lStart > kMax16BitFrames || lEnd < lStart)
        return 0;
    if (!m_pData->ReadFrames(lStart, lEnd, g_read16, 2))
        return 0;
    FloatToInt16(pBuffer, g_read16, static_cast<UINT>((lEnd - lStart) * pwfx->nChannels), 32768.0, 1, 0);
    return 1;
}

int CAudEvent::GetPeakColumns(AudPeakRequest* pRequest)
{
    if (pRequest->ppNotReady)
        *pRequest->ppNotReady = nullptr;
    const LONG lLength = GetLength();
    if (pRequest->lStart < 0 || pRequest->lEnd < pRequest->lStart || pRequest->lEnd > lLength || pRequest->nColumns < 0 ||
        !pRequest->pOutput)
    {
        SetAudioFileLastError(E_INVALIDARG);
        return 0;
    }
    const int n = pRequest->nColumns;
    std::memset(pRequest->pOutput, 0, (static_cast<size_t>(n) + 1) * 4);
    const LONG total = pRequest->lEnd - pRequest->lStart;
    if (total == 0 || n == 0)
        return 1;
    const int channels = GetChannelCount();
    int i = m_pData->FindSegment(pRequest->lStart);
    // Only the first segment is entered part way; the loop header sets lIn back to 0 for the later
    // ones.
    LONG lIn = pRequest->lStart - (i < m_pData->GetSegmentCount() ? m_pData->GetSegment(i)->lStart : 0);
    LONG g = 0;
    LONG s = 0;
    DWORD* pOut = pRequest->pOutput;
    bool bFiled = false;
    for (; i < m_pData->GetSegmentCount() && s < total; ++i, lIn = 0)
    {
        const CAudSegment* pSeg = m_pData->GetSegment(i);
        const LONG h = std::min(pSeg->lLength - lIn, total - s);
        if (h <= 0)
            continue;
        s += h;
        // Column borders come from the running total of frames, not from each segment's own
        // length, so rounding does not add up and the full total lands on n. With 1000 frames in
        // 10 columns, a first segment of 250 ends at column 2 and the next 750 fill the other 8.
        const LONG l = static_cast<LONG>(static_cast<LONGLONG>(s) * n / total);
        if (pSeg->pFile)
        {
            if (BundleGetPath())
            {
                // The result 1 does not mean that the columns are complete here: a caller has to
                // look at ppNotReady as well.
                if (pRequest->ppNotReady)
                    *pRequest->ppNotReady = pSeg->pFile;
                return 1;
            }
            if (!bFiled)
            {
                PresetExtremes(channels, pOut);
                bFiled = true;
            }
            DWORD* pColumns = pOut;
            const int result = pSeg->pFile->GetPeaks(pSeg->lOffset + lIn, pSeg->lOffset + lIn + h,
                                                     pRequest->dFramesPerColumn, &pColumns, l - g);
            if (result < 0)
                return 0;
            if (result == 1)
            {
                if (pRequest->ppNotReady)
                    *pRequest->ppNotReady = pSeg->pFile;
                return 1;
            }
        }
        else if (l > g)
        {
            // The first column may already hold extremes of the segment before, so silence is
            // merged into it; the remaining l - g - 1 columns are plain zeros.
            MergeZero(channels, pOut);
            std::memset(pOut + 2, 0, static_cast<size_t>(l - g - 1) * 8);
        }
        pOut += static_cast<size_t>(l - g) * 2;
        g = l;
    }
    return 1;
}

HRESULT CAudEvent::LoadFile(IAudDocument* pDocument, LPCWSTR pszPath, CAudEvent* pRight, DWORD dwOptions)
{
    if (!pDocument)
        return E_INVALIDARG;
    // The provider lives on the stack, which is enough because the conversion that holds its
    // address ends within the call.
    CDocumentImportFormat format(pDocument);
    return LoadFile(pDocument, &format, pszPath, pRight, dwOptions);
}

HRESULT CAudEvent::LoadFile(IAudDocument* pDocument, IImportFormatProvider* pProvider, LPCWSTR pszPath, CAudEvent* pRight,
                            DWORD dwOptions)
{
    if (!pDocument || !pProvider || !pszPath)
        return E_INVALIDARG;
    const bool bLoop = (dwOptions & kAudLoadLoop) != 0;
    const bool bOutside = pDocument->IsOutsideAudioFolder(pszPath) != FALSE;
    CImportConverter conversion;
    conversion.m_pProvider = pProvider;
    conversion.m_pSourceFs = GetFileSys();
    conversion.m_pDestFs = GetFileSys();
    const size_t cch = std::char_traits<WCHAR>::length(pszPath);
    if (cch >= MAX_PATH)
        return E_INVALIDARG;
    std::char_traits<WCHAR>::copy(conversion.m_szSourcePath, pszPath, cch + 1);
    conversion.m_nChannelMode = pRight ? 2 : 1;
    // A loop outside the audio folder is used where it lies unless a copy is asked for; any other
    // file from outside has the copy flag set.
    conversion.m_bCopy = (dwOptions & kAudLoadCopy) || (!bLoop && bOutside);
    conversion.m_bLoopImport = bLoop;
    HRESULT hr = conversion.ImportConvert();
    if (FAILED(hr))
        return hr;

    WCHAR szFull[MAX_PATH];
    // Both sides of the comparison below are expanded to full paths, so a relative path still
    // matches its own file. If expansion fails, the text as given is used.
    LPCWSTR pszGiven = SUCCEEDED(GetFileSys()->GetFullPath(pszPath, szFull, MAX_PATH)) ? szFull : pszPath;
    CAudEvent* events[2] = {this, pRight};
    for (int k = 0; k < 2 && events[k]; ++k)
    {
        LPCWSTR pszFile = conversion.m_szOutput[k];
        WCHAR szOutFull[MAX_PATH];
        if (SUCCEEDED(GetFileSys()->GetFullPath(pszFile, szOutFull, MAX_PATH)))
            pszFile = szOutFull;
        // Only a copy the program made is temporary; a user's file used in place never is.
        const bool bInPlace = std::char_traits<WCHAR>::compare(pszFile, pszGiven, std::char_traits<WCHAR>::length(pszGiven) + 1) == 0;
        // The local segment holds a file reference of its own, which every way out of this loop
        // body must release.
        CAudSegment segment;
        segment.Clear();
        if (!segment.OpenFile(pDocument, pszFile, bInPlace ? FALSE : TRUE) || !segment.pFile->GetFile())
        {
            segment.ReleaseFileRef();
            SetAudioFileLastError(E_AUD_OPEN_FAILED);
            return E_AUD_OPEN_FAILED;
        }
        if (bInPlace && bOutside)
            segment.pFile->SetExternal(TRUE);
        // Loops and files with loop data must be resident over their whole length before they are
        // inserted; an empty file has nothing to load.
        if ((conversion.m_bHasAcid || bLoop) && segment.lLength > 0 && !segment.pFile->IsResident(0, segment.lLength) &&
            !segment.pFile->MakeResident(0, segment.lLength))
        {
            segment.ReleaseFileRef();
            return GetAudioFileLastError();
        }
        hr = events[k]->m_pData->InsertSegmentAt(segment, 0);
        segment.ReleaseFileRef();
        if (FAILED(hr))
            return hr;
    }

    // Loop data waits until both files are in, since a failure above returns early. Both events
    // take it from the same blocks, each with its own length N.
    for (int k = 0; k < 2 && events[k]; ++k)
    {
        CAudEventImp* pData = events[k]->m_pData;
        const LONG N = pData->GetLength();
        const double rate = pProvider->GetDefaultSampleRate();
        // Slice positions are rescaled from source frames to frames at the provider's rate: 22050
        // at 44100 Hz becomes 24000 at 48000 Hz.
        const double q = conversion.m_dwSourceRate ? rate / conversion.m_dwSourceRate : 1.0;
        // 0 frames or 0 Hz give no loop data.
        if (conversion.m_bHasAcid && conversion.m_acidHeader.size() >= 24 && N > 0 && rate > 0)
        {
            const std::vector<BYTE>& acid = conversion.m_acidHeader;
            const BYTE c = acid[0];
            WORD root = 0;
            std::memcpy(&root, acid.data() + 4, 2);
            DWORD beats = Word(acid, 3);
            float tempo = 0;
            std::memcpy(&tempo, acid.data() + 20, 4);
            // Bit 0 clear marks a repeating sound. With it set, the loop flag still needs bits 4
            // and 8 together.
            pData->m_lRepeating = !(c & 1);
            pData->m_lLoop = (pData->m_lRepeating || ((c & 4) && (c & 8))) ? 1 : 0;
            pData->m_lRootNoteSet = (c >> 1) & 1;
            // Shifts the stored note up by three semitones and folds it into one octave, so 60
            // gives 63 % 12 = 3.
            pData->m_lRootNote = (root + 3) % 12;
            double b = beats;
            // Beats over minutes: 4 beats in 96000 frames at 48000 Hz, or 2 seconds, give a tempo
            // of 120. With bit 8 set, the stored tempo rules instead and the beats follow from it,
            // cut to a whole number.
            double T = b / (N / rate / 60.0);
            if (c & 8)
            {
                T = tempo;
                b = std::trunc(N / rate * T / 60.0);
            }
            // Too high a count is replaced by a power of two close to one beat per half second:
            // 480000 frames at 48000 Hz are 20 half seconds, which gives 16 beats.
            if (b > 1024)
                b = std::pow(2.0, std::round(std::log2(N / (rate * 0.5))));
            pData->m_lBeats = static_cast<LONG>(b);
            pData->m_dTempo = T;
            // A beat is 62914560 units, so 4 beats over 96000 frames give 2621.44 units per frame.
            pData->m_dTicksPerFrame = b / N * 62914560.0;

            const std::vector<BYTE>& strc = conversion.m_acidStretch;
            if (strc.size() >= 28)
            {
                pData->m_slices.clear();
                // The slice count is bounded by the block's bytes.
                const size_t n = std::min<size_t>(Word(strc, 1), (strc.size() - 28) / 32);
                for (size_t j = 0; j < n; ++j)
                {
                    // Records are 8 words long and follow the 7 leading words, so the first starts
                    // at byte 28.
                    const size_t w0 = 7 + j * 8;
                    const DWORD kind = Word(strc, w0);
                    if (kind != 0 && kind != 2)
                        continue;
                    const LONG p = static_cast<LONG>(std::lround(static_cast<LONG>(Word(strc, w0 + 2)) * q));
                    const LONG p2 = static_cast<LONG>(std::lround(static_cast<LONG>(Word(strc, w0 + 4)) * q));
                    // A cut at 0 would only repeat the start of the sound, so it is dropped; kind
                    // 2 also needs its second position to be nonzero.
                    if (p != 0 && (p2 != 0 || kind == 0))
                        pData->m_slices.push_back(p);
                }
                pData->m_lStretchData = 1;
                if (n == 0)
                {
                    const LONG w = static_cast<LONG>(Word(strc, 6));
                    // Without records the sound is cut evenly: w = 4 and 4 beats give 2^2 * 4 = 16
                    // slices, so 15 cuts, 6000 frames apart in 96000. A count outside 1 to 2048
                    // leaves the list empty.
                    const LONG slices = static_cast<LONG>(std::lround(std::pow(2.0, w - 2) * b));
                    if (slices > 0 && slices <= 2048)
                    {
                        for (LONG j = 1; j < slices; ++j)
                            pData->m_slices.push_back(static_cast<LONG>(std::floor(static_cast<double>(j) / slices * N)));
                    }
                }
            }
        }
        if (bLoop)
        {
            // A loop load must end as a loop even when the file brings no usable loop data. The
            // flag is then forced, root note and beats are reset, and m_lLoopDataMade tells such
            // an event from one whose file supplied the data.
            if (!conversion.m_bHasAcid || !pData->m_lLoop)
            {
                events[k]->m_lLoopDataMade = 1;
                pData->m_lLoop = 1;
                pData->m_lRootNoteSet = 0;
                pData->m_lBeats = 0;
            }
            events[k]->m_lLengthAtLoad = N;
        }
    }
    return S_OK;
}

HRESULT CAudEvent::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    if (!m_pData)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // Saving writes this key; loading overwrites it with the stored one, which names the data read
    // earlier and not m_pData.
    DWORD dwKey = m_pData->GetKey();
    PERSIST_IO(dwKey);
    if (pArchive->IsSaving())
        return S_OK;
    // An unknown key leaves the event empty.
    if (CAudEventImp* pLoaded = LookupLoadedEventData(dwKey))
        return m_pData->CopyContentFrom(*pLoaded);
    m_pData->SetSize(0);
    return S_OK;
}
