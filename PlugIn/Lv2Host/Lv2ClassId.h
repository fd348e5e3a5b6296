#pragma once

// The class id of an LV2 plug-in: a name-based (SHA-1, version 5) UUID of its URI in the URL
// name space, so that every machine gives one plug-in the same class id.
// Threads: [any] never blocks.

#include "Guid.h"

#include <string>

CLSID Lv2ClassIdOfUri(const std::string& uri);
