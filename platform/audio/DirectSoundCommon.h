#pragma once

// What the DirectSound play and capture buffers share: checking a buffer's format and size,
// handing the format out, and the results of the layer's Win32 errors.
// Threads: [any] never blocks.

#include "DSound.h"

// The sample format of a buffer's wave format (CAlsaStream::FormatOfWave), with the buffer's
// size checked: DS_OK, DSERR_BADFORMAT or DSERR_INVALIDPARAM (fewer than two frames, or not
// whole frames).
HRESULT DsCheckBuffer(const WAVEFORMATEX* pFormat, DWORD cbBuffer, unsigned* pAlsaFormat);
// GetFormat of a buffer of this format.
HRESULT DsGetFormat(const WAVEFORMATEX& format, LPWAVEFORMATEX pwfx, DWORD cbAllocated, LPDWORD pcbWritten);
// The DirectSound result of a Win32 error of the stream.
HRESULT DsResultOf(DWORD dwError);
