/*
 * Keeps an event's audio as a list of file segments and edits, reads, saves and loads it.
 * Positions are frames of the event; FindSegment turns one into an index by the segments' stored
 * starts, so an edit that changes lengths must end with RecomputeStarts before lengths or
 * positions are asked for again. Edits first cut at their borders with SplitAt and then move whole
 * records. ReadFrames walks the segments and brings their samples to one layout, passing files of
 * another layout to ReadConverted. SaveToBlock and LoadFromBlock share one field order and have to
 * change together.
 */
#include "CAudEventImp.h"

#include "AudioFileResults.h"
#include "CAudioBlockContext.h"
#include "CFileRef.h"
#include "DiskCache.h"
#include "SampleConvert.h"
#include "SampleRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // As a signed count this value would be negative, so it cannot be mistaken for the segment
    // count that opens a record without a marker.
    constexpr DWORD kRecordMarker = 0xFFFFFFFF;
    // Frames a segment in another format than its event's is read in at a time.
    constexpr LONG kConvertFrames = 1024;

    // One PCM sample as a left-justified 32-bit value (8-bit samples are unsigned).
    INT32 LeftJustified(const BYTE* p, int nBytes)
    {
        switch (nBytes)
        {
        case 1:
            return static_cast<INT32>(static_cast<UINT32>(p[0] ^ 0x80) << 24);
        case 2:
            return static_cast<INT32>(static_cast<UINT32>(p[0] | (p[1] << 8)) << 16);
        case 3:
            return static_cast<INT32>(static_cast<UINT32>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8);
        default:
            return static_cast<INT32>(static_cast<UINT32>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                      (static_cast<UINT32>(p[3]) << 24));
        }
    }

    // A left-justified sample written as the read's mode asks: the event's own width (0), a
    // 32-bit integer (1) or a float (2).
    void PutSample(BYTE* p, INT32 lValue, int nMode, int nBytes)
    {
        if (nMode == 2)
        {
            // Full scale is 2 to the 31st, so 0x40000000 becomes 0.5. The copy by memcpy puts no
            // alignment demand on p.
            const float f = static_cast<float>(lValue / 2147483648.0);
            std::memcpy(p, &f, 4);
            return;
        }
        const UINT32 u = static_cast<UINT32>(lValue);
        const int nWidth = nMode == 1 ? 4 : nBytes;
        if (nWidth == 1)
        {
            p[0] = static_cast<BYTE>((u >> 24) ^ 0x80);
            return;
        }
        // Keeps the top nWidth bytes, lowest first, and cuts the rest without rounding. For two
        // bytes the shifts are 16 and 24, so 0x12345678 is stored as 34 12.
        for (int b = 0; b < nWidth; ++b)
            p[b] = static_cast<BYTE>(u >> (8 * (4 - nWidth + b)));
    }
}

CAudEventImp::CAudEventImp() : CGrowBuf(sizeof(CAudSegment), 1, 1)
{
}

CAudEventImp::~CAudEventImp()
{
    // The base class sees raw records, so the file references have to be given back here, while
    // this class's SetSize still applies.
    SetSize(0);
}

int CAudEventImp::SetSize(int n)
{
    // Growing releases nothing, as the loop then starts at or past the old size. A negative n
    // releases all records.
    for (int i = std::max(n, 0); i < GetSize(); ++i)
        GetSegment(i)->ReleaseFileRef();
    return CGrowBuf::SetSize(n);
}

// Trusts the last record's start, so the result is right only after RecomputeStarts has followed a
// change of lengths.
LONG CAudEventImp::GetLength() const
{
    if (GetSize() == 0)
        return 0;
    const CAudSegment* p = GetSegment(GetSize() - 1);
    return p->lStart + p->lLength;
}

// The old content goes first, so a failure leaves this event empty or partly filled, not as it
// was. The other event must be a different object, since copying from itself would find the list
// already emptied. The block key is not copied; it stays this event's own.
HRESULT CAudEventImp::CopyContentFrom(const CAudEventImp& other)
{
    SetSize(0);
    if (!CopySegments(0, other, 0, other.GetSize()))
        return E_OUTOFMEMORY;
    m_lLoop = other.m_lLoop;
    m_lRepeating = other.m_lRepeating;
    m_lBeats = other.m_lBeats;
    m_dTempo = other.m_dTempo;
    m_dTicksPerFrame = other.m_dTicksPerFrame;
    m_dLoopExtra[0] = other.m_dLoopExtra[0];
    m_dLoopExtra[1] = other.m_dLoopExtra[1];
    try
    {
        m_slices = other.m_slices;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    m_lRootNoteSet = other.m_lRootNoteSet;
    m_lRootNote = other.m_lRootNote;
    m_dRateA = other.m_dRateA;
    m_dRateB = other.m_dRateB;
    m_lStretchData = other.m_lStretchData;
    m_fVolume = other.m_fVolume;
    m_fPan = other.m_fPan;
    return S_OK;
}

// Returns 0 for an empty list or a position at or before the start, and the segment count for one
// at or past the end, so the result is not always a valid index. In between it is a binary search
// that relies on starts without gaps: with lengths 100, 50 and 200, position 120 gives 1 and
// position 350 gives 3.
int CAudEventImp::FindSegment(LONG lPosition) const
{
    const int n = GetSize();
    if (n == 0 || lPosition <= 0)
        return 0;
    if (lPosition >= GetLength())
        return n;
    int lo = 0;
    int hi = n - 1;
    for (;;)
    {
        const int probe = (lo + hi) / 2;
        const CAudSegment* p = GetSegment(probe);
        if (lo >= hi)
            return probe;
        if (lPosition < p->lStart)
            hi = probe - 1;
        else if (lPosition < p->lStart + p->lLength)
            return probe;
        else
            lo = probe + 1;
    }
}

// The position must not be negative: FindSegment would answer 0 and the cut length would come out
// below zero. A position already on a boundary, or past the end, cuts nothing and opens just the
// gap.
int CAudEventImp::SplitAt(LONG lPosition, int nGap)
{
    const int i = FindSegment(lPosition);
    if (i == GetSize() || lPosition == GetSegment(i)->lStart)
    {
        if (nGap > 0 && !InsertSpace(i, nGap))
            return -1;
        return i;
    }
    if (!InsertSpace(i, nGap + 1))
        return -1;
    // The segment moved up to i + gap + 1 (its reference moved with it); slot i gets a counted
    // copy of its head.
    CAudSegment* pMoved = GetSegment(i + nGap + 1);
    CAudSegment* pHead = GetSegment(i);
    pHead->Assign(*pMoved);
    // A segment with start 100, length 50 and offset 10, split at 120, leaves a head of 20 frames
    // and a tail of 30 frames at offset 30.
    const LONG lCut = lPosition - pMoved->lStart;
    pHead->lLength = lCut;
    pMoved->lOffset += lCut;
    pMoved->lLength -= lCut;
    // With a gap the tail's start depends on what the caller puts there, so it stays stale until
    // RecomputeStarts runs.
    if (nGap == 0)
        pMoved->lStart = lPosition;
    return i + 1;
}

void CAudEventImp::RecomputeStarts(int nFrom)
{
    // Begins one record before nFrom, and the record before that must already be right. For nFrom
    // 3, record 2 is placed at the end of record 1 and the rest follow from there.
    int i = std::max(nFrom - 1, 0);
    LONG lPos = i == 0 ? 0 : GetSegment(i - 1)->lStart + GetSegment(i - 1)->lLength;
    for (; i < GetSize(); ++i)
    {
        GetSegment(i)->lStart = lPos;
        lPos += GetSegment(i)->lLength;
    }
}

HRESULT CAudEventImp::InsertSegmentAt(const CAudSegment& segment, LONG lPosition)
{
    // The one empty slot is filled before the starts are recomputed, which moves all later audio
    // back by the new segment's length. A position past the end appends.
    const int i = SplitAt(lPosition, 1);
    if (i < 0)
        return E_OUTOFMEMORY;
    GetSegment(i)->Assign(segment);
    RecomputeStarts(i);
    return S_OK;
}

int CAudEventImp::CopySegments(int nTo, const CAudEventImp& source, int nFirst, int nEnd)
{
    const int n = nEnd - nFirst;
    if (n <= 0)
        return 1;
    // Growing drops no records, so the base version is enough. Pointers are fetched by index after
    // this, because a resize may move the buffer.
    if (nTo + n > GetSize() && !CGrowBuf::SetSize(nTo + n))
        return 0;
    if (&source == this && nTo > nFirst)
    {
        // Copying upward within one list runs from the back. Moving [0, 3) to 1 from the front
        // would overwrite record 1 before it had been read.
        for (int k = n - 1; k >= 0; --k)
            GetSegment(nTo + k)->Assign(*source.GetSegment(nFirst + k));
    }
    else
    {
        for (int k = 0; k < n; ++k)
            GetSegment(nTo + k)->Assign(*source.GetSegment(nFirst + k));
    }
    return 1;
}

// Cuts at both ends, copies the tail down over the range and drops the surplus records, whose
// references SetSize releases. With lengths 100 and 50, deleting [20, 120) gives 20, 80, 20 and 30
// with i = 1 and j = 3; the tail of 30 moves to index 1, two records remain, and the length is 50.
HRESULT CAudEventImp::DeleteRange(LONG lStart, LONG lEnd)
{
    if (lStart < 0 || lStart > lEnd || lEnd > GetLength())
        return E_INVALIDARG;
    if (lStart == lEnd)
        return S_OK;
    const int i = SplitAt(lStart, 0);
    if (i < 0)
        return E_OUTOFMEMORY;
    // The end is cut second because its new slot lies behind i. In the other order the cut at the
    // start could shift j.
    const int j = SplitAt(lEnd, 0);
    if (j < 0)
        return E_OUTOFMEMORY;
    const int count = GetSize();
    if (!CopySegments(i, *this, j, count))
        return E_OUTOFMEMORY;
    if (!SetSize(count - (j - i)))
        return E_OUTOFMEMORY;
    RecomputeStarts(i);
    return S_OK;
}

// The first segment that has a format decides for the whole event; those without one are passed
// over. Null means no segment has any.
const WAVEFORMATEX* CAudEventImp::GetFormatPointer() const
{
    for (int i = 0; i < GetSize(); ++i)
    {
        if (const WAVEFORMATEX* p = GetSegment(i)->GetFormat())
            return p;
    }
    return nullptr;
}

void CAudEventImp::GetWaveFormat(void* pOut, int cb) const
{
    const WAVEFORMATEX* p = GetFormatPointer();
    std::memset(pOut, 0, static_cast<size_t>(cb));
    // 18 bytes is the size of WAVEFORMATEX, so extension bytes are not copied. A smaller buffer
    // gets just its leading part, and a larger one stays zero after it.
    if (p)
        std::memcpy(pOut, p, static_cast<size_t>(std::min(cb, 18)));
}

int CAudEventImp::GetChannelCount() const
{
    const WAVEFORMATEX* p = GetFormatPointer();
    return p ? p->nChannels : 1;
}

// On failure the buffer may already hold the segments read before the bad one, so its content
// counts only when 1 is returned. An empty range succeeds without touching it.
int CAudEventImp::ReadFrames(LONG lStart, LONG lEnd, void* pBuffer, int nMode)
{
    if (lStart < 0 || lStart > lEnd || lEnd > GetLength() || !pBuffer || nMode < 0 || nMode > 2)
    {
        SetAudioFileLastError(E_INVALIDARG);
        return 0;
    }
    if (lStart == lEnd || GetSize() == 0)
        return 1;
    const WAVEFORMATEX* pwfx = GetFormatPointer();
    const int channels = pwfx ? pwfx->nChannels : 1;
    const int bits = pwfx ? pwfx->wBitsPerSample : 16;
    // Raw frames keep the file's block size, while the other two modes take 4 bytes per channel: a
    // 16-bit stereo frame is 4 bytes raw and 8 bytes converted. Without any format, raw silence is
    // laid out as 16-bit mono.
    const size_t frameOut = nMode == 0 ? (pwfx ? pwfx->nBlockAlign : 2) : static_cast<size_t>(channels) * 4;
    auto* pOut = static_cast<BYTE*>(pBuffer);
    LONG lRemaining = lEnd - lStart;
    int i = FindSegment(lStart);
    LONG lIn = lStart - GetSegment(i)->lStart;
    for (; lRemaining > 0 && i < GetSize(); ++i, lIn = 0)
    {
        CAudSegment* pSeg = GetSegment(i);
        const LONG n = std::min(lRemaining, pSeg->lLength - lIn);
        // Passes over segments of no length; the loop header then resets lIn, which applies to the
        // first segment alone.
        if (n <= 0)
            continue;
        CFileRef* pRef = pSeg->pFile;
        if (!pRef || !pRef->GetFile() || !pRef->GetFormat())
            std::memset(pOut, 0, static_cast<size_t>(n) * frameOut);
        else
        {
            if (FAILED(pRef->EnsureOpen()))
            {
                SetAudioFileLastError(E_AUD_OPEN_FAILED);
                return 0;
            }
            const LONG lPos = pSeg->lOffset + lIn;
            const WAVEFORMATEX* pFileFormat = pRef->GetFormat();
            // Channels and block size are compared, not the sample rate; frames are taken one for
            // one in either branch.
            if (pwfx && (pFileFormat->nChannels != pwfx->nChannels || pFileFormat->nBlockAlign != pwfx->nBlockAlign))
            {
                // A segment of a file in another layout: converted to the event's, so the
                // caller's buffer (sized for the event's frames) is never overrun.
                if (!ReadConverted(pRef, lPos, n, pOut, nMode))
                {
                    SetAudioFileLastError(E_AUD_READ_FAILED);
                    return 0;
                }
            }
            else if (nMode != 2)
            {
                if (pRef->ReadFramesAt(lPos, 0, pOut, n) != n)
                {
                    SetAudioFileLastError(E_AUD_READ_FAILED);
                    return 0;
                }
                // The packed samples fill the front of the space and are widened in place, which
                // works because the caller's buffer has 4 bytes for each sample.
                if (nMode == 1 && bits == 16)
                    ExpandPackedSamples(32, pOut, n * channels);
                else if (nMode == 1 && bits == 24)
                    Unpack24To32(pOut, n * channels);
            }
            else
            {
                auto* pScratch = static_cast<BYTE*>(DiskCacheGetScratchBuffer());
                const LONG lScratchFrames =
                    pScratch ? std::max<LONG>(GetDiskCacheColumnSize() / pwfx->nBlockAlign, 1) : 0;
                std::vector<BYTE> own;
                if (!pScratch)
                {
                    // No disk cache yet: a buffer of its own (the UI thread's reads only).
                    own.resize(static_cast<size_t>(n) * pwfx->nBlockAlign);
                    pScratch = own.data();
                }
                // The shared scratch buffer limits each piece to the frames that fit it, at least
                // one. The local buffer holds all n frames, so it is done in one pass.
                const LONG lPiece = lScratchFrames ? lScratchFrames : n;
                for (LONG done = 0; done < n;)
                {
                    const LONG k = std::min(lPiece, n - done);
                    if (pRef->ReadFramesAt(lPos + done, 0, pScratch, k) != k)
                    {
                        SetAudioFileLastError(E_AUD_READ_FAILED);
                        return 0;
                    }
                    auto* pF = reinterpret_cast<float*>(pOut + static_cast<size_t>(done) * frameOut);
                    if (bits == 16)
                        Convert16BitToFloat(pF, reinterpret_cast<const SHORT*>(pScratch), k * channels, 1.0 / 32768.0);
                    else if (bits == 24)
                        Convert24BitToFloat(pF, pScratch, k * channels, 1.0 / 8388608.0);
                    else
                        ConvertInt32ToFloat(pF, reinterpret_cast<const INT32*>(pScratch), k * channels, 1.0 / 2147483648.0);
                    done += k;
                }
            }
        }
        pOut += static_cast<size_t>(n) * frameOut;
        lRemaining -= n;
    }
    return 1;
}

BOOL CAudEventImp::ReadConverted(CFileRef* pRef, LONG lPosition, LONG lFrames, BYTE* pOut, int nMode) const
{
    const WAVEFORMATEX* pwfx = GetFormatPointer();
    const WAVEFORMATEX* pFile = pRef->GetFormat();
    // Widths come from the block size per channel, not from the bit count: a 24-bit stereo block
    // of 6 bytes gives 3. The lower limits of 1 keep the divisions valid.
    const int nIn = std::max<int>(pFile->nChannels, 1);
    const int nInBytes = std::max(pFile->nBlockAlign / nIn, 1);
    const int nOut = pwfx->nChannels;
    const int nOutBytes = std::max(pwfx->nBlockAlign / std::max<int>(nOut, 1), 1);
    const int nSampleOut = nMode == 0 ? nOutBytes : 4;
    std::vector<BYTE> scratch;
    try
    {
        scratch.resize(static_cast<size_t>(std::min(lFrames, kConvertFrames)) * pFile->nBlockAlign);
    }
    catch (...)
    {
        return FALSE;
    }
    for (LONG done = 0; done < lFrames;)
    {
        const LONG k = std::min(kConvertFrames, lFrames - done);
        if (pRef->ReadFramesAt(lPosition + done, 0, scratch.data(), k) != k)
            return FALSE;
        for (LONG f = 0; f < k; ++f)
        {
            const BYTE* pFrame = scratch.data() + static_cast<size_t>(f) * pFile->nBlockAlign;
            for (int c = 0; c < nOut; ++c)
            {
                INT32 lValue = 0;
                // The sum is 64 bits wide because two loud channels would overflow 32: 0x40000000
                // and 0 average to 0x20000000. With more than one output channel nothing is mixed,
                // and surplus file channels are dropped.
                if (nIn > nOut && nOut == 1)
                {
                    // Down to mono: the channels' mean.
                    LONGLONG llSum = 0;
                    for (int i = 0; i < nIn; ++i)
                        llSum += LeftJustified(pFrame + static_cast<size_t>(i) * nInBytes, nInBytes);
                    lValue = static_cast<INT32>(llSum / nIn);
                }
                else
                {
                    // A mono file in every channel; otherwise channel by channel, the missing
                    // ones silent.
                    const int i = nIn == 1 ? 0 : c;
                    lValue = i < nIn ? LeftJustified(pFrame + static_cast<size_t>(i) * nInBytes, nInBytes) : 0;
                }
                PutSample(pOut, lValue, nMode, nOutBytes);
                pOut += nSampleOut;
            }
        }
        done += k;
    }
    return TRUE;
}

// The key's distance from the root is folded into -6 to 5 semitones, so the rate shifts by half an
// octave at most. Root 60 and key 67 give 7, folded to -5, a factor of about 0.749; key 66 gives
// -6. A root or key of -1 leaves just the two stored rates.
double CAudEventImp::RateFactor(int nKey) const
{
    double r = m_dRateA * m_dRateB;
    if (m_lRootNoteSet && m_lRootNote != -1 && nKey != -1)
    {
        int s = nKey - m_lRootNote;
        while (s > 5)
            s -= 12;
        while (s < -6)
            s += 12;
        r *= std::pow(2.0, s / 12.0);
    }
    return r;
}

// Tests the same range that LoadFromBlock hands to the resident batch for a loop. An empty list or
// a first segment without a file gives false.
BOOL CAudEventImp::IsFirstSegmentResident() const
{
    if (GetSize() == 0)
        return FALSE;
    const CAudSegment* p = GetSegment(0);
    return p->pFile && p->pFile->IsResident(p->lOffset, p->lOffset + p->lLength);
}

// Writes marker, segment count, segments and a loop byte, then three doubles if that byte is 1.
// The first failed write stops the rest and its code is returned.
HRESULT CAudEventImp::SaveToBlock(CAudioBlockContext* pBlock)
{
    HRESULT hr = pBlock->WriteDword(kRecordMarker);
    if (SUCCEEDED(hr))
        hr = pBlock->WriteDword(static_cast<DWORD>(GetSize()));
    for (int i = 0; SUCCEEDED(hr) && i < GetSize(); ++i)
        hr = GetSegment(i)->Write(pBlock);
    const BYTE loop = m_lLoop ? 1 : 0;
    if (SUCCEEDED(hr))
        hr = pBlock->Write(&loop, 1);
    if (SUCCEEDED(hr) && loop)
    {
        const double values[3] = {m_dTicksPerFrame, m_dLoopExtra[0], m_dLoopExtra[1]};
        hr = pBlock->Write(values, sizeof(values));
    }
    return hr;
}

HRESULT CAudEventImp::LoadFromBlock(CAudioBlockContext* pBlock)
{
    SetSize(0);
    DWORD a = 0;
    HRESULT hr = pBlock->ReadDword(&a);
    if (FAILED(hr))
        return hr;
    // Without the marker the first value is itself the count, and the record ends after its
    // segments, with no loop byte to read.
    const bool bMarker = a == kRecordMarker;
    DWORD count = a;
    if (bMarker && FAILED(hr = pBlock->ReadDword(&count)))
        return hr;
    // Counts are bounded by the bytes of the block: 16 bytes per segment record.
    if (static_cast<LONG>(count) < 0 || static_cast<ULONGLONG>(count) * 16 > pBlock->BytesLeft())
        return E_AUD_INVALID_WAVE;
    if (!CGrowBuf::SetSize(static_cast<int>(count)))
        return E_OUTOFMEMORY;
    for (int i = 0; i < GetSize(); ++i)
    {
        if (FAILED(hr = GetSegment(i)->Read(pBlock)))
            return hr;
    }
    if (bMarker)
    {
        BYTE loop = 0;
        if (FAILED(hr = pBlock->Read(&loop, 1)))
            return hr;
        if (loop)
        {
            double values[3];
            if (FAILED(hr = pBlock->Read(values, sizeof(values))))
                return hr;
            m_dTicksPerFrame = values[0];
            m_dLoopExtra[0] = values[1];
            m_dLoopExtra[1] = values[2];
            // The loop flag stays 0: a loaded loop plays unfitted; its samples are loaded.
            const CAudSegment* pFirst = GetSize() ? GetSegment(0) : nullptr;
            if (pFirst && pFirst->pFile)
                pFirst->pFile->AddToResidentBatch(pFirst->lOffset, pFirst->lOffset + pFirst->lLength);
        }
    }
    // Later steps and callers find segments by their starts, so these are laid out from the
    // lengths just read.
    RecomputeStarts(0);
    // Every segment is cut to its file; what a shorter file lost becomes silence, so the
    // event keeps its length.
    bool bCut = false;
    for (int i = 0; i < GetSize(); ++i)
    {
        LONG lPosition = 0;
        LONG lMissing = 0;
        if (GetSegment(i)->ClipToFile(&lPosition, &lMissing))
            continue;
        bCut = true;
        CAudSegment silence;
        silence.Clear();
        // If 400 of a segment's 1000 frames are missing, a silent record of 400 follows it and
        // later segments stay where they were.
        silence.lLength = lMissing;
        if (!InsertSpace(i + 1, 1))
            return E_OUTOFMEMORY;
        GetSegment(i + 1)->Assign(silence);
        RecomputeStarts(i);
        // Steps over the silence just inserted, so that it is not checked against a file itself.
        ++i;
    }
    // A cut event still loads with S_OK; the last error is the caller's one sign that audio was
    // replaced by silence.
    if (bCut)
        SetAudioFileLastError(STG_E_DOCFILECORRUPT);
    return S_OK;
}
