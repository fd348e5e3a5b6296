/*
 * Merges clips of a track into one, separately for event-based and audio patterns. ApplyToTrack
 * copies the selected instances into two groups; each group of two or more gets its common span, a
 * new pattern with its content, and a ReplaceGroup call that removes the old instances and inserts
 * one for the new pattern. MIDI content is rendered as events, audio content through a render to a
 * wave file. The timeline changes go into the caller's step, so a failure halfway is left for the
 * caller to cancel.
 */
#include "CSelectionMerge.h"

#include "AudioEventHooks.h"
#include "CMidiDoc.h"
#include "CMultiStepCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CUndoTrackEditMultiStep.h"
#include "CombineAudioExport.h"
#include "IAudioTransport.h"
#include "ResStrings.h"

#include <algorithm>

namespace
{
    bool IsMidiGroup(LONG lType)
    {
        return lType == PATTERN_MIDI || lType == PATTERN_STEP;
    }

    bool IsAudioGroup(LONG lType)
    {
        return lType == PATTERN_GROOVE || lType == PATTERN_AUDIO;
    }
}

// The groups hold copies, so they stay usable while ReplaceGroup removes the originals. Types
// outside both groups are dropped here and stay on the track untouched.
HRESULT CSelectionMerge::Group(CTrack* pTrack, const std::vector<LONG>& instanceIds, std::vector<CPatternInstance>* pMidi,
                               std::vector<CPatternInstance>* pAudio)
{
    try
    {
        for (LONG lId : instanceIds)
        {
            CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
            if (!pInstance)
                continue;
            const LONG lType = pInstance->GetPatternType();
            if (IsMidiGroup(lType))
                pMidi->push_back(*pInstance);
            else if (IsAudioGroup(lType))
                pAudio->push_back(*pInstance);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSelectionMerge::Span(const std::vector<CPatternInstance>& group, LONG* plStart, LONG* plEnd)
{
    if (group.empty())
        return E_INVALIDARG;
    // The extremes are sentinels that the first clip replaces; clips at 480 to 960 and 1920 to
    // 2400 give 480 and 2400, the gap included.
    LONG lStart = 0x7FFFFFFF;
    LONG lEnd = -0x7FFFFFFF;
    for (const CPatternInstance& instance : group)
    {
        lStart = std::min(lStart, instance.GetStart());
        lEnd = std::max(lEnd, instance.GetEnd());
    }
    if (lEnd < lStart)
        return E_UNEXPECTED;
    *plStart = lStart;
    *plEnd = lEnd;
    return S_OK;
}

BOOL CSelectionMerge::CanRun()
{
    // One MIDI clip and one audio clip make no pair: a group needs two of its own kind. A failed
    // grouping answers -1, which makes CanRun return FALSE.
    return AnySelectedTrack([&](CTrack* pTrack, const std::vector<LONG>& ids) {
        std::vector<CPatternInstance> midi;
        std::vector<CPatternInstance> audio;
        if (FAILED(Group(pTrack, ids, &midi, &audio)))
            return -1;
        return (midi.size() >= 2 || audio.size() >= 2) ? 1 : 0;
    });
}

HRESULT CSelectionMerge::ApplyToTrack(CTrack* pTrack, const std::vector<LONG>& instanceIds,
                                      CUndoTrackEditMultiStep* pMultiStep)
{
    std::vector<CPatternInstance> midi;
    std::vector<CPatternInstance> audio;
    // Both groups are filled before either is combined, so the MIDI replacement cannot disturb the
    // audio list.
    HRESULT hr = Group(pTrack, instanceIds, &midi, &audio);
    if (FAILED(hr))
        return hr;
    const HRESULT hrMidi = CombineMidi(pTrack, midi, pMultiStep);
    if (FAILED(hrMidi))
        return hrMidi;
    const HRESULT hrAudio = CombineAudio(pTrack, audio, pMultiStep);
    if (FAILED(hrAudio))
        return hrAudio;
    // The result is 1 only when neither group changed, since Run throws the step away on 1.
    return (hrMidi == 1 && hrAudio == 1) ? 1 : 0;
}

HRESULT CSelectionMerge::ReplaceGroup(CTrack* pTrack, const std::vector<CPatternInstance>& group, CPattern* pPattern,
                                      LONG lStart, LONG lEnd, BOOL bMoveOnly, CUndoTrackEditMultiStep* pMultiStep)
{
    // Removal goes by ID, so the copies in the group must carry the IDs of the originals.
    for (const CPatternInstance& instance : group)
    {
        HRESULT hr = pTrack->RemovePatternInstanceStep(static_cast<LONG>(instance.GetInstanceId()), pMultiStep);
        if (FAILED(hr))
            return hr;
    }
    CPatternInstance combined(pPattern);
    HRESULT hr;
    // MIDI gets the exact span; audio is only moved, because its length comes from the rendered
    // pattern.
    if (bMoveOnly)
        hr = combined.MoveTo(lStart);
    else
    {
        hr = combined.SetEnd(lEnd);
        if (SUCCEEDED(hr))
            hr = combined.SetStart(lStart);
    }
    if (FAILED(hr))
        return hr;
    // The insert comes first, because the activation refers to the new instance by its ID.
    hr = pTrack->InsertPatternInstanceStep(combined, pMultiStep);
    if (SUCCEEDED(hr))
        hr = m_pDocument->SetActivePatternInstanceInMultiStep(static_cast<LONG>(combined.GetInstanceId()), pMultiStep);
    return hr;
}

HRESULT CSelectionMerge::CombineMidi(CTrack* pTrack, const std::vector<CPatternInstance>& group,
                                     CUndoTrackEditMultiStep* pMultiStep)
{
    if (group.size() < 2)
        return 1;
    LONG lStart = 0;
    LONG lEnd = 0;
    HRESULT hr = Span(group, &lStart, &lEnd);
    if (FAILED(hr))
        return hr;
    // Every instance's events of [start, end), rendered from a copy with its cursor reset.
    std::vector<CNivoEvent> events;
    try
    {
        for (const CPatternInstance& source : group)
        {
            CPatternInstance copy(source);
            copy.ResetRenderCursor();
            hr = copy.RenderEvents(lStart, lEnd, events, m_pDocument->GetSwing());
            if (FAILED(hr))
                return hr;
            // The placement event is appended without regard to order; the sort below puts it in
            // its place.
            if (copy.HasTriggerKey())
                events.push_back(copy.GetPlacementEvent(TRUE));
        }
        // In the events' order (a strict weak order, as sorting needs), from the span's start.
        std::sort(events.begin(), events.end(), CompareNivoEventsStrict);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // Times become relative to the new pattern: with lStart = 480 an event at 720 moves to 240,
    // and the instance placed at 480 plays it at 720 again.
    for (CNivoEvent& e : events)
        e.SetTime(e.GetTime() - lStart);
    // The new pattern, active, as long as the span, with every event.
    CMultiStepCommand target(pMultiStep);
    CPattern* pPattern = nullptr;
    hr = m_pDocument->CreatePatternInCommand(CPattern::GetNextFreeId(), target.Target(), &pPattern, PATTERN_MIDI);
    if (FAILED(hr))
        return hr;
    hr = m_pDocument->SetActivePatternInMultiStep(pPattern->GetId(), pMultiStep);
    if (SUCCEEDED(hr))
    {
        // Span accepts a start equal to the end, so the length is held at 1 or more.
        const LONG lDuration = std::max<LONG>(1, lEnd - lStart);
        hr = m_pDocument->SetPatternAttributes(pPattern->GetId(), nullptr, &lDuration, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, target.Target());
    }
    // hr guards the loop as well, so no event is inserted when the activation or the attributes
    // failed, and the first failed insert ends it.
    for (size_t i = 0; SUCCEEDED(hr) && i < events.size(); ++i)
        hr = pPattern->InsertEvent(events[i], TRUE, pMultiStep, FALSE, nullptr);
    if (FAILED(hr))
        return hr;
    // The group gives way to one instance of the new pattern.
    hr = ReplaceGroup(pTrack, group, pPattern, lStart, lEnd, FALSE, pMultiStep);
    // A positive success code such as S_FALSE equals 1, which would read as nothing to do and make
    // Run cancel the finished step, so success becomes 0.
    return FAILED(hr) ? hr : 0;
}

HRESULT CSelectionMerge::CombineAudio(CTrack* pTrack, const std::vector<CPatternInstance>& group,
                                      CUndoTrackEditMultiStep* pMultiStep)
{
    if (group.size() < 2)
        return 1;
    if (!m_pDocument)
        return E_FAIL;
    LONG lStart = 0;
    LONG lEnd = 0;
    HRESULT hr = Span(group, &lStart, &lEnd);
    if (FAILED(hr))
        return hr;
    // The timeline alone plays while the track renders.
    const LONG lPlaySource = pTrack->GetPlaySource();
    // From here to the call that restores the play source there must be no early return, so
    // failures are carried in hr instead.
    pTrack->SetPlaySource(0);
    // Mono only when every clip is mono.
    int nChannels = 1;
    for (const CPatternInstance& instance : group)
    {
        // (An audio pattern without audio has no data, so counts as stereo.)
        CPattern* pPattern = instance.GetPattern();
        bool bMono = false;
        if (pPattern && pPattern->GetType() == PATTERN_GROOVE)
            bMono = pPattern->GetGrooveChannels() == 1;
        else if (pPattern && pPattern->GetType() == PATTERN_AUDIO && pPattern->HasAudioEvent())
            bMono = GetAudioEventHooks().pfnGetChannelCount(pPattern->GetAudioEvent()) == 1;
        // One clip that is not known to be mono is enough: a mono groove beside a stereo file
        // renders with 2 channels.
        if (!bMono)
            nChannels = 2;
    }
    // The render into a new wave file of the project.
    CombineAudioRender render{};
    render.pDocument = m_pDocument;
    render.pTrack = pTrack;
    render.lStart = lStart;
    render.lEnd = lEnd;
    render.nSampleRate = GetAudioTransport()->GetSampleRate();
    render.nBitDepth = m_pDocument->GetProjectBitDepth();
    render.nChannels = nChannels;
    render.strCaption.Format(LoadResString(16992), m_pDocument->IndexOfTrack(pTrack->GetId()) + 1,
                             static_cast<LPCWSTR>(pTrack->GetName()));
    CString name;
    name.Format(LoadResString(16991), static_cast<LPCWSTR>(pTrack->GetName()), static_cast<int>(pTrack->GetId()));
    hr = m_pDocument->MakeUniqueAudioFileName(&render.strPath, name, 0, nullptr, nullptr, 1, FALSE);
    // The other tracks' instruments are off for the render, and back on after it.
    const CombineAudioExport& exporter = GetCombineAudioExport();
    if (SUCCEEDED(hr))
    {
        CTrack* pSpare = pTrack->GetRootTrack() ? pTrack->GetRootTrack() : pTrack;
        void* pState = nullptr;
        hr = exporter.pfnBypassTracks(m_pDocument, pSpare, &pState);
        if (SUCCEEDED(hr))
            hr = exporter.pfnRender(render);
        // This runs even when bypassing or rendering failed. Its own error counts only if nothing
        // failed before, so the first error is the one reported.
        const HRESULT hrUnbypass = exporter.pfnUnbypassTracks(m_pDocument, pState);
        if (SUCCEEDED(hr) && FAILED(hrUnbypass))
            hr = hrUnbypass;
    }
    // The play source as it was, also after a failure.
    pTrack->SetPlaySource(lPlaySource);
    if (FAILED(hr))
        return hr;
    // The new audio pattern from the file, as long as the render, in place of the group.
    CMultiStepCommand target(pMultiStep);
    CPattern* pPattern = nullptr;
    hr = m_pDocument->CreatePatternInCommand(CPattern::GetNextFreeId(), target.Target(), &pPattern, PATTERN_AUDIO);
    if (FAILED(hr))
        return hr;
    hr = pPattern->LoadAudioFile(render.strPath);
    if (FAILED(hr))
        return hr;
    LONGLONG llStart = 0;
    LONGLONG llEnd = 0;
    IAudioTransport* pTransport = GetAudioTransport();
    pTransport->TickToSample(lStart, &llStart);
    pTransport->TickToSample(lEnd, &llEnd);
    LONG lTicks = 0;
    // The duration follows the rendered length in samples rather than lEnd - lStart, and passing
    // TRUE to ReplaceGroup below keeps it.
    hr = pTransport->SampleToTick(llEnd - llStart, &lTicks);
    if (SUCCEEDED(hr))
    {
        const LONG lDuration = std::max<LONG>(1, lTicks);
        hr = m_pDocument->SetPatternAttributes(pPattern->GetId(), nullptr, &lDuration, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, target.Target());
    }
    if (SUCCEEDED(hr))
        hr = ReplaceGroup(pTrack, group, pPattern, lStart, lEnd, TRUE, pMultiStep);
    return FAILED(hr) ? hr : 0;
}
