#pragma once

// Everything of the COM layer in one include: interfaces, object creation by class id,
// the task allocator, GUID text, BSTR, streams on files and memory, registration.

#include "Unknwn.h"
#include "ObjIdl.h"
#include "ComApi.h"
#include "ComPtr.h"
#include "CSimpleUnknown.h"
#include "ComStream.h"
#include "OleAuto.h"
#include "ComRegistrar.h"
#include "FreeThreadedMarshaler.h"
#include "TypeLib.h"
#include "PropertyPage.h"
