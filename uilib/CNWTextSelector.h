#pragma once

// CNWTextSelector: for the time of a control's Draw, selects the control's text font (own,
// bold or normal) and its text colour (text, or text disabled) into the DC when the control
// draws any text (name or value text style); the end of the scope puts both back.
// Ownership: a scope record on the stack; borrows the control and the DC. Threads: [ui].

#include "AfxWin.h"

class CNWControl;

class CNWTextSelector
{
public:
    CNWTextSelector(const CNWControl* pControl, CDC* pDC);
    ~CNWTextSelector();
    CNWTextSelector(const CNWTextSelector&) = delete;
    CNWTextSelector& operator=(const CNWTextSelector&) = delete;

private:
    const CNWControl* m_pControl;
    CDC* m_pDC;
    CFont* m_pOldFont = nullptr;
    COLORREF m_crOldText = CLR_INVALID;
    bool m_bSelected = false;
};
