// The small project the display test opens (two MIDI tracks, no plug-ins, 100 BPM, a loop),
// made by the program's own writer: opened through the document template it holds what its
// note says. With MORVANE_UPDATE_REFERENCES=1 the test writes it again first.
//
// ProjectCompare is the display test's headless check: given two project files
// (MORVANE_COMPARE_ORIGINAL, MORVANE_COMPARE_SAVED), each is opened in turn and their tracks,
// patterns, tempo maps and loops must be alike. Without the two paths it is skipped.

#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// What a project holds that a save must keep, read from the open document.
struct ProjectSummary
{
    std::vector<std::u16string> tracks;  // names, in track order
    std::vector<int> trackSynths;        // instruments per track
    std::vector<std::u16string> patterns;  // "type name events", in pattern order
    std::vector<std::pair<int, int>> tempos;  // tick, tempo
    LONG lLoopStart = -1;
    LONG lLoopEnd = -1;
    BOOL bLoopOn = FALSE;

    bool operator==(const ProjectSummary& other) const
    {
        return tracks == other.tracks && trackSynths == other.trackSynths && patterns == other.patterns &&
               tempos == other.tempos && lLoopStart == other.lLoopStart && lLoopEnd == other.lLoopEnd && bLoopOn == other.bLoopOn;
    }
};

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

void PrintTo(const ProjectSummary& s, std::ostream* os)
{
    *os << "tracks:";
    for (size_t i = 0; i < s.tracks.size(); ++i)
        *os << " [" << Narrow(s.tracks[i]) << ", " << s.trackSynths[i] << " instruments]";
    *os << " patterns:";
    for (const auto& p : s.patterns)
        *os << " [" << Narrow(p) << "]";
    *os << " tempos:";
    for (const auto& t : s.tempos)
        *os << " " << t.first << "=" << t.second;
    *os << " loop " << s.lLoopStart << ".." << s.lLoopEnd << (s.bLoopOn ? " on" : " off");
}

ProjectSummary Summarise(CMidiDoc* pModel)
{
    ProjectSummary s;
    for (int i = 0; i < pModel->GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (pModel->GetTrackByIndex(i, &pTrack) != S_OK || pTrack == nullptr)
            continue;
        CString strName = pTrack->GetName();
        s.tracks.emplace_back(static_cast<LPCWSTR>(strName));
        s.trackSynths.push_back(pTrack->GetSynthCount());
    }
    for (int i = 0; i < pModel->GetPatternCount(); ++i)
    {
        CPattern* pPattern = nullptr;
        if (pModel->GetPatternByIndex(i, &pPattern) != S_OK || pPattern == nullptr)
            continue;
        CString str;
        str.Format(u"%ld %s %d", pPattern->GetType(), static_cast<LPCWSTR>(pPattern->GetName()), pPattern->GetEventCount());
        s.patterns.emplace_back(static_cast<LPCWSTR>(str));
    }
    for (const CTempo& tempo : pModel->GetSongTempoMap())
        s.tempos.emplace_back(tempo.m_nTick, tempo.m_nTempo);
    CTransport* pTransport = GetTransport();
    s.lLoopStart = pTransport->GetLoopStart(FALSE);
    s.lLoopEnd = pTransport->GetLoopEnd(FALSE);
    s.bLoopOn = pTransport->IsLoopOn(FALSE);
    return s;
}

class TestProject : public shelltest::ShellStartup
{
protected:
    CString ProgramPath(const std::string& hostPath) { return CString(WindowsPathFromHost(hostPath.c_str()).c_str()); }

    // The project at the path, opened as File > Open does; its summary.
    bool Open(const std::string& path, ProjectSummary* pSummary)
    {
        CDocument* pDoc = m_pApp->GetDocTemplate()->OpenDocumentFile(ProgramPath(path));
        CMorvaDoc* pMorvaDoc = m_pApp->GetOpenDocument();
        if (pDoc == nullptr || pMorvaDoc == nullptr || pMorvaDoc->GetMidiDoc() == nullptr)
            return false;
        *pSummary = Summarise(pMorvaDoc->GetMidiDoc());
        return true;
    }
};

// The project's path in the source tree: the one the display test opens.
const std::string kProjectPath = MORVANE_TEST_PROJECT;
}  // namespace

TEST_F(TestProject, TheDisplayTestsProjectHoldsTwoMidiTracksAHundredBpmAndALoop)
{
    ASSERT_TRUE(Start(u""));
    const char* pszUpdate = getenv("MORVANE_UPDATE_REFERENCES");
    if (pszUpdate != nullptr && std::string(pszUpdate) == "1")
    {
        CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, pDoc);
        CMidiDoc* pModel = pDoc->GetMidiDoc();
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(SUCCEEDED(pModel->AddTrack(pModel->GetTrackCount(), FALSE, &CLSID_SynthlessTrack, 0, nullptr)));
        ASSERT_TRUE(SUCCEEDED(pModel->SetSongTempoAt(0, 10000, FALSE, nullptr)));
        ASSERT_TRUE(SUCCEEDED(GetTransport()->SetLoop(3840, 11520, TRUE, FALSE)));
        const std::string scratch = m_hostFolder + "/two-midi-tracks.mvp";
        ASSERT_TRUE(pDoc->DoSave(ProgramPath(scratch), TRUE));
        std::filesystem::copy_file(scratch, kProjectPath, std::filesystem::copy_options::overwrite_existing);
    }
    ProjectSummary s;
    ASSERT_TRUE(Open(kProjectPath, &s));
    EXPECT_EQ(2u, s.tracks.size());
    EXPECT_EQ((std::vector<int>{0, 0}), s.trackSynths);
    ASSERT_EQ(1u, s.tempos.size());
    EXPECT_EQ(10000, s.tempos[0].second);
    EXPECT_EQ(3840, s.lLoopStart);
    EXPECT_EQ(11520, s.lLoopEnd);
    EXPECT_TRUE(s.bLoopOn);
}

TEST_F(TestProject, ProjectCompare)
{
    const char* pszOriginal = getenv("MORVANE_COMPARE_ORIGINAL");
    const char* pszSaved = getenv("MORVANE_COMPARE_SAVED");
    if (pszOriginal == nullptr || pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the two projects";
    ASSERT_TRUE(Start(u""));
    ProjectSummary original, saved;
    ASSERT_TRUE(Open(pszOriginal, &original)) << pszOriginal;
    ASSERT_TRUE(Open(pszSaved, &saved)) << pszSaved;
    EXPECT_EQ(original, saved);
    EXPECT_EQ(2u, saved.tracks.size());
}
