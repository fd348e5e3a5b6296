#pragma once

#include "IFileSys.h"

class CAudioBlockContext;
class CFileRef;
struct IAudDocument;

// CAudSegment: one piece of an audio event: a range of sample frames of one audio file,
// through a counted file reference, or silence without one. Segments live in the raw records
// of a CAudEventImp, so the record is plain data: the counted copy is Assign, and the
// container releases a record's reference when it drops the record.
// Threads: [ui], read on [audio] while rendering.
struct CAudSegment
{
    LONG lStart;       // frame position in the event
    LONG lOffset;      // first frame in the file
    LONG lLength;      // frames
    CFileRef* pFile;   // counted; null = silence
    LONG lMark;        // a caller's flag, copied with the segment
    LONG lStereoData;  // written as the table's built-in stereo data entry

    void Clear();
    // A counted copy: the new file's reference is added before the old one is released.
    void Assign(const CAudSegment& other);
    void AddFileRef();
    void ReleaseFileRef();
    // Takes the reference of the file (temporary when the program made it): offset 0, the
    // file's frames, start 0. 0 when no reference could be had.
    int OpenFile(IAudDocument* pDocument, LPCWSTR pszPath, BOOL bTemporary);
    // The file's format bytes (zeros for silence); its format pointer or null.
    void CopyFormat(void* pOut, int cb) const;
    const WAVEFORMATEX* GetFormat() const;
    // Cuts the segment to its file's frames: 1 when nothing was cut, else 0 with the event
    // position of the cut and the frames cut off.
    int ClipToFile(LONG* plPosition, LONG* plMissing);
    // The 16-byte record of the audio block (the file as its 1-based table index).
    HRESULT Write(CAudioBlockContext* pBlock);
    HRESULT Read(CAudioBlockContext* pBlock);
};
