#pragma once

// AppMessageBox: a text of the string table in the message-box kit's box, with the product name
// (string 264) as caption and no owner (the kit takes the last active popup of the active window).
// Threads: [ui] may block (the box waits for its answer).

#include "XMessageBox.h"

// The kit's answer (IDOK, IDCANCEL, ...). pParams: the kit's parameter block (the program passes
// null).
int AppMessageBox(UINT nTextId, UINT nStyle, XMSGBOXPARAMS* pParams);
