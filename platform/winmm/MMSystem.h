#pragma once

// Everything of the Windows multimedia layer in one include.

#include "MMResult.h"
#include "TimeApi.h"
#include "MmioApi.h"
#include "MidiApi.h"
