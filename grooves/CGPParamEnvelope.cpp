/*
 * Converts one parameter between an external and an internal range: values are mapped inward when
 * set, stored that way, and mapped outward when read.
 */
#include "CGPParamEnvelope.h"

#include <cmath>

void CGPParamEnvelope::LoadDescription(const MP_PARAMINFO& info, float internalMin, float internalMax)
{
    m_info = info;
    m_internalMin = internalMin;
    m_internalMax = internalMax;
    m_value = ToInternal(info.mpdNeutralValue);
    bool bEmpty;
    {
        CAutoLock lock(this);
        bEmpty = m_segments.empty();
    }
    if (bEmpty && !m_bHeld && !m_bCaptured)
    {
        m_bHeld = TRUE;
        m_held = m_value;
    }
}

float CGPParamEnvelope::ToInternal(float x) const
{
    const float range = m_info.mpdMaxValue - m_info.mpdMinValue;
    if (m_info.mpType == MPT_BOOL)
        return x >= 0.5f ? 1.0f : 0.0f;
    // Avoids a division by zero, and returns before the rounding below even for integer types.
    if (range == 0.0f || m_internalMax == m_internalMin)
        return x;
    const float y = m_internalMin + (x - m_info.mpdMinValue) / range * (m_internalMax - m_internalMin);
    // Adding a half before the floor rounds halves upward: 2.5 becomes 3 and -2.5 becomes -2.
    if (m_info.mpType == MPT_INT || m_info.mpType == MPT_ENUM)
        return std::floor(y + 0.5f);
    return y;
}

float CGPParamEnvelope::ToExternal(float y) const
{
    const float range = m_internalMax - m_internalMin;
    if (m_info.mpType == MPT_BOOL || range == 0.0f || m_info.mpdMaxValue == m_info.mpdMinValue)
        return y;
    return m_info.mpdMinValue + (y - m_internalMin) / range * (m_info.mpdMaxValue - m_info.mpdMinValue);
}

float CGPParamEnvelope::GetValue() const
{
    return ToExternal((m_bHeld || m_bCaptured) ? m_held : m_value);
}

void CGPParamEnvelope::SetValue(float external)
{
    m_value = ToInternal(external);
    // Both copies are kept equal, so GetValue returns the new value whichever one it picks.
    m_held = m_value;
    m_bHeld = TRUE;
    m_d1 = 0.0;
    m_d2 = 0.0;
}
