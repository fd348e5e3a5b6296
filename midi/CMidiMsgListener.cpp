/*
 * Turns the value decoded by a matched MIDI pattern into a receiver's own value and reports it
 * through virtual calls. OnValue updates m_dwCurrent by the rule of m_dwMode, then, unless the
 * mode ends the call early, sends it on as a float or a boolean and last as an integer. Relative
 * modes and toggles build on what the message before left in m_dwCurrent. A derived class picks
 * the report with GetValueKind and overrides the matching calls.
 */
#include "CMidiMsgListener.h"

#include "CPersistArchive.h"
#include "IJovPersist.h"

CMidiMsgListener::CMidiMsgListener(DWORD dwMode) : m_dwMode(dwMode)
{
}

CMidiMsgListener& CMidiMsgListener::operator=(const CMidiMsgListener& other)
{
    if (this == &other)
        return *this;
    m_dwEnabled = other.m_dwEnabled;
    m_table = other.m_table;
    m_dwCurrent = other.m_dwCurrent;
    m_dwOnValue = other.m_dwOnValue;
    m_dwOffValue = other.m_dwOffValue;
    m_dwTriggerValue = other.m_dwTriggerValue;
    m_dwMode = other.m_dwMode;
    m_dwPickUp = other.m_dwPickUp;
    m_lLastIncoming = other.m_lLastIncoming;
    m_dwPickUpArmed = other.m_dwPickUpArmed;
    return *this;
}

// The lower bound comes first: with bounds 0 to 127 a sum of -3 becomes 0, where the unsigned
// comparison alone would see a huge number and give 127. At the top, 125 + 5 = 130 gives 127.
DWORD CMidiMsgListener::Clamp(LONG lValue)
{
    const LONG lMin = static_cast<LONG>(GetMinValue());
    if (lValue < lMin)
        lValue = lMin;
    if (static_cast<DWORD>(lValue) >= GetMaxValue())
        lValue = static_cast<LONG>(GetMaxValue());
    return static_cast<DWORD>(lValue);
}

HRESULT CMidiMsgListener::OnValue(CMidiMsg* pPattern, DWORD b, DWORD c)
{
    if (!m_dwEnabled)
        return S_FALSE;
    // A pattern without a range has no value to give (no division by zero below).
    if (c == 0)
        return S_FALSE;
    // Magnitude mask and top bit of a relative step: 63 and 64 for range 127, 8191 and 8192 for
    // range 16383.
    const DWORD half = c / 2;
    const DWORD sign = half + 1;
    const LONG lCurrent = static_cast<LONG>(m_dwCurrent);
    switch (m_dwMode)
    {
    case kAbsolute:
        if (m_dwPickUp && m_dwPickUpArmed)
        {
            if (m_lLastIncoming == -1)
            {
                m_lLastIncoming = static_cast<LONG>(b);
                return S_FALSE;
            }
            const DWORD cur = m_dwCurrent;
            const DWORD last = static_cast<DWORD>(m_lLastIncoming);
            // Both positions lie on the same side of the current value, so the control has not
            // reached it. With current 64 and last 20, an incoming 40 waits; a following 70
            // crosses 64 and ends the pick-up.
            if ((cur > b && cur > last) || (cur < b && cur < last))
            {
                m_lLastIncoming = static_cast<LONG>(b);
                return S_FALSE;
            }
            m_dwPickUpArmed = 0;
        }
        m_dwCurrent = b;
        break;
    case kTableSteps:
    {
        auto it = m_table.find(b);
        // A value without an entry changes nothing, but the current value is still reported below.
        if (it != m_table.end())
            m_dwCurrent = Clamp(lCurrent + it->second);
        break;
    }
    case kRelativeSignBit:
    {
        LONG lStep = static_cast<LONG>(b & half);
        // A set top bit means up: with range 127, 67 steps by +3 and 3 by -3.
        if (!(b & sign))
            lStep = -lStep;
        m_dwCurrent = Clamp(lCurrent + lStep);
        break;
    }
    case kRelativeTwosComplement:
    {
        // With range 127, a value of 127 gives 127 - 127 - 1 = -1, 64 gives -64 and 1 gives +1.
        const LONG lStep = (b & sign) ? static_cast<LONG>(b) - static_cast<LONG>(c) - 1 : static_cast<LONG>(b & half);
        m_dwCurrent = Clamp(lCurrent + lStep);
        break;
    }
    case kToggle:
        if (b == m_dwTriggerValue)
            m_dwCurrent = m_dwCurrent == 0 ? 1 : 0;
        break;
    case kOnOffValues:
        if (b == m_dwOnValue)
            m_dwCurrent = 1;
        else if (b == m_dwOffValue)
            m_dwCurrent = 0;
        break;
    case kToggleAboveThreshold:
        if (b <= m_dwTriggerValue)
            return S_OK;
        // Stores the range rather than 1, so the normalised report is exactly 1.0.
        m_dwCurrent = m_dwCurrent == 0 ? c : 0;
        break;
    case kThresholdSwitch:
        m_dwCurrent = b > m_dwTriggerValue ? c : 0;
        break;
    case kTrigger:
    {
        const float f = static_cast<float>(b) / static_cast<float>(c);
        if (m_dwCurrent == 0 && f >= 0.5f)
            m_dwCurrent = 1;
        else if (m_dwCurrent == 1 && f < 0.5f)
        {
            // The release readies the trigger again without a report. With range 127, 64 (0.504)
            // fires and 63 (0.496) releases.
            m_dwCurrent = 0;
            return S_OK;
        }
        else
            return S_OK;
        break;
    }
    case kSwitch:
    {
        const float f = static_cast<float>(b) / static_cast<float>(c);
        if (m_dwCurrent == 0 && f > 0.5f)
            m_dwCurrent = 1;
        else if (m_dwCurrent == 1 && f <= 0.5f)
            m_dwCurrent = 0;
        else
            return S_OK;
        break;
    }
    default:
        break;
    }

    const int nKind = GetValueKind();
    if (nKind == 0 || nKind == 1)
    {
        HRESULT hr;
        if (nKind == 0)
        {
            float f;
            // Relative steps add up inside the receiver's bounds, so they are normalised against
            // those and not the pattern's range.
            if (m_dwMode >= kTableSteps && m_dwMode <= kRelativeTwosComplement)
            {
                const DWORD dwMin = GetMinValue();
                const DWORD dwMax = GetMaxValue();
                // Bounds that leave no room give the lower end rather than a NaN.
                f = dwMax > dwMin ? static_cast<float>(static_cast<LONG>(m_dwCurrent - dwMin)) / static_cast<float>(dwMax - dwMin) : 0.0f;
            }
            else
                f = static_cast<float>(m_dwCurrent) / static_cast<float>(c);
            hr = OnNormalizedValue(pPattern, f);
        }
        else
            hr = OnBoolValue(pPattern, m_dwCurrent != 0);
        // A failure, E_NOTIMPL included, skips the integer report; a success code gives way to the
        // result of OnIntValue.
        if (FAILED(hr))
            return hr;
    }
    return OnIntValue(pPattern, m_dwCurrent);
}

HRESULT CMidiMsgListener::OnIntValue(CMidiMsg*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CMidiMsgListener::OnBoolValue(CMidiMsg*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT CMidiMsgListener::OnNormalizedValue(CMidiMsg*, float)
{
    return E_NOTIMPL;
}

int CMidiMsgListener::GetValueKind()
{
    return 0;
}

DWORD CMidiMsgListener::GetMinValue()
{
    return 0;
}

DWORD CMidiMsgListener::GetMaxValue()
{
    return 127;
}

void CMidiMsgListener::AddTableEntry(DWORD dwIncoming, LONG lStep)
{
    m_table[dwIncoming] = lStep;
}

HRESULT CMidiMsgListener::PersistListener(DWORD dwVersion, CPersistArchive* pArchive)
{
    if (dwVersion != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = pArchive->SerializeBool(reinterpret_cast<BOOL*>(&m_dwEnabled));
    if (FAILED(hr))
        return hr;
    hr = pArchive->SerializeBool(reinterpret_cast<BOOL*>(&m_dwPickUp));
    if (FAILED(hr))
        return hr;
    PERSIST_IO(m_dwOffValue);
    PERSIST_IO(m_dwOnValue);
    PERSIST_IO(m_dwTriggerValue);
    PERSIST_IO(m_dwMode);
    // Loading restarts the running state: the value returns to 0 and the pick-up is armed with no
    // known position. The step table is not part of the block.
    if (!pArchive->IsSaving())
    {
        m_dwCurrent = 0;
        m_lLastIncoming = -1;
        m_dwPickUpArmed = 1;
    }
    return S_OK;
}
