#pragma once

#include "Com.h"

#include <map>

class CMidiMsg;
class CPersistArchive;

// CMidiMsgListener: turns the value a matched MIDI pattern (CMidiMsg) decodes into the value
// its receiver wants: absolute (with optional pick-up), relative steps in two encodings or from
// a table, a toggle, an on/off pair, a threshold switch or a trigger. It keeps the receiver's
// current value and reports it normalised, as a boolean or as an integer, as GetValueKind says.
// A pattern of range 0 reports nothing.
// Ownership: a base of the remote-control targets; patterns borrow it while it listens.
// Threads: OnValue [midi] (inside the router's dispatch); the rest [ui].
class CMidiMsgListener
{
public:
    enum ListenerMode : DWORD
    {
        kAbsolute = 0,
        kTableSteps = 1,
        kRelativeSignBit = 2,
        kRelativeTwosComplement = 3,
        kToggle = 4,
        kOnOffValues = 5,
        kToggleAboveThreshold = 6,
        kThresholdSwitch = 7,
        kTrigger = 8,
        kSwitch = 9,
    };

    explicit CMidiMsgListener(DWORD dwMode);
    virtual ~CMidiMsgListener() = default;
    CMidiMsgListener(const CMidiMsgListener&) = default;
    CMidiMsgListener& operator=(const CMidiMsgListener& other);

    // [midi] The mapping. S_FALSE when disabled, when a pick-up waits or for range 0; S_OK when
    // the mode reports nothing; else the result of the reporting calls.
    virtual HRESULT OnValue(CMidiMsg* pPattern, DWORD dwValue, DWORD dwRange);
    // [midi] The receivers: E_NOTIMPL here.
    virtual HRESULT OnIntValue(CMidiMsg* pPattern, DWORD dwValue);
    virtual HRESULT OnBoolValue(CMidiMsg* pPattern, BOOL bOn);
    virtual HRESULT OnNormalizedValue(CMidiMsg* pPattern, float fValue);
    // [any] 0 normalised float, 1 boolean, any other value integer only.
    virtual int GetValueKind();
    // [any] The bounds of the relative modes.
    virtual DWORD GetMinValue();
    virtual DWORD GetMaxValue();

    // [ui]
    void AddTableEntry(DWORD dwIncoming, LONG lStep);
    // [ui] The listener block: enabled, pick-up, off, on and trigger values, mode.
    HRESULT PersistListener(DWORD dwVersion, CPersistArchive* pArchive);

    DWORD m_dwEnabled = 1;
    std::map<DWORD, LONG> m_table;
    DWORD m_dwCurrent = 0;
    DWORD m_dwOnValue = 0;
    DWORD m_dwOffValue = 0;
    DWORD m_dwTriggerValue = 0;
    DWORD m_dwMode;
    DWORD m_dwPickUp = 0;
    LONG m_lLastIncoming = -1;
    DWORD m_dwPickUpArmed = 1;

private:
    DWORD Clamp(LONG lValue);
};
