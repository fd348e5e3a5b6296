// Groove-Clip Looping in the track lanes of the program on a virtual card: Ctrl+L on a selected
// audio clip puts a groove clip of what it plays in its place, as one command, and the card
// plays the groove clip; undo brings the audio clip back and the card plays that again. Groove
// clips of over two minutes made so are warned about once.
#include "CCommandHistory.h"
#include "DialogLabels.h"
#include "CArrangeViewTracks.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMvCommand.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CTransport.h"
#include "CMorvaRegKey.h"
#include "COptionalMsg.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "EngineTestSupport.h"
#include "Headless.h"
#include "LoopWave.h"
#include "PlayedOnACard.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
    constexpr LONG kFrames = 22050;

    class GrooveLoopingOnACard : public shelltest::ShellOnACard
    {
    protected:
        GrooveLoopingOnACard() : ShellOnACard(CStart{.bTestPlugIns = false}) {}

        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
            m_card.PlayIntoMemory(1 << 24);
            m_pLanes = m_pFrame->GetArrangeViewTracks();
            ASSERT_NE(nullptr, m_pLanes);
        }

        // The left channel of what the card plays of the song's first frames, from its start.
        std::vector<int16_t> Play(LONG lFrames)
        {
            return PlayLeftChannel(GetTransport(), m_card, 0, lFrames, enginetest::kWdmPrerollBuffers);
        }

        // The frame where the played sound starts (the first sample past a tenth of full scale).
        static size_t Onset(const std::vector<int16_t>& played)
        {
            for (size_t i = 0; i < played.size(); ++i)
                if (std::abs(static_cast<int>(played[i])) > 3276)
                    return i;
            return played.size();
        }

        // The one clip of the lane: its pattern's type and the instance.
        CPatternInstance* OnlyClip(CTrack* pTrack)
        {
            CTimeline* pTimeline = pTrack->GetTimeline();
            if (!pTimeline || pTimeline->size() != 1)
                return nullptr;
            return &(*pTimeline)[0];
        }

        // A key as the program's message loop takes it: through the main window's accelerators
        // to the edit focus.
        void TypeKey(UINT vk, std::initializer_list<UINT> modifiers = {})
        {
            m_pFrame->SetFocus();
            for (UINT m : modifiers)
                HeadlessKeyInput(m, TRUE);
            HeadlessKeyInput(vk, TRUE);
            HeadlessKeyInput(vk, FALSE);
            for (UINT m : modifiers)
                HeadlessKeyInput(m, FALSE);
            MSG msg;
            for (int nGuard = 0; nGuard < 1000 && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE); ++nGuard)
                m_pApp->PumpMessage();
        }

        // The track of a half-second ramp wave imported into the project (rising over each 441
        // frames, in both channels), its one clip at the song's start, the engine playing it.
        // With beats, the wave is an ACID loop of that many beats at 120 BPM, which the import
        // makes a groove clip.
        CTrack* ImportRamp(LONG lFrames = kFrames, uint32_t nBeats = 0)
        {
            std::vector<int16_t> samples(2 * static_cast<size_t>(lFrames));
            // One period of the ramp (441 frames), then what is there copied after itself.
            const size_t nPeriod = std::min<size_t>(441, static_cast<size_t>(lFrames));
            for (size_t f = 0; f < nPeriod; ++f)
                samples[2 * f] = samples[2 * f + 1] = static_cast<int16_t>(static_cast<int>(f) * 60 - 13000);
            for (size_t nDone = 2 * nPeriod; nDone < samples.size();)
            {
                const size_t nCopy = std::min(nDone, samples.size() - nDone);
                std::memcpy(samples.data() + nDone, samples.data(), nCopy * sizeof(int16_t));
                nDone += nCopy;
            }
            const std::string wav = m_hostFolder + "/Ramp.wav";
            std::ofstream(wav, std::ios::binary) << LoopWaveBytes(samples, nBeats);
            EXPECT_EQ(S_OK, m_pDoc->ImportFile(CString(WindowsPathFromHost(wav.c_str()).c_str()), 0, FALSE, FALSE));
            HeadlessPumpMessages();
            CTrack* pTrack = nullptr;
            EXPECT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
            // The running engine takes the new track in: the rebuild waits for the engine's locks,
            // where an engine update answers S_FALSE while a render pass holds them (S_FALSE here:
            // the engine's worker already took it in).
            EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
            return pTrack;
        }

        // The optional long-clip message answered with its box ticked, counted, whenever it shows.
        static void AnswerLongClipWarning(int* pnShown)
        {
            HWND hDialog = ::GetActiveWindow();
            WCHAR szCaption[128] = {};
            ::GetWindowText(hDialog, szCaption, 128);
            if (CString(szCaption) != u"Warning: Importing a long Groove clip.")
                return;
            ++*pnShown;
            ::SendMessage(::GetDlgItem(hDialog, COptionalMsg::IDC_CHECK), BM_CLICK, 0, 0);
            ::PostMessage(hDialog, WM_COMMAND, IDOK, 0);
        }

        static void ForgetLongClipAnswer()
        {
            CMorvaRegKey key(COptionalMsg::KeyName(), TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
            key.DeleteValue(u"GrooveClipImportWarning");
        }

        CArrangeViewTracks* m_pLanes = nullptr;
    };
}

TEST_F(GrooveLoopingOnACard, CtrlLTurnsTheSelectedAudioClipIntoAGrooveClipThatPlaysAndUndoTurnsItBack)
{
    CTrack* pTrack = ImportRamp();
    ASSERT_NE(nullptr, pTrack);
    CPatternInstance* pClip = OnlyClip(pTrack);
    ASSERT_NE(nullptr, pClip);
    ASSERT_EQ(PATTERN_AUDIO, pClip->GetPatternType());
    const short nAudioPattern = pClip->GetPatternId();
    const LONG lStart = pClip->GetStart();
    const std::vector<int16_t> original = Play(2 * kFrames);
    const size_t nOnset = Onset(original);
    ASSERT_LT(nOnset + kFrames, original.size()) << "the audio clip is heard";

    // A click on the clip selects it and gives the lanes the keys; Ctrl+L is the command.
    {
        const int nLane = m_pModel->IndexOfTrack(pTrack->GetId());
        m_pLanes->EnsureLaneVisible(nLane, FALSE);
        HeadlessPumpMessages();
        const POINT at{m_pLanes->TimeToClientX(lStart + 100), m_pLanes->RowsToPixels(nLane - m_pLanes->GetTopLane()) + 18};
        SyntheticInput input;
        input.Click(m_pLanes->m_hWnd, at.x, at.y);
        input.Run();
        HeadlessPumpMessages();
    }
    ASSERT_TRUE(OnlyClip(pTrack)->IsSelected());
    const int nHistory = GetCommandHistory()->GetPosition();
    TypeKey('L', {VK_CONTROL});
    ASSERT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    EXPECT_EQ(std::string("Toggle Pattern Groove-Clip Looping"), dialoglabels::Narrow(std::u16string(GetCommandHistory()->GetCommandName(0).GetString())));
    EXPECT_EQ(nullptr, CMvCommand::GetOpenCommand());
    pClip = OnlyClip(pTrack);
    ASSERT_NE(nullptr, pClip);
    EXPECT_EQ(PATTERN_GROOVE, pClip->GetPatternType());
    EXPECT_EQ(lStart, pClip->GetStart());
    EXPECT_TRUE(pClip->IsSelected());
    EXPECT_EQ(static_cast<LONG>(pClip->GetInstanceId()), m_pModel->GetActivePatternInstanceId()) << "the active clip follows";
    EXPECT_EQ(CString(u"Ramp (Grooved)"), pClip->GetPattern()->GetName());
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    ASSERT_NE(nullptr, pManager->FindClip(static_cast<ULONG>(pClip->GetPatternId())));

    const std::vector<int16_t> grooved = Play(2 * kFrames);
    EXPECT_EQ(nOnset, Onset(grooved)) << "the groove clip starts where the audio clip did";
    ASSERT_LT(nOnset + kFrames, grooved.size());
    int nWorst = 0;
    for (size_t f = 0; f < kFrames; ++f)
        nWorst = std::max(nWorst, std::abs(grooved[nOnset + f] - original[nOnset + f]));
    EXPECT_LE(nWorst, 64) << "the groove clip plays the clip's samples";

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    HeadlessPumpMessages();
    pClip = OnlyClip(pTrack);
    ASSERT_NE(nullptr, pClip);
    EXPECT_EQ(nAudioPattern, pClip->GetPatternId());
    const std::vector<int16_t> again = Play(2 * kFrames);
    ASSERT_EQ(original.size(), again.size());
    nWorst = 0;
    for (size_t f = 0; f < again.size(); ++f)
        nWorst = std::max(nWorst, std::abs(again[f] - original[f]));
    EXPECT_LE(nWorst, 2) << "the audio clip plays again, within the output's dither";
}

// Instances of one pattern share one conversion in a command, except an audio instance that
// plays only a part of its pattern, which gets a clip of that part. Toggled back, the shared
// groove clip becomes one audio pattern again; two undos give back the clips as they were.
TEST_F(GrooveLoopingOnACard, ClipsOfOnePatternShareOneConversionUnlessTheyPlayAPart)
{
    CTrack* pTrack = ImportRamp();
    ASSERT_NE(nullptr, pTrack);
    CTimeline* pTimeline = pTrack->GetTimeline();
    ASSERT_EQ(1u, pTimeline->size());
    const LONG lLength = (*pTimeline)[0].GetEnd();
    const short nAudio = (*pTimeline)[0].GetPatternId();
    CPattern* pAudio = (*pTimeline)[0].GetPattern();
    // A second whole clip and a third that starts a quarter into the wave.
    CPatternInstance whole(pAudio);
    ASSERT_TRUE(SUCCEEDED(whole.MoveTo(2 * lLength)));
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(whole, FALSE, nullptr));
    CPatternInstance part(pAudio);
    ASSERT_TRUE(SUCCEEDED(part.MoveTo(4 * lLength)));
    ASSERT_EQ(S_OK, part.TrimStart(4 * lLength + lLength / 4));
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(part, FALSE, nullptr));
    const LONGLONG llPartFrames = part.GetSampleLength();
    ASSERT_LT(llPartFrames, kFrames);
    ASSERT_EQ(3u, pTimeline->size());
    auto patterns = [&] {
        std::vector<short> ids;
        for (const CPatternInstance& instance : *pTimeline)
            ids.push_back(instance.GetPatternId());
        return ids;
    };
    const std::vector<short> before = patterns();
    const int nPatterns = m_pModel->GetPatternCount();
    const int nHistory = GetCommandHistory()->GetPosition();

    m_pModel->SelectAllInstances(TRUE);
    m_pLanes->SetFocus();
    ASSERT_EQ(1, m_pLanes->OnEditCommand(32823));
    ASSERT_EQ(nHistory + 1, GetCommandHistory()->GetPosition());
    std::vector<short> grooved = patterns();
    ASSERT_EQ(3u, grooved.size());
    for (const CPatternInstance& instance : *pTimeline)
    {
        EXPECT_EQ(PATTERN_GROOVE, instance.GetPatternType());
        EXPECT_TRUE(instance.IsSelected());
    }
    EXPECT_EQ(grooved[0], grooved[1]) << "the whole clips share one groove clip";
    EXPECT_NE(grooved[0], grooved[2]) << "the part gets one of its own";
    EXPECT_EQ(nPatterns + 2, m_pModel->GetPatternCount());
    CGrooveClipManager* pManager = GetTransport()->GetGrooveClipManager();
    CGrooveClip* pWhole = pManager->FindClip(static_cast<ULONG>(grooved[0]));
    CGrooveClip* pPart = pManager->FindClip(static_cast<ULONG>(grooved[2]));
    ASSERT_NE(nullptr, pWhole);
    ASSERT_NE(nullptr, pPart);
    EXPECT_EQ(kFrames, pWhole->GetLength(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(llPartFrames, pPart->GetLength(GROOVE_UNIT_FRAMES)) << "the part the clip played";

    // Back: the two groove clips become two audio patterns, the shared one once.
    ASSERT_EQ(1, m_pLanes->OnEditCommand(32823));
    ASSERT_EQ(nHistory + 2, GetCommandHistory()->GetPosition());
    const std::vector<short> back = patterns();
    for (const CPatternInstance& instance : *pTimeline)
        EXPECT_EQ(PATTERN_AUDIO, instance.GetPatternType());
    EXPECT_EQ(back[0], back[1]);
    EXPECT_NE(back[0], back[2]);
    EXPECT_EQ(CString(u"Ramp"), (*pTimeline)[0].GetPattern()->GetName()) << "the name loses its suffix";
    EXPECT_EQ(nPatterns + 4, m_pModel->GetPatternCount());

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(grooved, patterns());
    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    EXPECT_EQ(before, patterns());
    EXPECT_EQ(nPatterns, m_pModel->GetPatternCount());
    EXPECT_EQ(nAudio, before[0]);
}

// The long-clip warning: a table of when a groove clip counts as long.
TEST(LongGrooveClips, AClipIsLongPastTwoMinutesOrWhenItsBytesExceedTheFreeMemory)
{
    constexpr LONG kRate = 44100;
    constexpr ULONGLONG kPlenty = 1ULL << 40;
    struct Case
    {
        const char* what;
        LONGLONG llFrames;
        UINT nBlockAlign;
        LONG lRate;
        ULONGLONG ullAvailable;
        BOOL bLong;
    };
    const Case cases[] = {
        {"two minutes exactly", 120LL * kRate, 8, kRate, kPlenty, FALSE},
        {"a frame short of 121 whole seconds", 121LL * kRate - 1, 8, kRate, kPlenty, FALSE},
        {"121 whole seconds", 121LL * kRate, 8, kRate, kPlenty, TRUE},
        {"without a rate the length is not asked", 3600LL * kRate, 8, 0, kPlenty, FALSE},
        {"without a rate the memory still is", 1000, 8, 0, 7999, TRUE},
        {"bytes beyond the free memory", 1000, 8, kRate, 7999, TRUE},
        {"bytes that just fit", 1000, 8, kRate, 8000, FALSE},
        {"no format counts two bytes a frame", 1000, 0, kRate, 1999, TRUE},
        {"no format that fits", 1000, 0, kRate, 2000, FALSE},
        {"an empty clip", 0, 8, kRate, 0, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bLong, CArrangeViewBase::IsLongGrooveClip(c.llFrames, c.nBlockAlign, c.lRate, c.ullAvailable)) << c.what;
}

// Ctrl+L on two selected audio clips of over two minutes each makes two long groove clips and
// shows the warning once; ticked, it stays away the next time.
TEST_F(GrooveLoopingOnACard, LongGrooveClipsMadeByCtrlLAreWarnedAboutOnceUntilTheBoxIsTicked)
{
    ForgetLongClipAnswer();
    CTrack* pTrack = ImportRamp(122 * 44100);
    ASSERT_NE(nullptr, pTrack);
    CTimeline* pTimeline = pTrack->GetTimeline();
    ASSERT_EQ(1u, pTimeline->size());
    // A second clip of the wave that leaves out its first half second: two clips to convert.
    const LONG lEnd = (*pTimeline)[0].GetEnd();
    CPatternInstance part((*pTimeline)[0].GetPattern());
    ASSERT_TRUE(SUCCEEDED(part.MoveTo(lEnd)));
    ASSERT_EQ(S_OK, part.TrimStart(lEnd + 960));
    ASSERT_EQ(S_OK, pTrack->AddPatternInstance(part, FALSE, nullptr));

    int nShown = 0;
    auto answer = [&nShown] { AnswerLongClipWarning(&nShown); };
    auto toggle = [&] {
        SyntheticInput input;
        input.After(20).Do(answer);
        input.After(20).Do(answer);   // a second message, were there one, is answered too
        m_pModel->SelectAllInstances(TRUE);
        EXPECT_EQ(1, m_pLanes->OnEditCommand(32823));
        input.Run();
        HeadlessPumpMessages();
    };
    toggle();
    ASSERT_EQ(PATTERN_GROOVE, (*pTimeline)[0].GetPatternType());
    ASSERT_NE((*pTimeline)[0].GetPatternId(), (*pTimeline)[1].GetPatternId());
    EXPECT_EQ(1, nShown) << "one message for the two long clips";
    {
        CMorvaRegKey key(COptionalMsg::KeyName(), FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
        CString value;
        key.ReadString(u"GrooveClipImportWarning", u"", value);
        EXPECT_EQ(CString(u"No"), value);
    }

    ASSERT_TRUE(SUCCEEDED(GetCommandHistory()->Undo()));
    toggle();
    ASSERT_EQ(PATTERN_GROOVE, (*pTimeline)[0].GetPatternType());
    EXPECT_EQ(1, nShown) << "ticked, the message stays away";
}

// A long groove clip's pattern dragged in from another window and dropped on a lane warns once
// after the drop's command.
TEST_F(GrooveLoopingOnACard, DroppingALongGrooveClipsPatternWarnsOnce)
{
    ForgetLongClipAnswer();
    // Two minutes and a second of an ACID loop at 120 BPM: the import makes it a groove clip.
    CTrack* pTrack = ImportRamp(121 * 44100, 242);
    ASSERT_NE(nullptr, pTrack);
    ASSERT_EQ(1u, pTrack->GetTimeline()->size());
    CPatternInstance& imported = (*pTrack->GetTimeline())[0];
    ASSERT_EQ(PATTERN_GROOVE, imported.GetPatternType());
    const short nPattern = imported.GetPatternId();
    const LONG lEnd = imported.GetEnd();
    const int nLane = m_pModel->IndexOfTrack(pTrack->GetId());
    m_pLanes->EnsureLaneVisible(nLane, FALSE);
    HeadlessPumpMessages();
    const int nHistory = GetCommandHistory()->GetPosition();

    CPatternDragData* pPayload = GetTransport()->GetDragPayload();
    ASSERT_NE(nullptr, pPayload);
    int nOwner = 0;  // some other window's drag
    CPatternDataSource source;
    ASSERT_EQ(S_OK, source.Offer(pPayload, {CPatternDragDrop(nPattern, u"Ramp", 0, 0, -1)}, &nOwner));
    pPayload->SetDragInProgress(TRUE);
    int nShown = 0;
    SyntheticInput input;
    input.Mouse(WM_LBUTTONDOWN, m_pFrame->m_hWnd, 10, 5);
    input.After(10).Do([&] {
        source.DoDragDrop(DROPEFFECT_COPY);
        pPayload->SetDragInProgress(FALSE);
    });
    CRect rcLanes;
    m_pLanes->GetClientRect(&rcLanes);
    const POINT to{std::min<int>(m_pLanes->TimeToClientX(lEnd) + 20, rcLanes.right / 2), m_pLanes->RowsToPixels(nLane - m_pLanes->GetTopLane()) + 18};
    for (int i = 1; i <= 6; ++i)
        input.After(20).Mouse(WM_MOUSEMOVE, m_pLanes->m_hWnd, to.x * i / 6, to.y);
    input.After(20).Mouse(WM_LBUTTONUP, m_pLanes->m_hWnd, to.x, to.y);
    input.After(20).Do([&] { AnswerLongClipWarning(&nShown); });
    input.After(20).Do([&] { AnswerLongClipWarning(&nShown); });
    input.Run();
    HeadlessPumpMessages();

    EXPECT_EQ(nHistory + 1, GetCommandHistory()->GetPosition()) << "the drop is one command";
    EXPECT_EQ(2u, pTrack->GetTimeline()->size());
    EXPECT_EQ(1, nShown);
}
