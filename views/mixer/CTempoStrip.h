#pragma once

// CTempoStrip: the last row of the bus view, beside the arrangement's tempo lane: the label
// "Tempo", the button that opens or closes the bus rows' automation lanes, and a slider setting
// the highest tempo the tempo lane shows (8 to 200 bpm at the start, up to 8 to 1000), with the
// range written beside it. It belongs to no container and never shows the active look.
// Ownership: made and owned by the bus view; the document is borrowed.
// Threads: [ui] only; no lock.

#include "CFlatHorizCtrl.h"
#include "CNWHostStrip.h"
#include "CNWMultiBtn.h"
#include "COneBorderSkin.h"
#include "CTiler.h"

class CBusView;

class CTempoStrip : public CNWHostStrip
{
public:
    CTempoStrip(short nContainerId, CDocument* pDocument, CBusView* pView);
    ~CTempoStrip() override;

    // Added virtual operations.
    virtual void PaintBackground(CDC* pDC);
    virtual void CreateControls();

    // The strip.
    int OnUpdateHint(int nHint) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;
    CControlParamSet* GetParamSet() override { return nullptr; }
    void OnStripContextMenu(UINT, POINT*) override {}
    short GetContainerId() override { return m_nContainerId; }
    BOOL IsActiveContainer() override { return FALSE; }

    // The site.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnValueChanged(CNWControl* pControl) override;

    // [ui] The range text drawn beside the slider ("8-200 bpm" at the start).
    CString GetRangeText() const;
    CFlatHorizCtrl& GetSlider() { return m_slider; }
    CNWMultiBtn& GetAutomationButton() { return m_automation; }
    const CRect& GetLabelRect() const { return m_rcLabel; }
    // The width measured for "Tempo" by the first painted tempo strip (50 until then).
    static int GetMeasuredLabelWidth();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    COneBorderSkin m_border;
    CTiler m_tile;
    short m_nContainerId;
    CBusView* m_pView;
    CNWMultiBtn m_automation;
    CFlatHorizCtrl m_slider;
    int m_nLabelWidth;
    CRect m_rcLabel;
    DWORD m_dwLastCheck = 0;   // tick count of the last 100-millisecond check
};
