// The track's instance edits: adding, removing and changing the pattern instances of its
// timeline and the groove instances of its groove pane, as undo steps, and the instance
// queries.

#include "CTrack.h"

#include "CCommandHistory.h"
#include "CCritSecLock.h"
#include "CGroovePaneList.h"
#include "CGroovePaneWriteLock.h"
#include "CMidiDoc.h"
#include "CMultiStepCommand.h"
#include "CMvCommand.h"
#include "CoreShellHooks.h"
#include "CPattern.h"
#include "CTimeline.h"
#include "CTimelineWriteLock.h"
#include "CUndoGroovePaneEditMultiStep.h"
#include "CUndoInsertPatInstGrooveStep.h"
#include "CUndoInsertPatInstStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoReplacePatternEventsStep.h"
#include "CUndoSetTrackParamStep.h"
#include "CUndoTrackEditMultiStep.h"
#include "IGroovePane.h"
#include "InstanceFunctors.h"
#include "PatternInstanceHooks.h"
#include "StepTicks.h"
#include "UndoRecord.h"

#include <algorithm>

#include <new>

namespace
{
    // Command hints: the commands that add or remove an instance pass the first, the ones that
    // change an instance pass the second, and both Copy Track Data methods pass the third when
    // they open their own command.
    const int kAddRemoveHint = 0x101;
    const int kChangeHint = 3;
    const int kCopyTrackDataHint = 1;
    // The handles of each output branch that "Copy Track Data" copies, and those of the
    // document group.
    const DWORD kCopiedOutputHandles = 45;
    // Counts from the start of the document block. CopyParamsFrom uses it only when both the
    // source and the receiving parameter set have that block.
    const DWORD kCopiedDocumentHandles = 3;

    // The label of a change: the last change given names it, several are "Change Pattern
    // Attributes".
    CString ChangeLabel(const CInstanceChange& change, bool bGroove)
    {
        // Each test overwrites the label of the one before, so the order of the tests decides the
        // name. With no change given the label stays empty.
        CString label;
        if (change.start)
            label = u"Change Pattern Start Time";
        if (!bGroove && change.end)
            label = u"Change Pattern End Time";
        if (!bGroove && change.offset)
            label = u"Change Pattern Event Alignment";
        if (change.channel)
            label = u"Change Pattern MIDI Channel";
        if (change.transpose)
            label.Format(u"Set Pattern Transpose to %d", static_cast<int>(*change.transpose));
        if (!bGroove && change.moveTo)
            label = u"Move pattern";
        if (!bGroove && change.trimStart)
            label = u"Slip edit the clip's start time";
        // A groove cell counts just the three changes that ApplyGrooveChange carries out. A change
        // with a start and an end therefore counts as one for a cell and keeps "Change Pattern
        // Start Time".
        const int nCount = bGroove ? static_cast<int>(change.start.has_value()) + change.channel.has_value() +
                                         change.transpose.has_value()
                                   : change.CountChanges();
        if (nCount > 1)
            label = u"Change Pattern Attributes";
        return label;
    }

    // Applies the changes to a copy of a timeline instance, in their order.
    HRESULT ApplyChange(CPatternInstance& copy, const CInstanceChange& change)
    {
        // Each setter works on what the earlier ones left, so reordering the tests can change the
        // result. The first failure ends the run with the copy half changed; that does no harm
        // because the caller drops the copy and the timeline has not been touched yet.
        HRESULT hr = S_OK;
        if (change.start && FAILED(hr = copy.SetStart(*change.start)))
            return hr;
        if (change.end && FAILED(hr = copy.SetEnd(*change.end)))
            return hr;
        if (change.offset && FAILED(hr = copy.SetOffsetWrapped(*change.offset)))
            return hr;
        if (change.channel && FAILED(hr = copy.SetChannel(*change.channel)))
            return hr;
        if (change.transpose && FAILED(hr = copy.SetTranspose(*change.transpose)))
            return hr;
        if (change.moveTo && FAILED(hr = copy.MoveTo(*change.moveTo)))
            return hr;
        if (change.trimStart && FAILED(hr = copy.TrimStart(*change.trimStart)))
            return hr;
        return S_OK;
    }

    // The groove-pane counterpart of ApplyChange. It ignores the end, offset, move and trim
    // members, which is why EditGrooveInstanceStep refuses a change that holds none of the three
    // handled here.
    HRESULT ApplyGrooveChange(CPatternInstanceGroove& copy, const CInstanceChange& change)
    {
        HRESULT hr = S_OK;
        // Only the start is new; the cell's own end, offset and remaining value are handed back
        // unchanged. With a range of 0 to 1920 and a new start of 480 the call asks for 480 to
        // 1920, not for a shift of the whole cell.
        if (change.start)
            copy.SetRange(*change.start, copy.GetEnd(), copy.GetOffset(), copy.GetRemaining());
        if (change.channel && FAILED(hr = copy.SetChannel(*change.channel)))
            return hr;
        if (change.transpose && FAILED(hr = copy.SetTranspose(*change.transpose)))
            return hr;
        return S_OK;
    }

    // The default of a parameter, normalised to 0..1 as the set keeps its values.
    float NeutralValue(const MP_PARAMINFO& info)
    {
        // For a range of -10 to 10 with a default of 0 this gives (0 + 10) / 20 = 0.5. An empty or
        // reversed range yields 0 instead of a division by zero.
        const float fRange = info.mpdMaxValue - info.mpdMinValue;
        return fRange > 0.0f ? (info.mpdNeutralValue - info.mpdMinValue) / fRange : 0.0f;
    }

    // The position of the instance with the ID in a list; -1 when none has it.
    template <typename TList>
    int IndexOfId(const TList* pList, LONG lId)
    {
        // A track without the list is treated like one whose list lacks the ID, so callers need a
        // single test for a negative result.
        if (!pList)
            return -1;
        for (size_t i = 0; i < pList->size(); ++i)
        {
            // The first match wins. The insert paths refuse an ID that is already in the list,
            // since a second instance with the same ID could not be reached through this search.
            if (static_cast<LONG>((*pList)[i].GetInstanceId()) == lId)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Tells whether at least one instance of the list plays the pattern; a null list uses none.
    template <typename TList>
    BOOL ListUsesPattern(const TList* pList, short nPatternId)
    {
        if (!pList)
            return FALSE;
        for (const auto& instance : *pList)
        {
            if (instance.GetPatternId() == nPatternId)
                return TRUE;
        }
        return FALSE;
    }

    // Records the removal of the instance with the ID from the list (E_UNEXPECTED for an empty
    // list or an absent ID), the document's active instance cleared first when it is this one.
    template <typename TInstance, typename TList>
    HRESULT RecordRemoval(CMidiDoc* pDocument, TList* pList, LONG lId, CUndoMultiStep* pMultiStep)
    {
        // IndexOfId accepts a null list, so it may run ahead of the null test below it.
        const int nIndex = IndexOfId(pList, lId);
        if (!pList || pList->empty() || nIndex < 0)
            return E_UNEXPECTED;
        return UndoRecord::Catch([&] {
            // The active instance is cleared ahead of the removal and in the same multi-step, so
            // the document does not go on naming an instance that has left the list. The
            // multi-step is null when the edit runs without a command.
            if (pDocument && pDocument->GetActivePatternInstanceId() == lId)
            {
                HRESULT hr = pDocument->SetActivePatternInstanceInMultiStep(-1, pMultiStep);
                if (FAILED(hr))
                    return hr;
            }
            UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoRemoveStep<int, TInstance>(pList, nIndex));
            return S_OK;
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Shared parts

size_t CTrack::TimelineSize() const
{
    // Without a timeline the size is 0, so index loops bounded by it run zero times and do not
    // touch the null pointer.
    return m_pTimeline ? m_pTimeline->size() : 0;
}

// Zero without a groove pane, for the same reason as TimelineSize.
size_t CTrack::GroovePaneSize() const
{
    return m_pGroovePane ? m_pGroovePane->size() : 0;
}

// Returns null for a missing pane or an index past the end. The pointer refers to the element in
// the list itself; an edit replaces that element by removing it and inserting a copy, so do not
// hold the pointer across edits.
CPatternInstanceGroove* CTrack::GrooveInstanceAt(size_t i) const
{
    return (m_pGroovePane && i < m_pGroovePane->size()) ? &(*m_pGroovePane)[i] : nullptr;
}

void CTrack::OnTimelineEventsChanged()
{
    // The audio timeline player's cursors no longer match the list: the render cursor is
    // sought again before its next mix, the read cursor before the next read-ahead. (The event
    // renderer finds its instances afresh on its next window.)
    MarkRenderCursorChanged();
    MarkReadCursorChanged();
}

// Runs fnSteps under the right write lock and files its steps with a command. A command passed in
// takes precedence and is left open for its caller; otherwise bMakeCommand opens one here, which
// FinishOwn closes. With neither, fnSteps gets a null multi-step and the edit is made without an
// undo record, so step functions must accept null.
template <typename TMulti, typename FSteps>
HRESULT CTrack::RunInstanceCommand(const CString& strLabel, int nHint, BOOL bMakeCommand, CCommand* pCommand,
                                   BOOL bGroovePane, FSteps fnSteps)
{
    CMvCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        // Any result but S_OK, success codes included, ends the edit here, before a lock is taken
        // or a step is run.
        HRESULT hrOpen = OpenOwnCommand(&pOwn, m_pDocument, strLabel, nHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    TMulti* pMulti = nullptr;
    if (pCommand)
    {
        // The multi-step is made before the locks, so running out of memory here leaves the lists
        // unchanged. pOwn is null when the caller supplied the command, and FinishOwn is called
        // with it all the same.
        pMulti = new (std::nothrow) TMulti(this);
        if (!pMulti)
            return CMvCommand::FinishOwn(pOwn, E_OUTOFMEMORY);
    }
    HRESULT hr;
    {
        // One guard gets this track and the other gets null, so an edit locks the list it changes
        // and not the other one. The inner block releases both before the multi-step is added and
        // the command is finished.
        CTimelineWriteLock timelineLock(bGroovePane ? nullptr : this);
        CGroovePaneWriteLock paneLock(bGroovePane ? this : nullptr);
        hr = UndoRecord::Catch([&] { return fnSteps(pMulti); });
    }
    if (pMulti)
    {
        // A failed run, or one that recorded nothing, does not reach the command. An edit that
        // succeeds without steps still returns its success code.
        if (FAILED(hr) || pMulti->GetStepCount() == 0)
            pMulti->CancelAndDelete();
        else
        {
            // Once added, the multi-step belongs to the command and is not touched here again. If
            // adding fails it is still owned here, so it is cancelled and the error of
            // AddSubCommand replaces the result of the steps.
            HRESULT hrAdd = pCommand->AddSubCommand(pMulti);
            if (FAILED(hrAdd))
            {
                pMulti->CancelAndDelete();
                hr = hrAdd;
            }
        }
    }
    return CMvCommand::FinishOwn(pOwn, hr);
}

// ---------------------------------------------------------------------------------------------
// Timeline

HRESULT CTrack::InsertPatternInstanceStep(const CPatternInstance& instance, CUndoTrackEditMultiStep* pMultiStep)
{
    // Refuses a track without a timeline and an instance without a pattern before anything is
    // recorded.
    if (!m_pTimeline || !instance.GetPattern())
        return E_INVALIDARG;
    // Instances are looked up by ID and the first match is taken, so a duplicate would hide behind
    // the instance already there.
    if (FindPatternInstance(static_cast<LONG>(instance.GetInstanceId())))
        return E_INVALIDARG;
    return UndoRecord::Catch([&] {
        // The index is sought right before the step that uses it; any list change between the two
        // would make it point to the wrong place.
        const int nIndex = m_pTimeline->FindInsertIndex(instance);
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoInsertPatInstStep(m_pDocument, m_pTimeline, nIndex, instance));
        return S_OK;
    });
}

HRESULT CTrack::AddPatternInstance(const CPatternInstance& instance, BOOL bMakeCommand, CCommand* pCommand)
{
    // The label is built before the command opens because the command is named when it is opened.
    // The checks for a missing pattern and a duplicate ID come later, in the step, under the write
    // lock. Without a document the track number in the label is 0.
    CString label;
    label.Format(u"Add Pattern %s to Track %d", static_cast<LPCWSTR>(instance.GetDisplayName()),
                 m_pDocument ? m_pDocument->GetTrackLabelNumber(m_nId) : 0);
    return RunInstanceCommand<CUndoTrackEditMultiStep>(label, kAddRemoveHint, bMakeCommand, pCommand, FALSE,
                                                       [&](CUndoTrackEditMultiStep* pMulti) {
                                                           return InsertPatternInstanceStep(instance, pMulti);
                                                       });
}

// Fails with E_UNEXPECTED when the timeline is missing, empty or lacks the ID. Clears the
// document's active instance first if it is the one removed.
HRESULT CTrack::RemovePatternInstanceStep(LONG lId, CUndoTrackEditMultiStep* pMultiStep)
{
    return RecordRemoval<CPatternInstance>(m_pDocument, m_pTimeline, lId, pMultiStep);
}

HRESULT CTrack::RemovePatternInstance(LONG lId, BOOL bMakeCommand, CCommand* pCommand)
{
    // This lookup serves the label alone. An unknown ID gives an empty name here and then an error
    // from the step, which searches again under the lock.
    CPatternInstance* pInstance = FindPatternInstance(lId);
    CString label;
    label.Format(u"Remove Pattern %s from Track %d",
                 pInstance ? static_cast<LPCWSTR>(pInstance->GetDisplayName()) : u"",
                 m_pDocument ? m_pDocument->GetTrackLabelNumber(m_nId) : 0);
    return RunInstanceCommand<CUndoTrackEditMultiStep>(label, kAddRemoveHint, bMakeCommand, pCommand, FALSE,
                                                       [&](CUndoTrackEditMultiStep* pMulti) {
                                                           return RemovePatternInstanceStep(lId, pMulti);
                                                       });
}

HRESULT CTrack::EditPatternInstanceStep(LONG lId, const CInstanceChange& change, CUndoTrackEditMultiStep* pMultiStep)
{
    // -1 is the value the document is given for "no active instance", so it is not accepted as the
    // ID of one.
    if (lId == -1)
        return E_INVALIDARG;
    int nIndex = -1;
    if (!m_pTimeline || FAILED(FindPatternInstanceIndex(lId, &nIndex)))
        return E_UNEXPECTED;
    if (change.CountChanges() == 0)
        return E_INVALIDARG;
    // The changes are made on a copy, so a setter that fails or a result that is not valid leaves
    // the timeline and the undo record as they were. The list is altered only after IsValid has
    // passed.
    CPatternInstance copy((*m_pTimeline)[static_cast<size_t>(nIndex)]);
    HRESULT hr = ApplyChange(copy, change);
    if (FAILED(hr))
        return hr;
    if (!copy.IsValid())
        return E_INVALIDARG;
    return UndoRecord::Catch([&] {
        // An edit is recorded as a removal and an insertion, so the list can place the changed
        // instance anew. Unlike RecordRemoval, this does not clear the document's active instance.
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoRemoveStep<int, CPatternInstance>(m_pTimeline, nIndex));
        // The new index must be sought after the removal. Taking out index 0 moves the later
        // entries down by one, so an index of 2 found beforehand would lie one place too far.
        const int nNewIndex = m_pTimeline->FindInsertIndex(copy);
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoInsertPatInstStep(m_pDocument, m_pTimeline, nNewIndex, copy));
        return S_OK;
    });
}

HRESULT CTrack::EditPatternInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand)
{
    HRESULT hr = RunInstanceCommand<CUndoTrackEditMultiStep>(ChangeLabel(change, false), kChangeHint, bMakeCommand,
                                                             pCommand, FALSE, [&](CUndoTrackEditMultiStep* pMulti) {
                                                                 return EditPatternInstanceStep(lId, change, pMulti);
                                                             });
    // An edit made with no command at all asks the document to check its active IDs here, whether
    // or not the edit succeeded. With a command, this call is left out.
    if (!bMakeCommand && !pCommand && m_pDocument)
        m_pDocument->ValidateActiveIds();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Groove pane

HRESULT CTrack::RemoveGrooveSlotSteps(LONG lSlot, LONG lKeepId, CUndoMultiStep* pMultiStep)
{
    // From the last index down, so the indexes of those still to go stay true.
    for (int i = static_cast<int>(GroovePaneSize()) - 1; i >= 0; --i)
    {
        // This reference points into the list and must not be used after the removal step below,
        // which is why the ID is copied out first.
        const CPatternInstanceGroove& cell = (*m_pGroovePane)[static_cast<size_t>(i)];
        const LONG lId = static_cast<LONG>(cell.GetInstanceId());
        // Cells of other slots stay, and so does the one with lKeepId. Callers that want the slot
        // emptied completely pass -1.
        if (cell.GetSlot() != lSlot || lId == lKeepId)
            continue;
        // As in RecordRemoval, the active instance is cleared before its cell goes. A failure here
        // returns with the cells removed so far already recorded in the multi-step.
        if (m_pDocument && m_pDocument->GetActivePatternInstanceId() == lId)
        {
            HRESULT hr = m_pDocument->SetActivePatternInstanceInMultiStep(-1, pMultiStep);
            if (FAILED(hr))
                return hr;
        }
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoRemoveStep<int, CPatternInstanceGroove>(m_pGroovePane, i));
        // The hook is told of each removed cell by ID, after its removal has been recorded. The
        // call is not itself an undo step, and the pointer is used without a null test, so it has
        // to be set before cells can be removed.
        GetPatternInstanceHooks().pfnCellRemoved(static_cast<DWORD>(lId));
    }
    return S_OK;
}

// Puts a cell into its slot and removes the cells that were there, whoever owns the command.
// AddGrooveInstance differs: it empties the slot only when it makes its own command.
HRESULT CTrack::InsertGrooveInstanceStep(const CPatternInstanceGroove& instance, CUndoGroovePaneEditMultiStep* pMultiStep)
{
    if (!m_pGroovePane || !instance.GetPattern())
        return E_INVALIDARG;
    if (FindGrooveInstance(static_cast<LONG>(instance.GetInstanceId())))
        return E_INVALIDARG;
    return UndoRecord::Catch([&] {
        HRESULT hr = RemoveGrooveSlotSteps(instance.GetSlot(), -1, pMultiStep);
        if (FAILED(hr))
            return hr;
        // Emptying the slot can shift the list, so the insert index is sought after it.
        const int nIndex = m_pGroovePane->FindInsertIndex(instance);
        UndoRecord::Record(pMultiStep,
                           new (std::nothrow) CUndoInsertPatInstGrooveStep(m_pDocument, m_pGroovePane, nIndex, instance));
        return S_OK;
    });
}

HRESULT CTrack::AddGrooveInstance(const CPatternInstanceGroove& instance, BOOL bMakeCommand, CCommand* pCommand)
{
    // Checked before the label is built, so a refused call opens no command.
    if (!m_pGroovePane || !instance.GetPattern())
        return E_INVALIDARG;
    CString label;
    label.Format(u"Add Pattern %s to Track %d, Groove %d in Vuvado Viroru",
                 static_cast<LPCWSTR>(instance.GetDisplayName()), m_pDocument ? m_pDocument->GetTrackLabelNumber(m_nId) : 0,
                 static_cast<int>(instance.GetSlot()));
    // The slot is emptied only when this call opens its own command. A caller that passes a
    // command, or asks for none, has to clear the slot itself, or the slot ends up with more than
    // one cell.
    const BOOL bReplace = bMakeCommand && !pCommand;
    HRESULT hr = RunInstanceCommand<CUndoGroovePaneEditMultiStep>(
        label, kAddRemoveHint, bMakeCommand, pCommand, TRUE, [&](CUndoGroovePaneEditMultiStep* pMulti) {
            // The duplicate test comes before the slot is emptied, so a refused cell does not cost
            // the slot its present content.
            if (FindGrooveInstance(static_cast<LONG>(instance.GetInstanceId())))
                return E_INVALIDARG;
            if (bReplace)
            {
                HRESULT hrSlot = RemoveGrooveSlotSteps(instance.GetSlot(), -1, pMulti);
                if (FAILED(hrSlot))
                    return hrSlot;
            }
            const int nIndex = m_pGroovePane->FindInsertIndex(instance);
            UndoRecord::Record(pMulti,
                               new (std::nothrow) CUndoInsertPatInstGrooveStep(m_pDocument, m_pGroovePane, nIndex, instance));
            return S_OK;
        });
    // An active cell switches the track to its groove pane: the groove matrix does it and
    // refreshes the views that show the track's play source; a program without the matrix only
    // switches it.
    if (SUCCEEDED(hr) && instance.IsActive())
    {
        // Runs after RunInstanceCommand has released the pane lock and finished its own command,
        // so the switch is not among the steps recorded above. It happens with or without a
        // command.
        if (IGroovePane* pMatrix = GetGrooveMatrix())
            pMatrix->SetTrackMode(this, FALSE, TRUE);
        else
            SetPlaySource(1);
    }
    return hr;
}

HRESULT CTrack::AddGrooveInstanceFromDrag(const CPatternInstanceBase& instance, LONG lSlot, BOOL bMakeCommand,
                                          CCommand* pCommand)
{
    // The cell is built first and assigned inside the try block because the conversion can throw.
    // Whatever is thrown is reported as E_OUTOFMEMORY, and nothing has been recorded by then.
    CPatternInstanceGroove cell;
    try
    {
        cell = CPatternInstanceGroove(instance, TRUE);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // The target slot is set after the conversion, so the lSlot passed in decides it, not whatever
    // the conversion produced.
    cell.SetSlot(lSlot);
    return AddGrooveInstance(cell, bMakeCommand, pCommand);
}

HRESULT CTrack::RemoveGrooveInstanceStep(LONG lId, CUndoGroovePaneEditMultiStep* pMultiStep)
{
    // The cell's remote-control binding goes with it.
    const HRESULT hr = RecordRemoval<CPatternInstanceGroove>(m_pDocument, m_pGroovePane, lId, pMultiStep);
    // The hook is called only for a cell that was really removed; an unknown ID returns the error
    // without calling it.
    if (SUCCEEDED(hr))
        GetPatternInstanceHooks().pfnCellRemoved(static_cast<DWORD>(lId));
    return hr;
}

HRESULT CTrack::RemoveGrooveInstance(LONG lId, BOOL bMakeCommand, CCommand* pCommand)
{
    // Both lookups are for the label. With an unknown ID the index stays -1 and the name empty,
    // and the step then returns E_UNEXPECTED.
    int nIndex = -1;
    CPatternInstanceGroove* pCell = FindGrooveInstance(lId);
    FindGrooveInstanceIndex(lId, &nIndex);
    CString label;
    label.Format(u"Remove Pattern %s from Track %d, Groove %d in Vuvado Viroru",
                 pCell ? static_cast<LPCWSTR>(pCell->GetDisplayName()) : u"",
                 m_pDocument ? m_pDocument->GetTrackLabelNumber(m_nId) : 0, nIndex);
    return RunInstanceCommand<CUndoGroovePaneEditMultiStep>(label, kAddRemoveHint, bMakeCommand, pCommand, TRUE,
                                                            [&](CUndoGroovePaneEditMultiStep* pMulti) {
                                                                return RemoveGrooveInstanceStep(lId, pMulti);
                                                            });
}

HRESULT CTrack::EditGrooveInstanceStep(LONG lId, const CInstanceChange& change, BOOL bReplace,
                                       CUndoGroovePaneEditMultiStep* pMultiStep)
{
    // The checks run from the ID to the change to the result, and all of them come before the
    // first step is recorded.
    if (lId == -1)
        return E_INVALIDARG;
    int nIndex = -1;
    if (!m_pGroovePane || FAILED(FindGrooveInstanceIndex(lId, &nIndex)))
        return E_UNEXPECTED;
    // CountChanges would also count members that a cell ignores. Testing the three that apply
    // refuses, for example, a change that holds an end alone.
    if (!change.start && !change.channel && !change.transpose)
        return E_INVALIDARG;
    CPatternInstanceGroove copy((*m_pGroovePane)[static_cast<size_t>(nIndex)]);
    HRESULT hr = ApplyGrooveChange(copy, change);
    if (FAILED(hr))
        return hr;
    if (!copy.IsValid())
        return E_INVALIDARG;
    return UndoRecord::Catch([&] {
        UndoRecord::Record(pMultiStep, new (std::nothrow) CUndoRemoveStep<int, CPatternInstanceGroove>(m_pGroovePane, nIndex));
        // The edited cell is already out of the list and its copy is not in yet, so this removes
        // just the other cells of the slot. It must come before the index search below, since each
        // removal can shift the list.
        if (bReplace)
        {
            HRESULT hrSlot = RemoveGrooveSlotSteps(copy.GetSlot(), lId, pMultiStep);
            if (FAILED(hrSlot))
                return hrSlot;
        }
        const int nNewIndex = m_pGroovePane->FindInsertIndex(copy);
        UndoRecord::Record(pMultiStep,
                           new (std::nothrow) CUndoInsertPatInstGrooveStep(m_pDocument, m_pGroovePane, nNewIndex, copy));
        return S_OK;
    });
}

HRESULT CTrack::EditGrooveInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand)
{
    // Here bMakeCommand alone decides: a caller that passes both the flag and a command has the
    // slot's other cells removed. AddGrooveInstance would leave them in that case.
    const BOOL bReplace = bMakeCommand ? TRUE : FALSE;
    return RunInstanceCommand<CUndoGroovePaneEditMultiStep>(ChangeLabel(change, true), kChangeHint, bMakeCommand,
                                                            pCommand, TRUE, [&](CUndoGroovePaneEditMultiStep* pMulti) {
                                                                return EditGrooveInstanceStep(lId, change, bReplace, pMulti);
                                                            });
}

HRESULT CTrack::EditInstance(LONG lId, const CInstanceChange& change, BOOL bMakeCommand, CCommand* pCommand)
{
    // The groove pane is searched first. An ID found in neither list goes to the timeline edit,
    // whose step returns the error.
    if (FindGrooveInstance(lId))
        return EditGrooveInstance(lId, change, bMakeCommand, pCommand);
    return EditPatternInstance(lId, change, bMakeCommand, pCommand);
}

// ---------------------------------------------------------------------------------------------
// Automation retargeting

HRESULT CTrack::RetargetAutomation(LONG lId, BOOL bMoved, std::map<short, short>* pTable,
                                   CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId)
{
    // Swaps the instance for a new one on a pattern retargeted to this track. pTable maps source
    // pattern IDs to the new ones, so one table passed through a series of calls lets instances
    // share a new pattern. The multi-step is required here, unlike in the other step methods, and
    // *plNewId is written only on success.
    if (!pMultiStep || !plNewId || !pTable || !m_pDocument)
        return E_UNEXPECTED;
    // The timeline is tried before the groove pane. The typed pointers are kept beside the base
    // pointer because the length test and the replacement differ between the two kinds.
    CPatternInstance* pInstance = FindPatternInstance(lId);
    CPatternInstanceGroove* pCell = pInstance ? nullptr : FindGrooveInstance(lId);
    CPatternInstanceBase* pBase = pInstance ? static_cast<CPatternInstanceBase*>(pInstance) : pCell;
    if (!pBase)
        return E_UNEXPECTED;
    const short nSource = pBase->GetPatternId();
    bool bAsk = true;
    if (bMoved)
    {
        // Only an unshifted, full-length instance may share the pattern made for its source.
        const LONG lOffset = pInstance ? pInstance->GetOffset() : pCell->GetOffset();
        // With a length of 1920, an instance from 1920 to 3840 is full and one that ends at 2880
        // is not. A groove cell counts as full, so its offset alone decides.
        const bool bFull = pInstance ? (pInstance->GetEnd() - pInstance->GetStart()) == pInstance->GetLength() : true;
        bAsk = lOffset == 0 && bFull;
    }
    return UndoRecord::Catch([&]() -> HRESULT {
        short nNew = -1;
        // When bAsk is false the lookup is skipped and a new pattern is made even if the table has
        // an entry for this source. A copy always consults the table, since bAsk changes only for
        // a move.
        auto it = bAsk ? pTable->find(nSource) : pTable->end();
        if (it != pTable->end())
            nNew = it->second;
        else
        {
            HRESULT hr = bMoved ? m_pDocument->RetargetAutomationOnMove(nSource, this, pMultiStep, &nNew)
                                : m_pDocument->RetargetAutomationOnCopy(nSource, this, pMultiStep, &nNew);
            if (FAILED(hr))
                return hr;
            (*pTable)[nSource] = nNew;
        }
        CPattern* pNewPattern = nullptr;
        HRESULT hr = m_pDocument->GetPattern(nNew, &pNewPattern);
        if (FAILED(hr))
            return hr;
        // Remembered before the clearing below, after which the document no longer tells whether
        // this instance was the active one.
        const bool bActive = m_pDocument->GetActivePatternInstanceId() == lId;
        if (bActive)
        {
            hr = m_pDocument->SetActivePatternInstanceInMultiStep(-1, pMultiStep);
            if (SUCCEEDED(hr))
                hr = m_pDocument->SetActivePatternInMultiStep(-1, pMultiStep);
            if (FAILED(hr))
                return hr;
        }
        LONG lNewId = -1;
        if (pInstance)
        {
            // The new instance is built from the new pattern and takes over the old start. That
            // start is read before the removal, because pInstance points into the timeline.
            CPatternInstance fresh(pNewPattern);
            hr = fresh.MoveTo(pInstance->GetStart());
            if (FAILED(hr))
                return hr;
            lNewId = static_cast<LONG>(fresh.GetInstanceId());
            hr = RemovePatternInstanceStep(lId, pMultiStep);
            if (SUCCEEDED(hr))
                hr = InsertPatternInstanceStep(fresh, pMultiStep);
        }
        else
        {
            // The cell takes over the slot, again read before the old cell is removed. The removal
            // is recorded directly, not through RemoveGrooveInstanceStep, so pfnCellRemoved is not
            // called for the old ID.
            CPatternInstanceGroove fresh(pNewPattern);
            fresh.SetSlot(pCell->GetSlot());
            lNewId = static_cast<LONG>(fresh.GetInstanceId());
            hr = UndoRecord::Catch([&] {
                int nIndex = -1;
                HRESULT hrIndex = FindGrooveInstanceIndex(lId, &nIndex);
                if (FAILED(hrIndex))
                    return hrIndex;
                CMultiStepCommand target(pMultiStep);
                UndoRecord::Record(target.Target(),
                                   new (std::nothrow) CUndoRemoveStep<int, CPatternInstanceGroove>(m_pGroovePane, nIndex));
                // The arguments are evaluated after the removal above has been recorded, so the
                // insert index fits the shortened list.
                UndoRecord::Record(target.Target(), new (std::nothrow) CUndoInsertPatInstGrooveStep(
                                                        m_pDocument, m_pGroovePane, m_pGroovePane->FindInsertIndex(fresh), fresh));
                return S_OK;
            });
        }
        if (FAILED(hr))
            return hr;
        // The new instance can be made active only now that it is in the list. Its ID was noted
        // before the insertion.
        if (bActive)
        {
            hr = m_pDocument->SetActivePatternInstanceInMultiStep(lNewId, pMultiStep);
            if (FAILED(hr))
                return hr;
        }
        *plNewId = lNewId;
        return S_OK;
    });
}

// A moved instance uses an existing table entry only if it has no offset and, on the timeline, its
// full length; otherwise the document makes a new pattern for it.
HRESULT CTrack::RetargetMovedAutomation(LONG lId, std::map<short, short>* pTable, CUndoTrackEditMultiStep* pMultiStep,
                                        LONG* plNewId)
{
    return RetargetAutomation(lId, TRUE, pTable, pMultiStep, plNewId);
}

// A copied instance uses the table entry of its source pattern whenever there is one, whatever its
// offset or length.
HRESULT CTrack::RetargetCopiedAutomation(LONG lId, std::map<short, short>* pTable, CUndoTrackEditMultiStep* pMultiStep,
                                         LONG* plNewId)
{
    return RetargetAutomation(lId, FALSE, pTable, pMultiStep, plNewId);
}

// ---------------------------------------------------------------------------------------------
// Groove-clip looping

namespace
{
    // Whether the instance plays its pattern whole from the pattern's start: no offset into it
    // and the pattern's full length (in samples for an instance placed in samples).
    bool PlaysWholeFromStart(const CPatternInstance& instance)
    {
        // An instance placed in samples is judged by its sample values and its ticks are not
        // consulted. In ticks, a start of 960, an end of 2880 and a length of 1920 count as whole;
        // an end of 2400 does not.
        if (instance.GetTimeBase() == CPatternInstanceBase::TIMEBASE_SAMPLES)
            return instance.GetSampleOffset() == 0 && instance.GetSampleLength() == instance.GetAudioLength();
        return instance.GetOffset() == 0 && instance.GetEnd() - instance.GetStart() == instance.GetLength();
    }
}

HRESULT CTrack::ReplaceWithGrooveInstance(LONG lId, std::map<short, short>* pConverted,
                                          CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId)
{
    return ReplaceWithConverted(lId, TRUE, pConverted, pMultiStep, plNewId);
}

HRESULT CTrack::ReplaceWithAudioInstance(LONG lId, std::map<short, short>* pConverted,
                                         CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId)
{
    return ReplaceWithConverted(lId, FALSE, pConverted, pMultiStep, plNewId);
}

// Replaces a timeline instance by one on a converted pattern, to a groove clip or back to audio.
// pConverted keeps the conversions made so far, so one map should be passed through a whole series
// of calls. Groove-pane cells are not handled: an ID found only there gives E_UNEXPECTED.
HRESULT CTrack::ReplaceWithConverted(LONG lId, BOOL bToGroove, std::map<short, short>* pConverted,
                                     CUndoTrackEditMultiStep* pMultiStep, LONG* plNewId)
{
    if (!pMultiStep || !plNewId || !pConverted || !m_pDocument)
        return E_UNEXPECTED;
    CPatternInstance* pInstance = FindPatternInstance(lId);
    if (!pInstance)
        return E_UNEXPECTED;
    // The instance must be of the opposite kind: audio when a groove clip is wanted, groove when
    // audio is wanted. The test comes before any step is recorded.
    if (pInstance->GetPatternType() != (bToGroove ? PATTERN_AUDIO : PATTERN_GROOVE))
        return E_INVALIDARG;
    const short nSource = pInstance->GetPatternId();
    // A groove clip is always converted whole; an audio instance that plays only a part of its
    // pattern needs a clip of that part alone.
    const bool bShared = !bToGroove || PlaysWholeFromStart(*pInstance);
    return UndoRecord::Catch([&]() -> HRESULT {
        CPattern* pNewPattern = nullptr;
        HRESULT hr = S_OK;
        // If three whole instances play pattern 7, the first call converts it and stores the new
        // ID under 7, and the next two take that pattern. A partial audio instance neither reads
        // nor writes the table.
        auto it = bShared ? pConverted->find(nSource) : pConverted->end();
        if (it != pConverted->end())
            hr = m_pDocument->GetPattern(it->second, &pNewPattern);
        else
        {
            // The document's conversion methods take a command, so the multi-step is wrapped as
            // one and their steps land in it.
            CMultiStepCommand target(pMultiStep);
            hr = bToGroove ? m_pDocument->MakeGroovePatternFromAudioInstance(pInstance, &target, &pNewPattern)
                           : m_pDocument->MakeAudioPatternFromGrooveInstance(pInstance, &target, &pNewPattern);
            // A success code without a pattern is turned into an error because the code below
            // dereferences the pattern.
            if (SUCCEEDED(hr) && !pNewPattern)
                hr = E_UNEXPECTED;
            if (SUCCEEDED(hr) && bShared)
                (*pConverted)[nSource] = pNewPattern->GetId();
        }
        if (FAILED(hr))
            return hr;
        // Read now because pInstance points into the timeline and must not be used after its
        // removal.
        const LONG lStart = pInstance->GetStart();
        CPatternInstance fresh(pNewPattern);
        if (bToGroove)
        {
            // A groove clip's instance covers the clip once from the old start.
            hr = fresh.SetEnd(StepTicks::Clamp32(static_cast<long long>(lStart) + std::max<LONG>(pNewPattern->GetDuration(), 1)));
            if (SUCCEEDED(hr))
                hr = fresh.SetStart(lStart);
        }
        else
            hr = fresh.MoveTo(lStart);
        if (FAILED(hr))
            return hr;
        // The selection is carried over by hand, since the new instance is built from the pattern
        // alone.
        fresh.SetSelected(pInstance->IsSelected());
        const bool bActive = m_pDocument->GetActivePatternInstanceId() == lId;
        // Once cleared here, the active instance is not cleared again by
        // RemovePatternInstanceStep, whose own test no longer matches. The new ID is made active
        // after the insertion.
        if (bActive)
        {
            hr = m_pDocument->SetActivePatternInstanceInMultiStep(-1, pMultiStep);
            if (FAILED(hr))
                return hr;
        }
        const LONG lNewId = static_cast<LONG>(fresh.GetInstanceId());
        hr = RemovePatternInstanceStep(lId, pMultiStep);
        if (SUCCEEDED(hr))
            hr = InsertPatternInstanceStep(fresh, pMultiStep);
        if (SUCCEEDED(hr) && bActive)
            hr = m_pDocument->SetActivePatternInstanceInMultiStep(lNewId, pMultiStep);
        if (FAILED(hr))
            return hr;
        *plNewId = lNewId;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Copy Track Data

HRESULT CTrack::CopyParamsFrom(CTrack* pSource, BOOL bMakeCommand, CCommand* pCommand)
{
    if (!pSource || !m_pDocument)
        return E_INVALIDARG;
    // The values are read from the root of the source track, so a layer given as the source stands
    // for its root.
    CTrack* pSourceRoot = pSource->GetRootTrack();
    CControlParamSet* pSourceSet = pSourceRoot ? static_cast<CControlParamSet*>(pSourceRoot) : nullptr;
    CControlParamSet* pOwnSet = GetParamView();
    if (!pSourceSet || !pOwnSet)
        return E_UNEXPECTED;
    // The handles to copy, group by group: the first kCopiedOutputHandles of each of the first n
    // output branches, then the document group's.
    std::vector<std::pair<DWORD, DWORD>> handles;   // (source handle, own handle)
    try
    {
        DWORD dwSourceFirst = 0;
        DWORD dwOwnFirst = 0;
        // Both tracks must have the output block. Any result but S_OK counts as absent, because
        // the first handle could not be relied on.
        if (pSourceSet->FindBlock(GUID_TrackOutputsSource, GUID_NULL, &dwSourceFirst) != S_OK)
            return E_FAIL;
        if (pOwnSet->FindBlock(GUID_TrackOutputsSource, GUID_NULL, &dwOwnFirst) != S_OK)
            return E_FAIL;
        // A source with four outputs and a receiver with two copies two; the receiver's surplus
        // outputs keep their values in the opposite case.
        const int nBranches = std::min(pSourceRoot->GetOutputCount(), GetOutputCount());
        for (int nBranch = 0; nBranch < nBranches; ++nBranch)
        {
            for (DWORD i = 0; i < kCopiedOutputHandles; ++i)
            {
                // The offset is the same on both sides; only the first handles differ. Handle 3 of
                // the second branch lies at TRACK_OUTPUT_HANDLES + 3 from each block's start.
                const DWORD dwOffset = TRACK_OUTPUT_HANDLES * static_cast<DWORD>(nBranch) + i;
                handles.emplace_back(dwSourceFirst + dwOffset, dwOwnFirst + dwOffset);
            }
        }
        // This group is optional: if one side lacks it, the outputs are still copied. The two
        // first-handle variables can be reused because the pairs already hold finished handles.
        if (pSourceSet->FindBlock(GUID_DocumentSource, GUID_NULL, &dwSourceFirst) == S_OK &&
            pOwnSet->FindBlock(GUID_DocumentSource, GUID_NULL, &dwOwnFirst) == S_OK)
        {
            for (DWORD i = 0; i < kCopiedDocumentHandles; ++i)
                handles.emplace_back(dwSourceFirst + i, dwOwnFirst + i);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    CMvCommand* pOwn = nullptr;
    // The handles are gathered before the command is opened, so a missing block or lack of memory
    // leaves no command to close.
    if (!pCommand && bMakeCommand &&
        FAILED(CMvCommand::Open(&pOwn, m_pDocument, CString(u"Copy Track Data"), kCopyTrackDataHint)))
        return E_FAIL;
    // Null when there is neither a passed command nor one of our own; the steps then run without a
    // record. A passed command has to be a CMvCommand, since it is cast down to that type below
    // without a check.
    CCommand* pRecord = pCommand ? pCommand : static_cast<CCommand*>(pOwn);
    // The step finds its track through the track map by ID. The root's ID is used so that a layer
    // writes to its root; the own ID serves only when there is no root.
    const short nOwnerId = GetRootTrack() ? GetRootTrack()->GetId() : m_nId;
    HRESULT hr = UndoRecord::Catch([&] {
        for (const auto& [dwFrom, dwTo] : handles)
        {
            // A parameter this track does not have is skipped. The test must come first because
            // the default value below is read from this track's entry.
            if (!pOwnSet->HasParam(dwTo))
                continue;
            const CControlParamSet::CParamEntry* pEntry = pSourceSet->GetEntry(dwFrom);
            // Where the source has no entry for the parameter, this track's own default is
            // written, so an old value does not survive the copy.
            const float fValue = pEntry ? pEntry->value : NeutralValue(pOwnSet->GetEntry(dwTo)->info);
            UndoRecord::Record(pRecord, new (std::nothrow) CUndoSetTrackParamStep(&m_pDocument->GetTrackMap(), nOwnerId,
                                                                                  dwTo, fValue));
            // The source's remote-control binding of the parameter comes along (the command
            // is the program's open one, which the maps record into).
            const HRESULT hrBinding =
                pOwnSet->CopyRemoteControlFrom(dwTo, pSourceSet, dwFrom, static_cast<CMvCommand*>(pRecord));
            // E_NOTIMPL from the binding copy is tolerated and the values are still copied.
            // Another failure ends the loop and becomes the result of the command.
            if (FAILED(hrBinding) && hrBinding != E_NOTIMPL)
                return hrBinding;
        }
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CTrack::CopyAutomationFrom(CTrack* pSource, BOOL bMakeCommand, CCommand* pCommand)
{
    if (!pSource)
        return E_INVALIDARG;
    CTrack* pRoot = pSource->GetRootTrack();
    // S_FALSE means there was nothing to do: one of the two tracks has no automation pattern. No
    // command has been opened at this point.
    if (!m_pAutomation || !pRoot || !pRoot->GetAutomationPattern())
        return S_FALSE;
    if (pCommand)
    {
        // Recorded: the source's events take the place of this track's, as one step.
        CPattern* pFrom = pRoot->GetAutomationPattern();
        return UndoRecord::Catch([&] {
            std::vector<CNivoEvent> events;
            {
                // The source is locked only while its events are copied. The lock is gone before
                // the step is recorded, so this track's pattern is not changed while the source's
                // lock is held.
                CCritSecLock lock(pFrom->GetLock());
                events.assign(pFrom->begin(), pFrom->end());
            }
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoReplacePatternEventsStep(m_pAutomation, std::move(events)));
            return S_OK;
        });
    }
    CMvCommand* pOwn = nullptr;
    if (bMakeCommand && FAILED(CMvCommand::Open(&pOwn, m_pDocument, CString(u"Copy Track Data"), kCopyTrackDataHint)))
        return E_FAIL;
    // Without a passed command the pattern copies itself. This runs even if bMakeCommand is false,
    // in which case pOwn is null.
    HRESULT hr = UndoRecord::Catch([&] { return m_pAutomation->CopyFrom(pRoot->GetAutomationPattern()); });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CTrack::SyncWithMaster()
{
    if (!IsLayer())
        return S_FALSE;
    CTrack* pMaster = GetMasterTrack();
    // A layer that is its own master, or has none, is an error; a track that is not a layer gets
    // S_FALSE above.
    if (!pMaster || pMaster == this)
        return E_UNEXPECTED;
    // The master is refreshed before the layer, and both are refreshed even if the registration
    // failed. Its result is what the caller gets.
    HRESULT hr = RegisterLayerParams();
    pMaster->RefreshMasterState();
    RefreshMasterState();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Play source and selection

void CTrack::SetSelected(BOOL bSelected)
{
    // A nonzero value is stored as TRUE, so the flag can be compared directly.
    m_bSelected = bSelected ? TRUE : FALSE;
    if (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        m_pDocument->InvalidateTrackSelectionCount();
}

void CTrack::SetSelected(BOOL bSelected, BOOL bExclusive)
{
    // The others are deselected first; done afterwards, this would clear the track's own selection
    // too.
    if (bSelected && bExclusive && m_pDocument)
        m_pDocument->DeselectAllTracks();
    SetSelected(bSelected);
    // The document is marked modified and its views are refreshed only while a document is open.
    // Each hook is tested on its own, as a program may supply one without the other.
    if (CMidiDoc::GetOpenDocument())
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnSetModifiedFlag)
            hooks.pfnSetModifiedFlag(GetCommandHistory()->GetDocument(), TRUE);
        if (hooks.pfnUpdateAllViews)
            hooks.pfnUpdateAllViews(GetCommandHistory()->GetDocument(), 0);
    }
}

void CTrack::SetInputMonitoring(BOOL bOn, BOOL bExclusive)
{
    if (bOn && bExclusive && m_pDocument)
    {
        for (int i = 0; i < m_pDocument->GetTrackCount(); ++i)
        {
            CTrack* pOther = nullptr;
            // The other tracks' flags are written directly, not through this method, so the hooks
            // below are called once and not once per track.
            if (SUCCEEDED(m_pDocument->GetTrackByIndex(i, &pOther)) && pOther && pOther != this)
                pOther->m_bInputMonitoring = FALSE;
        }
    }
    m_bInputMonitoring = bOn ? TRUE : FALSE;
    if (CMidiDoc::GetOpenDocument())
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnSetModifiedFlag)
            hooks.pfnSetModifiedFlag(GetCommandHistory()->GetDocument(), TRUE);
        if (hooks.pfnUpdateAllViews)
            hooks.pfnUpdateAllViews(GetCommandHistory()->GetDocument(), 0);
    }
}

HRESULT CTrack::SetPlaySource(LONG lSource)
{
    // Setting the present source again does not mark the document modified.
    if (lSource == m_lPlaySource)
        return 0;
    m_lPlaySource = lSource;
    if (CMidiDoc::GetOpenDocument())
    {
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnSetModifiedFlag)
            hooks.pfnSetModifiedFlag(GetCommandHistory()->GetDocument(), TRUE);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Queries

CPatternInstance* CTrack::FindPatternInstance(LONG lId) const
{
    // The pointer refers to the element in the timeline. After an insertion or removal look the
    // instance up again by ID.
    const int nIndex = IndexOfId(m_pTimeline, lId);
    return nIndex < 0 ? nullptr : &(*m_pTimeline)[static_cast<size_t>(nIndex)];
}

CPatternInstanceGroove* CTrack::FindGrooveInstance(LONG lId) const
{
    const int nIndex = IndexOfId(m_pGroovePane, lId);
    return nIndex < 0 ? nullptr : &(*m_pGroovePane)[static_cast<size_t>(nIndex)];
}

CPatternInstanceBase* CTrack::FindAnyInstance(LONG lId) const
{
    // The timeline takes precedence over the groove pane. Null means that neither list has the ID.
    if (CPatternInstance* pInstance = FindPatternInstance(lId))
        return pInstance;
    return FindGrooveInstance(lId);
}

HRESULT CTrack::FindPatternInstanceIndex(LONG lId, int* pnIndex) const
{
    if (!pnIndex)
        return E_POINTER;
    const int nIndex = IndexOfId(m_pTimeline, lId);
    // *pnIndex is left as it was when the ID is absent, so callers set it to -1 beforehand.
    if (nIndex < 0)
        return E_UNEXPECTED;
    *pnIndex = nIndex;
    return S_OK;
}

HRESULT CTrack::FindGrooveInstanceIndex(LONG lId, int* pnIndex) const
{
    if (!pnIndex)
        return E_POINTER;
    const int nIndex = IndexOfId(m_pGroovePane, lId);
    if (nIndex < 0)
        return E_UNEXPECTED;
    *pnIndex = nIndex;
    return S_OK;
}

BOOL CTrack::UsesPattern(short nPatternId) const
{
    return ListUsesPattern(m_pTimeline, nPatternId);
}

BOOL CTrack::GroovePaneUsesPattern(short nPatternId) const
{
    return ListUsesPattern(m_pGroovePane, nPatternId);
}

LONG CTrack::GetTimelineFirstActive() const
{
    return m_pTimeline ? m_pTimeline->GetActiveInstanceId() : -1;
}

CPatternInstance* CTrack::GetTimelineInstance(int nIndex) const
{
    // A missing timeline has size 0, so this one test also covers the null pointer.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= TimelineSize())
        return nullptr;
    return &(*m_pTimeline)[static_cast<size_t>(nIndex)];
}

HRESULT CTrack::GetTimelineInstanceCopy(int nIndex, CPatternInstance* pOut) const
{
    if (!pOut)
        return E_POINTER;
    if (!m_pTimeline)
        return E_INVALIDARG;
    // The caller gets a copy, which stays usable after the timeline changes, unlike the pointer
    // from GetTimelineInstance.
    return m_pTimeline->CopyInstanceAt(nIndex, pOut);
}

// Returns the first cell of the slot. A slot can hold several when a cell was added without
// replacing.
CPatternInstanceGroove* CTrack::GetGrooveInstanceInSlot(LONG lSlot) const
{
    for (size_t i = 0; i < GroovePaneSize(); ++i)
    {
        if ((*m_pGroovePane)[i].GetSlot() == lSlot)
            return &(*m_pGroovePane)[i];
    }
    return nullptr;
}

HRESULT CTrack::GetGrooveInstanceInSlotChecked(LONG lSlot, CPatternInstanceGroove** ppOut) const
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = GetGrooveInstanceInSlot(lSlot);
    // An empty slot returns 1, which SUCCEEDED accepts, so callers must test for S_OK or for a
    // null pointer.
    return *ppOut ? S_OK : 1;
}

HRESULT CTrack::GetSelectedInstances(std::vector<CPatternInstance*>* pInstances) const
{
    if (!pInstances)
        return E_POINTER;
    // The list must come in empty; this method does not clear or extend one.
    if (!pInstances->empty())
        return E_UNEXPECTED;
    // A timeline without instances returns 1, while one with instances but no selected one returns
    // S_OK and an empty list.
    if (TimelineSize() == 0)
        return 1;
    try
    {
        for (size_t i = 0; i < TimelineSize(); ++i)
        {
            if ((*m_pTimeline)[i].IsSelected())
                pInstances->push_back(&(*m_pTimeline)[i]);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CTrack::SelectAllInstances(BOOL bSelected)
{
    ForEachTimelineInstance(InstanceFunctors::SetSelected{bSelected});
}

// The instance becomes the timeline's first active one: preferred where instances overlap and
// drawn on top of the others.
void CTrack::SelectInstance(LONG lId, BOOL bSelected)
{
    if (CPatternInstance* pInstance = FindPatternInstance(lId))
    {
        pInstance->SetSelected(bSelected);
        // This happens for bSelected FALSE as well: deselecting an instance here still makes it
        // the timeline's active one. An unknown ID changes nothing.
        m_pTimeline->SetActiveInstanceId(lId);
    }
}

void CTrack::SelectAllGrooveInstances(BOOL bSelected)
{
    ForEachGrooveInstance(InstanceFunctors::SetSelected{bSelected});
}

int CTrack::ToggleInstanceSelected(LONG lId)
{
    // Returns the new state as 1 or 0, or -1 for an unknown ID, so the result must not be used as
    // a plain truth value. The timeline's active instance stays as it is.
    CPatternInstance* pInstance = FindPatternInstance(lId);
    if (!pInstance)
        return -1;
    pInstance->SetSelected(!pInstance->IsSelected());
    return pInstance->IsSelected() ? 1 : 0;
}

int CTrack::ToggleGrooveInstanceSelected(LONG lId)
{
    CPatternInstanceGroove* pCell = FindGrooveInstance(lId);
    if (!pCell)
        return -1;
    pCell->SetSelected(!pCell->IsSelected());
    return pCell->IsSelected() ? 1 : 0;
}

HRESULT CTrack::CollectPatternUse(std::set<short>* pInUse) const
{
    if (!pInUse)
        return E_POINTER;
    try
    {
        // IDs are added to what the set already holds, so one set can gather the use of several
        // tracks. After E_OUTOFMEMORY it may hold a part of them.
        for (size_t i = 0; i < TimelineSize(); ++i)
            pInUse->insert((*m_pTimeline)[i].GetPatternId());
        for (size_t i = 0; i < GroovePaneSize(); ++i)
            pInUse->insert((*m_pGroovePane)[i].GetPatternId());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTrack::ListInstances(std::vector<short>* pPatternIds, std::vector<LONG>* pInstanceIds) const
{
    if (!pPatternIds || !pInstanceIds)
        return E_POINTER;
    if (TimelineSize() == 0 && GroovePaneSize() == 0)
        return 1;
    try
    {
        // The two lists run in parallel: entry i of one belongs to entry i of the other, timeline
        // first and then the groove pane. A pattern used twice appears twice. After E_OUTOFMEMORY
        // the lists may differ in length, so they should not be read then.
        for (size_t i = 0; i < TimelineSize(); ++i)
        {
            pPatternIds->push_back((*m_pTimeline)[i].GetPatternId());
            pInstanceIds->push_back(static_cast<LONG>((*m_pTimeline)[i].GetInstanceId()));
        }
        for (size_t i = 0; i < GroovePaneSize(); ++i)
        {
            pPatternIds->push_back((*m_pGroovePane)[i].GetPatternId());
            pInstanceIds->push_back(static_cast<LONG>((*m_pGroovePane)[i].GetInstanceId()));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
