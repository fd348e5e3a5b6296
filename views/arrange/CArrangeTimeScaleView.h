#pragma once

// CArrangeTimeScaleView: the arrangement's time ruler (row 0, column 2) in the main window's
// arrangement splitter. Its creator hands it the arrangement's horizontal scroll manager and the
// snapper, and switches on its full drawing; without it the ruler only fills its background in
// skin colour 87.
// Stand-in: the ruler's measures, play position and loop are not drawn until the time ruler
// exists; it keeps what it is given and fills its background.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; the
// manager and the snapper are borrowed.
// Threads: [ui].

#include "CViewBar.h"

template <class T> class CHScrollMgr;
class CSnapper;

class CArrangeTimeScaleView : public CEmptyView
{
    DECLARE_DYNCREATE(CArrangeTimeScaleView)
public:
    CArrangeTimeScaleView() = default;

    // [ui] Called once by the creator.
    void SetScrollSource(CHScrollMgr<LONG>* pScrollMgr) { m_pScrollMgr = pScrollMgr; }
    void SetSnapper(CSnapper* pSnapper) { m_pSnapper = pSnapper; }
    void SetFullDrawing(BOOL bOn) { m_bFullDrawing = bOn ? TRUE : FALSE; }
    CHScrollMgr<LONG>* GetScrollSource() const { return m_pScrollMgr; }
    CSnapper* GetSnapper() const { return m_pSnapper; }
    BOOL IsFullDrawing() const { return m_bFullDrawing; }

    void OnDraw(CDC* pDC) override;

    // [ui] Moves the play position to max(t, 0), unless the transport plays a pattern or a
    // preview without recording, or MIDI recording runs (a click must not move those).
    static void LocateIfAllowed(LONG lTick);

private:
    CHScrollMgr<LONG>* m_pScrollMgr = nullptr;
    CSnapper* m_pSnapper = nullptr;
    BOOL m_bFullDrawing = FALSE;
};
