#pragma once

// CPSEQSplitterWnd: the skinned splitter base of the pattern editor window: scroll bars 14
// pixels thick in place of the system metrics, and no painting of its own.
// Ownership: as CMvSplitterWnd. Threads: [ui].

#include "CMvSplitterWnd.h"

class CPSEQSplitterWnd : public CMvSplitterWnd
{
    DECLARE_DYNAMIC(CPSEQSplitterWnd)
public:
    static constexpr int kBarThickness = 14;

    explicit CPSEQSplitterWnd(IRecalcLayoutHook* pLayoutHook = nullptr);
    ~CPSEQSplitterWnd() override;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
