/*
 * Keeps fixed-size event records in one heap block, sorted by time. Add copies and validates the
 * record, makes room through Reserve, finds the place with FindInsertIndex and shifts the later
 * records up. Records of the raw and text kinds carry a block handle, whose payload is checked on
 * the way in. Indexes and slot addresses change with Add and RemoveAt, and nothing here takes a
 * lock, so callers must serialise their use.
 */
#include "CNivoEventQueue.h"

#include "CNivoBufferFactory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
    // Record offsets.
    constexpr size_t kTimeOffset = 0;
    // The 4-byte kind at offset 6 and the data at offset 10 are unaligned, which is why multi-byte
    // fields are read through ReadAt's memcpy and not through a cast.
    constexpr size_t kChannelOffset = 5;
    constexpr size_t kKindOffset = 6;
    constexpr size_t kDataOffset = 10;

    template <typename T>
    T ReadAt(const BYTE* pRecord, size_t offset)
    {
        T value;
        std::memcpy(&value, pRecord + offset, sizeof(T));
        return value;
    }
}

// The queue holds a reference on the factory until its destructor runs.
CNivoEventQueue::CNivoEventQueue(INivoBufferFactory* pFactory, LONG lGrowStep)
    : m_lGrowStep(lGrowStep), m_pFactory(pFactory)
{
    m_pFactory->AddRef();
}

CNivoEventQueue::~CNivoEventQueue()
{
    std::free(m_pRecords);
    m_pFactory->Release();
}

HRESULT CNivoEventQueue::Create(INivoBufferFactory* pFactory, LONG lGrowStep, CNivoEventQueue** ppQueue)
{
    if (!ppQueue)
        return E_POINTER;
    *ppQueue = nullptr;
    if (lGrowStep < 1)
        return E_INVALIDARG;
    // A null factory selects the process-wide one.
    if (!pFactory)
        pFactory = &CNivoBufferFactory::Instance();
    auto* pQueue = new (std::nothrow) CNivoEventQueue(pFactory, lGrowStep);
    if (!pQueue)
        return E_OUTOFMEMORY;
    pQueue->m_pRecords = static_cast<BYTE*>(std::malloc(static_cast<size_t>(lGrowStep) * kNivoEventRecordSize));
    if (!pQueue->m_pRecords)
    {
        pQueue->Release();
        return E_OUTOFMEMORY;
    }
    pQueue->m_lCapacity = lGrowStep;
    *ppQueue = pQueue;
    return S_OK;
}

HRESULT CNivoEventQueue::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // All three ids yield the same pointer, which satisfies COM's rule that IUnknown has one
    // identity per object.
    if (riid == IID_IUnknown || riid == IID_INivoEventQueue || riid == IID_INivoEventQueue2)
    {
        *ppv = static_cast<INivoEventQueue2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CNivoEventQueue::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG CNivoEventQueue::Release()
{
    LONG c = InterlockedDecrement(&m_cRef);
    if (c == 0)
        delete this;
    // The result comes from the local copy, because the object may already be gone.
    return static_cast<ULONG>(c);
}

HRESULT CNivoEventQueue::Reserve(LONG lCount)
{
    // Guards the sum lCount + m_lGrowStep below against overflow.
    if (lCount < 0 || lCount > 0x7FFFFFFF - m_lGrowStep)
        return E_OUTOFMEMORY;
    if (lCount < m_lCapacity)
        return S_OK;   // the capacity stays above the count
    // Rounds to a multiple of the step that is strictly above the count: with a step of 256, a
    // count of 255 gives 256 and a count of 256 gives 512.
    LONG lCapacity = ((lCount + m_lGrowStep) / m_lGrowStep) * m_lGrowStep;
    void* p = std::realloc(m_pRecords, static_cast<size_t>(lCapacity) * kNivoEventRecordSize);
    // A failed realloc leaves the old block intact, so the queue keeps its records. After a
    // success, earlier slot addresses are no longer valid.
    if (!p)
        return E_OUTOFMEMORY;
    m_pRecords = static_cast<BYTE*>(p);
    m_lCapacity = lCapacity;
    return S_OK;
}

LONG CNivoEventQueue::TimeAt(LONG lIndex) const
{
    return ReadAt<LONG>(m_pRecords + static_cast<size_t>(lIndex) * kNivoEventRecordSize, kTimeOffset);
}

LONG CNivoEventQueue::FindInsertIndex(LONG lTime) const
{
    if (m_lCount == 0 || TimeAt(m_lCount - 1) <= lTime)
        return m_lCount;   // the common case: adding in time order
    // Upper bound: the first record with a later time.
    LONG lo = 0;
    // The last record is known to be later, so the answer is at most its index. For times 0, 10,
    // 10, 20 and a new time of 10 the search returns 3: records of equal time keep the order in
    // which they were added.
    LONG hi = m_lCount - 1;
    while (lo < hi)
    {
        LONG mid = lo + (hi - lo) / 2;
        if (TimeAt(mid) <= lTime)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

BOOL CNivoEventQueue::IsValidPayload(DWORD dwHandle, LONG lKind)
{
    if (dwHandle == 0)
        return FALSE;
    CNivoBufferFactory& blocks = CNivoBufferFactory::Instance();
    BYTE* pData = nullptr;
    ULONG cb = 0;
    if (m_pFactory == static_cast<INivoBufferFactory*>(&blocks))
    {
        // The process-wide factory resolves the handle itself, without a lock or a search.
        if (FAILED(blocks.GetHandlePointer(dwHandle, &pData, &cb)))
            return FALSE;
    }
    else
    {
        // Handles are always resolved by the process-wide factory; the queue's own factory then
        // has to accept the resulting block.
        BYTE* pBlock = blocks.FromHandle(dwHandle);
        if (!pBlock || FAILED(m_pFactory->GetPointer(pBlock, &pData, &cb)) || !pData)
            return FALSE;
    }
    // Raw data must be a complete system exclusive message, from F0 to F7, within the block's
    // length.
    if (lKind == NIVO_RAW)
        return cb >= 2 && pData[0] == 0xF0 && pData[cb - 1] == 0xF7;
    // A text: a terminating zero within the block.
    for (ULONG i = 0; i + 1 < cb; i += 2)
    {
        if (pData[i] == 0 && pData[i + 1] == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL CNivoEventQueue::IsValidRecord(const BYTE* pRecord)
{
    // Times are non-negative and channels run from 0 to 15, whatever the kind.
    if (ReadAt<LONG>(pRecord, kTimeOffset) < 0 || pRecord[kChannelOffset] > 15)
        return FALSE;
    const LONG lKind = ReadAt<LONG>(pRecord, kKindOffset);
    const BYTE* pData = pRecord + kDataOffset;
    switch (lKind)
    {
    case NIVO_NOTE:
        return pData[0] <= 127 && pData[1] <= 127 && pData[2] <= 127;
    case NIVO_KEYAFTERTOUCH:
    case NIVO_CONTROLLER:
        return pData[0] <= 127 && pData[1] <= 127;
    case NIVO_PATCH:
    {
        SHORT nBank = ReadAt<SHORT>(pData, 2);
        // A bank of -1 is accepted beside the 14-bit range.
        return pData[0] <= 127 && pData[1] <= 3 && (nBank == -1 || (nBank >= 0 && nBank <= 16383));
    }
    case NIVO_CHANAFTERTOUCH:
        // Only the second data byte is tested for this kind.
        return pData[1] <= 127;
    case NIVO_WHEEL:
    {
        SHORT nValue = ReadAt<SHORT>(pData, 0);
        return nValue >= -8192 && nValue <= 8191;
    }
    case NIVO_RPN:
    case NIVO_NRPN:
        return ReadAt<WORD>(pData, 0) <= 16383 && ReadAt<WORD>(pData, 2) <= 16383;
    case NIVO_RAW:
    case NIVO_TEXT1:
    case NIVO_TEXT2:
        return IsValidPayload(ReadAt<DWORD>(pData, 0), lKind);
    // Records of this kind pass with their data unchecked.
    case 16:
        return TRUE;
    default:
        return FALSE;
    }
}

HRESULT CNivoEventQueue::Add(const NivoEvent* pEvent)
{
    if (!pEvent)
        return E_POINTER;
    // A copy first: the record may lie in this queue's own block, which growing moves.
    BYTE record[kNivoEventRecordSize];
    std::memcpy(record, pEvent, kNivoEventRecordSize);
    const BYTE* pRecord = record;
    // The copy is what gets checked and stored, so a change to the caller's record in between has
    // no effect.
    if (!IsValidRecord(pRecord))
        return E_INVALIDARG;
    // The same limit as in Reserve, so a queue that may not grow never reaches realloc: a capacity
    // of 256 holds 255 records. S_FALSE is a success code, so FAILED does not reveal the dropped
    // record.
    if (!m_bGrow && m_lCount + 1 >= m_lCapacity)
    {
        m_lDropped.fetch_add(1, std::memory_order_relaxed);
        return S_FALSE;
    }
    HRESULT hr = Reserve(m_lCount + 1);
    if (FAILED(hr))
        return hr;
    const LONG lIndex = FindInsertIndex(ReadAt<LONG>(pRecord, kTimeOffset));
    // The address must be taken after Reserve, which may move the block.
    BYTE* pSlot = GetItem(lIndex);
    // The ranges overlap, hence memmove. Reserve has left room for the extra record.
    if (lIndex < m_lCount)
        std::memmove(pSlot + kNivoEventRecordSize, pSlot, static_cast<size_t>(m_lCount - lIndex) * kNivoEventRecordSize);
    std::memcpy(pSlot, pRecord, kNivoEventRecordSize);
    ++m_lCount;
    return S_OK;
}

HRESULT CNivoEventQueue::GetCount(LONG* plCount)
{
    if (!plCount)
        return E_POINTER;
    *plCount = m_lCount;
    return S_OK;
}

HRESULT CNivoEventQueue::GetAt(LONG lIndex, NivoEvent* pEvent)
{
    if (!pEvent)
        return E_POINTER;
    if (lIndex < 0 || lIndex >= m_lCount)
        return E_INVALIDARG;
    std::memcpy(reinterpret_cast<BYTE*>(pEvent), GetItem(lIndex), kNivoEventRecordSize);
    return S_OK;
}

HRESULT CNivoEventQueue::GetBufferFactory(INivoBufferFactory** ppFactory)
{
    if (!ppFactory)
        return E_POINTER;
    *ppFactory = m_pFactory;
    // The caller receives its own reference and must release it.
    m_pFactory->AddRef();
    return S_OK;
}

HRESULT CNivoEventQueue::RemoveAt(LONG lIndex)
{
    if (lIndex < 0 || lIndex >= m_lCount)
        return E_INVALIDARG;
    BYTE* pSlot = GetItem(lIndex);
    // For the last index the length is 0 and only the count changes. A payload block named by the
    // removed record is not freed here.
    std::memmove(pSlot, pSlot + kNivoEventRecordSize, static_cast<size_t>(m_lCount - lIndex - 1) * kNivoEventRecordSize);
    --m_lCount;
    return S_OK;
}
