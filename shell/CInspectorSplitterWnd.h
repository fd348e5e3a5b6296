#pragma once

// CInspectorSplitterWnd: the two pages of the tabbed inspector, one above the other, of which
// one row shows at a time: row 0 the pattern editor, row 1 the loops-and-patterns browser.
// Stand-in: row 0 is an empty pane until the pattern editor's own splitter is built.
// Ownership: a member of the tab frame; its panes delete themselves with their windows.
// Threads: [ui].

#include "CMvSplitterWnd.h"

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
};
