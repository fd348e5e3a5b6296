#pragma once

#include "CJovPersistObject.h"
#include "CString.h"

class CMeterKeySigMap;
class CMidiDoc;
class CTempoMap;

// Class id and versions of the document chunk.
#define MIDIDOC_PERSIST_CLASSID 0x6002
#define MIDIDOC_PERSIST_VERSION 8

// CMidiDocPersist: the document's chunk (class 0x6002, current version 8, oldest 0): the song
// tempo map, the meter/key map, the patterns, tracks, aux buses and main bus with the ID
// counters, the active selections, the song information, the audio format and the sub-chunks of
// the remote-control map, audio-event set and groove matrix. Loading rebuilds the model in a
// fresh document and repairs it in EndPersist. Every value read from a file is checked where it
// enters: counts against what the chunk can hold, IDs against their ranges and duplicates,
// format, swing and flags against their domains; what is unsound is refused (the load fails
// with a clear error) or brought to its new-document value.
// Ownership: lives beside the document for one save or load; borrows the document and maps.
// Threads: [ui], under the transport's lock while loading.
class CMidiDocPersist : public CJovPersistObject
{
public:
    // The maps may be null: an empty map is then written, and what is read is dropped.
    CMidiDocPersist(CMidiDoc* pDocument, CTempoMap* pSongTempoMap, CMeterKeySigMap* pMeterMap);
    ~CMidiDocPersist() override;
    CMidiDocPersist(const CMidiDocPersist&) = delete;
    CMidiDocPersist& operator=(const CMidiDocPersist&) = delete;

    // IJovPersist
    HRESULT BeginPersist(CPersistArchive* pArchive) override;
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    HRESULT EndPersist(CPersistArchive* pArchive) override;

    // Most entries of each list a chunk may hold.
    static constexpr LONG kMaxPatterns = 0x7FFF;
    static constexpr LONG kMaxAuxBuses = 256;

private:
    HRESULT PersistVersion0(CPersistArchive* pArchive);
    HRESULT SaveVersion0(CPersistArchive* pArchive);
    HRESULT LoadVersion0(CPersistArchive* pArchive);
    HRESULT LoadPatterns(CPersistArchive* pArchive);
    HRESULT LoadTracks(CPersistArchive* pArchive);
    HRESULT LoadBuses(CPersistArchive* pArchive);
    HRESULT PersistSongInfo(CPersistArchive* pArchive);
    HRESULT PersistAudioFormat(CPersistArchive* pArchive);
    // Reads the audio-event set through the table of contents ahead of everything else; S_FALSE
    // without a table or without its entry.
    HRESULT LoadAudioEventsAhead(CPersistArchive* pArchive);
    void DeleteAudioBlock();

    CMidiDoc* m_pDocument;             // borrowed
    CTempoMap* m_pTempoMap;            // borrowed, may be null
    CMeterKeySigMap* m_pMeterMap;      // borrowed, may be null
    LONG m_lMidiSyncOut = 0;           // the flag read, applied by EndPersist
    float m_fSwing = 0.0f;
    BOOL m_bSwingLoaded = FALSE;
    // Values held between reading and EndPersist (-1: none read).
    short m_nLoadActiveContainer = -1;
    short m_nLoadActivePattern = -1;
    LONG m_lLoadActiveInstance = -1;
    BOOL m_bLoading = FALSE;
    BOOL m_bAudioEventsRead = FALSE;   // read through the table of contents in this load
    // The project's audio block of this save or load (AudioEventHooks), owned; null without the
    // audio layer, when the document's placeholder keeps the block's bytes instead.
    CJovPersistObject* m_pAudioBlock = nullptr;
    LONG m_lTrackCounter = 0;
    LONG m_lAuxBusCounter = 0;
    LONG m_lMainBusCounter = 0;
};
