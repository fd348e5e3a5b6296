/*
 * Loads one length-prefixed text into memory, checking the length against the rest of the file
 * before allocating for it.
 */
#include "CSMFText.h"

#include "CSMFFile.h"

#include <new>

BOOL CSMFText::ReadVarText(CSMFFile* pFile, HRESULT* phrError)
{
    DWORD dwLength = 0;
    if (!pFile->ReadVarLen(&dwLength) || dwLength > pFile->GetRemaining())
    {
        *phrError = 1;
        return FALSE;
    }
    try
    {
        // The extra zero byte ends the text, so even a length of 0 gives a valid string.
        m_bytes.assign(static_cast<size_t>(dwLength) + 1, 0);
    }
    catch (const std::bad_alloc&)
    {
        *phrError = E_OUTOFMEMORY;
        return FALSE;
    }
    m_dwLength = dwLength;
    if (pFile->Read(m_bytes.data(), dwLength) != dwLength)
    {
        *phrError = 1;
        return FALSE;
    }
    return TRUE;
}
