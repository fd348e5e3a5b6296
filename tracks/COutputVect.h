#pragma once

// COutputVect: a track's output branches (entry i is the channel of instrument output i) as an
// undo-aware vector. Insert, Set and Remove run under the document's graph lock and the track's
// vector lock; they attach and detach the branch, re-register the output parameters, re-apply
// their values, invalidate the graph and run the document's track-map hook.
// Ownership: holds the branches its track owns (an undo step owns one it took out).
// Threads: [ui].

#include "CUndoObjectRelease.h"
#include "CUndoVector.h"
#include "IOutputBranch.h"

class CTrack;

class COutputVect : public CUndoVector<IOutputBranch*>
{
public:
    explicit COutputVect(CTrack* pTrack) : m_pTrack(pTrack) {}

    HRESULT Insert(const int& nIndex, IOutputBranch* const& pBranch) override;
    HRESULT Set(const int& nIndex, IOutputBranch* const& pBranch) override;
    HRESULT Remove(const int& nIndex) override;

private:
    CTrack* m_pTrack; // the owner
};

// Undo steps destroy a branch they own through its Destroy.
template <>
struct CUndoObjectRelease<IOutputBranch>
{
    static void Release(IOutputBranch* pBranch) { pBranch->Destroy(); }
};
