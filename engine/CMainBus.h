#pragma once

#include "CBus.h"

class CDxBufRenderer;
class CMergeSwitch;
class CStereoSumMixer;
struct IBufMatcherControl;
struct IRewireAudioTap;
struct IVUMeterHost;

// CMainBus: the project's main bus (class 0x6010): "MainSumMixer" (the sum of every track
// output branch and aux bus), its effect chain, the pads "MetroPad" and "PrevPad", the gain/pan
// "MainBusGainPan", the pad "GPPad", the buffer matcher "MainBusBufMatcher" and "Render", the
// buffer renderer at the end of the graph; its parameters and automation are CBus's. Not here
// yet: the metronome and the preview player (before their pads); the chunk's metronome settings
// are kept as they were read and written back unchanged (a new bus writes a new metronome's).
// Chunk versions: 0 the parameter set and the gain/pan's state, 1 the effect chain and the
// automation pattern, 2 the metronome's settings.
// Ownership: owned by the document's main-bus vector through IBus; holds one reference on each
//   of its filters (the graph holds its own).
// Threads: [ui] for the chunk; the segment operations [engine][ui] under the document's graph
//   lock; the notifications never block.
class CMainBus final : public CBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CMainBus();

    // IBus
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    HRESULT RecreateFilters() override;
    HRESULT ConnectGraph() override;
    HRESULT RecoverAfterFailedConnect(HRESULT) override { return S_OK; }
    BOOL HasEffectsInUse() override { return TRUE; }
    HRESULT StopIdleFilters() override { return S_FALSE; }

    // CChainHost
    HRESULT InvalidateChain() override;

    // CBus
    HRESULT PersistVersion(WORD wVersion, CPersistArchive* pArchive) override;

    // [any] never blocks. The document's main bus, or null when it does not hold exactly one.
    static CMainBus* Of(CMidiDoc* pDocument);
    // [any] never blocks. The buffer matcher's control interface and the buffer renderer at the
    // end of the bus (borrowed), or null before the filters exist.
    IBufMatcherControl* GetBufMatcherControl() const { return m_pTestMatcher ? m_pTestMatcher : m_pMatcherControl; }
    CDxBufRenderer* GetBufRenderer() const { return m_pTestRenderer ? m_pTestRenderer : m_pRenderer; }
    // [ui] Test hook: an end of the segment a test built itself (a matcher and a renderer fed
    // by its own source) answered in place of the bus's own; nulls return to the bus's own.
    void SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer);

private:
    ~CMainBus() override;
    HRESULT CreateFilters();
    void ReleaseFilters();
    // CBus
    HRESULT RecordParamCommand(DWORD dwHandle, float fValue) override;
    CString GetOwnSourceName() override;
    // The metronome's settings (waits for the metronome in the bus): kept bytes, else a new
    // metronome's.
    HRESULT PersistMetronome(CPersistArchive* pArchive);

    CMergeSwitch* m_pMetroPad = nullptr;  // one reference
    CMergeSwitch* m_pPrevPad = nullptr;   // one reference
    CMergeSwitch* m_pGPPad = nullptr;     // one reference
    IBaseFilter* m_pMatcher = nullptr;    // one reference
    IBufMatcherControl* m_pMatcherControl = nullptr;  // one reference
    CDxBufRenderer* m_pRenderer = nullptr; // one reference
    BOOL m_bChainDirty = TRUE;
    IBufMatcherControl* m_pTestMatcher = nullptr;  // one reference
    CDxBufRenderer* m_pTestRenderer = nullptr;     // one reference
    std::vector<BYTE> m_metronomeBytes;   // the settings as read; empty when none was read
};
