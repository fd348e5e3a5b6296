#pragma once

#include "CString.h"
#include "Win32.h"

#include <vector>

class CMidiDoc;
class CMvCommand;
class CPatternInstance;
class CTrack;
class CUndoTrackEditMultiStep;

// CSelectionCommand: the driver of the commands on the clips selected on the arrangement
// (Combine, Split, Unlink): the selection is grouped by track, each track's changes are made
// under its timeline write lock into one compound step, and one command holds them all. The
// command is submitted only when some track changed and nothing failed; otherwise it is
// cancelled and the project stays as it was.
// Results of the per-instance and per-track operations: 0 changed, 1 nothing to do, negative
// a failure.
// Ownership: made by the arrangement's edit commands for one run; the document is borrowed.
// Threads: [ui] may block (the timeline locks; an audio Combine renders offline).
class CSelectionCommand
{
public:
    CSelectionCommand(CMidiDoc* pDocument, UINT nLabelId, int nHint);
    CSelectionCommand(CMidiDoc* pDocument, LPCWSTR pszLabel, int nHint);
    virtual ~CSelectionCommand() = default;
    CSelectionCommand(const CSelectionCommand&) = delete;
    CSelectionCommand& operator=(const CSelectionCommand&) = delete;

    // Whether the command has anything to do.
    virtual BOOL CanRun() = 0;
    virtual HRESULT ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep);
    virtual HRESULT ApplyToTrack(CTrack* pTrack, const std::vector<LONG>& instanceIds, CUndoTrackEditMultiStep* pMultiStep);

    // Runs the command over the current selection; the last result.
    HRESULT Run();

    const CString& GetLabel() const { return m_strLabel; }

protected:
    // fnTrack(CTrack*, const std::vector<LONG>& ids) -> int over the selected instances grouped
    // by track: 1 stops with TRUE, 0 goes on, a negative result (or a missing track or a failed
    // lookup) stops with FALSE. FALSE when no track answered 1.
    template <typename F>
    BOOL AnySelectedTrack(F fnTrack);

    CMidiDoc* m_pDocument;   // borrowed
    CString m_strLabel;
    int m_nHint;
    CMvCommand* m_pCommand = nullptr;   // the open command while Run lasts
};

#include "CMidiDoc.h"

template <typename F>
BOOL CSelectionCommand::AnySelectedTrack(F fnTrack)
{
    std::vector<CMidiDoc::CSelectedInstances> groups;
    if (!m_pDocument || FAILED(m_pDocument->GetSelectedPatternInstances(&groups)))
        return FALSE;
    for (const CMidiDoc::CSelectedInstances& group : groups)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return FALSE;
        const int nAnswer = fnTrack(pTrack, group.instanceIds);
        if (nAnswer != 0)
            return nAnswer > 0;
    }
    return FALSE;
}
