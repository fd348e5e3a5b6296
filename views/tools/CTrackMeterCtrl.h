#pragma once

// CTrackMeterCtrl: the vertical level meter of the strips and the transport bar. The base
// (CNWMeterCtrl) owns the meter source, the levels and their fractions; this control draws
// them: one column per channel, the bar in colour 0 (the appearance's face) up to the -6 dB
// line and in colour 1 (face on) above it, the held peak as a 2-pixel mark in colour 4 (text
// on) and a clip lamp at the top in colour 3 (text) while a channel is above the clip
// threshold.
// Ownership: made and owned by its host view. Threads: [ui].

#include "CNWMeterCtrl.h"

class CTrackMeterCtrl : public CNWMeterCtrl
{
public:
    explicit CTrackMeterCtrl(CNWControlSite* pSite);
    ~CTrackMeterCtrl() override;

    void Draw(CDC* pDC) override;
    // The bar height: the control's height less 5 pixels.
    int GetScaleLength() override;

    // The client y of the -6 dB line for the current rectangle and scale mode.
    int GetSixDbLineY();
};
