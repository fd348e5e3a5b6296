#pragma once

#include "IGroovePane.h"
#include "CString.h"
#include "Win32.h"

#include <vector>

class CGroovePaneInstancesParams;
class CGroovePaneGroovesParams;
class CGroovePaneRecorder;

// CGroovePane: the program-wide groove-matrix model: the groove (column) names, the current
// groove that pastes go to, and the parameter sets that offer cells and whole grooves to remote
// control, the record arm and the recorder that a recording pass runs in. The first GetGroovePane
// makes it and hands it to the clipboard; ReleaseGroovePane at exit takes it back.
// Ownership: one per program, owned by GetGroovePane / ReleaseGroovePane; owns its recorder.
// Threads: [ui].
class CGroovePane final : public IGroovePane
{
public:
    // The focus groove, where pastes into the matrix begin.
    int GetCurrentGroove() override;
    // Nothing when unchanged; else stores the new groove.
    void SetCurrentGroove(int nGroove);

    // The number of groove names; with bWithDefault 64 while the list is empty.
    int GetGrooveCount(BOOL bWithDefault) override;
    // Appends a name without undo.
    void AppendGrooveName(const CString& name);

    // The parameter sets that offer whole grooves and single cells to remote control.
    CGroovePaneGroovesParams* GetGrooveParams();
    CGroovePaneInstancesParams* GetCellParams();

    // Whether the matrix is armed to record (the Record command records it then).
    BOOL IsRecordArmed() const { return m_bRecordArm; }
    // [ui] may block. Disarming while a pass runs ends it at the play position; arming while the
    // MIDI recorder records begins a pass at once.
    void SetRecordArm(BOOL bArm);

    // The recorder, made on first use; DeleteRecorder deletes it.
    CGroovePaneRecorder* GetRecorder();
    void DeleteRecorder();

    ~CGroovePane();

private:
    static constexpr int kDefaultGrooveCount = 64;

    std::vector<CString> m_names;
    int m_nCurrentGroove = 0;
    BOOL m_bRecordArm = FALSE;
    CGroovePaneRecorder* m_pRecorder = nullptr;  // owned
};

// The program-wide model: the first call creates it, every later call returns the same object.
CGroovePane* GetGroovePane();
// At exit: deletes the model and clears the global pointer; nothing when there is none.
void ReleaseGroovePane();
