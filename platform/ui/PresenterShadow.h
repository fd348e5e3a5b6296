#pragma once

// CPresenterShadow: the copy of a window's pixels that the display was last given, so that the
// presenter sends the display only what changed. A window repaints often without changing a
// pixel (a field redrawn with the same text, a meter at rest): compared with the copy, such a
// repaint gives nothing to upload and the display's window is left as it is.
// Ownership: one per real window, owned by the presenter's record of it.
// Threads: [ui], on the presenter's thread. Locks: none (the caller reads the surface with the
// layer's lock taken as it needs).

#include "WinTypes.h"

#include <cstdint>
#include <vector>

class CPresenterShadow
{
public:
    // [ui] never blocks. Forgets the copy and sizes it for a window of cx x cy: the next
    // comparison finds the whole window changed.
    void Reset(int cx, int cy);

    // [ui] never blocks. Compares the surface (w x h pixels of 32 bits, rows `stride` bytes
    // apart; what lies outside the window's cx x cy is ignored) inside rcArea, the part that
    // may have changed, with the copy; brings the copy up to date and puts into pChanges the
    // rectangles that differ: runs of changed rows (a few unchanged rows between two changes
    // join them), each as wide as its changes. Empty when no pixel changed. After a Reset the
    // whole surface counts as changed, whatever rcArea says.
    void TakeChanges(const BYTE* pSurface, int w, int h, int stride, const RECT& rcArea, std::vector<RECT>* pChanges);

    // [ui] The pixels put into rectangles by TakeChanges since the copy was made.
    uint64_t ChangedPixels() const { return m_ullChangedPixels; }

private:
    int m_cx = 0, m_cy = 0;
    bool m_bValid = false;               // the copy holds what the display was given
    std::vector<uint32_t> m_pixels;      // m_cx x m_cy, rows packed
    uint64_t m_ullChangedPixels = 0;
};
