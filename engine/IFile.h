#pragma once

#include "MmReg.h"
#include "Unknwn.h"

// IFile: an audio data file as the program reads and writes it (a RIFF WAVE file of the
// audio-file layer). Interface id {F7FDEB63-B94C-11CF-BBF8-00AA00A8658E}.
// Ownership: COM-counted; the opener takes the first reference.
// Threads: one thread at a time per file, except as each implementation says.
struct IFile : public IUnknown
{
    // Slot 3. Opens the file (the wave-file open modes: 1 read, 2 write, 3 append, 4 create,
    // 8 unbuffered); nFrameBytes x lCount bytes of sample data are preallocated for a new
    // image, and lCount is the offset of the image for a read.
    virtual HRESULT Open(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount) = 0;
    // Slot 4. Finishes and closes the file; S_OK also when it is not open.
    virtual HRESULT Close() = 0;
    // Slot 5.
    virtual BOOL IsOpen() = 0;
    // Slot 6. The file handle (borrowed).
    virtual HANDLE GetHandle() = 0;
    // Slot 7. The format block (borrowed; 18 bytes or more), null before one is known.
    virtual const WAVEFORMATEX* GetFormat() = 0;
    // Slot 8. Copies cb bytes of the format block; E_FAIL without one.
    virtual HRESULT CopyFormat(void* pDest, int cb) = 0;
    // Slot 9. Writes the header of a new image for the format.
    virtual HRESULT WriteHeader(const WAVEFORMATEX* pwfx) = 0;
    // Slot 10. Frames of sample data; -1 without a format.
    virtual LONG GetFrameCount() = 0;
    // Slot 11. Moves the position (origin 0 data start, 1 position, 2 back from the data's
    // end); the new position in frames from the data start, or -1.
    virtual LONG SeekFrames(LONG lFrames, int nOrigin) = 0;
    // Slot 12. Reads frames at a position; the frames read, or -1 when the seek fails.
    virtual LONG ReadCached(LONG lPosition, int nOrigin, void* pBuffer, LONG lFrames) = 0;
    // Slot 13. Writes frames at the position; the frames taken.
    virtual LONG Write(const void* pData, LONG lFrames) = 0;
    // Slots 14 to 18. The ACID loop data read from the file (or set for writing).
    virtual BOOL HasAcidInfo() = 0;
    virtual HRESULT GetAcidHeader(void* pDest, int cb) = 0;
    virtual int GetAcidHeaderSize() = 0;
    virtual HRESULT GetAcidStretchHeader(void* pDest, int cb) = 0;
    virtual int GetAcidStretchHeaderSize() = 0;

protected:
    ~IFile() = default;
};
MORVANE_DEFINE_IID(IFile, 0xF7FDEB63, 0xB94C, 0x11CF, 0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E);
