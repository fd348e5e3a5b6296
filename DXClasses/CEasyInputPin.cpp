/*
 * Hands the constructor arguments on to the pin template unchanged.
 */
#include "CEasyInputPin.h"

CEasyInputPin::CEasyInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CEasyPin<CBaseInputPin>(pObjectName, pFilter, pLock, phr, pName)
{
}
