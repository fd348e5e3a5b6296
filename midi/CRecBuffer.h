#pragma once

#include "Win32.h"

#include <map>

class CPattern;

// CRecBuffer: one record target of the MIDI recorder: the take (the events recorded into the
// target pattern since the last merge, in a scratch pattern of the target's id, type and
// duration), the pass base, whether the recording made the pattern, and the parameters
// recorded as automation with the span each covers.
// Ownership: the recorder's (its target or automation map); owns the take, borrows the target.
// Threads: [ui] made and deleted; otherwise under the recorder lock.
class CRecBuffer
{
public:
    struct Span
    {
        LONG lStart;
        LONG lEnd;   // -1 while open
    };

    CRecBuffer() = default;
    virtual ~CRecBuffer();
    CRecBuffer(const CRecBuffer&) = delete;
    CRecBuffer& operator=(const CRecBuffer&) = delete;

    // [ui] A buffer on the target: a take of its id, type 2 for a step-sequencer target (else 0)
    // and its duration. E_OUTOFMEMORY.
    static HRESULT Create(CPattern* pTarget, CRecBuffer** ppBuffer);

    CPattern* m_pTake = nullptr;     // owned
    LONG m_lPassBase = 0;
    BOOL m_bNewPattern = FALSE;
    BOOL m_bFirstEventSeen = FALSE;
    std::map<DWORD, Span> m_spans;   // parameter handle -> span
    CPattern* m_pTarget = nullptr;   // borrowed
};
