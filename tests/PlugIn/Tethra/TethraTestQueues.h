#pragma once

// Host queues for the soft-synth calls: an event queue and a data queue over vectors, which can
// fail the read of one index. Stack objects; AddRef and Release count nothing.

#include "INivoDataQueue.h"
#include "INivoEventQueue.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace tethratest
{
// A host queue of TRecord over a vector. Queues copy the first 17 bytes of an event record.
template <class TInterface, class TRecord>
class CTestQueue : public TInterface
{
public:
    explicit CTestQueue(std::vector<TRecord> records) : m_records(std::move(records)) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Add(const TRecord* pRecord) override
    {
        m_records.push_back(*pRecord);
        return S_OK;
    }
    HRESULT GetCount(LONG* plCount) override
    {
        *plCount = static_cast<LONG>(m_records.size());
        return S_OK;
    }
    HRESULT GetAt(LONG lIndex, TRecord* pRecord) override
    {
        if (lIndex == failAt)
            return E_ACCESSDENIED;
        if constexpr (std::is_same_v<TRecord, NivoEvent>)
            std::memcpy(pRecord, &m_records[static_cast<size_t>(lIndex)], kNivoEventRecordSize);
        else
            *pRecord = m_records[static_cast<size_t>(lIndex)];
        return S_OK;
    }

    LONG failAt = -1; // the index whose read fails

private:
    std::vector<TRecord> m_records;
};

typedef CTestQueue<INivoEventQueue, NivoEvent> CTestEventQueue;
typedef CTestQueue<INivoDataQueue, NivoData> CTestDataQueue;

// A short message record: its time in ticks, status, data bytes.
inline NivoData Message(LONG tick, int status, int data1, int data2)
{
    return NivoData{static_cast<DWORD>(tick), static_cast<DWORD>(status | (data1 << 8) | (data2 << 16))};
}
} // namespace tethratest
