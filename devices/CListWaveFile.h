#pragma once

#include "CRiffWaveFile.h"
#include "CString.h"

// CListWaveFile: the second wave image of a file, appended after the first as a nested "LIST"
// chunk of form "WAVE". It is a face over the file object of the first image: its first
// WriteHeader closes that object and opens it again at the end of the same file in append mode
// (unbuffered), with the frames to preallocate, and writes the nested image's header; writes,
// the handle and Close go to that object, which finishes the nested image and the file's outer
// size. Its own format block answers GetFormat and CopyFormat; Open is refused and the frame
// count and seeks are 0 (the image is written, not read, through this face).
// Ownership: COM-counted on its own; holds a reference to the inner file.
// Threads: one at a time (the bundle writer's).
class CListWaveFile : public CRiffWaveFile
{
public:
    CListWaveFile(IFile* pInner, LPCWSTR pszPath, LONG lFrames);
    ~CListWaveFile() override;

    HRESULT Open(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount) override;
    HRESULT Close() override;
    BOOL IsOpen() override;
    HANDLE GetHandle() override;
    const WAVEFORMATEX* GetFormat() override;
    HRESULT CopyFormat(void* pDest, int cb) override;
    HRESULT WriteHeader(const WAVEFORMATEX* pwfx) override;
    LONG GetFrameCount() override;
    LONG SeekFrames(LONG lFrames, int nOrigin) override;
    LONG Write(const void* pData, LONG lFrames) override;
    HANDLE DuplicateHandle() override;
    LONG StreamRead(LONG lStart, LONG lReserved, StreamReadRequest* pRequest, PFN_STREAM_PIECE pfnPiece) override;

    // The byte offset of the nested image's header in the file, from its header write until
    // Close (0 before, or when the inner file is no wave file).
    LONGLONG GetNestedHeaderOffset() const;

private:
    IFile* m_pInner;
    CString m_path;
    LONG m_lFrames;
    BYTE m_format[20] = {};   // format tag 0 until a header is written
    bool m_bOpened = false;
};
