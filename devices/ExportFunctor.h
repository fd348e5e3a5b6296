#pragma once

#include "WinTypes.h"

#include <map>
#include <vector>

// The instruments a bypass functor switched off: track id to the indices of its instruments.
using BypassedInstruments = std::map<short, std::vector<int>>;

// ExportFunctor: one step applied to the document around an offline render (a freeze or a
// combine switches the other tracks' instruments off before the exporter's Begin and back on
// after it, also when it failed).
class ExportFunctor
{
public:
    virtual ~ExportFunctor() = default;
    // [ui] The first failure ends the step with its code.
    virtual HRESULT Apply() = 0;
};
