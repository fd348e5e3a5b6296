#pragma once

// Everything of the Win32 base layer in one include.

#include "WinTypes.h"
#include "WinError.h"
#include "Guid.h"
#include "KernelObject.h"
#include "Interlocked.h"
#include "Synch.h"
#include "Threads.h"
#include "SysTime.h"
#include "Memory.h"
#include "FileApi.h"
#include "PathApi.h"
#include "TextApi.h"
#include "WinFormat.h"
#include "ModuleApi.h"
#include "ResourceApi.h"
#include "VersionApi.h"
#include "OsVersion.h"
#include "FloatControl.h"
#include "MessageApi.h"
#include "RenderCheck.h"
