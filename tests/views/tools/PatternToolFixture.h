#pragma once

// PatternToolFixture: the set-up the tools' tests over a real pattern share. The program's
// transport and a document are made once for the suite; each test begins with the command
// history empty and a new MIDI pattern of the document (m_pPattern), and ends with no command
// left open. TView is the suite's scripted view (a FakeToolView), which the mouse messages go
// through.

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CTransport.h"
#include "FakeToolView.h"

#include <gtest/gtest.h>

#include <vector>

template <class TView>
class PatternToolFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&s_pDoc));
    }
    static void TearDownTestSuite()
    {
        GetCommandHistory()->Clear();
        CMidiDoc::ReleaseMidiDoc(&s_pDoc);
        DestroyTransport();
    }
    void SetUp() override
    {
        GetCommandHistory()->Clear();
        ASSERT_EQ(S_OK, s_pDoc->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &m_pPattern, PATTERN_MIDI));
    }
    void TearDown() override { EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand()); }

    int Send(UINT msg, UINT flags, int x, int y) { return m_view.RouteMouseMessage(msg, flags, x, y); }
    // A gesture of the left or right button: the press, the moves, the release.
    void Gesture(bool bRight, UINT flags, const std::vector<POINT>& path)
    {
        Send(bRight ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, flags, path.front().x, path.front().y);
        for (size_t i = 1; i < path.size(); ++i)
            Send(WM_MOUSEMOVE, flags, path[i].x, path[i].y);
        Send(bRight ? WM_RBUTTONUP : WM_LBUTTONUP, flags, path.back().x, path.back().y);
    }
    void Gesture(bool bRight, const std::vector<POINT>& path) { Gesture(bRight, 0, path); }

    int Commands() { return GetCommandHistory()->GetPosition(); }
    CString LastCommand() { return GetCommandHistory()->GetCommandName(0); }  // the newest

    static inline CMidiDoc* s_pDoc = nullptr;
    CPattern* m_pPattern = nullptr;   // the test's pattern, of s_pDoc
    TView m_view;
};
