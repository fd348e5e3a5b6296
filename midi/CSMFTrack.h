#pragma once

#include "CNivoEvent.h"

#include <vector>

class CPattern;

// CSMFTrack: the events of one track chunk of a MIDI file while it is read: event lists (one
// per channel in format 0, all in list 0 in format 1), the notes still waiting for their
// note-off, and the chunk's track name.
// A pending note-on keeps, in its duration, the index of the next pending note-on of the same
// channel and key (kNoLink: none): a first-in, first-out chain per channel and key.
// Ownership: made by the reader for one chunk and deleted after it. Threads: [ui].
class CSMFTrack
{
public:
    typedef std::vector<CNivoEvent> NivoTrack;
    static constexpr DWORD kNoLink = 0xFFFFFFFF;
    static constexpr int kNameBytes = 128;

    // wFormat nonzero: every event goes to list 0.
    explicit CSMFTrack(WORD wFormat);

    // [ui] never blocks. Format 0: the channel's list (null outside 0..15); format 1: list 0.
    // bCreate appends a list when the index equals the list count.
    NivoTrack* GetChannelTrack(BOOL bCreate, int nChannel);

    // [ui] never blocks. Appends a note-on (velocity above 0) to its channel's list and to the
    // end of its channel-and-key chain. FALSE without memory.
    BOOL NoteOn(LONG lTime, int nChannel, int nKey, int nVelocity);
    // [ui] never blocks. Ends the oldest pending note-on of the channel and key at lTime; with
    // none pending, appends a note of duration 0 with the note-off's velocity. FALSE without
    // memory.
    BOOL NoteOff(LONG lTime, int nChannel, int nKey, int nVelocity);
    // [ui] never blocks. Ends every pending note at lTime.
    void CloseNotes(LONG lTime);
    int GetPendingNotes() const { return m_nPendingNotes; }

    // [ui] may block. Inserts every event of the list but program changes into the pattern
    // (without undo records); *plEnd = the latest event end (time + duration for notes, time + 1
    // for others), at least one quarter note.
    static HRESULT CopyToPattern(const NivoTrack& list, CPattern* pPattern, LONG* plEnd);

    const char* GetTrackName() const { return m_szTrackName; }
    void SetTrackName(const char* pszName);
    size_t GetListCount() const { return m_lists.size(); }
    const NivoTrack& GetList(size_t n) const { return m_lists[n]; }
    NivoTrack& GetList(size_t n) { return m_lists[n]; }

private:
    WORD m_wSingleList;               // the file format; nonzero: list 0 only
    int m_nPendingNotes = 0;
    DWORD m_adwHeads[16 * 128];       // oldest pending note-on per channel and key
    DWORD m_adwTails[16 * 128];       // newest pending note-on per channel and key
    std::vector<NivoTrack> m_lists;
    char m_szTrackName[kNameBytes] = {};
};
