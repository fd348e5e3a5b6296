#pragma once

class CTrack;

// CTimelineWriteLock: holds the write side of a track's timeline lock for its scope, so the
// render path (which only tries the read side) skips the track while an editor changes it.
// Releasing it tells the track that its timeline's instances changed.
// Ownership: a scoped object on the editor's stack; the track is borrowed (null: no lock).
// Threads: [ui] may block (spins while another writer holds the lock).
class CTimelineWriteLock
{
public:
    explicit CTimelineWriteLock(CTrack* pTrack);
    ~CTimelineWriteLock();
    CTimelineWriteLock(const CTimelineWriteLock&) = delete;
    CTimelineWriteLock& operator=(const CTimelineWriteLock&) = delete;

private:
    CTrack* m_pTrack;   // borrowed
};
