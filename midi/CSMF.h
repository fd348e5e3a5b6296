#pragma once

#include "CMarker.h"
#include "CNivoEvent.h"
#include "CRpnParser.h"
#include "CSMFFile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CCommand;
class CMidiDoc;
class CPattern;
class CSMFTrack;

// One chunk's event lists as the reader leaves them for the import: the key (the channel in
// format 0, 0 in format 1) and events of each non-empty list, the chunk's track name, its
// channel summary (the one channel of its channel messages, 16 for none, 0xFFFF for several)
// and the pattern length the sequencer-specific event gave (0: none).
struct StagedChunk
{
    int nIndex = -1;
    int nChannelSummary = 16;
    int nPatternQuarters = 0;
    std::string strTrackName;
    std::vector<std::pair<int, std::vector<CNivoEvent>>> lists;
};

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

    // [ui] may block. Reads the whole file, then takes it into the target pattern, or (without
    // one) into the document: the first chunk's song events, and a new pattern per chunk (per
    // channel in format 0) placed on tracks, all in one command (the caller's, or one of its
    // own that is submitted on success). S_OK; STG_E_DOCFILECORRUPT for a file that is not a
    // MIDI file or is damaged or cut short; STG_E_INVALIDFUNCTION for a failed seek;
    // E_OUTOFMEMORY; E_UNEXPECTED for an import into tracks without document; the failure of a
    // step of the import. On failure nothing of the file stays in the document (the command is
    // cancelled, or its steps of this import taken back).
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
    // [ui] never blocks. Patterns go onto the existing tracks from this index of the track
    // order on (-1: onto new tracks at the end).
    void SetPlaceFromTrack(int nFirstTrackIndex)
    {
        m_bPlaceFromTrack = nFirstTrackIndex >= 0 ? 1 : 0;
        m_nFirstTrackIndex = nFirstTrackIndex;
    }
    // [ui] never blocks. Every new instance starts at the tick (-1: where its events start, 0).
    void SetPlaceAtPosition(LONG lTick)
    {
        m_bPlaceAtPosition = lTick >= 0 ? 1 : 0;
        m_lPosition = lTick;
    }
    // [ui] The combine question's answer: asked once per import, when a second pattern is
    // placed (unless answered in advance).
    BOOL AskCombine();

    // [ui] may block. The project import of a file (File > Import, files dropped on the program):
    // the song's tempo is taken only into an empty project, patterns go onto existing tracks
    // from the index and start at the tick when those are given (-1: not). A file that cannot be
    // opened or read is reported, named (FileOpenErrorText), and its failure returned.
    static HRESULT ImportFile(CMidiDoc* pDocument, LPCWSTR pszPath, BOOL bEmptyProject, LONG lTrackPosition,
                              LONG lStartTick);
    // [ui] Installs the project import and the import into one pattern as the document's
    // readers of MIDI files (the application does at start-up).
    static void InstallImporter();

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
    // The staged chunks into the document, inside the command.
    HRESULT ImportIntoDocument(CCommand* pCommand);
    HRESULT ImportSongEvents(CCommand* pCommand);
    HRESULT PlaceChunk(CCommand* pCommand, StagedChunk& chunk, int* pnRunningIndex);
    // The chunk's pattern for the key: the target pattern, or one made in the command.
    HRESULT GetChannelPattern(int nKey, BOOL bCreate, CCommand* pCommand, std::map<int, short>* pChunkPatterns,
                              CPattern** ppPattern);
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
    BYTE m_bPlaceFromTrack = 0;
    BYTE m_bPlaceAtPosition = 0;
    LONG m_lPosition = 0;
    int m_nFirstTrackIndex = 0;
    CPattern* m_pTargetPattern = nullptr;
    CCommand* m_pExternalCommand = nullptr;
    short m_nTargetTrackId = -1;   // the track that received the last instance of this import
    // The chunks read, waiting for the import into the document (none with a target pattern).
    std::vector<StagedChunk> m_chunks;
    CRpnParser m_rpn;
    int m_nPendingRead = 0;  // the read-error flag of ReadChunkHeader
    std::vector<SongTempo> m_tempos;
    std::vector<SongMeter> m_meters;
    std::vector<SongKey> m_keys;
    std::vector<CMarker> m_markers;
};
