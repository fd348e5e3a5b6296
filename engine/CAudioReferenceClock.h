#pragma once

#include "CBaseReferenceClock.h"

// CAudioReferenceClock: the reference clock of the engine's filter graph: its time follows the
// audio actually rendered (the time keeper's interpolated play position at the audio
// renderer's rate), not the system clock.
// Ownership: COM-counted; the engine holds one reference and makes it the graph's clock.
// Threads: [any]; reads the renderer's rate and the time keeper's position without locks.
class CAudioReferenceClock : public CBaseReferenceClock
{
public:
    CAudioReferenceClock(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CAudioReferenceClock() override;

    // IReferenceClock slot 3: the private time as it is (E_POINTER for a null out).
    HRESULT GetTime(REFERENCE_TIME* pTime) override;
    // The play position in 100-ns units, rounded to nearest; the largest time for a rate of 0
    // or less.
    REFERENCE_TIME GetPrivateTime() override;
    // The same with its failure separately: E_POINTER without an audio renderer.
    HRESULT GetPrivateTime(REFERENCE_TIME* pTime);

private:
    int m_nLogChannel = -1;
};
