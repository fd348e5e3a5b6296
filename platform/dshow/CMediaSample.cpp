/*
 * Implements a reusable sample whose state is one flag word plus the values those flags vouch for.
 * Setters store a value and raise its flag, and getters test the flag before they hand the value
 * out. GetProperties and SetProperties move the same state as one block whose size the caller
 * chooses. The allocator sets the reference count through ResetRefCount before use. When Release
 * brings it to zero, the per-use state is wiped and the sample goes back to the allocator instead
 * of being deleted.
 */
#include "CMediaSample.h"

#include "CBaseAllocator.h"
#include "CMediaType.h"

#include <cstring>

// The count starts at 0, so the sample is not yet in use. The buffer pointer is kept as given and
// is not freed in the destructor, and phr is never written.
CMediaSample::CMediaSample(LPCTSTR /*pName*/, CBaseAllocator* pAllocator, HRESULT* /*phr*/, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_pAllocator(pAllocator)
{
}

CMediaSample::~CMediaSample()
{
    // A type can still be held here with its flag clear, because Release drops the type only while
    // the flag is set.
    if (m_pMediaType != nullptr)
        DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // IMediaSample2 extends IMediaSample, so one pointer serves all three ids.
    if (riid == IID_IMediaSample || riid == IID_IMediaSample2 || riid == IID_IUnknown)
    {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CMediaSample::Release()
{
    // The result of the atomic decrement is kept in a local. Once ReleaseBuffer has run, the
    // sample may already be in use again, so m_cRef must not be read for the return value.
    LONG cRef = --m_cRef;
    if (cRef == 0)
    {
        // This must come before the flags are zeroed, since the flag is what tells that a type has
        // to be freed. Buffer pointer, size and data length stay as they are for the next user.
        if (m_dwFlags & Sample_TypeChanged)
            SetMediaType(nullptr);
        m_dwFlags = 0;
        m_dwTypeSpecificFlags = 0;
        m_dwStreamId = 0;
        // Last step: from here on the sample belongs to the allocator and no member may be
        // touched.
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(cRef);
}

HRESULT CMediaSample::SetPointer(BYTE* pBuffer, LONG cBytes)
{
    // A size of 0 is accepted; a negative one leaves the sample unchanged.
    if (cBytes < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = pBuffer;
    m_cbBuffer = cBytes;
    // The whole new buffer counts as data until SetActualDataLength says otherwise.
    m_lActual = cBytes;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize()
{
    return m_cbBuffer;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr)
        return E_POINTER;
    // SetTime raises the stop flag only together with the start flag, so a valid stop is taken to
    // mean a valid start. With a start of 500 and no stop the caller gets 500 and 501, and the
    // success code VFW_S_NO_STOP_TIME tells that the end is made up.
    if (!(m_dwFlags & Sample_StopValid))
    {
        if (!(m_dwFlags & Sample_TimeValid))
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *pTimeStart = m_Start;
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeStart = m_Start;
    *pTimeEnd = m_End;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    // A null start clears both times, whatever pTimeEnd holds. A null end alone keeps the start
    // and marks the stop as unset.
    if (pTimeStart == nullptr)
    {
        m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= Sample_TimeValid;
    if (pTimeEnd == nullptr)
        m_dwFlags &= ~Sample_StopValid;
    else
    {
        m_End = *pTimeEnd;
        m_dwFlags |= Sample_StopValid;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
    return TestFlag(Sample_SyncPoint);
}

HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    return SetFlag(Sample_SyncPoint, bIsSyncPoint);
}

HRESULT CMediaSample::IsPreroll()
{
    return TestFlag(Sample_Preroll);
}

HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    return SetFlag(Sample_Preroll, bIsPreroll);
}

LONG CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    // The length may equal the buffer size. The check keeps m_lActual between 0 and m_cbBuffer for
    // readers of the buffer.
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (ppMediaType == nullptr)
        return E_POINTER;
    // Flag and pointer are both tested because SetProperties can raise the flag while no type is
    // held. S_FALSE means the type has not changed.
    if (!(m_dwFlags & Sample_TypeChanged) || m_pMediaType == nullptr)
    {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    // The caller receives its own copy and frees it with DeleteMediaType.
    return *ppMediaType == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    // The old copy goes first, so a failed allocation below leaves the sample with no type and the
    // flag clear, not with the former type.
    if (m_pMediaType != nullptr)
    {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (pMediaType == nullptr)
    {
        m_dwFlags &= ~Sample_TypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    if (m_pMediaType == nullptr)
    {
        m_dwFlags &= ~Sample_TypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity()
{
    return TestFlag(Sample_Discontinuity);
}

HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    return SetFlag(Sample_Discontinuity, bDiscontinuity);
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr)
        return E_POINTER;
    if (!(m_dwFlags & Sample_MediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaStart + m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr)
    {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    // Unlike SetTime, a start without an end is refused, because the length could not be worked
    // out.
    if (pTimeEnd == nullptr)
        return E_POINTER;
    m_MediaStart = *pTimeStart;
    // m_MediaEnd holds a length, not an end: 1000 to 1500 is stored as 500, and GetMediaTime adds
    // it to the start again.
    m_MediaEnd = static_cast<LONG>(*pTimeEnd - *pTimeStart);
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (cbProperties == 0)
        return S_OK;
    if (pbProperties == nullptr)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props{};
    // cbData reports how many bytes are really filled in, at most the size of the structure. A
    // smaller block gets just the leading fields.
    props.cbData = cbProperties < sizeof(props) ? cbProperties : static_cast<DWORD>(sizeof(props));
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    // The media time flag is left out because the structure has no fields for the media times.
    props.dwSampleFlags = m_dwFlags & ~Sample_MediaTimeValid;
    props.lActual = m_lActual;
    props.tStart = m_Start;
    props.tStop = m_End;
    props.dwStreamId = m_dwStreamId;
    // This is the sample's own pointer, not a copy as in GetMediaType. The caller must not free
    // it, and it dies with the next type change or the final Release.
    props.pMediaType = (m_dwFlags & Sample_TypeChanged) ? m_pMediaType : nullptr;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(pbProperties, &props, props.cbData);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (cbProperties == 0)
        return S_OK;
    if (pbProperties == nullptr)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props{};
    std::memcpy(&props, pbProperties, cbProperties < sizeof(props) ? cbProperties : sizeof(props));
    // A field is applied only if the caller's block reaches its last byte. A block of 16 bytes
    // ends after lActual, so flags and length are taken while times, stream id, type and buffer
    // stay as they were.
    auto has = [cbProperties](size_t offset, size_t size) { return cbProperties >= offset + size; };

    if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), sizeof(DWORD)))
        m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    // The media time bit keeps its present value and unknown bits are dropped. With 0x21 held and
    // 0x110 passed in, 0x20 is kept and the result is 0x130.
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), sizeof(DWORD)))
        m_dwFlags = (m_dwFlags & Sample_MediaTimeValid) | (props.dwSampleFlags & ~Sample_MediaTimeValid & Sample_ValidFlags);
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof(LONG)))
    {
        // A length outside the current buffer is ignored without an error, and the old one stays.
        if (props.lActual < 0 || props.lActual > m_cbBuffer)
            props.lActual = m_lActual;
        m_lActual = props.lActual;
    }
    // tStart lies before tStop, so testing the end of tStop covers both.
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(REFERENCE_TIME)))
    {
        m_Start = props.tStart;
        m_End = props.tStop;
    }
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(DWORD)))
        m_dwStreamId = props.dwStreamId;
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(AM_MEDIA_TYPE*)))
    {
        if (props.pMediaType != nullptr)
        {
            // SetMediaType stores a copy and raises the flag itself. On failure the fields applied
            // above stay changed.
            HRESULT hr = SetMediaType(props.pMediaType);
            if (FAILED(hr))
                return hr;
        }
        else if (m_pMediaType != nullptr)
        {
            DeleteMediaType(m_pMediaType);
            m_pMediaType = nullptr;
            // The flags copied above may have raised this bit, so it is cleared along with the
            // type.
            m_dwFlags &= ~Sample_TypeChanged;
        }
    }
    if (has(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof(LONG)))
    {
        if (props.pbBuffer != nullptr && props.cbBuffer >= 0)
        {
            m_pBuffer = props.pbBuffer;
            m_cbBuffer = props.cbBuffer;
            // A smaller buffer cuts the data length down to keep it within the buffer.
            if (m_lActual > m_cbBuffer)
                m_lActual = m_cbBuffer;
        }
    }
    return S_OK;
}
