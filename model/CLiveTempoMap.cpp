/*
 * Writers take the writer flag, fill a slot that is neither current nor read, publish its index
 * and give the flag back. Readers count themselves into the current slot and then check that it is
 * still current. AcquireFreeSlot returns a slot with the flag still held, so the code after it
 * must end in ReleaseWriter. The index and the reader counts use sequentially consistent order so
 * that a reader's check and a writer's check cannot both miss each other.
 */
#include "CLiveTempoMap.h"

#include "Win32.h"

#include <thread>

CLiveTempoMap::CReadPin::~CReadPin()
{
    if (m_pOwner)
        m_pOwner->m_slots[m_nSlot].readers.fetch_sub(1, std::memory_order_seq_cst);
}

CLiveTempoMap::CLiveTempoMap()
{
    Reserve(0);
}

void CLiveTempoMap::SetDocument(CMidiDoc* pDocument)
{
    for (CSlot& slot : m_slots)
        slot.map.SetDocument(pDocument);
}

CLiveTempoMap::CReadPin CLiveTempoMap::Read() const
{
    for (;;)
    {
        const int nSlot = m_nCurrent.load(std::memory_order_seq_cst);
        m_slots[nSlot].readers.fetch_add(1, std::memory_order_seq_cst);
        // Still current after the pin: no writer takes this copy until the pin is gone.
        if (m_nCurrent.load(std::memory_order_seq_cst) == nSlot)
            return CReadPin(this, nSlot);
        // A writer published between the load and the count, so this slot may be about to be
        // written. The count is withdrawn before the next try; left in place, it would keep the
        // slot from becoming free.
        m_slots[nSlot].readers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

HRESULT CLiveTempoMap::Reserve(size_t nChanges)
{
    // Only copies nobody reads grow: the current one grows when it is next replaced.
    const int nSlot = AcquireFreeSlot(TRUE);
    if (nSlot < 0)
        return E_PENDING;
    HRESULT hr = S_OK;
    try
    {
        for (int i = 0; i < kSlots; ++i)
        {
            if (i != m_nCurrent.load(std::memory_order_seq_cst) && m_slots[i].readers.load(std::memory_order_seq_cst) == 0)
                m_slots[i].map.reserve(nChanges + kHeadroom);
        }
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr))
    {
        // Move the current map into the reserved copy, so the old current copy can grow too.
        CTempoMap& copy = m_slots[nSlot].map;
        {
            // The pin ends with this block, before the second loop below, which skips any slot
            // that still has a reader.
            CReadPin current = Read();
            copy = *current;
        }
        Publish(nSlot);
        try
        {
            for (int i = 0; i < kSlots; ++i)
            {
                if (i != nSlot && m_slots[i].readers.load(std::memory_order_seq_cst) == 0)
                    m_slots[i].map.reserve(nChanges + kHeadroom);
            }
        }
        catch (...)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    ReleaseWriter();
    return hr;
}

int CLiveTempoMap::AcquireFreeSlot(BOOL bMayWait)
{
    bool bExpected = false;
    while (!m_bWriting.compare_exchange_strong(bExpected, true, std::memory_order_acquire))
    {
        if (!bMayWait)
            return -1;
        // A failed exchange stores the value it found, true, in bExpected. Without the reset the
        // next try would match a flag another writer holds.
        bExpected = false;
        std::this_thread::yield();
    }
    for (;;)
    {
        const int nCurrent = m_nCurrent.load(std::memory_order_seq_cst);
        for (int i = 0; i < kSlots; ++i)
        {
            if (i != nCurrent && m_slots[i].readers.load(std::memory_order_seq_cst) == 0)
                return i;
        }
        if (!bMayWait)
        {
            // A caller that gets -1 does not release the turn, so it is given back here.
            ReleaseWriter();
            return -1;
        }
        std::this_thread::yield();
    }
}

void CLiveTempoMap::Publish(int nSlot)
{
    m_nCurrent.store(nSlot, std::memory_order_seq_cst);
    m_lPublished.fetch_add(1, std::memory_order_relaxed);
}

HRESULT CLiveTempoMap::GetAt(int nIndex, CTempo* pTempo) const
{
    if (!pTempo)
        return E_POINTER;
    CReadPin map = Read();
    if (nIndex < 0 || nIndex >= static_cast<int>(map->size()))
        return E_INVALIDARG;
    *pTempo = (*map)[static_cast<size_t>(nIndex)];
    return S_OK;
}

HRESULT CLiveTempoMap::CopyTo(CTempoMap* pOut) const
{
    if (!pOut)
        return E_POINTER;
    try
    {
        CReadPin map = Read();
        *pOut = *map;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
