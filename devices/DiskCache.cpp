#include "DiskCache.h"

#include "CLockedBlock.h"
#include "IStreamingFile.h"
#include "CTransport.h"
#include "WaveFileGlobals.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
    constexpr int kGenerations = 3;

    // One column of one generation. Its fields are atomic words written by the disk reader and
    // read by lookups; seq is odd while they change.
    struct SSlot
    {
        std::atomic<uint32_t> seq{0};
        std::atomic<intptr_t> key{-1};
        std::atomic<LONGLONG> offset{-1};
        std::atomic<LONG> size{-1};
        std::atomic<LONG> complete{1};
        std::atomic<LONG> blockAlign{0};  // of the file, for a slot that serves one more frame
        CLockedBlock buffer;
    };

    // The columns of the three generations, published whole.
    struct SLayout
    {
        LONG columnSize = 0;
        int count = 0;
        std::vector<std::unique_ptr<SSlot>> owned;  // the slots this layout frees
        std::vector<SSlot*> generation[kGenerations];
    };

    std::atomic<SLayout*> g_layout{nullptr};
    std::atomic<int> g_current{0};
    std::atomic<int> g_epoch{0};
    std::atomic<int> g_readers[2];
    std::atomic<DWORD> g_pageSize{kWavePageSize};
    // Moves whenever the bounce buffer may be replaced or written by anyone but ReadCached.
    std::atomic<uint64_t> g_bounceUses{0};

    intptr_t KeyOf(IStreamingFile* pFile)
    {
        if (!pFile)
            return -1;
        return reinterpret_cast<intptr_t>(pFile->DuplicateHandle());
    }

    // Writes the slot's fields under its sequence word, the key last.
    void Publish(SSlot* s, intptr_t key, LONGLONG offset, LONG size, LONG complete, LONG blockAlign)
    {
        s->seq.fetch_add(1, std::memory_order_acq_rel);
        s->key.store(-1, std::memory_order_release);
        s->offset.store(offset, std::memory_order_relaxed);
        s->size.store(size, std::memory_order_relaxed);
        s->complete.store(complete, std::memory_order_relaxed);
        s->blockAlign.store(blockAlign, std::memory_order_relaxed);
        s->key.store(key, std::memory_order_release);
        s->seq.fetch_add(1, std::memory_order_release);
    }

    void MarkEmpty(SSlot* s)
    {
        Publish(s, -1, -1, -1, 1, 0);
    }

    // A consistent copy of a slot's fields; false while it changes.
    struct SView
    {
        intptr_t key;
        LONGLONG offset;
        LONG size;
        LONG complete;
        LONG blockAlign;
    };
    bool Read(const SSlot* s, SView* v)
    {
        uint32_t before = s->seq.load(std::memory_order_acquire);
        if (before & 1)
            return false;
        v->key = s->key.load(std::memory_order_acquire);
        v->offset = s->offset.load(std::memory_order_relaxed);
        v->size = s->size.load(std::memory_order_relaxed);
        v->complete = s->complete.load(std::memory_order_relaxed);
        v->blockAlign = s->blockAlign.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return s->seq.load(std::memory_order_relaxed) == before;
    }

    // A slot with a buffer of C + page + 32 bytes; null without memory.
    std::unique_ptr<SSlot> NewSlot(LONG columnSize, bool withBuffer)
    {
        std::unique_ptr<SSlot> s(new (std::nothrow) SSlot);
        if (s && withBuffer && !s->buffer.Alloc(static_cast<SIZE_T>(columnSize) + g_pageSize.load() + 32))
            return nullptr;
        return s;
    }

    // Replaces the published layout and frees the old one once no pass can be using it. The
    // caller holds the file I/O lock (one writer at a time).
    void Replace(SLayout* pNew)
    {
        g_bounceUses.fetch_add(1, std::memory_order_seq_cst);
        SLayout* pOld = g_layout.exchange(pNew, std::memory_order_seq_cst);
        DiskCacheWaitForPasses();
        delete pOld;
    }

    // A layout of count columns of columnSize bytes: columns below keep take the slots (and
    // their data) of the old layout, the others are new.
    SLayout* Build(SLayout* pOld, int count, LONG columnSize, int keep)
    {
        std::unique_ptr<SLayout> p(new (std::nothrow) SLayout);
        if (!p)
            return nullptr;
        p->columnSize = columnSize;
        p->count = count;
        try
        {
            for (auto& generation : p->generation)
                generation.resize(count, nullptr);
            for (int g = 0; g < kGenerations; ++g)
            {
                for (int c = 0; c < count; ++c)
                {
                    if (c < keep && pOld)
                    {
                        p->generation[g][c] = pOld->generation[g][c];
                        continue;
                    }
                    std::unique_ptr<SSlot> s = NewSlot(columnSize, true);
                    if (!s)
                        return nullptr;
                    p->generation[g][c] = s.get();
                    p->owned.push_back(std::move(s));
                }
            }
            if (pOld && keep > 0)
            {
                // The kept slots change owner; the old layout keeps only the others.
                std::vector<std::unique_ptr<SSlot>> stay;
                for (auto& s : pOld->owned)
                {
                    bool kept = false;
                    for (int g = 0; g < kGenerations && !kept; ++g)
                    {
                        for (int c = 0; c < keep && c < pOld->count; ++c)
                            kept = kept || pOld->generation[g][c] == s.get();
                    }
                    (kept ? p->owned : stay).push_back(std::move(s));
                }
                pOld->owned = std::move(stay);
            }
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        return p.release();
    }

    // The layout that lookups see, under a pass.
    SLayout* Current()
    {
        return g_layout.load(std::memory_order_seq_cst);
    }

    int Filling(BOOL locate)
    {
        return locate ? 2 : 1 - g_current.load(std::memory_order_acquire);
    }
}

void DiskCacheWaitForPasses()
{
    int epoch = g_epoch.fetch_add(1, std::memory_order_seq_cst);
    while (g_readers[epoch & 1].load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

CDiskCachePass::CDiskCachePass()
{
    for (;;)
    {
        int epoch = g_epoch.load(std::memory_order_seq_cst);
        g_readers[epoch & 1].fetch_add(1, std::memory_order_seq_cst);
        if (g_epoch.load(std::memory_order_seq_cst) == epoch)
        {
            m_nEpoch = epoch;
            return;
        }
        g_readers[epoch & 1].fetch_sub(1, std::memory_order_seq_cst);
    }
}

CDiskCachePass::~CDiskCachePass()
{
    g_readers[m_nEpoch & 1].fetch_sub(1, std::memory_order_seq_cst);
}

void SetDiskCachePageSize(DWORD dwPageSize)
{
    if (dwPageSize)
        g_pageSize.store(dwPageSize, std::memory_order_relaxed);
}

DWORD GetDiskCacheAlignment()
{
    return g_pageSize.load(std::memory_order_relaxed);
}

LONG GetDiskCacheColumnSize()
{
    CDiskCachePass pass;
    SLayout* p = Current();
    return p ? p->columnSize : 0;
}

int GetDiskCacheColumnCount()
{
    CDiskCachePass pass;
    SLayout* p = Current();
    return p ? p->count : 0;
}

BOOL ResizeDiskCache(int n)
{
    const int count = (n > 2 ? n : 2) + 1;
    const LONG page = static_cast<LONG>(g_pageSize.load());
    LONG kBytes = GetTransport()->GetDiskBufKBytes();
    if (kBytes < 1)
        kBytes = 1;
    const LONG columnSize = (kBytes * 1024 + page - 1) / page * page;
    CCritSecLock lock(GetFileIoLock());
    SLayout* pOld = Current();
    SLayout* pNew = nullptr;
    if (pOld && count > pOld->count && columnSize == pOld->columnSize)
        pNew = Build(pOld, count, columnSize, pOld->count);
    else if (!pOld || count != pOld->count || columnSize != pOld->columnSize)
        pNew = Build(nullptr, count, columnSize, 0);
    else
        return TRUE;
    if (!pNew)
        return FALSE;
    Replace(pNew);
    return TRUE;
}

BOOL DiskCacheAllocate(int first)
{
    CCritSecLock lock(GetFileIoLock());
    SLayout* pOld = Current();
    if (!pOld)
        return TRUE;
    SLayout* pNew = Build(pOld, pOld->count, pOld->columnSize, first < 0 ? 0 : first);
    if (!pNew)
        return FALSE;
    Replace(pNew);
    return TRUE;
}

void DiskCacheFree()
{
    CCritSecLock lock(GetFileIoLock());
    Replace(nullptr);
}

void DiskCacheReset()
{
    CDiskCachePass pass;
    if (SLayout* p = Current())
    {
        for (auto& generation : p->generation)
        {
            for (SSlot* s : generation)
                MarkEmpty(s);
        }
    }
    g_current.store(0, std::memory_order_release);
}

void DiskCacheFlipGeneration()
{
    g_current.store(1 - g_current.load(std::memory_order_acquire), std::memory_order_release);
}

void* DiskCacheGetColumn(int column, BOOL locate)
{
    CDiskCachePass pass;
    SLayout* p = Current();
    if (!p || p->count == 0)
        return nullptr;
    if (column < 1 || column >= p->count)
    {
        g_bounceUses.fetch_add(1, std::memory_order_seq_cst);
        return p->generation[0][0]->buffer.GetAddress();
    }
    SSlot* s = p->generation[Filling(locate)][column];
    MarkEmpty(s);
    return s->buffer.GetAddress();
}

BOOL DiskCacheFillSlot(int column, IStreamingFile* pFile, LONGLONG llOffset, LONG lSize, BOOL bComplete, BOOL locate)
{
    CDiskCachePass pass;
    SLayout* p = Current();
    const LONG page = static_cast<LONG>(g_pageSize.load());
    if (!p || column < 0 || column >= p->count || llOffset < 0 || llOffset % page != 0 || lSize < 0 ||
        lSize % page != 0 || lSize > p->columnSize + page)
        return FALSE;
    LONG blockAlign = 0;
    if (!bComplete && pFile)
    {
        IFile* pWave = nullptr;
        if (SUCCEEDED(pFile->QueryInterface(__uuidof(IFile), reinterpret_cast<void**>(&pWave))) && pWave)
        {
            if (const WAVEFORMATEX* pwfx = pWave->GetFormat())
                blockAlign = pwfx->nBlockAlign;
            pWave->Release();
        }
    }
    Publish(p->generation[Filling(locate)][column], KeyOf(pFile), llOffset, lSize, bComplete ? 1 : 0, blockAlign);
    return TRUE;
}

BOOL DiskCacheLookup(IStreamingFile* pFile, LONGLONG llOffset, BYTE** ppBuffer, LONGLONG* pllSlotOffset, LONG* plValid)
{
    CDiskCachePass pass;
    SLayout* p = Current();
    intptr_t key = KeyOf(pFile);
    if (!p || key == -1)
        return FALSE;
    const int current = g_current.load(std::memory_order_acquire);
    for (int i = 0; i < kGenerations; ++i)
    {
        const auto& generation = p->generation[(current + i) % kGenerations];
        for (int c = 1; c < p->count; ++c)
        {
            SView v;
            if (!Read(generation[c], &v) || v.key != key || llOffset < v.offset || llOffset >= v.offset + v.size)
                continue;
            if (ppBuffer)
                *ppBuffer = static_cast<BYTE*>(generation[c]->buffer.GetAddress());
            if (pllSlotOffset)
                *pllSlotOffset = v.offset;
            if (plValid)
                *plValid = v.size + (v.complete ? 0 : v.blockAlign);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL DiskCacheKeepSlot(int column, IStreamingFile* pFile, LONGLONG llOffset, LONG lSize, BOOL locate)
{
    CDiskCachePass pass;
    SLayout* p = Current();
    intptr_t key = KeyOf(pFile);
    if (!p || key == -1 || column < 1 || column >= p->count)
        return FALSE;
    SSlot* target = p->generation[Filling(locate)][column];
    auto holds = [&](SSlot* s, SView* pView) {
        return Read(s, pView) && pView->key == key && pView->offset == llOffset && pView->size >= lSize;
    };
    SView v;
    // Already in its column: nothing to do.
    if (holds(target, &v))
        return TRUE;
    // Elsewhere (the locate generation first): copied into the column, which the rest of the
    // pass may not write over as it may another column.
    for (int g = kGenerations - 1; g >= 0; --g)
    {
        for (int c = 1; c < p->count; ++c)
        {
            SSlot* s = p->generation[g][c];
            if (s == target || !holds(s, &v))
                continue;
            // A slot that ends inside a frame holds the page after its size too.
            const size_t cb = static_cast<size_t>(v.size) + (v.complete ? 0 : g_pageSize.load());
            MarkEmpty(target);
            std::memcpy(target->buffer.GetAddress(), s->buffer.GetAddress(), cb);
            Publish(target, v.key, v.offset, v.size, v.complete, v.blockAlign);
            return TRUE;
        }
    }
    return FALSE;
}

void DiskCacheForgetKey(HANDLE hDuplicate)
{
    const intptr_t key = reinterpret_cast<intptr_t>(hDuplicate);
    if (key == -1)
        return;
    CDiskCachePass pass;
    SLayout* p = Current();
    if (!p)
        return;
    // Only the key changes, and only from this file's: the disk reader (which writes no slot
    // of a file it does not hold) may be publishing other slots meanwhile, and a lookup that
    // reads the emptied key takes nothing.
    for (const auto& generation : p->generation)
    {
        for (SSlot* s : generation)
        {
            intptr_t expected = key;
            s->key.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
        }
    }
}

void* DiskCacheGetBounceBuffer()
{
    CDiskCachePass pass;
    SLayout* p = Current();
    return p && p->count > 0 ? p->generation[0][0]->buffer.GetAddress() : nullptr;
}

uint64_t DiskCacheGetBounceUses()
{
    return g_bounceUses.load(std::memory_order_seq_cst);
}

void* DiskCacheGetScratchBuffer()
{
    CDiskCachePass pass;
    SLayout* p = Current();
    return p && p->count > 0 ? p->generation[1][0]->buffer.GetAddress() : nullptr;
}
