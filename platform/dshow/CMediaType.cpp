/*
 * Manages media type records whose format block comes from the task allocator and whose pUnk is a
 * counted reference. The free functions do the deep copy and release, and CMediaType builds its
 * constructors, assignment and destructor on them. Format block changes go through the buffer
 * methods, which keep pbFormat and cbFormat in step. A record has to be initialised before it is
 * freed, and freed before it is copied over.
 */
#include "CMediaType.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0 || mt.pbFormat != nullptr)
    {
        CoTaskMemFree(mt.pbFormat);
        // Clearing the fields makes a second call on the same record harmless.
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk != nullptr)
    {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// Overwrites the target without freeing it, so whatever the target owned must be released
// beforehand.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    *pmtTarget = *pmtSource;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat != nullptr)
    {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (pmtTarget->pbFormat == nullptr)
        {
            // The plain assignment also copied pUnk without a reference. Clearing it here leaves
            // the target owning nothing, so a later FreeMediaType cannot release the source's
            // reference.
            pmtTarget->cbFormat = 0;
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    }
    else
    {
        // A length without a block, or a block with length 0, is normalised to no format at all.
        pmtTarget->pbFormat = nullptr;
        pmtTarget->cbFormat = 0;
    }
    if (pmtTarget->pUnk != nullptr)
        pmtTarget->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr)
        return nullptr;
    if (FAILED(CopyMediaType(pmt, pSrc)))
    {
        // The record alone is freed, since a failed CopyMediaType leaves nothing inside it to
        // release.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* ptype)
{
    InitMediaType();
    majortype = *ptype;
}

// phr is written on failure only, so the caller sets it to a success code first. After a failure
// the GUIDs are copied but the format block is missing.
CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr)
{
    InitMediaType();
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt) : AM_MEDIA_TYPE()
{
    InitMediaType();
    CopyMediaType(this, &rt);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

// Assignment cannot report a failed copy; callers that need the result use Set.
CMediaType& CMediaType::operator=(const CMediaType& rt)
{
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt)
{
    Set(rt);
    return *this;
}

BOOL CMediaType::operator==(const CMediaType& rt) const
{
    // Sample size, the fixed-size and compression flags and pUnk do not take part. The length is
    // compared before memcmp so that it never reads past the shorter block.
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(rt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt)
{
    // Without this test, self-assignment would free the format block it is about to copy.
    if (&rt == this)
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    // A failed copy resets to the default type. Nothing leaks, as CopyMediaType left no block and
    // no reference behind.
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    // Size 0 stands for variable size. lSampleSize keeps its old value, but GetSampleSize then
    // returns 0.
    if (sz == 0)
        SetVariableSize();
    else
    {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(const BYTE* pformat, ULONG length)
{
    // A null return is an error only for a non-zero length; for length 0 it means the block was
    // dropped as asked.
    if (AllocFormatBuffer(length) == nullptr && length != 0)
        return FALSE;
    if (length != 0)
        std::memcpy(pbFormat, pformat, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat != nullptr)
        CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return nullptr;
    }
    // The existing block is returned with its old contents; a newly allocated one is not
    // initialised.
    if (cbFormat == length)
        return pbFormat;
    // Allocating before freeing means that a failure leaves the old format intact.
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pNew == nullptr)
        return nullptr;
    ResetFormatBuffer();
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (cbFormat == length)
        return pbFormat;
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pNew == nullptr)
        return nullptr;
    if (pbFormat != nullptr)
    {
        // Copies the shorter of both lengths. Growing from 40 to 60 bytes keeps 40 and leaves the
        // last 20 unset, while shrinking from 60 to 40 keeps the first 40.
        std::memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

// Overwrites the pointers without releasing them, so an object that already owns a block or a
// reference needs FreeMediaType first.
void CMediaType::InitMediaType()
{
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    // The subtype is not considered, so a type lacking just that still counts as fully specified.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const
{
    // A GUID_NULL in the partial type acts as a wildcard for that field.
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype))
        return FALSE;
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype))
        return FALSE;
    // The format block is compared only when the partial type names a format type; otherwise its
    // block is ignored.
    if (!IsEqualGUID(ppartial->formattype, GUID_NULL))
    {
        if (!IsEqualGUID(formattype, ppartial->formattype))
            return FALSE;
        if (cbFormat != ppartial->cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}
