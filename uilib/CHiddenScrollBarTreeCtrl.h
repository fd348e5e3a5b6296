#pragma once

// A tree control that draws no scroll bars or border of its own: an outer window supplies
// skinned scroll bars. Threads: [ui].

#include "CTreeCtrl.h"

class CHiddenScrollBarTreeCtrl : public CTreeCtrl
{
    DECLARE_DYNAMIC(CHiddenScrollBarTreeCtrl)
public:
    void SetLineColor(COLORREF colour);

protected:
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()
};
