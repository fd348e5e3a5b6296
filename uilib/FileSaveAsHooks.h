#pragma once

// Installed by the shell: first step of InstallProgramServices.

// What the Save As dialog with options (CFileSaveAsDlg) needs of the program's document, which
// lives above this library: whether a document is the program's own, and its Save As
// preparation (emptying the patterns no track uses). The application installs them; until
// then no document is the program's (the dialog saves nothing) and the preparation answers
// E_NOTIMPL.
// Threads: [ui]; installed before windows run (no lock).

#include "Win32.h"

class CDocument;

struct FileSaveAsHooks
{
    BOOL (*pfnIsProgramDocument)(CDocument* pDocument);
    HRESULT (*pfnPrepareSaveAs)(CDocument* pDocument);
};

// [ui] never blocks. Installs the operations; null restores the defaults; a null member keeps
// its default.
void SetFileSaveAsHooks(const FileSaveAsHooks* pHooks);
// [ui] never blocks.
const FileSaveAsHooks& GetFileSaveAsHooks();
