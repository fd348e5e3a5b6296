#pragma once

// CFilterListCtrlBorderDecorator: the window around a filter list: it makes the list as its
// child 1, hides the list's own scroll bars and shows skinned flat bars beside it (101
// vertical, 102 horizontal), each exactly when the list has the matching scroll style; their
// scroll information follows the list's at idle time, and their scrolling goes to the list.
// Ownership: owns the list (deleted with the decorator) and the two bars (made on WM_CREATE,
// gone on WM_DESTROY). Threads: [ui].

#include "AfxWin.h"

#include <memory>

class CFilterListCtrl;
class COurFlatScrollBar;

class CFilterListCtrlBorderDecorator : public CWnd
{
    DECLARE_DYNAMIC(CFilterListCtrlBorderDecorator)
public:
    enum
    {
        IDC_LIST = 1,
        IDC_VBAR = 101,
        IDC_HBAR = 102
    };

    CFilterListCtrlBorderDecorator(CFilterListCtrl* pList, COLORREF crEven, COLORREF crOdd, COLORREF crText,
                                   COLORREF crEvenDisabled, COLORREF crOddDisabled, COLORREF crTextDisabled,
                                   DWORD dwListStyle);
    ~CFilterListCtrlBorderDecorator() override;

    // Both bars' colours and thickness, and their pictures (0: kept).
    void SetScrollBarLook(COLORREF crThumb, COLORREF crBackground, COLORREF crFrame, int nThickness, UINT nVThumbId,
                          UINT nHThumbId, UINT nVArrowFirstId, UINT nVArrowSecondId, UINT nHArrowFirstId,
                          UINT nHArrowSecondId);
    void SetListBackground(UINT nBitmapId);
    void ForwardToList(UINT nFirstId, UINT nSecondId);

    CFilterListCtrl* GetList() const { return m_pList.get(); }
    COurFlatScrollBar* GetVertBar() const { return m_pVBar.get(); }
    COurFlatScrollBar* GetHorzBar() const { return m_pHBar.get(); }

    // The bars take the list's scroll information; a bar whose visibility no longer matches the
    // list's style lays the window out again.
    void SyncScrollBars();
    void Layout();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CFilterListCtrl> m_pList;
    std::unique_ptr<COurFlatScrollBar> m_pVBar;
    std::unique_ptr<COurFlatScrollBar> m_pHBar;
    COLORREF m_crEven, m_crOdd, m_crText, m_crEvenDisabled, m_crOddDisabled, m_crTextDisabled;
    DWORD m_dwListStyle;
};
