#pragma once

#include "FreezeRender.h"

// The freeze's offline render as the engine asks for it (SetFreezeRenderer): an exporter that
// takes the branch's signal from its tap host into a wave file, with every other instrument of
// the document's live tracks switched off around the render and switched back on after it,
// also when the render failed or was cancelled.
// [ui] may block.
HRESULT RenderFreezeExport(const FreezeRenderRequest& request, FreezeRenderResult* pResult);
