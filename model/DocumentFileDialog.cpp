/*
 * Holds the current dialog in one pointer, which starts at a built-in table whose prompt returns
 * FALSE.
 */
#include "DocumentFileDialog.h"

namespace
{
    // (The shell installs the program's file dialog.)
    BOOL CancelSave(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, CString*) { return FALSE; }

    const DocumentFileDialog kCancel = {CancelSave};
    const DocumentFileDialog* g_pDialog = &kCancel;
}

void SetDocumentFileDialog(const DocumentFileDialog* pDialog)
{
    // Null selects kCancel, so GetDocumentFileDialog can dereference without a check.
    g_pDialog = pDialog ? pDialog : &kCancel;
}

const DocumentFileDialog& GetDocumentFileDialog()
{
    return *g_pDialog;
}
