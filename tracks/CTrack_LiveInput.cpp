// The track's live MIDI input: what it takes from the input ports, the notes it holds, the
// messages it sends itself, and the queue that takes them to the instrument once per buffer.
#include "CTrack.h"

#include "CAppConfig.h"
#include "CCritSecLock.h"
#include "CMidiDoc.h"
#include "CMidiMeter.h"
#include "CNivoDataQueue.h"
#include "CNivoEvent.h"
#include "CTrackRenderer.h"
#include "CCommandHistory.h"
#include "CoreShellHooks.h"
#include "IArpeggiator.h"
#include "IAudioTransport.h"
#include "IMidiInputSource.h"
#include "INivoChain.h"
#include "INivoInstrument.h"
#include "INivoSoftSynth.h"
#include "INivoTimeConverter.h"
#include "ISynthWrap.h"
#include "SoundActivity.h"

#include <algorithm>
#include <new>

namespace
{
    constexpr DWORD kAnyPort = 0xFFFFFFFF;
    constexpr DWORD kOtherPort = 0xFFFFFFFE;
    constexpr WORD kAnyChannel = 0xFFFF;

    DWORD HeldKeyOf(DWORD dwMessage, DWORD dwPort)
    {
        return (dwMessage & 0xFF0F) | (dwPort << 16);
    }

    int ClampKey(int nKey)
    {
        return std::clamp(nKey, 0, 127);
    }

    void MarkDocumentModified()
    {
        if (!CMidiDoc::GetOpenDocument())
            return;
        const CoreShellHooks& hooks = GetCoreShellHooks();
        if (hooks.pfnSetModifiedFlag)
            hooks.pfnSetModifiedFlag(GetCommandHistory()->GetDocument(), TRUE);
    }
}

HRESULT CTrack::CreateLiveInput()
{
    if (!m_pLiveInputQueue)
        m_pLiveInputQueue = CNivoDataQueue::Create();
    if (!m_pRewireInputQueue)
        m_pRewireInputQueue = CNivoDataQueue::Create();
    if (!m_pLiveOutputQueue)
        m_pLiveOutputQueue = CNivoDataQueue::Create();
    if (!m_pLiveInputQueue || !m_pRewireInputQueue || !m_pLiveOutputQueue)
        return E_OUTOFMEMORY;
    if (!m_pMidiMeter)
    {
        CTimer* pTimer = GetAudioTransport()->GetTimer();
        m_pMidiMeter = pTimer ? new (std::nothrow) CMidiMeter(pTimer) : new (std::nothrow) CMidiMeter();
        if (!m_pMidiMeter)
            return E_OUTOFMEMORY;
    }
    try
    {
        m_heldNotes.reserve(kHeldNoteCapacity);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CTrack::DestroyLiveInput()
{
    delete m_pMidiMeter;
    m_pMidiMeter = nullptr;
    for (CNivoDataQueue** ppQueue : {&m_pLiveInputQueue, &m_pRewireInputQueue, &m_pLiveOutputQueue})
    {
        if (*ppQueue)
            (*ppQueue)->Release();
        *ppQueue = nullptr;
    }
}

CTrack::HeldNote* CTrack::FindHeldNote(DWORD dwKey)
{
    auto it = std::lower_bound(m_heldNotes.begin(), m_heldNotes.end(), dwKey,
                               [](const HeldNote& note, DWORD key) { return note.dwKey < key; });
    return (it != m_heldNotes.end() && it->dwKey == dwKey) ? &*it : nullptr;
}

void CTrack::EraseHeldNote(DWORD dwKey)
{
    if (HeldNote* pNote = FindHeldNote(dwKey))
        m_heldNotes.erase(m_heldNotes.begin() + (pNote - m_heldNotes.data()));
}

BOOL CTrack::StoreHeldNote(DWORD dwKey, const CNoteInfo& info)
{
    if (HeldNote* pNote = FindHeldNote(dwKey))
    {
        pNote->info = info;
        return TRUE;
    }
    // The table never grows past what was reserved: the MIDI thread does not allocate.
    if (m_heldNotes.size() >= kHeldNoteCapacity || m_heldNotes.size() >= m_heldNotes.capacity())
        return FALSE;
    auto it = std::lower_bound(m_heldNotes.begin(), m_heldNotes.end(), dwKey,
                               [](const HeldNote& note, DWORD key) { return note.dwKey < key; });
    m_heldNotes.insert(it, HeldNote{dwKey, info});
    return TRUE;
}

BOOL CTrack::CanProcessEvents()
{
    if (GetAudioTransport()->IsCountInPending())
        return FALSE;
    CTrack* pRoot = GetRootTrack();
    return pRoot && !pRoot->IsFrozen() && !pRoot->IsBypassed();
}

HRESULT CTrack::QueueLiveMessage(DWORD dwMessage, BOOL bRewire, BOOL bForce, DWORD dwTime)
{
    if (!bForce && !CanProcessEvents())
        return 1;
    // Only a record from the ReWire port carries a time. The queues change places under the
    // lock: read them inside.
    NivoData record = {bRewire ? dwTime : 0, dwMessage};
    CCritSecLock lock(&m_csQueue);
    if (!m_pLiveInputQueue || !m_pRewireInputQueue)
        return E_FAIL;
    const HRESULT hr = (bRewire ? m_pRewireInputQueue : m_pLiveInputQueue)->Add(&record);
    // The stopped render pass visits the tracks again to hand the message on.
    if (SUCCEEDED(hr))
        NoteSoundActivity();
    return hr;
}

HRESULT CTrack::SendMessage3(BYTE bStatus, BYTE bData1, BYTE bData2)
{
    return QueueLiveMessage(static_cast<DWORD>(bStatus) | (static_cast<DWORD>(bData1) << 8) | (static_cast<DWORD>(bData2) << 16),
                            FALSE, FALSE);
}

HRESULT CTrack::SendMessage2(BYTE bStatus, BYTE bData1)
{
    return QueueLiveMessage(static_cast<DWORD>(bStatus) | (static_cast<DWORD>(bData1) << 8), FALSE, FALSE);
}

BOOL CTrack::AcceptsInputEvent(const CNivoEvent& event, BOOL bNoteOn)
{
    if (HasNullSynth())
        return FALSE;
    const BOOL bSelected = IsSelected();
    const DWORD dwPort = static_cast<DWORD>(m_lInputPort);
    const BOOL bPortOk = dwPort == kAnyPort || dwPort == event.bPort || bSelected;
    const BOOL bChannelOk = m_wInputChannelMask == kAnyChannel || (m_wInputChannelMask & (1u << (event.bChannel & 0x0F))) || bSelected;
    const BOOL bSelectionOk = bSelected || !m_pDocument || m_pDocument->IsInputNoTrackSelected();
    if (!bPortOk || !bChannelOk || !bSelectionOk)
        return FALSE;
    if (!event.IsNote())
        return TRUE;
    return IsKeyInFilter(event.note.bKey) && IsVelocityInFilter(event.note.bVelocity, bNoteOn);
}

HRESULT CTrack::OnMidiInput(DWORD dwMessage, DWORD dwTime, DWORD dwPort)
{
    // System messages are not for tracks.
    CNivoEvent event;
    if (FAILED(event.SetShortMsg(dwMessage, static_cast<BYTE>(dwPort))))
        return S_FALSE;
    const BYTE bKind = static_cast<BYTE>(dwMessage & 0xF0);
    const BYTE bVelocity = static_cast<BYTE>((dwMessage >> 16) & 0x7F);
    // Note-on or note-off, and whether the track takes the event.
    const BOOL bNoteOn = bKind == 0x90 && bVelocity != 0;
    const BOOL bNoteOff = bKind == 0x80 || (bKind == 0x90 && bVelocity == 0);
    const BOOL bAccepted = AcceptsInputEvent(event, bNoteOn);
    const WORD wPlayedKey = static_cast<WORD>((dwMessage >> 8) & 0x7F);
    // Transpose, 5. the forced channel.
    if (bKind == 0x80 || bKind == 0x90)
    {
        const int nKey = ClampKey(static_cast<int>(wPlayedKey) + m_nInputTranspose);
        dwMessage = (dwMessage & ~0xFF00u) | (static_cast<DWORD>(nKey) << 8);
    }
    if (m_nMidiChannel >= 0 && m_nMidiChannel <= 15)
        dwMessage = (dwMessage & ~0x0Fu) | static_cast<DWORD>(m_nMidiChannel);

    const BOOL bRewire = GetAppConfig()->IsReWirePanelMode() && IsRewirePort(dwPort);
    const DWORD dwTicks = bRewire ? RewireTicks(dwTime) : 0;
    const DWORD dwHeldKey = HeldKeyOf(dwMessage, dwPort);
    // The held notes under the live input's lock.
    CCritSecLock lock(&m_csLiveInput);
    if (bNoteOff)
    {
        if (HeldNote* pHeld = FindHeldNote(dwHeldKey))
        {
            // The note-off of a held note: one note-on fewer; sent once, and once more for
            // every note-on the track sent again for it.
            const CNoteInfo held = pHeld->info;
            EraseHeldNote(dwHeldKey);
            if (held.lNoteOns - 1 > 0)
            {
                const WORD wVelocity = bKind == 0x80 ? 64 : event.note.bVelocity;
                StoreHeldNote(dwHeldKey, CNoteInfo(held.wPlayedKey, wVelocity, held.lNoteOns - 1, 0));
            }
            HRESULT hr = QueueLiveMessage(dwMessage, bRewire, FALSE, dwTicks);
            for (LONG i = 0; i < held.lExtraNoteOns && SUCCEEDED(hr); ++i)
                hr = QueueLiveMessage(dwMessage, bRewire, FALSE, dwTicks);
            return hr;
        }
    }
    if (!bAccepted && !IsSelected())
        return S_FALSE;
    HRESULT hr = QueueLiveMessage(dwMessage, bRewire, FALSE, dwTicks);
    if (hr != S_OK)
        return hr;
    // d. The activity light and the note the stop resets.
    if (m_pMidiMeter)
        m_pMidiMeter->Trigger();
    if (m_pRenderer)
        m_pRenderer->MarkEventsSent();
    // e.
    if (bNoteOn)
    {
        const HeldNote* pHeld = FindHeldNote(dwHeldKey);
        const LONG lCount = pHeld ? pHeld->info.lNoteOns + 1 : 1;
        StoreHeldNote(dwHeldKey, CNoteInfo(wPlayedKey, bVelocity, lCount, 0));
    }
    return S_OK;
}

BOOL CTrack::IsRewirePort(DWORD dwPort)
{
    // The virtual port of the ReWire host is the source's last.
    IMidiInputSource* pSource = GetAudioTransport()->GetMidiInput();
    return pSource && pSource->GetPortCount() > 0 && dwPort == static_cast<DWORD>(pSource->GetPortCount() - 1);
}

DWORD CTrack::RewireTicks(DWORD dwTime)
{
    IUnknown* pSite = GetAudioTransport()->GetNivoHostSite();
    INivoTimeConverter* pConverter = nullptr;
    if (!pSite || FAILED(pSite->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&pConverter))) ||
        !pConverter)
        return 0;
    NivoTime time{};
    time.format = NIVO_TIME_SECONDS;
    time.seconds = static_cast<double>(dwTime) / 1000.0;
    const HRESULT hr = pConverter->ConvertTime(&time, NIVO_TIME_TICKS);
    pConverter->Release();
    return SUCCEEDED(hr) && time.ticks > 0 ? static_cast<DWORD>(time.ticks) : 0;
}

HRESULT CTrack::SetMidiInput(DWORD dwPort, DWORD dwChannel)
{
    IMidiInputSource* pSource = GetAudioTransport()->GetMidiInput();
    const DWORD dwPorts = pSource ? static_cast<DWORD>(std::max(pSource->GetPortCount(), 0)) : 0;
    if (dwPort < dwPorts || dwPort == kAnyPort || dwPort == kOtherPort)
    {
        if (static_cast<DWORD>(m_lInputPort) != dwPort)
        {
            m_lInputPort = static_cast<LONG>(dwPort);
            MarkDocumentModified();
        }
    }
    if (dwChannel == kAnyChannel || dwChannel <= 15)
    {
        const WORD wMask = dwChannel == kAnyChannel ? kAnyChannel : static_cast<WORD>(1u << dwChannel);
        if (m_wInputChannelMask != wMask)
        {
            m_wInputChannelMask = wMask;
            MarkDocumentModified();
        }
    }
    return S_OK;
}

HRESULT CTrack::GetMidiInput(DWORD* pdwPort, DWORD* pdwChannel) const
{
    if (!pdwPort || !pdwChannel)
        return E_POINTER;
    *pdwPort = static_cast<DWORD>(m_lInputPort);
    if (m_wInputChannelMask == kAnyChannel)
    {
        *pdwChannel = kAnyChannel;
        return S_OK;
    }
    DWORD dwChannel = 0;
    for (DWORD i = 0; i < 16; ++i)
    {
        if (m_wInputChannelMask & (1u << i))
            dwChannel = i;
    }
    *pdwChannel = dwChannel;
    return S_OK;
}

HRESULT CTrack::SetInputTranspose(short nSemitones)
{
    if (nSemitones < -127 || nSemitones > 127)
        return E_INVALIDARG;
    m_nInputTranspose = nSemitones;
    // Held notes sound at the new pitch at once.
    CCritSecLock lock(&m_csLiveInput);
    if (m_heldNotes.empty())
        return S_OK;
    for (const HeldNote& note : m_heldNotes)
        SendMessage2(static_cast<BYTE>(0x80 | (note.dwKey & 0x0F)), static_cast<BYTE>((note.dwKey >> 8) & 0x7F));
    std::vector<HeldNote> collected;
    collected.swap(m_heldNotes);
    try
    {
        m_heldNotes.reserve(kHeldNoteCapacity);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (const HeldNote& note : collected)
    {
        const int nChannel = static_cast<int>(note.dwKey & 0x0F);
        const int nKey = ClampKey(static_cast<int>(note.info.wPlayedKey) + m_nInputTranspose);
        const DWORD dwKey = (note.dwKey & 0xFFFF00FFu) | (static_cast<DWORD>(nKey) << 8);
        StoreHeldNote(dwKey, note.info);
        SendNoteOn(nChannel, nKey, note.info.wVelocity);
    }
    return S_OK;
}

HRESULT CTrack::FlushHeldNotes()
{
    CCritSecLock lock(&m_csLiveInput);
    HRESULT hr = S_OK;
    for (const HeldNote& note : m_heldNotes)
    {
        const DWORD dwMessage = (0x80 | (note.dwKey & 0x0F)) | (note.dwKey & 0x7F00);
        HRESULT hrNote = QueueLiveMessage(dwMessage, FALSE, TRUE);
        if (FAILED(hrNote) && SUCCEEDED(hr))
            hr = hrNote;
    }
    m_heldNotes.clear();
    return hr;
}

HRESULT CTrack::ResendHeldNotes()
{
    if (!TryEnterCriticalSection(&m_csLiveInput))
        return S_FALSE;
    HRESULT hr = S_OK;
    for (HeldNote& note : m_heldNotes)
    {
        const DWORD dwMessage = (0x90 | (note.dwKey & 0x0F)) | (note.dwKey & 0x7F00) |
                                (static_cast<DWORD>(note.info.wVelocity & 0x7F) << 16);
        HRESULT hrNote = QueueLiveMessage(dwMessage, FALSE, FALSE);
        if (hrNote == S_OK)
            ++note.info.lExtraNoteOns;
        else if (FAILED(hrNote) && SUCCEEDED(hr))
            hr = hrNote;
    }
    LeaveCriticalSection(&m_csLiveInput);
    return hr;
}

HRESULT CTrack::GetHeldNotes(std::map<DWORD, CNoteInfo>* pNotes)
{
    if (!pNotes)
        return E_POINTER;
    CCritSecLock lock(&m_csLiveInput);
    try
    {
        pNotes->clear();
        for (const HeldNote& note : m_heldNotes)
            pNotes->emplace(note.dwKey, note.info);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTrack::SendBankSelect(int nChannel, LONG lBank, LONG lMethod)
{
    const LONG lKind = lMethod & 0xFF;
    if (nChannel < 0 || nChannel > 15 || lBank == -1 || lKind > 3)
        return S_FALSE;
    const BYTE bStatus = static_cast<BYTE>(0xB0 | nChannel);
    switch (lKind)
    {
    case 0:
        if (lBank < 0 || lBank > 16383)
            return S_FALSE;
        {
            HRESULT hr = SendMessage3(bStatus, 0, static_cast<BYTE>((lBank >> 7) & 0x7F));
            if (FAILED(hr))
                return hr;
            return SendMessage3(bStatus, 32, static_cast<BYTE>(lBank & 0x7F));
        }
    case 1:
        return SendMessage3(bStatus, 0, static_cast<BYTE>(lBank & 0x7F));
    case 2:
        return SendMessage3(bStatus, 32, static_cast<BYTE>(lBank >= 0 && lBank <= 127 ? lBank : (lBank >> 7) & 0x7F));
    default:
        return SendMessage2(static_cast<BYTE>(0xC0 | nChannel), static_cast<BYTE>(std::min<LONG>(lBank + 100, 127)));
    }
}

HRESULT CTrack::SendProgramChange(int nChannel, LONG lProgram)
{
    if (nChannel < 0 || nChannel > 15 || lProgram == -1 || !CanProcessEvents())
        return S_FALSE;
    return SendMessage2(static_cast<BYTE>(0xC0 | nChannel), static_cast<BYTE>(lProgram & 0x7F));
}

HRESULT CTrack::StepPatch(int nDirection)
{
    // No direction or no soft synth: nothing to step.
    ISynthWrap* pSynth = GetSynth(0);
    INivoSoftSynth* pSoftSynth = pSynth ? pSynth->GetSoftSynth() : nullptr;
    if (nDirection == 0 || !pSoftSynth)
        return S_FALSE;
    // The channel's current bank and patch.
    const int nChannel = m_nMidiChannel >= 0 && m_nMidiChannel <= 15 ? m_nMidiChannel : 0;
    LONG lBank = -1;
    LONG lPatch = -1;
    HRESULT hr = pSynth->GetChannelBank(nChannel, &lBank);
    if (SUCCEEDED(hr))
        hr = pSynth->GetChannelPatch(nChannel, &lPatch);
    if (FAILED(hr))
        return hr;
    // The banks of the channel's instrument, else the synth's own.
    LONG* pBanks = nullptr;
    LONG lCount = 0;
    INivoSoftSynth2* pSynth2 = nullptr;
    INivoInstrument* pInstrument = nullptr;
    if (SUCCEEDED(pSoftSynth->QueryInterface(IID_INivoSoftSynth2, reinterpret_cast<void**>(&pSynth2))) && pSynth2)
    {
        pSynth2->GetInstrument(nChannel, &pInstrument);
        pSynth2->Release();
    }
    if (pInstrument)
    {
        pInstrument->GetBanks(&pBanks, &lCount);
        pInstrument->Release();
    }
    else
    {
        pSoftSynth->GetBanks(&pBanks, &lCount);
    }
    if (!pBanks)
        lCount = 0;
    LONG lIndex = -1;
    for (LONG i = 0; i < lCount; ++i)
    {
        if (pBanks[i] == lBank)
        {
            lIndex = i;
            break;
        }
    }
    // A patch of none wraps either way.
    constexpr LONG kNone = -1;
    LONG lNewPatch = lPatch < 0 || lPatch > 127 ? kNone : lPatch;
    if (nDirection >= 1)
    {
        lNewPatch = lNewPatch == kNone ? 128 : lNewPatch + 1;
        if (lNewPatch > 127)
        {
            lNewPatch = 0;
            ++lIndex;
        }
        else if (lIndex == -1)
        {
            lIndex = 0;
        }
        if (lIndex >= lCount)
        {
            lIndex = -1;
            lNewPatch = kNone;
        }
    }
    else
    {
        lNewPatch = lNewPatch == kNone ? -1 : lNewPatch - 1;
        if (lNewPatch < 0)
        {
            lNewPatch = 127;
            if (lIndex == -1)
                lIndex = lCount - 1;
            else if (--lIndex < 0)
            {
                lIndex = -1;
                lNewPatch = kNone;
            }
        }
    }
    // The new bank and patch go to the instrument.
    if (lCount > 0)
    {
        const LONG lNewBank = lIndex >= 0 ? pBanks[lIndex] : -1;
        if (lNewBank != -1)
            SendBankSelect(nChannel, lNewBank, 0);
        pSynth->SetChannelBank(nChannel, lNewBank);
        if (lNewPatch != kNone)
            SendProgramChange(nChannel, lNewPatch);
        pSynth->SetChannelPatch(nChannel, lNewPatch);
    }
    if (pBanks)
        CoTaskMemFree(pBanks);
    return S_OK;
}

HRESULT CTrack::SendNoteOn(int nChannel, int nKey, int nVelocity)
{
    if (nChannel < 0 || nChannel > 15)
        return S_FALSE;
    return SendMessage3(static_cast<BYTE>(0x90 | nChannel), static_cast<BYTE>(nKey & 0x7F), static_cast<BYTE>(nVelocity & 0x7F));
}

HRESULT CTrack::PassLiveQueue(CNivoDataQueue** ppQueue)
{
    // The chain's input pass leaves its result in the live output queue and the input empty
    // (the two may change places); without a chain the records pass unchanged.
    HRESULT hr = S_OK;
    if (m_pNivoChain)
    {
        hr = m_pNivoChain->ProcessInput(ppQueue, &m_pLiveOutputQueue);
    }
    else
    {
        const LONG lCount = (*ppQueue)->GetCount();
        for (LONG i = 0; i < lCount && SUCCEEDED(hr); ++i)
        {
            NivoData record;
            hr = (*ppQueue)->GetAt(i, &record);
            if (SUCCEEDED(hr))
                hr = m_pLiveOutputQueue->Add(&record);
        }
    }
    (*ppQueue)->Clear();
    if (FAILED(hr))
    {
        m_pLiveOutputQueue->Clear();
        return hr;
    }
    // The root's arpeggiator takes the chain's result; its S_FALSE (not enabled) keeps it.
    IArpeggiator* pArpeggiator = m_arpeggiator.GetArpeggiator();
    if (pArpeggiator && m_pLiveOutputQueue->GetCount() > 0)
    {
        std::swap(*ppQueue, m_pLiveOutputQueue);
        hr = pArpeggiator->OnInput(*ppQueue, m_pLiveOutputQueue);
        if (hr == S_FALSE)
            std::swap(*ppQueue, m_pLiveOutputQueue);
        (*ppQueue)->Clear();
        if (FAILED(hr))
        {
            m_pLiveOutputQueue->Clear();
            return hr;
        }
    }
    ISynthWrap* pSynth = GetRenderSynth();
    INivoSoftSynth* pSoftSynth = pSynth ? pSynth->GetSoftSynth() : nullptr;
    hr = S_OK;
    if (pSoftSynth && m_pLiveOutputQueue->GetCount() > 0)
    {
        // A live message sounds at once, the transport stopped or not.
        NoteSoundActivity();
        hr = pSoftSynth->OnLiveInput(m_nId, m_pLiveOutputQueue);
    }
    m_pLiveOutputQueue->Clear();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrack::DrainLiveQueue(CNivoDataQueue** ppQueue)
{
    // The queue's messages are counted and the live output queue emptied.
    const LONG lCount = (*ppQueue)->GetCount();
    m_pLiveOutputQueue->Clear();
    // Without an instrument the messages go nowhere (S_FALSE: nothing was passed on).
    ISynthWrap* pSynth = GetRenderSynth();
    if (!pSynth || !pSynth->GetSoftSynth())
    {
        (*ppQueue)->Clear();
        return S_FALSE;
    }
    if (lCount == 0)
        return S_OK;
    // The messages go on to the instrument.
    return PassLiveQueue(ppQueue);
}

HRESULT CTrack::AddControllerResetLocked()
{
    for (DWORD dwChannel = 0; dwChannel < 16; ++dwChannel)
    {
        // Modulation 0, sustain 0, the pitch wheel at its centre (0x2000: LSB 0, MSB 0x40).
        for (DWORD dwMessage : {0x0001B0u | dwChannel, 0x0040B0u | dwChannel, 0x4000E0u | dwChannel})
        {
            NivoData record = {0, dwMessage};
            HRESULT hr = m_pLiveInputQueue->Add(&record);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT CTrack::QueueControllerReset()
{
    if (!CanProcessEvents())
        return 1;
    // A message being queued keeps the lock a moment: the reset then waits for the next pass
    // over the queue instead of the render thread waiting for the lock. The queues change
    // places under the lock: read them inside.
    if (!TryEnterCriticalSection(&m_csQueue))
    {
        m_bControllerResetPending.store(TRUE, std::memory_order_release);
        NoteSoundActivity();
        return S_OK;
    }
    if (!m_pLiveInputQueue || !m_pRewireInputQueue)
    {
        LeaveCriticalSection(&m_csQueue);
        return E_FAIL;
    }
    m_bControllerResetPending.store(FALSE, std::memory_order_relaxed);
    HRESULT hr = AddControllerResetLocked();
    LeaveCriticalSection(&m_csQueue);
    NoteSoundActivity();
    return hr;
}

HRESULT CTrack::ProcessLiveInput()
{
    // A message being queued keeps the lock a moment: it waits for the next buffer. The queues
    // change places under the lock (the MIDI-effect host's pulse swaps them): read them inside.
    if (!TryEnterCriticalSection(&m_csQueue))
        return S_FALSE;
    if (!m_pLiveInputQueue || !m_pRewireInputQueue || !m_pLiveOutputQueue)
    {
        LeaveCriticalSection(&m_csQueue);
        return S_FALSE;
    }
    HRESULT hr = S_OK;
    if (m_bControllerResetPending.exchange(FALSE, std::memory_order_acq_rel))
        hr = AddControllerResetLocked();
    HRESULT hrDrain = DrainLiveQueue(&m_pLiveInputQueue);
    if (SUCCEEDED(hr))
        hr = hrDrain;
    if (GetAppConfig()->IsReWirePanelMode())
    {
        HRESULT hrRewire = DrainLiveQueue(&m_pRewireInputQueue);
        if (SUCCEEDED(hr))
            hr = hrRewire;
    }
    LeaveCriticalSection(&m_csQueue);
    return hr;
}

HRESULT CTrack::PulseLiveInput()
{
    // The pulse lets the chain's plug-ins answer even an empty queue. The queues change places
    // under the lock (the render pass's drain swaps them too): read them inside.
    if (!m_pNivoChain)
        return S_FALSE;
    CCritSecLock lock(&m_csQueue);
    if (!m_pLiveInputQueue || !m_pLiveOutputQueue)
        return S_FALSE;
    // While the instrument's outputs wait to be reconnected nothing reaches it.
    if (IsReconnectNeeded())
        return S_FALSE;
    m_pLiveOutputQueue->Clear();
    return PassLiveQueue(&m_pLiveInputQueue);
}
