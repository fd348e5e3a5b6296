#pragma once

// CGenDialog: the base of the program's dialogs whose controls show typed properties. The
// dialog binds a property to each control id (usually in its constructor); at initialisation
// the binder makes the dialog items and the controls are loaded; OK checks every field before
// taking any value and closes; Cancel closes and puts every bound property back to its value
// at the opening. A double click on a list, combo box or radio button clicks OK.
// Ownership: owns its binder (made by the constructor) and its painter (made at
// initialisation, deleted with the window). Threads: [ui].

#include "AfxWin.h"
#include "CDialogPainter.h"
#include "CPropertyBinder.h"

#include <memory>

class CProperty;

class CGenDialog : public CDialog
{
    DECLARE_DYNAMIC(CGenDialog)
public:
    explicit CGenDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CGenDialog() override;

    // Binds the property to the control id; 0 when the id is bound already.
    int BindProperty(int nID, CProperty* pProperty);

    void DoDataExchange(CDataExchange* pDX) override;
    // Items, then the base initialisation (which loads the controls), then the painter. 1.
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CPropertyBinder* GetBinder() const { return m_pBinder.get(); }
    CDialogPainter* GetPainter() const { return m_pPainter.get(); }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CDialogPainter> m_pPainter;
    std::unique_ptr<CPropertyBinder> m_pBinder;
};
