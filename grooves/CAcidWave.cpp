/*
 * Parses a wave file into members and, on the writing side, assembles one through a CRiffWaveFile.
 * Read runs ReadFormat, the search for the audio, ReadInfo and ReadLoopChunks in that order,
 * because later steps divide by or seek with what earlier ones found. A step that refuses the file
 * ends in Fail, which closes the handle. After a successful Read the file pointer is no longer at
 * the audio, so SeekFrame has to come before the first ReadData. When writing, m_llBytesWritten
 * gathers the length from which WriteAcidInfo works out the tempo, so the audio goes in first.
 */
#include "CAcidWave.h"

#include "CRiffWaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Runs parallel to s_infoLabels: ReadInfo takes the label at the index where the id matched, so an
// entry moved in one table must move in the other.
const char* const CAcidWave::s_infoIds[kInfoItems] = {
    "IARL", "IART", "ICMS", "ICMT", "ICOP", "ICRD", "ICRP", "IDIM", "IDPI", "IENG", "IGNR", "IKEY",
    "ILGT", "IMED", "INAM", "IPLT", "IPRD", "ISBJ", "ISFT", "ISHP", "ISRC", "ISRF", "ITCH",
};

const char* const CAcidWave::s_infoLabels[kInfoItems] = {
    "Archival Location:", "Artist:", "Commisioned:", "Comments:", "Copyright:", "Creation Date:",
    "Cropped:", "Dimensions:", "Dots per Inch:", "Engineer:", "Genre:", "Keywords:",
    "Lightness:", "Medium:", "Name/Title:", "Palette Setting:", "Product:", "Subject:",
    "Software:", "Sharpness:", "Source:", "Source Form:", "Technician:",
};

const char* const CAcidWave::s_rootKeyNames[13] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "Not Tranposed",
};

const char* const CAcidWave::s_noteValueNames[7] = {
    "Whole Notes", "Half Notes", "Quarter Notes", "Eighth Notes", "Sixteenth Notes", "Thirty-Second Notes",
    "Sixty-Fourth Notes",
};

const char* const CAcidWave::s_stretchNames[4] = {
    "Unknown (Value of 0 is undefined)", "Looping Segments", "Non-Looping Segments", "Pitch Shift Segments",
};

const char* const CAcidWave::s_slicingNames[3] = {"Manual", "Disabled", "Auto"};

namespace
{
    // Sizes of chunk bodies in bytes, without the id and size before them. A "strc" body with two
    // entries takes 28 + 2 * 32 = 92 bytes.
    constexpr size_t kAcidSize = 24;
    constexpr size_t kStrcHeaderSize = 28;
    constexpr size_t kStrcEntrySize = 32;
    // An INFO item longer than this is not kept whole (the text is cut there).
    constexpr DWORD kMaxInfoText = 65536;
    // The slice exponents a "strc" header may hold: 2^(exponent - 2) stays a finite, non-zero
    // double over this range. Any other value comes from a damaged header.
    constexpr INT32 kMinSliceExponent = -1000;
    constexpr INT32 kMaxSliceExponent = 1000;

    // Copying avoids a misaligned read; the value takes the machine's byte order, which on Windows
    // is RIFF's little-endian order.
    DWORD Get32(const BYTE* p)
    {
        DWORD v;
        std::memcpy(&v, p, 4);
        return v;
    }

    // Overwrites bytes in place and never grows the string, so the caller must have sized it to at
    // least at + 4.
    void Put32(std::string& s, size_t at, DWORD v)
    {
        std::memcpy(&s[at], &v, 4);
    }

    void Put64(std::string& s, size_t at, LONGLONG v)
    {
        std::memcpy(&s[at], &v, 8);
    }

    FOURCC Tag(const char* p)
    {
        return mmioFOURCC(p[0], p[1], p[2], p[3]);
    }
}

CAcidWave::CAcidWave()
{
    Reset();
}

// The result of Close is lost here; a caller that must know whether a written file was completed
// calls Close itself.
CAcidWave::~CAcidWave()
{
    Close();
}

// Puts back the parsed values only. The handle, the writer, the path, the last error and the
// written byte count stay, which is why Read calls Close first.
void CAcidWave::Reset()
{
    m_format = WAVEFORMATEX{};
    m_fSeconds = 0.0f;
    m_milliseconds = 0;
    m_llFrames = 0;
    m_bHasAcid = FALSE;
    m_bHasSlices = FALSE;
    m_bLoop = TRUE;
    m_bRootSet = FALSE;
    m_rootKey = 0;
    m_bStretch = FALSE;
    m_bDiskBased = FALSE;
    m_beats = 0;
    m_fTempo = 0.0f;
    m_sliceExponent = 4;
    m_strcWords[0] = m_strcWords[1] = 0;
    m_sliceEntries = 0;
    m_slices.clear();
    m_info.clear();
    m_llReadPosition = 0;
    m_llDataOffset = 0;
    m_llDataSize = 0;
}

void CAcidWave::SetFormat(const WAVEFORMATEX& format)
{
    // No extra format bytes are kept behind the structure, so cbSize must not announce any.
    m_format = format;
    m_format.cbSize = 0;
}

// Gives E_FAIL so that a parsing step can leave with one return. Only the handle and the INFO
// items are dropped; other members keep what was parsed so far, so callers go by the result.
HRESULT CAcidWave::Fail(UINT error)
{
    m_lastError = error;
    if (m_hmmio)
        mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    m_info.clear();
    m_info.shrink_to_fit();
    return E_FAIL;
}

HRESULT CAcidWave::Read(LPCWSTR pszPath)
{
    Close();
    Reset();
    m_lastError = 0;
    m_strPath = pszPath ? pszPath : u"";
    // mmioOpen takes a writable name, so it gets a copy.
    std::u16string path(m_strPath.GetString());
    MMIOINFO info{};
    m_hmmio = mmioOpen(path.data(), &info, MMIO_READ | MMIO_ALLOCBUF);
    if (!m_hmmio)
        return Fail(kErrorOpen);

    MMCKINFO riff{};
    if (mmioDescend(m_hmmio, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF ||
        riff.fccType != mmioFOURCC('W', 'A', 'V', 'E'))
        return Fail(kErrorNotWave);
    // Has to precede the audio: it guarantees a non-zero block align and sample rate, both
    // divisors below. The search for "data" goes on from the end of "fmt ", so audio placed before
    // the format is not found.
    HRESULT hr = ReadFormat(riff);
    if (FAILED(hr))
        return hr;

    // The audio data: its size as far as the file holds it.
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(m_hmmio, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || data.cksize == 0)
        return Fail(MMIOERR_CHUNKNOTFOUND);
    const LONG fileSize = mmioSeek(m_hmmio, 0, SEEK_END);
    if (fileSize < 0)
        return Fail(MMIOERR_CANNOTSEEK);
    m_llDataOffset = data.dwDataOffset;
    // Whole frames, as far as the file holds them.
    m_llDataSize = std::min<LONGLONG>(data.cksize, std::max<LONGLONG>(0, fileSize - m_llDataOffset));
    // With a block align of 4, 1003 bytes held by the file become 1000. Less than one whole frame
    // leaves 0 and fails.
    m_llDataSize -= m_llDataSize % m_format.nBlockAlign;
    if (m_llDataSize == 0)
        return Fail(kErrorShortRead);
    // The stated byte rate wins when there is one; else the time comes from frames and sample
    // rate: 176400 bytes at 4 bytes a frame and 44100 Hz are 1 second.
    m_fSeconds = m_format.nAvgBytesPerSec
                     ? static_cast<float>(static_cast<double>(m_llDataSize) / m_format.nAvgBytesPerSec)
                     : static_cast<float>(static_cast<double>(m_llDataSize) / m_format.nBlockAlign / m_format.nSamplesPerSec);
    // A length in milliseconds that its count cannot hold (a format claiming far too few bytes
    // per second) would turn negative: such a file is refused.
    if (!(static_cast<double>(m_fSeconds) * 1000.0 < 2147483646.0))
        return Fail(kErrorTooLong);
    // One more than the truncated value, so exactly 1 second counts as 1001. The bound checked
    // above leaves room for this addition.
    m_milliseconds = 1 + static_cast<LONG>(m_fSeconds * 1000.0);
    m_llFrames = m_llDataSize / m_format.nBlockAlign;
    // The next chunk starts after the declared size, not after the trimmed m_llDataSize, and RIFF
    // pads odd sizes: 1003 bytes are followed by one pad byte. A size beyond the file stops at its
    // end.
    const LONGLONG dataEnd = std::min<LONGLONG>(m_llDataOffset + data.cksize + (data.cksize & 1), fileSize);

    hr = ReadInfo(riff, static_cast<LONG>(dataEnd));
    if (FAILED(hr))
        return hr;
    return ReadLoopChunks(riff, static_cast<LONG>(dataEnd));
}

HRESULT CAcidWave::ReadFormat(const MMCKINFO& riff)
{
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(m_hmmio, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Fail(MMIOERR_CHUNKNOTFOUND);
    // Sixteen bytes of plain format, and room for the two-byte extra size.
    BYTE raw[18] = {};
    if (fmt.cksize < 16 || mmioRead(m_hmmio, reinterpret_cast<HPSTR>(raw), 16) != 16)
        return Fail(kErrorShortRead);
    std::memcpy(&m_format, raw, 16);
    // Any tag but PCM carries an extra size; it is read and ignored.
    if (m_format.wFormatTag != WAVE_FORMAT_PCM && fmt.cksize >= 18)
        mmioRead(m_hmmio, reinterpret_cast<HPSTR>(raw + 16), 2);
    m_format.cbSize = 0;
    // A missing block align is worked out from whole bytes per sample: 24 bits in 2 channels give
    // (24 + 7) / 8 * 2 = 6. Other format tags are refused below when it is 0.
    if (m_format.nBlockAlign == 0 &&
        (m_format.wFormatTag == WAVE_FORMAT_PCM || m_format.wFormatTag == WAVE_FORMAT_EXTENSIBLE))
        m_format.nBlockAlign = static_cast<WORD>((m_format.wBitsPerSample + 7) / 8 * m_format.nChannels);
    // Moves to the end of the chunk, however much of it was read, so that the next search starts
    // at a chunk boundary.
    mmioAscend(m_hmmio, &fmt, 0);
    if (m_format.nChannels == 0 || m_format.nSamplesPerSec == 0 || m_format.nBlockAlign == 0)
        return Fail(MMIOERR_INVALIDFILE);
    return S_OK;
}

// On success the list ends with the terminator record, even when the file has no INFO list. The
// search starts behind the audio, so a list placed before it is not read.
HRESULT CAcidWave::ReadInfo(const MMCKINFO& riff, LONG dataEnd)
{
    const AcidInfoItem terminator{mmioFOURCC(' ', ' ', ' ', ' '), 0, std::string(), nullptr};
    if (mmioSeek(m_hmmio, dataEnd, SEEK_SET) < 0)
        return Fail(MMIOERR_CANNOTSEEK);
    MMCKINFO list{};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    if (mmioDescend(m_hmmio, &list, &riff, MMIO_FINDLIST) == MMSYSERR_NOERROR)
    {
        // Bounds the number of records, not of distinct ids: repeated and unknown items use up
        // turns too.
        for (int n = 0; n < kInfoItems; ++n)
        {
            MMCKINFO item{};
            if (mmioDescend(m_hmmio, &item, &list, 0) != MMSYSERR_NOERROR)
                break;
            AcidInfoItem record{item.ckid, item.cksize, std::string(), nullptr};
            for (int k = 0; k < kInfoItems; ++k)
            {
                if (Tag(s_infoIds[k]) == item.ckid)
                    record.label = s_infoLabels[k];
            }
            if (record.label)
            {
                // The cap keeps a damaged size field from asking for a huge buffer; record.size
                // still holds the size the file states.
                record.text.resize(std::min(item.cksize, kMaxInfoText));
                const LONG got = mmioRead(m_hmmio, record.text.data(), static_cast<LONG>(record.text.size()));
                if (got < 0)
                    return Fail(kErrorShortRead);
                // Cut to what was really read, then at the first NUL, since the stored text may
                // carry its terminator and padding.
                record.text.resize(static_cast<size_t>(got));
                const size_t nul = record.text.find('\0');
                if (nul != std::string::npos)
                    record.text.resize(nul);
            }
            else
                record = AcidInfoItem{0, 0, std::string(), nullptr};  // an unmatched item leaves its record empty
            m_info.push_back(std::move(record));
            if (mmioAscend(m_hmmio, &item, 0) != MMSYSERR_NOERROR)
                break;
        }
    }
    m_info.push_back(terminator);
    // The loop chunks are looked for after the "data" chunk.
    if (mmioSeek(m_hmmio, dataEnd, SEEK_SET) < 0)
        return Fail(MMIOERR_CANNOTSEEK);
    return S_OK;
}

HRESULT CAcidWave::ReadLoopChunks(const MMCKINFO& riff, LONG dataEnd)
{
    // Without a usable "acid" chunk this returns success with the defaults from Reset: no slices
    // and m_bHasAcid FALSE. A "strc" chunk is looked for only after "acid", so alone or ahead of
    // it it has no effect.
    MMCKINFO acid{};
    acid.ckid = mmioFOURCC('a', 'c', 'i', 'd');
    mmioSeek(m_hmmio, dataEnd, SEEK_SET);
    if (mmioDescend(m_hmmio, &acid, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return S_OK;
    BYTE body[kAcidSize];
    // A chunk shorter than its 24 bytes is not an "acid" chunk; of a longer one 24 are read.
    if (acid.cksize < kAcidSize || mmioRead(m_hmmio, reinterpret_cast<HPSTR>(body), kAcidSize) != kAcidSize)
        return S_OK;
    const DWORD flags = Get32(body);
    const WORD rootNote = static_cast<WORD>(body[4] | (body[5] << 8));
    // Bit 0 marks a one-shot, hence the inversion; the other three bits are taken as they are.
    m_bLoop = (flags & 1) ? FALSE : TRUE;
    m_bRootSet = (flags & 2) ? TRUE : FALSE;
    m_bStretch = (flags & 4) ? TRUE : FALSE;
    m_bDiskBased = (flags & 8) ? TRUE : FALSE;
    // Note 57 gives 60 % 12 = 0 and note 60 gives 3, so the key counts semitones from 57.
    // BuildAcidBody holds the inverse and must change with it.
    m_rootKey = (rootNote + 3) % 12;
    m_beats = static_cast<LONG>(Get32(body + 12));
    std::memcpy(&m_fTempo, body + 20, 4);
    m_bHasAcid = TRUE;
    m_sliceExponent = 4;
    // Starts with one slice over the whole audio; the "strc" entries below split it from its end.
    m_slices.assign(1, AcidSlice{0, static_cast<INT32>(std::min<LONGLONG>(m_llFrames, 0x7FFFFFFF))});
    mmioAscend(m_hmmio, &acid, 0);

    MMCKINFO strc{};
    strc.ckid = mmioFOURCC('s', 't', 'r', 'c');
    if (mmioDescend(m_hmmio, &strc, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && strc.cksize >= kStrcHeaderSize)
    {
        BYTE header[kStrcHeaderSize];
        if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(header), kStrcHeaderSize) == kStrcHeaderSize)
        {
            m_bHasSlices = TRUE;
            m_sliceEntries = static_cast<LONG>(Get32(header + 4));
            m_strcWords[0] = Get32(header + 16);
            m_strcWords[1] = Get32(header + 20);
            m_sliceExponent = static_cast<INT32>(Get32(header + 24));
            // Checked before MakeAutomaticSlices raises 2 to this power. This damage refuses the
            // whole file, while a short "strc" chunk is merely ignored.
            if (m_sliceExponent < kMinSliceExponent || m_sliceExponent > kMaxSliceExponent)
                return Fail(kErrorSliceExponent);
            // Entries never pass the chunk, whatever the header counts.
            const DWORD fit = (strc.cksize - kStrcHeaderSize) / kStrcEntrySize;
            // A negative count becomes 0. A header claiming 10 entries in a chunk of 92 bytes gets
            // (92 - 28) / 32 = 2.
            const DWORD count = std::min<DWORD>(static_cast<DWORD>(std::max<LONG>(m_sliceEntries, 0)), fit);
            for (DWORD e = 0; e < count; ++e)
            {
                BYTE entry[kStrcEntrySize];
                if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(entry), kStrcEntrySize) != kStrcEntrySize)
                    break;
                // Only types 0 and 2 can cut, and type 2 also needs its second position. A start
                // of 0 is skipped because the first slice already begins there. Both positions are
                // read as the low halves of the 64-bit values BuildStrcBody writes.
                const DWORD type = Get32(entry);
                const INT32 start = static_cast<INT32>(Get32(entry + 8));
                const DWORD second = Get32(entry + 16);
                if (!((type == 0 && start != 0) || (type == 2 && start != 0 && second != 0)))
                    continue;
                // A start that does not lie after the previous one inside the audio cuts nothing.
                AcidSlice& last = m_slices.back();
                if (start <= last.first || start >= m_llFrames)
                    continue;
                // Shortens the open slice, then adds the rest: 1000 frames with starts 400 and 700
                // give lengths 400, 300 and 300. It must come before push_back, which may move the
                // elements and leave the reference dangling.
                last.length = start - last.first;
                m_slices.push_back(AcidSlice{start, static_cast<INT32>(m_llFrames - start)});
            }
        }
    }
    MakeAutomaticSlices();
    return S_OK;
}

// Cuts the audio evenly when no entry has split it, with or without a "strc" chunk. Slices from
// the file are left alone.
void CAcidWave::MakeAutomaticSlices()
{
    if (m_slices.size() != 1)
        return;
    // Slices per beat times beats, rounded: the default exponent 4 gives 2^2 = 4 per beat, so 8
    // beats make 32.
    const double count = std::floor(std::ldexp(1.0, m_sliceExponent - 2) * m_beats + 0.5);
    // Written as a negation so that a NaN fails too. Outside 2 to 4096 the single slice stays.
    if (!(count <= 4096.0) || count < 2.0)
        return;
    const LONGLONG n = static_cast<LONGLONG>(count);
    m_slices.clear();
    LONGLONG previous = 0;
    for (LONGLONG j = 1; j <= n; ++j)
    {
        // Each end is computed from the total, so rounding does not add up: 1000 frames in 3
        // slices end at 333, 666 and 1000. With fewer frames than slices, some have length 0.
        const LONGLONG start = j < n ? m_llFrames * j / n : m_llFrames;
        m_slices.push_back(AcidSlice{static_cast<INT32>(previous), static_cast<INT32>(start - previous)});
        previous = start;
    }
}

LONGLONG CAcidWave::GetLength(LONG unit) const
{
    switch (unit)
    {
    case 2:
        return m_milliseconds;
    case 3:
        return m_llFrames;
    default:
        return 0;
    }
}

AcidSlice CAcidWave::GetSlice(int index) const
{
    if (index < 0 || index >= GetSliceCount())
        return AcidSlice{0, 0};
    return m_slices[static_cast<size_t>(index)];
}

// The frame is not compared with m_llFrames; ReadData limits what can be read from there.
// m_llReadPosition changes only after a successful seek, and it must match the file pointer.
HRESULT CAcidWave::SeekFrame(LONGLONG frame)
{
    if (!m_hmmio || m_llDataOffset == 0 || frame < 0)
        return E_FAIL;
    const LONGLONG at = m_llDataOffset + frame * m_format.nBlockAlign;
    if (at > 0x7FFFFFFF || mmioSeek(m_hmmio, static_cast<LONG>(at), SEEK_SET) < 0)
        return E_FAIL;
    m_llReadPosition = frame * m_format.nBlockAlign;
    return S_OK;
}

LONG CAcidWave::ReadData(void* pBuffer, LONG cb)
{
    if (!m_hmmio || !pBuffer || cb <= 0)
        return 0;
    const LONGLONG left = m_llDataSize - m_llReadPosition;
    // With 10 bytes left and cb 16 this asks for 10; a position past the end gives 0 instead of a
    // negative count.
    const LONG n = static_cast<LONG>(std::clamp<LONGLONG>(left, 0, cb));
    const LONG got = mmioRead(m_hmmio, static_cast<HPSTR>(pBuffer), n);
    if (got < 0)
    {
        // Unlike Fail, this leaves the file open.
        m_lastError = kErrorShortRead;
        return 0;
    }
    m_llReadPosition += got;
    return got;
}

HRESULT CAcidWave::Create(LPCWSTR pszPath)
{
    Close();
    m_llBytesWritten = 0;
    m_bHasAcid = FALSE;
    CRiffWaveFile* pWriter = new (std::nothrow) CRiffWaveFile;
    if (!pWriter)
        return E_FAIL;
    // Takes this object's reference. The writer reaches m_pWriter only once its header is written,
    // so WriteData and WriteAcidInfo cannot meet a half-opened one.
    pWriter->AddRef();
    if (FAILED(pWriter->Open(pszPath, 4, 0, 0)) || FAILED(pWriter->WriteHeader(&m_format)))
    {
        pWriter->Close();
        pWriter->Release();
        return E_FAIL;
    }
    m_pWriter = pWriter;
    m_strPath = pszPath ? pszPath : u"";
    return S_OK;
}

LONG CAcidWave::WriteData(const void* pBytes, LONG cb)
{
    // Only whole frames are accepted, since the writer counts in frames: 4096 bytes at block align
    // 4 are 1024 frames.
    if (!m_pWriter || !pBytes || cb <= 0 || m_format.nBlockAlign == 0 || cb % m_format.nBlockAlign)
        return 0;
    const LONG frames = cb / m_format.nBlockAlign;
    const LONG written = m_pWriter->Write(pBytes, frames);
    if (written != frames)
        return 0;
    m_llBytesWritten += cb;
    return cb;
}

// Lays out the offsets that ReadLoopChunks reads: flags at 0, note at 4, beats at 12, tempo at 20.
// Bytes 8 to 11 stay zero.
std::string CAcidWave::BuildAcidBody(BOOL bLoop, BOOL bFixed, BOOL bRootSet, LONG beats, INT32 rootKey, float tempo)
{
    std::string body(kAcidSize, '\0');
    // One-shot unless looping; a stretched loop unless fixed. A fixed one-shot stays a one-shot.
    DWORD flags = bLoop ? (bFixed ? 0u : 4u) : 1u;
    if (bRootSet)
        flags |= 2;
    // The second remainder brings negative keys into 0 to 11: -1 becomes 11.
    const INT32 key = ((rootKey % 12) + 12) % 12;
    // Keys 0 to 2 become notes 57 to 59 and keys 3 to 11 become 48 to 56, so the notes stay within
    // one octave and read back as the same key.
    const WORD note = static_cast<WORD>(key <= 2 ? key + 57 : key + 45);
    Put32(body, 0, flags);
    std::memcpy(&body[4], &note, 2);
    const WORD marker = 0x8000;
    std::memcpy(&body[6], &marker, 2);
    Put32(body, 12, static_cast<DWORD>(beats));
    const WORD four = 4;
    std::memcpy(&body[16], &four, 2);
    std::memcpy(&body[18], &four, 2);
    std::memcpy(&body[20], &tempo, 4);
    return body;
}

// The list holds start frames, not AcidSlice records. The entry count goes to offset 4 and a slice
// exponent of 0 to offset 24, where ReadLoopChunks looks for them.
std::string CAcidWave::BuildStrcBody(const std::vector<INT32>& slices)
{
    std::string body(kStrcHeaderSize + kStrcEntrySize * slices.size(), '\0');
    const DWORD header[7] = {28, static_cast<DWORD>(slices.size()), 65, 5, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        Put32(body, 4 * i, header[i]);
    for (size_t n = 0; n < slices.size(); ++n)
    {
        const size_t at = kStrcHeaderSize + kStrcEntrySize * n;
        const LONGLONG start = slices[n];
        Put32(body, at, 2);
        Put32(body, at + 4, 0x014CB424);
        Put64(body, at + 8, start);
        Put64(body, at + 16, start);
        Put32(body, at + 24, 0);
        Put32(body, at + 28, 47);
    }
    return body;
}

// Call it after the last WriteData, as the tempo depends on the length written so far. Without a
// slice list it succeeds even when no file is being written.
HRESULT CAcidWave::WriteAcidInfo(BOOL bLoop, BOOL bFixed, BOOL bRootSet, LONG beats, INT32 rootKey,
                                 const std::vector<INT32>* pSlices)
{
    if (m_format.nChannels != 1 && m_format.nChannels != 2)
        return E_FAIL;
    if (!pSlices)
    {
        m_bHasAcid = FALSE;
        return S_OK;
    }
    if (!m_pWriter || m_format.nBlockAlign == 0 || m_format.nSamplesPerSec == 0)
        return E_FAIL;
    const double frames = static_cast<double>(m_llBytesWritten / m_format.nBlockAlign);
    // Beats divided by minutes, the constant being 1/60: 8 beats over 176400 frames at 44100 Hz
    // last 4 seconds and give 120. No audio gives 0 instead of a division by zero.
    const float tempo = frames > 0 ? static_cast<float>(beats / (frames / m_format.nSamplesPerSec * 0.016666668f)) : 0.0f;
    const std::string acid = BuildAcidBody(bLoop, bFixed, bRootSet, beats, rootKey, tempo);
    const std::string strc = BuildStrcBody(*pSlices);
    if (FAILED(m_pWriter->SetAcidBlocks(acid.data(), static_cast<int>(acid.size()), strc.data(),
                                        static_cast<int>(strc.size()))))
        return E_FAIL;
    m_bHasAcid = TRUE;
    return S_OK;
}

// Both pointers are cleared, so a second call does nothing and returns S_OK. The writer is
// released even when completing the file fails.
HRESULT CAcidWave::Close()
{
    HRESULT hr = S_OK;
    if (m_hmmio)
        mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    if (m_pWriter)
    {
        if (FAILED(m_pWriter->Close()))
            hr = E_FAIL;
        m_pWriter->Release();
        m_pWriter = nullptr;
    }
    return hr;
}
