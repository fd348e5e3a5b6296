/*
 * Runs an event-changing command over patterns as one document command. Each Run method first
 * settles its scope, then calls AskAndOpen, then passes the result of the Apply calls to Finish,
 * which closes the command. Apply implementations reach the pattern through ExtractEvents, which
 * splits its events, and PutBack or RecordNewEvents, which record the new list as a step. Those
 * steps go into m_pCommand, so they need a command opened by the current run.
 */
#include "CProcessCommand.h"

#include "CCommandHistory.h"
#include "CoreShellHooks.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CProcessGrooveQuantize.h"
#include "CProcessLength.h"
#include "CProcessQuantize.h"
#include "CProcessRetrograde.h"
#include "CProcessScaleVelocity.h"
#include "CProcessSlide.h"
#include "CProcessTranspose.h"
#include "CTrack.h"
#include "CUndoReplacePatternEventsStep.h"
#include "IPatternEditorView.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <algorithm>
#include <new>
#include <set>

// This list and the switch in Create name the same ids; an id added to only one of them would be
// either recognised but not created, or created but not recognised.
BOOL CProcessCommand::IsMenuCommand(UINT nId)
{
    for (UINT nCommand : {kRetrograde, kQuantize, kTranspose, kGrooveQuantize, kLength, kSlide, kScaleVelocity})
        if (nId == nCommand)
            return TRUE;
    return FALSE;
}

std::unique_ptr<CProcessCommand> CProcessCommand::Create(UINT nId, CMidiDoc* pDocument, CDocument* pMfcDocument)
{
    switch (nId)
    {
    case kRetrograde: return std::make_unique<CProcessRetrograde>(pDocument, pMfcDocument);
    case kQuantize: return std::make_unique<CProcessQuantize>(pDocument, pMfcDocument);
    case kTranspose: return std::make_unique<CProcessTranspose>(pDocument, pMfcDocument);
    case kGrooveQuantize: return std::make_unique<CProcessGrooveQuantize>(pDocument, pMfcDocument);
    case kLength: return std::make_unique<CProcessLength>(pDocument, pMfcDocument);
    case kSlide: return std::make_unique<CProcessSlide>(pDocument, pMfcDocument);
    case kScaleVelocity: return std::make_unique<CProcessScaleVelocity>(pDocument, pMfcDocument);
    default: return nullptr;
    }
}

CProcessCommand::CProcessCommand(CMidiDoc* pDocument, UINT nNameId, CDocument* pMfcDocument)
    : m_pDocument(pDocument), m_strName(LoadResString(nNameId)), m_pMfcDocument(pMfcDocument)
{
}

// Finish clears the pointer, so a command is still here only when a run ended without reaching
// Finish, for example through an exception. It is then cancelled.
CProcessCommand::~CProcessCommand()
{
    if (m_pCommand)
        m_pCommand->CancelAndDelete();
}

HRESULT CProcessCommand::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    UNREFERENCED_PARAMETER(pPattern);
    UNREFERENCED_PARAMETER(bAllEvents);
    return S_OK;
}

HRESULT CProcessCommand::Open()
{
    HRESULT hr = CMvCommand::Open(&m_pCommand, m_pDocument, m_strName, kHint);
    // Success without a command counts as out of memory, so a successful Open guarantees a
    // non-null m_pCommand.
    if (SUCCEEDED(hr) && !m_pCommand)
        hr = E_OUTOFMEMORY;
    return hr;
}

HRESULT CProcessCommand::Finish(HRESULT hr)
{
    CMvCommand* pCommand = m_pCommand;
    // Cleared before the command is closed, so the destructor cannot cancel a command that
    // FinishOwn has already taken.
    m_pCommand = nullptr;
    return CMvCommand::FinishOwn(pCommand, hr);
}

void CProcessCommand::RefreshViews()
{
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (hooks.pfnUpdateAllViews)
        hooks.pfnUpdateAllViews(m_pMfcDocument ? m_pMfcDocument : GetCommandHistory()->GetDocument(), kHint);
}

// The pattern is fetched before anything is asked or opened, so a missing editor or pattern
// returns without a command to close.
HRESULT CProcessCommand::RunOnEditorPattern(IPatternEditorView* pEditor)
{
    CPattern* pPattern = nullptr;
    if (!pEditor || FAILED(pEditor->GetPattern(&pPattern)) || !pPattern)
        return E_FAIL;
    HRESULT hr = AskAndOpen();
    if (hr != S_OK)
        return hr;
    return Finish(Apply(pPattern, FALSE));
}

HRESULT CProcessCommand::AskAndOpen()
{
    const int nAnswer = AskParameters();
    // The answer is returned unchanged as the run's result. A positive one, such as 1, passes
    // SUCCEEDED, which is why callers compare with S_OK and do not test FAILED.
    if (nAnswer != 0)
        return nAnswer;
    HRESULT hr = Open();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CProcessCommand::RunOnSelection()
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    std::vector<CMidiDoc::CSelectedInstances> instances;
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    HRESULT hr = m_pDocument->GetSelectedPatternInstances(&instances);
    if (SUCCEEDED(hr))
        hr = m_pDocument->GetSelectedTrackAutomation(&automation);
    if (FAILED(hr))
        return hr;
    // An empty selection ends the run before the parameters are asked for, and answers 0, the same
    // value as S_OK.
    if (instances.empty() && automation.empty())
        return 0;
    hr = AskAndOpen();
    if (hr != S_OK)
        return hr;
    std::set<short> done;
    for (const CMidiDoc::CSelectedInstances& group : instances)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack)
            return Finish(E_FAIL);
        for (LONG lId : group.instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            CPattern* pPattern = pInstance ? pInstance->GetPattern() : nullptr;
            if (!pPattern)
                continue;
            // Each pattern once per run, however many instances play it.
            try
            {
                // insert reports false for an id already in the set. Without this, two selected
                // instances of pattern 7 would have it changed twice, so a transpose by 2 would
                // move its notes by 4.
                if (!done.insert(pPattern->GetId()).second)
                    continue;
            }
            catch (...)
            {
                return Finish(E_OUTOFMEMORY);
            }
            hr = Apply(pPattern, TRUE);
            if (FAILED(hr))
                return Finish(hr);
        }
    }
    // Automation is changed under the same command as the instances' patterns, so a failure here
    // goes to Finish for the whole run.
    return Finish(ApplyToAutomation(automation));
}

HRESULT CProcessCommand::RunOnBusAutomation()
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    std::vector<CMidiDoc::CSelectedAutomation> automation;
    HRESULT hr = m_pDocument->GetSelectedBusAutomation(&automation);
    if (FAILED(hr))
        return hr;
    if (automation.empty())
        return 0;
    hr = AskAndOpen();
    if (hr != S_OK)
        return hr;
    return Finish(ApplyToAutomation(automation));
}

HRESULT CProcessCommand::ApplyToAutomation(const std::vector<CMidiDoc::CSelectedAutomation>& automation)
{
    for (const CMidiDoc::CSelectedAutomation& entry : automation)
    {
        CPattern* pAutomation = nullptr;
        // The cast makes the constant -1 as a short. Compared with plain 0xFFFF, the promoted id
        // would be -1 against 65535 and never match.
        if (entry.nContainerId == static_cast<short>(0xFFFF) ||
            FAILED(m_pDocument->GetContainerAutomation(entry.nContainerId, &pAutomation, nullptr)) || !pAutomation)
            return E_FAIL;
        HRESULT hr = Apply(pAutomation, FALSE);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void CProcessCommand::ExtractEvents(CPattern* pPattern, BOOL bAllEvents, std::vector<CNivoEvent>* pTaken,
                                    std::vector<CNivoEvent>* pKept, LONG* plStart, LONG* plEnd)
{
    // These starting values are also the answer when no event is taken: start 0x7FFFFFFF and end
    // 0, so the start lies after the end. Code using the range must allow for that.
    LONG lStart = 0x7FFFFFFF;
    LONG lEnd = 0;
    for (const CNivoEvent& e : *pPattern)
    {
        if (!bAllEvents && !e.IsSelected())
        {
            if (pKept)
                pKept->push_back(e);
            continue;
        }
        lStart = std::min(lStart, e.GetTime());
        // A note at 960 lasting 240 ends at 1200, while other events end at their own time. The
        // sum is made in 64 bits and capped at 0x7FFFFFFF below, so a very long note cannot wrap
        // to a negative end.
        const long long end = e.IsNote() ? static_cast<long long>(e.GetTime()) + e.note.dwDuration : e.GetTime();
        lEnd = std::max<LONG>(lEnd, static_cast<LONG>(std::min<long long>(end, 0x7FFFFFFF)));
        if (pTaken)
            pTaken->push_back(e);
    }
    if (plStart)
        *plStart = lStart;
    if (plEnd)
        *plEnd = lEnd;
}

HRESULT CProcessCommand::RecordNewEvents(CPattern* pPattern, std::vector<CNivoEvent>&& events)
{
    try
    {
        // The step is allocated without throwing, and a failure reported by Record arrives as a
        // thrown long, which is turned into the returned HRESULT so that the run can pass it to
        // Finish.
        UndoRecord::Record(static_cast<CCommand*>(m_pCommand),
                           new (std::nothrow) CUndoReplacePatternEventsStep(pPattern, std::move(events)));
    }
    catch (long hr)
    {
        // The command was cancelled with the step; the run ends and deletes it.
        return static_cast<HRESULT>(hr);
    }
    return S_OK;
}

HRESULT CProcessCommand::PutBack(CPattern* pPattern, std::vector<CNivoEvent>& kept, std::vector<CNivoEvent>& changed)
{
    std::vector<CNivoEvent> events;
    try
    {
        // The changed events in order (the sort's strict order refines the pattern's), each then
        // placed after the kept events that do not sort after it.
        std::stable_sort(changed.begin(), changed.end(), CompareNivoEventsStrict);
        events.reserve(kept.size() + changed.size());
        size_t i = 0;
        for (CNivoEvent& e : changed)
        {
            // One pass merges both lists, which requires kept to be in pattern order already, as
            // ExtractEvents leaves it. If time alone decided the order, kept events at 0, 480 and
            // 960 with a changed one at 480 would give 0, 480 kept, 480 changed, 960. Both input
            // lists are moved from, so their contents must not be used afterwards.
            while (i < kept.size() && !CompareNivoEvents(e, kept[i]))
                events.push_back(std::move(kept[i++]));
            events.push_back(std::move(e));
        }
        // Kept events that sort after the last changed one, or all of them when nothing was
        // changed, are still waiting here and would otherwise be lost from the new list.
        while (i < kept.size())
            events.push_back(std::move(kept[i++]));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return RecordNewEvents(pPattern, std::move(events));
}
