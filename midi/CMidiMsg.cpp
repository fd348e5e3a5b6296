/*
 * Recognises one kind of controller message in incoming MIDI, extracts its value and tells the
 * listeners. The router offers candidates to Match, MatchParam or MatchSysEx, which check the
 * serial, the port and the type's own bytes, store m_dwValue and finish in Notify. BuildShortMsgOn
 * goes the other way, from value to message, and the router derives keys from it. The first
 * listener binds the pattern to the router and the last one to leave unbinds it. Changing the
 * fields of a bound pattern does not update the router's keys; its RebuildIndex must be called
 * afterwards.
 */
#include "CMidiMsg.h"

#include "CMidiInputRouter.h"
#include "CMidiMsgListener.h"
#include "CPersistArchive.h"
#include "IMidiRouterHost.h"

#include <algorithm>
#include <cstring>
#include <new>

CMidiMsg::CMidiMsg(IMidiRouterHost* pOwner) : CJovPersistObject(0, kClassId), m_pOwner(pOwner)
{
}

CMidiMsg::CMidiMsg(const CMidiMsg& other) : CJovPersistObject(other), m_pOwner(other.m_pOwner)
{
    *this = other;
}

// The owner and the listeners are not copied here: an assigned pattern keeps its own, and a
// copy-constructed one starts without listeners and therefore unbound.
CMidiMsg& CMidiMsg::operator=(const CMidiMsg& other)
{
    if (this == &other)
        return *this;
    m_dwType = other.m_dwType;
    m_wNumber = other.m_wNumber;
    m_wSecondNumber = other.m_wSecondNumber;
    m_wFixedValue = other.m_wFixedValue;
    m_wSelectorValue = other.m_wSelectorValue;
    m_wSelectorController = other.m_wSelectorController;
    m_cbTextLength = other.m_cbTextLength;
    m_dwReservedCount = other.m_dwReservedCount;
    m_wFillByte = other.m_wFillByte;
    m_dwConvert = other.m_dwConvert;
    m_wNrpnNumber = other.m_wNrpnNumber;
    m_wRpnNumber = other.m_wRpnNumber;
    m_wNoteKey = other.m_wNoteKey;
    m_nChannel = other.m_nChannel;
    m_lPort = other.m_lPort;
    m_dwRange = other.m_dwRange;
    m_dwValue = other.m_dwValue;
    m_dwPrevious = other.m_dwPrevious;
    m_cbLastSent = other.m_cbLastSent;
    m_lLastSentValue = other.m_lLastSentValue;
    m_bSuppressRepeats = other.m_bSuppressRepeats;
    m_bValueFilter = other.m_bValueFilter;
    m_dwFilterValue = other.m_dwFilterValue;
    m_lLastSerial = other.m_lLastSerial;
    m_prefix = other.m_prefix;
    m_suffix = other.m_suffix;
    return *this;
}

CMidiMsg::~CMidiMsg()
{
    // A target removes itself before it goes; a pattern still bound leaves the router here.
    if (!m_listeners.Current().empty() && m_pOwner)
    {
        // RemoveBinding waits for dispatches on other threads, so none of them still reads this
        // pattern when its members go.
        if (CMidiInputRouter* pRouter = m_pOwner->GetMidiInputRouter())
            pRouter->RemoveBinding(this);
    }
}

int CMidiMsg::Notify(LONG lSerial)
{
    // Recorded before the listeners run, so the same serial offered again, even from within a
    // listener's call, is refused.
    m_lLastSerial = lSerial;
    // The copy stays whole while a listener leaves the set from its own call.
    CPublished<std::vector<CMidiMsgListener*>>::CReader listeners(m_listeners);
    for (CMidiMsgListener* pListener : *listeners)
        pListener->OnValue(this, m_dwValue, m_dwRange);
    return 1;
}

int CMidiMsg::Match(LONG lSerial, DWORD dwMessage, int nPort)
{
    if (lSerial == m_lLastSerial)
        return 0;
    const DWORD dwChannel = dwMessage & 0x0F;
    if ((m_nChannel != -1 && static_cast<DWORD>(m_nChannel) != dwChannel) || !CheckPort(nPort))
        return 0;
    const DWORD dwStatus = dwMessage & 0xF0;
    const DWORD d1 = (dwMessage >> 8) & 0xFF;
    const DWORD d2 = (dwMessage >> 16) & 0xFF;
    bool bMatch = false;
    switch (m_dwType)
    {
    case kController:
        if (dwStatus == 0xB0 && d1 == m_wNumber)
        {
            m_dwValue = d2;
            bMatch = true;
        }
        break;
    case kControllerNumber:
        // Number and value swap roles: with a fixed value of 127, the message B0 14 7F gives 20,
        // the controller's number.
        if (dwStatus == 0xB0 && d2 == m_wFixedValue)
        {
            m_dwValue = d1;
            bMatch = true;
        }
        break;
    case kSelectedController:
    {
        // The previous message must equal the selector in channel, controller and value:
        // controller 99 at 5 on channel 0 is 0x0563B0.
        const DWORD dwSelector = (0xB0 | dwChannel) | static_cast<DWORD>(m_wSelectorController) << 8 |
                                 static_cast<DWORD>(m_wSelectorValue) << 16;
        if (dwStatus == 0xB0 && d1 == m_wNumber && m_dwPrevious == dwSelector)
        {
            m_dwValue = d2;
            bMatch = true;
        }
        // Stored whether or not the message matched, so another one offered in between breaks the
        // sequence. Messages whose key leads to a different bucket are not offered and leave it
        // intact.
        m_dwPrevious = dwMessage;
        break;
    }
    case kController14MsbFirst:
    case kController14LsbFirst:
    {
        const bool bMsbFirst = m_dwType == kController14MsbFirst;
        // Other kinds of message leave m_dwPrevious alone, so a note between the two halves does
        // not break the pair.
        if (dwStatus != 0xB0)
            break;
        if (d1 == m_wNumber)
        {
            // The first half replaces the old value and the second is ORed in: high half 5 and low
            // half 3 give 640, then 643. With the low half first it is 3, then 3 | 640, again 643.
            m_dwValue = bMsbFirst ? d2 * 128 : d2;
        }
        else if (d1 == m_wSecondNumber)
        {
            const DWORD dwFirst = (0xB0 | dwChannel) | static_cast<DWORD>(m_wNumber) << 8;
            // Only the status and controller of the first half are compared, as its value may be
            // anything.
            bMatch = (m_dwPrevious & 0xFFFF) == dwFirst;
            m_dwValue |= bMsbFirst ? d2 : d2 * 128;
        }
        m_dwPrevious = dwMessage;
        break;
    }
    case kPitchWheel:
        if (dwStatus == 0xE0)
        {
            // The low seven bits come first: data bytes 0 and 64 give 8192, the centre position.
            m_dwValue = d1 + d2 * 128;
            bMatch = true;
        }
        break;
    case kNote:
        if (dwStatus == 0x90 && d1 == m_wNoteKey)
        {
            m_dwValue = d2;
            bMatch = true;
        }
        else if (dwStatus == 0x80 && d1 == m_wNoteKey)
        {
            // A release reads as 0 whatever its velocity, the same as a note-on with velocity 0.
            m_dwValue = 0;
            bMatch = true;
        }
        break;
    case kAnyNote:
        if (dwStatus == 0x90)
        {
            m_dwValue = d2;
            bMatch = true;
        }
        else if (dwStatus == 0x80)
        {
            m_dwValue = 0;
            bMatch = true;
        }
        break;
    case kChannelAftertouch:
        if (dwStatus == 0xD0)
        {
            m_dwValue = d1;
            bMatch = true;
        }
        break;
    default:
        break;
    }
    if (!bMatch)
        return 0;
    // Tested once the value is known. A refused value stays in m_dwValue, but no listener hears of
    // it and the serial is not recorded.
    if (m_bValueFilter && m_dwValue != m_dwFilterValue)
        return 0;
    return Notify(lSerial);
}

int CMidiMsg::MatchParam(LONG lSerial, int nKind, int nNumber, int nChannel, int nValue, int nPort)
{
    if (lSerial == m_lLastSerial)
        return 0;
    if ((m_nChannel != -1 && m_nChannel != nChannel) || (m_lPort != -1 && m_lPort != nPort))
        return 0;
    // Kind 1 is an NRPN and kind 2 an RPN. The type must be compared because the router's key
    // ignores the kind: number 5 of each shares a key on the same channel.
    const bool bMatch = (nKind == 1 && m_dwType == kNrpn && m_wNrpnNumber == nNumber) ||
                        (nKind == 2 && m_dwType == kRpn && m_wRpnNumber == nNumber);
    if (!bMatch)
        return 0;
    m_dwValue = static_cast<DWORD>(nValue);
    return Notify(lSerial);
}

int CMidiMsg::MatchSysEx(LONG lSerial, DWORD cb, const BYTE* pBytes, int nPort)
{
    if (lSerial == m_lLastSerial || !CheckPort(nPort) || !pBytes)
        return 0;
    if (m_dwType != kSysEx1 && m_dwType != kSysEx2MsbFirst && m_dwType != kSysEx2LsbFirst)
        return 0;
    const size_t nData = m_dwType == kSysEx1 ? 1 : 2;
    // The exact length is checked first, which keeps the reads below inside the message: a prefix
    // of 4, two data bytes and a suffix of 1 accept only 7 bytes.
    if (cb != m_prefix.size() + nData + m_suffix.size())
        return 0;
    if (!std::equal(m_prefix.begin(), m_prefix.end(), pBytes) ||
        !std::equal(m_suffix.begin(), m_suffix.end(), pBytes + m_prefix.size() + nData))
        return 0;
    const BYTE* pData = pBytes + m_prefix.size();
    if (m_dwType == kSysEx1)
        m_dwValue = pData[0];
    else if (m_dwType == kSysEx2MsbFirst)
        m_dwValue = pData[0] * 128u + pData[1];
    else
        m_dwValue = pData[0] + pData[1] * 128u;
    return Notify(lSerial);
}

// Splits a value the way Match joins it: 643 becomes halves 5 and 3, in the order of the type. A
// part past the last one, or a type without a short message, gives 0. The packing keeps seven
// bits, so 128 for a plain controller becomes 0.
DWORD CMidiMsg::BuildShortMsgOn(DWORD dwValue, int nPart, int nChannel) const
{
    const DWORD ch = static_cast<DWORD>(nChannel) & 0x0F;
    auto pack = [ch](DWORD dwStatus, DWORD d1, DWORD d2) {
        return (dwStatus | ch) | (d1 & 0x7F) << 8 | (d2 & 0x7F) << 16;
    };
    const DWORD dwNone = 0;
    switch (m_dwType)
    {
    case kController:
        return nPart == 0 ? pack(0xB0, m_wNumber, dwValue) : dwNone;
    case kControllerNumber:
        return nPart == 0 ? pack(0xB0, dwValue, m_wFixedValue) : dwNone;
    case kSelectedController:
        if (nPart == 0)
            return pack(0xB0, m_wSelectorController, m_wSelectorValue);
        return nPart == 1 ? pack(0xB0, m_wNumber, dwValue) : dwNone;
    case kController14MsbFirst:
        if (nPart == 0)
            return pack(0xB0, m_wNumber, dwValue / 128);
        return nPart == 1 ? pack(0xB0, m_wSecondNumber, dwValue % 128) : dwNone;
    case kController14LsbFirst:
        if (nPart == 0)
            return pack(0xB0, m_wNumber, dwValue % 128);
        return nPart == 1 ? pack(0xB0, m_wSecondNumber, dwValue / 128) : dwNone;
    case kPitchWheel:
        return nPart == 0 ? pack(0xE0, dwValue % 128, dwValue / 128) : dwNone;
    case kNote:
        return nPart == 0 ? pack(0x90, m_wNoteKey, dwValue) : dwNone;
    case kAnyNote:
        return nPart == 0 ? pack(0x90, 0, dwValue) : dwNone;
    case kChannelAftertouch:
        return nPart == 0 ? pack(0xD0, dwValue, 0) : dwNone;
    default:
        return dwNone;
    }
}

size_t CMidiMsg::GetListenerCount()
{
    std::lock_guard<std::mutex> guard(m_listenersLock);
    return m_listeners.Current().size();
}

HRESULT CMidiMsg::AddListener(CMidiMsgListener* pListener)
{
    if (!pListener)
        return E_POINTER;
    bool bFirst = false;
    {
        std::lock_guard<std::mutex> guard(m_listenersLock);
        const std::vector<CMidiMsgListener*>& current = m_listeners.Current();
        // The set is sorted by pointer, which this search, the insertion and RemoveListener rely
        // on. A listener already present changes nothing.
        if (std::binary_search(current.begin(), current.end(), pListener))
            return S_FALSE;
        // A changed copy is swapped in instead of editing the set in place, because Notify may be
        // walking it on another thread.
        std::unique_ptr<std::vector<CMidiMsgListener*>> pNext(new (std::nothrow) std::vector<CMidiMsgListener*>());
        if (!pNext)
            return E_OUTOFMEMORY;
        try
        {
            *pNext = current;
            pNext->insert(std::lower_bound(pNext->begin(), pNext->end(), pListener), pListener);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        // Read before Swap, because current refers to the set being replaced.
        bFirst = current.empty();
        m_listeners.Swap(std::move(pNext));
    }
    // Waiting with m_listenersLock held could deadlock: a listener inside a running Notify may
    // itself add or remove listeners and need that lock.
    m_listeners.Synchronize();
    // The first listener binds the pattern with the router.
    CMidiInputRouter* pRouter = m_pOwner ? m_pOwner->GetMidiInputRouter() : nullptr;
    if (bFirst && pRouter)
        pRouter->AddBinding(this);
    return S_OK;
}

HRESULT CMidiMsg::RemoveListener(CMidiMsgListener* pListener)
{
    if (!pListener)
        return E_POINTER;
    bool bLast = false;
    {
        std::lock_guard<std::mutex> guard(m_listenersLock);
        const std::vector<CMidiMsgListener*>& current = m_listeners.Current();
        if (!std::binary_search(current.begin(), current.end(), pListener))
            return S_FALSE;
        std::unique_ptr<std::vector<CMidiMsgListener*>> pNext(new (std::nothrow) std::vector<CMidiMsgListener*>(current));
        if (!pNext)
            return E_OUTOFMEMORY;
        pNext->erase(std::lower_bound(pNext->begin(), pNext->end(), pListener));
        bLast = pNext->empty();
        m_listeners.Swap(std::move(pNext));
    }
    // No dispatch tells the listener a value once this returns (but from its own call).
    m_listeners.Synchronize();
    CMidiInputRouter* pRouter = m_pOwner ? m_pOwner->GetMidiInputRouter() : nullptr;
    // Until the router lets go, a dispatch can still match this pattern, but with an empty set it
    // tells nobody.
    if (bLast && pRouter)
        pRouter->RemoveBinding(this);
    return S_OK;
}

HRESULT CMidiMsg::SetBytes(std::vector<BYTE>& bytes, const BYTE* pBytes, DWORD cb)
{
    if (!pBytes)
        return E_POINTER;
    // An empty sequence leaves the stored bytes as they were, so a prefix or suffix can be
    // replaced but not cleared this way.
    if (cb == 0)
        return S_FALSE;
    try
    {
        bytes.assign(pBytes, pBytes + cb);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiMsg::SetPrefix(const BYTE* pBytes, DWORD cb)
{
    return SetBytes(m_prefix, pBytes, cb);
}

HRESULT CMidiMsg::SetSuffix(const BYTE* pBytes, DWORD cb)
{
    return SetBytes(m_suffix, pBytes, cb);
}

const BYTE* CMidiMsg::GetPrefix(DWORD* pcb) const
{
    if (pcb)
        *pcb = static_cast<DWORD>(m_prefix.size());
    // The pointer leads into the vector itself, so it holds only until the prefix is next changed.
    return m_prefix.empty() ? nullptr : m_prefix.data();
}

const BYTE* CMidiMsg::GetSuffix(DWORD* pcb) const
{
    if (pcb)
        *pcb = static_cast<DWORD>(m_suffix.size());
    return m_suffix.empty() ? nullptr : m_suffix.data();
}

HRESULT CMidiMsg::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = S_OK;
    // Loaded into locals first: a refused pattern leaves this one as it was.
    DWORD dwType = m_dwType;
    DWORD dwRange = m_dwRange;
    BOOL bValueFilter = m_bValueFilter;
    BOOL bSuppressRepeats = m_bSuppressRepeats;
    SHORT nChannel = m_nChannel;
    LONG lPort = m_lPort;
    // The order of these calls is the stored layout for saving and loading alike, so reordering
    // them makes existing data unreadable. The type goes first because it decides which words
    // follow the common fields.
    PERSIST_IO(dwType);
    PERSIST_IO(dwRange);
    hr = pArchive->SerializeBool(&bValueFilter);
    if (FAILED(hr))
        return hr;
    hr = pArchive->SerializeBool(&bSuppressRepeats);
    if (FAILED(hr))
        return hr;
    PERSIST_IO(nChannel);
    PERSIST_IO(lPort);
    // The limit is 127 * 128 + 127 = 16383, and it is tested on loading alone.
    if (!pArchive->IsSaving())
    {
        // No source gives more than 14 bits: a larger range is a damaged file.
        if (dwRange > 16383)
            return E_UNEXPECTED;
    }
    WORD w1 = 0;
    WORD w2 = 0;
    // Each word is filled from its member first, so saving writes the current value, while loading
    // overwrites only the local.
    switch (dwType)
    {
    case kController:
        w1 = m_wNumber;
        PERSIST_IO(w1);
        break;
    case kControllerNumber:
        w1 = m_wFixedValue;
        PERSIST_IO(w1);
        break;
    case kSelectedController:
        w1 = m_wSelectorValue;
        w2 = m_wSelectorController;
        PERSIST_IO(w1);
        PERSIST_IO(w2);
        break;
    case kController14MsbFirst:
    case kController14LsbFirst:
        w1 = m_wNumber;
        w2 = m_wSecondNumber;
        PERSIST_IO(w1);
        PERSIST_IO(w2);
        break;
    case kNrpn:
        w1 = m_wNrpnNumber;
        PERSIST_IO(w1);
        break;
    case kRpn:
        w1 = m_wRpnNumber;
        PERSIST_IO(w1);
        break;
    case kNote:
        w1 = m_wNoteKey;
        PERSIST_IO(w1);
        break;
    case kPitchWheel:
    case kAnyNote:
    case kChannelAftertouch:
        break;
    default:
        // Types not listed above, the SysEx ones among them, are refused when saving as well as
        // when loading.
        return E_UNEXPECTED;
    }
    if (pArchive->IsSaving())
        return S_OK;
    // Nothing from here on can fail, so the pattern is not left half loaded. Fields the loaded
    // type does not use keep their old values.
    m_dwType = dwType;
    m_dwRange = dwRange;
    m_bValueFilter = bValueFilter ? TRUE : FALSE;
    m_bSuppressRepeats = bSuppressRepeats ? TRUE : FALSE;
    m_nChannel = nChannel;
    m_lPort = lPort;
    switch (dwType)
    {
    case kController:
        m_wNumber = w1;
        break;
    case kControllerNumber:
        m_wFixedValue = w1;
        break;
    case kSelectedController:
        m_wSelectorValue = w1;
        m_wSelectorController = w2;
        break;
    case kController14MsbFirst:
    case kController14LsbFirst:
        m_wNumber = w1;
        m_wSecondNumber = w2;
        break;
    case kNrpn:
        m_wNrpnNumber = w1;
        break;
    case kRpn:
        m_wRpnNumber = w1;
        break;
    case kNote:
        m_wNoteKey = w1;
        break;
    default:
        break;
    }
    return S_OK;
}
