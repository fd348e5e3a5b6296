#pragma once

#include "Win32.h"
#include "Com.h"
#include "CString.h"

#include <bit>
#include <type_traits>
#include <vector>

class CNullWriteStream;

static_assert(std::endian::native == std::endian::little, "the stream format is little-endian");

// CPersistArchive: the value reader and writer handed to PersistData. One sequence of calls
// serves both directions; IsSaving tells which.
// Values: fixed-size values as their little-endian memory image; BOOL as one byte; texts as
// a 32-bit count including the NUL, then Windows-1252 bytes; nested objects as their chunks.
// Loading is bounded: no read passes the end of the version data being read (or the end of
// the stream), and a text count larger than what is left is refused before anything is
// allocated.
// Ownership: holds a reference on its stream while it lives. Threads: one at a time.
class CPersistArchive
{
public:
    // [any] Binds the archive to a stream (adding a reference); no size counter.
    CPersistArchive(IStream* pStream, BOOL bSaving, BOOL bClearDirty);
    // An unbound archive, for InitSizing.
    CPersistArchive();
    ~CPersistArchive();
    CPersistArchive(const CPersistArchive&) = delete;
    CPersistArchive& operator=(const CPersistArchive&) = delete;

    // [any] Binds the archive to a counting stream, which is both the stream and the size counter.
    void InitSizing(CNullWriteStream* pStream, BOOL bSaving, BOOL bClearDirty);

    // [any] Limits loading to the bytes [ullPosition, ullLimit) of the stream, the stream
    // standing at ullPosition. Used by the framework for each version's data.
    void SetReadBounds(ULONGLONG ullPosition, ULONGLONG ullLimit);

    BOOL IsSaving() const { return m_bSaving; }
    BOOL GetClearDirty() const { return m_bClearDirty; }
    IStream* GetStream() const { return m_pStream; }

    // [any] E_FAIL without a stream, E_POINTER for a null buffer; writes or reads exactly
    // count bytes. A read that would pass the bound, or comes back short, is STG_E_READFAULT.
    HRESULT SerializeBytes(ULONG cb, void* pBuffer);

    // [any] A block of bytes: a 32-bit count, then the bytes. Loading refuses a count above
    // cbMax or past the read bound (STG_E_READFAULT) and resizes the block to the count
    // (E_OUTOFMEMORY when it cannot).
    HRESULT SerializeBlock(std::vector<BYTE>& bytes, DWORD cbMax);

    // [any] One byte: 1 for a nonzero value when saving; the byte as it is when loading.
    HRESULT SerializeBool(BOOL* pValue);

    // [any] A text: 32-bit count N including the NUL, then N bytes of Windows-1252 text.
    // A null text is written as N = 0; N <= 0 reads as empty. Loading a null text: E_POINTER.
    HRESULT SerializeString(CString* pText);

    // [any] A nested persistent object as its own chunk(s): Save, GetSizeMax (loading with a
    // size counter) or Load; BeginPersist/EndPersist around it when it is an IJovPersist.
    HRESULT SerializeObject(IPersistStreamInit* pObject);

    // [any] A nested plain stream object: whatever its own Save writes.
    HRESULT SerializeStreamObject(IPersistStream* pObject);

    // [any] Any fixed-size value (integers, floats, enums, packed records).
    template <typename T>
    HRESULT Serialize(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return SerializeBytes(static_cast<ULONG>(sizeof(T)), &value);
    }

    // [any] The number of bytes left before the read bound (loading); ~0 when unbounded.
    ULONGLONG GetBytesLeft();
    // [any] Loading: moves the stream back over the last cb bytes read, so that a reader that
    // found something other than it expects leaves the stream where that began. E_FAIL while
    // saving or without a stream; E_INVALIDARG for more than were read.
    HRESULT StepBack(ULONG cb);

private:
    HRESULT EnsurePosition();
    HRESULT AfterNestedLoad();
    // Save, GetSizeMax (loading with a size counter) or Load of a nested object of either
    // persistence interface.
    template <typename TPersist>
    HRESULT PersistNested(TPersist* pObject);

    IStream* m_pStream = nullptr;            // a reference is held
    CNullWriteStream* m_pSizeCounter = nullptr;
    BOOL m_bSaving = FALSE;
    BOOL m_bClearDirty = FALSE;
    BOOL m_bPositionKnown = FALSE;           // loading: m_ullPosition is the stream's position
    ULONGLONG m_ullPosition = 0;
    ULONGLONG m_ullLimit = 0;                // loading: absolute read bound
};

// PERSIST_IO(x): inside a PersistData body with `HRESULT hr` and `CPersistArchive* pArchive`
// in scope, reads or writes x and returns the failure from the body when there is one.
#define PERSIST_IO(x)                \
    do                               \
    {                                \
        hr = pArchive->Serialize(x); \
        if (FAILED(hr))              \
            return hr;               \
    } while (0)
