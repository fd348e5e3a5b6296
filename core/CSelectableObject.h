#pragma once

#include "Win32.h"

// CSelectableObject: the selected flag that the editors keep on events and patterns.
class CSelectableObject
{
public:
    BOOL IsSelected() const { return m_bSelected; }
    void SetSelected(BOOL bSelected) { m_bSelected = bSelected ? 1 : 0; }

protected:
    LONG m_bSelected = 0;   // 0 or 1
};
