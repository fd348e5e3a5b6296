// Groove quantize: the snap walk's cases as a table (the window, the outside-window choices,
// strengths, durations and velocity offsets, only notes), the anchor kept over two patterns of
// a run, a time before the anchor snapping within its own cycle at a cost that does not grow
// with the distance, and the grooves that cannot be snapped to refused with nothing changed.

#include "EditFixture.h"

#include "CGrooveTemplate.h"
#include "CProcessGrooveQuantize.h"
#include "IPatternEditorView.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <initializer_list>
#include <memory>

namespace
{
    struct GrooveDeleter
    {
        void operator()(CGrooveTemplate* p) const { GrvFreeTemplate(p); }
    };
    using Groove = std::unique_ptr<CGrooveTemplate, GrooveDeleter>;

    struct Entry
    {
        LONG gap;
        LONG duration = 0;
        BYTE velocity = 0;
    };

    // A groove at 960 ticks per quarter of the entries given.
    Groove MakeGroove(LONG nLengthBeats, LONG nBeatValue, std::initializer_list<Entry> entries, LONG nFlags = 0x4111)
    {
        Groove g(GrvNewTemplate(960, nLengthBeats, nBeatValue, static_cast<LONG>(entries.size()), u"Test", nullptr));
        LONG i = 0;
        for (const Entry& e : entries)
        {
            g->Points[i].Gap = e.gap;
            g->Points[i].Duration = e.duration;
            g->Points[i].Velocity = e.velocity;
            ++i;
        }
        g->Flags = nFlags;
        return g;
    }

    Groove Sixteenths()
    {
        Groove g = MakeGroove(4, 4, {{0}});
        GrvAllocPoints(g.get(), 17);
        for (LONG i = 1; i < 17; ++i)
            g->Points[i].Gap = 240;
        return g;
    }

    // The dialog's answer for the next run.
    struct Answer
    {
        int nAnswer = IDOK;
        GrooveQuantizeParams params;
        int nShown = 0;
    };
    Answer g_answer;

    const ProcessCommandDialogs kQuantizeDialogs = {nullptr, nullptr, nullptr, nullptr, [](GrooveQuantizeParams* pParams) {
                                                        ++g_answer.nShown;
                                                        *pParams = g_answer.params;
                                                        return g_answer.nAnswer;
                                                    }};

    struct CQuantizeEditorView : IPatternEditorView
    {
        CPattern* pPattern = nullptr;
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = pPattern;
            return S_OK;
        }
    };

    struct Ev
    {
        LONG time;
        LONG duration;   // -1: a controller
        BYTE velocity = 100;
    };

    class GrooveQuantizeTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            g_answer = Answer();
            SetProcessCommandDialogs(&kQuantizeDialogs);
        }
        void TearDown() override
        {
            SetProcessCommandDialogs(nullptr);
            EditFixture::TearDown();
        }

        CPattern* Edited(const std::vector<Ev>& events)
        {
            CPattern* pPattern = AddPattern(static_cast<short>(m_pDoc->GetPatternCount()), 7680);
            for (const Ev& ev : events)
            {
                CNivoEvent e = ev.duration < 0 ? Controller(ev.time, 7, 1)
                                               : Note(ev.time, static_cast<DWORD>(ev.duration), 60, ev.velocity);
                e.SetSelected(TRUE);
                EXPECT_EQ(S_OK, pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
            }
            m_editor.pPattern = pPattern;
            return pPattern;
        }

        static std::vector<Ev> Events(CPattern* pPattern)
        {
            std::vector<Ev> v;
            for (const CNivoEvent& e : *pPattern)
                v.push_back(e.IsNote() ? Ev{e.GetTime(), static_cast<LONG>(e.note.dwDuration), e.note.bVelocity}
                                       : Ev{e.GetTime(), -1, 100});
            return v;
        }

        CQuantizeEditorView m_editor;
    };

    bool operator==(const Ev& a, const Ev& b)
    {
        return a.time == b.time && a.duration == b.duration && a.velocity == b.velocity;
    }
    std::ostream& operator<<(std::ostream& os, const Ev& e)
    {
        return os << "{" << e.time << ", " << e.duration << ", " << int(e.velocity) << "}";
    }

    GrooveQuantizeParams Params(const CGrooveTemplate* pGroove, LONG nResolution, LONG nSensitivity, LONG nOutside,
                                LONG nTime = 100, LONG nDuration = 0, LONG nVelocity = 0, BOOL bOnlyNotes = FALSE)
    {
        GrooveQuantizeParams p;
        p.pGroove = pGroove;
        p.nResolution = nResolution;
        p.nSensitivity = nSensitivity;
        p.nOutsideWindow = nOutside;
        p.nTimeStrength = nTime;
        p.nDurationStrength = nDuration;
        p.nVelocityStrength = nVelocity;
        p.bOnlyNotes = bOnlyNotes;
        return p;
    }
}

// Each case runs through the command on the pattern editor's selection; Undo restores the
// events and Redo repeats the change.
TEST_F(GrooveQuantizeTest, EventsMoveTowardsTheGrooveByTheTable)
{
    const Groove sixteenths = Sixteenths();
    const Groove quarters = MakeGroove(4, 4, {{0}, {960}, {960}, {960}, {960}});
    const Groove offsets = MakeGroove(1, 4, {{0}, {480, 0, 246}, {480, 0, 246}}, 0x4111 | 0x0800);
    const Groove durations = MakeGroove(1, 4, {{0, 200}, {480, 100}, {480}}, 0x4111);
    struct Case
    {
        const char* what;
        GrooveQuantizeParams params;
        std::vector<Ev> in;
        std::vector<Ev> out;
    };
    const Case cases[] = {
        {"straight sixteenths: 100 to 0, 130 to 240, half-way to the later point",
         Params(sixteenths.get(), 240, 100, 0), {{100, -1}, {120, -1}, {130, -1}}, {{0, -1}, {240, -1}, {240, -1}}},
        {"a window of 60: 70 ticks away stays under Do Not Change", Params(sixteenths.get(), 240, 50, 0),
         {{50, -1}, {310, -1}}, {{0, -1}, {310, -1}}},
        {"... and moves fully under Move to Nearest", Params(sixteenths.get(), 240, 50, 2), {{50, -1}, {310, -1}},
         {{0, -1}, {240, -1}}},
        {"Quantize to Resolution with resolution 0 does not change", Params(sixteenths.get(), 0, 100, 1),
         {{70, -1}}, {{70, -1}}},
        {"... nor with a negative one", Params(sixteenths.get(), -240, 100, 1), {{70, -1}}, {{70, -1}}},
        {"Quantize to Resolution outside the window: the start to the grid, duration and velocity stay",
         Params(quarters.get(), 240, 50, 1, 100, 100, 100), {{250, 100, 100}}, {{240, 100, 100}}},
        {"... by the time strength", Params(quarters.get(), 240, 50, 1, 50, 100, 100), {{250, 100, 100}},
         {{245, 100, 100}}},
        {"all strengths 0: nothing moves", Params(sixteenths.get(), 240, 100, 2, 0, 0, 0),
         {{100, 300, 90}, {130, -1}}, {{100, 300, 90}, {130, -1}}},
        {"velocity offset 246 lowers 100 to 90", Params(offsets.get(), 240, 100, 0, 100, 0, 100),
         {{10, 300, 100}}, {{0, 300, 90}}},
        {"velocity 0 and a point without velocity: unchanged", Params(sixteenths.get(), 240, 100, 0, 100, 0, 100),
         {{10, 300, 0}}, {{0, 300, 0}}},
        {"the groove's duration, fully and half-way", Params(durations.get(), 240, 100, 0, 100, 100, 0),
         {{10, 300, 100}}, {{0, 200, 100}}},
        {"... half-way", Params(durations.get(), 240, 100, 0, 100, 50, 0), {{10, 300, 100}}, {{0, 250, 100}}},
        {"Only Note Events: the controller stays", Params(sixteenths.get(), 240, 100, 0, 100, 0, 0, TRUE),
         {{100, -1}, {100, 50, 100}}, {{100, -1}, {0, 50, 100}}},
        {"every event by default", Params(sixteenths.get(), 240, 100, 0, 100, 0, 0, FALSE),
         {{100, -1}, {100, 50, 100}}, {{0, -1}, {0, 50, 100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPattern* pPattern = Edited(c.in);
        const std::vector<Ev> before = Events(pPattern);
        g_answer.params = c.params;
        CProcessGrooveQuantize command(m_pDoc);
        ASSERT_EQ(S_OK, command.RunOnEditorPattern(&m_editor));
        EXPECT_EQ(CString(u"Groove Quantize"), LastLabel());
        std::vector<Ev> after = Events(pPattern);
        std::vector<Ev> expected = c.out;
        std::sort(after.begin(), after.end(), [](const Ev& a, const Ev& b) { return a.time < b.time || (a.time == b.time && a.duration < b.duration); });
        std::sort(expected.begin(), expected.end(), [](const Ev& a, const Ev& b) { return a.time < b.time || (a.time == b.time && a.duration < b.duration); });
        EXPECT_EQ(expected, after);
        ASSERT_EQ(S_OK, Undo());
        EXPECT_EQ(before, Events(pPattern));
        ASSERT_EQ(S_OK, Redo());
        std::vector<Ev> redone = Events(pPattern);
        std::sort(redone.begin(), redone.end(), [](const Ev& a, const Ev& b) { return a.time < b.time || (a.time == b.time && a.duration < b.duration); });
        EXPECT_EQ(expected, redone);
    }
}

// The first snapped event fixes the anchor for every pattern of the run: a 3-beat groove laid
// from the measure of the first pattern's event (measure 2) snaps the second pattern's event to
// 960, where a groove laid from measure 1 would leave it at 1000.
TEST_F(GrooveQuantizeTest, TwoPatternsKeepTheAnchorOfTheFirstEvent)
{
    const Groove waltz = MakeGroove(3, 4, {{0}, {1000}, {920}, {960}});
    CTrack* p1 = AddTrack(u"1");
    CTrack* p2 = AddTrack(u"2");
    CPattern* pFirst = AddPattern(0, 7680, {3850});
    CPattern* pSecond = AddPattern(1, 7680, {1000});
    p1->SelectInstance(Place(p1, pFirst, 0), TRUE);
    p2->SelectInstance(Place(p2, pSecond, 0), TRUE);
    g_answer.params = Params(waltz.get(), 960, 100, 0);
    CProcessGrooveQuantize command(m_pDoc);
    ASSERT_EQ(S_OK, command.RunOnSelection());
    EXPECT_EQ(3840, command.GetAnchor());
    EXPECT_EQ((std::vector<LONG>{3840}), Times(pFirst));
    EXPECT_EQ((std::vector<LONG>{960}), Times(pSecond));

    // The same event first in a run of its own anchors at measure 1 and stays on its point.
    ASSERT_EQ(S_OK, Undo());
    p1->SelectInstance(0, FALSE);
    m_pDoc->SelectAllInstances(FALSE);
    p2->SelectInstance(Place(p2, pSecond, 7680), TRUE);
    CProcessGrooveQuantize alone(m_pDoc);
    ASSERT_EQ(S_OK, alone.RunOnSelection());
    EXPECT_EQ(0, alone.GetAnchor());
    EXPECT_EQ((std::vector<LONG>{1000}), Times(pSecond));
}

// A time before the anchor snaps within its own cycle; far from the anchor, either way, it
// snaps as near it (the walk is arithmetic over whole cycles, not a step per point).
TEST_F(GrooveQuantizeTest, TimesBeforeAndFarFromTheAnchorSnapWithinTheirCycle)
{
    const Groove twoBars = MakeGroove(8, 4, {{0, 0, 0}, {4000, 50, 90}, {3680, 0, 70}});
    CProcessGrooveQuantize command(m_pDoc);
    command.SetParams(Params(twoBars.get(), 240, 100, 0));
    ASSERT_TRUE(command.PrepareApply());
    EXPECT_EQ(120, command.GetWindow());
    struct Case
    {
        LONG in;
        LONG time;
        LONG duration;
        LONG velocity;
    };
    // The first snap (measure 4) anchors at measure 3 (tick 7680): points at 7680 + 0 and + 4000.
    const Case cases[] = {
        {11580, 11680, 50, 70},               // the later point, its duration and velocity
        {7700, 7680, 4000, 90},                // point 0 without a duration: the distance to the next
        {3900, 4000, 50, 70},                  // before the anchor, in its own cycle
        {100, 0, 4000, 90},
        {-3000, 0, 50, 70},                    // the previous cycle's last point, clamped to 0
        {7680 * 200000 + 3900, 7680 * 200000 + 4000, 50, 70},
        {2147483000, 2147481600, 4000, 90},
    };
    for (const Case& c : cases)
    {
        LONG t = c.in;
        LONG d = -1;
        LONG v = 0;
        ASSERT_TRUE(command.SnapToGroove(twoBars.get(), &t, &d, &v)) << c.in;
        EXPECT_EQ(7680, command.GetAnchor());
        EXPECT_EQ(c.time, t) << c.in;
        EXPECT_EQ(c.duration, d) << c.in;
        EXPECT_EQ(c.velocity, v) << c.in;
    }
    EXPECT_FALSE(command.SnapToGroove(twoBars.get(), nullptr, nullptr, nullptr));
}

// Grooves that cannot be snapped to (fewer than two entries, gaps adding up to 0) are refused as
// no groove: E_FAIL, no command, nothing changed; Cancel answers S_FALSE.
TEST_F(GrooveQuantizeTest, UnusableGroovesAndCancelChangeNothing)
{
    const Groove one = MakeGroove(4, 4, {{960}});
    const Groove none = MakeGroove(4, 4, {});
    const Groove zeros = MakeGroove(4, 4, {{0}, {0}, {0}});
    CPattern* pPattern = Edited({{100, 480}});
    const int nHistory = HistoryCount();
    for (const CGrooveTemplate* pGroove : std::vector<const CGrooveTemplate*>{one.get(), none.get(), zeros.get(), nullptr})
    {
        g_answer.params = Params(pGroove, 240, 100, 2);
        CProcessGrooveQuantize command(m_pDoc);
        EXPECT_EQ(E_FAIL, command.RunOnEditorPattern(&m_editor));
        EXPECT_EQ((std::vector<LONG>{100}), Times(pPattern));
        EXPECT_EQ(nHistory, HistoryCount());
        LONG t = 100;
        EXPECT_FALSE(command.SnapToGroove(pGroove, &t, nullptr, nullptr));
        EXPECT_EQ(100, t);
    }
    const Groove sixteenths = Sixteenths();
    g_answer.nAnswer = IDCANCEL;
    g_answer.params = Params(sixteenths.get(), 240, 100, 2);
    CProcessGrooveQuantize command(m_pDoc);
    EXPECT_EQ(S_FALSE, command.RunOnEditorPattern(&m_editor));
    EXPECT_EQ(nHistory, HistoryCount());

    // Audio and step patterns are left alone.
    command.SetParams(Params(sixteenths.get(), 240, 100, 2));
    ASSERT_TRUE(command.PrepareApply());
    for (LONG lType : {1L, 2L, 3L})
    {
        CPattern* pOther = AddPattern(static_cast<short>(m_pDoc->GetPatternCount()), 3840, {}, lType);
        EXPECT_EQ(S_OK, command.Apply(pOther, TRUE)) << lType;
    }
}

// The resolution grid and the strength interpolation.
TEST(GrooveQuantizeMath, QuantizeToResolutionAndInterpolation)
{
    struct Case
    {
        LONG in, resolution, strength, out, next;
    };
    const Case cases[] = {
        {250, 240, 100, 240, 480}, {100, 240, 100, 0, 240}, {120, 240, 100, 240, 480},
        {350, 240, 100, 240, 480}, {370, 240, 100, 480, 720}, {250, 240, 50, 245, 480},
        {3850, 960, 100, 3840, 4800},
    };
    for (const Case& c : cases)
    {
        LONG t = c.in;
        LONG next = -1;
        EXPECT_TRUE(CProcessGrooveQuantize::QuantizeToResolution(nullptr, &t, c.resolution, c.strength, &next));
        EXPECT_EQ(c.out, t) << c.in;
        EXPECT_EQ(c.next, next) << c.in;
    }
    EXPECT_EQ(10, CProcessGrooveQuantize::InterpolateByStrength(10, 20, 0));
    EXPECT_EQ(20, CProcessGrooveQuantize::InterpolateByStrength(10, 20, 100));
    EXPECT_EQ(14, CProcessGrooveQuantize::InterpolateByStrength(10, 20, 45));
    EXPECT_EQ(16, CProcessGrooveQuantize::InterpolateByStrength(20, 10, 45)) << "truncated towards the start";
}
