#pragma once

// The two filter records QlPlugIn registers processing classes with: each is one shared record
// that every call fills with the class id and name asked for. Both describe an audio filter
// with an "Input" and an "Output" pin (neither rendered, optional or many, connecting to any
// filter, audio of any subtype).
// Threads: [ui]; registration only (the records are shared, not locked).

#include "DShow.h"

namespace PlugInSetup
{
// The record of the server's registration: merit MERIT_NORMAL.
const AMOVIESETUP_FILTER* Registration(REFCLSID clsid, LPCWSTR pszName);
// The wrappers' own setup data (GetSetupData): merit MERIT_DO_NOT_USE.
const AMOVIESETUP_FILTER* FilterSetup(REFCLSID clsid, LPCWSTR pszName);
} // namespace PlugInSetup
