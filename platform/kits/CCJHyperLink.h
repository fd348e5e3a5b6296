#pragma once

// CCJHyperLink: a static control shown as a link: its text (the address when it has none)
// drawn underlined in the link colour on a transparent background, the hand cursor over it,
// and a click that opens the address with the desktop's handler (ShellExecute).
// Ownership: a member of its dialog, attached to the dialog's static (SubclassDlgItem).
// Threads: [ui].

#include "AfxCtrls.h"
#include "CGdiObject.h"
#include "CString.h"

class CCJHyperLink : public CStatic
{
    DECLARE_DYNAMIC(CCJHyperLink)
public:
    // The link colour: a plain blue.
    static constexpr COLORREF kLinkColor = RGB(0, 0, 238);

    CCJHyperLink() = default;
    ~CCJHyperLink() override = default;

    // [ui] The address opened by a click; the control shows it when its own text is empty.
    void SetURL(LPCTSTR lpszURL);
    const CString& GetURL() const { return m_strURL; }
    // [ui] never blocks. Opens the address; TRUE when the handler was started.
    BOOL GotoURL();

protected:
    // The static takes clicks (SS_NOTIFY).
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CString m_strURL;
    CFont m_underlined;   // the parent's font, underlined; made at the first paint
};
