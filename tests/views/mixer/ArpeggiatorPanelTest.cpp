// The device chain's arpeggiator panel on a test-synth track: each control edits its parameter of
// the track's arpeggiator as one undoable step, the step readings and their buttons and menus,
// the layout, the channel filter, and the ".ARP" preset files: a preset saved from the panel is
// the arpeggiator's image on disk and, loaded into another track's arpeggiator, changes the notes
// that reach its instrument; damaged files are refused and change nothing.
#include "ArpHarness.h"
#include "BusViewFixture.h"

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CArpeggiator.h"
#include "CDeviceChainArpeggiatorView.h"
#include "CDeviceChainView.h"
#include "CDirectoryMenu.h"
#include "CNivoEventQueue.h"
#include "CNivoHostSite.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CRegKeyBase.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "ComStream.h"
#include "CommDlg.h"
#include "CoreTestPaths.h"
#include "DialogApi.h"
#include "FolderPaths.h"
#include "FullDisk.h"
#include "MediaParams.h"
#include "PlugInClasses.h"
#include "PathHelpers.h"
#include "PopupMenuBuilders.h"
#include "TestPlugInIds.h"
#include "TextContrast.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace mixertest;
using arptest::Note;

namespace
{
    constexpr UINT kCmdQuarter = 32896;
    constexpr UINT kCmdSixteenth = 32898;
    constexpr UINT kCmdMeasure = 32894;
    constexpr UINT kCmdDotted = 32901;
    constexpr UINT kCmdTriplet = 32902;

    std::vector<BYTE> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }

    void WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    template <typename T>
    T At(const std::vector<BYTE>& bytes, size_t offset)
    {
        T value{};
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }

    class ArpeggiatorPanelTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            BusViewFixture::SetUp();
            ASSERT_EQ(S_OK, RegisterPlugInClasses());
            m_pTrack = AddSynthTrack();
            ASSERT_NE(nullptr, m_pTrack);
            ASSERT_NE(nullptr, Arp(m_pTrack));
            ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr));
            // The settings of a program installed in the scratch folder (once per process), the
            // preset folder a fresh one, and the folder menu made again to list it.
            if (GetAppConfig()->GetArpeggiatorPresetFolder() == nullptr)
            {
                const std::string program = CoreTestPaths::FreshFolder("program");
                SetProgramFolderPath(CoreTestPaths::Win(program));
                SetUserFoldersPath(CoreTestPaths::Win(program));
                CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
                ASSERT_TRUE(app.IsOpen());
                ASSERT_EQ(S_OK, GetAppConfig()->Init());
            }
            m_folder = CoreTestPaths::FreshFolder("arp-presets");
            GetAppConfig()->SetArpeggiatorPresetFolder(CoreTestPaths::Win(m_folder));
            ASSERT_EQ(CoreTestPaths::Win(m_folder), CString(GetAppConfig()->GetArpeggiatorPresetFolder()));
            DeleteArpPresetDirMenu();
            MakeChainView(480);
            ASSERT_NE(nullptr, Panel());
            Panel()->SetExpanded(TRUE);
            GetCommandHistory()->Clear();
        }
        void TearDown() override
        {
            DropChainView();
            if (m_pSite != nullptr)
                m_pSite->SetDocument(nullptr);
            BusViewFixture::TearDown();
            if (m_pSite != nullptr)
                m_pSite->Release();
        }

        CTrack* AddSynthTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"", &pTrack)));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
            // The arpeggiator connected to a host site of the document, its parameters in the set.
            if (m_pSite == nullptr)
            {
                EXPECT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
                m_pSite->SetDocument(m_pModel);
            }
            EXPECT_EQ(S_OK, pTrack->GetArpeggiatorWrap()->Attach(static_cast<INivoTempoMap*>(m_pSite)));
            EXPECT_TRUE(SUCCEEDED(pTrack->RegisterArpeggiatorParams()));
            return pTrack;
        }
        static CArpeggiator* Arp(CTrack* pTrack)
        {
            return dynamic_cast<CArpeggiator*>(pTrack->GetArpeggiatorWrap()->GetArpeggiator());
        }
        CDeviceChainArpeggiatorView* Panel() const
        {
            return dynamic_cast<CDeviceChainArpeggiatorView*>(m_pChain->GetArpeggiatorPanel());
        }
        void Rebuild() { m_pChain->OnUpdate(nullptr, CDeviceChainView::kHintRebuild, nullptr); }

        DWORD Handle(CTrack* pTrack, DWORD dwIndex)
        {
            DWORD dwFirst = 0;
            EXPECT_EQ(S_OK, pTrack->GetArpeggiatorBlock(&dwFirst));
            return dwFirst + dwIndex;
        }
        // A parameter through the track's set, normalised, as remote control or automation sets it.
        void SetNormalised(DWORD dwIndex, float fValue)
        {
            ASSERT_EQ(S_OK, m_pTrack->ApplyNormalizedValue(Handle(m_pTrack, dwIndex), fValue));
            Panel()->UpdateControls();
        }
        float Normalised(DWORD dwIndex) { return NormalisedOf(m_pTrack, dwIndex); }
        float NormalisedOf(CTrack* pTrack, DWORD dwIndex)
        {
            float f = -1.0f;
            EXPECT_EQ(S_OK, pTrack->GetParamValue(Handle(pTrack, dwIndex), &f));
            return f;
        }
        // The bytes of a pattern file of a new step pattern of the length.
        std::vector<BYTE> PatternFile(short nId, LONG lLength)
        {
            CPattern* pSource = nullptr;
            EXPECT_EQ(S_OK, m_pModel->CreatePattern(nId, FALSE, nullptr, &pSource, PATTERN_STEP));
            EXPECT_EQ(S_OK, pSource->SetDuration(lLength));
            IStream* pStream = nullptr;
            EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
            EXPECT_EQ(S_OK, m_pModel->StreamPattern(pSource, pStream, TRUE));
            STATSTG stat{};
            pStream->Stat(&stat, STATFLAG_NONAME);
            std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
            LARGE_INTEGER zero{};
            pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
            ULONG read = 0;
            pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
            pStream->Release();
            return bytes;
        }
        // The arpeggiator's own value, in its own units.
        static float Plain(CTrack* pTrack, DWORD dwIndex)
        {
            IMediaParams* pParams = nullptr;
            EXPECT_EQ(S_OK, Arp(pTrack)->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
            MP_DATA value = -1;
            pParams->GetParam(dwIndex, &value);
            pParams->Release();
            return value;
        }
        // A release in the control, with the button pressed there first; successive clicks
        // alternate between two points left and right of the centre, more than the double-click
        // distance apart so that none makes a double click, and clear of the control's edge
        // pixels (a step button's first column lies under its drop-down).
        void Click(CNWControl* pControl)
        {
            m_nSide = -m_nSide;
            const CRect rc = pControl->GetRect();
            const int nOffset = std::min(6, rc.Width() / 2 - 2);
            const CPoint pt = rc.CenterPoint() + CPoint(nOffset * m_nSide, 0);
            Mouse(m_pChain, WM_LBUTTONDOWN, pt);
            Mouse(m_pChain, WM_LBUTTONUP, pt);
        }
        void Choose(CNWControl* pControl, UINT nCommand)
        {
            HeadlessQueueMenuChoice(nCommand);
            Click(pControl);
        }
        CString Name(CNWControl* pControl) const { return pControl->GetName(); }
        CString ValueText(CNWControl* pControl)
        {
            CString text;
            Panel()->FormatParamValue(pControl, &text);
            return text;
        }
        CString Tip(CNWControl* pControl)
        {
            WCHAR tip[CDeviceChainControlGroupBase::kToolTipChars] = {};
            Panel()->GetToolTipText(pControl, tip);
            return CString(tip);
        }
        CString LastMessage() const
        {
            const WCHAR* pszText = nullptr;
            const WCHAR* pszCaption = nullptr;
            UINT uType = 0;
            HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
            return CString(pszText != nullptr ? pszText : u"");
        }
        CString Win(const std::string& host) const { return CoreTestPaths::Win(host); }

        // A held chord of three keys on the track's timeline from 0, 8 bars long.
        void PlaceChord(CTrack* pTrack)
        {
            CPattern* pPattern = nullptr;
            ASSERT_EQ(S_OK, m_pModel->CreatePattern(m_nNextPattern++, FALSE, nullptr, &pPattern, PATTERN_MIDI));
            ASSERT_EQ(S_OK, pPattern->SetDuration(7680));
            for (int key : {60, 64, 67})
            {
                CNivoEvent e(NIVO_NOTE);
                e.SetTime(0);
                e.note.bKey = static_cast<BYTE>(key);
                e.note.bVelocity = 90;
                e.note.dwDuration = 7680;
                ASSERT_TRUE(SUCCEEDED(pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
            }
            CPatternInstance instance(pPattern);
            instance.SetEnd(7680);
            instance.SetStart(0);
            CTimeline* pTimeline = pTrack->GetTimeline();
            ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
        }
        // The sounding notes the track's renderer hands its instrument over the first bar.
        std::vector<Note> Play(CTrack* pTrack)
        {
            TrackRenderContext context;
            context.bArrangementPlaying = TRUE;
            std::vector<Note> notes;
            EXPECT_EQ(S_OK, pTrack->OnStart(0, context));
            for (LONG t = 0; t < 3840; t += 480)
            {
                CTrackRenderer* pRenderer = pTrack->GetRenderer();
                EXPECT_EQ(0, pRenderer->RenderWindow(t, t + 480, context)) << t;
                CNivoEventQueue* pQueue = pRenderer->GetOutputQueue();
                for (LONG i = 0; i < pQueue->GetCount(); ++i)
                {
                    NivoEvent e;
                    pQueue->GetAt(i, &e);
                    if (e.lKind == NIVO_NOTE && e.note.bVelocity > 0)
                        notes.push_back(Note{e.lTime, e.note.bKey, e.note.bVelocity, static_cast<LONG>(e.note.dwDuration), e.bChannel});
                }
            }
            pTrack->OnStop(3840);
            return notes;
        }

        CTrack* m_pTrack = nullptr;
        std::string m_folder;
        short m_nNextPattern = 40;
        int m_nSide = 1;
        CNivoHostSite* m_pSite = nullptr;
    };
}

// The panel's eighteen controls, the eleven parameter controls bound to the arpeggiator's block
// in the track's set; 176 pixels expanded, 39 collapsed; narrow panels hide what does not fit.
TEST_F(ArpeggiatorPanelTest, TheControlsAreBoundAndLaidOutByTheWidth)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    ASSERT_EQ(7u, pPanel->GetFixedControls().size());
    ASSERT_EQ(11u, pPanel->GetParamControls().size());
    EXPECT_EQ(Arp(m_pTrack), pPanel->GetArpeggiator());
    EXPECT_EQ(m_pTrack, pPanel->GetTrack());
    const std::pair<CNWControl*, DWORD> bound[] = {
        {pPanel->GetEnableButton(), ARP_ENABLED}, {pPanel->GetChordMixFader(), ARP_CHORD_MIX},
        {pPanel->GetShapeDropDown(), ARP_SHAPE},  {pPanel->GetOctaveDropDown(), ARP_OCTAVES},
        {pPanel->GetRateDropDown(), ARP_RATE},    {pPanel->GetVelocityFader(), ARP_VELOCITY},
        {pPanel->GetGateFader(), ARP_GATE},       {pPanel->GetPitchFader(), ARP_PITCH},
        {pPanel->GetFlamFader(), ARP_FLAM},       {pPanel->GetLatchButton(), ARP_LATCH},
        {pPanel->GetSwingButton(), ARP_SWING}};
    for (const auto& [pControl, dwIndex] : bound)
        EXPECT_EQ(static_cast<int>(Handle(m_pTrack, dwIndex)), pControl->GetUserId()) << dwIndex;
    EXPECT_EQ(CSize(15, 17), pPanel->GetSettingsButton()->GetSize());
    EXPECT_EQ(CSize(15, 17), pPanel->GetEnableButton()->GetSize());
    EXPECT_EQ(CSize(54, 15), pPanel->GetLatchButton()->GetSize());

    EXPECT_EQ(176, pPanel->Layout(CPoint(18, 50), 250));
    EXPECT_EQ(CRect(20, 68, 266, 85), pPanel->GetPresetDropDown()->GetRect());
    EXPECT_EQ(CPoint(20, 87), pPanel->GetRateDropDown()->GetRect().TopLeft());
    EXPECT_EQ(250 - 4 - 13 - 16, pPanel->GetRateDropDown()->GetRect().Width());
    EXPECT_EQ(pPanel->GetRateDropDown()->GetRect().right - 1, pPanel->GetRateDownButton()->GetRect().left);
    EXPECT_EQ(pPanel->GetRateDownButton()->GetRect().right, pPanel->GetRateUpButton()->GetRect().left);
    EXPECT_EQ(CRect(20, 151, 82, 164), pPanel->GetVelocityFader()->GetRect());
    EXPECT_EQ(CRect(83, 151, 145, 164), pPanel->GetGateFader()->GetRect());
    EXPECT_EQ(CRect(20, 184, 82, 201), pPanel->GetChordMixFader()->GetRect());
    EXPECT_EQ(CPoint(83, 184), pPanel->GetChannelDropDown()->GetRect().TopLeft());
    EXPECT_EQ(CRect(20, 205, 145, 222), pPanel->GetShapeDropDown()->GetRect());

    struct Case
    {
        int nWidth;
        BOOL bExpanded;
        int nHeight;
        bool bLatch;
        bool bSteps;
    };
    const Case cases[] = {{250, TRUE, 176, true, true},  {250, FALSE, 39, false, false}, {34, TRUE, 176, true, true},
                          {33, TRUE, 176, true, false},  {5, TRUE, 176, true, false},    {4, TRUE, 176, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.nWidth << (c.bExpanded ? " expanded" : " collapsed"));
        Arp(m_pTrack)->SetPanelExpanded(c.bExpanded);
        EXPECT_EQ(c.nHeight, pPanel->Layout(CPoint(18, 50), c.nWidth));
        EXPECT_EQ(c.bLatch, pPanel->GetLatchButton()->IsVisible() != FALSE);
        EXPECT_EQ(c.bLatch, pPanel->GetSwingButton()->IsVisible() != FALSE);
        EXPECT_EQ(c.bSteps, pPanel->GetRateUpButton()->IsVisible() != FALSE);
        EXPECT_EQ(c.bSteps, pPanel->GetOctaveDownButton()->IsVisible() != FALSE);
        EXPECT_TRUE(pPanel->GetEnableButton()->IsVisible());
        EXPECT_TRUE(pPanel->GetPresetDropDown()->IsVisible());
        EXPECT_EQ(c.bExpanded != FALSE, pPanel->GetVelocityFader()->IsVisible() != FALSE);
        if (c.bExpanded && !c.bSteps)
        {
            EXPECT_EQ(0, pPanel->GetRateDropDown()->GetRect().Width());
        }
    }
}

// The expanded panel as one sees it: the title reads on its bar, the latch and swing buttons
// and the five faders carry their names readably, the drop-downs their texts; the chain view
// is compared with its reference picture.
TEST_F(ArpeggiatorPanelTest, TheLatchSwingAndFadersShowTheirNames)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    m_pChain->LayoutControls();
    m_pChain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    for (CNWControl* pControl : {pPanel->GetLatchButton(), pPanel->GetSwingButton(), pPanel->GetVelocityFader(),
                                 pPanel->GetGateFader(), pPanel->GetPitchFader(), pPanel->GetFlamFader(),
                                 pPanel->GetChordMixFader(), pPanel->GetRateDropDown(), pPanel->GetShapeDropDown()})
    {
        ASSERT_TRUE(pControl->IsVisible()) << TextOf(pControl->GetName());
        CRect rc = pControl->GetRect();
        rc.DeflateRect(2, 2);
        const TextContrast name = MeasureTextContrast(m_pChain->m_hWnd, rc);
        EXPECT_GE(name.dRatio, 4.5) << TextOf(pControl->GetName());
        EXPECT_GT(name.nTextPixels, 10) << TextOf(pControl->GetName());
    }
    // The title, in the panel's body colour on its frame colour (the panel's own pair, lighter
    // than the effect panels' one).
    const CRect panel(*pPanel->GetRectRef());
    const CRect title(pPanel->GetEnableButton()->GetRect().right + 4, panel.top + 2,
                      pPanel->GetSettingsButton()->GetRect().left - 4, panel.top + 16);
    const TextContrast text = MeasureTextContrast(m_pChain->m_hWnd, title);
    EXPECT_GE(text.dRatio, 3.0);
    EXPECT_GT(text.nTextPixels, 20);
    ExpectWindowLikeReference(m_pChain->m_hWnd, "views", "DeviceChainArpeggiator");
}

// Every parameter control, driven through the window, changes its parameter of the track's
// arpeggiator as one undoable step; undo gives the arpeggiator its value back.
TEST_F(ArpeggiatorPanelTest, EachControlEditsItsParameterAsOneUndoableStep)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    SetNormalised(ARP_RATE, 9.0f / 21.0f);     // a triplet eighth
    SetNormalised(ARP_OCTAVES, 3.0f / 7.0f);
    GetCommandHistory()->Clear();
    struct Case
    {
        const char* pszName;
        DWORD dwIndex;
        std::function<void()> gesture;
        float fExpected;   // the normalised value after, or -1: any other value
    };
    auto drag = [&](CNWControl* pFader) {
        const CRect rc = pFader->GetRect();
        Mouse(m_pChain, WM_LBUTTONDOWN, CPoint(rc.left + 3, rc.CenterPoint().y));
        Mouse(m_pChain, WM_MOUSEMOVE, CPoint(rc.right - 3, rc.CenterPoint().y));
        Mouse(m_pChain, WM_LBUTTONUP, CPoint(rc.right - 3, rc.CenterPoint().y));
    };
    const Case cases[] = {
        {"enable", ARP_ENABLED, [&] { Click(pPanel->GetEnableButton()); }, 1.0f - Normalised(ARP_ENABLED)},
        {"latch", ARP_LATCH, [&] { Click(pPanel->GetLatchButton()); }, 1.0f},
        {"swing", ARP_SWING, [&] { Click(pPanel->GetSwingButton()); }, 1.0f},
        {"rate menu", ARP_RATE, [&] { Choose(pPanel->GetRateDropDown(), kCmdQuarter); }, 6.0f / 21.0f},
        {"rate up", ARP_RATE, [&] { Click(pPanel->GetRateUpButton()); }, 10.0f / 21.0f},
        {"rate down", ARP_RATE, [&] { Click(pPanel->GetRateDownButton()); }, 8.0f / 21.0f},
        {"octave menu", ARP_OCTAVES, [&] { Choose(pPanel->GetOctaveDropDown(), 8); }, 1.0f},
        {"octave up", ARP_OCTAVES, [&] { Click(pPanel->GetOctaveUpButton()); }, 4.0f / 7.0f},
        {"octave down", ARP_OCTAVES, [&] { Click(pPanel->GetOctaveDownButton()); }, 2.0f / 7.0f},
        {"shape menu", ARP_SHAPE, [&] { Choose(pPanel->GetShapeDropDown(), 14); }, 1.0f},
        {"velocity", ARP_VELOCITY, [&] { drag(pPanel->GetVelocityFader()); }, -1.0f},
        {"gate", ARP_GATE, [&] { drag(pPanel->GetGateFader()); }, -1.0f},
        {"pitch", ARP_PITCH, [&] { drag(pPanel->GetPitchFader()); }, -1.0f},
        {"flam", ARP_FLAM, [&] { drag(pPanel->GetFlamFader()); }, -1.0f},
        {"chord mix", ARP_CHORD_MIX, [&] { drag(pPanel->GetChordMixFader()); }, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const float fBefore = Plain(m_pTrack, c.dwIndex);
        const float fNormalisedBefore = Normalised(c.dwIndex);
        m_document.SetModifiedFlag(FALSE);
        c.gesture();
        EXPECT_NE(fBefore, Plain(m_pTrack, c.dwIndex)) << "the arpeggiator follows";
        if (c.fExpected >= 0.0f)
            EXPECT_FLOAT_EQ(c.fExpected, Normalised(c.dwIndex));
        else
            EXPECT_NE(fNormalisedBefore, Normalised(c.dwIndex));
        EXPECT_TRUE(m_document.IsModified());
        ASSERT_TRUE(GetCommandHistory()->CanUndo());
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_FALSE(GetCommandHistory()->CanUndo()) << "one step";
        EXPECT_EQ(fBefore, Plain(m_pTrack, c.dwIndex));
        EXPECT_FLOAT_EQ(fNormalisedBefore, Normalised(c.dwIndex));
        GetCommandHistory()->Clear();
        Panel()->UpdateControls();
    }
    // The bypass key switches the arpeggiator as one step too.
    const BOOL bBypassed = pPanel->IsBypassed();
    m_pChain->SelectPanel(pPanel);
    EXPECT_EQ(S_OK, pPanel->ToggleBypass());
    EXPECT_NE(bBypassed, pPanel->IsBypassed());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(bBypassed, pPanel->IsBypassed());
}

// The rate, octave-range, shape and pitch readings and the step buttons' limits.
TEST_F(ArpeggiatorPanelTest, StepReadingsAndValueTexts)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    struct Rate
    {
        int k;
        const char16_t* pszText;
    };
    const Rate rates[] = {{0, u"Measure"},         {1, u"1/2D notes"},   {2, u"1/2 notes"},     {6, u"1/4T notes"},
                          {9, u"1/8T notes"},      {11, u"1/16 notes"},  {19, u"1/128D notes"}, {21, u"1/128T notes"}};
    for (const Rate& r : rates)
    {
        SCOPED_TRACE(r.k);
        SetNormalised(ARP_RATE, static_cast<float>(r.k) / 21.0f);
        EXPECT_EQ(CString(r.pszText), Name(pPanel->GetRateDropDown()));
        EXPECT_EQ(CString(u"Rate: ") + r.pszText, Tip(pPanel->GetRateDropDown()));
        EXPECT_EQ(r.k != 0, pPanel->GetRateDownButton()->IsEnabled() != FALSE);
        EXPECT_EQ(r.k != 21, pPanel->GetRateUpButton()->IsEnabled() != FALSE);
    }
    const std::pair<float, const char16_t*> octaves[] = {{0.0f, u"1 octave"}, {1.0f / 7.0f, u"2 octaves"}, {1.0f, u"8 octaves"}};
    for (const auto& [fValue, pszText] : octaves)
    {
        SetNormalised(ARP_OCTAVES, fValue);
        EXPECT_EQ(CString(pszText), Name(pPanel->GetOctaveDropDown()));
    }
    const std::pair<float, const char16_t*> shapes[] = {{0.0f, u"Rhythms only"}, {1.0f / 13.0f, u"Forward"}, {3.0f / 13.0f, u"Forward Circle 1"},
                                                        {4.0f / 13.0f, u"Reverse Circle 1"}, {12.0f / 13.0f, u"As Played Circle"}, {1.0f, u"Random"}};
    for (const auto& [fValue, pszText] : shapes)
    {
        SetNormalised(ARP_SHAPE, fValue);
        EXPECT_EQ(CString(pszText), Name(pPanel->GetShapeDropDown()));
        EXPECT_EQ(CString(u"Shape: ") + pszText, Tip(pPanel->GetShapeDropDown()));
    }
    const std::pair<float, const char16_t*> pitches[] = {{0.5f, u"0"}, {1.0f, u"+24"}, {0.0f, u"-24"}, {25.0f / 48.0f, u"+1"}};
    for (const auto& [fValue, pszText] : pitches)
    {
        SetNormalised(ARP_PITCH, fValue);
        EXPECT_EQ(CString(pszText), ValueText(pPanel->GetPitchFader()));
    }
    SetNormalised(ARP_VELOCITY, 1.0f);
    EXPECT_EQ(CString(u"127"), ValueText(pPanel->GetVelocityFader()));
    SetNormalised(ARP_GATE, 0.5f);
    EXPECT_EQ(CString(u"100.0%"), ValueText(pPanel->GetGateFader()));
    SetNormalised(ARP_CHORD_MIX, 0.25f);
    EXPECT_EQ(CString(u"25.0%"), ValueText(pPanel->GetChordMixFader()));
    SetNormalised(ARP_LATCH, 1.0f);
    EXPECT_EQ(CString(u"Latch On"), Tip(pPanel->GetLatchButton()));
    SetNormalised(ARP_SWING, 0.0f);
    EXPECT_EQ(CString(u"Swing Off"), Tip(pPanel->GetSwingButton()));
}

// A value between two steps (a remote controller's 0..127, say) reads as its nearest step, and
// the step buttons move from the step the panel shows: never a dead press, never a skipped step.
TEST_F(ArpeggiatorPanelTest, StepButtonsMoveFromTheStepTheLabelShows)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    struct Stepped
    {
        DWORD dwIndex;
        int nSteps;
        CNWControl* pDown;
        CNWControl* pUp;
    };
    const Stepped stepped[] = {{ARP_RATE, 21, pPanel->GetRateDownButton(), pPanel->GetRateUpButton()},
                               {ARP_OCTAVES, 7, pPanel->GetOctaveDownButton(), pPanel->GetOctaveUpButton()}};
    for (const Stepped& s : stepped)
        for (int cc = 0; cc <= 127; ++cc)
        {
            SCOPED_TRACE(::testing::Message() << s.dwIndex << " cc " << cc);
            const float fValue = static_cast<float>(cc) / 127.0f;
            const int nShown = static_cast<int>(fValue * s.nSteps + 0.5f);
            SetNormalised(s.dwIndex, fValue);
            pPanel->OnControlClicked(s.pUp, 0);
            EXPECT_EQ(std::min(nShown + 1, s.nSteps), CDeviceChainArpeggiatorView::StepOf(Normalised(s.dwIndex), s.nSteps));
            SetNormalised(s.dwIndex, fValue);
            pPanel->OnControlClicked(s.pDown, 0);
            EXPECT_EQ(std::max(nShown - 1, 0), CDeviceChainArpeggiatorView::StepOf(Normalised(s.dwIndex), s.nSteps));
        }
}

// The rate menu keeps the note value's kind when a note value is chosen and switches kinds with
// Dotted and Triplet; both mean nothing for a measure.
TEST_F(ArpeggiatorPanelTest, TheRateMenuChoosesNoteValuesAndKinds)
{
    struct Case
    {
        int k;
        UINT nCommand;
        int nExpected;
    };
    const Case cases[] = {{9, kCmdQuarter, 6},   {6, kCmdTriplet, 5}, {0, kCmdSixteenth, 11}, {1, kCmdDotted, 2},
                          {11, kCmdDotted, 10},  {9, kCmdDotted, 7},  {11, kCmdTriplet, 12},  {4, kCmdTriplet, 6},
                          {21, kCmdMeasure, 0},  {0, kCmdDotted, 0},  {0, kCmdTriplet, 0},    {1, 32918, 19}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.k << " command " << c.nCommand);
        SetNormalised(ARP_RATE, static_cast<float>(c.k) / 21.0f);
        Choose(Panel()->GetRateDropDown(), c.nCommand);
        EXPECT_EQ(c.nExpected, CDeviceChainArpeggiatorView::StepOf(Normalised(ARP_RATE), 21));
        GetCommandHistory()->Clear();
    }
    // A right-button release on the drop-down asks for the remote-control menu instead: the
    // queued rate choice is taken by that menu and the rate stays.
    SetNormalised(ARP_RATE, 11.0f / 21.0f);
    HeadlessQueueMenuChoice(kCmdMeasure);
    const CPoint pt = Panel()->GetRateDropDown()->GetRect().CenterPoint();
    Mouse(m_pChain, WM_RBUTTONDOWN, pt);
    Mouse(m_pChain, WM_RBUTTONUP, pt);
    EXPECT_EQ(11, CDeviceChainArpeggiatorView::StepOf(Normalised(ARP_RATE), 21));
}

// The channel drop-down: its menu switches channels and all channels; the text and tooltip name
// one channel, several or all; the filter is saved with the project (the document is modified).
TEST_F(ArpeggiatorPanelTest, TheChannelMenuSetsTheArpeggiatorsFilter)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    CArpeggiator* pArp = Arp(m_pTrack);
    CNWControl* pChannel = pPanel->GetChannelDropDown();
    pPanel->UpdateControls();
    EXPECT_EQ(CString(u"Ch: 1"), Name(pChannel));

    m_document.SetModifiedFlag(FALSE);
    Choose(pChannel, 10);
    Choose(pChannel, 1);   // channel 1 off: channel 10 alone is left
    EXPECT_TRUE(pArp->IsChannelOn(9));
    EXPECT_FALSE(pArp->IsChannelOn(0));
    EXPECT_EQ(CString(u"Ch: 10"), Name(pChannel));
    EXPECT_TRUE(m_document.IsModified());
    Choose(pChannel, 10);  // the last channel stays on
    EXPECT_TRUE(pArp->IsChannelOn(9));

    Choose(pChannel, 1);
    Choose(pChannel, 2);
    Choose(pChannel, 10);
    EXPECT_EQ(CString(u"Multiple"), Name(pChannel));
    EXPECT_EQ(CString(u"Process MIDI Channel(s):\n1, 2"), Tip(pChannel));

    Choose(pChannel, CDeviceChainArpeggiatorView::kCmdAllChannels);
    EXPECT_TRUE(pArp->IsAllChannels());
    EXPECT_EQ(CString(u"All"), Name(pChannel));
    EXPECT_EQ(CString(u"Process All Midi Channels"), Tip(pChannel));
    Choose(pChannel, 5);   // greyed while all are processed
    EXPECT_FALSE(pArp->IsChannelOn(4));
}

// A preset saved from the panel is the arpeggiator's image on disk; opened on another track, its
// arpeggiator plays what the first one plays: the notes at the instrument change.
TEST_F(ArpeggiatorPanelTest, ASavedPresetLoadedOnAnotherTrackChangesTheNotesItsInstrumentGets)
{
    CDeviceChainArpeggiatorView* pPanel = Panel();
    // Switched on, every held key at each step (Rhythms only), on quarters, written on channel 4
    // too.
    if (pPanel->IsBypassed())
        Click(pPanel->GetEnableButton());
    Choose(pPanel->GetShapeDropDown(), 1);
    SetNormalised(ARP_RATE, 11.0f / 21.0f);
    Choose(pPanel->GetRateDropDown(), kCmdQuarter);
    ASSERT_EQ(5, CDeviceChainArpeggiatorView::StepOf(Normalised(ARP_RATE), 21));
    Arp(m_pTrack)->SetChannelOn(3, TRUE);

    // Saved through the preset menu: the name proposed is "Empty.ARP" in the preset folder. The
    // file holds the arpeggiator as it was; the file's title then names its pattern.
    const std::vector<BYTE> image = arptest::Save(Arp(m_pTrack));
    const std::string path = m_folder + "/Quarters.ARP";
    HeadlessQueueMenuChoice(CDeviceChainArpeggiatorView::kCmdSavePreset);
    HeadlessQueueFileDialogAnswer(Win(m_folder + "/Quarters"));
    m_document.SetModifiedFlag(FALSE);
    Click(pPanel->GetPresetDropDown());
    const OPENFILENAMEW* pDialog = HeadlessLastFileDialog();
    ASSERT_NE(nullptr, pDialog);
    EXPECT_NE(-1, CString(pDialog->lpstrFile).Find(u"Empty.ARP"));
    EXPECT_EQ(CString(u"Arpeggiator Files (*.arp)"), CString(pDialog->lpstrFilter));
    ASSERT_TRUE(std::filesystem::exists(path));
    // The save's update of the views has rebuilt the panels: the new panel shows the name.
    ASSERT_NE(nullptr, Panel());
    EXPECT_EQ(CString(u"Quarters"), Name(Panel()->GetPresetDropDown()));
    EXPECT_EQ(CString(u"Preset: Quarters"), Tip(Panel()->GetPresetDropDown()));
    EXPECT_TRUE(m_document.IsModified());

    // The bytes: one chunk of class 0x6023 version 3 holding versions 0 to 3, as the
    // arpeggiator's own writer gives them.
    const std::vector<BYTE> bytes = ReadFile(path);
    EXPECT_EQ(image, bytes);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.size(), At<ULONGLONG>(bytes, 0));
    EXPECT_EQ(0x60230003u, At<DWORD>(bytes, 8));
    size_t at = 12;
    for (DWORD v = 0; v <= 3; ++v)
    {
        SCOPED_TRACE(v);
        ASSERT_LE(at + 12, bytes.size());
        EXPECT_EQ(0x60230000u | v, At<DWORD>(bytes, at + 8));
        if (v == 0)
        {
            const size_t n = At<LONG>(bytes, at + 12);
            EXPECT_EQ(11, At<LONG>(bytes, at + 12 + 4 + 4 * n + 4 + 1 + 4 + 4 + 4));
        }
        if (v == 3)
        {
            EXPECT_EQ(16, At<LONG>(bytes, at + 12 + 8));
        }
        at += static_cast<size_t>(At<ULONGLONG>(bytes, at));
    }
    EXPECT_EQ(bytes.size(), at);

    // Another track, a fresh arpeggiator: the chord passes as it is until the preset is loaded
    // from the menu's folder list; then it sounds as the first track's.
    CTrack* pOther = AddSynthTrack();
    PlaceChord(pOther);
    PlaceChord(m_pTrack);
    const std::vector<Note> first = Play(m_pTrack);
    const std::vector<Note> before = Play(pOther);
    EXPECT_EQ((std::vector<Note>{{0, 60, 90, 7680}, {0, 64, 90, 7680}, {0, 67, 90, 7680}}), before);
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(pOther->GetId(), FALSE, nullptr));
    Rebuild();
    ASSERT_EQ(Arp(pOther), Panel()->GetArpeggiator());
    const LONG lExpanded = Arp(pOther)->GetPanelExpanded();
    HeadlessQueueMenuChoice(CDeviceChainArpeggiatorView::kFirstPresetFileId);
    Click(Panel()->GetPresetDropDown());
    EXPECT_EQ(CString(u"Quarters"), Name(Panel()->GetPresetDropDown()));
    EXPECT_EQ(lExpanded, Arp(pOther)->GetPanelExpanded()) << "the folder menu keeps the panel as it was";
    EXPECT_TRUE(Arp(pOther)->IsChannelOn(3));
    EXPECT_EQ(5, CDeviceChainArpeggiatorView::StepOf(NormalisedOf(pOther, ARP_RATE), 21)) << "the set follows";
    const std::vector<Note> after = Play(pOther);
    EXPECT_NE(before, after);
    EXPECT_EQ(first, after);
    // Quarters over the bar: the chord at each step, each note on channels 1 and 4.
    std::vector<Note> quarters;
    for (LONG t = 0; t < 3840; t += 960)
        for (int key : {60, 64, 67})
            for (int channel : {0, 3})
                quarters.push_back(Note{t, key, 100, 960, channel});
    EXPECT_EQ(quarters, after);
}

// A file that is damaged, cut short, of another kind, of a newer version or with more than 16
// channels is refused with a message that names it: the arpeggiator, the preset's name and the document's
// modified flag stay as they were.
TEST_F(ArpeggiatorPanelTest, DamagedPresetFilesAreRefusedAndChangeNothing)
{
    CArpeggiator* pArp = Arp(m_pTrack);
    SetNormalised(ARP_RATE, 3.0f / 21.0f);
    const std::vector<BYTE> good = arptest::Save(pArp);
    // A valid image of other values, to damage.
    SetNormalised(ARP_RATE, 15.0f / 21.0f);
    SetNormalised(ARP_SHAPE, 1.0f);
    pArp->SetChannelOn(7, TRUE);
    const std::vector<BYTE> other = arptest::Save(pArp);
    ASSERT_EQ(S_OK, CDeviceChainArpeggiatorView::LoadPresetImage(pArp, good));
    const std::vector<BYTE> kept = arptest::Save(pArp);
    Panel()->UpdateControls();
    const CString keptName = Name(Panel()->GetPresetDropDown());

    auto patched = [&](size_t offset, DWORD value) {
        std::vector<BYTE> b(other);
        std::memcpy(b.data() + offset, &value, sizeof(value));
        return b;
    };
    // The version-3 sub-chunk is the last; its channel count sits 8 bytes into its data.
    size_t v3 = 12;
    for (int v = 0; v < 3; ++v)
        v3 += static_cast<size_t>(At<ULONGLONG>(other, v3));
    const size_t v1 = 12 + static_cast<size_t>(At<ULONGLONG>(other, 12));
    std::vector<BYTE> seventeen(other);
    {
        const LONG count = 17;
        std::memcpy(seventeen.data() + v3 + 12 + 8, &count, sizeof(count));
        seventeen.insert(seventeen.end(), {1, 1});
        const ULONGLONG total = seventeen.size();
        const ULONGLONG sub = total - v3;
        std::memcpy(seventeen.data(), &total, sizeof(total));
        std::memcpy(seventeen.data() + v3, &sub, sizeof(sub));
    }
    std::vector<BYTE> trailing(other);
    trailing.push_back(0);
    struct Case
    {
        const char* pszName;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<BYTE>(other.begin(), other.begin() + 12)},
        {"cut in version 0", std::vector<BYTE>(other.begin(), other.begin() + 40)},
        {"cut in the pattern", std::vector<BYTE>(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(v3 - 20))},
        {"cut by one byte", std::vector<BYTE>(other.begin(), other.end() - 1)},
        {"a byte too many", trailing},
        {"another class", patched(8, 0x60240003)},
        {"a newer version", patched(8, 0x60230004)},
        {"a newer sub-chunk", patched(v3 + 8, 0x60230004)},
        {"a sub-chunk of another class", patched(12 + 8, 0x60220000)},
        {"a sub-chunk longer than the file", patched(12, 0x7FFFFFFF)},
        {"seventeen channels", seventeen},
        {"a damaged pattern inside", patched(v1 + 12 + 8, 0x12340000)},
        {"a pattern file", PatternFile(91, 1920)},
    };
    int nCase = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const std::string path = m_folder + "/Damaged" + std::to_string(nCase++) + ".ARP";
        WriteFile(path, c.bytes);
        m_document.SetModifiedFlag(FALSE);
        EXPECT_EQ(E_FAIL, Panel()->LoadPresetFile(Win(path), u"Damaged"));
        EXPECT_EQ(CString(u"There was an error opening the file \"") + Win(path).Mid(Win(m_folder).GetLength() + 1) + u"\".",
                  LastMessage());
        EXPECT_EQ(kept, arptest::Save(pArp));
        EXPECT_FALSE(m_document.IsModified());
        // Through the open dialog and the preset menu, the drop-down keeps its name.
        HeadlessQueueMenuChoice(CDeviceChainArpeggiatorView::kCmdOpenPreset);
        HeadlessQueueFileDialogAnswer(Win(path));
        Click(Panel()->GetPresetDropDown());
        EXPECT_EQ(kept, arptest::Save(pArp));
        EXPECT_EQ(keptName, Name(Panel()->GetPresetDropDown()));
        EXPECT_FALSE(m_document.IsModified());
    }
    // The undamaged file of the other values loads, and its name shows.
    const std::string path = m_folder + "/Other.arp";
    WriteFile(path, other);
    HeadlessQueueMenuChoice(CDeviceChainArpeggiatorView::kCmdOpenPreset);
    HeadlessQueueFileDialogAnswer(Win(path));
    Click(Panel()->GetPresetDropDown());
    EXPECT_TRUE(pArp->IsChannelOn(7));
    EXPECT_EQ(15, CDeviceChainArpeggiatorView::StepOf(Normalised(ARP_RATE), 21));
    EXPECT_EQ(CString(u"Other"), Name(Panel()->GetPresetDropDown()));
    EXPECT_TRUE(m_document.IsModified());
}

// A ".ptn" file gives the arpeggiator its step pattern, named after the file; a ".ptn" that is
// no pattern is refused with a message that names it and the arpeggiator keeps its own.
TEST_F(ArpeggiatorPanelTest, APatternFileBecomesTheStepPattern)
{
    const std::vector<BYTE> bytes = PatternFile(90, 1920);
    const std::string path = m_folder + "/Steps.ptn";
    WriteFile(path, bytes);
    WriteFile(m_folder + "/Broken.PTN", std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
    CString name;
    HeadlessQueueFileDialogAnswer(Win(path));
    ASSERT_EQ(S_OK, Panel()->OpenPresetFile(&name));
    EXPECT_EQ(CString(u"Steps"), name);
    CPattern* pHeld = nullptr;
    ASSERT_EQ(S_OK, Arp(m_pTrack)->GetPattern(&pHeld));
    EXPECT_EQ(CString(u"Steps"), pHeld->GetName());
    EXPECT_EQ(1920, pHeld->GetDuration());

    const std::vector<BYTE> kept = arptest::Save(Arp(m_pTrack));
    HeadlessQueueFileDialogAnswer(Win(m_folder + "/Broken.PTN"));
    EXPECT_EQ(E_FAIL, Panel()->OpenPresetFile(&name));
    EXPECT_EQ(CString(u"There was an error opening the file \"Broken.PTN\"."), LastMessage());
    EXPECT_EQ(kept, arptest::Save(Arp(m_pTrack)));
    ASSERT_EQ(S_OK, Arp(m_pTrack)->GetPattern(&pHeld));
    EXPECT_EQ(CString(u"Steps"), pHeld->GetName());

    HeadlessQueueFileDialogCancel();
    EXPECT_EQ(CDeviceChainArpeggiatorView::kNothingDone, Panel()->OpenPresetFile(&name));
}

// Saving: a name without extension gets ".ARP", one ending in ".arp" keeps its own; a path too
// long with it is cut in its file name (never in its folders) with message 107; a file that cannot be
// created is told with its cause and leaves the preset's name; a new file is listed in "Load Preset:".
TEST_F(ArpeggiatorPanelTest, SavedPresetsAreNamedCutAndListed)
{
    CString name;
    HeadlessQueueFileDialogAnswer(Win(m_folder + "/Lower.arp"));
    ASSERT_EQ(S_OK, Panel()->SavePresetFile(&name));
    EXPECT_EQ(CString(u"Lower"), name);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/Lower.arp"));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Lower.arp.ARP"));

    // Listed the next time the menu is built (the menu's save resets the folder list).
    GetArpPresetDirMenu()->Reset();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    HeadlessQueueMenuChoice(0);
    Panel()->ShowPresetFileMenu(Panel()->GetPresetDropDown(), &menu);
    ASSERT_EQ(4, menu.GetMenuItemCount());
    CString label;
    menu.GetMenuString(3, label, MF_BYPOSITION);
    EXPECT_EQ(CString(u"Load Preset:"), label);
    ASSERT_NE(nullptr, menu.GetSubMenu(3));
    EXPECT_EQ(1, menu.GetSubMenu(3)->GetMenuItemCount());
    menu.DestroyMenu();

    // The longest path the dialog gives (259 characters and the terminator in its buffer of
    // 260), typed without extension: with ".ARP" it is too long, and the file name is cut so
    // that the path is 254 characters and ".ARP".
    const CString folder = Win(m_folder);
    const CString longPath = folder + u"\\" + CString(u'n', 259 - (folder.GetLength() + 1));
    ASSERT_EQ(259, longPath.GetLength());
    HeadlessQueueFileDialogAnswer(longPath);
    ASSERT_EQ(S_OK, Panel()->SavePresetFile(&name));
    const CString cut = longPath.Left(254) + u".ARP";
    EXPECT_EQ(CString(u"The name provided is too long. It has been truncated to fit:\n '") + cut + u"'", LastMessage());
    EXPECT_EQ(PathGetFileTitle(cut), name);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/" + std::string(static_cast<size_t>(254 - folder.GetLength() - 1), 'n') + ".ARP"));

    // Folder (with its separator) and name lengths: whether the path fits, and its length.
    struct Cut
    {
        int nFolder;
        int nName;
        bool bFits;
        int nLength;
    };
    const Cut cuts[] = {{40, 200, true, 244}, {40, 213, true, 257}, {40, 214, true, 258}, {253, 10, true, 258}, {254, 10, false, 268}};
    for (const Cut& c : cuts)
    {
        SCOPED_TRACE(::testing::Message() << c.nFolder << " + " << c.nName);
        CString path = CString(u'f', c.nFolder - 1) + u"\\" + CString(u'n', c.nName) + u".ARP";
        const CString head = path.Left(c.nFolder);
        EXPECT_EQ(c.bFits, CDeviceChainArpeggiatorView::CutLongPresetPath(&path) != FALSE);
        EXPECT_EQ(c.nLength, path.GetLength());
        EXPECT_EQ(head, path.Left(c.nFolder)) << "the folders stay whole";
        EXPECT_EQ(CString(u".ARP"), path.Right(4));
    }

    // A folder that does not exist: nothing is created and the name stays.
    CPattern* pHeld = nullptr;
    ASSERT_EQ(S_OK, Arp(m_pTrack)->GetPattern(&pHeld));
    const CString held = pHeld->GetName();
    HeadlessQueueFileDialogAnswer(Win(m_folder + "/no-such-folder/Preset"));
    EXPECT_EQ(E_UNEXPECTED, Panel()->SavePresetFile(&name));
    EXPECT_EQ(CString(u"The file '") + Win(m_folder + "/no-such-folder/Preset.ARP") + u"' could not be saved. The folder could not be found.",
              LastMessage());
    EXPECT_EQ(held, pHeld->GetName());
    HeadlessQueueFileDialogCancel();
    EXPECT_EQ(CDeviceChainArpeggiatorView::kNothingDone, Panel()->SavePresetFile(&name));
}

// A preset save the disk refuses (a folder that may not be written, a disk without room) tells the
// file and the cause, keeps the preset saved there before as it was, with nothing beside it, and
// the preset's name.
TEST_F(ArpeggiatorPanelTest, APresetSaveTheDiskRefusesSaysWhyAndKeepsTheOldFile)
{
    CPattern* pHeld = nullptr;
    ASSERT_EQ(S_OK, Arp(m_pTrack)->GetPattern(&pHeld));
    const CString held = pHeld->GetName();
    const struct
    {
        const char* what;
        bool bReadOnly;
        HRESULT hr;
        const char16_t* cause;  // null: the full disk's message
    } cases[] = {
        {"read-only folder", true, E_UNEXPECTED, u"Access was denied."},
        {"full disk", false, E_FAIL, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = CoreTestPaths::FreshFolder("arp-refused");
        const std::string path = folder + "/Kept.arp";
        const std::vector<BYTE> old = {'o', 'l', 'd'};
        std::vector<std::string> left;
        HRESULT hr = S_OK;
        const auto save = [&] {
            if (!c.bReadOnly)
            {
                // The old file (a page) and a filler that leaves no room.
                WriteFile(path, old);
                WriteFile(folder + "/filler", std::vector<BYTE>(4096, 'x'));
            }
            CString name;
            HeadlessQueueFileDialogAnswer(Win(path));
            hr = Panel()->SavePresetFile(&name);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(old, ReadFile(path));
        };
        if (c.bReadOnly)
            WriteFile(path, old);
        const bool bMounted = c.bReadOnly ? FullDisk::WithReadOnlyFolder(folder, save)
                                          : FullDisk::WithSmallDiskAt(folder, 2 * 4096, save);
        if (!bMounted)
            GTEST_SKIP() << "this process may not mount";
        EXPECT_EQ(c.hr, hr);
        EXPECT_EQ(c.cause ? CString(u"The file '") + Win(path) + u"' could not be saved. " + c.cause
                          : CString(u"The file could not be saved. There may not be enough space on the drive."),
                  LastMessage());
        EXPECT_EQ((c.bReadOnly ? std::vector<std::string>{"Kept.arp"} : std::vector<std::string>{"Kept.arp", "filler"}), left);
        EXPECT_EQ(held, pHeld->GetName());
    }
}

// The "Load Preset:" list is the preset folder as it is when the menu opens: presets written,
// renamed or removed by other means since the last opening show so, and a preset folder set in
// the settings since is listed in place of the old one, its presets loading from there.
TEST_F(ArpeggiatorPanelTest, TheLoadPresetListIsThePresetFolderAsItIsAtEachOpening)
{
    // The items of "Load Preset:" by their text, those of a submenu as "<submenu>/<item>", sorted.
    auto listed = [&] {
        CMenu menu;
        EXPECT_TRUE(menu.CreatePopupMenu());
        HeadlessQueueMenuChoice(0);
        Panel()->ShowPresetFileMenu(Panel()->GetPresetDropDown(), &menu);
        std::vector<CString> items;
        CMenu* pLoad = menu.GetMenuItemCount() == 4 ? menu.GetSubMenu(3) : nullptr;
        EXPECT_NE(nullptr, pLoad) << "no \"Load Preset:\"";
        std::function<void(CMenu*, const CString&)> walk = [&](CMenu* pList, const CString& prefix) {
            for (int i = 0; i < pList->GetMenuItemCount(); ++i)
            {
                CString text;
                pList->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
                if (CMenu* pSub = pList->GetSubMenu(i))
                    walk(pSub, prefix + text + u"/");
                else
                    items.push_back(prefix + text);
            }
        };
        if (pLoad != nullptr)
            walk(pLoad, CString());
        menu.DestroyMenu();
        std::sort(items.begin(), items.end());
        return items;
    };
    using Names = std::vector<CString>;

    // The menu made once over the empty folder; then files come, move and go behind its back.
    EXPECT_EQ(Names{}, listed());
    const std::vector<BYTE> image = arptest::Save(Arp(m_pTrack));
    WriteFile(m_folder + "/Alpha.ARP", image);
    std::filesystem::create_directories(m_folder + "/Kept");
    WriteFile(m_folder + "/Kept/Beta.arp", image);
    WriteFile(m_folder + "/Notes.txt", image);
    EXPECT_EQ((Names{u"Alpha", u"Kept/Beta"}), listed());
    std::filesystem::rename(m_folder + "/Alpha.ARP", m_folder + "/Gamma.ARP");
    std::filesystem::remove(m_folder + "/Kept/Beta.arp");
    EXPECT_EQ((Names{u"Gamma"}), listed()) << "an emptied subfolder is not shown";

    // Another preset folder, holding a preset of another rate: listed alone, and chosen from the
    // menu it loads from there.
    SetNormalised(ARP_RATE, 3.0f / 21.0f);
    const std::vector<BYTE> slow = arptest::Save(Arp(m_pTrack));
    SetNormalised(ARP_RATE, 11.0f / 21.0f);
    const std::string other = CoreTestPaths::FreshFolder("arp-presets-other");
    WriteFile(other + "/Delta.ARP", slow);
    GetAppConfig()->SetArpeggiatorPresetFolder(Win(other));
    EXPECT_EQ((Names{u"Delta"}), listed());
    HeadlessQueueMenuChoice(CDeviceChainArpeggiatorView::kFirstPresetFileId);
    Click(Panel()->GetPresetDropDown());
    EXPECT_EQ(CString(u"Delta"), Name(Panel()->GetPresetDropDown()));
    EXPECT_EQ(3, CDeviceChainArpeggiatorView::StepOf(Normalised(ARP_RATE), 21));

    // The preset folder removed behind the menu's back is made again, and lists nothing.
    std::filesystem::remove_all(other);
    EXPECT_EQ(Names{}, listed());
    EXPECT_TRUE(std::filesystem::is_directory(other));
}
