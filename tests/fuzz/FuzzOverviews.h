#pragma once

// What the audio file targets share for waveform overviews: the folder they are kept in, at the
// program's default zoom, built step by step by the target itself (not on the renderer's thread).
// Threads: the fuzz target's.

#include "CAppConfig.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "PathApi.h"

#include <string>

namespace FuzzOverviews
{
    // Overviews go to the folder (a host path), 64 MB of them at the most.
    inline void UseFolder(const std::string& host)
    {
        SetOverviewFolder(WindowsPathFromHost(host.c_str()).c_str());
        GetAppConfig()->SetWavePicCacheZoom(128);
        GetAppConfig()->SetWavePicCacheMB(64);
        CFileRef::GetRenderer()->SetManualSteps(TRUE);
    }

    // The queued builds, a bounded number of steps.
    inline void Build()
    {
        for (int nStep = 0; nStep < 4096 && CFileRef::GetRenderer()->GetQueueLength() > 0; ++nStep)
            CFileRef::GetRenderer()->DoWork();
    }
}
