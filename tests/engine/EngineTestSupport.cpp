/*
 * Runs the engine in a test process on virtual sound cards, with its user interface replaced by
 * hooks that log each call and give prepared answers. The harness constructor resets the log, the
 * settings and the cards; a test then adds endpoints, profiles them, brings the transport up,
 * makes a document and builds a filter graph of source, optional insert, buffer matcher and
 * renderer. Buffers are run through the card on request and the played bytes are read back. The
 * log and the recorder pointer are shared by the whole process, so harnesses are to be used one
 * after another. Teardown stops the device first and removes the cards after the transport.
 */
#include "EngineTestSupport.h"

#include "AudioDevices.h"
#include "CAppConfig.h"
#include "CBufMatcher.h"
#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "CMvSource.h"
#include "CTransport.h"
#include "CWDMAudio.h"
#include "EngineClasses.h"
#include "EngineUiHooks.h"
#include "FolderPaths.h"
#include "IBufMatcherControl.h"
#include "ModuleApi.h"
#include "PathApi.h"
#include "Synch.h"
#include "TestEnvironment.h"
#include "AfxDefs.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace enginetest
{
    namespace
    {
        // The recorder made last, not owned here. The harness clears it when it is built and when
        // it is torn down, so a test reads null until the engine makes one.
        CFakeMidiRecorder* g_pRecorder = nullptr;

        IMidiRecorder* MakeRecorder()
        {
            g_pRecorder = new CFakeMidiRecorder();
            return g_pRecorder;
        }

        int AppMessageBox(UINT nId, UINT)
        {
            Ui().appMessages.push_back(nId);
            return Ui().nAppMessageAnswer;
        }

        int MessageBoxHook(LPCWSTR pszText, UINT)
        {
            Ui().messages.push_back(CString(pszText));
            return kIdOk;
        }

        int OptionsDialog()
        {
            ++Ui().nOptionsShown;
            return Ui().nOptionsAnswer;
        }

        // Uses up one prepared answer per prompt, from the front: with OK and then Cancel queued,
        // the first prompt gets OK and the second Cancel. With none left it answers Cancel, so an
        // unexpected prompt is logged and declined. The don't-ask flag is written in either case.
        int ProfilePrompt(LPCWSTR pszText, BOOL* pbDontAsk)
        {
            Ui().prompts.push_back(CString(pszText));
            *pbDontAsk = Ui().bPromptDontAsk;
            if (Ui().promptAnswers.empty())
                return kIdCancel;
            const int n = Ui().promptAnswers.front();
            Ui().promptAnswers.erase(Ui().promptAnswers.begin());
            return n;
        }

        void OptionalMessage(UINT, UINT, UINT, LPCWSTR pszValue)
        {
            Ui().optional.push_back(CString(pszValue));
        }

        void SplashText(UINT nId)
        {
            Ui().splash.push_back(nId);
        }

        // Guards the list of posted messages, which may be added to on one thread while a test
        // reads it on another.
        std::mutex g_postLock;

        BOOL Post(UINT uMessage, WPARAM wParam, LPARAM)
        {
            std::lock_guard<std::mutex> lock(g_postLock);
            Ui().posts.emplace_back(uMessage, wParam);
            return Ui().bPostAnswer;
        }
    }

    // Assigning a fresh object puts the prepared answers back to their defaults as well as
    // emptying the lists.
    void UiLog::Clear()
    {
        *this = UiLog();
    }

    int UiLog::Count(UINT nId) const
    {
        return static_cast<int>(std::count(appMessages.begin(), appMessages.end(), nId));
    }

    // Built on first use and kept until the process ends; tests and hooks work on this one object.
    UiLog& Ui()
    {
        static UiLog s_log;
        return s_log;
    }

    // Returns a copy made under the lock, so the caller can walk it while more messages arrive.
    std::vector<std::pair<UINT, WPARAM>> Posts()
    {
        std::lock_guard<std::mutex> lock(g_postLock);
        return Ui().posts;
    }

    CFakeMidiRecorder* FakeMidiRecorder()
    {
        return g_pRecorder;
    }

    CFakeMidiRecorder::CFakeMidiRecorder()
    {
        // Room reserved: the render thread never grows these.
        m_windowStarts.reserve(4096);
        m_windowEnds.reserve(4096);
        m_wraps.reserve(4096);
    }

    HRESULT CFakeMidiRecorder::OnRenderWindowArrangement(LONG lStart)
    {
        // A full list drops further entries instead of reallocating, and the caller still gets
        // S_OK. A run with more windows than the reserved room therefore shows only the first
        // ones.
        if (m_windowStarts.size() < m_windowStarts.capacity())
            m_windowStarts.push_back(lStart);
        return S_OK;
    }

    HRESULT CFakeMidiRecorder::OnRenderWindowPattern(LONG lEnd)
    {
        if (m_windowEnds.size() < m_windowEnds.capacity())
            m_windowEnds.push_back(lEnd);
        return S_OK;
    }

    HRESULT CFakeMidiRecorder::OnLoopWrap(LONG lStart, LONG lEnd)
    {
        // Same limit as for the windows: a wrap beyond the reserved room is not recorded.
        if (m_wraps.size() < m_wraps.capacity())
            m_wraps.emplace_back(lStart, lEnd);
        return S_OK;
    }

    // ---------------------------------------------------------------------------------------
    // The signal source

    CTestEvent::CTestEvent() : m_h(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

    CTestEvent::~CTestEvent()
    {
        CloseHandle(m_h);
    }

    CSignalSource::CSignalSource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph)
        : CDxSource(nullptr, phr, pwfx, pGraph, u"CSignalSource")
    {
    }

    // The caller receives one reference. When the media type can't be built the output pointer is
    // left as it was; a failure reported by the constructor comes back in the result with the
    // pointer set.
    HRESULT CSignalSource::Create(CDxFilterGraph* pGraph, CSignalSource** ppSource)
    {
        CMediaType mt;
        HRESULT hr = pGraph->BuildFloatMediaType(&mt, 2);
        if (FAILED(hr))
            return hr;
        auto* pSource = new CSignalSource(&hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), pGraph);
        pSource->AddRef();
        // The graph hands out a reference to its allocator; it is given back once the source has
        // been told.
        IMemAllocator* pAllocator = nullptr;
        pGraph->GetSourceAllocator(&pAllocator);
        pSource->SetAllocator(pAllocator);
        pAllocator->Release();
        *ppSource = pSource;
        return hr;
    }

    HRESULT CSignalSource::FillSample(IMediaSample* pSample)
    {
        // Counted before the failing and silent cases, so those deliveries count towards the
        // signal too. The event is set on the one delivery whose number matches, not on later
        // ones.
        const LONG lCount = ++m_lDeliveries;
        if (HANDLE hSignal = m_hSignal.load(); hSignal && lCount == m_lSignalAt.load())
            SetEvent(hSignal);
        if (m_bFailing)
            return E_FAIL;  // the sample goes back unsent
        if (m_bSilent)
            return S_OK;  // the sample keeps its pending silence
        BYTE* pData = nullptr;
        HRESULT hr = pSample->GetPointer(&pData);
        if (FAILED(hr))
            return hr;
        REFERENCE_TIME rtStart = 0;
        REFERENCE_TIME rtStop = 0;
        pSample->GetTime(&rtStart, &rtStop);
        const LONGLONG llRate = m_pGraph->GetSampleRate();
        // Rounds to the nearest frame, because a time in 100 ns units loses the fraction. At
        // 44,100 Hz frame 1 starts at 226.75, stored as 226; 226 * 44,100 is 9,966,600, which
        // would divide to 0, but with the added half gives 1.
        const LONGLONG llFirst = (rtStart * llRate + 5000000) / 10000000;
        auto* pFloats = reinterpret_cast<float*>(pData);
        // A frame is two 4-byte floats, hence 8 bytes.
        const LONG lFrames = pSample->GetActualDataLength() / 8;
        for (LONG i = 0; i < lFrames; ++i)
        {
            // The value depends only on the absolute frame number, so a test can tell which frame
            // it got wherever a buffer begins. The right channel is the left one negated, which
            // shows up swapped channels.
            pFloats[2 * i] = Value(llFirst + i);
            pFloats[2 * i + 1] = -Value(llFirst + i);
        }
        return S_OK;
    }

    // ---------------------------------------------------------------------------------------
    // The harness

    CEngineHarness::CEngineHarness()
    {
        // Static, so the library is loaded once per process however many harnesses are made.
        static HMODULE s_hResources = LoadLibrary(u"JovResMv2.dll");
        AfxSetResourceHandle(s_hResources);
        // The WDM profile and the takes go into this process's own folder, not the one all
        // test programs share.
        static const std::u16string s_strFolder = WindowsPathFromHost(TestEnvironment::ScratchDir().c_str());
        SetProgramFolderPath(s_strFolder.c_str());
        // A card in memory needs no settling time before it is profiled.
        CWDMAudio::SetProfilerPauses(0, 0);
        RegisterEngineClasses();
        RegisterAudioDevices();
        SetMidiRecorderCreator(MakeRecorder);
        // Drops what an earlier harness in this process left, before the hooks can log anything
        // new.
        g_pRecorder = nullptr;
        Ui().Clear();
        const EngineUiHooks hooks = {AppMessageBox, MessageBoxHook, OptionsDialog, ProfilePrompt, OptionalMessage,
                                     SplashText,    nullptr,        nullptr,       nullptr,       Post,
                                     nullptr};
        SetEngineUiHooks(&hooks);
        // The settings outlive a harness, so each value is written again here and a test starts
        // from the same state whatever ran before it.
        CAppConfig* pConfig = GetAppConfig();
        pConfig->SetDriverType(0);
        pConfig->SetDisableDSound(1);
        pConfig->SetDisableAsio(1);
        pConfig->SetBufferMsec(10);
        pConfig->SetSampleRate(44100);
        pConfig->SetBitDepth(16);
        pConfig->Set24BitMode(0);
        pConfig->SetWDMOutput(u"");
        pConfig->SetWDMInput(u"");
        pConfig->SetDSoundOutput(u"");
        pConfig->SetDSoundInput(u"");
        pConfig->SetAsioOutput(u"");
        pConfig->SetAsioInput(u"");
        // The cookie is kept because teardown needs it to revoke the class.
        EXPECT_EQ(S_OK, RegisterBufMatcherClass(&m_dwMatcherCookie));
        // The hardware of kernel streaming, DirectSound and ASIO is the harness's cards (none
        // of this machine's PCMs or drivers), with no endpoints until a test adds them.
        Card(kDriverWdm);
        Card(kDriverDirectSound);
        Card(kDriverAsio);
    }

    CEngineHarness::~CEngineHarness()
    {
        TearDown();
    }

    // Makes and installs the card on first use, then returns the same one until RemoveCard; a call
    // after that makes a new, empty card. The driver model is used directly as an index, so it
    // must be one of the four that teardown walks.
    CVirtualSoundCard& CEngineHarness::Card(int nDriverModel)
    {
        if (!m_cards[nDriverModel])
        {
            m_cards[nDriverModel] = std::make_unique<CVirtualSoundCard>();
            m_cards[nDriverModel]->SetClock(CVirtualSoundCard::kOnDemand);
            InstallVirtualCard(nDriverModel, m_cards[nDriverModel].get());
        }
        return *m_cards[nDriverModel];
    }

    // Uninstalled before it is destroyed, so the registry is never left with a pointer to a
    // deleted card.
    void CEngineHarness::RemoveCard(int nDriverModel)
    {
        InstallVirtualCard(nDriverModel, nullptr);
        m_cards[nDriverModel].reset();
    }

    // Add the outputs first, since the profile is taken from the cards as they stand. With
    // bKeepWritten, a profile that already exists is kept and the profiling run is skipped.
    void CEngineHarness::ProfileWdm(BOOL bKeepWritten)
    {
        // Profiling needs an input as well: a stereo one is listed when the test gave none (a
        // card removed stays removed: the machine's PCMs are profiled).
        if (m_cards[kDriverWdm] && m_cards[kDriverWdm]->GetInputCount() == 0)
            Card(kDriverWdm).AddInput(Endpoint(u"Line In", 0x100));
        CWDMAudio wdm(nullptr, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        if (bKeepWritten && wdm.IsProfiled())
            return;
        ASSERT_EQ(S_OK, wdm.Profile());
    }

    HRESULT CEngineHarness::BringUp(BOOL bRewirePanel)
    {
        CTransport* pTransport = GetTransport();
        return pTransport ? pTransport->Init(bRewirePanel) : E_OUTOFMEMORY;
    }

    CTransport* CEngineHarness::Transport() const
    {
        return GetTransport();
    }

    // The harness owns the document. The member is overwritten, so close an open document before
    // making another.
    CMidiDoc* CEngineHarness::MakeDocument()
    {
        // Restarts the ids, so they don't depend on documents made by earlier tests.
        CMidiDoc::ResetIdCounters();
        EXPECT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDocument));
        CMidiDoc::SetOpenDocument(m_pDocument);
        return m_pDocument;
    }

    void CEngineHarness::CloseDocument()
    {
        if (!m_pDocument)
            return;
        // No longer the open document before it is released, so nobody can reach it through that
        // pointer while it goes.
        CMidiDoc::SetOpenDocument(nullptr);
        EXPECT_EQ(S_OK, CMidiDoc::ReleaseMidiDoc(&m_pDocument));
    }

    namespace
    {
        // The document's graph lock, held as the topology is rebuilt: a device with a clock of
        // its own renders silence meanwhile instead of pulling a half-built or stopped graph.
        struct SGraphLock
        {
            // Unlocks on each way out of the scope, including the early return of a failed ASSERT.
            // Copying is barred because a copy would unlock a second time.
            explicit SGraphLock(CCritSecPtr& lock) : m_lock(lock) { m_lock.Lock(); }
            ~SGraphLock() { m_lock.Unlock(); }
            SGraphLock(const SGraphLock&) = delete;
            SGraphLock& operator=(const SGraphLock&) = delete;
            CCritSecPtr& m_lock;
        };
    }

    // Needs a document and a transport that is up. A null source means the harness's own signal
    // source; a null insert joins the source straight to the matcher.
    void CEngineHarness::BuildGraph(CDxSource* pSource, IBaseFilter* pInsert)
    {
        SGraphLock graphLock(m_pDocument->GetGraphLock());
        CDxFilterGraph* pGraph = Transport()->GetFilterGraph();
        ASSERT_NE(nullptr, pGraph);
        ASSERT_EQ(S_OK, pGraph->Stop());
        ASSERT_EQ(S_OK, pGraph->CreateBufRenderer(&m_pRenderer));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_BufMatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&m_pMatcher)));
        ASSERT_EQ(S_OK, m_pMatcher->QueryInterface(IID_IBufMatcherControl, reinterpret_cast<void**>(&m_pControl)));
        if (pSource)
        {
            // The harness takes its own reference, so the caller keeps and releases the one it
            // came with.
            pSource->AddRef();
            m_pGraphSource = pSource;
        }
        else
        {
            // Create's reference belongs to m_pSource and the added one to m_pGraphSource;
            // teardown releases both members separately.
            ASSERT_EQ(S_OK, CSignalSource::Create(pGraph, &m_pSource));
            m_pSource->AddRef();
            m_pGraphSource = m_pSource;
        }
        ASSERT_EQ(S_OK, pGraph->AddFilter(m_pRenderer, u"Render"));
        ASSERT_EQ(S_OK, pGraph->AddFilter(m_pMatcher, u"MainBusBufMatcher"));
        ASSERT_EQ(S_OK, pGraph->AddFilter(m_pGraphSource, u"src"));
        ASSERT_EQ(S_OK, pGraph->ConnectFilters(m_pMatcher, 0, m_pRenderer, 0));
        if (pInsert)
        {
            pInsert->AddRef();
            m_pInsert = pInsert;
            ASSERT_EQ(S_OK, pGraph->AddFilter(m_pInsert, u"insert"));
            ASSERT_EQ(S_OK, pGraph->ConnectFilters(m_pGraphSource, 0, m_pInsert, 0));
            ASSERT_EQ(S_OK, pGraph->ConnectFilters(m_pInsert, 0, m_pMatcher, 0));
        }
        else
        {
            ASSERT_EQ(S_OK, pGraph->ConnectFilters(m_pGraphSource, 0, m_pMatcher, 0));
        }
        // The buffer count has to be set before the commit, which is when an allocator creates its
        // buffers.
        ASSERT_EQ(S_OK, pGraph->SetSourceAllocatorCount(8));
        ASSERT_EQ(S_OK, pGraph->CommitSourceAllocator());
        ASSERT_EQ(S_OK, pGraph->CommitRendererAllocator());
        CMainBus* pBus = CMainBus::Of(m_pDocument);
        ASSERT_NE(nullptr, pBus);
        pBus->SetOutputFilters(m_pControl, m_pRenderer);
        // A further reference for the pool's entry, apart from the one m_pGraphSource holds.
        m_pGraphSource->AddRef();
        m_pDocument->GetSourcePool().push_back(m_pGraphSource);
    }

    void CEngineHarness::BringUpWithGraph()
    {
        ASSERT_EQ(S_OK, BringUp());
        MakeDocument();
        // Only E_FAIL ends the bring-up here; other results pass, and the next line checks that
        // the device really opened.
        ASSERT_EQ(S_OK, Transport()->UpdateEngine() == E_FAIL ? E_FAIL : S_OK);
        ASSERT_TRUE(Transport()->IsDeviceOpen());
        // Held across both the build and the locate, so no buffer is rendered between them.
        // BuildGraph takes the same lock again on this thread, so it has to be one that can be
        // entered repeatedly.
        SGraphLock graphLock(m_pDocument->GetGraphLock());
        BuildGraph();
        ASSERT_EQ(S_OK, Transport()->LocateAndRestart(0, TRUE));
    }

    // The endpoint is added before profiling so that the profile includes it. A size of 0 leaves
    // recording into memory off.
    void CEngineHarness::UseSpeakers(size_t cbPlayed, BOOL bKeepWritten)
    {
        Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
        if (cbPlayed)
            Card(kDriverWdm).PlayIntoMemory(cbPlayed);
        ProfileWdm(bKeepWritten);
    }

    void CEngineHarness::BringUpOnSpeakers(size_t cbPlayed)
    {
        UseSpeakers(cbPlayed);
        BringUpWithGraph();
    }

    void CEngineHarness::BuildGraphFor(CAudioTimelinePlayer* pPlayer)
    {
        CMvSource* pSource = nullptr;
        ASSERT_EQ(S_OK, CMvSource::Create(Transport()->GetFilterGraph(), &pSource));
        pSource->SetPlayer(pPlayer);
        BuildGraph(pSource);
        // Gives back the reference from Create; the graph members hold their own by now.
        pSource->Release();
    }

    LONG CEngineHarness::RunBuffers(LONG lCount, int nDriverModel)
    {
        return Card(nDriverModel).RunBuffers(lCount);
    }

    // Returns at least the asked frames as 16-bit stereo, starting at the tick, with the preroll
    // cut off. The end isn't trimmed, so up to one buffer less a frame may follow.
    std::vector<BYTE> CEngineHarness::PlayFrom(LONG lTick, LONGLONG llFrames)
    {
        CTransport* pTransport = Transport();
        EXPECT_EQ(S_OK, pTransport->LocateAndRestart(lTick, TRUE));
        const LONG lBuffer = pTransport->GetBufferFrames();
        EXPECT_GT(lBuffer, 0);
        if (lBuffer <= 0)
            return {};
        // Throws away what was played earlier, so the bytes taken below belong to this run alone.
        Card(kDriverWdm).TakePlayed();
        EXPECT_EQ(S_OK, pTransport->Play());
        // Rounds up to whole buffers: 1,000 frames in buffers of 441 need (1,000 + 440) / 441 = 3,
        // which plays 1,323 frames. The preroll buffers come on top.
        const LONG lBuffers = static_cast<LONG>((llFrames + lBuffer - 1) / lBuffer) + kWdmPrerollBuffers;
        EXPECT_EQ(lBuffers, RunBuffers(lBuffers));
        EXPECT_EQ(S_OK, pTransport->Stop());
        std::vector<BYTE> played = Card(kDriverWdm).TakePlayed();
        // Four bytes a frame. The minimum keeps the erase inside the data when less than the
        // preroll was played.
        const size_t nPreroll = std::min(played.size(), static_cast<size_t>(kWdmPrerollBuffers) * lBuffer * 4);
        played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(nPreroll));
        EXPECT_GE(static_cast<LONGLONG>(played.size() / 4), llFrames);
        return played;
    }

    void CEngineHarness::TearDownGraph()
    {
        CTransport* pTransport = PeekTransport();
        CDxFilterGraph* pGraph = pTransport ? pTransport->GetFilterGraph() : nullptr;
        // The renderer is the first thing BuildGraph makes, so without it there are no filters to
        // retire.
        if (pGraph && m_pRenderer)
        {
            pGraph->Stop();
            for (IBaseFilter* pFilter :
                 {static_cast<IBaseFilter*>(m_pGraphSource), m_pInsert, m_pMatcher, static_cast<IBaseFilter*>(m_pRenderer)})
            {
                // The insert is optional, and a build that stopped early leaves later members
                // null.
                if (pFilter)
                    pGraph->RetireFilter(pFilter);
            }
            m_pRenderer->TakeSample();
            pGraph->RemoveRetiredFilters();
            pGraph->ReleaseRetiredFilters();
        }
        if (m_pDocument)
        {
            // The bus was given these pointers by BuildGraph, so it must forget them before the
            // references are released below.
            if (CMainBus* pBus = CMainBus::Of(m_pDocument))
                pBus->SetOutputFilters(nullptr, nullptr);
            m_pDocument->ReleaseEngineFilters();
        }
        // Takes the pointer by reference and nulls it, so a second teardown finds nothing left to
        // release.
        auto release = [](auto*& p) {
            if (p)
                p->Release();
            p = nullptr;
        };
        release(m_pGraphSource);
        release(m_pInsert);
        release(m_pSource);
        release(m_pControl);
        release(m_pMatcher);
        release(m_pRenderer);
    }

    void CEngineHarness::TearDown()
    {
        if (m_bTornDown)
            return;
        // Set before the work begins, so the destructor does nothing more after a test has torn
        // the engine down itself.
        m_bTornDown = TRUE;
        // The devices stop first, so no card thread renders while the rest goes.
        if (CTransport* pTransport = PeekTransport())
            pTransport->CloseAudioDevice();
        TearDownGraph();
        if (m_pDocument)
        {
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDocument);
        }
        // Goes after the graph and the document, which were made with it, and before the cards,
        // whose devices it used.
        DestroyTransport();
        for (int i = 0; i < 4; ++i)
            RemoveCard(i);
        SetMidiRecorderCreator(nullptr);
        g_pRecorder = nullptr;
        SetEngineUiHooks(nullptr);
        CoRevokeClassObject(m_dwMatcherCookie);
    }
}
