#pragma once

#include "IFile.h"

struct IStreamingFile;

// One StreamRead: who asked, the file, how far it got, and the piece in hand.
struct StreamReadRequest
{
    void* pCaller;            // the caller's own field
    IStreamingFile* pFile;    // the streaming face of the file (borrowed)
    LONG lDelivered;          // frames delivered so far
    LONG lWanted;             // frames asked for
    LONG lPieceFrames;        // frames of the current piece
    const BYTE* pPiece;       // its samples in the disk cache, null when not cached
};
// Takes one piece; a negative result stops the read.
typedef HRESULT (*PFN_STREAM_PIECE)(StreamReadRequest* pRequest);

// IStreamingFile: the face of an audio file through which the disk streaming reads it from
// the disk buffer cache without copying. Interface id {4367A5C0-14E8-11D2-9A71-00A0C98AC018}.
// Ownership: shares its object's reference count.
// Threads: StreamRead [audio] never blocks, never allocates; DuplicateHandle [any].
struct IStreamingFile : public IUnknown
{
    // Slot 3. The duplicated handle under which the disk cache keeps the file's data (borrowed,
    // closed with the file), or INVALID_HANDLE_VALUE when the file is closed.
    virtual HANDLE DuplicateHandle() = 0;
    // Slot 4. Delivers the frames [lStart, lStart + request frames) piece by piece from the
    // disk cache (lReserved is ignored); the frames delivered, or -1 when the callback
    // answered a failure.
    virtual LONG StreamRead(LONG lStart, LONG lReserved, StreamReadRequest* pRequest, PFN_STREAM_PIECE pfnPiece) = 0;

protected:
    ~IStreamingFile() = default;
};
MORVANE_DEFINE_IID(IStreamingFile, 0x4367A5C0, 0x14E8, 0x11D2, 0x9A, 0x71, 0x00, 0xA0, 0xC9, 0x8A, 0xC0, 0x18);
