#pragma once

#include "Win32.h"

#include <atomic>

class CCommand;

// CGroovePaneRecorder: records a groove-matrix performance into the arrangement. A recording
// pass begins at the transport's play position (the Record command, arming the matrix while
// the MIDI recorder records) and ends at a tick (the Record command, disarming the matrix).
// Stand-in: no cell reports its starts and stops yet (the cells' rendering and the matrix's
// cell grid wait for the groove matrix), so a pass collects no instances and its end files
// nothing.
// Ownership: owned by the groove-matrix model, made with it (CGroovePane::GetRecorder).
// Threads: [ui].
class CGroovePaneRecorder
{
public:
    CGroovePaneRecorder() = default;
    virtual ~CGroovePaneRecorder() = default;
    CGroovePaneRecorder(const CGroovePaneRecorder&) = delete;
    CGroovePaneRecorder& operator=(const CGroovePaneRecorder&) = delete;

    // [ui] never blocks. A pass runs from the transport's play position now. S_OK.
    HRESULT BeginRecording();
    // [ui] may block. Ends the pass at the transport's play position. S_OK.
    HRESULT StopAtCurrentTime();
    // [ui] may block. Ends the pass at lEndTick: 1 when no pass runs; otherwise the pass's flags
    // clear and S_OK. pCommand: the command the instances would join (borrowed, may be null).
    HRESULT FinishRecording(LONG lEndTick, CCommand* pCommand);

    // [ui][midi-in] never blocks. TRUE the first time a trigger on the armed matrix asks for
    // Record since the last pass finished: the caller posts the Record command then.
    BOOL TakeRecordStartPost() { return m_bRecordStartPosted.exchange(TRUE) ? FALSE : TRUE; }

    // [any] never blocks. A pass runs.
    BOOL IsRecording() const { return m_bRecording; }
    // [any] never blocks. The tick at which the current (or last) pass began; -1 before any.
    LONG GetPassStart() const { return m_lPassStart; }

private:
    LONG m_lPassStart = -1;
    BOOL m_bRecording = FALSE;
    // Record was posted for the current arming (cleared when a pass finishes). atomic
    std::atomic<BOOL> m_bRecordStartPosted{FALSE};
};
