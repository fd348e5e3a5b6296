#pragma once

// The window-free MFC classes in one include.

#include "AfxDefs.h"
#include "CObject.h"
#include "CString.h"
#include "CArray.h"
#include "CList.h"
#include "CMap.h"
#include "CTypedPtr.h"
#include "CException.h"
#include "CTime.h"
#include "CFile.h"
#include "CMemFile.h"
#include "CFileFind.h"
