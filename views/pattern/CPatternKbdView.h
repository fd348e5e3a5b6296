#pragma once

// CPatternKbdView: the pattern editor's keyboard column left of the note grid.
// Stand-in: a blank column until the keyboard column is built: it marks no levels and takes no
// wheel.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window. Threads: [ui].

#include "CViewBar.h"

class CPatternKbdView : public CEmptyView
{
    DECLARE_DYNCREATE(CPatternKbdView)
public:
    CPatternKbdView() = default;

    // [ui] Stand-in: no level marks (a list ended at once by -1) and E_NOTIMPL.
    HRESULT GetLevelMarks(int* pMarks, int nCount);
    // [ui] Stand-in: 0, the wheel is not taken.
    int HandleMouseWheel(UINT, short, CPoint) { return 0; }
};
