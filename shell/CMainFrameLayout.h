#pragma once

// CMainFrameLayout: the main window's layout in the project file (class 0x6014, versions 0 to
// 8, found through the table of contents): the bars' dock state, the arrangement's horizontal
// zoom and scroll positions, the snap setting, the bus row's height and scroll position, the
// tabbed inspector bar's chunk, the groove matrix column's width, and the placeholders older
// releases' readers expect.
// Version 6 carries the dock state (made safe first); reading keeps it in a program-wide state
// that waits for version 7, whose value 1 applies it (made safe again) to the frame; version 7
// empties the waiting state in every case.
// The bus row's height and the groove column's width are the arrangement splitter's.
// Version 0 writes the older releases' pattern editor and track inspector bars after the dock
// state while the tabbed bar hosts its tab frame.
// With a frame, the zoom and the scroll positions are its arrangement managers' and the snap
// setting its snapper's; without one (and the heights and widths without a splitter) they are
// kept here as read and written back.
// Ownership: a member of the main frame; the frame and the tabbed bar's part are borrowed.
// Threads: [ui], the saving or loading thread.

#include "CJovPersistObject.h"
#include "CLegacyPatternBinBar.h"
#include "CLegacyPatternEditorBar.h"
#include "CLegacyTrackInspectorBar.h"
#include "CPlaceholderChunk.h"
#include "CTimeGrid.h"
#include "PersistClassIds.h"

class CDockState;
class CMainFrame;

class CMainFrameLayout : public CJovPersistObject
{
public:
    // pFrame: the frame whose bars' dock state is saved and applied (null: none, an empty dock
    // state is written and a read one is not applied). pTabBar: the tabbed inspector bar's
    // part (null: its chunk is kept as read and written back).
    CMainFrameLayout(CMainFrame* pFrame, CJovPersistObject* pTabBar);

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return FALSE; }
    // A project saved without the window's layout has no chunk of this class in its table of
    // contents: then nothing is read and the layout stays as it is.
    HRESULT Load(IStream* pStm) override;

    // The values kept for the arrangement's views.
    double GetZoom() const { return m_dZoom; }
    void SetZoom(double dZoom) { m_dZoom = dZoom; }
    DWORD GetScrollX() const { return m_dwScrollX; }
    DWORD GetTrackScrollY() const { return m_dwTrackScrollY; }
    DWORD GetBusScrollY() const { return m_dwBusScrollY; }
    DWORD GetBusRowHeight() const { return m_dwBusRowHeight; }
    void SetScroll(DWORD dwX, DWORD dwTrackY, DWORD dwBusY)
    {
        m_dwScrollX = dwX;
        m_dwTrackScrollY = dwTrackY;
        m_dwBusScrollY = dwBusY;
    }
    void SetBusRowHeight(DWORD dwHeight) { m_dwBusRowHeight = dwHeight; }
    // The frame's snapper, or the one kept here without a frame.
    CSnapper& GetSnapper();
    DWORD GetGrooveColumnWidth() const { return m_dwGrooveWidth; }
    BOOL IsGrooveColumnShown() const { return m_bGrooveShown; }
    void SetGrooveColumnWidth(DWORD dwWidth)
    {
        m_dwGrooveWidth = dwWidth;
        m_bGrooveShown = dwWidth > 0;
    }

    // [ui] The pattern editor window whose settings the old pattern editor bar's record
    // carries (null: none).
    void BindPatternEditor(CPersistSettings* pSettings) { m_legacyPatternEditor.Bind(pSettings); }

    // [ui] The program-wide dock state read by version 6 and waiting for version 7 (empty when
    // none waits).
    static CDockState& WaitingDockState();

private:
    HRESULT DockStateBytes(CPersistArchive* pArchive, BOOL bMakeSafe, BOOL bKeep);
    // The zoom and scroll positions of the frame's managers into the kept values.
    void TakeFromFrame();
    // The frame's tabbed bar hosts its tab frame.
    BOOL HasTabFrame() const;

    CMainFrame* m_pFrame;
    CJovPersistObject* m_pTabBar;
    CPlaceholderChunk m_tabBarChunk{PersistClassId::TabInspectorBar, TRUE};
    CLegacyPatternEditorBar m_legacyPatternEditor;
    CLegacyTrackInspectorBar m_legacyTrackInspector;
    CLegacyPatternBinBar m_legacyPatternBin;

    double m_dZoom = 1.0;
    DWORD m_dwScrollX = 0;
    DWORD m_dwTrackScrollY = 0;
    DWORD m_dwBusScrollY = 0;
    DWORD m_dwBusRowHeight = 0;
    CSnapper m_snapper;
    DWORD m_dwGrooveWidth = 0;
    BOOL m_bGrooveShown = FALSE;
};
