/*
 * Samples a function evenly over 0 to 1 once, then answers lookups by linear interpolation.
 */
#include "CLookupTable.h"

#include "ComApi.h"

CLookupTable::~CLookupTable()
{
    CoTaskMemFree(m_pValues);
}

BOOL CLookupTable::Build(int count, float (*f)(float))
{
    CoTaskMemFree(m_pValues);
    m_pValues = static_cast<float*>(CoTaskMemAlloc(sizeof(float) * static_cast<size_t>(count)));
    if (m_pValues == nullptr)
        return FALSE;
    m_count = count;
    m_last = count - 1;
    // Needs a count of at least 2, as the divisor is count - 1; 5 entries sample 0, 0.25, 0.5,
    // 0.75 and 1.
    for (int i = 0; i < count; ++i)
        m_pValues[i] = f(static_cast<float>(i) / static_cast<float>(m_last));
    return TRUE;
}

float CLookupTable::Lookup(float x) const
{
    // Written negated so that NaN also becomes 0.
    if (!(x > 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    float b = static_cast<float>(m_last) * x;
    int i = static_cast<int>(b);
    float f = b - static_cast<float>(i);
    // At x = 1 there is no entry i + 1 to read.
    if (i >= m_last)
        return m_pValues[m_last];
    return (1.0f - f) * m_pValues[i] + f * m_pValues[i + 1];
}
