#pragma once

// Installed by the shell (SetDocumentFileDialog): InstallProgramServices.

#include "CString.h"
#include "Win32.h"

// The file dialog the document asks for a name to save a side file under (a device chain):
// the shell installs the program's dialog (COurFileDialog); tests install a scripted one.
// Until one is installed the answer is Cancel.
// Threads: [ui].
struct DocumentFileDialog
{
    // [ui] may block (runs the dialog). Title, filter ("name|patterns|"), default extension
    // (".MvH"), folder to start in; *pPath holds the proposed name and receives the chosen
    // path. TRUE when the user chose a path.
    BOOL (*pfnPromptSave)(LPCWSTR pszTitle, LPCWSTR pszFilter, LPCWSTR pszExtension, LPCWSTR pszFolder, CString* pPath);
};

// [ui] never blocks. Installs the dialog (kept by address); null restores the answer Cancel.
void SetDocumentFileDialog(const DocumentFileDialog* pDialog);
// [ui] never blocks.
const DocumentFileDialog& GetDocumentFileDialog();
