#pragma once

// CTabCtrlFrame: the frame inside the tabbed inspector bar: the tab strip (22 pixels) over the
// inspector's two pages, the panes touching. A tab chosen on the strip shows its page.
// Ownership: made by the bar through dynamic creation; deletes itself with its window; owns its
// two splitters; the tab strip deletes itself with its window.
// Threads: [ui].

#include "AfxWin.h"
#include "CInspectorSplitterWnd.h"
#include "CMvSplitterWnd.h"
#include "IInspectorTabNotify.h"

class CInspectorTabView;

class CTabCtrlFrame : public CFrameWnd, public IInspectorTabNotify
{
    DECLARE_DYNCREATE(CTabCtrlFrame)
public:
    enum
    {
        kTabStripHeight = 22
    };

    CTabCtrlFrame();
    ~CTabCtrlFrame() override;

    // Shows page nIndex (0 or 1) of the inspector splitter; others are refused.
    void OnTabSelected(int nIndex) override;
    // [ui] The tab strip redraws its state.
    void RefreshTabStrip();

    CInspectorSplitterWnd* GetInspectorSplitter() { return &m_wndInspector; }
    // Null until the client area is made.
    CInspectorTabView* GetTabStrip() const { return m_pTabStrip; }

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    CMvSplitterWnd m_wndTop;
    CInspectorSplitterWnd m_wndInspector;
    CInspectorTabView* m_pTabStrip = nullptr;
};
