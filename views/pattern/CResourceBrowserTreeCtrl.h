#pragma once

// CResourceBrowserTreeCtrl: the folder-and-file tree of the browser's "Explore" page: the shell
// tree (folders and ".wav", ".ptn", ".mid" files) with the pattern bin's pictures: root,
// network, closed and open folder, and a play button on each file that turns into a stop
// button while the file previews. A click on a file's icon previews it, a click on a folder's
// icon opens or closes it; the folder the user works in is remembered as the explorer folder.
// A file dragged out of the tree is put into the project with every pattern it holds, inside
// one open command the drop target completes.
// Ownership: owned by its decorator; the owner view is borrowed. Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CImageList.h"
#include "CShellTreeCtrl.h"

class CFileExplorerView;
class CMidiDoc;

class CResourceBrowserTreeCtrl : public CShellTreeCtrl
{
    DECLARE_DYNAMIC(CResourceBrowserTreeCtrl)
public:
    // The images of bitmap 564.
    enum : int
    {
        kImageRoot = 0,
        kImageNetwork = 1,
        kImageFolder = 2,
        kImageOpenFolder = 3,
        kImagePlay = 4,
        kImageStop = 5,
    };

    explicit CResourceBrowserTreeCtrl(CFileExplorerView* pOwner);
    ~CResourceBrowserTreeCtrl() override;

    // [ui] The folder of the caret row: the row's own path for a folder, else its parent's;
    // empty without a caret row or node.
    CString GetItemPath();
    // The program's pictures in place of the namespace's icons.
    void SetImageLists() override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM RowUnderCursor(UINT* pFlags) const;
    // The model of the owner's document; null without an owner or a model.
    CMidiDoc* Model() const;

    CFileExplorerView* m_pOwner;
    CImageList m_images;
    HTREEITEM m_hPressed = nullptr;
};
