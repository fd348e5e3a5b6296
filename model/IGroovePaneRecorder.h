#pragma once

#include "Win32.h"

class CCommand;

// IGroovePaneRecorder: the groove matrix's recorder as the engine and the devices see it: the
// transport ends a pass when it stops, the ReWire panel device restarts one when its host
// relocates while recording. The groove matrix's model installs its recorder
// (SetGroovePaneRecorder) and the transport hands it out (IAudioTransport::GetGroovePaneRecorder).
// Threads: [ui], but IsRecording [any].
struct IGroovePaneRecorder
{
    // [any] never blocks. A pass runs.
    virtual BOOL IsRecording() const = 0;
    // [ui] never blocks. A pass runs from the play position now. S_OK.
    virtual HRESULT BeginRecording() = 0;
    // [ui] may block. Ends the pass at the tick; the instances join pCommand (borrowed, may be
    // null). 1 when no pass runs.
    virtual HRESULT FinishRecording(LONG lEndTick, CCommand* pCommand) = 0;

protected:
    ~IGroovePaneRecorder() = default;
};

// [ui] never blocks. Installs the program's recorder (borrowed; null removes it).
void SetGroovePaneRecorder(IGroovePaneRecorder* pRecorder);
// [any] never blocks. The installed recorder, or null.
IGroovePaneRecorder* GetInstalledGroovePaneRecorder();
