#pragma once

// The gain/pan filter every output branch, aux send, aux bus and the main bus make by class
// id: the Panmix plug-in, served by its own module (registered like any in-process server).

#include "Com.h"
#include "Guid.h"

struct IBaseFilter;

// {6131A483-5066-4266-87BE-79A0A56824A7}
DEFINE_GUID(CLSID_GainPanFilter, 0x6131A483, 0x5066, 0x4266, 0x87, 0xBE, 0x79, 0xA0, 0xA5, 0x68, 0x24, 0xA7);

// [ui][engine] may block. A new gain/pan filter (AddRef'd, caller releases), or the creation's
// failure with *ppFilter null.
HRESULT CreateGainPanFilter(IBaseFilter** ppFilter);
