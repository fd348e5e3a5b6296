#pragma once

// CPatternBinTreeCtrl: the tree of the project's patterns on the "In project" page: two folder
// rows ("In use", "Not in use") with the patterns below them. A click on a pattern's icon
// toggles its preview; a double click opens it in the pattern editor; a drag offers it to the
// arrangement (the drop target places the existing pattern). Row texts and images come on
// demand: "name [n Beats]", and a play or stop icon as the pattern previews.
// A pattern row's data: the pattern id in the low 16 bits, a row tag from 3 to 6 in the high 16
// bits; the folder rows carry none.
// Ownership: owned by its decorator; the owner view (which builds the rows) is borrowed.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CHiddenScrollBarTreeCtrl.h"
#include "CImageList.h"

class CMidiDoc;
class CProjectPatternsView;

class CPatternBinTreeCtrl : public CHiddenScrollBarTreeCtrl
{
    DECLARE_DYNAMIC(CPatternBinTreeCtrl)
public:
    // The images of bitmap 564.
    enum : int
    {
        kImageFolder = 2,
        kImageOpenFolder = 3,
        kImagePlay = 4,
        kImageStop = 5,
    };

    explicit CPatternBinTreeCtrl(CProjectPatternsView* pOwner);

    // Whether the row data names a pattern row (tag 3 to 6), and its pattern id.
    static bool IsPatternData(DWORD_PTR dwData) { return dwData > 0x2FFFF && dwData < 0x70000; }
    static short PatternIdOf(DWORD_PTR dwData) { return static_cast<short>(dwData & 0xFFFF); }
    static DWORD_PTR MakeData(short nId, int nTag)
    {
        return (static_cast<DWORD_PTR>(nTag) << 16) | static_cast<WORD>(nId);
    }
    // [ui] The text shown for a pattern of the name and duration in ticks: "name [n Beats]".
    static CString RowText(const CString& name, LONG lTicks);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // The row under the mouse cursor and the hit flags.
    HTREEITEM RowUnderCursor(UINT* pFlags) const;
    // The model of the owner's document; null without an owner or a model.
    CMidiDoc* Model() const;

    CProjectPatternsView* m_pOwner;
    CImageList m_images;
};
