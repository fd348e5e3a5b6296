#pragma once

#include "CMidiSink.h"
#include "CNrpnContext.h"
#include "CPublished.h"

#include <mutex>
#include <vector>

class CMidiMsg;

// CMidiInputRouter: the remote-control router. A sink of the MIDI input source, it offers every
// message to the bound patterns (CMidiMsg) that could match it, and consumes the message when
// one of them took it, so bound controllers do not also play the tracks. Controller messages
// also feed its RPN/NRPN context, whose completed values are matched the same way.
// The candidates come from an index of 16 buckets keyed by one byte computed from each message
// a pattern can match, with a mask of the buckets in use and a mask of the high nibbles entered
// per bucket; the buckets only filter, the patterns decide. A serial number, advanced after
// every pass, lets a pattern sit in several buckets and still react once per message.
// The index is published whole: changing the bindings builds a new index and swaps it in, and
// AddBinding/RemoveBinding/RebuildIndex return only when no dispatch still uses the old one
// (from inside a dispatch of the router on the same thread they do not wait), so a pattern that
// left is never offered a message afterwards.
// Ownership: one per engine; borrows the patterns, whose targets remove them before they go.
// Threads: OnShortMsg, OnSysEx, OnParamMsg [midi] never block, never allocate; the binding
// calls [ui] may block. Locks: m_writeLock serialises building the index; the wait for
// dispatches runs without it.
class CMidiInputRouter : public CNrpnContext, public CMidiSink
{
public:
    CMidiInputRouter();
    ~CMidiInputRouter() override = default;

    // CMidiSink
    int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) override;
    int OnSysEx(DWORD cb, const BYTE* pBytes, int nPort) override;
    void OnNotify() override {}
    void OnInputEnableChanged() override {}

    // CNrpnContext: an assembled RPN or NRPN offered to the patterns; answers the new serial.
    int OnParamMsg(int nKind, int nNumber, int nChannel, int nValue, int nPort) override;

    // [ui] may block. 1 when the pattern was added, 0 when it was bound already.
    int AddBinding(CMidiMsg* pPattern);
    // [ui] may block. 1 when it was bound, 0 otherwise.
    int RemoveBinding(CMidiMsg* pPattern);
    // [ui] may block. Indexes the bound patterns again (after their fields changed).
    void RebuildIndex();

    // [any] never blocks. How many patterns are bound; the serial of the next pass.
    size_t GetBindingCount();
    LONG GetSerial() const { return m_lSerial; }

private:
    struct Index
    {
        std::vector<CMidiMsg*> bindings;  // ordered by pointer value
        WORD wBucketMask = 0;
        WORD wHighMasks[16] = {};
        std::vector<CMidiMsg*> buckets[16];
        LONG lShortestSysExPrefix = 0x7FFFFFFF;
        bool bControllerNumbers = false;
        bool bValueFiltered = false;
        bool bAnyNotes = false;

        void Enter(CMidiMsg* pPattern, DWORD dwKey);
        bool Has(DWORD dwKey) const;
    };

    // m_writeLock held. Builds the index of the bindings and swaps it in (the caller then waits
    // for the dispatches using the old one, without the lock).
    void Publish(std::vector<CMidiMsg*> bindings);
    // [midi] Offers the message to the patterns of the key's bucket whose value filter is as
    // given; answers whether any matched.
    bool Pass(const Index& index, DWORD dwKey, bool bFiltered, DWORD dwMessage, int nPort);

    std::mutex m_writeLock;
    CPublished<Index> m_index;
    LONG m_lSerial = 0;                  // [midi]
    const Index* m_pDispatchIndex = nullptr;  // [midi] the index of the dispatch in progress
};
