#pragma once

#include "Win32.h"

// CMidiDoc: the engine-side project. Only the few operations that patterns need are here so
// far: the open document, the song length and the invalidation of a pattern's instances.
// Ownership: owned by the application's document. Threads: [ui] unless stated.
class CMidiDoc
{
public:
    CMidiDoc() = default;
    virtual ~CMidiDoc() = default;
    CMidiDoc(const CMidiDoc&) = delete;
    CMidiDoc& operator=(const CMidiDoc&) = delete;

    // [any] never blocks. The open document, or null (the application's open document).
    static CMidiDoc* GetOpenDocument();
    // [ui] The application sets the open document when it opens or closes one.
    static void SetOpenDocument(CMidiDoc* pDocument);

    // [ui] Every instance of the pattern (-1: of every pattern) drops its cached state.
    virtual HRESULT InvalidateInstancesOfPattern(short nPatternId);

    // [any] never blocks. The latest end of all pattern instances, in ticks.
    virtual int GetSongLength() const { return m_nSongLength; }

protected:
    int m_nSongLength = 0;
};
