#pragma once

// CAutomationToolHandler: what the automation tool asks of the view whose automation lane it
// paints: the active lane's rectangle, the value <-> y mapping, the event a value makes, the
// grid, the line preview, the lane's automation pattern and whether a point lies in an
// automation area. The arrangement lanes and the pattern editor implement it.
// Ownership: an interface of the hosting view. Threads: [ui].

#include "AfxWin.h"

class CNivoEvent;
class CPattern;

class CAutomationToolHandler
{
public:
    virtual ~CAutomationToolHandler() = default;

    // [ui] The active lane's automation rectangle; (-1, -1, -1, -1) without one.
    virtual void GetActiveAutomationRect(RECT* pRect) = 0;
    // [ui] The normalised value (0..1) at a client y of the active lane; 0 without one.
    virtual float ValueAtY(int y) = 0;
    // [ui] The container id of the lane under a client y (-1 for none).
    virtual short ContainerIdAtY(int y) = 0;
    // [ui] The client y of a normalised value in the active lane; 0 without one.
    virtual int YOfValue(float fValue) = 0;
    // [ui] The normalised value of an event.
    virtual float GetEventValue(const CNivoEvent& event) = 0;
    // [ui] Makes the event the kind the lane shows, at the time with the value. E_FAIL without
    // an active lane or its automation pattern.
    virtual HRESULT SetEventValue(CNivoEvent* pEvent, float fValue, short nContainerId, LONG lTime) = 0;
    // [ui] The grid in ticks (at time 0).
    virtual LONG GetGridTicks() = 0;
    // [ui] The straight-line preview on or off, between two client points.
    virtual void SetLinePreview(BOOL bOn, int x1, int y1, int x2, int y2) = 0;
    // [ui] The active lane's automation pattern (borrowed) and container id: S_OK, 1 when there is
    // none, E_INVALIDARG for a null out.
    virtual HRESULT GetActiveAutomation(CPattern** ppPattern, short* pnContainerId) = 0;
    virtual void InvalidateActiveAutomation() = 0;
    // [ui] The active lane has automation and a parameter assigned.
    virtual BOOL IsActiveLaneAssigned() = 0;
    // [ui] The lane snaps to the slices of a groove clip (the pattern editor's slice grid).
    virtual BOOL IsSnappingToSlices() { return FALSE; }
    // [ui] The client point lies in the automation area of the lane under it.
    virtual BOOL IsInAutomationArea(POINT pt) = 0;
};
