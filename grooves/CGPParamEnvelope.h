#pragma once

// CGPParamEnvelope: the one internal parameter of the groove player: its description, its
// current value, a value held by SetParam or by a capturing user interface, and an envelope
// that stays empty (the player accepts envelopes without storing them).
// Ownership: owned by its CGPMediaParams. Threads: [any]; the critical section guards the
// (empty) segment list; values are read and set on the caller's thread.

#include "CCritSec.h"
#include "MediaParams.h"

#include <vector>

class CGPParamEnvelope : public CCritSec
{
public:
    CGPParamEnvelope() = default;
    ~CGPParamEnvelope() override = default;

    // Takes a description with its internal range: the current value becomes the neutral
    // value mapped inward, held when nothing else holds the parameter.
    void LoadDescription(const MP_PARAMINFO& info, float internalMin, float internalMax);
    // External and internal values. A range of zero width maps a value to itself, so that a
    // value set is the value read back.
    float ToInternal(float external) const;
    float ToExternal(float internal) const;
    // The held value while held or captured, else the current one (external).
    float GetValue() const;
    // Sets the value (external): current and held, held flag set, derivatives cleared.
    void SetValue(float external);
    void SetCaptured(BOOL bCaptured) { m_bCaptured = bCaptured; }
    BOOL IsCaptured() const { return m_bCaptured; }
    BOOL IsHeld() const { return m_bHeld; }
    const MP_PARAMINFO& GetInfo() const { return m_info; }

private:
    MP_PARAMINFO m_info{};
    float m_internalMin = 0.0f;
    float m_internalMax = 0.0f;
    float m_value = 0.0f;          // internal
    BOOL m_bHeld = FALSE;
    BOOL m_bCaptured = FALSE;
    float m_held = 0.0f;           // internal
    std::vector<MP_ENVELOPE_SEGMENT> m_segments; // guarded by the critical section; stays empty
    double m_d1 = 0.0;
    double m_d2 = 0.0;
};
