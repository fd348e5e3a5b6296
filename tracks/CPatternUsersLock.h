#pragma once

#include "Win32.h"

#include <vector>

class CMidiDoc;
class CSpinRWLock;
class CTrack;

// CPatternUsersLock: the write side of every timeline and groove pane of the document that
// plays a pattern, taken in track-map order (timelines first within a track), for its scope:
// rendering skips those tracks while the pattern changes. Released timelines tell their
// tracks that their instances changed.
// Ownership: a scoped object; the document and its tracks are borrowed.
// Threads: [ui] may block (spins while another writer holds a lock). Locks: takes every lock
// before the scope's work starts and frees them all when it ends.
class CPatternUsersLock
{
public:
    CPatternUsersLock(CMidiDoc* pDocument, short nPatternId);
    ~CPatternUsersLock();
    CPatternUsersLock(const CPatternUsersLock&) = delete;
    CPatternUsersLock& operator=(const CPatternUsersLock&) = delete;

    // The number of lists held (timelines and groove panes).
    int GetLockCount() const { return static_cast<int>(m_timelines.size() + m_groovePanes.size()); }

private:
    std::vector<CTrack*> m_timelines;     // tracks whose timeline lock is held
    std::vector<CTrack*> m_groovePanes;   // tracks whose groove-pane lock is held
};
