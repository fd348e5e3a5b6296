#pragma once

// CMainStrip: the row of the bus view that shows the main bus, between the last aux-bus strip and
// the tempo strip. It is built as the bus strip is (the same controls, layout, looks, editing,
// menus and tips) on the main bus's own parameters; it draws no row number, has no rename, never
// clears its meter on the timer, leaves its lane drop-down to clicks and recalculations, and
// records an edit as the main bus's step.
// Ownership: made and owned by the bus view; the main bus and the document are borrowed.
// Threads: [ui] only; no lock.

#include "CBusStrip.h"

class CMainStrip : public CBusStrip
{
public:
    CMainStrip(short nBusId, IBus* pBus, CDocument* pDocument, CBusView* pView);

protected:
    // The project's one main bus (null without a project model or unless there is exactly one).
    IBus* LookUpBus() override;
    REFGUID GetOwnGroup() const override;
    BOOL DrawsNumber() const override { return FALSE; }
    BOOL CanRename() const override { return FALSE; }
    BOOL ClearsIdleMeter() const override { return FALSE; }
    BOOL FollowsLaneHint() const override { return FALSE; }
    double LaneValue() override { return 1.0; }
};
