#pragma once

// A lock held by another thread while the calls run: what a render path meets while a view or
// the user thread holds its processing object's lock.

#include <functional>
#include <future>
#include <thread>

// Runs the calls while another thread holds the lock (anything with Lock and Unlock), and lets
// it go after them.
template <class TLock>
void WhileHeldElsewhere(TLock* pLock, const std::function<void()>& calls)
{
    std::promise<void> held, release;
    std::thread holder([&] {
        pLock->Lock();
        held.set_value();
        release.get_future().wait();
        pLock->Unlock();
    });
    held.get_future().wait();
    calls();
    release.set_value();
    holder.join();
}
