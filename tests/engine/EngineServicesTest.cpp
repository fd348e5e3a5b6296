// The engine's smaller services: the reference clock, the audio progress and the periodic
// worker.

#include "CAudioProgress.h"
#include "CAudioProgressDlg.h"
#include "CAudioReferenceClock.h"
#include "CAudioRenderer.h"
#include "CPeriodicWorker.h"
#include "CTimeKeeper.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "EngineUiHooks.h"
#include "IAudioFileProgress.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace enginetest;

TEST(AudioReferenceClockTest, TheTimeIsThePlayPositionInHundredsOfNanoseconds)
{
    // Declared before the harness, so it is destroyed after it and outlives the engine.
    ManualClock clock;
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", 0x1000));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    CTransport* pTransport = engine.Transport();
    IReferenceClock* pClock = pTransport->GetReferenceClock();
    ASSERT_NE(nullptr, pClock);
    CAudioRenderer* pRenderer = pTransport->GetAudioRenderer();
    ASSERT_EQ(S_OK, pRenderer->SetSampleRate(48000));
    ASSERT_EQ(S_OK, pTransport->SetSampleRate(48000));
    struct Case
    {
        LONGLONG llPosition;
        REFERENCE_TIME want;
    };
    // The expected time is the position times 10,000,000 over the rate: 48,000 frames at 48,000 Hz
    // give 10,000,000 units, and one frame gives 208.33, cut to 208.
    for (const Case& c : {Case{48000, 10000000}, Case{1, 208}, Case{0, 0}})
    {
        // The position at the start of the buffer, no time since then.
        pTransport->GetTimeKeeper()->SetPosition(c.llPosition);
        pTransport->GetTimeKeeper()->OnBufferStart();
        // Starts at -1 so that the zero case can't pass on a value GetTime never wrote.
        REFERENCE_TIME rt = -1;
        EXPECT_EQ(S_OK, pClock->GetTime(&rt));
        EXPECT_EQ(c.want, rt) << c.llPosition;
    }
    EXPECT_EQ(E_POINTER, pClock->GetTime(nullptr));
    // Half a millisecond into the buffer: the time moves on with the clock.
    clock.AdvanceBy(std::chrono::microseconds(500));
    // The last case left the position at 0, so only elapsed time shows here: 500 microseconds are
    // 5,000 units of 100 nanoseconds.
    REFERENCE_TIME rt = 0;
    EXPECT_EQ(S_OK, pClock->GetTime(&rt));
    EXPECT_EQ(5000, rt);
    // The test holds this reference and gives it back while the engine still exists.
    pClock->Release();
}

namespace
{
    // Keeps what it is told in statics, because the engine makes the object through a hook and the
    // object deletes itself: the test can still read them afterwards. They carry over from one
    // scope to the next, so the destroy count keeps rising.
    class CFakeProgress final : public IAudioFileProgress
    {
    public:
        void SetCaption(LPCWSTR pszCaption) override { s_strCaption = pszCaption; }
        void SetText(LPCWSTR) override {}
        void SetRange(int, int nUpper) override { s_nUpper = nUpper; }
        void SetPos(int nPos) override { s_nPos = nPos; }
        BOOL IsCancelled() override { return s_bCancel; }
        // Ends the object's life, so nothing may touch it after this call; the static count is
        // what remains as proof.
        void Destroy() override
        {
            ++s_nDestroyed;
            delete this;
        }

        static inline CString s_strCaption;
        static inline int s_nUpper = 0;
        static inline int s_nPos = 0;
        static inline BOOL s_bCancel = FALSE;
        static inline int s_nDestroyed = 0;
    };
}

TEST(AudioProgressTest, AScopeReportsStepsAndStopsOnACancelOnlyWhenAllowed)
{
    // The empty braces leave the other hooks null; only the progress creator is filled in.
    EngineUiHooks hooks{};
    hooks.pfnCreateProgress = []() -> IAudioFileProgress* { return new CFakeProgress; };
    SetEngineUiHooks(&hooks);
    ASSERT_NE(nullptr, GetAudioProgressDlg());
    {
        CAudioProgress progress(u"Saving", TRUE);
        EXPECT_TRUE(progress.Step(10, 100));
        EXPECT_EQ(CString(u"Saving"), CFakeProgress::s_strCaption);
        EXPECT_EQ(100, CFakeProgress::s_nUpper);
        EXPECT_EQ(10, CFakeProgress::s_nPos);
        // The scope was opened with TRUE, so the next step has to see this flag and return false.
        CFakeProgress::s_bCancel = TRUE;
        EXPECT_FALSE(progress.Step(20, 100));
        CFakeProgress::s_bCancel = FALSE;
        EXPECT_FALSE(progress.Step(30, 100));   // a cancel is remembered
    }
    // The end of the block alone has to destroy the dialog; no explicit call is made.
    EXPECT_EQ(1, CFakeProgress::s_nDestroyed);
    {
        CAudioProgress progress(u"Converting", FALSE);
        // Opened with FALSE, the scope has to keep returning true although the dialog reports a
        // cancel.
        CFakeProgress::s_bCancel = TRUE;
        EXPECT_TRUE(progress.Step(20, 100));
        EXPECT_TRUE(progress.Step(40, 100));
        CFakeProgress::s_bCancel = FALSE;
    }
    EXPECT_EQ(2, CFakeProgress::s_nDestroyed);
    DestroyAudioProgressDlg();
    SetEngineUiHooks(nullptr);
}

TEST(PeriodicWorkerTest, ItCallsItsClientEachPeriodOnlyWhileResumed)
{
    struct CClient : IPeriodicClient
    {
        void DoWork() override { ++m_nCalls; }
        // Atomic because the test polls it while the worker adds to it.
        std::atomic<int> m_nCalls{0};
    } client;
    ManualClock clock;
    CPeriodicWorker worker(&client, 50);
    // The first start returns 1; a second one on a running worker returns 0.
    EXPECT_EQ(1, worker.Start());
    EXPECT_EQ(0, worker.Start());
    // Paused: it waits without a time-out.
    ASSERT_TRUE(clock.WaitForWaits(0));
    // Four whole periods of 50 ms pass, so a worker that ignored its pause would have called by
    // now.
    clock.AdvanceBy(std::chrono::milliseconds(200));
    EXPECT_EQ(0, client.m_nCalls);
    worker.Resume();
    for (int i = 1; i <= 3; ++i)
    {
        // The worker must be waiting before the time moves, or this period's advance could come
        // before its wait began.
        ASSERT_TRUE(clock.WaitForWaits(1));
        clock.AdvanceBy(std::chrono::milliseconds(50));
        // Waits for call number i before the next advance, so that each 50 ms step is matched to
        // one call and none run together.
        while (client.m_nCalls < i)
            std::this_thread::yield();
    }
    worker.Pause();
    // Stopped before the count is read, so no late call can change it.
    worker.Stop();
    EXPECT_EQ(3, client.m_nCalls);
}

namespace
{
    // The host site a plug-in hosting would make: counts its references, keeps its document.
    class CFakeHostSite final : public IUnknown
    {
    public:
        // Not an owning pointer: it is set by Create and cleared by the last Release, together
        // with the freed flag.
        static CFakeHostSite* s_pMade;
        static bool s_bFreed;
        static IUnknown* Create()
        {
            s_pMade = new CFakeHostSite();
            s_bFreed = false;
            return s_pMade;
        }
        // ASSERT_EQ returns on a mismatch, which needs a void function and leaves the document
        // unset when another site is passed.
        static void SetDocument(IUnknown* pSite, CMidiDoc* pDocument)
        {
            ASSERT_EQ(static_cast<IUnknown*>(s_pMade), pSite);
            s_pMade->m_pDocument = pDocument;
        }
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++m_cRef; }
        // The count is held in a local because the object, and its member, are gone after the
        // delete.
        ULONG Release() override
        {
            const ULONG c = --m_cRef;
            if (c == 0)
            {
                s_bFreed = true;
                s_pMade = nullptr;
                delete this;
            }
            return c;
        }
        CMidiDoc* m_pDocument = nullptr;

    private:
        ULONG m_cRef = 1;
    };
    CFakeHostSite* CFakeHostSite::s_pMade = nullptr;
    bool CFakeHostSite::s_bFreed = false;
}

TEST(EngineHostSiteTest, TheBringUpMakesTheInstalledSiteTellsItTheDocumentAndFreesItAtShutDown)
{
    SetNivoHostSiteCreator(CFakeHostSite::Create, CFakeHostSite::SetDocument);
    {
        // The block ends the first engine before the second harness is built below.
        CEngineHarness engine;
        engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
        engine.ProfileWdm();
        ASSERT_EQ(S_OK, engine.BringUp());
        ASSERT_NE(nullptr, CFakeHostSite::s_pMade);
        EXPECT_EQ(static_cast<IUnknown*>(CFakeHostSite::s_pMade), engine.Transport()->GetNivoHostSite());
        CMidiDoc* pDocument = engine.MakeDocument();
        ASSERT_NE(nullptr, CFakeHostSite::s_pMade);
        EXPECT_EQ(pDocument, CFakeHostSite::s_pMade->m_pDocument);
        // Called by hand so that the freed flag can be checked here; the destructor's own call
        // then returns at once.
        engine.TearDown();
        EXPECT_TRUE(CFakeHostSite::s_bFreed);
    }
    SetNivoHostSiteCreator(nullptr, nullptr);

    // Without a creator the plug-ins get the stand-in, which only converts times.
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    IUnknown* pSite = engine.Transport()->GetNivoHostSite();
    ASSERT_NE(nullptr, pSite);
    IUnknown* pConverter = nullptr;
    EXPECT_EQ(S_OK, pSite->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&pConverter)));
    if (pConverter)
        pConverter->Release();
    // The pointer is only passed in to be filled; a tempo map is refused, so there is nothing to
    // release.
    EXPECT_EQ(E_NOINTERFACE, pSite->QueryInterface(IID_INivoTempoMap, reinterpret_cast<void**>(&pConverter)));
}
