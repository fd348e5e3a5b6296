#pragma once

// CTrackMeterCtrl: the vertical level meter of the strips and the transport bar. The base
// (CNWMeterCtrl) owns the meter source, the levels and their fractions; this control draws
// them: one column per channel, the bar (the RMS level when the meter shows it, else the peak)
// in colour 0 (the appearance's face) up to the -6 dB line and in colour 1 (face on) above it,
// the peak marks (the peak over an RMS bar, the held peak) as 2-pixel marks in colour 4 (text
// on), a clip lamp at the top in colour 3 (text) while a channel is above the clip threshold
// and, with the value text style, the dB scale's labels in a column at the right edge. With no
// channel or no bar height it draws nothing.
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
    // The heights of a channel's peak marks: the peak over an RMS bar (both display bits set)
    // and the held peak (the hold flag); an output that does not apply is left as it was.
    void GetPeakMarks(int nChannel, int* pnFirst, int* pnSecond);
    // The width of the scale's label column: the text "-88" in the scale font.
    int GetLabelColumnWidth(CDC* pDC);
    // The meter source (borrowed; null without one).
    IVUMeter* GetMeterSource() const { return m_pSource; }
};
