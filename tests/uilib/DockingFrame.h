#pragma once

// A main frame for the docking tests: visible at (100, 100, 740, 580), with the program's four
// dock bars (CDockBarEx) made before docking is enabled. The frame deletes itself with its
// window.

#include "CDockBarEx.h"

#include <gtest/gtest.h>

inline CFrameWnd* MakeDockingFrame()
{
    auto* pFrame = new CFrameWnd;
    EXPECT_TRUE(pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 740, 580)));
    struct Side
    {
        DWORD dwStyle;
        UINT nID;
    };
    for (Side s : {Side{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP}, Side{CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                   Side{CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT}, Side{CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}})
    {
        auto* pDockBar = new CDockBarEx();
        pDockBar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(pDockBar->Create(pFrame, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | s.dwStyle, s.nID));
    }
    pFrame->EnableDocking(CBRS_ALIGN_ANY);
    return pFrame;
}
