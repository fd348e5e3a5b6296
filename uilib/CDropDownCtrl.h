#pragma once

// CDropDownCtrl: a windowless text with a small arrow. Pressing it (on release by default)
// lets the host fill and run a popup menu (OnControlContextMenu); with split set, a press on
// the text is a click instead; with arrow only, only the arrow opens the menu. It holds no
// value of its own (the host shows the current choice as the name). The arrows come from one
// image list shared by all drop-downs (bitmap 151: 9-pixel images, magenta transparent).
// Ownership: the shared image list lives from the first drop-down to the last. Threads: [ui].

#include "CNWControl.h"

class CDropDownCtrl : public CNWControl
{
public:
    explicit CDropDownCtrl(CNWControlSite* pSite);
    ~CDropDownCtrl() override;

    void Draw(CDC* pDC) override;
    // Never invalidate; always lay out again.
    void SetSize(SIZE size, BOOL bInvalidate) override;
    void SetPosition(POINT pt, BOOL bInvalidate) override;
    void RecalcLayout() override;
    void OnLButtonDown(UINT nFlags, POINT pt) override;
    void OnLButtonUp(UINT nFlags, POINT pt) override;
    // The base handling, then a click; the press and gesture it opened are closed again.
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;

    CRect GetArrowArea() const { return m_rcArrow; }
    CRect GetTextArea() const { return m_rcText; }
    // The shared arrows (nullptr when bitmap 151 could not be loaded).
    static CImageList* GetArrowImages();

    static constexpr int kArrowSize = 8;

    BOOL m_bArrowOnly = FALSE;
    BOOL m_bSplit = FALSE;
    BOOL m_bOpenOnRelease = TRUE;
    int m_nArrowImage = 0;
    int m_nDisabledArrowImage = 1;

protected:
    // The press handling of the button that acts (down or up by the open-on-release flag).
    void OnPress(UINT nFlags, POINT pt);

    CRect m_rcArrow;
    CRect m_rcText;
};
