#pragma once

// CPatternTimeScaleView: the pattern editor's time ruler above the note grid.
// Stand-in: a blank ruler until the pattern time ruler is built.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window. Threads: [ui].

#include "CViewBar.h"

class CPatternTimeScaleView : public CEmptyView
{
    DECLARE_DYNCREATE(CPatternTimeScaleView)
public:
    CPatternTimeScaleView() = default;
};
