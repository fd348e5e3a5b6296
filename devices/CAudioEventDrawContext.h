#pragma once

#include "WinGdi.h"

// CAudioEventDrawContext: the pen and the lane geometry of one audio event's rectangle: the
// vertical zoom (1..128), a solid 1-pixel pen of the colour, the height and the middle,
// quarter and three-quarter lines.
// Ownership: made by the view for each event rectangle; owns its pen.
// Threads: [ui].
class CAudioEventDrawContext
{
public:
    CAudioEventDrawContext(float fVerticalZoom, COLORREF color, const RECT& rect);
    virtual ~CAudioEventDrawContext();
    CAudioEventDrawContext(const CAudioEventDrawContext&) = delete;
    CAudioEventDrawContext& operator=(const CAudioEventDrawContext&) = delete;

    float GetVerticalZoom() const { return m_fVerticalZoom; }
    HPEN GetPen() const { return m_hPen; }
    int GetHeight() const { return m_nHeight; }
    int GetMiddle() const { return m_nMiddle; }
    int GetQuarter() const { return m_nQuarter; }
    int GetThreeQuarter() const { return m_nThreeQuarter; }

private:
    float m_fVerticalZoom;
    HPEN m_hPen;
    int m_nHeight;
    int m_nMiddle;
    int m_nQuarter;
    int m_nThreeQuarter;
};
