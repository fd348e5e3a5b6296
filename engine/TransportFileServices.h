#pragma once

#include "CString.h"
#include "IAudErrorUI.h"

#include <vector>

// The engine object's services that the audio-file layer calls: its error report, the dither
// form, the forwards of the disk settings and the default (audio) folder.
// Stand-in: waits for the engine spine (issue 12), which makes each of these the CTransport
// member of the same name (the error report being CTransport's own IAudErrorUI face).
// Threads: [any]; the setting forwards and GetDitherMode never block.

// [any] never blocks. The engine's error report (never null).
IAudErrorUI* GetAudErrorUI();
// [any] may block. Copies the collected error texts (E_POINTER for null).
HRESULT GetErrorList(std::vector<CString>* pList);
// [any] may block. Appends one text as it is.
HRESULT AddErrorText(LPCWSTR pszText);
// [any] may block. Forgets the collected error texts.
void ClearErrorList();

// [any] never blocks. The dither form of the sample converter: 2 (triangular).
LONG GetDitherMode();

// [any] never blocks. One-line forwards of the settings of the same names.
LONG GetDiskBufKBytes();
LONG GetDiskRecBufKBytes();
LONG GetExtraDiskBuffers();
LONG GetFlushWriteBeforeRead();
LONG GetEnableReadCache();
LONG GetEnableWriteCache();
LONG GetFlushMultiple();

// [any] never blocks. The engine's default folder (260 characters; nothing in the engine fills
// it, so it is empty): the audio folder the file system answers and the volume it measures for
// a path-less free-space query.
LPCWSTR GetDefaultFolder();
