#pragma once

// A document for the edit tests: the resource library's strings (labels come from it), the open
// document, the program's command history emptied around each test, and the shell's posts and
// message boxes recorded.

#include "Afx.h"
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CSynthWrap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CoreShellHooks.h"
#include "IBus.h"
#include "InstrumentClassIds.h"
#include "ModuleApi.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The instrument: the test synth of two outputs (tests/support/TestPlugIns.h).
#define CLSID_EditTestSynth CLSID_TestSynth2

struct EditShellLog
{
    std::vector<std::pair<UINT, WPARAM>> posts;
    std::vector<std::u16string> messages;
};

inline EditShellLog& ShellLog()
{
    static EditShellLog s_log;
    return s_log;
}

class EditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
        ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
        AfxSetResourceHandle(s_hLibrary);
        ShellLog() = EditShellLog();
        // The hooks are kept by address: they live for the program.
        static const CoreShellHooks s_hooks = {
            [](CDocument*, LPARAM) {},
            [](CDocument*, BOOL) {},
            [](UINT uMessage, WPARAM wParam, LPARAM) -> BOOL {
                ShellLog().posts.emplace_back(uMessage, wParam);
                return TRUE;
            },
            [] {},
            [] {},
            [](LPCWSTR pszText, UINT) -> int {
                ShellLog().messages.emplace_back(pszText ? pszText : u"");
                return 1;
            },
        };
        SetCoreShellHooks(&s_hooks);
        ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
        CMidiDoc::ResetIdCounters();
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        CMidiDoc::SetOpenDocument(m_pDoc);
        GetCommandHistory()->Clear();
    }

    void TearDown() override
    {
        GetCommandHistory()->Clear();
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        DestroyTransport();
        testplugins::RevokeTestPlugIns();
        SetCoreShellHooks(nullptr);
    }

    // A track (with the test instrument unless told otherwise) at the end, without undo record.
    CTrack* AddTrack(LPCWSTR pszName = u"", const CLSID& clsid = CLSID_EditTestSynth)
    {
        CTrack* pTrack = nullptr;
        EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &clsid, u"Test Synth", &pTrack)));
        if (pTrack)
            pTrack->SetName(pszName);
        EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
        return pTrack;
    }

    CTrack* AddLayer(CTrack* pMaster)
    {
        short nId = -1;
        EXPECT_EQ(S_OK, m_pDoc->AddLayer(pMaster->GetId(), &nId, FALSE, nullptr));
        CTrack* pLayer = nullptr;
        m_pDoc->GetTrack(nId, &pLayer);
        return pLayer;
    }

    // A pattern of the type in the document, with notes at the times (480 long, key 60 + i).
    CPattern* AddPattern(short nId, LONG lDuration, const std::vector<LONG>& noteTimes = {}, LONG lType = PATTERN_MIDI,
                         LPCWSTR pszName = nullptr)
    {
        CPattern* pPattern = nullptr;
        EXPECT_EQ(S_OK, CPattern::Create(nId, lType, &pPattern));
        EXPECT_EQ(S_OK, pPattern->SetDuration(lDuration));
        if (pszName)
            pPattern->SetName(pszName);
        for (size_t i = 0; i < noteTimes.size(); ++i)
            EXPECT_EQ(S_OK, pPattern->InsertEvent(Note(noteTimes[i], 480, static_cast<BYTE>(60 + i)), FALSE, nullptr, FALSE, nullptr));
        EXPECT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
        return pPattern;
    }

    static CNivoEvent Note(LONG lTime, DWORD dwDuration, BYTE bKey = 60, BYTE bVelocity = 100)
    {
        CNivoEvent e(NIVO_NOTE);
        e.SetTime(lTime);
        e.note.bKey = bKey;
        e.note.bVelocity = bVelocity;
        e.note.dwDuration = dwDuration;
        return e;
    }

    static CNivoEvent Controller(LONG lTime, BYTE bNumber, BYTE bValue)
    {
        CNivoEvent e(NIVO_CONTROLLER);
        e.SetTime(lTime);
        e.controller.bNumber = bNumber;
        e.controller.bValue = bValue;
        return e;
    }

    // An instance of the pattern over [start, end) placed on the track without undo record.
    LONG Place(CTrack* pTrack, CPattern* pPattern, LONG lStart, LONG lEnd = -1)
    {
        CPatternInstance instance(pPattern);
        if (lEnd >= 0)
        {
            EXPECT_EQ(S_OK, instance.SetEnd(lEnd - lStart));
        }
        if (lStart != 0)
        {
            EXPECT_EQ(S_OK, instance.MoveTo(lStart));
        }
        EXPECT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
        return static_cast<LONG>(instance.GetInstanceId());
    }

    // The history's newest command name ("err" when there is none).
    static CString LastLabel() { return GetCommandHistory()->GetCommandName(0); }
    static int HistoryCount()
    {
        int n = 0;
        GetCommandHistory()->GetCount(&n);
        return n;
    }
    static HRESULT Undo() { return GetCommandHistory()->Undo(); }
    static HRESULT Redo() { return GetCommandHistory()->Redo(); }

    // The track IDs in screen order.
    std::vector<short> Order() const { return std::vector<short>(m_pDoc->GetTrackIds().begin(), m_pDoc->GetTrackIds().end()); }

    // The event times of a pattern in list order.
    static std::vector<LONG> Times(CPattern* pPattern)
    {
        std::vector<LONG> times;
        for (const CNivoEvent& e : *pPattern)
            times.push_back(e.GetTime());
        return times;
    }

    CMidiDoc* m_pDoc = nullptr;
};

// A host path (or any plain text) as the program's text.
inline CString WideText(const std::string& s)
{
    CString w;
    for (char c : s)
        w += static_cast<WCHAR>(static_cast<unsigned char>(c));
    return w;
}

inline void PrintTo(const CString& str, std::ostream* os)
{
    for (int i = 0; i < str.GetLength(); ++i)
        *os << static_cast<char>(str[i] < 0x80 ? str[i] : '?');
}
