// The pattern commands of the editor's first strip in the started program on the data project:
// New and Duplicate each one command that makes the pattern active and places it on the first
// track at the now time (modulo the pattern in preview), which undo takes back whole; Send
// places the active pattern in the track's own command, and does nothing without a pattern.

#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPSEQControlsView.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

namespace
{
class PatternStripCommands : public shelltest::ShellStartup
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_TRUE(Start(u""));
        m_pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, m_pDoc);
        const std::string path = TestEnvironment::DataDir() + "/projects/TwoMidiTracks.mvp";
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())));
        HeadlessPumpMessages();
        CPatternEditorView* pView = CMainFrame::GetMainFrame()->GetPatternEditorView();
        ASSERT_NE(nullptr, pView);
        ASSERT_NE(nullptr, pView->GetSplitter());
        m_pStrip = pView->GetSplitter()->GetControlsView();
        ASSERT_NE(nullptr, m_pStrip);
        ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &m_pTrack));
        ASSERT_NE(nullptr, m_pTrack);
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CPattern* Active()
    {
        CPattern* pPattern = nullptr;
        Model()->GetActivePattern(&pPattern);
        return pPattern;
    }
    // The instance of a pattern on the target track: the active container's, else the first.
    CPatternInstance* InstanceOf(short nPatternId)
    {
        CTrack* pTrack = m_pTrack;
        CTrack* pActive = nullptr;
        if (Model()->GetActiveContainerId() != -1 && SUCCEEDED(Model()->GetTrack(Model()->GetActiveContainerId(), &pActive)) && pActive)
            pTrack = pActive;
        for (int i = 0; i < 10000; ++i)
        {
            CPatternInstance* p = pTrack->GetTimelineInstance(i);
            if (!p)
                break;
            if (p->GetPatternId() == nPatternId)
                return p;
        }
        return nullptr;
    }

    CMorvaDoc* m_pDoc = nullptr;
    CPSEQControlsView* m_pStrip = nullptr;
    CTrack* m_pTrack = nullptr;
};
}

// New and Duplicate, stopped and in preview: one undo entry under its label, the pattern active
// and on the first track at the now time (modulo the pattern's length in preview); undo takes
// the pattern and its instance away.
TEST_F(PatternStripCommands, NewAndDuplicateAreOneCommandPlacingThePatternAtTheNowTime)
{
    CTransport* pTransport = GetTransport();
    struct CModeBack
    {
        CTransport* p;
        ~CModeBack() { p->SetPlayMode(0); }
    } back{pTransport};
    struct Case
    {
        const char* name;
        bool bDuplicate;
        LONG lPlayMode;
        LONG lNow;
    };
    for (const Case& c : {Case{"new, stopped", false, 0, 7680}, Case{"new, in preview", false, 1, 3840 * 2 + 500},
                          Case{"duplicate, stopped", true, 0, 1920}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(c.lPlayMode)));
        ASSERT_EQ(S_OK, pTransport->Locate(c.lNow));
        CPattern* pSource = Active();
        const int nBefore = History();
        const short nBeforeId = Model()->GetActivePatternId();
        if (c.bDuplicate)
        {
            ASSERT_NE(nullptr, pSource);
            ASSERT_EQ(S_OK, m_pStrip->DuplicatePattern());
        }
        else
            ASSERT_EQ(S_OK, m_pStrip->NewPattern());
        CPattern* pNew = Active();
        ASSERT_NE(nullptr, pNew);
        ASSERT_NE(pSource, pNew);
        EXPECT_EQ(nBefore + 1, History());
        if (c.bDuplicate)
        {
            CString label;
            label.Format(u"Duplicate Pattern %s", static_cast<LPCWSTR>(pSource->GetName()));
            EXPECT_EQ(label, GetCommandHistory()->GetCommandName(0));
            EXPECT_EQ(pSource->GetEventCount(), pNew->GetEventCount());
            EXPECT_EQ(pSource->GetDuration(), pNew->GetDuration());
        }
        else
        {
            EXPECT_EQ(CString(u"Create New Pattern"), GetCommandHistory()->GetCommandName(0));
            EXPECT_EQ(3840, pNew->GetDuration());
        }
        CPatternInstance* pInstance = InstanceOf(pNew->GetId());
        ASSERT_NE(nullptr, pInstance);
        EXPECT_EQ(c.lPlayMode & 1 ? c.lNow % pNew->GetDuration() : c.lNow, pInstance->GetStart());
        EXPECT_EQ(static_cast<LONG>(pInstance->GetInstanceId()), Model()->GetActivePatternInstanceId());

        const short nNewId = pNew->GetId();
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_EQ(nullptr, InstanceOf(nNewId));
        CPattern* pGone = nullptr;
        EXPECT_TRUE(FAILED(Model()->GetPattern(nNewId, &pGone)) || pGone == nullptr);
        EXPECT_EQ(nBeforeId, Model()->GetActivePatternId());
        if (!c.bDuplicate)
            ASSERT_EQ(S_OK, GetCommandHistory()->Redo());  // the next case duplicates it
    }
}

// Send without an active pattern does nothing; with one it places the pattern on the first track
// at the now time in the track's own command, and makes that instance the active one.
TEST_F(PatternStripCommands, SendPlacesTheActivePatternOnTheFirstTrack)
{
    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    const int nBefore = History();
    EXPECT_EQ(1, m_pStrip->SendPatternToTrack());
    EXPECT_EQ(nBefore, History());

    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, GetTransport()->Locate(9600));
    EXPECT_EQ(S_OK, m_pStrip->SendPatternToTrack());
    CPatternInstance* pInstance = InstanceOf(pPattern->GetId());
    ASSERT_NE(nullptr, pInstance);
    EXPECT_EQ(9600, pInstance->GetStart());
    EXPECT_EQ(9600 + 1920, pInstance->GetEnd());
    EXPECT_EQ(static_cast<LONG>(pInstance->GetInstanceId()), Model()->GetActivePatternInstanceId());
    EXPECT_EQ(nBefore + 1, History());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nullptr, InstanceOf(pPattern->GetId()));
}
