#pragma once

// QlPlugIn, the plug-in adapter library, in one include: the factory, plug-in object, page and
// timing interfaces a plug-in implements or calls, and the exports it links.

#include "CActiveMovieManager.h"
#include "IPlugInFactories.h"
#include "IPlugInObject.h"
#include "IPlugInPage.h"
