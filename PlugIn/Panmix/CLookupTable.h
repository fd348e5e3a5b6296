#pragma once

// CLookupTable: a table of float values from the task allocator, read with linear interpolation
// over 0..1.
// Ownership: owned by its core. Threads: filled [engine] before streaming, read [audio].

#include "WinTypes.h"

class CLookupTable
{
public:
    CLookupTable() = default;
    ~CLookupTable();
    CLookupTable(const CLookupTable&) = delete;
    CLookupTable& operator=(const CLookupTable&) = delete;

    // [engine] allocates. count entries, entry i = f(i / (count - 1)). FALSE when out of memory.
    BOOL Build(int count, float (*f)(float));
    // [audio] never blocks. x clamped to 0..1 (below 0 and NaN give 0), then interpolated.
    float Lookup(float x) const;
    BOOL IsBuilt() const { return m_pValues != nullptr; }

private:
    float* m_pValues = nullptr;
    int m_count = 0;
    int m_last = 0;
};
