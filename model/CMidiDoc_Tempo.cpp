// The document's tempo edits on the song map, and the live tempo map that follows the tempo
// while the song plays: changes made while playing and recording are collected and written
// into the song map as one command at the stop.

#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CoreShellHooks.h"
#include "CTempoCommand.h"
#include "CUndoFastRemoveTempoStep.h"
#include "CUndoInsertStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetStep.h"
#include "IAudioTransport.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <new>

namespace
{
    const int kTempoHint = 0x1000;
    const UINT kTempoWmApp = 0x8000;
    // Tempos are held in hundredths: 12000 is shown as 120 once the labels divide by 100.0.
    const int kDefaultTempo = 12000;

    // The playing-and-recording state in which the live map converts and collects changes.
    bool IsSongRecording()
    {
        IAudioTransport* pTransport = GetAudioTransport();
        return pTransport->IsPlaying() && pTransport->IsSongPlay();
    }

    CString TempoLabel(UINT nId, double d1, double d2 = 0.0)
    {
        CString text;
        text.Format(LoadResString(nId), d1, d2);
        return text;
    }
}

// ---------------------------------------------------------------------------------------------
// Song map edits

HRESULT CMidiDoc::SetTempoAt(int nTick, int nTempo, CTempoMap& map, BOOL bMakeCommand, CCommand* pCommand)
{
    if (nTempo <= 0)
        return E_INVALIDARG;
    CTempoCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, TempoLabel(16454, nTempo / 100.0), kTempoHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        // A change exactly at the tick is replaced; otherwise the new one goes in right behind the
        // change in force. With changes at 0 and 960, tick 480 gives index 0 and inserts at 1,
        // which keeps the map in tick order.
        const int i = map.IndexAtTick(nTick);
        if (!map.empty() && map[static_cast<size_t>(i)].m_nTick == nTick)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, CTempo>(&map, i, CTempo(nTick, nTempo)));
        else
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CTempo>(&map, i + 1, CTempo(nTick, nTempo)));
        return S_OK;
    });
    // The own command is null when the caller supplied one, so a caller's command is not finished
    // here.
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::SetSongTempoAt(int nTick, int nTempo, BOOL bMakeCommand, CCommand* pCommand)
{
    return SetTempoAt(nTick, nTempo, m_songTempo, bMakeCommand, pCommand);
}

// Removes a change while keeping the map from becoming empty, since a song needs a tempo at tick
// 0. An only change is therefore reset to the default instead of removed.
HRESULT CMidiDoc::DeleteTempo(int nIndex, BOOL bMakeCommand, CCommand* pCommand)
{
    const int nCount = static_cast<int>(m_songTempo.size());
    if (nIndex < 0 || nIndex >= nCount)
        return E_INVALIDARG;
    CTempoCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, CString(LoadResString(16455)), kTempoHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        if (nIndex > 0)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CTempo>(&m_songTempo, nIndex));
        else if (nCount == 1)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, CTempo>(&m_songTempo, 0, CTempo(0, kDefaultTempo)));
        else
        {
            // The second change takes the first's place (the map moves it to tick 0).
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, CTempo>(&m_songTempo, 0, m_songTempo[1]));
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CTempo>(&m_songTempo, 1));
        }
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::SetTempoFromControlBar(int nIndex, int nTempo, BOOL bMakeCommand)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_songTempo.size()))
        return E_INVALIDARG;
    const CTempo current = m_songTempo[static_cast<size_t>(nIndex)];
    // Compared before the range check, so an unchanged tempo gives S_FALSE and opens no command
    // even if it lies outside the limits.
    if (nTempo == current.m_nTempo)
        return S_FALSE;
    if (nTempo > CTempo::kMaxTempo || nTempo < CTempo::kMinTempo)
        return E_INVALIDARG;
    CTempoCommand* pOwn = nullptr;
    if (bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, TempoLabel(16407, current.m_nTempo / 100.0, nTempo / 100.0), kTempoHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        // The change keeps its tick and only the tempo is replaced. The cast gives Record the base
        // command type, also when no command was opened.
        UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoSetStep<int, CTempo>(
                                                             &m_songTempo, nIndex, CTempo(current.m_nTick, nTempo)));
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

// Both ends of the range are included, but a change at tick 0 is kept: a range from 0 to 1920
// leaves the song's first tempo in place.
HRESULT CMidiDoc::ClearTempoRange(int nFrom, int nTo, BOOL bMakeCommand, CCommand* pCommand)
{
    CTempoCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, CString(LoadResString(16593)), kTempoHint, 1, 1, E_FAIL);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        // Runs from the back, so a removal does not shift the entries still to be visited.
        for (int i = static_cast<int>(m_songTempo.size()) - 1; i >= 0; --i)
        {
            const int nTick = m_songTempo[static_cast<size_t>(i)].m_nTick;
            if (nTick != 0 && nTick >= nFrom && nTick <= nTo)
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, CTempo>(&m_songTempo, i));
        }
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::SetTempoSelected(int nIndex, BOOL bOn)
{
    return m_songTempo.SetSelected(nIndex, bOn);
}

HRESULT CMidiDoc::ClearTempoSelection()
{
    if (m_songTempo.empty())
        return E_FAIL;
    for (CTempo& tempo : m_songTempo)
        tempo.SetSelected(FALSE);
    return S_OK;
}

// Makes the tempo hold from the tick to the end of the song. With 12000 at 0, 14000 at 960 and
// 10000 at 1920, setting 9000 at 960 leaves 12000 at 0 and 9000 at 960. At tick 0 the change there
// survives the loop and is then overwritten.
HRESULT CMidiDoc::SetTempoInMap(int nTick, int nTempo, CTempoMap& map, CCommand* pCommand)
{
    if (nTempo <= 0)
        return E_INVALIDARG;
    HRESULT hr = UndoRecord::Catch([&] {
        // Every change from the tick on goes (the one at tick 0 stays).
        for (int i = static_cast<int>(map.size()) - 1; i >= 0; --i)
        {
            const int nAt = map[static_cast<size_t>(i)].m_nTick;
            if (nAt != 0 && nAt >= nTick)
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoFastRemoveTempoStep(&map, i));
        }
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // FALSE keeps a second command from being opened: the removals and the new tempo share the
    // caller's command, or go without undo record together.
    return SetTempoAt(nTick, nTempo, map, FALSE, pCommand);
}

HRESULT CMidiDoc::SetTempoFromUi(int nTick, int nTempo, CCommand* pCommand)
{
    if (nTempo <= 0)
        return E_INVALIDARG;
    IAudioTransport* pTransport = GetAudioTransport();
    // While playing the render thread takes the tempo into the live map after its next buffer.
    if (pTransport->IsPlaying())
    {
        HRESULT hr = pTransport->SetPendingTempoChange(nTempo);
        return FAILED(hr) ? hr : S_OK;
    }
    // While stopped the song map changes at once: in the caller's command, else without undo
    // record. Nothing is handed to the transport: a pending tempo would be taken by the first
    // buffer of the next start and replace the song's later changes from there on (and, when
    // recording, be committed as an edit at the stop).
    return SetSongTempoAt(m_songTempo.size() == 1 ? 0 : nTick, nTempo, FALSE, pCommand);
}

// ---------------------------------------------------------------------------------------------
// The live map

HRESULT CMidiDoc::ChangeLiveTempo(int nTick, int nTempo, BOOL bAudio)
{
    // Both flags are the reverse of bAudio. The audio side thus passes the same values as
    // SetLiveTempo, which must not make memory grow.
    return m_liveTempo.Change([&](CTempoMap& map) { return map.ReplaceFrom(nTick, nTempo, !bAudio); }, !bAudio);
}

// Reduces the live map to one change at tick 0, with the tempo the song has at the given tick. If
// the song has 12000 at 0 and 14000 at 3840, a reset at 4000 leaves 14000 at 0. Refused while
// playing, and it drops the recorded changes, so they must be committed before.
HRESULT CMidiDoc::ResetLiveTempoMap(int nTick)
{
    if (GetAudioTransport()->IsPlaying())
        return E_UNEXPECTED;
    const int nTempo = m_songTempo.TempoAtTick(nTick);
    HRESULT hr = m_liveTempo.Change(
        [&](CTempoMap& map) {
            map.clear();
            map.RecalcStartTimes(0);
            return map.ReplaceFrom(0, nTempo, TRUE);
        },
        TRUE);
    if (FAILED(hr))
        return hr;
    m_recordedTempo.clear();
    return S_OK;
}

// Prepares a run by copying the song map into the live map. Recorded changes still waiting make it
// fail, because they would otherwise mix with those of the new run.
HRESULT CMidiDoc::SnapshotTempoForEngine()
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!IsSongRecording() && !pTransport->IsOffline())
        return E_UNEXPECTED;
    if (!m_recordedTempo.empty())
        return E_UNEXPECTED;
    // Room ahead for the changes the render thread makes during the run.
    HRESULT hr = m_liveTempo.Reserve(m_songTempo.size());
    if (FAILED(hr))
        return hr;
    try
    {
        // The capacity set here is also a limit: SetLiveTempo turns down a change once the list is
        // full, until GrowLiveTempoRoom makes more room.
        m_recordedTempo.reserve(CLiveTempoMap::kHeadroom);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return m_liveTempo.Change(
        [&](CTempoMap& map) {
            map = m_songTempo;
            return S_OK;
        },
        TRUE);
}

// Changes the live map without allocating and leaves the follow-up work to two flags: one asks
// GrowLiveTempoRoom for memory, the other asks PostLiveTempoHint to tell the main window.
HRESULT CMidiDoc::SetLiveTempo(int nTick, int nTempo)
{
    if (nTempo <= 0)
        return E_INVALIDARG;
    // Read once before the change, so the check for room and the append go by the same answer.
    const BOOL bRecording = IsSongRecording();
    const HRESULT hr = m_liveTempo.Change(
        [&](CTempoMap& map) {
            // The recorded list was reserved ahead: the render thread never makes it grow. A
            // change it cannot record is not made either.
            if (bRecording && m_recordedTempo.size() >= m_recordedTempo.capacity())
                return E_OUTOFMEMORY;
            const HRESULT hrMap = map.ReplaceFrom(nTick, nTempo, FALSE);
            if (SUCCEEDED(hrMap) && bRecording)
                m_recordedTempo.push_back(CTempo(nTick, nTempo));
            return hrMap;
        },
        FALSE);
    // Covers a full recorded list as well as a live map that reports no room. The change was not
    // made and can be tried again after the growth.
    if (hr == E_OUTOFMEMORY)
        m_bLiveTempoRoomDue.store(TRUE, std::memory_order_release);
    if (FAILED(hr))
        return hr;
    m_bLiveTempoHintDue.store(TRUE, std::memory_order_release);
    return hr;
}

// Takes a last tempo into the live map and the recorded list. It has to run while the transport
// still reports song play; after that it returns S_FALSE and records nothing.
HRESULT CMidiDoc::TakeTempoAtStop(int nTick, int nTempo)
{
    if (nTempo <= 0)
        return E_INVALIDARG;
    if (!IsSongRecording())
        return S_FALSE;
    try
    {
        // Room is made first, so the append after the map has changed cannot fail and leave the
        // map and the list apart.
        m_recordedTempo.reserve(m_recordedTempo.size() + 1);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return m_liveTempo.Change(
        [&](CTempoMap& map) {
            const HRESULT hr = map.ReplaceFrom(nTick, nTempo, TRUE);
            if (SUCCEEDED(hr))
                m_recordedTempo.push_back(CTempo(nTick, nTempo));
            return hr;
        },
        TRUE);
}

HRESULT CMidiDoc::PostLiveTempoHint()
{
    // Reading and clearing are one step, so a change made just afterwards sets the flag anew and
    // is not lost. Several changes between two calls give a single message.
    if (!m_bLiveTempoHintDue.exchange(FALSE, std::memory_order_acq_rel))
        return S_FALSE;
    const CoreShellHooks& hooks = GetCoreShellHooks();
    if (hooks.pfnPostMainWindowMessage)
        hooks.pfnPostMainWindowMessage(kTempoWmApp + 7, kTempoHint, 0);
    return S_OK;
}

// Does the allocating that SetLiveTempo avoids. Without a request it returns S_FALSE and leaves
// both the live map and the recorded list alone.
HRESULT CMidiDoc::GrowLiveTempoRoom()
{
    if (!m_bLiveTempoRoomDue.exchange(FALSE, std::memory_order_acq_rel))
        return S_FALSE;
    const size_t nCount = static_cast<size_t>(m_liveTempo.GetCount());
    HRESULT hr = m_liveTempo.Reserve(nCount);
    if (SUCCEEDED(hr))
    {
        // The recorded list grows inside the writer's turn, so the render thread does not append
        // to it meanwhile (a change it tries gets E_PENDING and is tried again).
        hr = m_liveTempo.Change(
            [&](CTempoMap&) {
                try
                {
                    if (m_recordedTempo.capacity() - m_recordedTempo.size() < CLiveTempoMap::kHeadroom / 2)
                        m_recordedTempo.reserve(m_recordedTempo.size() + CLiveTempoMap::kHeadroom);
                }
                catch (...)
                {
                    return E_OUTOFMEMORY;
                }
                return S_OK;
            },
            TRUE);
    }
    if (FAILED(hr))
        m_bLiveTempoRoomDue.store(TRUE, std::memory_order_release);
    return hr;
}

std::vector<CTempo> CMidiDoc::GetRecordedTempoChanges() const
{
    return m_recordedTempo;
}

// Writes the changes collected during the run into the song map as one undoable command. The list
// is emptied once the changes have been applied, even if one failed; a failure to open the command
// leaves it as it was.
HRESULT CMidiDoc::CommitRecordedTempoChanges()
{
    if (m_recordedTempo.empty())
        return S_OK;
    CAppConfig* pConfig = GetAppConfig();
    if (pConfig && pConfig->IsReWirePanelMode())
    {
        // The tempo is the host's.
        m_recordedTempo.clear();
        return S_FALSE;
    }
    CTempoCommand* pCommand = nullptr;
    HRESULT hr = CTempoCommand::Open(&pCommand, this, CString(LoadResString(16268)), kTempoHint, 1, 1);
    if (FAILED(hr))
        return hr;
    if (!pCommand)
        return E_UNEXPECTED;
    std::vector<CTempo> changes;
    try
    {
        changes = m_recordedTempo;
    }
    catch (...)
    {
        pCommand->CancelAndDelete();
        return E_OUTOFMEMORY;
    }
    // Example: with one song tempo and recorded changes of 13000 at 480 and 14000 at 960, only
    // 14000 at tick 0 is written.
    if (m_songTempo.size() == 1)
    {
        // The song's one tempo becomes the last tempo set.
        CTempo last = changes.back();
        last.m_nTick = 0;
        changes.assign(1, last);
    }
    for (const CTempo& change : changes)
    {
        // Each change also removes what follows it, so the order of recording counts. A song with
        // 12000 at 0 and 10000 at 3840 and recorded changes of 13000 at 960 and 14000 at 1920 ends
        // with 12000, 13000 and 14000; the change at 3840 is gone.
        hr = SetTempoInMap(change.m_nTick, change.m_nTempo, m_songTempo, pCommand);
        if (FAILED(hr))
            break;
    }
    m_recordedTempo.clear();
    if (FAILED(hr))
    {
        pCommand->CancelAndDelete();
        return hr;
    }
    return pCommand->Submit(GetCommandHistory());
}

// The commit comes first because the reset empties the recorded list and reads its tempo from the
// song map, which should already hold the new changes. The reset runs even if the commit failed,
// and the commit's error is the one returned.
HRESULT CMidiDoc::OnTransportStopped()
{
    HRESULT hr = CommitRecordedTempoChanges();
    HRESULT hrReset = ResetLiveTempoMap(GetAudioTransport()->GetCurrentTick());
    return FAILED(hr) ? hr : hrReset;
}
