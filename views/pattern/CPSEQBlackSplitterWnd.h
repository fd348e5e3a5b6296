#pragma once

// CPSEQBlackSplitterWnd: the pattern editor's inner 2 x 2 splitter: the message strip and the
// time ruler above, the keyboard column and the note grid below, inside a frame of 20 pixels on
// the left and 16 on the right and at the bottom: the panel colour under a skinned border
// (bitmaps 417 left, 400 right, 403 bottom), with the background tile under the keyboard column
// while a pattern is shown. A zoom drag on its flat bars is told to the note grid (pane 1,1).
// Ownership: a member of CPatternEditorSplitter; its panes delete themselves with their
// windows. Threads: [ui].

#include "CBorderSkin.h"
#include "CPSEQSplitterWnd.h"
#include "CTiler.h"

class CPSEQBlackSplitterWnd : public CPSEQSplitterWnd
{
    DECLARE_DYNAMIC(CPSEQBlackSplitterWnd)
public:
    CPSEQBlackSplitterWnd();
    ~CPSEQBlackSplitterWnd() override;

    void GetInsideRect(CRect& rect) const override;
    // The pieces the frame draws: the bottom, left and right edges (the corners have no
    // picture and are skipped).
    static constexpr UINT kFramePieces = 412;
    const CBorderSkin& GetBorderSkin() const { return m_skin; }

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnZoomModeOn(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomModeOff(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CBorderSkin m_skin;
    CTiler m_tiler;
};
