#pragma once

#include "WinTypes.h"

struct IAudioTransport;

// CGappingPauser: stops the engine for the life of a scope, around an edit the engine must not
// render through (a tempo edit, its undo and redo). The constructor records whether the
// transport played, its song-play (record) flag and its play-mode bits, then stops it without
// notifying the document; the destructor locates the transport again at its current position
// and, when it had been playing, restores the flag and the bits and plays again.
// Threads: [ui] (the transport's calls may block).
class CGappingPauser
{
public:
    CGappingPauser();
    ~CGappingPauser();
    CGappingPauser(const CGappingPauser&) = delete;
    CGappingPauser& operator=(const CGappingPauser&) = delete;

private:
    IAudioTransport* m_pTransport;
    BOOL m_bPlaying;
    BOOL m_bSongPlay;
    LONG m_lPlayMode;
};
