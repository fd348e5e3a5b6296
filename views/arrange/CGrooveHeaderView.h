#pragma once

// CGrooveHeaderView: the groove matrix's column headers (row 0, column 1) in the main window's arrangement splitter.
// Stand-in: an empty pane until the groove matrix views exist; it already hands the groove
// matrix's model the view host when it is made (trigger times snap from then on) and takes it
// back when it goes.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CViewBar.h"

class CGrooveHeaderView : public CEmptyView
{
    DECLARE_DYNCREATE(CGrooveHeaderView)
public:
    CGrooveHeaderView() = default;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
