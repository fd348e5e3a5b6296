// A Standard MIDI File taken into the document: the song events of the first chunk, a pattern
// per chunk (per channel in format 0) placed on tracks, the combine question, all in one
// command that undoes; a damaged file leaves the document as it was.

#include "EditFixture.h"
#include "SmfBuilder.h"

#include "CMeterKey.h"
#include "CPatternImporter.h"
#include "DialogApi.h"

using namespace SmfBuilder;

namespace
{
    // Collects what the import sends to the shell hooks. It lives at namespace scope because the
    // hooks are lambdas without captures and can reach nothing in the fixture; nAnswer is what the
    // message hook returns, IDNO unless a test sets it.
    struct ImportShell
    {
        int nAnswer = IDNO;
        std::vector<std::pair<UINT, WPARAM>> posts;
        std::vector<std::u16string> questions;
    };
    ImportShell g_shell;

    class SMFImportTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            // Starts each test with empty lists and the answer IDNO, since the global outlives the
            // fixture object.
            g_shell = ImportShell();
            // Static, because SetCoreShellHooks gets only a pointer and the table has to outlive
            // this function.
            static const CoreShellHooks s_hooks = {
                [](CDocument*, LPARAM) {},
                [](CDocument*, BOOL) {},
                [](UINT uMessage, WPARAM wParam, LPARAM) -> BOOL {
                    g_shell.posts.emplace_back(uMessage, wParam);
                    return TRUE;
                },
                [] {},
                [] {},
                [](LPCWSTR pszText, UINT) -> int {
                    // A null text is recorded as an empty string, as a std::u16string cannot be
                    // built from a null pointer.
                    g_shell.questions.emplace_back(pszText ? pszText : u"");
                    return g_shell.nAnswer;
                },
            };
            SetCoreShellHooks(&s_hooks);
        }

        // Reads the file into the document with the options the function sets.
        template <typename F>
        HRESULT Import(const Bytes& bytes, F fnOptions)
        {
            // The name is the same for each call, so a later import overwrites the earlier file;
            // the undo label checked below contains this path.
            const std::string path = Write(bytes, "import.mid");
            CFile file;
            const CString widePath = WidePath(path);
            if (!file.Open(widePath, CFile::modeRead | CFile::shareDenyWrite))
                return E_FAIL;
            // The reader works on the raw handle, so the CFile has to stay open until Read
            // returns. Options go in between construction and Read.
            CSMF smf(m_pDoc, file.m_hFile, widePath);
            fnOptions(smf);
            return smf.Read();
        }
        HRESULT Import(const Bytes& bytes)
        {
            return Import(bytes, [](CSMF&) {});
        }

        CTrack* TrackAt(int nIndex)
        {
            // The index must be below GetTrackCount, because callers dereference the result at
            // once; the tests assert the track count first.
            CTrack* pTrack = nullptr;
            m_pDoc->GetTrackByIndex(nIndex, &pTrack);
            return pTrack;
        }
        // The patterns each track plays, in track order, by name.
        std::vector<std::vector<std::u16string>> Placement()
        {
            std::vector<std::vector<std::u16string>> out;
            for (int i = 0; i < m_pDoc->GetTrackCount(); ++i)
            {
                // A track that plays nothing still adds an empty list, so the outer index stays
                // the track index.
                std::vector<std::u16string> names;
                for (const CPatternInstance& instance : *TrackAt(i)->GetTimeline())
                    names.emplace_back(instance.GetPattern()->GetName().GetString());
                out.push_back(names);
            }
            return out;
        }

        // A note of 480 ticks at the time on the channel, at 96 ticks per quarter.
        static Bytes NoteOn(uint32_t delta, int nChannel, int nKey)
        {
            // The note-off comes 48 file ticks later, and 48 * 960 / 96 = 480. The delta counts
            // from the end of the event before, so NoteOn(0, ...) twice in a row gives notes at 0
            // and 480, not a chord.
            Bytes out = Ev(delta, {uint8_t(0x90 | nChannel), uint8_t(nKey), 100});
            Append(out, Ev(48, {uint8_t(0x80 | nChannel), uint8_t(nKey), 0}));
            return out;
        }
    };
}

TEST_F(SMFImportTest, FormatOneChunksBecomeNamedPatternsOnNewTracksWithTheirChannelsAndTheSongEvents)
{
    // An empty track that is already there shows that the import adds its tracks behind it and
    // leaves it alone.
    AddTrack(u"Existing");
    Bytes conductor = Meta(0, 0x03, Text("Song"));
    Append(conductor, Meta(0, 0x51, {0x07, 0xA1, 0x20}));          // 500000 us: 120.00
    Append(conductor, Meta(0, 0x58, {3, 2, 24, 8}));               // 3/4
    Append(conductor, Meta(384, 0x06, Text("Verse")));             // a marker at 3840
    Append(conductor, Meta(0, 0x51, {0x0F, 0x42, 0x40}));          // 1000000 us at 3840: 60.00
    std::vector<Bytes> chunks = {Track(conductor)};
    const char* names[] = {"Bass", "Keys", "Drums"};
    const int channels[] = {1, 4, 9};
    for (int i = 0; i < 3; ++i)
    {
        Bytes events = Meta(0, 0x03, Text(names[i]));
        Append(events, Ev(0, {uint8_t(0xC0 | channels[i]), 5}));   // a program change: not imported
        // The deltas 0, 96 and 192 put the notes at 0, 960 and 1920 in the document.
        Append(events, NoteOn(96 * i, channels[i], 40 + i));
        chunks.push_back(Track(events));
    }
    // Taken after AddTrack, so that the difference checked below is the import's alone.
    const int nCommands = HistoryCount();
    ASSERT_EQ(S_OK, Import(File(1, 96, chunks), [](CSMF& smf) {
        // Both options are set beforehand: the tempo is asked for explicitly, and the combine
        // answer keeps the patterns on separate tracks without a question.
        smf.SetImportTempo(TRUE);
        smf.SetCombineAnswer(FALSE);
    }));
    EXPECT_EQ(nCommands + 1, HistoryCount());
    EXPECT_EQ(CString(u"Import MIDI file \"") + WidePath(TestEnvironment::ScratchDir() + "/import.mid") + u"\"", LastLabel());
    ASSERT_EQ(4, m_pDoc->GetTrackCount());
    // The first chunk holds no notes and gets neither a pattern nor a track; the other three
    // follow the existing track in file order.
    EXPECT_EQ((std::vector<std::vector<std::u16string>>{{}, {u"Bass"}, {u"Keys"}, {u"Drums"}}), Placement());
    for (int i = 0; i < 3; ++i)
    {
        CTrack* pTrack = TrackAt(i + 1);
        EXPECT_EQ(CString(WidePath(names[i])), pTrack->GetOwnName());
        const CPatternInstance& instance = (*pTrack->GetTimeline())[0];
        EXPECT_EQ(channels[i], instance.GetChannel());
        CPattern* pPattern = instance.GetPattern();
        ASSERT_EQ(1, pPattern->GetEventCount());
        const LONG lKind = (*pPattern)[0].lKind;   // a copy: the event's fields are packed
        EXPECT_EQ(NIVO_NOTE, lKind);
        EXPECT_EQ(960 * i, (*pPattern)[0].GetTime());
        // The notes end at 480, 1440 and 2400, but a pattern lasts at least a quarter note, so the
        // durations are 960, 1440 and 2400.
        EXPECT_EQ(std::max<LONG>(960, 960 * i + 480), pPattern->GetDuration());
    }
    // The conductor's tempo, meter and marker.
    CTempoMap& tempo = m_pDoc->GetSongTempoMap();
    // Two entries and not three: the file's tempo at tick 0 does not stand beside the one the
    // document already had there.
    ASSERT_EQ(2, static_cast<int>(tempo.size()));
    // Tempos are held in hundredths of a beat per minute: 60000000 / 500000 = 120.00, stored as
    // 12000.
    EXPECT_EQ(12000, tempo[0].m_nTempo);
    EXPECT_EQ(3840, tempo[1].m_nTick);
    EXPECT_EQ(6000, tempo[1].m_nTempo);
    CMeterKey meter;
    ASSERT_EQ(S_OK, m_pDoc->GetMeterKeySigMap().Get(0, &meter));
    EXPECT_EQ(3, meter.m_nBeats);
    ASSERT_EQ(1u, m_pDoc->GetMarkers().size());
    EXPECT_EQ(CString(u"Verse"), CString(m_pDoc->GetMarkers()[0].GetName()));
    EXPECT_EQ(3840, m_pDoc->GetMarkers()[0].GetTick());

    // One undo takes the whole file back out.
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(1, m_pDoc->GetTrackCount());
    EXPECT_EQ(0, m_pDoc->GetPatternCount());
    // The reference still names the document's map, so this sees the state after the undo: one
    // entry is left, as a tempo map without imported changes has.
    EXPECT_EQ(1, static_cast<int>(tempo.size()));
    EXPECT_TRUE(m_pDoc->GetMarkers().empty());
    ASSERT_EQ(S_OK, m_pDoc->GetMeterKeySigMap().Get(0, &meter));
    EXPECT_EQ(4, meter.m_nBeats);
}

TEST_F(SMFImportTest, FormatZeroChannelsAskOnceWhetherToCombine)
{
    // Three channels in one chunk, with the notes one after another at 0, 480 and 960. The same
    // bytes serve all three imports below.
    Bytes events = Meta(0, 0x03, Text("Groove"));
    Append(events, NoteOn(0, 0, 36));
    Append(events, NoteOn(0, 1, 48));
    Append(events, NoteOn(0, 9, 42));
    const Bytes file = File(0, 96, {Track(events)});

    // No: one new track per channel, in channel order.
    g_shell.nAnswer = IDNO;
    ASSERT_EQ(S_OK, Import(file));
    ASSERT_EQ(3, m_pDoc->GetTrackCount());
    EXPECT_EQ(3, m_pDoc->GetPatternCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1u, TrackAt(i)->GetTimeline()->size());
    // One question for the whole file, not one for each pattern or channel.
    ASSERT_EQ(1u, g_shell.questions.size());
    EXPECT_EQ(std::u16string(u"This MIDI file has more than one channel. Would you like to combine the patterns onto one track?"),
              g_shell.questions[0]);
    // The whole list is compared, so an extra message fails too. It is checked before Undo, which
    // keeps anything that posts out of the result.
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{0x8007, 0x29}}), g_shell.posts);
    ASSERT_EQ(S_OK, Undo());
    EXPECT_EQ(0, m_pDoc->GetTrackCount());

    // Yes: all three on the first new track, named after the sequence.
    g_shell = ImportShell();
    // Has to follow the reset, which puts the answer back to IDNO.
    g_shell.nAnswer = IDYES;
    ASSERT_EQ(S_OK, Import(file));
    ASSERT_EQ(1, m_pDoc->GetTrackCount());
    EXPECT_EQ(3u, TrackAt(0)->GetTimeline()->size());
    EXPECT_EQ(CString(u"Groove"), TrackAt(0)->GetOwnName());
    EXPECT_EQ(1u, g_shell.questions.size());

    // Answered in advance: nothing is asked.
    g_shell = ImportShell();
    ASSERT_EQ(S_OK, Import(file, [](CSMF& smf) { smf.SetCombineAnswer(TRUE); }));
    EXPECT_TRUE(g_shell.questions.empty());
    // The import before was not undone: its one track plus one more for the combined patterns
    // makes 2.
    EXPECT_EQ(2, m_pDoc->GetTrackCount());
}

TEST_F(SMFImportTest, FromTheActiveTrackPatternsFillExistingTracksThenNewOnesAtAPosition)
{
    for (int i = 0; i < 4; ++i)
        AddTrack(u"");
    Bytes events;
    for (int nChannel = 0; nChannel < 5; ++nChannel)
        Append(events, NoteOn(0, nChannel, 60));
    ASSERT_EQ(S_OK, Import(File(0, 96, {Track(events)}), [](CSMF& smf) {
        smf.SetCombineAnswer(FALSE);
        // The index counts from 0. Of the five patterns two go onto tracks 2 and 3, and the other
        // three need new tracks, so 4 + 3 = 7 tracks in all.
        smf.SetPlaceFromTrack(2);
        smf.SetPlaceAtPosition(7680);
    }));
    ASSERT_EQ(7, m_pDoc->GetTrackCount());
    const std::vector<size_t> expected = {0, 0, 1, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        // An assertion rather than an expectation, because the check below indexes the first
        // instance.
        ASSERT_EQ(expected[size_t(i)], TrackAt(i)->GetTimeline()->size()) << i;
        if (expected[size_t(i)])
        {
            EXPECT_EQ(7680, (*TrackAt(i)->GetTimeline())[0].GetStart());
        }
    }
}

TEST_F(SMFImportTest, ADamagedFileLeavesTheDocumentAsItWas)
{
    AddTrack(u"Existing");
    Bytes conductor = Meta(0, 0x51, {0x07, 0xA1, 0x20});
    Append(conductor, Meta(0, 0x06, Text("Intro")));
    Bytes notes;
    // Four channels in a chunk still make one pattern, because the file is format 1.
    for (int i = 0; i < 4; ++i)
        Append(notes, NoteOn(0, i, 60));
    const Bytes file = File(1, 96, {Track(conductor), Track(notes), Track(notes)});
    const int nCommands = HistoryCount();
    // Cut anywhere inside the last chunk: the file is damaged, and nothing of it stays.
    const size_t nLast = file.size() - Track(notes).size();
    // The last chunk is 44 bytes: 8 of header, 32 of notes and 4 of End of Track. Steps of 3 give
    // 15 cuts, from the chunk missing altogether, though the header still declares three, to only
    // its last two bytes gone.
    for (size_t nCut = nLast; nCut < file.size(); nCut += 3)
    {
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(nCut));
        // The first two chunks are whole in every cut, so a marker and a pattern's notes can be
        // read before the damage is met; none of it may remain.
        EXPECT_EQ(STG_E_DOCFILECORRUPT, Import(cut, [](CSMF& smf) { smf.SetImportTempo(TRUE); })) << nCut;
        EXPECT_EQ(1, m_pDoc->GetTrackCount());
        EXPECT_EQ(0, m_pDoc->GetPatternCount());
        EXPECT_TRUE(m_pDoc->GetMarkers().empty());
        EXPECT_EQ(nCommands, HistoryCount());
        // A failed import must also close its command, not just leave the history count alone.
        EXPECT_FALSE(CMvCommand::IsOpen());
    }
    // Whole, it imports.
    ASSERT_EQ(S_OK, Import(file, [](CSMF& smf) { smf.SetCombineAnswer(FALSE); }));
    // The existing track and one for each of the two note chunks.
    EXPECT_EQ(3, m_pDoc->GetTrackCount());
}

// File > Import: from the file on disk to the events the new track plays; a file that is not a
// MIDI file is reported and leaves nothing.
TEST_F(SMFImportTest, TheDocumentsImportPlaysTheFileOnNewTracks)
{
    // ImportSmf is called on the document and names no reader, so the CSMF importer is installed
    // first; the last line of the test takes the reader away again.
    CSMF::InstallImporter();
    Bytes events;
    Append(events, NoteOn(0, 2, 60));
    // The first note ends at file tick 48, and 48 more make 96, which is 960 in the document.
    Append(events, NoteOn(48, 2, 64));
    const CString path = WidePath(Write(File(1, 96, {Track(events)}), "song.mid"));
    ASSERT_EQ(S_OK, m_pDoc->ImportSmf(path, FALSE, FALSE));
    ASSERT_EQ(1, m_pDoc->GetTrackCount());
    std::vector<CNivoEvent> played;
    // A copy of the track's instance, so that resetting and moving the render cursor does not
    // touch the one in the timeline.
    CPatternInstance instance((*TrackAt(0)->GetTimeline())[0]);
    instance.ResetRenderCursor();
    ASSERT_EQ(S_OK, instance.RenderEvents(0, 3840, played, 0.0f));
    ASSERT_EQ(2u, played.size());
    EXPECT_EQ(0, played[0].GetTime());
    EXPECT_EQ(60, played[0].note.bKey);
    EXPECT_EQ(2, played[0].bChannel);
    EXPECT_EQ(960, played[1].GetTime());
    EXPECT_EQ(64, played[1].note.bKey);
    // Checked before the bad file is read, because its error message arrives through the same hook
    // and lands in the same list.
    EXPECT_TRUE(g_shell.questions.empty());

    const CString bad = WidePath(Write(Text("not a MIDI file at all"), "bad.mid"));
    EXPECT_EQ(STG_E_DOCFILECORRUPT, m_pDoc->ImportSmf(bad, FALSE, FALSE));
    ASSERT_EQ(1u, g_shell.questions.size());
    // The message gives the file name without its folder, although ImportSmf was passed the full
    // path.
    EXPECT_EQ(std::u16string(u"There was an error opening the file \"bad.mid\"."), g_shell.questions[0]);
    EXPECT_EQ(1, m_pDoc->GetTrackCount());
    CPatternImporter::SetSmfReader(nullptr);
}
