// CInspectorSplitterWnd: the tabbed inspector's two pages.

#include "CInspectorSplitterWnd.h"

#include "CPatternBrowserTabView.h"
#include "CViewBar.h"

IMPLEMENT_DYNAMIC(CInspectorSplitterWnd, CMvSplitterWnd)

CInspectorSplitterWnd::CInspectorSplitterWnd() = default;

CInspectorSplitterWnd::~CInspectorSplitterWnd() = default;

BOOL CInspectorSplitterWnd::Create(CWnd* pParent, UINT nID, CCreateContext* pContext)
{
    if (!CreateStatic(pParent, 2, 1, WS_CHILD | WS_VISIBLE, nID))
        return FALSE;
    // The editor is a member window, so it is created directly with the id of its pane instead of
    // through CreateView.
    if (!m_wndEditor.Create(this, IdFromRowCol(kEditorRow, 0), pContext))
        return FALSE;
    if (!CreateView(kBrowserRow, 0, RUNTIME_CLASS(CPatternBrowserTabView), CSize(2, 1), pContext))
        return FALSE;
    InitRowMap();
    return SUCCEEDED(ShowPage(kEditorRow));
}

HRESULT CInspectorSplitterWnd::ShowPage(int nRow)
{
    if (nRow != kEditorRow && nRow != kBrowserRow)
        return E_INVALIDARG;
    // Showing comes before hiding, so the splitter is never left without a visible row in between.
    ShowRow(nRow);
    HideRow(nRow == kEditorRow ? kBrowserRow : kEditorRow);
    return S_OK;
}

int CInspectorSplitterWnd::GetShownPage() const
{
    // A negative index means a hidden row. Anything but "browser shown, editor hidden" counts as
    // the editor's page, both rows visible included.
    return GetRowIndex(kBrowserRow) >= 0 && GetRowIndex(kEditorRow) < 0 ? kBrowserRow : kEditorRow;
}
