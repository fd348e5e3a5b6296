#include "NWTestHost.h"
