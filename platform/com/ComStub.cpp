#include "Com.h"
