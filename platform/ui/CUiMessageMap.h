#pragma once

#include "WindowApi.h"

#include <algorithm>
#include <array>
#include <cstddef>

// One entry of a message map: the message and the handler written for it.
template <typename Handler>
struct CUiMessageEntry
{
    UINT message;
    Handler handler;
};

// A window procedure's message map: the table that sends each message to the one handler
// written for it, as the MFC layer's message maps do for its windows. The table is made and
// sorted when the program is compiled, and a message named twice does not compile. Handler is
// the handlers' function type: a WNDPROC for a window procedure, or a modal loop's own form.
// Made with UiMessageMap; holds constant data only. [any] never blocks.
template <typename Handler, size_t N>
class CUiMessageMap
{
public:
    consteval explicit CUiMessageMap(const CUiMessageEntry<Handler> (&entries)[N])
    {
        std::copy(entries, entries + N, m_entries.begin());
        std::sort(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) { return a.message < b.message; });
        for (size_t i = 1; i < N; ++i)
            if (m_entries[i - 1].message == m_entries[i].message)
                throw "a message is mapped twice";
    }

    // [any] The message's handler, or null when the map has none.
    constexpr Handler Find(UINT message) const
    {
        auto at = std::lower_bound(m_entries.begin(), m_entries.end(), message,
                                   [](const auto& e, UINT m) { return e.message < m; });
        return at != m_entries.end() && at->message == message ? at->handler : nullptr;
    }

    // [any] A window procedure's map: the message goes to its handler, else to fallback (the
    // procedure's default).
    LRESULT Dispatch(WNDPROC fallback, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const
    {
        const WNDPROC handler = Find(msg);
        return (handler ? handler : fallback)(hwnd, msg, wParam, lParam);
    }

private:
    std::array<CUiMessageEntry<Handler>, N> m_entries{};
};

// The map of the entries given: constexpr auto kMap = UiMessageMap<WNDPROC>({{WM_PAINT, OnPaint}, ...});
template <typename Handler, size_t N>
consteval CUiMessageMap<Handler, N> UiMessageMap(const CUiMessageEntry<Handler> (&entries)[N])
{
    return CUiMessageMap<Handler, N>(entries);
}
