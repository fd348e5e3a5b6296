#pragma once

#include "Win32.h"

// [ui] never blocks. Registers the engine's classes that the model holds and saves (instrument
// wrapper, output branch, effect chain, aux bus, main bus) with the persistence framework, so
// that the model makes them by class id. The application's start-up calls it once, before any
// document exists; test programs of the model do the same. S_OK.
HRESULT RegisterEngineClasses();
