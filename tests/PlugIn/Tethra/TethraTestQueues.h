#pragma once

// Host queues for the soft-synth calls: an event queue and a data queue over vectors, which can
// fail the read of one index. Stack objects; AddRef and Release count nothing.

#include "INivoDataQueue.h"
#include "INivoEventQueue.h"

#include <cstring>
#include <vector>

namespace tethratest
{
template <class TInterface>
class CTestQueueBase : public TInterface
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    LONG failAt = -1; // the index whose read fails
};

class CTestEventQueue : public CTestQueueBase<INivoEventQueue>
{
public:
    explicit CTestEventQueue(std::vector<NivoEvent> events) : m_events(std::move(events)) {}
    HRESULT Add(const NivoEvent* pEvent) override
    {
        m_events.push_back(*pEvent);
        return S_OK;
    }
    HRESULT GetCount(LONG* plCount) override
    {
        *plCount = static_cast<LONG>(m_events.size());
        return S_OK;
    }
    HRESULT GetAt(LONG lIndex, NivoEvent* pEvent) override
    {
        if (lIndex == failAt)
            return E_ACCESSDENIED;
        // A queue copies the record's first 17 bytes.
        std::memcpy(pEvent, &m_events[static_cast<size_t>(lIndex)], kNivoEventRecordSize);
        return S_OK;
    }

private:
    std::vector<NivoEvent> m_events;
};

class CTestDataQueue : public CTestQueueBase<INivoDataQueue>
{
public:
    explicit CTestDataQueue(std::vector<NivoData> records) : m_records(std::move(records)) {}
    HRESULT Add(const NivoData* pData) override
    {
        m_records.push_back(*pData);
        return S_OK;
    }
    HRESULT GetCount(LONG* plCount) override
    {
        *plCount = static_cast<LONG>(m_records.size());
        return S_OK;
    }
    HRESULT GetAt(LONG lIndex, NivoData* pData) override
    {
        if (lIndex == failAt)
            return E_ACCESSDENIED;
        *pData = m_records[static_cast<size_t>(lIndex)];
        return S_OK;
    }

private:
    std::vector<NivoData> m_records;
};

// A short message record: its time in ticks, status, data bytes.
inline NivoData Message(LONG tick, int status, int data1, int data2)
{
    return NivoData{static_cast<DWORD>(tick), static_cast<DWORD>(status | (data1 << 8) | (data2 << 16))};
}
} // namespace tethratest
