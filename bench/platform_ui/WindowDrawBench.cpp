// Drawing through a window's DC, headless: a skin tiled by many small blits (one blit per
// 4-pixel tile across a 2400-pixel edge) into a window that clips its siblings and children,
// under a parent holding many siblings, as the arrangement's splitter paints its frame. Every
// blit asks the window layer for the area the window may draw on; the goal is the program's
// live-resize step, well inside a 60 Hz frame (the whole step under 8 ms). Arg: siblings and
// children each. The second benchmark moves the window tree's generation before every blit, so
// that each blit computes the area afresh: the cost the kept area saves.

#include "Headless.h"
#include "UiInternal.h"
#include "WinGdi.h"
#include "WinUser.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWidth = 2400;
constexpr int kTile = 4;

class CScene
{
public:
    explicit CScene(int nWindows)
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = u"WindowDrawBench";
        RegisterClass(&wc);
        m_top = Make(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, 900, nullptr);
        HWND panel = Make(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, 900, m_top);
        // Siblings above the window, along its foot.
        for (int i = 0; i < nWindows; ++i)
            Make(WS_CHILD | WS_VISIBLE, i * (kWidth / nWindows), 880, kWidth / nWindows - 2, 20, panel);
        m_window = Make(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, kWidth, 890, panel);
        // Its children: panes standing inside it, the frame drawn around them.
        for (int i = 0; i < nWindows; ++i)
            Make(WS_CHILD | WS_VISIBLE, 10 + i * (kWidth / nWindows), 20, kWidth / nWindows - 4, 800, m_window);
        HeadlessPumpMessages();
        HDC screen = GetDC(m_window);
        m_tileDC = CreateCompatibleDC(screen);
        m_tile = CreateCompatibleBitmap(screen, kTile, 8);
        ReleaseDC(m_window, screen);
        m_old = SelectObject(m_tileDC, m_tile);
        PatBlt(m_tileDC, 0, 0, kTile, 8, WHITENESS);
    }
    ~CScene()
    {
        SelectObject(m_tileDC, m_old);
        DeleteObject(m_tile);
        DeleteDC(m_tileDC);
        DestroyWindow(m_top);
        HeadlessPumpMessages();
    }
    // The frame's top and bottom edges tiled across the window.
    void Tile(bool bAfresh)
    {
        HDC hdc = GetDC(m_window);
        // A button drawn by itself is left out, as the splitter's bus button is.
        ExcludeClipRect(hdc, 100, 0, 120, 20);
        for (int y : {0, 12, 830, 842})
            for (int x = 0; x < kWidth; x += kTile)
            {
                if (bAfresh)
                {
                    CUiLockGuard lock(UiLock());
                    UiWindowTreeChanged();
                }
                BitBlt(hdc, x, y, kTile, 8, m_tileDC, 0, 0, SRCCOPY);
            }
        ReleaseDC(m_window, hdc);
    }

private:
    static HWND Make(DWORD style, int x, int y, int cx, int cy, HWND parent)
    {
        return CreateWindowEx(0, u"WindowDrawBench", u"", style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
    }

    HWND m_top = nullptr;
    HWND m_window = nullptr;
    HDC m_tileDC = nullptr;
    HBITMAP m_tile = nullptr;
    HGDIOBJ m_old = nullptr;
};

void BM_SkinTiledThroughAWindowDc(benchmark::State& state)
{
    CScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.Tile(false);
    state.counters["blits"] = 4.0 * kWidth / kTile;
}
BENCHMARK(BM_SkinTiledThroughAWindowDc)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_SkinTiledThroughAWindowDcComputingTheAreaAtEachBlit(benchmark::State& state)
{
    CScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.Tile(true);
    state.counters["blits"] = 4.0 * kWidth / kTile;
}
BENCHMARK(BM_SkinTiledThroughAWindowDcComputingTheAreaAtEachBlit)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
