#pragma once

// CContainerInspBar: the bar of the track inspector at the left of the main window. It is open
// or closed: open, it is 172 pixels wide (150 high across a top or bottom edge); closed, it
// takes no room but keeps its windows. The open flag is kept in the setting
// "ContainerInspOpen". The bar has no non-client area and paints nothing itself. It hosts a
// CContainerInspFrame, whose five rows show the active container (header, MIDI routing, device
// chain, output controls, logo); RecalcRows sizes the routing and output rows to their panes.
// Ownership: a member of the main frame; the hosted frame deletes itself with its window.
// Threads: [ui].

#include "CMvViewBar.h"

class CContainerInspFrame;
class CDeviceChainView;

class CContainerInspBar : public CMvViewBar
{
    DECLARE_DYNAMIC(CContainerInspBar)
public:
    // The bar's thickness while open.
    enum
    {
        kOpenWidth = 172,
        kOpenHeight = 150
    };

    CContainerInspBar();
    ~CContainerInspBar() override;

    // [ui] may block (the setting). Opens or closes the bar, stores the flag in the setting and
    // has the parent frame lay its bars out again when it is next idle.
    void SetOpen(BOOL bOpen);
    BOOL IsOpen() const { return m_bOpen; }
    // [ui] Sizes the inspector's rows to their panes while the bar is open: the routing row to
    // its pane's height (no minimum), the output row fixed at its pane's height, the logo at 44.
    // A row whose pane is not of the expected class keeps its height.
    void RecalcRows();
    // [ui] The device-chain pane (row 2); null without a frame or when that row holds another
    // pane.
    CDeviceChainView* GetDeviceChainView() const;
    // [ui] The hosted frame; null when it failed to be created.
    CContainerInspFrame* GetInspFrame() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()

    BOOL m_bOpen = FALSE;
};
