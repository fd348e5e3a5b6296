#pragma once

// CInspectorSplitterWnd: the two pages of the tabbed inspector, one above the other, of which
// one row shows at a time: row 0 the pattern editor (its own splitter window, a member of this
// one), row 1 the loops-and-patterns browser.
// Ownership: a member of the tab frame; owns the pattern editor window; its other pane deletes
// itself with its window.
// Threads: [ui].

#include "CMvSplitterWnd.h"
#include "CPatternEditorSplitter.h"

class CInspectorSplitterWnd : public CMvSplitterWnd
{
    DECLARE_DYNAMIC(CInspectorSplitterWnd)
public:
    enum
    {
        kEditorRow = 0,
        kBrowserRow = 1
    };

    CInspectorSplitterWnd();
    ~CInspectorSplitterWnd() override;

    // [ui] The splitter as child nID of pParent (2 rows, 1 column), the editor in row 0 and the
    // browser in row 1, then row 0 shown alone. FALSE on any failure.
    BOOL Create(CWnd* pParent, UINT nID, CCreateContext* pContext);
    using CMvSplitterWnd::Create;
    // [ui] Shows row nRow (0 or 1) and hides the other: S_OK; E_INVALIDARG for another row.
    HRESULT ShowPage(int nRow);
    // The row showing (0 or 1).
    int GetShownPage() const;
    // The pattern editor window (row 0); its panes exist once Create succeeded.
    CPatternEditorSplitter& GetPatternEditor() { return m_wndEditor; }

private:
    CPatternEditorSplitter m_wndEditor;
};
