#pragma once

#include "CCritSecPtr.h"
#include "CDxSource.h"

class CAudioTimelinePlayer;

// CMvSource: the source filter through which an audio timeline player (a track or an output
// branch) feeds the filter graph. The document keeps a pool of them; the audio renderer asks
// each connected one to render every window, and the source asks its player to fill the sample,
// taking its own lock only by trying, so the device thread never waits for an editor.
// Ownership: COM-counted; the player is borrowed (SetPlayer(null) before the player goes).
// Threads: ProduceBuffer, GetCopyMode and FillSample on [audio], never blocking; SetPlayer on
// [ui] [engine] (waits for the lock).
class CMvSource : public CDxSource
{
public:
    CMvSource(LPUNKNOWN pUnk, HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph);
    ~CMvSource() override;

    // A source with the graph's float stereo format and source allocator (one reference).
    static HRESULT Create(CDxFilterGraph* pGraph, CMvSource** ppSource);

    void SetPlayer(CAudioTimelinePlayer* pPlayer);
    CAudioTimelinePlayer* GetPlayer() const { return m_pPlayer; }

    HRESULT ProduceBuffer(REFERENCE_TIME tStart, const float* pData, LONG lFrames, BOOL bDiscontinuity) override;
    int GetCopyMode() override;
    HRESULT FillSample(IMediaSample* pSample) override;

private:
    CAudioTimelinePlayer* m_pPlayer = nullptr;   // borrowed
    CCritSecPtr m_lock;
    BOOL m_bActive = TRUE;
};
