#pragma once

// What the bound dialog and the bound property page share on WM_COMMAND: a double click on a
// list box, a combo box or a radio button acts as OK.

#include "AfxWin.h"

// [ui] For a double click (notification 2 from a list or combo box, 5 from a radio button):
// posts BM_CLICK to the OK button (id 1) of the dialog, or of the sheet that holds the page,
// when it exists and is enabled. Nonzero when it did.
BOOL GenDialogDoubleClickToOK(CWnd* pDialog, WPARAM wParam, LPARAM lParam);
