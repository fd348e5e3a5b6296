#pragma once

#include "CFixedRecordQueue.h"
#include "Win32.h"

// One change of a groove-matrix cell that the views have not shown yet: the cell's instance id,
// the tick at which it starts or stops, and the kind (1 start, 0 stop).
struct GrooveTriggerRecord
{
    DWORD dwInstanceId;
    LONG lTime;
    LONG lKind;
};

// CGrooveTriggerQueue: the fixed-capacity queue through which the cells (render thread), the UI
// thread and the MIDI input thread tell the groove matrix's views which cells changed state; the
// UI thread is the only consumer. A full queue drops the record and counts it: the consumer then
// repaints everything instead of the dropped cells.
// Ownership: a member of the groove-matrix model; the slots are allocated once, when it is made.
// Threads: Push [any] never blocks, never allocates; Pop and TakeDropped [ui] never block; no
// locks.
using CGrooveTriggerQueue = CFixedRecordQueue<GrooveTriggerRecord, 1024>;
