#pragma once

// CArrangeTimeScaleView: the arrangement's time ruler (row 0, column 2) in the main window's
// arrangement splitter. Its conversions are those of the arrangement's horizontal manager,
// which its creator hands it with the snapper; a press on it also makes the track lanes the
// document's edit target and the clipboard's paste target.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; the
// manager and the snapper are borrowed.
// Threads: [ui].

#include "CArrangeFramePane.h"
#include "CTimeScaleBaseView.h"

class CArrangeTimeScaleView : public CTimeScaleBaseView, public CArrangeFramePane
{
    DECLARE_DYNCREATE(CArrangeTimeScaleView)
public:
    CArrangeTimeScaleView() = default;

    LONG GetOriginTicks() override;
    LONG GetOriginPixels() override;
    LONG PixelsToTicks(LONG lPixels) override;
    LONG TicksToPixels(LONG lTicks) override;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
