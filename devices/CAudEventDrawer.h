#pragma once

#include "WinGdi.h"

#include <map>
#include <vector>

class CAudEvent;
class CAudioEventDrawContext;
class CFileRef;

// What to draw: the event's frames [first, end) less the instance's offset, into the
// rectangle, at frames per pixel; the caller's key names what to repaint once a waiting
// overview is ready.
struct AudEventDrawRequest
{
    HDC hdc;
    RECT rect;
    CAudEvent* pEvent;
    WORD wKey;
    LONG lOffset;
    LONG lFirst;
    LONG lEnd;
    COLORREF background;
    float fFramesPerPixel;
    CAudioEventDrawContext* pContext;
};

// CAudEventDrawer: draws audio events as waveforms: zoomed out as one stroke per column from
// the peaks (overviews), zoomed in as a line through the samples; while a file's overview is
// being built a checkered placeholder fills the middle half and the caller's key waits in the
// pending map until the overview is ready (the main frame's timer then adds the hint 0x20000,
// the views repaint, and the ready entries are dropped).
// Ownership: a process-wide singleton (GetAudEventDrawer, DestroyAudEventDrawer at exit).
// Threads: [ui]; readiness reads the overview builder's queue under its lock.
class CAudEventDrawer
{
public:
    CAudEventDrawer();
    virtual ~CAudEventDrawer();
    CAudEventDrawer(const CAudEventDrawer&) = delete;
    CAudEventDrawer& operator=(const CAudEventDrawer&) = delete;

    void Draw(const AudEventDrawRequest& request);
    BOOL HasPendingPictures() const { return !m_pending.empty(); }
    BOOL HasPictureFor(WORD wKey) const;
    // Appends the key of every pending entry whose overview is ready.
    void CollectReadyKeys(std::vector<WORD>* pKeys) const;
    void DropReadyPictures();

private:
    static bool IsReady(CFileRef* pRef);

    std::map<CFileRef*, WORD> m_pending;
    HBITMAP m_hChecker = nullptr;
    HBRUSH m_hBrush = nullptr;
    std::vector<POINT> m_points;  // grows, never shrinks
    std::vector<DWORD> m_peaks;   // the peak builder's buffer: 16 bytes per pixel of the screen
};

CAudEventDrawer* GetAudEventDrawer();
// The drawer when one was made, else null (nothing is made).
CAudEventDrawer* PeekAudEventDrawer();
void DestroyAudEventDrawer();
