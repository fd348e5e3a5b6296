// A project with an LV2 instrument, saved and opened again through the program's document:
// the same bytes and the same sound; opened where the plug-in is not installed, the
// missing-plug-in message names it and the project saves to the same bytes.

#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CMorvaApp.h"
#include "Lv2ClassId.h"
#include "Lv2OnACard.h"
#include "MediaParams.h"
#include "PathApi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
class Lv2ProjectOnACard : public lv2test::Lv2OnACard
{
protected:
    static std::string ProjectPath(const char* pszName) { return TestEnvironment::ScratchDir() + "/" + pszName; }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Save(const std::string& path) { return m_pApp->GetOpenDocument()->OnSaveDocument(CString(WindowsPathFromHost(path.c_str()).c_str())) != FALSE; }
    bool Open(const std::string& path)
    {
        return m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())) != nullptr;
    }
    CTrack* FirstTrack()
    {
        CTrack* pTrack = nullptr;
        CMidiDoc* pModel = m_pApp->GetOpenDocument()->GetMidiDoc();
        return pModel != nullptr && pModel->GetTrackByIndex(0, &pTrack) == S_OK ? pTrack : nullptr;
    }
    // A parameter of the track's instrument (NaN without one).
    static float Param(CTrack* pTrack, DWORD dwIndex)
    {
        IMediaParams* pParams = nullptr;
        MP_DATA value = NAN;
        if (pTrack != nullptr && pTrack->GetSynth(0) != nullptr && pTrack->GetSynth(0)->GetFilter() != nullptr &&
            SUCCEEDED(pTrack->GetSynth(0)->GetFilter()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams))))
        {
            pParams->GetParam(dwIndex, &value);
            pParams->Release();
        }
        return value;
    }
    int PlayedPartial()
    {
        // An opened project brings the engine up again.
        if (!GetTransport()->IsDeviceOpen())
            GetTransport()->UpdateEngine();
        m_card.PlayIntoMemory(1 << 24);
        EXPECT_EQ(S_OK, GetTransport()->Locate(0));
        EXPECT_EQ(S_OK, GetTransport()->Play());
        PlayBuffers(20);
        const std::vector<float> held = PlayBuffers(110);
        EXPECT_EQ(S_OK, GetTransport()->Stop());
        return Peak(held) > 0.01f ? StrongestPartial(held) : 0;
    }
};
}  // namespace

TEST_F(Lv2ProjectOnACard, SavedAndOpenedAgainItIsTheSameBytesAndSoundAndMissingItIsToldAndKept)
{
    CTrack* pTrack = InsertInstrumentFromBrowser(Lv2ClassIdOfUri(lv2test::kJx10));
    ASSERT_NE(nullptr, pTrack);
    ASSERT_NE(nullptr, AddNotes(pTrack, {{69, 0, 3840 * 4}}));
    // A control away from its default: the saved value comes back.
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetSynth(0)->GetFilter()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
    ASSERT_EQ(S_OK, pParams->SetParam(0, 0.25f));
    pParams->Release();
    const int nPartial = PlayedPartial();
    EXPECT_NEAR(440, nPartial, 3);

    // Saved under one name each time (the file holds its own name).
    const std::string first = ProjectPath("lv2-project.mvp");
    ASSERT_TRUE(Save(first));
    const std::string saved = ReadAll(first);
    ASSERT_TRUE(Open(first));
    pTrack = FirstTrack();
    ASSERT_NE(nullptr, pTrack);
    EXPECT_FALSE(pTrack->GetSynth(0)->IsMissing());
    EXPECT_EQ(0.25f, Param(pTrack, 0));
    ASSERT_TRUE(Save(first));
    EXPECT_TRUE(saved == ReadAll(first)) << "saved again, the same bytes";
    EXPECT_EQ(nPartial, PlayedPartial());

    // Where the plug-in is not installed (its registration gone): the message names it, the
    // track keeps what it had, and a save writes the same bytes.
    ASSERT_EQ(S_OK, CallEntry("DllUnregisterServer"));
    HeadlessQueueMessageBoxAnswer(IDNO);
    ASSERT_TRUE(Open(first));
    const CString strTold = shelltest::LastMessageBoxText();
    EXPECT_NE(-1, strTold.Find(u"failed to load")) << ToUtf8(strTold);
    EXPECT_NE(-1, strTold.Find(u"JX10")) << ToUtf8(strTold);
    pTrack = FirstTrack();
    ASSERT_NE(nullptr, pTrack);
    EXPECT_TRUE(pTrack->GetSynth(0)->IsMissing());
    ASSERT_TRUE(Save(first));
    EXPECT_TRUE(saved == ReadAll(first)) << "saved without the plug-in, the same bytes";
    ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));
}
