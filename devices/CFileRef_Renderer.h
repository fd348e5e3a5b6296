#pragma once

#include "CFileRef.h"
#include "CPeriodicWorker.h"

#include <mutex>
#include <vector>

// The 128 KB scratch buffer of peak reads: made with the first file reference, freed with the
// last, under the overview lock so that no build or peak read is using it. [ui]
void AllocatePeakScratch();
void FreePeakScratch();
// The buffer (null when none); used under the overview lock only.
BYTE* GetPeakScratch();
// The picture cache folder, where the overviews live: the one installed (tests, a caller that
// keeps them elsewhere), else the engine's (CTransport::GetPictureCacheFolder), else the
// settings' folder; empty when none says. [ui]
void SetOverviewFolder(LPCWSTR pszFolder);
CString GetOverviewFolder();
// The overview lock: serialises every read of audio for peaks and each build step.
std::recursive_mutex& GetOverviewLock();

// CFileRef::CRenderer: builds the overview files in the background, one piece per 1 ms tick of
// its periodic worker (normal priority; idle when the process runs in the realtime class), never
// while the engine plays or renders offline. The queue holds references uncounted; a reference
// leaves it when its build ends or it is destroyed.
// Lock order: the renderer's lock, then the overview lock.
// Threads: Queue, Cancel, IsQueued on [ui]; DoWork on its worker.
class CFileRef::CRenderer
{
public:
    CRenderer() = default;
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // 0 queued (or already queued: S_FALSE), a negative code when the worker cannot run.
    HRESULT Queue(CFileRef* pRef);
    void Cancel(CFileRef* pRef);
    // An empty queue stops and deletes the worker and answers false.
    BOOL IsQueued(CFileRef* pRef);
    HRESULT StartWorker();
    void StopWorker();
    // One step of the first queued build: 1 the queue is empty, 0 a step (or nothing while
    // the engine runs), else the stage's result.
    int DoWork();
    // The renderer's lock (a reference's destruction takes it around its build's end).
    std::recursive_mutex& GetLock() { return m_lock; }
    int GetQueueLength();
    BOOL HasWorker() const { return m_worker.GetThread() != nullptr; }
    // Tests run the steps themselves: no worker thread is started.
    void SetManualSteps(BOOL b) { m_bManual = b; }

private:
    // The worker's client: a step of the renderer.
    struct SClient : IPeriodicClient
    {
        explicit SClient(CRenderer* pRenderer) : m_pRenderer(pRenderer) {}
        void DoWork() override { m_pRenderer->DoWork(); }
        CRenderer* m_pRenderer;
    };

    std::recursive_mutex m_lock;
    std::vector<CFileRef*> m_queue;
    SClient m_client{this};
    CPeriodicWorker m_worker{&m_client, 1};   // started with the first queued build
    BOOL m_bManual = FALSE;
};
