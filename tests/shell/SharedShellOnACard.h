#pragma once

// The application on a virtual card of its own (ShellOnACard's start, the test plug-ins
// registered) shared by the tests of a suite that need a started program but not a start of
// their own: the suite's set-up starts it once (StartForSuite, with what the suite registers
// before the start), each test then begins on a new blank project with the transport stopped at
// the start, the device open, nothing left of what the card played nor of answers queued; the
// suite's tear-down (EndForSuite) exits it and takes the card and the test plug-ins away, so the
// next suite of the process finds none of it.
// The members have the names ShellOnACard's have; m_pApp is borrowed (the suite's).

#include "CMorvaDoc.h"
#include "DialogApi.h"
#include "Headless.h"
#include "MenuApi.h"
#include "ShellOnACard.h"

#include <functional>
#include <memory>
#include <utility>

namespace shelltest
{
    class SharedShellOnACard : public ::testing::Test
    {
    protected:
        SharedShellOnACard() : m_card(CardOfSuite()) {}

        // Starts the program for the suite; beforeStart runs after the test plug-ins are
        // registered, before the start.
        static void StartForSuite(std::function<void()> beforeStart = {})
        {
            s_pStarted = std::make_unique<CStarted>(std::move(beforeStart));
            s_pStarted->Start();
        }

        // Exits the program, takes the card and the test plug-ins away.
        static void EndForSuite()
        {
            if (s_pStarted)
                s_pStarted->End();
            s_pStarted.reset();
        }

        void SetUp() override
        {
            HeadlessClearMessageBoxAnswers();
            HeadlessClearMenuChoices();
            ASSERT_TRUE(s_pStarted != nullptr && s_pStarted->App() != nullptr) << "the suite's start failed";
            m_pApp = s_pStarted->App();
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
            GetTransport()->Stop();
            // File > New, blank, the last test's project dropped unasked.
            if (CMorvaDoc* pOld = m_pApp->GetOpenDocument())
                pOld->SetModifiedFlag(FALSE);
            CMorvaDoc::SetNewProjectMode(CMorvaDoc::kNewBlank);
            m_pApp->OnCmdMsg(33023, 0, nullptr, nullptr);
            HeadlessPumpMessages();
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            m_pModel = m_pDoc->GetMidiDoc();
            ASSERT_NE(nullptr, m_pModel);
            ASSERT_EQ(0, m_pModel->GetTrackCount());
            ASSERT_EQ(S_OK, GetTransport()->Locate(0));
            if (!GetTransport()->IsDeviceOpen())
                GetTransport()->UpdateEngine();
            ASSERT_TRUE(GetTransport()->IsDeviceOpen());
            m_card.TakePlayed();
        }

        void TearDown() override
        {
            if (s_pStarted != nullptr && s_pStarted->App() != nullptr)
                GetTransport()->Stop();
            HeadlessClearMessageBoxAnswers();
            HeadlessClearMenuChoices();
        }

        CVirtualSoundCard& m_card;
        CMorvaApp* m_pApp = nullptr;
        CMainFrame* m_pFrame = nullptr;
        CMorvaDoc* m_pDoc = nullptr;
        CMidiDoc* m_pModel = nullptr;

    private:
        // ShellOnACard's start and end, run by the suite instead of the test framework.
        class CStarted : public ShellOnACard
        {
        public:
            explicit CStarted(std::function<void()> beforeStart) : m_beforeStart(std::move(beforeStart)) {}
            void Start() { SetUp(); }
            void End() { TearDown(); }
            CMorvaApp* App() const { return m_pApp.get(); }
            CVirtualSoundCard& Card() { return m_card; }

        protected:
            void BeforeStart() override
            {
                if (m_beforeStart)
                    m_beforeStart();
            }

        private:
            void TestBody() override {}
            std::function<void()> m_beforeStart;
        };

        static CVirtualSoundCard& CardOfSuite()
        {
            // A card no program plays on, for a fixture made without a suite start (its set-up
            // then fails).
            static CVirtualSoundCard s_none;
            return s_pStarted != nullptr ? s_pStarted->Card() : s_none;
        }

        static inline std::unique_ptr<CStarted> s_pStarted;
    };
}
