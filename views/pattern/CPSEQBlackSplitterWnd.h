#pragma once

// CPSEQBlackSplitterWnd: the pattern editor's inner 2 x 2 splitter: the message strip and the
// time ruler above, the keyboard column and the note grid below, inside a frame of 20 pixels on
// the left and 16 on the right and at the bottom, filled with the editor's panel colour.
// Ownership: a member of CPatternEditorSplitter; its panes delete themselves with their
// windows. Threads: [ui].

#include "CPSEQSplitterWnd.h"

class CPSEQBlackSplitterWnd : public CPSEQSplitterWnd
{
    DECLARE_DYNAMIC(CPSEQBlackSplitterWnd)
public:
    CPSEQBlackSplitterWnd();
    ~CPSEQBlackSplitterWnd() override;

    void GetInsideRect(CRect& rect) const override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
