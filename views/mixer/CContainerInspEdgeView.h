#pragma once

// CContainerInspEdgeView: the header row of the container inspector: the skinned top edge with
// the active container's name (an aux bus's name, the main bus's name, or a track's display
// number, three blanks and its name). A double click on the name renames the track or aux bus
// in place as one undoable command; the main bus cannot be renamed.
// Ownership: made by the inspector's splitter (dynamic creation); destroyed with its window.
// Threads: [ui] only.

#include "CBorderSkin.h"
#include "CNWView.h"

class CMidiDoc;

class CContainerInspEdgeView : public CNWView
{
    DECLARE_DYNCREATE(CContainerInspEdgeView)
public:
    // The hints that repaint the header (names, active container, tracks and buses).
    static constexpr LPARAM kRepaintHints = 0x2338;

    CContainerInspEdgeView();
    ~CContainerInspEdgeView() override;

    // [ui] The text the header shows for the active container; empty without a model or an
    // active container that is neither a bus nor a track.
    static CString GetHeaderText(CMidiDoc* pModel);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;
    // [ui] may block (runs the in-place editor's loop). Renames the active track or aux bus.
    void Rename();
    void PaintNow();

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CBorderSkin m_skin;
};
