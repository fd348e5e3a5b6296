#pragma once

#include "Win32.h"

class CPattern;

// IPatternSource: asked for a pattern by id while an instance loads and the document has no
// pattern of that id (the owning track implements it).
struct IPatternSource
{
    // [ui] The pattern of the id (borrowed), or a failure that the load returns.
    virtual HRESULT GetPatternForLoad(short nPatternId, CPattern** ppPattern) = 0;

protected:
    ~IPatternSource() = default;
};
