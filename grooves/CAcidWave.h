#pragma once

// CAcidWave: a RIFF WAVE file that may carry the ACID loop chunks "acid" (loop or one-shot,
// root note, beats, tempo) and "strc" (slice positions). Reading parses the format, the audio
// data, the LIST/INFO text items and the two loop chunks through the multimedia file calls,
// builds the list of slices, and keeps the file open so that the clip loader can read the
// audio. Writing makes a wave file with those chunks through the program's wave-file writer
// (CRiffWaveFile): Create, WriteData, WriteAcidInfo, Close, in this order.
// Reading is bounded: an "acid" chunk shorter than 24 bytes is ignored, "strc" entries never
// pass their chunk, a "data" chunk cut short is read as far as the file goes, and a format
// without channels, rate or block align is refused.
// Ownership: a value of its caller (the clip loader, the pattern import); closes its files
// when destroyed. Threads: [ui] may block.

#include "MmReg.h"
#include "MMSystem.h"

#include "CString.h"

#include <string>
#include <vector>

class CRiffWaveFile;

// One slice of the file: its first frame and its length in frames.
struct AcidSlice
{
    INT32 first;
    INT32 length;
};

// One recognised LIST/INFO item: its chunk header, its text and its display label.
struct AcidInfoItem
{
    FOURCC id;              // four spaces after the last item
    DWORD size;
    std::string text;
    const char* label;      // null for an item the table does not know
};

class CAcidWave
{
public:
    // The 23 INFO ids in table order, and their display labels.
    static constexpr int kInfoItems = 23;
    static const char* const s_infoIds[kInfoItems];
    static const char* const s_infoLabels[kInfoItems];
    // Display vocabularies of ACID values.
    static const char* const s_rootKeyNames[13];
    static const char* const s_noteValueNames[7];
    static const char* const s_stretchNames[4];
    static const char* const s_slicingNames[3];

    // Internal mmio codes of the last failure.
    static constexpr UINT kErrorOpen = 259;
    static constexpr UINT kErrorShortRead = 261;
    static constexpr UINT kErrorNotWave = 272;
    // The "strc" header's slice exponent is beyond any power a double holds (a damaged header).
    static constexpr UINT kErrorSliceExponent = 0x1001;
    // The audio lasts longer than its length in milliseconds can count (2^31 - 1): the format's
    // bytes per second do not fit the data.
    static constexpr UINT kErrorTooLong = 0x1002;

    CAcidWave();
    virtual ~CAcidWave();
    CAcidWave(const CAcidWave&) = delete;
    CAcidWave& operator=(const CAcidWave&) = delete;

    // [ui] may block. Opens and parses the file: S_OK for a valid wave file with or without
    // ACID chunks (the file stays open), else E_FAIL with the file closed. A file whose length
    // in milliseconds does not fit its count (kErrorTooLong) or whose "strc" header holds an
    // impossible slice exponent (kErrorSliceExponent) is refused.
    HRESULT Read(LPCWSTR pszPath);
    // 2: 1 + trunc(seconds x 1000); 3: frames; others 0.
    LONGLONG GetLength(LONG unit) const;
    // The slice at an index, all zero out of range.
    AcidSlice GetSlice(int index) const;
    int GetSliceCount() const { return static_cast<int>(m_slices.size()); }
    // [ui] may block. Positions the read at a frame of the "data" chunk; E_FAIL when the file
    // is not open or cannot be positioned there.
    HRESULT SeekFrame(LONGLONG frame);
    // [ui] may block. Reads up to cb bytes of audio from the position (never past the data);
    // the count read, 0 on a failure.
    LONG ReadData(void* pBuffer, LONG cb);

    // [ui] may block. Creates the file (replacing one) with the object's format (set it with
    // SetFormat first); E_FAIL with the file closed.
    HRESULT Create(LPCWSTR pszPath);
    // [ui] may block. Writes audio; cb, or 0 on failure.
    LONG WriteData(const void* pBytes, LONG cb);
    // [ui] The "acid" and "strc" chunks for a slice list (written on Close). E_FAIL unless the
    // format has one or two channels; without a slice list only the ACID data is dropped.
    HRESULT WriteAcidInfo(BOOL bLoop, BOOL bFixed, BOOL bRootSet, LONG beats, INT32 rootKey,
                          const std::vector<INT32>* pSlices);
    // [ui] may block. Completes and closes a written file (and closes a read one); E_FAIL
    // when the file cannot be completed.
    HRESULT Close();

    // State after reading.
    const CString& GetPath() const { return m_strPath; }
    const WAVEFORMATEX& GetFormat() const { return m_format; }
    void SetFormat(const WAVEFORMATEX& format);
    float GetSeconds() const { return m_fSeconds; }
    LONGLONG GetFrames() const { return m_llFrames; }
    BOOL HasAcid() const { return m_bHasAcid; }
    BOOL HasSlices() const { return m_bHasSlices; }
    BOOL IsLoop() const { return m_bLoop; }
    BOOL IsRootSet() const { return m_bRootSet; }
    INT32 GetRootKey() const { return m_rootKey; }
    BOOL IsStretch() const { return m_bStretch; }
    BOOL IsDiskBased() const { return m_bDiskBased; }
    LONG GetBeats() const { return m_beats; }
    float GetTempo() const { return m_fTempo; }
    INT32 GetSliceExponent() const { return m_sliceExponent; }
    DWORD GetStrcWord(int i) const { return m_strcWords[i & 1]; }
    LONG GetSliceEntryCount() const { return m_sliceEntries; }
    const std::vector<AcidInfoItem>& GetInfoItems() const { return m_info; }
    UINT GetMmioError() const { return m_lastError; }

    // The bodies of the two chunks as WriteAcidInfo builds them (the tests compare them).
    static std::string BuildAcidBody(BOOL bLoop, BOOL bFixed, BOOL bRootSet, LONG beats, INT32 rootKey, float tempo);
    static std::string BuildStrcBody(const std::vector<INT32>& slices);

private:
    HRESULT Fail(UINT error);
    void Reset();
    HRESULT ReadFormat(const MMCKINFO& riff);
    HRESULT ReadInfo(const MMCKINFO& riff, LONG dataEnd);
    // The "acid" and "strc" chunks (both optional); E_FAIL (file closed) for a damaged "strc"
    // header.
    HRESULT ReadLoopChunks(const MMCKINFO& riff, LONG dataEnd);
    void MakeAutomaticSlices();

    CString m_strPath;
    WAVEFORMATEX m_format{};
    float m_fSeconds = 0.0f;
    LONG m_milliseconds = 0;
    LONGLONG m_llFrames = 0;
    BOOL m_bHasAcid = FALSE;
    BOOL m_bHasSlices = FALSE;
    BOOL m_bLoop = TRUE;
    BOOL m_bRootSet = FALSE;
    INT32 m_rootKey = 0;
    BOOL m_bStretch = FALSE;
    BOOL m_bDiskBased = FALSE;
    LONG m_beats = 0;
    float m_fTempo = 0.0f;
    INT32 m_sliceExponent = 4;
    DWORD m_strcWords[2] = {0, 0};
    LONG m_sliceEntries = 0;
    std::vector<AcidSlice> m_slices;
    std::vector<AcidInfoItem> m_info;
    UINT m_lastError = 0;
    LONGLONG m_llReadPosition = 0;   // bytes of audio read since the last seek

    HMMIO m_hmmio = nullptr;         // the file being read
    LONGLONG m_llDataOffset = 0;
    LONGLONG m_llDataSize = 0;       // as far as the file holds it
    CRiffWaveFile* m_pWriter = nullptr; // counted; the file being written
    LONGLONG m_llBytesWritten = 0;
};
