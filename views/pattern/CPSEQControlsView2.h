#pragma once

// CPSEQControlsView2: the pattern editor's second control strip (send to track, step length,
// step-record size and modifier, the lock).
// Stand-in: a blank strip until the control strip is built; it keeps the lock and passes the
// step-record size and modifier to the MIDI recorder, so that the window's settings round-trip;
// its other operations answer E_NOTIMPL.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window. Threads: [ui].

#include "CViewBar.h"

class CPSEQControlsView2 : public CEmptyView
{
    DECLARE_DYNCREATE(CPSEQControlsView2)
public:
    CPSEQControlsView2() = default;

    // [ui] The first strip's Send (the editor window's key reaches it here).
    HRESULT SendPatternToTrack();
    // [ui] A step-duration command of the strip's menu on the active step pattern, undoable:
    // 32842 to 32847, 32919 and 32920 set the step multiplier 12 down to 5, 32848 toggles
    // dotted, 32849 triplet. S_FALSE without an active pattern; E_INVALIDARG for other ids.
    HRESULT SetStepDuration(int nCommand);
    // [ui] The recorder's step size index, and its step modifier: code 11 toggles dotted, 12
    // triplet (refused at a step size of a measure); 0, 1 or 2 set it as the settings load it.
    // Stand-in: the lock does not carry the size over to the snap grid yet.
    HRESULT SetRecordStepSize(int nSize, BOOL bApplyLock = FALSE);
    HRESULT SetRecordStepModifier(int nModifier, BOOL bApplyLock = FALSE);
    int GetRecordStepSize() const { return m_nStepSize; }
    int GetRecordStepModifier() const { return m_nStepModifier; }
    // [ui] The lock control's value (0.0 or 1.0).
    void SetLock(double dValue) { m_dLock = dValue; }
    double GetLock() const { return m_dLock; }

private:
    int m_nStepSize = 0;
    int m_nStepModifier = 0;
    double m_dLock = 0.0;
};
