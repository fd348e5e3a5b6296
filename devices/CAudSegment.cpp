/*
 * Keeps a segment's frame range and its counted file reference in step, and moves both to and from
 * the audio block. Assign, OpenFile and Read each take the new reference before or while giving up
 * the old one, so a filled segment owns exactly one count. ClipToFile changes only the length and
 * leaves start and offset alone.
 */
#include "CAudSegment.h"

#include "AudioFileResults.h"
#include "CAudioBlockContext.h"
#include "CAudPersist.h"
#include "CFileRef.h"

#include <cstring>

// Drops no reference: use it on raw memory or after ReleaseFileRef, or the file's count stays one
// too high.
void CAudSegment::Clear()
{
    std::memset(this, 0, sizeof(*this));
}

void CAudSegment::Assign(const CAudSegment& other)
{
    // When both segments share one file, its count rises before it falls and cannot touch zero in
    // between.
    if (other.pFile)
        other.pFile->AddRef();
    CFileRef* pOld = pFile;
    lStart = other.lStart;
    lOffset = other.lOffset;
    lLength = other.lLength;
    pFile = other.pFile;
    lMark = other.lMark;
    lStereoData = other.lStereoData;
    if (pOld)
        pOld->Release();
}

void CAudSegment::AddFileRef()
{
    if (pFile)
        pFile->AddRef();
}

void CAudSegment::ReleaseFileRef()
{
    if (pFile)
    {
        CFileRef* p = pFile;
        pFile = nullptr;
        p->Release();
    }
}

int CAudSegment::OpenFile(IAudDocument* pDocument, LPCWSTR pszPath, BOOL bTemporary)
{
    CFileRef* pRef = CFileRef::Acquire(pDocument, pszPath, bTemporary);
    if (!pRef)
        return 0;
    // The old file goes only once the new one is held, so a failed open leaves the segment as it
    // was. The acquired reference is taken over without another AddRef.
    ReleaseFileRef();
    pFile = pRef;
    lOffset = 0;
    lLength = pRef->GetFrameCount();
    lStart = 0;
    return 1;
}

void CAudSegment::CopyFormat(void* pOut, int cb) const
{
    const WAVEFORMATEX* pwfx = GetFormat();
    if (pwfx)
        std::memcpy(pOut, pwfx, static_cast<size_t>(cb < 18 ? cb : 18));
    else
        std::memset(pOut, 0, static_cast<size_t>(cb));
}

const WAVEFORMATEX* CAudSegment::GetFormat() const
{
    return pFile ? pFile->GetFormat() : nullptr;
}

int CAudSegment::ClipToFile(LONG* plPosition, LONG* plMissing)
{
    if (!pFile || !pFile->GetFile())
        return 1;
    const LONG lFrames = pFile->GetFrameCount();
    // The sum is made in 64 bits, as offset plus length can pass the range of a LONG.
    if (static_cast<LONGLONG>(lFrames) >= static_cast<LONGLONG>(lOffset) + lLength)
        return 1;
    if (lFrames < lOffset)
    {
        *plPosition = lStart;
        *plMissing = lLength;
        lLength = 0;
        return 0;
    }
    *plPosition = lStart + lFrames - lOffset;
    *plMissing = lOffset + lLength - lFrames;
    // With 1000 frames in the file, start 4000, offset 800 and length 500, the cut is at 4200, 300
    // frames are missing and 200 remain.
    lLength = lFrames - lOffset;
    return 0;
}

HRESULT CAudSegment::Write(CAudioBlockContext* pBlock)
{
    const DWORD index = static_cast<DWORD>(FileRefTableIndexOf(pFile, lStereoData));
    if (pFile)
        pFile->SetSavedAndTemporary(TRUE, pFile->IsTemporary());
    const DWORD record[4] = {index, static_cast<DWORD>(lStart), static_cast<DWORD>(lOffset), static_cast<DWORD>(lLength)};
    return pBlock->Write(record, sizeof(record));
}

HRESULT CAudSegment::Read(CAudioBlockContext* pBlock)
{
    DWORD record[4];
    const HRESULT hr = pBlock->Read(record, sizeof(record));
    if (FAILED(hr))
        return hr;
    ReleaseFileRef();
    // Index 0 is silence and 3 reads entry 2; an index outside the table gives null, so that
    // segment becomes silent too.
    CFileRef* pRef = record[0] == 0 ? nullptr : FileRefTableAt(static_cast<int>(record[0]) - 1);
    if (pRef)
        pRef->AddRef();
    pFile = pRef;
    lStart = static_cast<LONG>(record[1]);
    lOffset = static_cast<LONG>(record[2]);
    lLength = static_cast<LONG>(record[3]);
    // The fields are already set when this fails, so the segment still holds a reference that must
    // be released.
    if (lOffset < 0 || lLength < 0)
        return E_AUD_INVALID_WAVE;
    return S_OK;
}
