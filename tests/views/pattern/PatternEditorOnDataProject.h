#pragma once

// The pattern editor of the started application over the data project of two MIDI tracks
// ("Bass" and "Keys", each playing a pattern of its own from tick 0), the inspector docked 420
// pixels high so that the editor has room for a few octaves of rows. The fixture's set-up calls
// StartWithEditor, then finds the editor's part it tests.

#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "Headless.h"
#include "ShellOnDataProject.h"

#include <gtest/gtest.h>

namespace shelltest
{
    class PatternEditorOnDataProject : public ShellOnDataProject
    {
    protected:
        // Starts the application on the project and docks the inspector; m_pView and
        // m_pSplitter are set after.
        void StartWithEditor()
        {
            ASSERT_NO_FATAL_FAILURE(StartOnDataProject("/projects/TwoMidiTracks.mvp"));
            CTabInspectorBar* pBar = m_pFrame->GetTabInspectorBar();
            ASSERT_NE(nullptr, pBar);
            pBar->SetDockedHeight(420);
            m_pFrame->RecalcLayout();
            HeadlessPumpMessages();
            m_pView = m_pFrame->GetPatternEditorView();
            ASSERT_NE(nullptr, m_pView);
            m_pSplitter = m_pView->GetSplitter();
            ASSERT_NE(nullptr, m_pSplitter);
            HeadlessPumpMessages();
        }

        CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }

        // The track's first clip (and so its pattern) becomes the one the editor shows, as a
        // double click on the clip does: the pattern shown, or null when the track has no clip.
        CPattern* Activate(int nTrack = 0)
        {
            CTrack* pTrack = nullptr;
            if (FAILED(Model()->GetTrackByIndex(nTrack, &pTrack)) || !pTrack || !pTrack->GetTimelineInstance(0))
                return nullptr;
            CPatternInstance* pInstance = pTrack->GetTimelineInstance(0);
            Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pInstance->GetInstanceId()));
            Model()->SetActivePattern(pInstance->GetPatternId(), nullptr);
            m_pDoc->UpdateAllViews(nullptr, 0x40, nullptr);
            HeadlessPumpMessages();
            CPattern* pPattern = nullptr;
            Model()->GetActivePattern(&pPattern);
            return pPattern;
        }

        CPatternEditorView* m_pView = nullptr;
        CPatternEditorSplitter* m_pSplitter = nullptr;
    };
}
