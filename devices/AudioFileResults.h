#pragma once

#include "Win32.h"

// The results of the audio-file layer, and the error codes it reports to the user through the
// engine's error report (IAudErrorUI).

#define E_AUD_INVALID_WAVE static_cast<HRESULT>(0x8CA00020)    // invalid wave data or missing chunk
#define E_AUD_NO_FILEREF static_cast<HRESULT>(0x8CA00101)      // no file reference
#define E_AUD_OPEN_FAILED static_cast<HRESULT>(0x8CA00103)     // open or create failed
#define E_AUD_READ_FAILED static_cast<HRESULT>(0x8CA00105)     // read failed
#define E_AUD_WRITE_FAILED static_cast<HRESULT>(0x8CA00106)    // write failed
#define E_AUD_SEEK_FAILED static_cast<HRESULT>(0x8CA00107)     // seek failed
#define E_AUD_CHUNK_MISSING static_cast<HRESULT>(0x8CA00109)   // an expected chunk missing

#define AUDERR_OPEN_FAILED 0xC0000102u      // "RIFF File Open failed:\n%1"
#define AUDERR_CREATE_FAILED 0xC0000103u    // "RIFF File Create failed:\n%1"
#define AUDERR_SEEK_FAILED 0xC0000105u      // "File is corrupt: \n%1\nError performing seek on file."
#define AUDERR_WRITE_FAILED 0xC0000107u     // "File write failed:\n%1"
#define AUDERR_CHUNK_MISSING 0xC0000108u    // "Audio file is corrupt:\n%1\nExpected chunk missing."
#define AUDERR_INVALID_FORMAT 0xC000010Au   // "File is corrupt:\n%1\nInvalid audio format."
#define AUDERR_OUT_OF_MEMORY 0xC000010Cu    // "Memory allocation failed: %1"
#define AUDERR_FOLDER_FAILED 0xC000010Du    // "Folder creation failed:\n%1"
#define AUDERR_UNEXPECTED 0xC0000113u       // "hr: %lu, File: %s"
#define AUDERR_DISK_OVERRUN 0xC0000114u

// The layer's one process-wide last-error result: the file system's operations, the import
// conversion and the audio event code store their failures there. [any] never blocks.
void SetAudioFileLastError(HRESULT hr);
HRESULT GetAudioFileLastError();
