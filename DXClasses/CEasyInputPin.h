#pragma once

// CEasyInputPin: the input pin base of the engine's filters: the kit's CBaseInputPin with the
// connection calls of CEasyPin (no lock and no state check, so that the graph can be rewired
// while its filters run and while the render thread holds a filter lock).
// Ownership: owned by its filter; counts on it. Threads: connection calls [ui][engine],
// serialised by the graph builder's lock; streaming [audio] never blocks.

#include "CEasyPin.h"

class CEasyInputPin : public CEasyPin<CBaseInputPin>
{
public:
    CEasyInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
};
