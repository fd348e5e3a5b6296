#pragma once

// CAboutDlg: Help > About Morvane...: the product line and the legal notice from the version
// record, a link to the maker's web site, a picture that a click on its centre sets moving
// (with the credits over it) and a click stops, and Trademarks... for the notices of the
// outside technologies. A click in the top-left corner switches the V2EE setting on.
// Ownership: on its caller's stack; owns its pictures and fonts. Threads: [ui].

#include "AfxWin.h"
#include "CCJHyperLink.h"
#include "CGdiObject.h"

class CAboutDlg : public CDialog
{
public:
    enum
    {
        IDD = 100,
        IDC_PRODUCT_LINE = 1075,
        IDC_LEGAL_NOTICE = 1076,
        IDC_TRADEMARKS = 1167,
        IDC_WEB_LINK = 1168
    };
    // The picture's place, the animation's timer and period, the square around the picture's
    // centre that starts the animation and the corner that sets V2EE.
    static constexpr int kPictureOrigin = 5;
    static constexpr UINT_PTR kAnimationTimer = 1;
    static constexpr UINT kAnimationPeriod = 75;
    static constexpr int kStartReach = 25;
    static constexpr int kCornerSize = 25;

    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;

    // [ui] The product line: product name, product version and comments, each after a blank.
    static CString FormatProductLine(const CString& strName, const CString& strVersion, const CString& strComments);

    BOOL IsAnimating() const { return m_bAnimating; }
    CPoint GetAnimationPosition() const { return m_ptAnimation; }
    CSize GetPictureSize() const { return m_sizePicture; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnTrademarks();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void StartAnimation();
    void StopAnimation();

    CCJHyperLink m_link;
    CBitmap m_picture;           // bitmap 141
    CSize m_sizePicture{0, 0};
    CBitmap m_animation;         // bitmap 561
    CSize m_sizeAnimation{0, 0};
    CString m_strCredits;
    CFont m_creditsFont;
    BOOL m_bAnimating = FALSE;
    CPoint m_ptAnimation{0, 0};
    CSize m_step{3, 2};
};
