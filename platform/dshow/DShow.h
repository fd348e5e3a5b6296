#pragma once

// The DirectShow layer in one include: stream interfaces and records, media types and the
// base-class kit under the program's filters. There is no system graph manager: the engine
// builds its own graph.

#include "StrmIf.h"
#include "MmReg.h"
#include "Uuids.h"
#include "Control.h"
#include "CCritSec.h"
#include "CUnknown.h"
#include "CMediaType.h"
#include "CBaseFilter.h"
#include "CBasePin.h"
#include "CBaseInputPin.h"
#include "CBaseOutputPin.h"
#include "CMediaSample.h"
#include "CBaseAllocator.h"
#include "CMediaControl.h"
#include "CFactoryTemplate.h"
#include "CKitServer.h"
#include "FilterMapper.h"
#include "AMovieSetup.h"
#include "CPersistStream.h"
#include "CBaseReferenceClock.h"
#include "CPosPassThru.h"
#include "CTransformFilter.h"
#include "CTransformInputPin.h"
#include "CTransformOutputPin.h"
#include "CTransInPlaceFilter.h"
#include "CTransInPlaceInputPin.h"
#include "CTransInPlaceOutputPin.h"
