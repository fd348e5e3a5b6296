#pragma once

class CTrack;

// CGroovePaneWriteLock: holds the write side of a track's groove-pane lock for its scope.
// Ownership: a scoped object; the track is borrowed (null: no lock).
// Threads: [ui] may block (spins while another writer holds the lock).
class CGroovePaneWriteLock
{
public:
    explicit CGroovePaneWriteLock(CTrack* pTrack);
    ~CGroovePaneWriteLock();
    CGroovePaneWriteLock(const CGroovePaneWriteLock&) = delete;
    CGroovePaneWriteLock& operator=(const CGroovePaneWriteLock&) = delete;

private:
    CTrack* m_pTrack;   // borrowed
};
