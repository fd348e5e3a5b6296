#pragma once

// The kit's filter setup: a filter's registration record (AMOVIESETUP_FILTER, its pins and
// their media types) written to or removed from the filter mapper. Servers call these from
// their registration (AMovieDllRegisterServer2 does for every template with setup data), and
// a filter's own IAMovieSetup does with its GetSetupData.
// Threads: [ui] may block (creates objects, registry I/O).

#include "FilterMapper.h"

// Registers the filter (bRegister) with its name, merit, pins and types in the legacy filter
// category, replacing an earlier registration, or removes it; a filter that is not registered
// counts as removed. E_POINTER for null arguments; otherwise the mapper's answer.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2, BOOL bRegister);
// The same through the older interface: the filter, then each pin and each of its types.
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM, BOOL bRegister);

// The filter mapper: FilterMapper2 with IFilterMapper2 into *ppIFM2, else FilterMapper with
// IFilterMapper into *ppIFM (the other stays null). The creation failure of the older one when
// neither exists. (AddRef'd, caller releases)
HRESULT AMovieCreateFilterMapper(IFilterMapper2** ppIFM2, IFilterMapper** ppIFM);
// Both steps: creates a mapper and registers or removes the filter with whichever it got.
HRESULT AMovieSetupRegister(const AMOVIESETUP_FILTER* const psetupdata, BOOL bRegister);
