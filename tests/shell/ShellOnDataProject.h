#pragma once

// The application started with an empty command line and one project of the test data opened
// in it, for tests of the views the main window shows over that project. The fixture's set-up
// calls StartOnDataProject, then finds its views.

#include "CMainFrame.h"
#include "CMorvaDoc.h"
#include "PathApi.h"
#include "ShellTestApp.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace shelltest
{
    class ShellOnDataProject : public ShellStartup
    {
    protected:
        // Starts the application and opens the project (a path below the test data folder, as
        // "/projects/TwoMidiTracks.mvp"); m_pDoc and m_pFrame are set after.
        void StartOnDataProject(const char* pszProject)
        {
            ASSERT_TRUE(Start(u""));
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            const std::string path = TestEnvironment::DataDir() + pszProject;
            ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())));
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
        }

        CMorvaDoc* m_pDoc = nullptr;
        CMainFrame* m_pFrame = nullptr;
    };
}
