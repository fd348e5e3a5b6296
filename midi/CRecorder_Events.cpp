// The recorder's events: live messages paired into notes and timed for each mode, step
// recording and the recording of parameter automation. Everything here but the [ui] entries
// runs on the recorder's thread under the recorder lock.
#include "CRecorder.h"

#include "CControlParamSet.h"
#include "CCritSecLock.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRecBuffer.h"
#include "CTrack.h"
#include "CoreShellHooks.h"
#include "IAudioTransport.h"
#include "IBus.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Replaces the played velocity when a note ends, if constant velocity is on.
    constexpr BYTE kConstantVelocity = 100;
    constexpr LONG kPatternPlayBit = 1;
    // The lane id for MIDI events; automation uses its container's id instead.
    constexpr LONG kLaneMidi = -1;
    constexpr LONG kLaneKindOwn = 1;
    constexpr LONG kLaneKindOther = 3;
    constexpr LONG kLaneKindMidi = 4;
    // Lane parameters 0 to 127 are controller numbers, so notes and the wheel take the next two
    // values and cannot collide with one.
    constexpr LONG kLaneNote = 128;
    constexpr LONG kLaneWheel = 129;
    // The step lengths of the step sizes 1 to 7: a half note down to a 128th.
    constexpr LONG kStepTicks[8] = {0, 1920, 960, 480, 240, 120, 60, 30};
}

// ---------------------------------------------------------------------------------------------
// Times

LONG CRecorder::MapToPatternTime(LONG lTick, CRecBuffer* pBuffer)
{
    // With the pattern play bit clear the tick is a song position, so it is converted through the
    // active pattern instance. With the bit set, or with no such instance, the code falls through
    // and wraps the tick into the take's length.
    IAudioTransport* pTransport = Transport();
    const bool bPatternPlay = pTransport && (pTransport->GetPlayMode() & kPatternPlayBit) != 0;
    if (!bPatternPlay && m_pDocument)
    {
        const LONG lInstance = m_pDocument->GetActivePatternInstanceId();
        CPatternInstance* pInstance = nullptr;
        if (lInstance != -1 && m_pDocument->FindPatternInstance(lInstance, &pInstance, nullptr) == S_OK && pInstance)
            return pInstance->ToPatternTime(lTick);
    }
    // A missing buffer or an empty take gives time 0, which also keeps the modulo below from
    // dividing by zero.
    const LONG lLength = pBuffer ? pBuffer->m_pTake->GetDuration() : 0;
    if (lLength <= 0)
        return 0;
    // The remainder takes the sign of the tick in C++, so a negative one is moved up by one
    // length. With a length of 3840, tick 5000 gives 1160 and tick -100 gives 3740.
    const LONG lTime = lTick % lLength;
    return lTime < 0 ? lTime + lLength : lTime;
}

// Turns a transport tick into the time base of the current mode's takes. The lock must be held,
// since the step position and the targets are read here.
LONG CRecorder::MessageTime(LONG lTick)
{
    switch (GetMode())
    {
    case kStep:
        // The arrival tick is ignored: the keys of a chord share one position, because the step
        // moves on when the last of them is released.
        return m_lStepPosition;
    case kPattern:
    {
        if (m_targetPatternIds.empty())
            return lTick;
        // With several targets, the first one's take sets the loop length for all of them.
        auto it = m_targets.find(m_targetPatternIds.front());
        return MapToPatternTime(lTick, it == m_targets.end() ? nullptr : it->second);
    }
    case kArrangement:
        // Takes in this mode start at 0 where the recording starts. With a start of 7680, tick
        // 8000 becomes 320, while tick 7000 becomes -680, which HandleMessage drops.
        return lTick - m_lRecordStart;
    default:
        return lTick;
    }
}

// ---------------------------------------------------------------------------------------------
// Live messages

void CRecorder::ResetNoteTable()
{
    // A start of -1 means the key is not held; 0 cannot serve for that, being a valid start time.
    for (NoteEntry& entry : m_notes)
        entry = NoteEntry{-1, 0};
    m_nHeld = 0;
}

int CRecorder::GetHeldNoteCount()
{
    CCritSecLock lock(m_lock.GetSection());
    return m_nHeld;
}

// Pairs note-ons with note-offs through m_notes. A note-on just fills the table; the note event is
// built and added at its release, when the length is known. Other channel messages go straight to
// AddEvent.
void CRecorder::HandleMessage(DWORD dwMessage, LONG lTick, int nPort)
{
    // Nothing before the record start (mode 3) is recorded.
    const LONG lTime = MessageTime(lTick);
    if (lTime < 0)
        return;
    // System messages fail the conversion.
    CNivoEvent event;
    if (FAILED(event.SetShortMsg(dwMessage, static_cast<BYTE>(nPort))))
        return;
    const BYTE bStatus = static_cast<BYTE>(dwMessage & 0xF0);
    const BYTE bKey = static_cast<BYTE>((dwMessage >> 8) & 0x7F);
    const BYTE bVelocity = static_cast<BYTE>((dwMessage >> 16) & 0x7F);
    const BYTE bChannel = static_cast<BYTE>(dwMessage & 0x0F);
    // One entry for each key and channel: key 60 on channel 2 is entry 962, and the highest index,
    // 127 * 16 + 15 = 2047, is the last of the table.
    NoteEntry& entry = m_notes[bKey * 16 + bChannel];
    // A note-on with velocity 0 is a note-off in MIDI, so it skips this branch and is handled with
    // status 0x80 below.
    if (bStatus == 0x90 && bVelocity > 0)
    {
        // A note starts unless the key is already held on the channel.
        if (entry.lStart == -1)
        {
            entry = NoteEntry{lTime, bVelocity};
            ++m_nHeld;
        }
        return;
    }
    if (bStatus == 0x80 || bStatus == 0x90)
    {
        // A note ends: its event at the start.
        if (entry.lStart == -1)
            return;
        // The converted message is a note-off, so the kind and all the note's fields are
        // overwritten here; the channel stays as converted.
        event.lKind = NIVO_NOTE;
        event.lTime = entry.lStart;
        event.note.bKey = bKey;
        event.note.bVelocity = GetConstantVelocity() ? kConstantVelocity : entry.bVelocity;
        event.note.bReleaseVelocity = 0;
        // The start is saved first because entry refers into the table and is cleared on the next
        // line.
        const LONG lStart = entry.lStart;
        entry = NoteEntry{-1, 0};
        --m_nHeld;
        if (GetMode() == kStep)
        {
            // How long the key was held does not matter in step mode: the note gets the step
            // length in force at its start.
            event.note.dwDuration = static_cast<DWORD>(GetStepLength(lStart));
            AddEvent(event, kLaneMidi);
            // The last key of a chord released moves to the next step.
            if (m_nHeld == 0)
                AdvanceStepLocked();
            return;
        }
        // The song's position moves once per render window: a note whose note-off arrives in
        // the window of its note-on (a short note, a burst of one JACK period, messages the
        // MIDI thread delivers late together) ends at its start tick and is kept one tick long.
        const LONG lLength = lTime - lStart;
        // If pattern time has wrapped between the two messages the difference is negative. It is
        // clamped to 0, and AddEvent discards notes of length 0.
        event.note.dwDuration = static_cast<DWORD>(lLength == 0 ? 1 : std::max<LONG>(lLength, 0));
        AddEvent(event, kLaneMidi);
        return;
    }
    // Any other message at its time.
    event.lTime = lTime;
    AddEvent(event, kLaneMidi);
}

// Ends the held notes at the given time and adds them as events. Their keys may still be down: the
// note-offs that come later find the entry at -1 and are ignored, so no note is recorded twice.
HRESULT CRecorder::FlushHeldNotes(LONG lTime)
{
    if (m_nHeld == 0)
        return S_FALSE;
    for (int nKey = 0; nKey < 128; ++nKey)
    {
        for (int nChannel = 0; nChannel < 16; ++nChannel)
        {
            NoteEntry& entry = m_notes[nKey * 16 + nChannel];
            if (entry.lStart == -1)
                continue;
            CNivoEvent note(NIVO_NOTE);
            note.lTime = entry.lStart;
            note.bChannel = static_cast<BYTE>(nChannel);
            note.note.bKey = static_cast<BYTE>(nKey);
            note.note.bVelocity = entry.bVelocity;
            note.note.bReleaseVelocity = 0;
            note.note.dwDuration = static_cast<DWORD>(std::max<LONG>(lTime - entry.lStart, 0));
            // Clearing the entry and lowering the count go together: m_nHeld must equal the number
            // of entries with a start, or the step advance on the last release would fail.
            entry = NoteEntry{-1, 0};
            --m_nHeld;
            AddEvent(note, kLaneMidi);
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Events into the takes

LONG CRecorder::LaneKindOf(DWORD dwParam, short nContainerId)
{
    // Tells whether the container's own parameter set holds the parameter. Without a document,
    // track, bus or set the answer is the other kind.
    if (!m_pDocument)
        return kLaneKindOther;
    CTrack* pTrack = nullptr;
    if (FAILED(m_pDocument->GetTrack(nContainerId, &pTrack)) || !pTrack)
    {
        // A bus's set holds its gain/pan's parameters and its effects' alike.
        IBus* pBus = nullptr;
        if (m_pDocument->IsMainBusId(nContainerId))
            m_pDocument->GetMainBus(&pBus);
        else
            m_pDocument->GetAuxBus(nContainerId, &pBus);
        CControlParamSet* pSet = pBus ? pBus->GetParamSet() : nullptr;
        return pSet && pSet->HasParam(dwParam) ? kLaneKindOwn : kLaneKindOther;
    }
    // A layer is looked up in its master track's set.
    if (pTrack->IsLayer() && pTrack->GetMasterTrack())
        pTrack = pTrack->GetMasterTrack();
    // The track's set holds its strip's parameters and those of its plug-ins alike.
    return pTrack->HasParam(dwParam) ? kLaneKindOwn : kLaneKindOther;
}

// Routes an event to the takes. Automation goes either to the container's automation target or to
// the pattern take of its track; anything else goes to each pattern target whose track accepts it,
// so one message may be recorded several times.
HRESULT CRecorder::AddEvent(const CNivoEvent& event, short nContainerId)
{
    // Nothing is recorded unless recording, nor a note without length.
    if (!IsRecording() || (event.lKind == NIVO_NOTE && event.note.dwDuration == 0))
        return S_FALSE;
    const bool bAutomation = event.lKind == NIVO_AUTOMATION;
    HRESULT hr = S_OK;
    // Automation of a container with an automation target goes there.
    CRecBuffer* pAutomation = bAutomation ? AutomationTargetOf(nContainerId) : nullptr;
    if (pAutomation)
    {
        // bTrack is true for a container that is the track of a record target. Others, such as a
        // bus, have no pattern take to fall back on, so their automation stays in the automation
        // target. A target's track uses it just in mode 3 with the option on, and otherwise goes
        // on to the loop below.
        const bool bTrack = m_pDocument && m_pDocument->IsContainerId(nContainerId) &&
                            std::find(m_targetTrackIds.begin(), m_targetTrackIds.end(), nContainerId) != m_targetTrackIds.end();
        if (!bTrack || (GetMode() == kArrangement && m_lTrackAutomationInContainer))
        {
            hr = pAutomation->m_pTake->InsertEvent(event, FALSE, nullptr, FALSE, nullptr);
            if (SUCCEEDED(hr) && !pAutomation->m_bFirstEventSeen && pAutomation->m_pTarget)
            {
                // Set once, so the first recorded parameter chooses the lane and later ones leave
                // it alone.
                pAutomation->m_bFirstEventSeen = TRUE;
                const LONG lParam = event.automation.lParam;
                pAutomation->m_pTarget->SetLaneParam(nContainerId, lParam);
                pAutomation->m_pTarget->SetLaneKind(nContainerId, LaneKindOf(static_cast<DWORD>(lParam), nContainerId));
            }
            m_lChanged.store(1);
            return hr;
        }
    }
    // The pattern targets, in order.
    for (size_t i = 0; i < m_targetPatternIds.size(); ++i)
    {
        auto it = m_targets.find(m_targetPatternIds[i]);
        if (it == m_targets.end())
            continue;
        // A target without a track id takes no MIDI, as the check below skips -1.
        const short nTrackId = i < m_targetTrackIds.size() ? m_targetTrackIds[i] : -1;
        if (bAutomation)
        {
            if (nTrackId != nContainerId)
                continue;
        }
        else
        {
            CTrack* pTrack = nullptr;
            if (nTrackId == -1 || !m_pDocument || FAILED(m_pDocument->GetTrack(nTrackId, &pTrack)) || !pTrack ||
                !pTrack->AcceptsInputEvent(event, event.lKind == NIVO_NOTE))
                continue;
        }
        HRESULT hrTarget = AddToTarget(i, it->second, event, bAutomation ? nContainerId : static_cast<short>(kLaneMidi));
        // The first failure is the one returned, but the remaining targets still get the event.
        if (FAILED(hrTarget) && SUCCEEDED(hr))
            hr = hrTarget;
    }
    // The recorder has changed.
    m_lChanged.store(1);
    return hr;
}

// Makes room for the event before inserting it: first the target pattern grows, then the take,
// then in mode 3 the instance on the track. Step mode needs none of this, because
// AdvanceStepLocked wraps the position at the end of the take.
HRESULT CRecorder::AddToTarget(size_t nTarget, CRecBuffer* pBuffer, const CNivoEvent& event, short nLane)
{
    CPattern* pTake = pBuffer->m_pTake;
    const LONG lMode = GetMode();
    // Modes 1 and 3: the pattern grows to hold the event.
    if (lMode == kPattern || lMode == kArrangement)
    {
        // A point event at tick t needs t + 1 ticks, and a note needs its duration on top. A note
        // at 3800 lasting 100 needs 3901, so a take of 3840 grows to 3901.
        LONG lNeeded = event.lTime + 1;
        if (event.lKind == NIVO_NOTE)
            lNeeded += static_cast<LONG>(event.note.dwDuration);
        if (pTake->GetDuration() < lNeeded)
        {
            // The target pattern is resized through the open command, so undoing the recording
            // restores its length. The take follows only on success, which keeps the two lengths
            // in step.
            HRESULT hr = m_pDocument->SetPatternAttributes(m_targetPatternIds[nTarget], nullptr, &lNeeded, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr, m_pCommand);
            if (FAILED(hr))
                return hr;
            pTake->SetDuration(lNeeded);
        }
        if (lMode == kArrangement)
        {
            const LONG lLength = pTake->GetDuration();
            CTrack* pTrack = nullptr;
            if (FAILED(m_pDocument->GetTrack(m_targetTrackIds[nTarget], &pTrack)) || !pTrack)
                return E_UNEXPECTED;
            CPatternInstance* pInstance = nullptr;
            // The instance is made at the first event that reaches the target. Later events find
            // it by its stored id and do no more than stretch it.
            if (m_targetInstanceIds[nTarget] != -1 &&
                m_pDocument->FindPatternInstance(m_targetInstanceIds[nTarget], &pInstance, nullptr) == S_OK && pInstance)
            {
                if (pInstance->GetEnd() - pInstance->GetStart() < lLength)
                {
                    CInstanceChange change;
                    // The end follows from the start and the take's length: a start of 7680 and a
                    // length of 3901 give 11581.
                    change.end = pInstance->GetStart() + lLength;
                    HRESULT hr = pTrack->EditPatternInstance(m_targetInstanceIds[nTarget], change, FALSE, m_pCommand);
                    if (FAILED(hr))
                        return hr;
                }
            }
            else
            {
                // Pattern time 0 has to fall on the record start, because MessageTime subtracts
                // m_lRecordStart from each tick in this mode.
                CPatternInstance instance(pBuffer->m_pTarget);
                instance.MoveTo(m_lRecordStart);
                instance.SetEnd(m_lRecordStart + lLength);
                HRESULT hr = pTrack->AddPatternInstance(instance, FALSE, m_pCommand);
                if (FAILED(hr))
                    return hr;
                const LONG lId = static_cast<LONG>(instance.GetInstanceId());
                // Remembering the id is what makes the next event extend this instance instead of
                // adding another.
                m_targetInstanceIds[nTarget] = lId;
                m_pDocument->SetActivePatternInstance(lId, m_pCommand);
            }
        }
    }
    // Into a step-sequencer take the new event replaces what it covers.
    if (pTake->GetType() == PATTERN_STEP && event.lKind == NIVO_NOTE)
        pTake->DeleteCoveredEvents(event, FALSE, nullptr);
    HRESULT hr = pTake->InsertEvent(event, FALSE, nullptr, FALSE, nullptr);
    if (FAILED(hr))
        return hr;
    // The target pattern's lane at the first event.
    if (!pBuffer->m_bFirstEventSeen && pBuffer->m_pTarget)
    {
        // As in AddEvent, the first event alone picks the lane: controller 7 selects lane
        // parameter 7, a note 128 and the wheel 129.
        pBuffer->m_bFirstEventSeen = TRUE;
        CPattern* pTarget = pBuffer->m_pTarget;
        if (event.lKind == NIVO_AUTOMATION)
        {
            const LONG lParam = event.automation.lParam;
            pTarget->SetLaneParam(nLane, lParam);
            pTarget->SetLaneKind(nLane, LaneKindOf(static_cast<DWORD>(lParam), nLane));
        }
        else if (event.lKind == NIVO_CONTROLLER || event.lKind == NIVO_WHEEL || event.lKind == NIVO_NOTE)
        {
            pTarget->SetLaneParam(nLane, event.lKind == NIVO_CONTROLLER ? event.controller.bNumber
                                         : event.lKind == NIVO_WHEEL    ? kLaneWheel
                                                                        : kLaneNote);
            pTarget->SetLaneKind(nLane, kLaneKindMidi);
        }
        else
        {
            pTarget->SetLaneKind(nLane, 0);
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Step recording

HRESULT CRecorder::SetStepSize(LONG lIndex)
{
    // An index outside 0 to 7 falls back to 2, a quarter note of 960 ticks. 0 is kept, as it
    // stands for a whole measure.
    m_lStepSize.store(lIndex < 0 || lIndex > 7 ? 2 : lIndex);
    return S_OK;
}

HRESULT CRecorder::SetStepModifier(LONG lValue)
{
    m_lStepModifier.store(lValue);
    return S_OK;
}

LONG CRecorder::GetStepPosition()
{
    CCritSecLock lock(m_lock.GetSection());
    return m_lStepPosition;
}

// HandleMessage and AdvanceStepLocked call this with the recorder lock already held, so it relies
// on the lock letting the same thread enter again.
LONG CRecorder::GetStepLength(LONG lTime)
{
    // A sole step-sequencer target steps in sixteenths.
    {
        CCritSecLock lock(m_lock.GetSection());
        if (m_targets.size() == 1 && m_targets.begin()->second->m_pTake->GetType() == PATTERN_STEP)
            return 240;
    }
    // By the step size; size 0 is one measure of the meter in force.
    const LONG lSize = GetStepSize();
    // The index is checked again so that size 0 never reads the table's empty first entry as a
    // length.
    LONG lLength = kStepTicks[lSize >= 1 && lSize <= 7 ? lSize : 2];
    if (lSize == 0)
    {
        // Used when there is no document or no usable meter: four quarters of 960 ticks, 3840.
        lLength = 4 * 960;
        if (m_pDocument)
        {
            CMeterKeySigMap& meters = m_pDocument->GetMeterKeySigMap();
            CMeterKey meter;
            // A negative index is raised to 0, so the first meter entry is used.
            if (SUCCEEDED(meters.Get(std::max(meters.IndexAtTime(static_cast<int>(lTime)), 0), &meter)) &&
                meter.m_nTicksPerMeasure > 0)
                lLength = meter.m_nTicksPerMeasure;
        }
    }
    // Dotted and triplet.
    switch (GetStepModifier())
    {
    case 1:
        // Dotted: 960 becomes 1440.
        return lLength + lLength / 2;
    case 2:
        // Triplet: 960 becomes 640. Multiplying before dividing avoids losing ticks to rounding.
        return 2 * lLength / 3;
    default:
        return lLength;
    }
}

HRESULT CRecorder::AdvanceStep()
{
    if (!IsRecording())
        return S_FALSE;
    if (GetMode() != kStep)
        return E_UNEXPECTED;
    // Keys played before the rest must be recorded at the old position, so the queue is emptied
    // first. This has to happen before the lock is taken: the recorder's thread needs that lock to
    // handle the posts this call waits for.
    Flush();
    CCritSecLock lock(m_lock.GetSection());
    return AdvanceStepLocked();
}

HRESULT CRecorder::AdvanceStepLocked()
{
    if (GetMode() != kStep)
        return E_UNEXPECTED;
    // The length is asked for at the current position, since a measure step depends on the meter
    // there.
    m_lStepPosition += GetStepLength(m_lStepPosition);
    HRESULT hr = S_OK;
    if (!m_targetPatternIds.empty())
    {
        auto it = m_targets.find(m_targetPatternIds.front());
        // Reaching the end of the first target's take starts again at 0 and commits what was
        // recorded. In a take of 3840 with quarter steps, the fourth advance gets from 2880 to
        // 3840 and so wraps.
        if (it != m_targets.end() && m_lStepPosition >= it->second->m_pTake->GetDuration())
        {
            m_lStepPosition = 0;
            hr = Commit(kAllContainers);
        }
    }
    const CoreShellHooks& hooks = GetCoreShellHooks();
    // The hook is optional. The message is sent even when the commit failed, because the step
    // position has moved.
    if (hooks.pfnPostMainWindowMessage)
        hooks.pfnPostMainWindowMessage(0x8003, 0, 0);
    return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Automation

LONG CRecorder::GetParamRecordTime(short nContainerId)
{
    // The tick is read by the call below after the lock is taken; without a transport it is 0.
    IAudioTransport* pTransport = Transport();
    CCritSecLock lock(m_lock.GetSection());
    return ParamTime(nContainerId, pTransport ? pTransport->GetCurrentTick() : 0);
}

// Chooses the time base to match the take the value goes into. In mode 3 a bus uses song time, and
// a track does so only with the option on. With a record start of 7680, tick 8000 stays 8000 in
// song time but is 320 in a pattern take.
LONG CRecorder::ParamTime(short nContainerId, LONG lTick)
{
    // Song time for the containers' own automation patterns in arrangement recording; the
    // time of a message otherwise.
    bool bSongTime = GetMode() == kArrangement;
    if (bSongTime && m_pDocument)
    {
        CTrack* pTrack = nullptr;
        if (SUCCEEDED(m_pDocument->GetTrack(nContainerId, &pTrack)) && pTrack && !m_lTrackAutomationInContainer)
            bSongTime = false;
    }
    return bSongTime ? lTick : MessageTime(lTick);
}

void CRecorder::HandleParam(const Post& post)
{
    float fValue = 0.0f;
    // The post carries the float's bits in an integer field; copying the bytes restores the value
    // without a numeric conversion.
    std::memcpy(&fValue, &post.lLoopEnd, sizeof(fValue));
    const short nContainerId = static_cast<short>(post.nPort);
    CNivoEvent event(NIVO_AUTOMATION);
    // Uses the tick stored when the value was posted, so a delay in the queue does not shift the
    // automation.
    event.lTime = ParamTime(nContainerId, post.lTick);
    event.automation.lParam = static_cast<LONG>(post.dwMessage);
    event.automation.fValue = fValue;
    AddEvent(event, nContainerId);
}

// Opens a span for the parameter, with an end of -1 while it is being edited. A second call before
// EndParamRecord returns S_FALSE and leaves the first start time in place.
HRESULT CRecorder::BeginParamRecord(DWORD dwParam, short nContainerId)
{
    if (!IsRecording())
        return S_FALSE;
    // Called before the lock below, as it takes the lock itself.
    const LONG lTime = GetParamRecordTime(nContainerId);
    CCritSecLock lock(m_lock.GetSection());
    CRecBuffer* pBuffer = AutomationTargetOf(nContainerId);
    if (!pBuffer || pBuffer->m_spans.count(dwParam))
        return S_FALSE;
    try
    {
        // The map may fail to allocate; the exception is turned into an error code here.
        pBuffer->m_spans.emplace(dwParam, CRecBuffer::Span{lTime, -1});
    }
    catch (...)
    {
        return E_FAIL;
    }
    return S_OK;
}

// Just queues the value, without taking the lock. S_OK therefore means that it was handed over,
// not that a take has accepted it.
HRESULT CRecorder::RecordParamValue(DWORD dwParam, short nContainerId, float fValue)
{
    if (!IsRecording())
        return S_FALSE;
    IAudioTransport* pTransport = Transport();
    Post post = {kParam, dwParam, pTransport ? pTransport->GetCurrentTick() : 0, 0, nContainerId, 0};
    std::memcpy(&post.lLoopEnd, &fValue, sizeof(fValue));
    PostFromInput(post);
    return S_OK;
}

// Closes the parameter's span and commits the container's automation. The order matters: the end
// time is read first, then the queue is emptied so that values posted earlier are in the take, and
// only then is the lock taken.
HRESULT CRecorder::EndParamRecord(DWORD dwParam, short nContainerId)
{
    if (!IsRecording())
        return S_FALSE;
    const LONG lTime = GetParamRecordTime(nContainerId);
    Flush();
    CCritSecLock lock(m_lock.GetSection());
    CRecBuffer* pBuffer = AutomationTargetOf(nContainerId);
    // Without a buffer the iterator is merely default-constructed; the test below checks pBuffer
    // first, so it is not compared.
    auto it = pBuffer ? pBuffer->m_spans.find(dwParam) : decltype(pBuffer->m_spans.end()){};
    if (!pBuffer || it == pBuffer->m_spans.end())
        return S_FALSE;
    it->second.lEnd = lTime;
    HRESULT hr = Commit(nContainerId);
    // Other parameters of the container may still be in mid-edit. Their spans restart at this
    // time, as the commit has just dealt with what came before it.
    for (auto& [dwOther, span] : pBuffer->m_spans)
    {
        if (dwOther != dwParam)
            span.lStart = lTime;
    }
    // Erased after the commit, so the closed span is still in the map while Commit runs.
    pBuffer->m_spans.erase(dwParam);
    return FAILED(hr) ? hr : S_OK;
}

BOOL CRecorder::IsAutomationRecording(DWORD dwParam, short nContainerId)
{
    // Asked while rendering: a busy recorder answers no rather than wait.
    if (!IsRecording() || !m_lock.TryLock())
        return FALSE;
    // Having an automation target is not enough: the answer is yes while a span is open for this
    // parameter.
    CRecBuffer* pBuffer = AutomationTargetOf(nContainerId);
    const BOOL bRecording = pBuffer && pBuffer->m_spans.count(dwParam) ? TRUE : FALSE;
    m_lock.Unlock();
    return bRecording;
}

BOOL CRecorder::IsParamRecording(DWORD dwParam, LONG lInstanceId)
{
    // Asked while rendering: only the tracks that record the parameter are asked whether they
    // hold the instance, and a busy recorder answers no rather than wait.
    if (!IsRecording() || !m_pDocument || !m_lock.TryLock())
        return FALSE;
    BOOL bRecording = FALSE;
    // Aliases are searched too, so that a layer and its master, which share one buffer, give the
    // same answer for the instances on either track.
    for (const auto* pMap : {&m_automationTargets, &m_automationAliases})
    {
        for (const auto& [nContainerId, pBuffer] : *pMap)
        {
            if (!pBuffer || !pBuffer->m_spans.count(dwParam))
                continue;
            CTrack* pTrack = nullptr;
            if (m_pDocument->GetTrack(nContainerId, &pTrack) == S_OK && pTrack && pTrack->HoldsInstance(lInstanceId))
            {
                bRecording = TRUE;
                break;
            }
        }
        // The break above leaves just the inner loop. This one ends the outer loop, so that both
        // outcomes reach the single Unlock below.
        if (bRecording)
            break;
    }
    m_lock.Unlock();
    return bRecording;
}
