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

#include <filesystem>
#include <string>
#include <system_error>

namespace shelltest
{
    // A copy of a project of the test data (a path below its folder) in a folder of its own in
    // the test's scratch folder: what the program writes beside a project it opened (a frozen
    // track's audio, a backup) never lands in the test data, where a test that ends early would
    // leave it; empty when it cannot be made.
    inline std::string CopyOfDataProject(const char* pszProject)
    {
        const std::filesystem::path original = TestEnvironment::DataDir() + pszProject;
        const std::filesystem::path folder = std::filesystem::path(TestEnvironment::ScratchDir()) / "data-project";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::filesystem::path copy = folder / original.filename();
        if (ec || !std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing, ec) || ec)
            return std::string();
        return copy.string();
    }

    class ShellOnDataProject : public ShellStartup
    {
    protected:
        // Starts the application and opens a copy of the project (a path below the test data
        // folder, as "/projects/TwoMidiTracks.mvp"); m_pDoc and m_pFrame are set after.
        void StartOnDataProject(const char* pszProject)
        {
            ASSERT_TRUE(Start(u""));
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            const std::string path = CopyOfDataProject(pszProject);
            ASSERT_FALSE(path.empty());
            ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())));
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
        }

        CMorvaDoc* m_pDoc = nullptr;
        CMainFrame* m_pFrame = nullptr;
    };
}
