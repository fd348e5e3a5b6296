#pragma once

#include "IAudioExporter.h"

// The engine's offline render of the song into a sink (export, freeze, combine).
// Stand-in: waits for the engine spine (issue 12), whose CTransport::RenderOffline replaces it.
// Until then the render is done by a renderer installed with SetOfflineRenderer (the tests
// install one that drives the sink through the same calls in the same order); without one it
// answers E_NOTIMPL.
// Threads: [ui] may block.

typedef HRESULT (*PFN_RENDER_OFFLINE)(IAudioExporter* pSink);

// [ui] may block. S_OK or the first failure.
HRESULT RenderOffline(IAudioExporter* pSink);

// [ui] Installs the renderer (null removes it); returns the previous one.
PFN_RENDER_OFFLINE SetOfflineRenderer(PFN_RENDER_OFFLINE pfnRender);
