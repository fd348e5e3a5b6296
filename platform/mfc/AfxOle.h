#pragma once

// OLE drag and drop between the program's own windows: data sources and objects, drop
// sources and targets, drop effects and registered clipboard formats (RegisterClipboardFormat).

#include "AfxOleTypes.h"
#include "COleDataSource.h"
#include "COleDataObject.h"
#include "COleDropSource.h"
#include "COleDropTarget.h"
