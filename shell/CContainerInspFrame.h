#pragma once

// CContainerInspFrame: the frame inside the container inspector's bar. Its client is a static
// splitter of five rows in one column, without gaps: the header (23 high), the MIDI routing
// pane, the device chain (the stretch row), the output controls and the logo (44 high). The
// routing and output rows take the heights their panes ask for (CContainerInspBar::RecalcRows).
// Ownership: made by the bar at construction; deletes itself with its window; owns the splitter,
//   whose panes the framework owns. Threads: [ui].

#include "AfxWin.h"
#include "CMvSplitterWnd.h"

class CContainerInspFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CContainerInspFrame)
public:
    enum Row
    {
        kEdgeRow = 0,
        kRoutingRow,
        kChainRow,
        kOutputRow,
        kLogoRow,
        kRowCount
    };
    enum
    {
        kEdgeHeight = 23,
        kLogoHeight = 44,
        kHelpId = 130
    };

    CContainerInspFrame();
    ~CContainerInspFrame() override;

    CMvSplitterWnd& GetSplitter() { return m_wndSplitter; }
    // [ui] The pane of a row; null before the client exists.
    CWnd* GetRowPane(int nRow) const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    CMvSplitterWnd m_wndSplitter;
};
