#pragma once

#include "CMidiSink.h"
#include "CNrpnContext.h"

#include <atomic>
#include <cstdint>

class CRCTarget;

// CRCLearner: learns a remote-control binding from the next incoming message. Joined to the
// MIDI input source as a sink, it consumes every learnable message (note on and off, controller,
// channel pressure, pitch wheel; a controller sequence that selects an RPN or NRPN becomes that
// RPN or NRPN with its first Data Entry) and records what it learned in a slot. The [ui] side
// takes the slot into the target it edits (ApplyLearned), so the MIDI thread never writes the
// copy a dialog is showing.
// Ownership: the learn dialog's base; the target is borrowed.
// Threads: OnShortMsg, OnParamMsg, OnLearned [midi]; SetTarget, ApplyLearned [ui]. The slot is
// one atomic word: the MIDI side never waits.
class CRCLearner : public CMidiSink, public CNrpnContext
{
public:
    CRCLearner();
    ~CRCLearner() override = default;

    // [ui] E_INVALIDARG for null. Forgets anything learned for the previous target.
    HRESULT SetTarget(CRCTarget* pTarget);
    CRCTarget* GetTarget() const { return m_pTarget; }

    // CMidiSink
    int OnShortMsg(DWORD dwMessage, DWORD dwTime, int nPort) override;
    int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
    void OnNotify() override {}
    void OnInputEnableChanged() override {}
    // CNrpnContext
    int OnParamMsg(int nKind, int nNumber, int nChannel, int nValue, int nPort) override;

    // [ui] Writes what was learned since the last call into the target's pattern and listener
    // mode. S_OK when something was applied, S_FALSE when nothing was learned or there is no
    // target.
    HRESULT ApplyLearned();

protected:
    // [midi] After each learned message.
    virtual void OnLearned() = 0;

private:
    // What was learned, as the MIDI thread builds it.
    struct CLearned
    {
        DWORD dwType = 0;
        DWORD dwNumber = 0;    // controller, NRPN, RPN or key, by type
        int nChannel = -1;
        int nPort = -1;
        BOOL bWide = FALSE;    // range 16383, else 127
        int nMode = -1;        // listener mode, -1: unchanged
    };
    static uint64_t Pack(const CLearned& learned);
    static CLearned Unpack(uint64_t word);
    void Publish();

    CRCTarget* m_pTarget = nullptr;
    CLearned m_learned;                     // [midi]
    std::atomic<uint64_t> m_slot{0};        // packed, with the learned bit
};
