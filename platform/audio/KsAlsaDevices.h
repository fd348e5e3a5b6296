#pragma once

// The kernel-streaming objects behind the interface paths: a filter per ALSA PCM, opened by
// CreateFile of "\\.\AlsaKs\<PCM name>", and the pins KsCreatePin makes on it.
//
// A filter has two pin factories, both sinks of the standard streaming interface and medium:
// 0 renders (data flows in), 1 captures (data flows out); a direction the PCM lacks has no
// data range. A data range is the PCM's own: channels up to its own count for a hw PCM, 2 for
// any other; the rates and the integer sample widths it takes. A PCM that takes no integer
// samples (the "jack" PCM takes 32-bit float only) is reached through ALSA's "plug" with
// resampling off, so it offers the integer widths at its own rates.
// A pin opens its PCM when it is created (a PCM held elsewhere fails the creation with
// ERROR_BUSY); the first stream request's length becomes the ALSA period (two periods of
// buffer); framing (KSPROPERTY_CONNECTION_ALLOCATORFRAMING) is the PCM's smallest period.
// Wave formats: 16 bits in 2 bytes, 24 in 3, 24 in the low 3 bytes of 4, 32 in 4.
// Each pin has a time-critical I/O thread that moves the queued requests in order (waits of
// at most 100 ms on the PCM, then a transfer) and completes each one (its event set, its
// OVERLAPPED holding the result) once its data is handed over; in the pause state requests
// wait, so the first ones written are the preroll. Stop and KSRESET_BEGIN complete the queued
// requests as cancelled (ERROR_OPERATION_ABORTED). An ALSA error other than a recoverable xrun,
// or no progress for 2 s while running, fails the pin: its requests complete with the error
// (ERROR_DEVICE_NOT_CONNECTED, ERROR_TIMEOUT, ...), and so does every later one. Closing a
// pin's handle returns once its thread has let go of every request.
// Threads: [any]. Stream requests are queued without a lock and never allocate (one thread
// at a time issues them); state changes run on the pin's thread and wait for it.

#include "AlsaPcmList.h"
#include "Ks.h"

#include <string>
#include <vector>

// The interface path of a PCM, and back (false for a path of another kind).
std::u16string KsAlsaInterfacePath(const std::string& pcmName);
bool KsAlsaPcmNameOf(LPCWSTR path, std::string* pcmName);

// [any] may block. The PCMs now (CAlsaPcmList::Build), kept as the list that CreateFile of a
// path looks its PCM up in.
std::vector<CAlsaPcm> KsAlsaRefreshDevices();
// [any] may block. The PCM of a name in the kept list (the list is built first when a name is
// not in it).
bool KsAlsaFindDevice(const std::string& pcmName, CAlsaPcm* pPcm);

// [any] may block. KsCreatePin on a filter handle: 0, or a Win32 error (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED for a looped or non-standard connection,
// ERROR_BAD_FORMAT, ERROR_BUSY, ERROR_FILE_NOT_FOUND, ...).
DWORD KsAlsaCreatePin(HANDLE hFilter, const KSPIN_CONNECT* pConnect, ACCESS_MASK access, HANDLE* phPin);
