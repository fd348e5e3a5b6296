#pragma once

#include "CProvisionalBus.h"

class CDxBufRenderer;
struct IBufMatcherControl;

// CMainBus: the project's main bus (class 0x6010). Provisional: see CProvisionalBus; its graph
// segment, parameters, metronome and chunk contents are not here yet (issue 14). Until then the
// end of its segment, the buffer matcher "MainBusBufMatcher" and the renderer "Render", is what
// a test builds and hands it (SetOutputFilters); the audio renderer takes the mix there.
// Ownership: owned by the document's main-bus vector through IBus; holds one reference on each
// of its output filters.
class CMainBus final : public CProvisionalBus
{
public:
    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CMainBus() : CProvisionalBus(PersistClassId::MainBus) {}

    // [any] never blocks. The document's main bus, or null when it does not hold exactly one.
    static CMainBus* Of(CMidiDoc* pDocument);

    // [audio] never blocks. Resets the effects of the bus's chain (nothing to reset yet).
    HRESULT ResetEffects(LONG) { return S_OK; }
    HRESULT NotifyChain(LONG lValue) override { return ResetEffects(lValue); }

    // [any] never blocks. The buffer matcher's control interface and the buffer renderer at the
    // end of the bus (borrowed), or null.
    IBufMatcherControl* GetBufMatcherControl() const { return m_pMatcher; }
    CDxBufRenderer* GetBufRenderer() const { return m_pRenderer; }
    // [ui] The end of the bus's segment as a test built it (either may be null). Stand-in until
    // the main bus builds its own segment (issue 14).
    void SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer);

private:
    ~CMainBus() override;

    IBufMatcherControl* m_pMatcher = nullptr;  // one reference
    CDxBufRenderer* m_pRenderer = nullptr;     // one reference
};
