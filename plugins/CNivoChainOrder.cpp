#include "CNivoChainOrder.h"

#include "CNivoFilterWrap.h"
#include "INivoEventFilter.h"

#include <new>
#include <thread>

CNivoChainOrder::CPass::CPass(const CNivoChainOrder* pOwner, unsigned uPeriod) : m_pOwner(pOwner), m_uPeriod(uPeriod)
{
    if (const COrder* pOrder = pOwner->m_pCurrent.load(std::memory_order_seq_cst))
    {
        m_pEntries = pOrder->entries.data();
        m_nCount = static_cast<int>(pOrder->entries.size());
    }
}

CNivoChainOrder::CPass::CPass(CPass&& other) noexcept
    : m_pOwner(other.m_pOwner), m_uPeriod(other.m_uPeriod), m_pEntries(other.m_pEntries), m_nCount(other.m_nCount)
{
    other.m_pOwner = nullptr;
}

CNivoChainOrder::CPass::~CPass()
{
    if (m_pOwner)
        m_pOwner->m_anReaders[m_uPeriod & 1].fetch_sub(1, std::memory_order_release);
}

CNivoChainOrder::~CNivoChainOrder()
{
    Free(m_pCurrent.exchange(nullptr));
}

CNivoChainOrder::CPass CNivoChainOrder::Enter() const
{
    // The reader joins the current period; when a publisher started a new one meanwhile it joins
    // that one instead (the publisher may not have seen it, so it must not read the old array).
    for (;;)
    {
        const unsigned uPeriod = m_uPeriod.load(std::memory_order_seq_cst);
        m_anReaders[uPeriod & 1].fetch_add(1, std::memory_order_seq_cst);
        if (m_uPeriod.load(std::memory_order_seq_cst) == uPeriod)
            return CPass(this, uPeriod);
        m_anReaders[uPeriod & 1].fetch_sub(1, std::memory_order_release);
    }
}

HRESULT CNivoChainOrder::Publish(const std::vector<CNivoFilterWrap*>& wrappers)
{
    auto* pOrder = new (std::nothrow) COrder;
    if (!pOrder)
        return E_OUTOFMEMORY;
    try
    {
        pOrder->entries.reserve(wrappers.size());
    }
    catch (...)
    {
        delete pOrder;
        return E_OUTOFMEMORY;
    }
    for (CNivoFilterWrap* pWrap : wrappers)
    {
        INivoEventFilter* pPlugin = pWrap ? pWrap->GetPlugin() : nullptr;
        if (pPlugin)
            pPlugin->AddRef();
        pOrder->entries.push_back({pWrap, pPlugin});
    }
    std::lock_guard<std::mutex> publisher(m_publisher);
    COrder* pOld = m_pCurrent.exchange(pOrder, std::memory_order_seq_cst);
    WaitForPasses();
    Free(pOld);
    m_lPublished.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
}

void CNivoChainOrder::WaitForPasses()
{
    // Every pass that may hold the old array counts in the old period: a pass that joins after
    // the period changed reads the new array.
    const unsigned uOld = m_uPeriod.fetch_add(1, std::memory_order_seq_cst);
    while (m_anReaders[uOld & 1].load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void CNivoChainOrder::Free(COrder* pOrder)
{
    if (!pOrder)
        return;
    for (const CEntry& entry : pOrder->entries)
    {
        if (entry.pPlugin)
            entry.pPlugin->Release();
    }
    delete pOrder;
}
