#pragma once

// CCreateContext: what a frame needs to make its view when it is created: the view's class,
// the document it shows and the template that made them.
// Ownership: borrows everything. Threads: [ui].

#include "Afx.h"

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;

struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};
