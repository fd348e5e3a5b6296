/*
 * Paints an audio event's waveform into a device context and keeps track of files whose overview
 * is still being built. Draw compares columns with frames: fewer columns than frames draws from
 * peaks, otherwise a line runs through the samples. When the peak request reports a file as not
 * ready, that file enters m_pending with the caller's key. The query methods test the entries
 * against the renderer's queue, and DropReadyPictures forgets the finished ones, so keys have to
 * be collected before that call. Point and peak buffers are reused between draws, which ties a
 * drawer to one thread.
 */
#include "CAudEventDrawer.h"

#include "CAudEvent.h"
#include "CAudioEventDrawContext.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "SysMetrics.h"

#include <algorithm>
#include <memory>

namespace
{
    std::unique_ptr<CAudEventDrawer> g_pDrawer;

    // Raises the upper bound to lo when the two cross, since std::clamp is undefined then. A flat
    // stereo rectangle with top 10 and middle 10 gives lo 10 and hi 9, and the result is 10.
    int Clamp(LONGLONG v, int lo, int hi)
    {
        return static_cast<int>(std::clamp<LONGLONG>(v, lo, std::max(lo, hi)));
    }
}

// The test and the creation are not locked, so calls must stay on one thread. A call after
// DestroyAudEventDrawer makes a new drawer with nothing pending.
CAudEventDrawer* GetAudEventDrawer()
{
    if (!g_pDrawer)
        g_pDrawer.reset(new CAudEventDrawer);
    return g_pDrawer.get();
}

CAudEventDrawer* PeekAudEventDrawer()
{
    return g_pDrawer.get();
}

void DestroyAudEventDrawer()
{
    g_pDrawer.reset();
}

CAudEventDrawer::CAudEventDrawer()
{
    // A checker of 2-pixel squares: rows alternating 0xCC and 0x33 (word-aligned rows).
    const WORD rows[8] = {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33};
    // At one bit per pixel the brush has no colours of its own; it takes the device context's text
    // and background colours when it paints.
    m_hChecker = CreateBitmap(8, 8, 1, 1, rows);
    m_hBrush = m_hChecker ? CreatePatternBrush(m_hChecker) : nullptr;
}

CAudEventDrawer::~CAudEventDrawer()
{
    // Deleting a pattern brush leaves its bitmap alive, so both handles are deleted.
    if (m_hBrush)
        DeleteObject(m_hBrush);
    if (m_hChecker)
        DeleteObject(m_hChecker);
}

bool CAudEventDrawer::IsReady(CFileRef* pRef)
{
    return !CFileRef::GetRenderer()->IsQueued(pRef);
}

BOOL CAudEventDrawer::HasPictureFor(WORD wKey) const
{
    for (const auto& [pRef, key] : m_pending)
    {
        if (key == wKey && IsReady(pRef))
            return TRUE;
    }
    return FALSE;
}

void CAudEventDrawer::CollectReadyKeys(std::vector<WORD>* pKeys) const
{
    // The vector is not cleared, and a key under which several ready files wait is appended once
    // for each.
    for (const auto& [pRef, key] : m_pending)
    {
        if (IsReady(pRef))
            pKeys->push_back(key);
    }
}

void CAudEventDrawer::DropReadyPictures()
{
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        if (IsReady(it->first))
            it = m_pending.erase(it);
        else
            ++it;
    }
}

void CAudEventDrawer::Draw(const AudEventDrawRequest& r)
{
    CAudioEventDrawContext* ctx = r.pContext;
    if (r.lFirst >= r.lEnd || !ctx || !r.pEvent || !r.hdc)
        return;
    // The pen belongs to the draw context, so each return below first selects the old one back.
    HGDIOBJ hOldPen = SelectObject(r.hdc, ctx->GetPen());
    const RECT& rc = r.rect;
    const int height = rc.bottom - rc.top;
    const double vz = ctx->GetVerticalZoom();
    if (r.pEvent->GetLength() == 0)
    {
        const int old = SetROP2(r.hdc, R2_NOT);
        MoveToEx(r.hdc, rc.left, rc.top + height / 2, nullptr);
        LineTo(r.hdc, rc.right - 1, rc.top + height / 2);
        SetROP2(r.hdc, old);
        SelectObject(r.hdc, hOldPen);
        return;
    }
    const int columns = rc.right - rc.left;
    const LONG frames = r.lEnd - r.lFirst;
    const bool stereo = r.pEvent->GetChannelCount() > 1;
    // A lane's full 16-bit swing of 65536 covers half the height. With height 102 and zoom 1 the
    // scale is 50, and a sample of 32767 rises 24 pixels.
    const double laneScale = ((rc.bottom - rc.top - 2) / 2) * vz;
    if (columns < frames)
    {
        // The peak builder's buffer: 16 bytes per pixel of the virtual screen, plus 16.
        const size_t capacity = (static_cast<size_t>(std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1)) * 16 + 16) / 4;
        if (m_peaks.size() < capacity)
            m_peaks.resize(capacity);
        // Each column takes two DWORDs. A 1920-pixel screen gives 7684 of them, enough for 3841
        // columns; a wider rectangle is left undrawn.
        if (static_cast<size_t>(columns) * 2 + 2 > capacity)
        {
            SelectObject(r.hdc, hOldPen);
            return;
        }
        CFileRef* pNotReady = nullptr;
        AudPeakRequest peaks{r.lFirst - r.lOffset, r.lEnd - r.lOffset, static_cast<double>(r.fFramesPerPixel), m_peaks.data(),
                             columns, &pNotReady};
        const int ok = r.pEvent->GetPeakColumns(&peaks);
        if (ok && pNotReady)
        {
            // The placeholder in the middle half; the key waits for the overview.
            RECT middle = rc;
            middle.top += height / 4;
            middle.bottom -= height / 4;
            const COLORREF oldBk = SetBkColor(r.hdc, r.background);
            if (m_hBrush)
                FillRect(r.hdc, &middle, m_hBrush);
            SetBkColor(r.hdc, oldBk);
            // Keyed by file, so repainting a waiting event updates its entry instead of adding
            // another.
            m_pending[pNotReady] = r.wKey;
        }
        else if (ok)
        {
            if (m_points.size() < static_cast<size_t>(2 * columns + 1))
                m_points.resize(static_cast<size_t>(2 * columns + 1));
            if (stereo)
            {
                const int lanes[2] = {ctx->GetQuarter(), ctx->GetThreeQuarter()};
                const int lo[2] = {static_cast<int>(rc.top), ctx->GetMiddle() + 1};
                const int hi[2] = {ctx->GetMiddle() - 1, static_cast<int>(rc.bottom)};
                for (int c = 0; c < 2; ++c)
                {
                    for (int i = 0; i < columns; ++i)
                    {
                        // A column's two DWORDs hold four 16-bit values here: v[c] from the first
                        // and v[2 + c] from the second belong to channel c.
                        const auto* v = reinterpret_cast<const SHORT*>(&m_peaks[2 * static_cast<size_t>(i)]);
                        const int x = rc.left + i;
                        m_points[2 * i] = {x, Clamp(lanes[c] - static_cast<LONGLONG>(v[2 + c] * laneScale) / 65536, lo[c], hi[c])};
                        m_points[2 * i + 1] = {x, Clamp(lanes[c] - static_cast<LONGLONG>(v[c] * laneScale) / 65536, lo[c], hi[c])};
                    }
                    Polyline(r.hdc, m_points.data(), 2 * columns);
                }
            }
            else
            {
                // The product is 64 bits wide and the shift divides by the full 32-bit range. With
                // s = 100, a peak of 0x40000000 lands 25 pixels above the middle.
                const LONGLONG s = static_cast<LONGLONG>((rc.bottom - rc.top - 2) * vz);
                for (int i = 0; i < columns; ++i)
                {
                    const auto mn = static_cast<INT32>(m_peaks[2 * static_cast<size_t>(i)]);
                    const auto mx = static_cast<INT32>(m_peaks[2 * static_cast<size_t>(i) + 1]);
                    const int x = rc.left + i;
                    m_points[2 * i] = {x, Clamp(ctx->GetMiddle() - ((mx * s) >> 32), rc.top, rc.bottom)};
                    m_points[2 * i + 1] = {x, Clamp(ctx->GetMiddle() - ((mn * s) >> 32), rc.top, rc.bottom)};
                }
                Polyline(r.hdc, m_points.data(), 2 * columns);
            }
        }
        SelectObject(r.hdc, hOldPen);
        return;
    }
    // Zoomed in: a line through the samples.
    const LONG first = r.lFirst - r.lOffset;
    const LONG end = std::min<LONG>(r.lEnd - r.lOffset, r.pEvent->GetLength());
    if (first < 0 || end <= first)
    {
        SelectObject(r.hdc, hOldPen);
        return;
    }
    const LONG n = end - first;
    // Divides by the requested frames, not by n, so an event that ends early keeps its scale: 800
    // columns for 100 frames is 8 pixels a frame, even if 60 remain.
    const double step = static_cast<double>(columns) / frames;
    if (!stereo)
    {
        std::vector<INT32> samples(static_cast<size_t>(n));
        if (r.pEvent->ReadFramesInt32(first, end, samples.data()))
        {
            const LONGLONG s = static_cast<LONGLONG>(ctx->GetHeight() * vz);
            double x = rc.left;
            for (LONG i = 0; i < n; ++i, x += step)
            {
                const int y = Clamp(ctx->GetMiddle() - ((samples[static_cast<size_t>(i)] * s) >> 32), rc.top, rc.bottom);
                if (i == 0)
                    MoveToEx(r.hdc, static_cast<int>(x + 0.5), y, nullptr);
                else
                    LineTo(r.hdc, static_cast<int>(x + 0.5), y);
            }
        }
    }
    else
    {
        std::vector<SHORT> samples(static_cast<size_t>(n) * 2);
        if (n <= 4096 && r.pEvent->ReadFrames16(first, end, samples.data()))
        {
            const int lanes[2] = {static_cast<int>(rc.top + (rc.bottom - rc.top - 2) / 4),
                                  static_cast<int>(rc.bottom - (rc.bottom - rc.top - 2) / 4)};
            const int lo[2] = {static_cast<int>(rc.top), ctx->GetMiddle() + 1};
            const int hi[2] = {ctx->GetMiddle() - 1, static_cast<int>(rc.bottom)};
            for (int c = 0; c < 2; ++c)
            {
                // Each channel restarts at the left edge, and its MoveToEx keeps the two lanes
                // from being joined by a line.
                double x = rc.left;
                for (LONG i = 0; i < n; ++i, x += step)
                {
                    const int y = Clamp(lanes[c] - static_cast<LONGLONG>(samples[2 * static_cast<size_t>(i) + c] * laneScale) / 65536,
                                        lo[c], hi[c]);
                    if (i == 0)
                        MoveToEx(r.hdc, static_cast<int>(x + 0.5), y, nullptr);
                    else
                        LineTo(r.hdc, static_cast<int>(x + 0.5), y);
                }
            }
        }
    }
    SelectObject(r.hdc, hOldPen);
}
