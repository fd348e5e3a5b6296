#pragma once

// Everything of the DMO layer in one include: media parameters and their records, DMO
// enumeration and the DMO wrapper filter's identity.

#include "MedParam.h"
#include "DmoReg.h"
