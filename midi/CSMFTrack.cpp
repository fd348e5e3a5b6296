/*
 * Collects the events of one chunk and turns note-on and note-off pairs into notes with a
 * duration. NoteOn appends an event and queues it under its channel and key; NoteOff takes the
 * oldest one from that queue and replaces the link in its duration with the real length. Links are
 * list positions, so nothing may be inserted or removed before a pending note. CloseNotes has to
 * run before CopyToPattern, which would otherwise take leftover links for durations.
 */
#include "CSMFTrack.h"

#include "CPattern.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    constexpr LONG kQuarter = 960;
}

CSMFTrack::CSMFTrack(WORD wFormat) : m_wSingleList(wFormat), m_lists(16)
{
    std::fill(std::begin(m_adwHeads), std::end(m_adwHeads), kNoLink);
    std::fill(std::begin(m_adwTails), std::end(m_adwTails), kNoLink);
}

CSMFTrack::NivoTrack* CSMFTrack::GetChannelTrack(BOOL bCreate, int nChannel)
{
    size_t nIndex = 0;
    if (!m_wSingleList)
    {
        if (nChannel < 0 || nChannel > 15)
            return nullptr;
        nIndex = static_cast<size_t>(nChannel);
    }
    if (nIndex == m_lists.size() && bCreate)
        m_lists.emplace_back();
    return nIndex < m_lists.size() ? &m_lists[nIndex] : nullptr;
}

// Channel must be 0..15 and key 0..127, because together they index the head and tail arrays;
// GetChannelTrack checks the channel in format 0 only.
BOOL CSMFTrack::NoteOn(LONG lTime, int nChannel, int nKey, int nVelocity)
{
    NivoTrack* pList = GetChannelTrack(TRUE, nChannel);
    if (!pList)
        return FALSE;
    CNivoEvent event(NIVO_NOTE);
    event.lTime = lTime;
    event.bChannel = static_cast<BYTE>(nChannel);
    event.note.bKey = static_cast<BYTE>(nKey);
    event.note.bVelocity = static_cast<BYTE>(nVelocity);
    event.note.bReleaseVelocity = 0;
    event.note.dwDuration = kNoLink;
    try
    {
        pList->push_back(std::move(event));
    }
    catch (const std::bad_alloc&)
    {
        return FALSE;
    }
    // A position is kept instead of a pointer, since a later push_back may move the whole list in
    // memory.
    const DWORD dwIndex = static_cast<DWORD>(pList->size() - 1);
    const int nSlot = nChannel * 128 + nKey;
    // Example: two note-ons of one key at positions 3 and 7 give head 3, tail 7, and event 3 holds
    // 7 in its duration until its note-off.
    if (m_adwHeads[nSlot] == kNoLink)
        m_adwHeads[nSlot] = dwIndex;
    else
        (*pList)[m_adwTails[nSlot]].note.dwDuration = dwIndex;
    m_adwTails[nSlot] = dwIndex;
    ++m_nPendingNotes;
    return TRUE;
}

BOOL CSMFTrack::NoteOff(LONG lTime, int nChannel, int nKey, int nVelocity)
{
    NivoTrack* pList = GetChannelTrack(TRUE, nChannel);
    if (!pList)
        return FALSE;
    const int nSlot = nChannel * 128 + nKey;
    const DWORD dwHead = m_adwHeads[nSlot];
    if (dwHead != kNoLink)
    {
        CNivoEvent& note = (*pList)[dwHead];
        // The link must be read before the next line overwrites it with the length, e.g. 1440 -
        // 960 = 480 ticks.
        const DWORD dwNext = note.note.dwDuration;
        note.note.dwDuration = static_cast<DWORD>(lTime - note.lTime);
        m_adwHeads[nSlot] = dwNext;
        // An emptied queue resets its tail too, so head and tail are always both set or both
        // kNoLink.
        if (dwNext == kNoLink)
            m_adwTails[nSlot] = kNoLink;
        --m_nPendingNotes;
        return TRUE;
    }
    CNivoEvent event(NIVO_NOTE);
    event.lTime = lTime;
    event.bChannel = static_cast<BYTE>(nChannel);
    event.note.bKey = static_cast<BYTE>(nKey);
    event.note.bVelocity = static_cast<BYTE>(nVelocity);
    event.note.bReleaseVelocity = 0;
    event.note.dwDuration = 0;
    try
    {
        pList->push_back(std::move(event));
    }
    catch (const std::bad_alloc&)
    {
        return FALSE;
    }
    return TRUE;
}

// Runs NoteOff on each queue until its head is kNoLink. Every call finds a pending note, so no
// zero-length notes are added. Slot 444, for example, is channel 3, key 60.
void CSMFTrack::CloseNotes(LONG lTime)
{
    if (m_nPendingNotes == 0)
        return;
    for (int nSlot = 0; nSlot < 16 * 128; ++nSlot)
    {
        const int nChannel = nSlot / 128;
        while (m_adwHeads[nSlot] != kNoLink)
            NoteOff(lTime, nChannel, nSlot % 128, 0);
    }
}

HRESULT CSMFTrack::CopyToPattern(const NivoTrack& list, CPattern* pPattern, LONG* plEnd)
{
    if (!pPattern || !plEnd)
        return E_POINTER;
    LONG lEnd = kQuarter;
    for (const CNivoEvent& event : list)
    {
        // Program changes neither reach the pattern nor count towards its end.
        if (event.lKind == NIVO_PATCH)
            continue;
        HRESULT hr = pPattern->InsertEvent(event, FALSE, nullptr, FALSE, nullptr);
        if (FAILED(hr))
            return hr;
        // Added in 64 bits and capped below, because time plus duration can exceed a LONG. A note
        // at 1920 lasting 480 ends at 2400; a controller at 3000 ends at 3001.
        const long long llEnd = event.lKind == NIVO_NOTE ? static_cast<long long>(event.lTime) + event.note.dwDuration
                                                         : static_cast<long long>(event.lTime) + 1;
        lEnd = static_cast<LONG>(std::max<long long>(lEnd, std::min<long long>(llEnd, 0x7FFFFFFF)));
    }
    *plEnd = lEnd;
    return S_OK;
}

void CSMFTrack::SetTrackName(const char* pszName)
{
    std::strncpy(m_szTrackName, pszName ? pszName : "", kNameBytes - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    m_szTrackName[kNameBytes - 1] = 0;
}
