#pragma once

// CTrackView: the view of the document template and the track column's pane of the main
// window: one track strip (CTrackStrip) per track in track order, each as tall as its track's
// row in the arrangement (the rows' scroll manager is the main frame's track-row manager, shared
// with the track lanes). It keeps the strips in step with the project's tracks (a strip whose
// track stays keeps its controls; a strip of a removed track is reused for a new one), numbers
// them (n for a track, n.m for a layer), moves the active track with Up and Down, and moves a
// track when its strip is dragged to another row.
// Ownership: made by its frame through dynamic creation; deletes itself with its window; owns
//   its strips.
// Threads: [ui] only; no lock.

#include "CBaseStripView.h"
#include "CMenuCommandTable.h"

class CTrackStrip;

class CTrackView : public CBaseStripView
{
    DECLARE_DYNCREATE(CTrackView)
public:
    CTrackView() = default;
    ~CTrackView() override;

    // The strip view.
    void ShowFocusInStrip(CNWHostStrip* pStrip) override;
    CVScrollMgr* GetScrollMgr() override;
    void CreateStrips() override { SyncStrips(); }
    int GetStripCount() override;
    HRESULT GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow) override;
    HRESULT MoveStrip(int nFrom, int nTo) override;

    // [ui] Brings the strips in step with the project's tracks and numbers them.
    void SyncStrips();
    // [ui] ReWire panel mode: each strip's first output channel (a running sum of outputs).
    void AssignOutputChannels();
    // [ui] The strip showing the track id, or null.
    CTrackStrip* FindStripByTrackId(short nTrackId) const;
    CTrackStrip* GetTrackStrip(int nRow) const;

    // The actions of the empty-area menu's table of ids.
    enum EmptyMenuKind : int
    {
        kMenuInsertSynth = 1,
        kMenuInsertReWire,
        kMenuInsertChain,
    };
    // [ui] Builds the empty area's menu into the loaded menu resource; the popup to run (owned by
    // the menu), or null when the menu must not open.
    CMenu* BuildEmptyAreaMenu(CMenu* pMenu);
    // [ui] The empty-area menu's command.
    void OnEmptyAreaCommand(UINT nCommand);
    const CMenuCommandTable& GetMenuIds() const { return m_menuIds; }

    int OnEditCommand(UINT nID) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    LPCTSTR GetWindowClassName() const override { return u"CTrackView"; }

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()

    CMenuCommandTable m_menuIds{1, 30000};
};
