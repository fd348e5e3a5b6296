#pragma once

#include "IAudioExporter.h"

// The offline render that the audio exporter calls: the engine's (CTransport::RenderOffline),
// unless a test of the exporter installs a renderer of its own with SetOfflineRenderer, which
// drives the sink through the same calls in the same order without an engine.
// Threads: [ui] may block.

typedef HRESULT (*PFN_RENDER_OFFLINE)(IAudioExporter* pSink);

// [ui] may block. S_OK or the first failure; E_UNEXPECTED without a transport.
HRESULT RenderOffline(IAudioExporter* pSink);

// [ui] Installs a renderer in place of the engine's (null: the engine's again); returns the
// previous one.
PFN_RENDER_OFFLINE SetOfflineRenderer(PFN_RENDER_OFFLINE pfnRender);
