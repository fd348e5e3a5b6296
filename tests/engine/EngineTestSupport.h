#pragma once

// The engine as the application brings it up, for the transport's tests: virtual sound cards
// installed per driver model, the audio-file layer's services, the engine's windows answered
// and recorded, a document attached and a graph that ends in the main bus's matcher and
// "Render".

#include "CDxSource.h"
#include "CString.h"
#include "CVirtualSoundCard.h"
#include "CardEndpoint.h"
#include "EngineServices.h"
#include "IAudioDevice.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CAudioTimelinePlayer;
class CDxBufRenderer;
class CMidiDoc;
class CTransport;
struct IBaseFilter;
struct IBufMatcherControl;

namespace enginetest
{
    constexpr int kIdOk = 1;
    constexpr int kIdCancel = 2;
    constexpr int kIdNo = 7;

    // What the engine showed, and how the windows answer.
    struct UiLog
    {
        std::vector<UINT> appMessages;      // string ids of the application's message boxes
        std::vector<CString> messages;      // texts of the other message boxes
        std::vector<UINT> splash;           // splash lines
        std::vector<CString> optional;      // value names of the suppressible messages
        std::vector<CString> prompts;       // texts of the profiling prompt
        std::vector<std::pair<UINT, WPARAM>> posts;   // from any thread: read them with Posts()
        BOOL bPostAnswer = TRUE;            // FALSE: there is no main window to post to
        int nOptionsShown = 0;
        int nOptionsAnswer = kIdCancel;
        int nAppMessageAnswer = kIdOk;
        std::vector<int> promptAnswers;     // taken in order; Cancel when none is left
        BOOL bPromptDontAsk = FALSE;

        void Clear();
        // The count of message boxes with the string id.
        int Count(UINT nId) const;
    };
    UiLog& Ui();
    // The messages posted to the main window so far (posts come from any thread).
    std::vector<std::pair<UINT, WPARAM>> Posts();

    // A manual-reset event the test owns, unsignalled at first.
    class CTestEvent
    {
    public:
        CTestEvent();
        ~CTestEvent();
        CTestEvent(const CTestEvent&) = delete;
        CTestEvent& operator=(const CTestEvent&) = delete;
        operator HANDLE() const { return m_h; }

    private:
        HANDLE m_h;
    };

    // A source that writes a known signal: frame f of the stream (its position in samples)
    // holds left = Value(f), right = -Value(f); or silence (its fill left pending); or, failing,
    // nothing at all.
    class CSignalSource : public CDxSource
    {
    public:
        static float Value(LONGLONG llFrame) { return static_cast<float>((llFrame % 2000) - 1000) / 1024.0f; }
        static HRESULT Create(class CDxFilterGraph* pGraph, CSignalSource** ppSource);
        int GetCopyMode() override { return 0; }
        HRESULT FillSample(IMediaSample* pSample) override;
        // Delivers silence (its fill pending) in place of the signal.
        void SetSilent(BOOL bSilent) { m_bSilent = bSilent; }
        // Fails every buffer, as a plug-in that stops working: nothing goes downstream.
        void SetFailing(BOOL bFailing) { m_bFailing = bFailing; }
        LONG GetDeliveries() const { return m_lDeliveries.load(); }
        // Sets the event when the delivery count reaches lCount (for devices that run on a
        // clock of their own).
        void SignalAt(LONG lCount, HANDLE hEvent)
        {
            m_hSignal.store(nullptr);
            m_lSignalAt.store(lCount);
            m_hSignal.store(hEvent);
        }

    private:
        CSignalSource(HRESULT* phr, const WAVEFORMATEX* pwfx, class CDxFilterGraph* pGraph);
        BOOL m_bSilent = FALSE;
        BOOL m_bFailing = FALSE;
        std::atomic<LONG> m_lDeliveries{0};
        std::atomic<LONG> m_lSignalAt{0};
        std::atomic<HANDLE> m_hSignal{nullptr};
        LONGLONG m_llPosition = 0;
    };

    // A MIDI recorder that records the windows, loop wraps and recording state the engine gives it.
    class CFakeMidiRecorder : public IMidiRecorder
    {
    public:
        CFakeMidiRecorder();
        HRESULT SetDocument(CMidiDoc*) override { return S_OK; }
        BOOL IsRecording() override { return m_bRecording; }
        CMvCommand* TakeOpenCommand() override { return nullptr; }
        HRESULT StopRecording(BOOL) override { return S_OK; }
        HRESULT OnRenderWindowArrangement(LONG lStart) override;
        HRESULT OnRenderWindowPattern(LONG lEnd) override;
        HRESULT OnLoopWrap(LONG lStart, LONG lEnd) override;

        BOOL m_bRecording = FALSE;
        std::vector<LONG> m_windowStarts;
        std::vector<LONG> m_windowEnds;
        std::vector<std::pair<LONG, LONG>> m_wraps;
    };
    // The fake the engine made at its bring-up (null before).
    CFakeMidiRecorder* FakeMidiRecorder();

    // The WDM device plays two silent packets (its preroll) before the first it rendered: what
    // the card plays is the engine's output two buffers later.
    constexpr LONG kWdmPrerollBuffers = 2;

    // The engine of one test: the cards, the settings, the hooks, the resources; brings the
    // engine up, attaches a document and builds its graph; tears everything down in order.
    class CEngineHarness
    {
    public:
        CEngineHarness();
        ~CEngineHarness();
        CEngineHarness(const CEngineHarness&) = delete;
        CEngineHarness& operator=(const CEngineHarness&) = delete;

        // The card of the driver model (made and installed on first use; on-demand clock).
        CVirtualSoundCard& Card(int nDriverModel);
        // Removes the card of the driver model.
        void RemoveCard(int nDriverModel);
        // Writes the WDM profile of the installed card (or, with none, of ALSA's PCMs), so the
        // bring-up does not profile; with bKeepWritten a profile the settings folder already
        // holds for every device is kept as it is, as the program keeps it from run to run.
        void ProfileWdm(BOOL bKeepWritten = FALSE);

        // The engine's start-up; in ReWire panel mode it makes only the panel device (whose
        // host must be running).
        HRESULT BringUp(BOOL bRewirePanel = FALSE);
        CTransport* Transport() const;
        // A document, attached to the transport.
        CMidiDoc* MakeDocument();
        CMidiDoc* Document() const { return m_pDocument; }
        // The document closed as the program closes a project (it leaves the transport, then
        // goes), the engine left up: MakeDocument makes the next one.
        void CloseDocument();
        // The graph: a signal source into the matcher "MainBusBufMatcher" into "Render", handed to
        // the main bus; the allocators committed; the renderer restarted. After the device opened.
        // With a source, that one (made on the transport's graph) stands in the signal's place;
        // a filter to insert sits between the source and the matcher (its first input and
        // output pins).
        void BuildGraph(CDxSource* pSource = nullptr, IBaseFilter* pInsert = nullptr);
        CSignalSource* Source() const { return m_pSource; }
        // Update the engine (opens the device) and build the graph; the transport at tick 0.
        void BringUpWithGraph();
        // The WDM card with one output "Speakers" (44,100 Hz stereo 16-bit; played into memory up
        // to cbPlayed bytes when not 0), profiled (bKeepWritten as ProfileWdm's); the second then
        // BringUpWithGraph.
        void UseSpeakers(size_t cbPlayed = 0, BOOL bKeepWritten = FALSE);
        void BringUpOnSpeakers(size_t cbPlayed = 0);
        // The graph (BuildGraph) with an engine source that the player feeds. After the device
        // opened.
        void BuildGraphFor(CAudioTimelinePlayer* pPlayer);
        // Renders buffers on the card's thread of the driver model (on-demand clock).
        LONG RunBuffers(LONG lCount, int nDriverModel = kDriverWdm);
        // The song located at the tick and played (then stopped) for at least the frames, as
        // fast as the WDM card goes: what the card played of them, after its preroll.
        std::vector<BYTE> PlayFrom(LONG lTick, LONGLONG llFrames);
        void TearDown();

    private:
        void TearDownGraph();

        std::unique_ptr<CVirtualSoundCard> m_cards[4];
        CMidiDoc* m_pDocument = nullptr;
        CSignalSource* m_pSource = nullptr;
        CDxSource* m_pGraphSource = nullptr;   // the source in the graph (one reference)
        IBaseFilter* m_pInsert = nullptr;      // the inserted filter (one reference)
        IBaseFilter* m_pMatcher = nullptr;
        IBufMatcherControl* m_pControl = nullptr;
        CDxBufRenderer* m_pRenderer = nullptr;
        DWORD m_dwMatcherCookie = 0;
        BOOL m_bTornDown = FALSE;
    };

    // Samples of a 16-bit stereo pair at the frame of an interleaved buffer of nPairs pairs.
    inline SHORT Sample16(const std::vector<BYTE>& bytes, size_t nFrame, int nPairs, int nPair, int nChannel)
    {
        const size_t at = (nFrame * nPairs * 2 + nPair * 2 + nChannel) * 2;
        return static_cast<SHORT>(bytes[at] | (bytes[at + 1] << 8));
    }
}
