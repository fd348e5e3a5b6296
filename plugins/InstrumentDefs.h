#pragma once

// The program's instrument definitions: named lists of names by key. Nothing fills the store
// yet, so every set the host site hands out is empty.
// Threads: read on [any]; filled (when something does) on [ui] before plug-ins ask.

#include "Win32.h"

#include <map>
#include <string>
#include <vector>

struct CInstrumentDef
{
    std::u16string title;
    std::vector<std::u16string> names;
};
using CInstrumentDefStore = std::map<std::u16string, CInstrumentDef*>;

// The program-wide store (created empty on first use).
CInstrumentDefStore& GetInstrumentDefStore();
