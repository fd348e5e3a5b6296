// The diagnostic dumps against the XML they must write: the content (patterns, events, tracks
// and their selected instances), the time maps and the parameters.

#include "EditFixture.h"

#include "TestEnvironment.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace
{
    using DumpsTest = EditFixture;

    std::string Host(const std::string& folder, const char* name) { return folder + "/" + name; }

    // The file's text with the time stamp's value replaced by T (it holds the local time).
    std::string ReadDump(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        return std::regex_replace(text.str(), std::regex("Time=\"[^\"]*\""), "Time=\"T\"");
    }
}

TEST_F(DumpsTest, TheThreeFilesHoldTheProjectAsTheDiagnosisReadsIt)
{
    const std::string folder = TestEnvironment::ScratchDir();
    CTrack* pFirst = AddTrack(u"Bass");
    CTrack* pSecond = AddTrack(u"Keys");
    CPattern* pNamed = AddPattern(0, 1920, {0, 480}, PATTERN_MIDI, u"Riff");
    AddPattern(1, 960);
    const LONG lSelected = Place(pFirst, pNamed, 3840, 5760);
    Place(pFirst, pNamed, 0);
    pFirst->SelectInstance(lSelected, TRUE);
    UNREFERENCED_PARAMETER(pSecond);
    ASSERT_EQ(S_OK, m_pDoc->DumpContentXml(WideText(folder)));
    ASSERT_EQ(S_OK, m_pDoc->DumpMapsXml(WideText(folder)));
    ASSERT_EQ(S_OK, m_pDoc->DumpParamsXml(WideText(folder)));
    EXPECT_EQ("<?xml version=\"1.0\" standalone=\"yes\"?>\n"
              "<LOG_INFO Time=\"T\">\n"
              "\t<MvTRACKS>\n"
              "\t\t<TRACK Name=\"Bass\" ID=\"1000\">\n"
              "\t\t\t<PATINSTS>\n"
              "\t\t\t\t<PATINST INSTID=\"" + std::to_string(lSelected) +
                  "\" PATID=\"0\" START=\"2:01:000\" END=\"2:03:000\" />\n"
              "\t\t\t</PATINSTS>\n"
              "\t\t</TRACK>\n"
              "\t\t<TRACK Name=\"Keys\" ID=\"1001\">\n"
              "\t\t\t<PATINSTS />\n"
              "\t\t</TRACK>\n"
              "\t</MvTRACKS>\n"
              "\t<MvPATS>\n"
              "\t\t<PAT Name=\"Riff\" ID=\"0\" Dur=\"1920\">\n"
              "\t\t\t<EVENTS>\n"
              "\t\t\t\t<EVENT Data=\"Note: t=0, d=480, k=60, v=100\" />\n"
              "\t\t\t\t<EVENT Data=\"Note: t=480, d=480, k=61, v=100\" />\n"
              "\t\t\t</EVENTS>\n"
              "\t\t</PAT>\n"
              "\t\t<PAT Name=\"Pat 1\" ID=\"1\" Dur=\"960\">\n"
              "\t\t\t<EVENTS />\n"
              "\t\t</PAT>\n"
              "\t</MvPATS>\n"
              "</LOG_INFO>\n",
              ReadDump(Host(folder, "MvCONTENT_MSXML.xml")));
    // The meter/key section inside the tempo section, before the tempo changes.
    EXPECT_EQ("<?xml version=\"1.0\" standalone=\"yes\"?>\n"
              "<LOG_INFO Time=\"T\">\n"
              "\t<TEMPOS>\n"
              "\t\t<METERKEYS>\n"
              "\t\t\t<METERKEY Data=\"t=0, top=4, bot=2, key=0\" />\n"
              "\t\t</METERKEYS>\n"
              "\t\t<TEMPO Data=\"t=0, bpm=12000\" />\n"
              "\t</TEMPOS>\n"
              "</LOG_INFO>\n",
              ReadDump(Host(folder, "MvMAPS_MSXML.xml")));
    // Tracks and aux buses last first; each parameter an attribute named after its handle.
    std::string params = ReadDump(Host(folder, "MvPARAMS_MSXML.xml"));
    EXPECT_NE(std::string::npos, params.find(" P1=\"Volume(Out 1)\" P2=\"Pan(Out 1)\""));
    EXPECT_NE(std::string::npos, params.find(" P102=\"Aux4 Send Phase(Out 2)\" />"));
    // Each aux bus's own parameters, those of its gain/pan.
    EXPECT_NE(std::string::npos, params.find("<OBJECT Name=\"Aux 4\" ParamStart=\"0\" ParamCount=\"8\" P1=\"Volume\""));
    params = std::regex_replace(params, std::regex(" P[0-9]+=\"[^\"]*\""), "");
    const std::string object = "\t\t\t<PARAMS>\n\t\t\t\t<OBJECT Name=\"Track\" ParamStart=\"0\" ParamCount=\"128\" />\n"
                               "\t\t\t</PARAMS>\n";
    std::string aux;
    for (int nId = 8003; nId >= 8000; --nId)
        aux += "\t\t<AUX ID=\"" + std::to_string(nId) + "\">\n\t\t\t<PARAMS>\n\t\t\t\t<OBJECT Name=\"Aux " + std::to_string(nId - 7999) +
               "\" ParamStart=\"0\" ParamCount=\"8\" />\n\t\t\t</PARAMS>\n\t\t</AUX>\n";
    EXPECT_EQ("<?xml version=\"1.0\" standalone=\"yes\"?>\n"
              "<LOG_INFO Time=\"T\">\n"
              "\t<MvAUX>\n" + aux + "\t</MvAUX>\n"
              "\t<MvCHANS>\n"
              "\t\t<CHAN Name=\"Keys\" ID=\"1001\">\n" + object + "\t\t</CHAN>\n"
              "\t\t<CHAN Name=\"Bass\" ID=\"1000\">\n" + object + "\t\t</CHAN>\n"
              "\t</MvCHANS>\n"
              "</LOG_INFO>\n",
              params);

    // The time stamp: a weekday, a date and a time, with the trailing blank.
    std::ifstream f(Host(folder, "MvMAPS_MSXML.xml"));
    std::stringstream raw;
    raw << f.rdbuf();
    EXPECT_TRUE(std::regex_search(raw.str(), std::regex("Time=\"[A-Z][a-z]+day, [0-9]{2} [A-Z][a-z]{2} [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2} \"")));

    // Dumped again, the files are replaced.
    ASSERT_EQ(S_OK, m_pDoc->SetSongTempoAt(0, 9000, FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pDoc->DumpMapsXml(WideText(folder)));
    EXPECT_NE(std::string::npos, ReadDump(Host(folder, "MvMAPS_MSXML.xml")).find("<TEMPO Data=\"t=0, bpm=9000\" />"));
}
