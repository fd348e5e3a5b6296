#include "SyntheticInput.h"

#include "Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The key (and whether Shift is needed) that types a character on a US keyboard.
bool KeyOf(char c, UINT* pvk, bool* pShift)
{
    *pShift = false;
    if (c >= 'a' && c <= 'z')
        *pvk = static_cast<UINT>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
    {
        *pvk = static_cast<UINT>(c);
        *pShift = true;
    }
    else if (c >= '0' && c <= '9')
        *pvk = static_cast<UINT>(c);
    else
    {
        static const struct
        {
            char c;
            UINT vk;
            bool shift;
        } keys[] = {{' ', VK_SPACE, false},     {'.', VK_OEM_PERIOD, false}, {',', VK_OEM_COMMA, false}, {'-', VK_OEM_MINUS, false},
                    {'_', VK_OEM_MINUS, true},  {'+', VK_OEM_PLUS, true},    {'=', VK_OEM_PLUS, false},  {':', VK_OEM_1, true},
                    {';', VK_OEM_1, false},     {'[', VK_OEM_4, false},      {']', VK_OEM_6, false},     {'#', '3', true},
                    {'"', VK_OEM_7, true},      {'\'', VK_OEM_7, false},     {'?', VK_OEM_2, true},      {'/', VK_OEM_2, false},
                    {'|', VK_OEM_5, true},      {'!', '1', true}};
        for (const auto& k : keys)
            if (k.c == c)
            {
                *pvk = k.vk;
                *pShift = k.shift;
                return true;
            }
        return false;
    }
    return true;
}
}  // namespace

namespace
{
// The system's time now, rounded up to a whole millisecond: the script's times then fall on
// the millisecond ticks that GetTickCount and the loops' timeouts count in.
LONGLONG NextWholeMillisecond()
{
    LONGLONG now = PlatformClock::SystemNow();
    return (now / PlatformClock::kPerMillisecond + 1) * PlatformClock::kPerMillisecond;
}
}  // namespace

SyntheticInput::SyntheticInput()
    : ManualClock(NextWholeMillisecond(), DeferInstall{}), m_scriptTime(Now()), m_thread(GetCurrentThreadId())
{
    Install();
}

SyntheticInput::~SyntheticInput()
{
    Uninstall();
    EXPECT_EQ(0u, Pending()) << "input of the script was never given";
}

SyntheticInput& SyntheticInput::After(DWORD ms)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scriptTime = std::max(m_scriptTime, Now()) + static_cast<LONGLONG>(ms) * PlatformClock::kPerMillisecond;
    return *this;
}

SyntheticInput& SyntheticInput::Add(std::function<void()> give)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scriptTime = std::max(m_scriptTime, Now());
    m_events.push_back(CEvent{m_scriptTime, std::move(give)});
    return *this;
}

SyntheticInput& SyntheticInput::Mouse(UINT msg, HWND hwnd, int x, int y, int wheelDelta)
{
    POINT p{x, y};
    EXPECT_TRUE(ClientToScreen(hwnd, &p));
    return MouseAtScreen(msg, p, wheelDelta);
}

SyntheticInput& SyntheticInput::MouseAtScreen(UINT msg, POINT screen, int wheelDelta)
{
    return Add([=] { HeadlessMouseInput(msg, screen.x, screen.y, wheelDelta); });
}

SyntheticInput& SyntheticInput::Click(HWND hwnd, int x, int y)
{
    return Mouse(WM_LBUTTONDOWN, hwnd, x, y).Mouse(WM_LBUTTONUP, hwnd, x, y);
}

SyntheticInput& SyntheticInput::Key(UINT vk, bool down)
{
    return Add([=] { HeadlessKeyInput(vk, down ? TRUE : FALSE); });
}

SyntheticInput& SyntheticInput::Press(UINT vk)
{
    return Key(vk, true).Key(vk, false);
}

SyntheticInput& SyntheticInput::PressWith(UINT modifier, UINT vk)
{
    return Key(modifier, true).Press(vk).Key(modifier, false);
}

SyntheticInput& SyntheticInput::Type(const char* text)
{
    for (; *text; ++text)
    {
        UINT vk = 0;
        bool shift = false;
        if (!KeyOf(*text, &vk, &shift))
        {
            ADD_FAILURE() << "no key types '" << *text << "'";
            continue;
        }
        if (shift)
            PressWith(VK_SHIFT, vk);
        else
            Press(vk);
    }
    return *this;
}

SyntheticInput& SyntheticInput::Do(std::function<void()> action)
{
    return Add(std::move(action));
}

size_t SyntheticInput::Pending() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events.size();
}

bool SyntheticInput::GiveDue()
{
    bool any = false;
    for (;;)
    {
        std::function<void()> give;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_events.empty() || m_events.front().due > Now())
                return any;
            give = std::move(m_events.front().give);
            m_events.pop_front();
        }
        give();
        any = true;
    }
}

void SyntheticInput::OnIdle(LONGLONG due)
{
    if (GetCurrentThreadId() != m_thread)
        return;
    // The loop waits for what arrives in its queue. An event that leaves nothing there (an
    // action of the script, input for a window that is gone) must not end the clock's move:
    // the clock goes on to the next event until something is queued or the loop's own timer
    // or deadline comes first. Otherwise the loop would wait for ever unless another thread
    // happened to post to it.
    // When the script has nothing left to give, the loop gets to look again at what it waits
    // for: the last action may have ended the wait another way (its window destroyed).
    bool given = false;
    for (;;)
    {
        if (GiveDue())
        {
            given = true;
            if (GetQueueStatus(QS_ALLINPUT) != 0)
                return;
        }
        LONGLONG next = due;
        bool scripted = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_events.empty())
            {
                next = std::min(next, m_events.front().due);
                scripted = true;
            }
        }
        if (given && !scripted)
            return;
        if (next == PlatformClock::kNever)
        {
            ++m_stalls;
            ADD_FAILURE() << "a message loop waits with no input and no timer left to come";
            PostQuitMessage(0);
            return;
        }
        if (next <= Now())
        {
            // Due already (the loop's timer or deadline, or an event given just now).
            GiveDue();
            return;
        }
        AdvanceTo(next);
        if (next == due)
        {
            GiveDue();
            return;
        }
    }
}

bool SyntheticInput::OnBlocked(LONGLONG due)
{
    if (GetCurrentThreadId() != m_thread)
        return false;
    AdvanceTo(std::min(due, Now() + PlatformClock::kPerMillisecond));
    return true;
}

void SyntheticInput::Run()
{
    for (;;)
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        LONGLONG next;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_events.empty())
                return;
            next = m_events.front().due;
        }
        AdvanceTo(next);
        GiveDue();
    }
}
