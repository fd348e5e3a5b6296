/*
 * Holds what was last copied and pastes it into the document as undoable commands. Copy fills the
 * container that matches the current target kind, with events, instances and automation shifted so
 * that the earliest begins at 0, and a cut then removes the originals; device copies have slots of
 * their own. OnEditPaste, Paste and PasteIntoGrooveMatrix first ask CanPasteTo, which combines a
 * table of allowed content and target kinds with a look at the content itself. Cuts and pastes run
 * through RunCommand, mostly with one compound step per track or pattern. The document and the
 * event buffer must be set up before events can be copied.
 */
#include "CClipboard.h"

#include "CCommandHistory.h"
#include "CGroovePaneWriteLock.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CommitMultiStep.h"
#include "CPattern.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CUndoGroovePaneEditMultiStep.h"
#include "CUndoTrackEditMultiStep.h"
#include "IAudioTransport.h"
#include "IGroovePane.h"
#include "UndoRecord.h"

#include <algorithm>
#include <new>

namespace
{
    constexpr int kArrangeHint = 0x101;
    constexpr int kCutEventsHint = 0x102;
    constexpr int kPasteEventsHint = 0x186;
    // The groove count of a matrix whose grooves have no names yet.
    constexpr int kDefaultGrooveCount = 64;

    // Shared by every clipboard in the process and not owned; while it is null, GrooveCount and
    // OnEditPaste use fallback values.
    IGroovePane* g_pGroovePane = nullptr;

    // Opens the program's command, runs the steps into it and submits it when they changed
    // something, else cancels it (also after a failure, which is returned). hrOpenFailed when
    // another command is open; E_OUTOFMEMORY when opening yields nothing.
    // fnSteps(CMvCommand*, bool* pbChanged) -> HRESULT.
    template <typename F>
    HRESULT RunCommand(CMidiDoc* pDocument, LPCWSTR pszLabel, int nHint, HRESULT hrOpenFailed, F fnSteps)
    {
        CMvCommand* pCommand = nullptr;
        HRESULT hr = CMvCommand::Open(&pCommand, pDocument, CString(pszLabel), nHint);
        if (hr == E_OUTOFMEMORY)
            return E_OUTOFMEMORY;
        // Out of memory is told apart first; every other failure becomes the caller's code.
        // Callers that pass S_FALSE thereby report a refused command as a success in which nothing
        // was edited.
        if (FAILED(hr))
            return hrOpenFailed;
        if (!pCommand)
            return E_OUTOFMEMORY;
        bool bChanged = false;
        hr = UndoRecord::Catch([&] { return fnSteps(pCommand, &bChanged); });
        // A run that added no steps is cancelled, so no empty entry lands in the undo history.
        // S_FALSE from fnSteps counts as success too and is returned as it is.
        if (SUCCEEDED(hr) && !bChanged)
        {
            pCommand->CancelAndDelete();
            return hr;
        }
        // Settles pCommand in both outcomes, submitting it on success and cancelling it on
        // failure, so it must not be used afterwards.
        return CMvCommand::FinishOwn(pCommand, hr);
    }

    // One track's steps in one compound step that holds the track's timeline (or groove-pane)
    // write lock while it is done, undone and redone; added to the command when it holds steps.
    template <typename TMulti, typename TLock, typename F>
    HRESULT RunTrackSteps(CTrack* pTrack, CMvCommand* pCommand, bool* pbChanged, F fnSteps)
    {
        // TMulti and TLock must belong together: timeline edits pair CUndoTrackEditMultiStep with
        // CTimelineWriteLock, groove edits pair CUndoGroovePaneEditMultiStep with
        // CGroovePaneWriteLock.
        TMulti* pMulti = new (std::nothrow) TMulti(pTrack);
        if (!pMulti)
            return E_OUTOFMEMORY;
        HRESULT hr;
        {
            // The inner block limits this lock to the steps themselves; it is released before
            // CommitMultiStep settles the compound step.
            TLock lock(pTrack);
            hr = UndoRecord::Catch([&] { return fnSteps(pMulti); });
        }
        bool bAdded = false;
        // pMulti is handed over together with the result, also a failed one, and is not deleted
        // here. The caller's flag is only ever raised, so a later track without steps cannot hide
        // the change of an earlier one.
        hr = CommitMultiStep(pCommand, pMulti, hr, &bAdded);
        *pbChanged = *pbChanged || bAdded;
        return hr;
    }

    // Pattern event steps in one compound step added to the command when it holds steps.
    template <typename F>
    HRESULT RunPatternSteps(CMvCommand* pCommand, bool* pbChanged, F fnSteps)
    {
        CUndoMultiStep* pMulti = new (std::nothrow) CUndoMultiStep();
        if (!pMulti)
            return E_OUTOFMEMORY;
        bool bAdded = false;
        // The steps run while the arguments are evaluated, so their result is known before
        // CommitMultiStep is entered. Unlike RunTrackSteps, this takes no track lock.
        HRESULT hr = CommitMultiStep(pCommand, pMulti, UndoRecord::Catch([&] { return fnSteps(pMulti); }), &bAdded);
        *pbChanged = *pbChanged || bAdded;
        return hr;
    }

    // Deletes the events at the indexes as one change of the pattern.
    HRESULT DeleteEventsAtOnce(CPattern* pPattern, const std::vector<int>& indexes, CUndoMultiStep* pMulti)
    {
        // ReplaceEvents gets ascending indexes without repeats: {5, 2, 5} becomes {2, 5}. They go
        // in one call because they count positions in the unchanged pattern; deleting 2 on its own
        // would move the event at 5 to 4.
        std::vector<int> sorted(indexes);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        return pPattern->ReplaceEvents(sorted, {}, FALSE, TRUE, pMulti);
    }
}

CClipboard::CClipboard()
{
    // Pairs of content kind and target kind that may meet. The relation is not symmetric: a
    // pattern list can go to the arrange tracks, but nothing is pasted into the list, and the
    // track and bus strips are targets only. CanPasteTo depends on a pair being listed here before
    // it looks at any content.
    static const int s_cells[][2] = {
        {KIND_PATTERN_LIST, KIND_ARRANGE_TRACKS},
        {KIND_PATTERN_EDITOR, KIND_PATTERN_EDITOR},
        {KIND_ARRANGE_TRACKS, KIND_ARRANGE_TRACKS},
        {KIND_ARRANGE_TRACKS, KIND_TRACK_STRIP},
        {KIND_ARRANGE_TRACKS, KIND_GROOVE_MATRIX},
        {KIND_ARRANGE_BUSES, KIND_ARRANGE_BUSES},
        {KIND_ARRANGE_BUSES, KIND_BUS_STRIP},
        {KIND_AUDIO_EFFECT, KIND_AUDIO_EFFECT},
        {KIND_MIDI_EFFECT, KIND_MIDI_EFFECT},
        {KIND_CHAIN_WITH_INSTRUMENT, KIND_CHAIN_WITH_INSTRUMENT},
        {KIND_CHAIN_WITH_INSTRUMENT, KIND_CHAIN_WITHOUT_INSTRUMENT},
        {KIND_CHAIN_WITHOUT_INSTRUMENT, KIND_CHAIN_WITH_INSTRUMENT},
        {KIND_CHAIN_WITHOUT_INSTRUMENT, KIND_CHAIN_WITHOUT_INSTRUMENT},
        {KIND_GROOVE_MATRIX, KIND_ARRANGE_TRACKS},
        {KIND_GROOVE_MATRIX, KIND_GROOVE_MATRIX},
    };
    for (const auto& cell : s_cells)
        m_matrix[cell[0]][cell[1]] = 1;
}

CClipboard::~CClipboard()
{
    // The document may have gone first, so it is called only after IsLiveDocument confirms it; a
    // live one must not keep a pointer to this clipboard.
    if (m_pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        m_pDocument->SetClipboard(nullptr);
    // Clear empties the event buffer through m_pEventBuffer, so it has to run before the buffer is
    // destroyed.
    Clear();
    CPattern::Destroy(m_pEventBuffer);
    m_pEventBuffer = nullptr;
}

// Makes the buffer once; later calls succeed without replacing it. CopyEvents and
// PasteEventsToActivePattern return E_UNEXPECTED until this has succeeded.
HRESULT CClipboard::CreateEventBuffer()
{
    if (m_pEventBuffer)
        return S_OK;
    return CPattern::Create(0, PATTERN_STEP, &m_pEventBuffer);
}

// Links the clipboard and the document to each other. The former document is detached first,
// unless it is the same one or no longer live. The content is dropped in each case, even when the
// same document is set again, because the copies refer to patterns by the ids of their document.
// The result is that of Clear.
HRESULT CClipboard::SetDocument(CMidiDoc* pDocument)
{
    if (m_pDocument && m_pDocument != pDocument && CMidiDoc::IsLiveDocument(m_pDocument))
        m_pDocument->SetClipboard(nullptr);
    m_pDocument = pDocument;
    if (m_pDocument)
        m_pDocument->SetClipboard(this);
    return Clear();
}

// Only the pointer is kept, so the pane must outlive its installation; null goes back to the
// fallback values.
void CClipboard::SetGroovePane(IGroovePane* pPane)
{
    g_pGroovePane = pPane;
}

int CClipboard::GrooveCount()
{
    // A program without the groove matrix (the model's own tests) counts the matrix's default
    // grooves.
    return g_pGroovePane ? g_pGroovePane->GetGrooveCount(TRUE) : kDefaultGrooveCount;
}

// Drops the content but keeps m_nContentKind and the event buffer object, which is emptied for
// reuse.
HRESULT CClipboard::Clear()
{
    m_instances.clear();
    // The map owns its patterns, so they are destroyed before the entries go.
    for (auto& [id, pPattern] : m_automation)
        CPattern::Destroy(pPattern);
    m_automation.clear();
    m_grooveInstances.clear();
    m_patternIds.clear();
    if (m_pEventBuffer)
        m_pEventBuffer->Clear(FALSE, nullptr);
    for (IClipboardDevice** ppCopy : {&m_pCopiedAudioEffect, &m_pCopiedMidiEffect, &m_pCopiedSynth})
    {
        IClipboardDevice* pCopy = *ppCopy;
        if (!pCopy)
            continue;
        *ppCopy = nullptr;
        // The slot was emptied before this call, so a copy whose release fails is not released a
        // second time by the next Clear. The first failure ends the loop, and the slots after it
        // keep their copies until Clear is called again.
        HRESULT hr = pCopy->ReleaseCopy();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Puts pCopy into the slot for eWhich and releases the copy it replaces. Handing in the copy that
// is already held changes nothing, as releasing it would leave the slot with a released object.
// For an unknown eWhich nothing is stored and pCopy stays with the caller.
HRESULT CClipboard::HoldCopy(ECopiedDevice eWhich, IClipboardDevice* pCopy)
{
    IClipboardDevice** ppSlot = eWhich == COPIED_AUDIO_EFFECT ? &m_pCopiedAudioEffect
                                : eWhich == COPIED_MIDI_EFFECT ? &m_pCopiedMidiEffect
                                : eWhich == COPIED_SYNTH       ? &m_pCopiedSynth
                                                               : nullptr;
    if (!ppSlot)
        return E_INVALIDARG;
    IClipboardDevice* pOld = *ppSlot;
    *ppSlot = pCopy;
    return pOld && pOld != pCopy ? pOld->ReleaseCopy() : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Checking

BOOL CClipboard::CanPaste()
{
    return CanPasteTo(m_nTargetKind);
}

BOOL CClipboard::HasEditableTrack()
{
    // A success code alone is not enough; the document must also have handed out a track.
    CTrack* pTrack = nullptr;
    return m_pDocument && SUCCEEDED(m_pDocument->GetEditableTrack(&pTrack)) && pTrack;
}

// One missing pattern is enough for FALSE: a copy refers to its pattern by id, and the pattern can
// be deleted after the copy was made. Only m_instances is looked at here; CanPasteTo checks the
// groove cells itself.
BOOL CClipboard::ContentPatternsExist()
{
    if (!m_pDocument)
        return FALSE;
    CPatternMap& patterns = m_pDocument->GetPatternMap();
    for (const auto& [id, copies] : m_instances)
    {
        for (const CPatternInstance& copy : copies)
        {
            if (patterns.find(copy.GetPatternId()) == patterns.end())
                return FALSE;
        }
    }
    return TRUE;
}

// Decides in stages: the range of both kinds, their pair in m_matrix, then the content. Device
// kinds return straight from their case and need no track; the other kinds also need an editable
// track. For example, copied arrange tracks can pass for KIND_GROOVE_MATRIX, while copied buses
// are refused there whatever they hold.
BOOL CClipboard::CanPasteTo(int nTarget)
{
    // The range tests come first because both kinds index m_matrix.
    if (m_nContentKind < 0 || m_nContentKind >= KIND_COUNT || nTarget < 0 || nTarget >= KIND_COUNT ||
        !m_matrix[m_nContentKind][nTarget])
        return FALSE;
    BOOL bContent = FALSE;
    switch (m_nContentKind)
    {
    case KIND_PATTERN_LIST:
        bContent = !m_patternIds.empty();
        break;
    case KIND_PATTERN_EDITOR:
        bContent = m_pEventBuffer && m_pEventBuffer->GetEventCount() > 0;
        break;
    case KIND_ARRANGE_TRACKS:
    case KIND_ARRANGE_BUSES:
        // Automation alone is enough; instances count only while their patterns are still in the
        // document.
        bContent = (!m_instances.empty() && ContentPatternsExist()) || !m_automation.empty();
        break;
    case KIND_MIDI_EFFECT:
        return m_pCopiedMidiEffect != nullptr;
    case KIND_AUDIO_EFFECT:
    case KIND_CHAIN_WITHOUT_INSTRUMENT:
        return m_pCopiedAudioEffect != nullptr;
    case KIND_CHAIN_WITH_INSTRUMENT:
        // For a chain without an instrument only the audio effect counts, so a held synth or MIDI
        // effect does not make the paste possible.
        if (nTarget == KIND_CHAIN_WITHOUT_INSTRUMENT)
            return m_pCopiedAudioEffect != nullptr;
        return m_pCopiedAudioEffect || m_pCopiedMidiEffect || m_pCopiedSynth;
    case KIND_GROOVE_MATRIX:
        if (!m_grooveInstances.empty() && m_pDocument)
        {
            // Starts as pasteable and is withdrawn as soon as one cell's pattern is no longer in
            // the document.
            bContent = TRUE;
            CPatternMap& patterns = m_pDocument->GetPatternMap();
            for (const auto& [id, copies] : m_grooveInstances)
            {
                for (const CPatternInstanceGroove& copy : copies)
                {
                    if (patterns.find(copy.GetPatternId()) == patterns.end())
                        bContent = FALSE;
                }
            }
        }
        break;
    default:
        return FALSE;
    }
    return bContent && HasEditableTrack();
}

// ---------------------------------------------------------------------------------------------
// Copying

HRESULT CClipboard::Copy(BOOL bCut)
{
    // The old content goes first, so even a copy that then fails or finds nothing selected does
    // not leave the former content behind.
    HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    if (!m_pDocument)
        return E_UNEXPECTED;
    // Fixes the kind at the time of copying. The target kind may change before the paste, and
    // CanPasteTo then compares the two.
    m_nContentKind = m_nTargetKind;
    switch (m_nContentKind)
    {
    case KIND_PATTERN_LIST:
        return m_pDocument->GetSelectedPatternIds(&m_patternIds);
    case KIND_PATTERN_EDITOR:
        return CopyEvents(bCut);
    case KIND_ARRANGE_TRACKS:
    case KIND_ARRANGE_BUSES:
        return CopyInstances(bCut);
    case KIND_GROOVE_MATRIX:
        return CopyGrooveInstances(bCut);
    // Effect and chain kinds have nothing to collect here; CopyDevice stores their device after
    // this call returns.
    default:
        return S_OK;
    }
}

// Copies the selected events of the active pattern into the buffer and, for a cut, deletes the
// originals afterwards. Without an active pattern or a selection it answers S_FALSE and the buffer
// stays empty. A cut also answers S_FALSE when its command cannot be opened; the events are then
// copied but not removed.
HRESULT CClipboard::CopyEvents(BOOL bCut)
{
    if (!m_pEventBuffer)
        return E_UNEXPECTED;
    CPattern* pActive = nullptr;
    if (m_pDocument->GetActivePattern(&pActive) != S_OK || !pActive)
        return S_FALSE;
    std::vector<int> indexes;
    HRESULT hr = pActive->GetSelectedEventIndexes(&indexes, nullptr);
    if (FAILED(hr))
        return hr;
    if (indexes.empty())
        return S_FALSE;
    std::vector<CNivoEvent> events;
    try
    {
        for (int nIndex : indexes)
        {
            CNivoEvent e;
            if (pActive->CopyEventAt(nIndex, &e) == S_OK)
                events.push_back(e);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    LONG lEarliest = 0;
    // The first event seeds the minimum, because the initial 0 would win over any later time.
    // Events at 480 and 960 are stored at 0 and 480, so a paste only has to add its own time.
    for (size_t i = 0; i < events.size(); ++i)
        lEarliest = i == 0 ? events[i].GetTime() : std::min(lEarliest, events[i].GetTime());
    for (CNivoEvent& e : events)
    {
        e.SetTime(e.GetTime() - lEarliest);
        e.SetSelected(TRUE);
        // No undo step is passed: filling the buffer is not an edit of the document.
        hr = m_pEventBuffer->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
    }
    if (!bCut)
        return S_OK;
    return RunCommand(m_pDocument, u"Cut Events from Editor", kCutEventsHint, S_FALSE,
                      [&](CMvCommand* pCommand, bool* pbChanged) {
                          return RunPatternSteps(pCommand, pbChanged, [&](CUndoMultiStep* pMulti) {
                              // The indexes still fit, because pActive has not been changed since
                              // they were read.
                              return DeleteEventsAtOnce(pActive, indexes, pMulti);
                          });
                      });
}

HRESULT CClipboard::CopyInstances(BOOL bCut)
{
    // Goes over the selection twice: the first pass finds the earliest start and checks that each
    // track and instance exists, the second makes the copies. The shift must be known before the
    // first copy is moved.
    std::vector<CMidiDoc::CSelectedInstances> selected;
    HRESULT hr = m_pDocument->GetSelectedPatternInstances(&selected);
    if (FAILED(hr))
        return hr;
    // The earliest start of them all.
    LONG lEarliest = 0;
    bool bAny = false;
    for (const CMidiDoc::CSelectedInstances& group : selected)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return E_UNEXPECTED;
        for (LONG lId : group.instanceIds)
        {
            const CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                return E_UNEXPECTED;
            // bAny marks the first value. Instances starting at 1920 and 960 give 960, and their
            // copies then start at 960 and 0, which keeps the spacing across tracks.
            lEarliest = bAny ? std::min(lEarliest, pInstance->GetStart()) : pInstance->GetStart();
            bAny = true;
        }
    }
    // New copies, moved by the earliest start.
    try
    {
        for (const CMidiDoc::CSelectedInstances& group : selected)
        {
            if (group.instanceIds.empty())
                continue;
            CTrack* pTrack = nullptr;
            // The first pass has already found this track and its instances, so neither lookup is
            // tested again.
            m_pDocument->GetTrack(group.nTrackId, &pTrack);
            auto [it, bInserted] = m_instances.emplace(group.nTrackId, std::vector<CPatternInstance>());
            // A track may appear in the selection only once; a second group for it ends the copy.
            if (!bInserted)
                return E_UNEXPECTED;
            for (LONG lId : group.instanceIds)
            {
                // The copy gets a new id, while the ids in the selection go on naming the
                // originals that a cut removes.
                CPatternInstance copy = CPatternInstance::CopyConstructNewId(*pTrack->FindPatternInstance(lId));
                hr = copy.MoveTo(copy.GetStart() - lEarliest);
                if (FAILED(hr))
                    return hr;
                it->second.push_back(copy);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // The automation of the tracks, or of the buses.
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    if (m_nContentKind == KIND_ARRANGE_TRACKS)
        hr = m_pDocument->GetSelectedTrackAutomation(&automation);
    else if (m_nContentKind == KIND_ARRANGE_BUSES)
        hr = m_pDocument->GetSelectedBusAutomation(&automation);
    else
        return E_UNEXPECTED;
    if (FAILED(hr))
        return hr;
    hr = CopyAutomation(automation);
    // CopyAutomation answers S_FALSE for an empty list, which passes this test, so a selection of
    // instances alone still reaches the cut.
    if (FAILED(hr))
        return hr;
    // The cut.
    if (!bCut)
        return S_OK;
    return CutInstancesAndAutomation(selected, automation);
}

// Copies the selected automation events into one new pattern per container, owned by m_automation.
// All containers share one earliest time, so the spacing between them is kept: first selected
// events at 480 in one and 720 in another are stored at 0 and 240. After a failure the copies made
// so far stay in the map until the next Clear.
HRESULT CClipboard::CopyAutomation(const std::vector<CMidiDoc::CSelectedAutomation>& list)
{
    for (auto& [id, pPattern] : m_automation)
        CPattern::Destroy(pPattern);
    m_automation.clear();
    if (list.empty())
        return S_FALSE;
    if (!m_pDocument)
        return E_FAIL;
    LONG lEarliest = 0;
    bool bAny = false;
    for (const CMidiDoc::CSelectedAutomation& entry : list)
    {
        CPattern* pSource = nullptr;
        LONG lFirst = 0;
        // Containers without readable automation or without a selected event take no part in the
        // minimum; the second pass is stricter and fails when the automation cannot be had.
        if (SUCCEEDED(m_pDocument->GetContainerAutomation(entry.nContainerId, &pSource, nullptr)) && pSource &&
            pSource->GetFirstSelectedTime(&lFirst))
        {
            lEarliest = bAny ? std::min(lEarliest, lFirst) : lFirst;
            bAny = true;
        }
    }
    for (const CMidiDoc::CSelectedAutomation& entry : list)
    {
        CPattern* pSource = nullptr;
        HRESULT hr = m_pDocument->GetContainerAutomation(entry.nContainerId, &pSource, nullptr);
        if (FAILED(hr) || !pSource)
            return FAILED(hr) ? hr : E_UNEXPECTED;
        if (m_automation.count(entry.nContainerId))
            return E_UNEXPECTED;
        CPattern* pCopy = nullptr;
        hr = CPattern::Create(0, PATTERN_STEP, &pCopy);
        if (FAILED(hr))
            return hr;
        try
        {
            // Once this succeeds the map owns pCopy, and Clear destroys it even if an insert below
            // fails. Only a failed emplace has to destroy it on the spot.
            m_automation.emplace(entry.nContainerId, pCopy);
        }
        catch (const std::bad_alloc&)
        {
            CPattern::Destroy(pCopy);
            return E_OUTOFMEMORY;
        }
        for (int nIndex : entry.eventIndexes)
        {
            CNivoEvent e;
            if (pSource->CopyEventAt(nIndex, &e) != S_OK)
                continue;
            e.SetTime(e.GetTime() - lEarliest);
            hr = pCopy->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Removes the originals after the copy has succeeded, going by the ids and indexes of the
// selection and not by the stored copies. Each track and each automation pattern gets its own
// compound step in a single command, so one undo brings everything back. The first failure ends
// the run, and RunCommand then cancels the command.
HRESULT CClipboard::CutInstancesAndAutomation(const std::vector<CMidiDoc::CSelectedInstances>& instances,
                                              const std::vector<CMidiDoc::CSelectedAutomation>& automation)
{
    if (instances.empty() && automation.empty())
        return S_OK;
    LPCWSTR pszLabel = automation.empty() ? u"Cut Patterns From Arrangement"
                       : instances.empty() ? u"Cut Automation From Arrangement"
                                           : u"Cut Pattern Instances and Automation From Arrangement";
    return RunCommand(m_pDocument, pszLabel, kArrangeHint, E_FAIL, [&](CMvCommand* pCommand, bool* pbChanged) {
        for (const CMidiDoc::CSelectedInstances& group : instances)
        {
            CTrack* pTrack = nullptr;
            if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
                return E_UNEXPECTED;
            HRESULT hr = RunTrackSteps<CUndoTrackEditMultiStep, CTimelineWriteLock>(
                pTrack, pCommand, pbChanged, [&](CUndoTrackEditMultiStep* pMulti) {
                    for (LONG lId : group.instanceIds)
                    {
                        HRESULT hrStep = pTrack->RemovePatternInstanceStep(lId, pMulti);
                        if (FAILED(hrStep))
                            return hrStep;
                    }
                    return S_OK;
                });
            if (FAILED(hr))
                return hr;
        }
        for (const CMidiDoc::CSelectedAutomation& entry : automation)
        {
            CPattern* pPattern = nullptr;
            HRESULT hr = m_pDocument->GetContainerAutomation(entry.nContainerId, &pPattern, nullptr);
            if (FAILED(hr))
                return hr;
            hr = RunPatternSteps(pCommand, pbChanged, [&](CUndoMultiStep* pMulti) {
                return DeleteEventsAtOnce(pPattern, entry.eventIndexes, pMulti);
            });
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT CClipboard::CopyGrooveInstances(BOOL bCut)
{
    // Unlike CopyInstances, this shifts nothing: the cells keep their slots, and the spacing is
    // worked out when they are pasted, in ColumnOffset. An empty selection succeeds and leaves
    // nothing to paste.
    std::vector<CMidiDoc::CSelectedInstances> selected;
    HRESULT hr = m_pDocument->GetSelectedGrooveInstances(&selected);
    if (FAILED(hr))
        return hr;
    try
    {
        for (const CMidiDoc::CSelectedInstances& group : selected)
        {
            CTrack* pTrack = nullptr;
            if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
                return E_UNEXPECTED;
            auto [it, bInserted] = m_grooveInstances.emplace(group.nTrackId, std::vector<CPatternInstanceGroove>());
            if (!bInserted)
                return E_UNEXPECTED;
            for (LONG lId : group.instanceIds)
            {
                const CPatternInstanceGroove* pCell = pTrack->FindGrooveInstance(lId);
                if (!pCell)
                    return E_UNEXPECTED;
                // The copy keeps its groove column; a cell that played is pasted idle.
                CPatternInstanceGroove copy = CPatternInstanceGroove::CopyConstructNewId(*pCell);
                // Slot, loop mode and sync are set from the original after the reset, so the copy
                // has them whatever the reset does to those values.
                copy.ResetPlayState();
                copy.SetSlot(pCell->GetSlot());
                copy.SetLoopMode(pCell->GetLoopMode());
                copy.SetSync(pCell->GetSync());
                it->second.push_back(copy);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (!bCut || selected.empty())
        return S_OK;
    return RunCommand(m_pDocument, u"Cut Patterns From Vuvado Viroru", kArrangeHint, E_FAIL,
                      [&](CMvCommand* pCommand, bool* pbChanged) {
                          for (const CMidiDoc::CSelectedInstances& group : selected)
                          {
                              CTrack* pTrack = nullptr;
                              // The copying loop above has already found each of these tracks, so
                              // the result is not tested again.
                              m_pDocument->GetTrack(group.nTrackId, &pTrack);
                              HRESULT hrTrack = RunTrackSteps<CUndoGroovePaneEditMultiStep, CGroovePaneWriteLock>(
                                  pTrack, pCommand, pbChanged, [&](CUndoGroovePaneEditMultiStep* pMulti) {
                                      for (LONG lId : group.instanceIds)
                                      {
                                          HRESULT hrStep = pTrack->RemoveGrooveInstanceStep(lId, pMulti);
                                          if (FAILED(hrStep))
                                              return hrStep;
                                      }
                                      return S_OK;
                                  });
                              if (FAILED(hrTrack))
                                  return hrTrack;
                          }
                          return S_OK;
                      });
}

// Copy has to run first: it empties the clipboard and would otherwise release the new device copy.
// The device then makes its copy for the transport's plug-in buffer size, and HoldCopy stores it.
// hrWhenNoCopy is the answer for a null device or one that yields no copy: E_FAIL for audio
// effects, S_OK for MIDI effects and synths. bCut is only passed on to Copy; the device itself is
// not removed here.
HRESULT CClipboard::CopyDevice(BOOL bCut, IClipboardDevice* pDevice, ECopiedDevice eWhich, HRESULT hrWhenNoCopy)
{
    HRESULT hr = Copy(bCut);
    if (FAILED(hr))
        return hr;
    IClipboardDevice* pCopy = nullptr;
    if (!pDevice || FAILED(pDevice->CopyForClipboard(GetAudioTransport()->GetPluginBufferFrames(), &pCopy)) || !pCopy)
        return hrWhenNoCopy;
    return HoldCopy(eWhich, pCopy);
}

HRESULT CClipboard::CopyAudioEffect(BOOL bCut, IClipboardDevice* pEffect)
{
    return CopyDevice(bCut, pEffect, COPIED_AUDIO_EFFECT, E_FAIL);
}

HRESULT CClipboard::CopyMidiEffect(BOOL bCut, IClipboardDevice* pEffect)
{
    return CopyDevice(bCut, pEffect, COPIED_MIDI_EFFECT, S_OK);
}

HRESULT CClipboard::CopySynth(IClipboardDevice* pSynth)
{
    return CopyDevice(FALSE, pSynth, COPIED_SYNTH, S_OK);
}

// Goes by the current target kind, not by the content kind. In the pattern editor the start is 0,
// because CopyEvents shifts the events there, and the length is the buffer's end time, or 0 when
// it is empty. For other targets both values are 0 and the answer is S_FALSE. One of the pointers
// may be null, but not both.
HRESULT CClipboard::GetCopiedEventsRange(LONG* plStart, LONG* plLength)
{
    if (!plStart && !plLength)
        return E_INVALIDARG;
    LONG lStart = 0;
    LONG lLength = 0;
    HRESULT hr = S_FALSE;
    if (m_nTargetKind == KIND_PATTERN_EDITOR)
    {
        if (!m_pEventBuffer)
            return E_UNEXPECTED;
        lLength = m_pEventBuffer->GetEventCount() > 0 ? m_pEventBuffer->GetEndTime(FALSE) : 0;
        hr = S_OK;
    }
    if (plStart)
        *plStart = lStart;
    if (plLength)
        *plLength = lLength;
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Pasting

int CClipboard::OnEditPaste()
{
    // The answer is 1 when the paste is not possible and 0 once it was attempted; a failure of the
    // paste itself is not passed on.
    if (!CanPaste())
        return 1;
    switch (m_nTargetKind)
    {
    case KIND_PATTERN_EDITOR:
        // Pasting into the editor is left to the owner; without one nothing happens and the answer
        // is still 0.
        if (m_pOwner)
            m_pOwner->Paste();
        break;
    case KIND_ARRANGE_TRACKS:
    case KIND_ARRANGE_BUSES:
        Paste(GetAudioTransport()->GetPlayPosition(FALSE));
        break;
    case KIND_GROOVE_MATRIX:
        // From the matrix's current groove (groove 0 in a program without the matrix).
        PasteIntoGrooveMatrix(g_pGroovePane ? g_pGroovePane->GetCurrentGroove() : 0);
        break;
    default:
        return 1;
    }
    return 0;
}

HRESULT CClipboard::Paste(LONG lTime)
{
    // Goes by what the content allows and not by m_nTargetKind. No content kind is listed in
    // m_matrix for both tracks and buses, so testing tracks first takes nothing away from the
    // buses. S_FALSE means that the content fits neither or that there is no document.
    const BOOL bTracks = CanPasteTo(KIND_ARRANGE_TRACKS);
    if (!(bTracks || CanPasteTo(KIND_ARRANGE_BUSES)) || !m_pDocument)
        return S_FALSE;
    const int nTarget = bTracks ? KIND_ARRANGE_TRACKS : KIND_ARRANGE_BUSES;
    switch (m_nContentKind)
    {
    case KIND_PATTERN_LIST:
        return PastePatterns(lTime);
    case KIND_ARRANGE_TRACKS:
    case KIND_ARRANGE_BUSES:
        return PasteInstances(lTime, nTarget);
    case KIND_GROOVE_MATRIX:
        return PasteGrooveInstances(lTime, nTarget);
    default:
        return S_OK;
    }
}

HRESULT CClipboard::PasteIntoGrooveMatrix(LONG lColumn)
{
    // lColumn is the first groove column to fill, counted from 0. Only groove cells and arrange
    // tracks are listed in m_matrix for this target, which is why two cases are enough.
    if (!CanPasteTo(KIND_GROOVE_MATRIX) || !m_pDocument)
        return S_FALSE;
    if (m_nContentKind == KIND_GROOVE_MATRIX)
        return PasteGrooveInstances(lColumn, KIND_GROOVE_MATRIX);
    if (m_nContentKind == KIND_ARRANGE_TRACKS)
        return PasteInstances(lColumn, KIND_GROOVE_MATRIX);
    return S_OK;
}

// Creates one instance per copied pattern, all on one track and all moved to the same time, so
// several patterns start together. Patterns deleted since the copy are skipped; if none is left,
// the changed flag stays false and RunCommand cancels the command.
HRESULT CClipboard::PastePatterns(LONG lTime)
{
    return RunCommand(m_pDocument, u"Paste into Arrangement", kArrangeHint, S_FALSE,
                      [&](CMvCommand* pCommand, bool* pbChanged) {
                          CTrack* pTrack = nullptr;
                          // Finds a candidate: the active track, else the first track, else null.
                          // GetEditableTrack is then called with the candidate in pTrack, and the
                          // track it leaves there is the one used.
                          if (FAILED(m_pDocument->GetTrack(m_pDocument->GetActiveContainerId(), &pTrack)))
                              pTrack = nullptr;
                          if (!pTrack && FAILED(m_pDocument->GetTrackByIndex(0, &pTrack)))
                              pTrack = nullptr;
                          HRESULT hr = m_pDocument->GetEditableTrack(&pTrack);
                          if (FAILED(hr))
                              return hr;
                          for (short nId : m_patternIds)
                          {
                              CPattern* pPattern = nullptr;
                              if (FAILED(m_pDocument->GetPattern(nId, &pPattern)) || !pPattern)
                                  continue;
                              CPatternInstance instance(pPattern);
                              // At a time of 0 or below the new instance stays where its
                              // constructor placed it.
                              if (lTime > 0)
                              {
                                  hr = instance.MoveTo(lTime);
                                  if (FAILED(hr))
                                      return hr;
                              }
                              // This step goes straight into the command without a compound step,
                              // so the changed flag has to be raised by hand afterwards.
                              hr = pTrack->AddPatternInstance(instance, FALSE, pCommand);
                              if (FAILED(hr))
                                  return hr;
                              *pbChanged = true;
                          }
                          return S_OK;
                      });
}

// Content from a single track goes to the active track, content from several tracks to the tracks
// it came from. Copied from track 3 with track 5 active, it goes to 5 when it is alone, and to 3
// when another track was copied along. If the wanted track is gone, the first one becomes the
// candidate. GetEditableTrack has the last word, and ending without a track gives E_FAIL.
HRESULT CClipboard::SelectPasteTrack(short nTrackId, BOOL bSingle, CTrack** ppTrack)
{
    CTrack* pTrack = nullptr;
    const short nWanted = bSingle && m_pDocument->IsContainerId(m_pDocument->GetActiveContainerId()) &&
                                  SUCCEEDED(m_pDocument->GetTrack(m_pDocument->GetActiveContainerId(), &pTrack))
                              ? m_pDocument->GetActiveContainerId()
                              : nTrackId;
    // The lookup above only tested that the active container is a track, so its result is dropped
    // before the real lookup.
    pTrack = nullptr;
    if (FAILED(m_pDocument->GetTrack(nWanted, &pTrack)) || !pTrack)
    {
        pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrackByIndex(0, &pTrack)))
            pTrack = nullptr;
    }
    HRESULT hr = m_pDocument->GetEditableTrack(&pTrack);
    *ppTrack = pTrack;
    return FAILED(hr) || !pTrack ? E_FAIL : S_OK;
}

HRESULT CClipboard::PasteInstances(LONG lTimeOrColumn, int nTarget)
{
    LPCWSTR pszLabel = nTarget == KIND_GROOVE_MATRIX    ? u"Paste Into Vuvado Viroru"
                       : nTarget == KIND_ARRANGE_TRACKS ? u"Paste into Arrangement"
                                                        : u"";
    // TRUE asks for the automation as well, which is only ever copied together with arrangement
    // content; groove cells pass FALSE.
    return PasteCopies(m_instances, pszLabel, lTimeOrColumn, nTarget, TRUE);
}

HRESULT CClipboard::PasteGrooveInstances(LONG lTimeOrColumn, int nTarget)
{
    LPCWSTR pszLabel = nTarget == KIND_GROOVE_MATRIX ? u"Paste Into Vuvado Viroru" : u"Paste into Arrangement";
    return PasteCopies(m_grooveInstances, pszLabel, lTimeOrColumn, nTarget, FALSE);
}

namespace
{
    // Where a copy goes: instances fill consecutive groove columns from the given one; groove
    // cells keep their spacing from the leftmost of their track. On the timeline, instances keep
    // their offsets from the earliest; a cell's range is unbounded while it is idle, so it starts
    // at the paste time itself.
    LONG ColumnOffset(const CPatternInstance&, size_t nIndex, LONG) { return static_cast<LONG>(nIndex); }
    // Slots 3 and 5 with a leftmost slot of 3 give 0 and 2, so pasting at column 10 fills columns
    // 10 and 12.
    LONG ColumnOffset(const CPatternInstanceGroove& copy, size_t, LONG lFirst) { return copy.GetSlot() - lFirst; }
    LONG TimelineOffset(const CPatternInstance& copy) { return copy.GetStart(); }
    LONG TimelineOffset(const CPatternInstanceGroove& copy)
    {
        // kUnbounded is a marker and not a position, so it must not be added to the paste time.
        return copy.GetStart() == CPatternInstanceBase::kUnbounded ? 0 : copy.GetStart();
    }
    // A new timeline instance of the copy (a cell's placement with its pattern's length).
    CPatternInstance TimelineCopy(const CPatternInstance& copy) { return CPatternInstance::CopyConstructNewId(copy); }
    CPatternInstance TimelineCopy(const CPatternInstanceGroove& copy)
    {
        return CPatternInstance::ConstructFromBase(copy);
    }
    LONG FirstColumn(const std::vector<CPatternInstance>&) { return 0; }
    LONG FirstColumn(const std::vector<CPatternInstanceGroove>& copies)
    {
        LONG lFirst = 0;
        // The first slot seeds the minimum, as the initial 0 would win over slots 3 and 5. Without
        // copies the answer is 0.
        for (size_t i = 0; i < copies.size(); ++i)
            lFirst = i == 0 ? copies[i].GetSlot() : std::min(lFirst, copies[i].GetSlot());
        return lFirst;
    }
}

// Serves both kinds of copies; the overloads above choose offset and conversion by TCopy.
// lTimeOrColumn is a groove column when nTarget is KIND_GROOVE_MATRIX and a time otherwise. The
// copies of each source track form one compound step on the track that SelectPasteTrack finds, and
// all steps share one command, so a failure on any track cancels the whole paste.
template <typename TCopy>
HRESULT CClipboard::PasteCopies(const std::map<short, std::vector<TCopy>>& copiesByTrack, LPCWSTR pszLabel,
                                LONG lTimeOrColumn, int nTarget, BOOL bAutomation)
{
    return RunCommand(m_pDocument, pszLabel, kArrangeHint, E_FAIL, [&](CMvCommand* pCommand, bool* pbChanged) {
        const BOOL bSingle = copiesByTrack.size() == 1;
        for (const auto& entry : copiesByTrack)
        {
            const std::vector<TCopy>& copies = entry.second;
            CTrack* pTrack = nullptr;
            HRESULT hr = SelectPasteTrack(entry.first, bSingle, &pTrack);
            if (FAILED(hr))
                return hr;
            if (nTarget == KIND_GROOVE_MATRIX)
            {
                // Into the groove columns below the groove count; a cell that already holds the
                // same pattern stays as it is, any other is replaced.
                const LONG lCount = GrooveCount();
                // Taken per source track: cells whose leftmost slots are 3 on one track and 7 on
                // another both begin in the given column.
                const LONG lFirst = FirstColumn(copies);
                hr = RunTrackSteps<CUndoGroovePaneEditMultiStep, CGroovePaneWriteLock>(
                    pTrack, pCommand, pbChanged, [&](CUndoGroovePaneEditMultiStep* pMulti) {
                        for (size_t i = 0; i < copies.size(); ++i)
                        {
                            const LONG lSlot = lTimeOrColumn + ColumnOffset(copies[i], i, lFirst);
                            // Copies outside the matrix are left out without an error. With 64
                            // grooves, two instances pasted at column 63 fill that column, and the
                            // second, meant for 64, is dropped.
                            if (lSlot < 0 || lSlot >= lCount)
                                continue;
                            const CPatternInstanceGroove* pHeld = pTrack->GetGrooveInstanceInSlot(lSlot);
                            if (pHeld && pHeld->GetPatternId() == copies[i].GetPatternId())
                                continue;
                            CPatternInstanceGroove cell(copies[i], TRUE);
                            cell.SetSlot(lSlot);
                            cell.SetSelected(TRUE);
                            HRESULT hrStep = pTrack->InsertGrooveInstanceStep(cell, pMulti);
                            if (FAILED(hrStep))
                                return hrStep;
                        }
                        return S_OK;
                    });
            }
            else
            {
                hr = RunTrackSteps<CUndoTrackEditMultiStep, CTimelineWriteLock>(
                    pTrack, pCommand, pbChanged, [&](CUndoTrackEditMultiStep* pMulti) {
                        for (const TCopy& copy : copies)
                        {
                            CPatternInstance instance = TimelineCopy(copy);
                            // An instance stored at 960 and pasted at 1920 starts at 2880.
                            HRESULT hrStep = instance.MoveTo(lTimeOrColumn + TimelineOffset(copy));
                            if (FAILED(hrStep))
                                return hrStep;
                            instance.SetSelected(TRUE);
                            hrStep = pTrack->InsertPatternInstanceStep(instance, pMulti);
                            if (FAILED(hrStep))
                                return hrStep;
                        }
                        return S_OK;
                    });
            }
            if (FAILED(hr))
                return hr;
        }
        if (!bAutomation)
            return S_OK;
        // For the groove matrix lTimeOrColumn is a column and no time, so the automation keeps its
        // stored times there.
        return PasteAutomation(nTarget == KIND_GROOVE_MATRIX ? 0 : lTimeOrColumn, pCommand, pbChanged);
    });
}

// Adds the copied events to the automation that is already there. Automation from one container
// goes to the active container, from several to the containers it came from. A missing target,
// also an active container of -1, is passed over, so the rest is still pasted.
HRESULT CClipboard::PasteAutomation(LONG lTime, CMvCommand* pCommand, bool* pbChanged)
{
    const bool bOne = m_automation.size() == 1;
    for (const auto& entry : m_automation)
    {
        const short nContainerId = entry.first;
        CPattern* pCopy = entry.second;
        const short nTargetId = bOne ? m_pDocument->GetActiveContainerId() : nContainerId;
        CPattern* pTarget = nullptr;
        if (nTargetId == -1 || FAILED(m_pDocument->GetContainerAutomation(nTargetId, &pTarget, nullptr)) || !pTarget)
            continue;
        HRESULT hr = RunPatternSteps(pCommand, pbChanged, [&](CUndoMultiStep* pMulti) {
            std::vector<CNivoEvent> pasted;
            pasted.reserve(pCopy->size());
            for (const CNivoEvent& source : *pCopy)
            {
                CNivoEvent e(source);
                // Events stored at 0 and 240 and pasted at 1920 land at 1920 and 2160.
                e.SetTime(source.GetTime() + lTime);
                pasted.push_back(e);
            }
            // The empty index list means that no existing event is removed.
            return pTarget->ReplaceEvents({}, pasted, FALSE, TRUE, pMulti);
        });
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Relies on the event buffer directly and does not ask CanPasteTo. The events and the owner's own
// steps go into the same command, so they are undone together, and a failure of either cancels
// both.
HRESULT CClipboard::PasteEventsToActivePattern(LONG lTime)
{
    if (!m_pDocument || !m_pEventBuffer)
        return E_UNEXPECTED;
    CPattern* pActive = nullptr;
    if (m_pDocument->GetActivePattern(&pActive) != S_OK || !pActive)
        return E_UNEXPECTED;
    // A negative time is raised to 0, since the buffer's earliest event is stored at 0 and would
    // otherwise land before the start of the pattern.
    const LONG lAt = std::max<LONG>(lTime, 0);
    return RunCommand(m_pDocument, u"Paste into Pattern", kPasteEventsHint, E_FAIL,
                      [&](CMvCommand* pCommand, bool* pbChanged) {
                          HRESULT hr = RunPatternSteps(pCommand, pbChanged, [&](CUndoMultiStep* pMulti) {
                              // The whole buffer goes in as one change of the pattern.
                              std::vector<CNivoEvent> pasted;
                              pasted.reserve(m_pEventBuffer->size());
                              for (const CNivoEvent& source : *m_pEventBuffer)
                              {
                                  CNivoEvent e(source);
                                  e.SetTime(source.GetTime() + lAt);
                                  e.SetSelected(TRUE);
                                  pasted.push_back(e);
                              }
                              return pActive->ReplaceEvents({}, pasted, pActive->GetType() == PATTERN_STEP, TRUE, pMulti);
                          });
                          if (FAILED(hr))
                              return hr;
                          if (m_pOwner)
                          {
                              // Runs after the events are in the pattern, so the owner's steps can
                              // build on them.
                              hr = m_pOwner->AddPasteSteps(pCommand);
                              if (FAILED(hr))
                                  return hr;
                          }
                          return S_OK;
                      });
}
