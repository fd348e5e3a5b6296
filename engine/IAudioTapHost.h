#pragma once

#include "IAudioTap.h"

// IAudioTapHost: a filter whose branch can be tapped (the merge switch of a track output).
// Ownership: the filter's; the tap is borrowed while attached.
// Threads: [ui].
struct IAudioTapHost
{
    // The host hands every media sample of its branch to the tap's OnSample; null detaches.
    virtual HRESULT AttachTap(IAudioTap* pTap) = 0;

protected:
    ~IAudioTapHost() = default;
};
