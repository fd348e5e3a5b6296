#pragma once

#include "IAudioTap.h"

// IAudioTapHost: a filter whose branch can be tapped (the merge switch of a track output): it
// hands every media sample of its branch to the attached tap's OnSample.
// Ownership: the filter's; the tap is borrowed while attached (the tap must outlive it).
// Threads: [ui] [engine] (attach and detach while the branch does not stream).
struct IAudioTapHost
{
    // Keeps the tap (null detaches); S_OK.
    virtual HRESULT SetTap(IAudioTap* pTap) = 0;

protected:
    ~IAudioTapHost() = default;
};
