/*
 * Builds one dragged item from its values, storing an empty name for null.
 */
#include "CPatternDragDrop.h"

CPatternDragDrop::CPatternDragDrop(LONG lPatternId, LPCWSTR pszName, DWORD dwValueLow, DWORD dwValueHigh, LONG lTime)
    : m_lPatternId(lPatternId), m_strName(pszName ? pszName : u""), m_dwValueLow(dwValueLow), m_dwValueHigh(dwValueHigh),
      m_lTime(lTime)
{
}
