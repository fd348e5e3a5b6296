#pragma once

// The registry and the profile (INI) calls in one include.

#include "RegApi.h"
#include "ProfileApi.h"
