#pragma once

// CSplashCtrl: the start-up splash, a modeless dialog from a template of the resource
// library: a picture, a status line and a second text line (both drawn transparent
// over the picture) and, optionally, a progress control. It is shown topmost while the
// program starts, announces each start-up stage, and reports progress through IProgress.
// Every operation first handles the thread's pending messages (PumpMessages): holding Ctrl
// closes the splash, and once it is gone the operations do nothing.
// Ownership: a member of the application object; the destructor destroys the window.
// Threads: [ui] on the thread that opened it. No locks.

#include "AfxWin.h"
#include "IProgress.h"

class CSplashCtrl : public CDialog, public IProgress
{
public:
    enum
    {
        kTimerToBottom = 200,        // moves a splash still showing behind other windows
        kTimerToBottomElapse = 30000,
    };

    CSplashCtrl();
    CSplashCtrl(UINT nTemplateId, UINT nStatusId, UINT nProgressId, UINT nSecondId);
    ~CSplashCtrl() override;

    using CDialog::Create;

    // [ui] Stores the ids (0 = none) and creates the window (Create).
    BOOL Open(UINT nTemplateId, UINT nStatusId, UINT nProgressId, UINT nSecondId);
    // [ui] Creates the window from the template, owned by the desktop; makes it topmost, starts
    // the 30-second timer, shows and paints it. FALSE without a template id or when the window
    // cannot be made.
    BOOL Create();
    // [ui] HWND_TOPMOST (bTopMost) or HWND_NOTOPMOST at the current place and size.
    void SetTopMost(BOOL bTopMost);
    // [ui] Handles every pending message of the thread (a WM_QUIT found is posted again and
    // ends the pass); destroys the splash when Ctrl is down. FALSE when there is no splash.
    BOOL PumpMessages();
    // [ui] Replace a line's text, erasing the old text from the picture first.
    void SetStatusText(LPCWSTR pszText);
    void SetSecondText(LPCWSTR pszText);
    // [ui] This object's IProgress when the splash exists and has a progress control.
    IProgress* HasProgress();

    void SetStatusTextColor(COLORREF cr) { m_crStatusText = cr; }
    void SetSecondTextColor(COLORREF cr) { m_crSecondText = cr; }
    COLORREF GetStatusTextColor() const { return m_crStatusText; }
    COLORREF GetSecondTextColor() const { return m_crSecondText; }
    UINT GetTemplateId() const { return m_nTemplateId; }

    // IProgress. [ui] SetText sets the status line; SetRange and SetPos go to the progress
    // control when there is one (else nothing happens); IsCancelled is always 0 here.
    void SetText(LPCWSTR pszText) override;
    void SetRange(int nLower, int nUpper) override;
    void SetPos(int nPos) override;
    BOOL IsCancelled() override;

protected:
    // [ui] Makes the splash's window from its dialog template of the resource module
    // (AfxGetResourceHandle) below pParent, attached to this object; FALSE when it cannot be
    // made.
    virtual BOOL CreateDialogWindow(UINT nTemplateId, CWnd* pParent);
    // [ui] Escape: the splash goes away.
    void OnCancel() override;

    void SetItemText(UINT nId, LPCWSTR pszText);

    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    UINT m_nTemplateId = 0;
    UINT m_nStatusId = 0;
    UINT m_nSecondId = 0;
    UINT m_nProgressId = 0;
    COLORREF m_crStatusText;
    COLORREF m_crSecondText;
    CFont m_fontSecond;      // 18 points, default face; made on first use
    BOOL m_bCancelled = FALSE;

    DECLARE_MESSAGE_MAP()
};
