#pragma once

#include "CMarker.h"
#include "CRpnParser.h"
#include "CSMFFile.h"

#include <map>
#include <memory>
#include <vector>

class CCommand;
class CMidiDoc;
class CPattern;
class CSMFTrack;

// CSMF: reads a Standard MIDI File (format 0 or 1) into pattern events at 960 ticks per quarter
// note: notes paired with their note-offs, RPN/NRPN controller sequences and bank selects
// folded, and the song-wide meta events of the first chunk (tempo, time signature, key
// signature, markers) collected. The file is outside input: every length is checked against
// the rest of the file before it is read, skipped or allocated, and damage is an error.
// Ownership: borrows the document, the file handle and the target pattern.
// Threads: [ui].
class CSMF
{
public:
    // A song-wide event of the first chunk.
    struct SongTempo
    {
        LONG lTick;
        int nTempo;        // beats per minute x 100, 800..100000
    };
    struct SongMeter
    {
        LONG lTick;
        int nBeats;        // 1..127
        int nBeatValue;    // power of two, 0..5
    };
    struct SongKey
    {
        LONG lTick;
        int nKey;          // -7..7
    };

    // pDocument may be null (a pattern made outside any document); the handle stays the
    // caller's and is read from its current position.
    CSMF(CMidiDoc* pDocument, HANDLE hFile, LPCTSTR pszPath);
    ~CSMF();
    CSMF(const CSMF&) = delete;
    CSMF& operator=(const CSMF&) = delete;

    // [ui] may block. Reads the whole file. S_OK; STG_E_DOCFILECORRUPT for a file that is not
    // a MIDI file or is damaged or cut short; STG_E_INVALIDFUNCTION for a failed seek;
    // E_OUTOFMEMORY; E_NOTIMPL for an import that places patterns on tracks (not built yet:
    // only the import into a target pattern is).
    HRESULT Read();

    // [ui] never blocks. Every event list of every chunk goes into this pattern (borrowed) and
    // nothing is placed; null clears it.
    void SetTargetPattern(CPattern* pPattern) { m_pTargetPattern = pPattern; }
    // [ui] never blocks. The import adds its steps to this open command (borrowed); null clears.
    void SetCommand(CCommand* pCommand) { m_pExternalCommand = pCommand; }
    void SetImportTempo(BOOL bImport) { m_bImportTempo = bImport ? 1 : 0; }
    void SetCombineAnswer(BOOL bCombine)
    {
        m_bCombineAnswer = bCombine ? 1 : 0;
        m_bCombineAsked = 1;
    }

    // [ui] never blocks. 960 / ticks per quarter note of the file; the beats per minute x 100
    // of a tempo meta event (halves up).
    static int TempoFromMicroseconds(DWORD dwMicroseconds);

    CMidiDoc* GetDocument() const { return m_pDocument; }

    // Results of Read.
    WORD GetFormat() const { return m_wFormat; }
    WORD GetDivision() const { return m_wDivision; }
    const char* GetSequenceName() const { return m_szSequenceName; }
    BOOL IsSequenceNameFound() const { return m_bSequenceNameFound; }
    BOOL HasSequencerInfo() const { return m_bSequencerInfo; }
    int GetPatternQuarters() const { return m_nPatternQuarters; }
    const std::vector<SongTempo>& GetTempos() const { return m_tempos; }
    const std::vector<SongMeter>& GetMeters() const { return m_meters; }
    const std::vector<SongKey>& GetKeys() const { return m_keys; }
    const std::vector<CMarker>& GetMarkers() const { return m_markers; }

private:
    enum EChunk
    {
        ChunkOther = 0,
        ChunkHeader = 1,
        ChunkTrack = 2,
    };

    int ReadChunkHeader(DWORD* pdwLength);
    HRESULT ReadHeader();
    // 1 when the chunk ended properly; else 0 with *phrError set.
    int ReadTrack(int nIndex, DWORD dwLength, HRESULT* phrError);
    BOOL IsTrackEnd();
    HRESULT ReadMeta(int nIndex, LONG lTime, BOOL* pbEnd);
    HRESULT AddChannelMessage(BYTE bStatus, BYTE bData1, BYTE bData2, LONG lTime);
    void FoldBank(std::vector<CNivoEvent>* pList, CNivoEvent* pProgram);
    HRESULT BuildPatterns(int nChannelSummary, LONG lEndTime, int nIndex);
    BOOL SkipBytes(DWORD dwCount);
    void AddMarker(const char* pszText, LONG lTime);

    // Sequencer-specific information.
    int m_bSequencerInfo = 0;
    int m_nSequencerA = 0;
    int m_nPatternQuarters = 0;
    int m_nSequencerB = 0;
    CSMFFile m_file;
    CSMFTrack* m_pCurrentTrack = nullptr;
    CMidiDoc* m_pDocument;
    WORD m_wFormat = 0xFFFF;
    int m_bSequenceNameFound = 0;
    WORD m_wDivision = 1;
    WORD m_wTracks = 0;
    LONG m_lTargetEnd = 0;   // the latest event end put into the target pattern
    char m_szSequenceName[128] = {};
    // Import options.
    BYTE m_bCombineAnswer = 0;
    BYTE m_bCombineAsked = 0;
    BYTE m_bImportTempo = 0;
    CPattern* m_pTargetPattern = nullptr;
    CCommand* m_pExternalCommand = nullptr;
    CRpnParser m_rpn;
    int m_nPendingRead = 0;  // the read-error flag of ReadChunkHeader
    std::vector<SongTempo> m_tempos;
    std::vector<SongMeter> m_meters;
    std::vector<SongKey> m_keys;
    std::vector<CMarker> m_markers;
};
