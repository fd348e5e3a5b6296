#pragma once

// CTabInspectorBar: the tabbed inspector bar, docked at the bottom of the main window or
// floating. Docked, it collapses to its minimum height (32 pixels) and expands again to the
// height it last had above that.
// Stand-in: it hosts an empty view until the inspector's tab strip and splitter (the pattern
// editor and browser pages) are built; its layout in the project file waits with them.
// Ownership: a member of the main frame; the hosted frame deletes itself with its window.
// Threads: [ui].

#include "CMvViewBar.h"

class CTabInspectorBar : public CMvViewBar
{
    DECLARE_DYNAMIC(CTabInspectorBar)
public:
    // The collapsed (minimum) docked height and the minimum docked width.
    enum
    {
        kMinHeight = 32,
        kMinWidth = 10
    };

    CTabInspectorBar();
    ~CTabInspectorBar() override;

    // The bar sits in one of the four dock bars.
    BOOL IsDocked() const;
    // The docked height is not above the minimum.
    BOOL IsCollapsed() const { return m_szHorz.cy <= m_szMinHorz.cy; }
    int GetDockedHeight() const { return m_szHorz.cy; }
    int GetLastExpandedHeight() const { return m_nLastExpandedHeight; }
    // [ui] The docked height, at least the minimum; the parent frame lays out when idle.
    void SetDockedHeight(int nHeight);
    // [ui] Only while docked: collapses an expanded bar, expands a collapsed one.
    void ToggleCollapse();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    DECLARE_MESSAGE_MAP()

    int m_nLastExpandedHeight = 0;
};
