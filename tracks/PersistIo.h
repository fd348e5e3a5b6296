#pragma once

#include "CPersistArchive.h"

// PERSIST_IO(x): inside a PersistData body with `HRESULT hr` and `CPersistArchive* pArchive`
// in scope, reads or writes x and returns the failure from the body when there is one.
#define PERSIST_IO(x)                \
    do                               \
    {                                \
        hr = pArchive->Serialize(x); \
        if (FAILED(hr))              \
            return hr;               \
    } while (0)
