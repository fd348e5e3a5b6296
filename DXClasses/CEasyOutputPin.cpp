/*
 * Hands the constructor arguments on to the pin template unchanged.
 */
#include "CEasyOutputPin.h"

CEasyOutputPin::CEasyOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CEasyPin<CBaseOutputPin>(pObjectName, pFilter, pLock, phr, pName)
{
}
