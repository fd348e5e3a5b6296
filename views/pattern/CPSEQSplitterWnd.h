#pragma once

// CPSEQSplitterWnd: the skinned splitter base of the pattern editor window: scroll bars 14
// pixels thick in place of the system metrics, flat bars with a thickness setting of 15 whose
// horizontal ones zoom, and no painting of its own.
// Ownership: as CMvSplitterWnd. Threads: [ui].

#include "CMvSplitterWnd.h"

class CPSEQSplitterWnd : public CMvSplitterWnd
{
    DECLARE_DYNAMIC(CPSEQSplitterWnd)
public:
    static constexpr int kBarThickness = 14;
    static constexpr int kFlatBarThickness = 15;

    explicit CPSEQSplitterWnd(IRecalcLayoutHook* pLayoutHook = nullptr);
    ~CPSEQSplitterWnd() override;

    BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID) override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
