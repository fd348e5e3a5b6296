#pragma once

// CPatternBrowserTabView: the loops-and-patterns browser, the second page of the tabbed
// inspector.
// Stand-in: an empty pane until the browser is built.
// Ownership: made by its splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CPatternBrowserTabView : public CEmptyView
{
    DECLARE_DYNCREATE(CPatternBrowserTabView)
public:
    CPatternBrowserTabView() = default;
};
