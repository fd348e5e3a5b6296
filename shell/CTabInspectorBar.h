#pragma once

// CTabInspectorBar: the tabbed inspector bar, docked at the bottom of the main window or
// floating; it opens tall enough for the editor to show octaves of note rows. Docked, it
// collapses to its minimum height (32 pixels) and expands again to the height it last had above
// that.
// Its sizes (docked either way, floating, the last expanded height; each within the virtual
// screen as written and as read, the last expanded height above the minimum) are saved with the main
// window's layout chunk through its persistent part (GetPersist).
// It hosts the tab frame (CTabCtrlFrame): the tab strip over the inspector's two pages. The tab
// strip's chunk is part of the bar's; without a tab strip, one read is kept and written back.
// Ownership: a member of the main frame; the hosted frame deletes itself with its window.
// Threads: [ui].

#include "CJovPersistObject.h"
#include "CMvViewBar.h"
#include "CPlaceholderChunk.h"
#include "PersistClassIds.h"

class CInspectorSplitterWnd;
class CInspectorTabView;
class CTabCtrlFrame;

class CTabInspectorBar : public CMvViewBar
{
    DECLARE_DYNAMIC(CTabInspectorBar)
public:
    // The collapsed (minimum) docked height and the minimum docked width; the height it opens
    // at (two octaves of the editor's rows), screen allowing.
    enum
    {
        kMinHeight = 32,
        kMinWidth = 10,
        kOpenHeight = 370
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
    // The size toggle of the tab strip's size button and of View > Maximize Track View: the
    // collapsed bar is the toggled size.
    void ToggleSize() { ToggleCollapse(); }
    BOOL IsSizeToggled() const { return IsCollapsed(); }
    // [ui] Docked, the dock bar it sits in becomes the docking context's most recent one; then
    // it floats or docks again; the tab strip follows.
    void ToggleDocking();
    // [ui] The browser's tab selected and its page shown.
    void ShowBrowserPage();
    // [ui] The editor's tab selected and its page shown.
    void ShowEditorPage();

    // The hosted tab frame, its inspector splitter and its tab strip (null when not made).
    CTabCtrlFrame* GetTabFrame() const;
    CInspectorSplitterWnd* GetTabHost() const;
    CInspectorTabView* GetTabStrip() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Docked at the top or bottom, the bar spans the width its dock bar is given.
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;

    // The bar's chunk (class 0x6020) in the main window's layout: version 0 the docked sizes
    // (vertical width and height, horizontal width and height, each limited to the virtual
    // screen first), version 1 the floating size and the tab strip's chunk, version 2 the last
    // expanded height.
    class CPersist : public CJovPersistObject
    {
    public:
        explicit CPersist(CTabInspectorBar* pBar)
            : CJovPersistObject(2, PersistClassId::TabInspectorBar, nullptr, 0), m_pBar(pBar)
        {
        }
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
        BOOL IsSequential() override { return FALSE; }

    private:
        CTabInspectorBar* m_pBar;
    };
    CJovPersistObject* GetPersist() { return &m_persist; }
    CSize GetFloatingSize() const { return m_szFloat; }
    CSize GetDockedVertSize() const { return m_szVert; }
    CSize GetDockedHorzSize() const { return m_szHorz; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    // Selects tab nTab on the strip and shows its page.
    void ShowPage(int nTab);
    DECLARE_MESSAGE_MAP()

    int m_nLastExpandedHeight = 0;
    CPersist m_persist{this};
    // The tab strip's chunk while there is no tab strip: as read, written back.
    CPlaceholderChunk m_tabStripChunk{PersistClassId::InspectorTabView};
};
