#pragma once

// Test helpers for splitters: sizing one and laying it out at once, a pane's rectangle in the
// splitter's client coordinates, and the end of a splitter and its parent window.

#include "CSplitterWnd.h"
#include "Headless.h"

#include <memory>

namespace splittertest
{
    inline void Size(CSplitterWnd* pSplitter, int cx, int cy)
    {
        pSplitter->MoveWindow(0, 0, cx, cy);
        pSplitter->RecalcLayout();
        HeadlessPumpMessages();
    }

    inline CRect PaneRect(CSplitterWnd* pSplitter, int row, int col)
    {
        CRect rc;
        pSplitter->GetPane(row, col)->GetWindowRect(&rc);
        pSplitter->ScreenToClient(&rc);
        return rc;
    }

    // Destroys the splitter's window (when it has one), the splitter and the parent's window.
    template <typename TSplitter>
    void Destroy(std::unique_ptr<TSplitter>& pSplitter, CWnd& parent)
    {
        if (pSplitter && pSplitter->m_hWnd)
            pSplitter->DestroyWindow();
        pSplitter.reset();
        parent.DestroyWindow();
        HeadlessPumpMessages();
    }
}
