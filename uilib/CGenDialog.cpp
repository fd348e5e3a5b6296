/*
 * Joins a dialog's life cycle to a property binder and a painter. Properties must be bound before
 * OnInitDialog, which builds the items from the bindings; after that each data exchange runs
 * through the binder.
 */
#include "CGenDialog.h"

#include "GenDialogCommon.h"

IMPLEMENT_DYNAMIC(CGenDialog, CDialog)

BEGIN_MESSAGE_MAP(CGenDialog, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CGenDialog::CGenDialog(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent), m_pBinder(std::make_unique<CPropertyBinder>())
{
}

CGenDialog::~CGenDialog() = default;

int CGenDialog::BindProperty(int nID, CProperty* pProperty)
{
    return m_pBinder->Bind(nID, pProperty);
}

void CGenDialog::DoDataExchange(CDataExchange* pDX)
{
    m_pBinder->DoDataExchange(this, pDX);
}

BOOL CGenDialog::OnInitDialog()
{
    // The items must exist first: the base initialisation calls UpdateData(FALSE), which reaches
    // the binder through DoDataExchange.
    m_pBinder->CreateDlgItems(this);
    CDialog::OnInitDialog();
    m_pPainter = std::make_unique<CDialogPainter>();
    m_pPainter->Install(this);
    return TRUE;
}

void CGenDialog::OnDestroy()
{
    m_pPainter.reset();
    m_pBinder->DeleteItems();
    CDialog::OnDestroy();
}

void CGenDialog::OnOK()
{
    CDialog::OnOK();
}

void CGenDialog::OnCancel()
{
    CDialog::OnCancel();
    // The base call only ends the dialog, so the binder still holds its snapshots here.
    m_pBinder->RestoreSnapshots();
}

BOOL CGenDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    GenDialogDoubleClickToOK(this, wParam, lParam);
    return CDialog::OnCommand(wParam, lParam);
}
