#pragma once

// Audio overviews built when a test says so: for the scope of one of these, new overviews go to
// a cache folder of the test's own and the overview renderer works only in the test's steps, so
// that a test sees the waveform first missing, then drawn.

#include "CAudEventDrawer.h"
#include "CFileRef_Renderer.h"
#include "CMainFrame.h"
#include "Headless.h"
#include "PathApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace shelltest
{
    class ManualOverviews
    {
    public:
        // The cache in `folder`/cache (made when missing).
        explicit ManualOverviews(const std::string& folder)
        {
            std::filesystem::create_directories(folder + "/cache");
            SetOverviewFolder(CString(WindowsPathFromHost((folder + "/cache").c_str()).c_str()));
            m_pRenderer = CFileRef::GetRenderer();
            EXPECT_NE(nullptr, m_pRenderer);
            if (m_pRenderer)
                m_pRenderer->SetManualSteps(TRUE);
        }
        ~ManualOverviews()
        {
            if (m_pRenderer)
                m_pRenderer->SetManualSteps(FALSE);
            SetOverviewFolder(nullptr);
        }
        ManualOverviews(const ManualOverviews&) = delete;
        ManualOverviews& operator=(const ManualOverviews&) = delete;

        // Builds every overview asked for so far; the frame's refresh ticks then tell the views,
        // which repaint with the waveforms. False when a picture still waits.
        bool Finish(CMainFrame* pFrame)
        {
            if (!m_pRenderer)
                return false;
            while (m_pRenderer->GetQueueLength() > 0)
                m_pRenderer->DoWork();
            CAudEventDrawer* pDrawer = GetAudEventDrawer();
            for (int i = 0; i < 7 && pDrawer && pDrawer->HasPendingPictures(); ++i)
            {
                pFrame->RunRefreshTick();
                HeadlessPumpMessages();
            }
            return pDrawer && !pDrawer->HasPendingPictures();
        }

    private:
        CFileRef::CRenderer* m_pRenderer = nullptr;
    };
}
