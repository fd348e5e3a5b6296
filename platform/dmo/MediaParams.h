#pragma once

// Everything of the DMO layer in one include: media parameters and their records, DMO
// enumeration, the DMO wrapper filter's identity and the media-object interface.

#include "MedParam.h"
#include "DmoReg.h"
#include "MediaObj.h"
