#pragma once

// CMediaSample: the kit's sample (IMediaSample2) over a buffer that its allocator owns.
// Counted; the last Release hands it back to the allocator's ReleaseBuffer, it is deleted
// only by the allocator. Used by one thread at a time (whoever holds it); the count is atomic.

#include "StrmIf.h"

#include <atomic>

class CBaseAllocator;

class CMediaSample : public IMediaSample2
{
public:
    CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr, LONG length = 0);
    virtual ~CMediaSample();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetPointer(BYTE* pBuffer, LONG cBytes);
    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL bIsPreroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    HRESULT SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

    // The allocator's free-list link and count reset (allocator use only).
    CMediaSample* m_pNext = nullptr;
    void ResetRefCount(LONG cRef) { m_cRef.store(cRef); }

protected:
    enum
    {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        Sample_TimeValid = 0x10,
        Sample_MediaTimeValid = 0x20,
        Sample_TimeDiscontinuity = 0x40,
        Sample_StopValid = 0x100,
        Sample_ValidFlags = 0x1FF
    };

    // S_OK when the flag is set, else S_FALSE.
    HRESULT TestFlag(DWORD dwFlag) const { return (m_dwFlags & dwFlag) ? S_OK : S_FALSE; }
    // Sets or clears the flag; S_OK.
    HRESULT SetFlag(DWORD dwFlag, BOOL bSet)
    {
        if (bSet)
            m_dwFlags |= dwFlag;
        else
            m_dwFlags &= ~dwFlag;
        return S_OK;
    }

    DWORD m_dwFlags = 0;
    DWORD m_dwTypeSpecificFlags = 0;
    LPBYTE m_pBuffer;
    LONG m_lActual = 0;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;       // borrowed: the allocator outlives its samples
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr; // owned copy while the type changed flag is set
    DWORD m_dwStreamId = 0;
    std::atomic<LONG> m_cRef{0};
};
