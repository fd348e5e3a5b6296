#pragma once

// CSynthVect: a track's instrument (0 or 1 synth wrapper, at index 0; a layer holds none) as an
// undo-aware vector. Insert, Set and Remove run under the document's graph lock (the render
// path, which only tries that lock, never meets a wrapper that is being replaced) and the
// track's vector lock; they attach and detach the instrument and mark it for reconnection.
// COutputVect is its companion for the output branches.
// Ownership: holds the wrappers its track owns (the track destroys them; an undo step owns one
// it took out). Threads: [ui].

#include "CUndoObjectRelease.h"
#include "CUndoVector.h"
#include "ISynthWrap.h"

class CTrack;

class CSynthVect : public CUndoVector<ISynthWrap*>
{
public:
    explicit CSynthVect(CTrack* pTrack) : m_pTrack(pTrack) {}

    // E_INVALIDARG beyond the size; the attach's failure is returned (the wrapper stays).
    HRESULT Insert(const int& nIndex, ISynthWrap* const& pSynth) override;
    // The old wrapper is detached first; E_INVALIDARG out of range.
    HRESULT Set(const int& nIndex, ISynthWrap* const& pSynth) override;
    HRESULT Remove(const int& nIndex) override;

private:
    CTrack* m_pTrack; // the owner
};

// Undo steps destroy a wrapper they own through its Destroy.
template <>
struct CUndoObjectRelease<ISynthWrap>
{
    static void Release(ISynthWrap* pSynth) { pSynth->Destroy(); }
};
