#pragma once

// CFilterListCtrl: the owner-drawn list box of the category browsers: striped rows in the
// colours its decorator gives, optional numbered leading rows, marked rows, a tiled background
// picture, and (kind 3, the item list) a state picture before each real row and a drag started
// by a move of more than 2 pixels. Every user action goes to a host, with the list's kind so
// that one host serves several lists. Rows whose item data is -2 are placeholders.
// Ownership: owned by its decorator (CFilterListCtrlBorderDecorator); the host is borrowed.
// Threads: [ui].

#include "AfxWin.h"

#include <set>

class CFilterListCtrl : public CListBox
{
    DECLARE_DYNAMIC(CFilterListCtrl)
public:
    class IHost
    {
    public:
        virtual void OnListCreated(CFilterListCtrl* pList) = 0;
        // Kinds other than 3: the selection changed; kind 3: a drag of the selected row began.
        virtual void OnListNotify(int nKind) = 0;
        // Kinds other than 3: the left button went down; kind 3: it came up on a state picture.
        virtual void OnListClick(int nKind) = 0;
        virtual void OnListDblClk(int nKind) = 0;
        // Non-zero: the row shows the second state picture.
        virtual int IsItemAlternate(int nIndex) = 0;

    protected:
        ~IHost() = default;
    };

    static constexpr DWORD_PTR kPlaceholder = static_cast<DWORD_PTR>(-2);

    CFilterListCtrl(IHost* pHost, int nKind);
    ~CFilterListCtrl() override;

    // The state pictures from the resource module (0 keeps the current one).
    void SetStateBitmaps(UINT nFirstId, UINT nSecondId);
    void SetChecked(int nIndex, BOOL bOn);
    BOOL IsChecked(int nIndex) const;
    BOOL IsRealItem(int nIndex) const;
    // The rows' colours: enabled odd and even backgrounds and text, then the disabled ones.
    void SetColors(COLORREF crOdd, COLORREF crEven, COLORREF crText, COLORREF crOddDisabled, COLORREF crEvenDisabled,
                   COLORREF crTextDisabled);
    // The tiled background picture (0: plain colours).
    void SetBackgroundBitmap(UINT nId);

    int GetKind() const { return m_nKind; }
    int GetStateZoneWidth() const { return m_nStateZone; }

    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

    // Set by the host.
    int m_nNumberedRows = 0;
    COLORREF m_crMarkedText = RGB(160, 160, 160);
    BOOL m_bAlternateFont = FALSE;

protected:
    void PaintRowBackground(CDC* pDC, const CRect& rc, int nRow, BOOL bDisabled);
    BOOL IsOddRow(const CRect& rc) const;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSelChange();
    DECLARE_MESSAGE_MAP()

    IHost* m_pHost;
    int m_nKind;
    COLORREF m_crOdd[2] = {RGB(255, 255, 255), RGB(255, 255, 255)};  // [enabled, disabled]
    COLORREF m_crEven[2] = {RGB(255, 255, 255), RGB(255, 255, 255)};
    COLORREF m_crText[2] = {RGB(0, 0, 0), RGB(128, 128, 128)};
    CBitmap m_bmBackground;
    CBitmap m_bmFirstState;
    CBitmap m_bmSecondState;
    int m_nStateZone = 0;
    std::set<int> m_marked;
    BOOL m_bButtonDown = FALSE;
    CPoint m_ptPress;
    BOOL m_bDragStarted = FALSE;
};
