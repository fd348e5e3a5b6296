#pragma once

// Streams on memory blocks and on files.
// Threads: [any] may block. A stream object serialises its own calls.

#include "ObjIdl.h"

// [any] may block. A stream over a global memory block (GlobalAlloc). hGlobal null: a new
// moveable block. The stream's size starts as the block's GlobalSize; writing past the end
// grows the block to exactly the new size. fDeleteOnRelease: the block is freed when the last
// stream on it is released. (AddRef'd, caller releases)
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);

// [any] never blocks. The block behind a stream made by CreateStreamOnHGlobal (E_INVALIDARG
// for any other stream).
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// [any] may block. A stream on a file. grfMode: STGM_READ, STGM_WRITE or STGM_READWRITE,
// with STGM_CREATE to create or empty the file, and a STGM_SHARE_* mode held against the other
// handles of this process (none: deny none). The path is the program's (docs/paths.md), opened
// through CreateFile. A failure answers the file call's error as HRESULT_FROM_WIN32 (a missing
// file ERROR_FILE_NOT_FOUND, a missing folder ERROR_PATH_NOT_FOUND, a path with no place on this
// machine ERROR_BAD_NETPATH), a full disk STG_E_MEDIUMFULL. (AddRef'd, caller releases)
HRESULT SHCreateStreamOnFile(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm);
