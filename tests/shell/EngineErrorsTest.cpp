// The engine's errors reach the user: a take file that cannot be made while recording in the
// running application, an error from another thread, errors that come while the box is up and
// errors reported before the main window existed each end in the main window's engine-error
// box, once per batch, with the list emptied.

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CAudioRecorder.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVirtualSoundCard.h"
#include "CardEndpoint.h"
#include "CWDMAudio.h"
#include "IAudioDevice.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "ShellOnACard.h"
#include "VirtualCardRegistry.h"
#include "../platform/mfc/MfcTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace
{
    const CString kHeading = u"The following errors occured in the audio engine:\n";
    const CString kCannotCreate = u"Unable to create new audio file for recording.";
    const CString kOverrun = u"Disk overrun error while recording.\nPlease close other applications, and/or defragment your hard drive.";

    // The application on a virtual card of the kernel-streaming model with one output and one
    // input, the input chosen for recording, its device opened. The message boxes are recorded
    // and answered OK; a test may run a step while a box is up, as its modal loop would.
    class ShellEngineErrors : public shelltest::ShellOnACard
    {
    protected:
        ShellEngineErrors() : ShellOnACard(CStart{.bTestPlugIns = false, .bRecordFromInput = true}) {}

        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
            // Whatever start-up reported is not this test's.
            DispatchEngineErrorNotices();
            GetTransport()->ClearErrorList();
            AfxSetMessageBoxHook(&RecordBox, this);
        }

        void TearDown() override
        {
            AfxSetMessageBoxHook(nullptr, nullptr);
            ShellOnACard::TearDown();
        }

        void BeforeExit() override { GetTransport()->ClearErrorList(); }

        static int RecordBox(LPCTSTR lpszText, LPCTSTR, UINT, UINT nIDHelp, void* pContext)
        {
            auto* pTest = static_cast<ShellEngineErrors*>(pContext);
            pTest->m_boxes.push_back(lpszText);
            pTest->m_helpIds.push_back(nIDHelp);
            if (pTest->m_whileShown)
            {
                auto step = std::move(pTest->m_whileShown);
                pTest->m_whileShown = nullptr;
                step();
            }
            return IDOK;
        }

        // Handles the engine-error notices waiting for the main window, as its message loop
        // does; the number handled.
        int DispatchEngineErrorNotices()
        {
            int nCount = 0;
            MSG msg = {};
            while (::PeekMessage(&msg, m_pFrame->GetSafeHwnd(), WM_APP + 1, WM_APP + 1, PM_REMOVE))
            {
                ::DispatchMessage(&msg);
                ++nCount;
            }
            return nCount;
        }

        std::vector<CString> ErrorList()
        {
            std::vector<CString> errors;
            EXPECT_EQ(S_OK, GetTransport()->GetErrorList(&errors));
            return errors;
        }

        // An audio track recording from the card's input, selected.
        void AddRecordingTrack()
        {
            CTrack* pTrack = nullptr;
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_NullSynth, u"", &pTrack));
            ASSERT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
            ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
            pTrack->SetSelected(TRUE);
        }

        std::vector<CString> m_boxes;
        std::vector<UINT> m_helpIds;
        std::function<void()> m_whileShown;
    };
}

// The record folder's name is taken by a file: the take file of a recording cannot be made.
// The recording goes on; the main window's next message shows the errors of the attempt under
// the heading in one box, and the list is empty afterwards. Stopping tells nothing more; a
// second error, reported by another thread, shows again.
TEST_F(ShellEngineErrors, ATakeFileThatCannotBeMadeIsShownInOneBoxAndTheListEmptied)
{
    CTransport* pTransport = GetTransport();
    CAudioRecorder* pRecorder = pTransport->GetAudioRecorder();
    ASSERT_NE(nullptr, pRecorder);
    const std::filesystem::path record = HostPathFromWindows(pRecorder->GetRecordFolder());
    std::filesystem::create_directories(record.parent_path());
    std::ofstream(record) << "not a folder";
    AddRecordingTrack();

    Command(32851);   // Record
    EXPECT_TRUE(pTransport->IsPlaying());
    EXPECT_TRUE(pRecorder->IsArmed());
    EXPECT_FALSE(pRecorder->IsRecordingAudio());
    // Nothing is shown from inside the command: the notice waits for the message loop.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(1, DispatchEngineErrorNotices());
    // The wave file's own report of the folder, then the recorder's.
    const CString strExpected = kHeading + u"Folder creation failed:\n" + pRecorder->GetRecordFolder() + u"\n" + kCannotCreate + u"\n";
    ASSERT_EQ(std::vector<CString>{strExpected}, m_boxes);
    EXPECT_EQ(57670u, m_helpIds[0]);
    EXPECT_TRUE(ErrorList().empty());
    EXPECT_TRUE(pTransport->IsPlaying());

    // Recording off, stopped: nothing more to tell.
    Command(32851);
    Command(32801);
    EXPECT_FALSE(pTransport->IsPlaying());
    EXPECT_EQ(0, DispatchEngineErrorNotices());
    EXPECT_EQ(1u, m_boxes.size());

    // A second error, from another thread (the disk thread's overrun), shows again.
    std::thread disk([&] { EXPECT_EQ(S_OK, pTransport->AddError(0xC0000114, nullptr, nullptr)); });
    disk.join();
    EXPECT_EQ(1, DispatchEngineErrorNotices());
    ASSERT_EQ(2u, m_boxes.size());
    EXPECT_EQ(kHeading + kOverrun + u"\n", m_boxes[1]);
    EXPECT_TRUE(ErrorList().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(record));
}

// While the box is up its modal loop runs the queue. An error reported meanwhile and the notice
// of the tenth failed topology rebuild (posted with no error text of its own) open no second box
// over the first; once it is closed, the new error shows in a box of its own, then the rebuild's
// notice with the start-up failure text. Nothing is lost and nothing shown twice, also when the
// rebuild's notice overtakes the engine's.
TEST_F(ShellEngineErrors, ErrorsComingWhileTheBoxIsUpShowAfterItAndNeverOverIt)
{
    CTransport* pTransport = GetTransport();
    size_t nBoxesInside = 0;
    m_whileShown = [&] {
        std::thread disk([&] { EXPECT_EQ(S_OK, pTransport->AddError(0xC0000114, nullptr, nullptr)); });
        disk.join();
        ASSERT_TRUE(m_pFrame->PostMessage(WM_APP + 1, 0, 0));   // what the rebuild posts
        DispatchEngineErrorNotices();
        nBoxesInside = m_boxes.size();
    };
    ASSERT_EQ(S_OK, pTransport->AddError(0xC0000103, u"C:\\take.wav", nullptr));
    ASSERT_EQ(S_OK, pTransport->AddError(0xC0000116, u"C:\\take.wav", nullptr));

    // The first notice; then the engine's notice of the late error and the rebuild's, both
    // posted again once the box closed.
    EXPECT_EQ(3, DispatchEngineErrorNotices());
    EXPECT_EQ(1u, nBoxesInside);
    const std::vector<CString> expected = {
        kHeading + u"RIFF File Create failed:\nC:\\take.wav\n" + kCannotCreate + u"\n",
        kHeading + kOverrun + u"\n",
        u"There was an error initializing the audio engine.",
    };
    EXPECT_EQ(expected, m_boxes);
    EXPECT_TRUE(ErrorList().empty());
    EXPECT_EQ(0, DispatchEngineErrorNotices());

    // The rebuild's notice handled before the engine's own, which waits behind it: its box shows
    // the texts, and the engine's notice then has nothing left to show.
    ASSERT_EQ(S_OK, pTransport->AddError(0xC0000114, nullptr, nullptr));
    m_pFrame->SendMessage(WM_APP + 1, 0, 0);
    ASSERT_EQ(4u, m_boxes.size());
    EXPECT_EQ(kHeading + kOverrun + u"\n", m_boxes[3]);
    EXPECT_EQ(1, DispatchEngineErrorNotices());
    EXPECT_EQ(4u, m_boxes.size());
    EXPECT_TRUE(ErrorList().empty());
}

namespace
{
    class ShellEngineErrorsAtStart : public shelltest::ShellStartup
    {
    protected:
        void TearDown() override
        {
            AfxSetMessageBoxHook(nullptr, nullptr);
            shelltest::ShellStartup::TearDown();
        }
    };
}

// An error the engine collects before the main window exists (the bring-up, the first project's
// load) found no window to tell; once the start-up has made it, the message loop shows it.
TEST_F(ShellEngineErrorsAtStart, AnErrorReportedBeforeTheMainWindowExistsIsShownOnceItDoes)
{
    ASSERT_EQ(nullptr, AfxGetMainWnd());
    ASSERT_EQ(S_OK, GetTransport()->AddError(0xC0000104, u"C:\\song.wav", nullptr));
    CMainFrame* pFrame = StartWithoutBarState();
    ASSERT_NE(nullptr, pFrame);
    std::vector<CString> boxes;
    AfxSetMessageBoxHook(
        [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void* pContext) {
            static_cast<std::vector<CString>*>(pContext)->push_back(lpszText);
            return IDOK;
        },
        &boxes);
    MSG msg = {};
    ASSERT_TRUE(::PeekMessage(&msg, pFrame->GetSafeHwnd(), WM_APP + 1, WM_APP + 1, PM_REMOVE));
    ::DispatchMessage(&msg);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0, boxes[0].Find(kHeading));
    EXPECT_NE(-1, boxes[0].Find(u"File could not be opened:\nC:\\song.wav\n"));
    std::vector<CString> errors;
    ASSERT_EQ(S_OK, GetTransport()->GetErrorList(&errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(::PeekMessage(&msg, pFrame->GetSafeHwnd(), WM_APP + 1, WM_APP + 1, PM_REMOVE));
}
