#pragma once

// CCpuMeter: the engine's CPU load as a bitmap with ten bars and a percentage. Each paint reads
// the load (the transport's, limited to 1.0), lights round(load x 10) of the bars and writes
// the load in percent right-aligned over the bitmap. Threads: [ui].

#include "CNWBitmap.h"

class CCpuMeter : public CNWBitmap
{
public:
    enum { kBitmapId = 17083 };
    static constexpr int kBars = 10;

    explicit CCpuMeter(CNWControlSite* pSite, int nBitmapId = kBitmapId);
    ~CCpuMeter() override;

    void Draw(CDC* pDC) override;

    // The bars lit and the percentage shown for a load (limited to 0..1).
    static int LitBars(float fLoad);
    static int Percent(float fLoad);

protected:
    // The load to show: the engine's.
    virtual float ReadLoad();

private:
    CPen m_litPen;
    CPen m_unlitPen;
};
