#pragma once

#include "IGroovePane.h"
#include "CString.h"
#include "Win32.h"

#include <vector>

class CGroovePaneInstancesParams;
class CGroovePaneGroovesParams;

// CGroovePane: the program-wide groove-matrix model: the groove (column) names, the current
// groove that pastes go to, and the parameter sets that offer cells and whole grooves to remote
// control. The first GetGroovePane makes it and hands it to the clipboard; ReleaseGroovePane at
// exit takes it back.
// Ownership: one per program, owned by GetGroovePane / ReleaseGroovePane.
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

    // Whether the matrix is armed to record. Never yet: arming waits for the groove matrix.
    BOOL IsRecordArmed() const { return FALSE; }

private:
    static constexpr int kDefaultGrooveCount = 64;

    std::vector<CString> m_names;
    int m_nCurrentGroove = 0;
};

// The program-wide model: the first call creates it, every later call returns the same object.
CGroovePane* GetGroovePane();
// At exit: deletes the model and clears the global pointer; nothing when there is none.
void ReleaseGroovePane();
