#pragma once

#include "WinTypes.h"
#include "WinError.h"
