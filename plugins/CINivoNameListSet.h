#pragma once

// CINivoNameListSet: the instrument-definition store as an INivoNameListSet.
// Ownership: reference counted (starts at 1); the store is borrowed.

#include "INivoNameListSet.h"
#include "InstrumentDefs.h"

#include <atomic>

class CINivoNameListSet final : public INivoNameListSet
{
public:
    explicit CINivoNameListSet(const CInstrumentDefStore* pStore) : m_pStore(pStore) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override;
    HRESULT GetCount(LONG* pCount) override;
    HRESULT GetNameList(LONG index, INivoNameList** ppList) override;

private:
    ~CINivoNameListSet() = default;
    std::atomic<LONG> m_cRef{1};
    const CInstrumentDefStore* m_pStore;
};
