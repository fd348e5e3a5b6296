/*
 * Matches incoming MIDI against the bound patterns through a hashed index, so a message is tested
 * against a few candidates instead of the whole list. Publish computes the keys a pattern's
 * messages will have, and OnShortMsg, OnParamMsg and OnSysEx compute keys from what arrives; both
 * sides must use the same formulas, or a pattern is missed. Different messages can share a key, so
 * the pattern's own match methods decide. Changing the bindings replaces the index under
 * m_writeLock, then waits outside the lock for dispatches still reading the old one.
 */
#include "CMidiInputRouter.h"

#include "CMidiMsg.h"

#include <algorithm>

// The low nibble picks the bucket and the high nibble sets a bit in that bucket's mask: key 0xB7
// goes to bucket 7 and sets bit 11. A pattern entered twice in one bucket stays a single entry, so
// a pass offers it the message once.
void CMidiInputRouter::Index::Enter(CMidiMsg* pPattern, DWORD dwKey)
{
    const DWORD dwLow = dwKey & 0x0F;
    const DWORD dwHigh = (dwKey >> 4) & 0x0F;
    wBucketMask |= static_cast<WORD>(1u << dwLow);
    wHighMasks[dwLow] |= static_cast<WORD>(1u << dwHigh);
    std::vector<CMidiMsg*>& bucket = buckets[dwLow];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), pPattern);
    if (it == bucket.end() || *it != pPattern)
        bucket.insert(it, pPattern);
}

// True means only that some pattern in the bucket was entered with this key; its neighbours there
// may have other high nibbles.
bool CMidiInputRouter::Index::Has(DWORD dwKey) const
{
    const DWORD dwLow = dwKey & 0x0F;
    const DWORD dwHigh = (dwKey >> 4) & 0x0F;
    return (wBucketMask & (1u << dwLow)) && (wHighMasks[dwLow] & (1u << dwHigh));
}

CMidiInputRouter::CMidiInputRouter() : CNrpnContext(FALSE)
{
}

void CMidiInputRouter::Publish(std::vector<CMidiMsg*> bindings)
{
    std::unique_ptr<Index> pIndex(new Index);
    pIndex->bindings = std::move(bindings);
    for (CMidiMsg* pPattern : pIndex->bindings)
    {
        const int nFirst = pPattern->m_nChannel == -1 ? 0 : pPattern->m_nChannel & 0x0F;
        const int nLast = pPattern->m_nChannel == -1 ? 15 : nFirst;
        for (int ch = nFirst; ch <= nLast; ++ch)
        {
            const DWORD dwType = pPattern->m_dwType;
            // In this switch, continue finishes the channel, while break goes on to the SysEx and
            // short-message keys below.
            switch (dwType)
            {
            case CMidiMsg::kControllerNumber:
            {
                const DWORD v = pPattern->m_wFixedValue;
                // The controller number is the varying part here, so the fixed value is keyed
                // instead: channel 2 with value 64 gives 0x42, which OnShortMsg computes from d2.
                pIndex->Enter(pPattern, static_cast<DWORD>(ch) ^ (v & 0x7F) ^ (v / 256));
                pIndex->bControllerNumbers = true;
                continue;
            }
            case CMidiMsg::kNrpn:
            case CMidiMsg::kRpn:
            {
                const DWORD n = dwType == CMidiMsg::kNrpn ? pPattern->m_wNrpnNumber : pPattern->m_wRpnNumber;
                pIndex->Enter(pPattern, static_cast<DWORD>(ch) ^ (n & 0x7F) ^ (n / 256));
                continue;
            }
            case CMidiMsg::kAnyNote:
                pIndex->Enter(pPattern, 0x90u | static_cast<DWORD>(ch));
                pIndex->bAnyNotes = true;
                continue;
            case CMidiMsg::kNote:
                // A note gets a note-off key here and a note-on key below: without a value filter,
                // note 60 on channel 0 gives 0xBC and 0xAC.
                pIndex->Enter(pPattern, (0x80u | static_cast<DWORD>(ch)) ^ pPattern->m_wNoteKey);
                break;  // then as the other short messages, for the note-on
            default:
                break;
            }
            const bool bSysEx = (dwType >= CMidiMsg::kSysEx1 && dwType <= CMidiMsg::kSysExText) || dwType > CMidiMsg::kChannelAftertouch;
            if (bSysEx)
            {
                DWORD cbPrefix = 0;
                const BYTE* pPrefix = pPattern->GetPrefix(&cbPrefix);
                DWORD dwKey = 0;
                for (DWORD i = 0; i < cbPrefix; ++i)
                    dwKey ^= pPrefix[i];
                // The key is the XOR of the whole prefix: F0 7E gives 0x8E, which OnSysEx reaches
                // after its second byte.
                pIndex->Enter(pPattern, dwKey);
                pIndex->lShortestSysExPrefix = std::min<LONG>(pIndex->lShortestSysExPrefix, static_cast<LONG>(cbPrefix));
                continue;
            }
            const int nParts = (dwType >= CMidiMsg::kSelectedController && dwType <= CMidiMsg::kController14LsbFirst) ? 2 : 1;
            for (int j = 0; j < nParts; ++j)
            {
                DWORD dwKey;
                if (j == nParts - 1 && pPattern->m_bValueFilter)
                {
                    // Keyed by the value it waits for, as the value-filter pass keys a message.
                    const DWORD m = pPattern->BuildShortMsgOn(pPattern->m_dwFilterValue, j, ch);
                    // Controller 7 on channel 0 waiting for 127 gives 0xB0 ^ 0x07 ^ 0x7F = 0xC8.
                    dwKey = (m & 0xFF) ^ ((m >> 8) & 0xFF) ^ ((m >> 16) & 0xFF);
                    pIndex->bValueFiltered = true;
                }
                else
                {
                    const DWORD m = pPattern->BuildShortMsgOn(0, j, ch);
                    const DWORD s = m & 0xFF;
                    // Channel aftertouch and pitch wheel carry value bits in the first data byte,
                    // so only their status can be keyed. Controller 7 on channel 0 gives 0xB0 ^
                    // 0x07 = 0xB7.
                    dwKey = ((s & 0xF0) == 0xD0 || (s & 0xF0) == 0xE0) ? s : s ^ ((m >> 8) & 0xFF);
                }
                pIndex->Enter(pPattern, dwKey);
            }
        }
    }
    m_index.Swap(std::move(pIndex));
}

int CMidiInputRouter::AddBinding(CMidiMsg* pPattern)
{
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        std::vector<CMidiMsg*> bindings = m_index.Current().bindings;
        auto it = std::lower_bound(bindings.begin(), bindings.end(), pPattern);
        if (it != bindings.end() && *it == pPattern)
            return 0;
        bindings.insert(it, pPattern);
        Publish(std::move(bindings));
    }
    m_index.Synchronize();
    return 1;
}

int CMidiInputRouter::RemoveBinding(CMidiMsg* pPattern)
{
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        std::vector<CMidiMsg*> bindings = m_index.Current().bindings;
        auto it = std::lower_bound(bindings.begin(), bindings.end(), pPattern);
        if (it == bindings.end() || *it != pPattern)
            return 0;
        bindings.erase(it);
        Publish(std::move(bindings));
    }
    // Without the lock: a pattern's listener may rebind from its own call meanwhile.
    m_index.Synchronize();
    return 1;
}

void CMidiInputRouter::RebuildIndex()
{
    {
        std::lock_guard<std::mutex> guard(m_writeLock);
        // Publish takes its list by value, so the bindings are copied before the index that holds
        // them is replaced.
        Publish(m_index.Current().bindings);
    }
    m_index.Synchronize();
}

size_t CMidiInputRouter::GetBindingCount()
{
    std::lock_guard<std::mutex> guard(m_writeLock);
    return m_index.Current().bindings.size();
}

bool CMidiInputRouter::Pass(const Index& index, DWORD dwKey, bool bFiltered, DWORD dwMessage, int nPort)
{
    bool bMatched = false;
    if (index.Has(dwKey))
    {
        for (CMidiMsg* pPattern : index.buckets[dwKey & 0x0F])
        {
            if ((pPattern->m_bValueFilter != FALSE) == bFiltered && pPattern->Match(m_lSerial, dwMessage, nPort))
                bMatched = true;
        }
    }
    // Advanced even when the bucket was skipped. A pattern refuses the serial it last reacted to,
    // so the next pass needs a new one.
    ++m_lSerial;
    return bMatched;
}

int CMidiInputRouter::OnShortMsg(DWORD dwMessage, DWORD, int nPort)
{
    CPublished<Index>::CReader index(m_index);
    // While this is set, OnParamMsg uses the index this dispatch already holds when
    // HandleController completes a parameter. The outer pointer is restored at the end, in case
    // this dispatch is nested in another.
    const Index* pOuter = m_pDispatchIndex;
    m_pDispatchIndex = &*index;
    const DWORD dwStatus = dwMessage & 0xFF;
    const DWORD s = dwStatus & 0xF0;
    const DWORD ch = dwStatus & 0x0F;
    const DWORD d1 = (dwMessage >> 8) & 0xFF;
    const DWORD d2 = (dwMessage >> 16) & 0xFF;
    if (index->bValueFiltered)
        Pass(*index, dwStatus ^ d1 ^ d2, true, dwMessage, nPort);
    if (index->bControllerNumbers && s == 0xB0)
        Pass(*index, (ch ^ d2) & 0x7F, false, dwMessage, nPort);
    if (s == 0x90 && index->bAnyNotes)
    {
        if (index->wHighMasks[ch] & (1u << 9))
            Pass(*index, 0x90 | ch, false, dwMessage, nPort);
        else
            ++m_lSerial;
    }
    else if (s == 0xB0)
        HandleController(dwMessage, nPort);
    const DWORD dwKey = (s == 0xD0 || s == 0xE0) ? dwStatus : dwStatus ^ d1;
    const int nResult = Pass(*index, dwKey, false, dwMessage, nPort) ? 1 : 0;
    m_pDispatchIndex = pOuter;
    return nResult;
}

int CMidiInputRouter::OnParamMsg(int nKind, int nNumber, int nChannel, int nValue, int nPort)
{
    auto offer = [&](const Index& index) {
        const DWORD n = static_cast<DWORD>(nNumber);
        // Same formula as in Publish: number 261 on channel 2 gives 2 ^ 5 ^ 1 = 6.
        const DWORD dwKey = (static_cast<DWORD>(nChannel) & 15) ^ (n & 0x7F) ^ (n / 256);
        if (index.Has(dwKey))
        {
            for (CMidiMsg* pPattern : index.buckets[dwKey & 0x0F])
                pPattern->MatchParam(m_lSerial, nKind, nNumber, nChannel, nValue, nPort);
        }
        return ++m_lSerial;
    };
    if (m_pDispatchIndex)
        return offer(*m_pDispatchIndex);
    CPublished<Index>::CReader index(m_index);
    return offer(*index);
}

int CMidiInputRouter::OnSysEx(DWORD cb, const BYTE* pBytes, int nPort)
{
    if (!pBytes)
        return 0;
    CPublished<Index>::CReader index(m_index);
    bool bMatched = false;
    DWORD x = 0;
    for (DWORD i = 0; i < cb; ++i)
    {
        x ^= pBytes[i];
        // Lookups start once the shortest prefix is complete, at i = 2 for three bytes. The serial
        // stays the same for the whole message, so a pattern met at several positions reacts once.
        if (static_cast<LONGLONG>(i) >= static_cast<LONGLONG>(index->lShortestSysExPrefix) - 1 && index->Has(x))
        {
            for (CMidiMsg* pPattern : index->buckets[x & 0x0F])
            {
                if (pPattern->MatchSysEx(m_lSerial, cb, pBytes, nPort))
                    bMatched = true;
            }
        }
    }
    ++m_lSerial;
    return bMatched ? 1 : 0;
}
