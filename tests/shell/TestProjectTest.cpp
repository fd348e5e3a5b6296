// The display test's headless check of a project it saved: given two project files
// (MORVANE_COMPARE_ORIGINAL, MORVANE_COMPARE_SAVED), each is opened in turn and their tracks,
// patterns, tempo maps and loops must be alike. Without the two paths it is skipped.

#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CPattern.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace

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
