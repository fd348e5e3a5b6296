#pragma once

// CPSEQControlsView: the pattern editor's first control strip (new, save, duplicate, record).
// Stand-in: a blank strip whose operations answer E_NOTIMPL until the control strip is built.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window. Threads: [ui].

#include "CViewBar.h"

class CPSEQControlsView : public CEmptyView
{
    DECLARE_DYNCREATE(CPSEQControlsView)
public:
    CPSEQControlsView() = default;

    // [ui] Stand-in: E_NOTIMPL, nothing done.
    HRESULT NewPattern() { return E_NOTIMPL; }
    HRESULT SavePatternAs() { return E_NOTIMPL; }
    HRESULT DuplicatePattern() { return E_NOTIMPL; }
    HRESULT ToggleRecord() { return E_NOTIMPL; }
};
