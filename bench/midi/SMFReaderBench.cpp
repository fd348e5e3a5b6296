/*
 * Times CSMF on a MIDI file generated under /tmp, so the runs depend on no sample file. Both
 * benchmarks write their file once before the loop, open and read it afresh in each iteration, and
 * delete it afterwards. One reads into a lone pattern with no document at hand. The other reads
 * into a document made new for each iteration, with its making and release off the clock. The size
 * argument is the number of events asked for, and the per-event counter divides by that same
 * number.
 */
#include "CCommandHistory.h"
#include "CFile.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CSMF.h"
#include "CTransport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Reading a format-1 MIDI file of 16 track chunks into one pattern, and importing it into a
// document (16 patterns on 16 new tracks, one command), for a growing number of events: the
// time per event should stay flat (linear in the file size). Counters: ns_event is
// seconds per event (shown with an "n" for ns); peak_MB the process's peak resident memory.

namespace
{
    // The most significant byte goes first, as MIDI files store chunk lengths: 15628 (0x3D0C) is
    // appended as 00 00 3D 0C.
    void Be32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    }

    // 16 chunks, each a channel of its own; events alternate note-on and note-off (running
    // status) with a controller every eighth event, a delta of 1 between them.
    std::string MakeFile(int64_t nEvents)
    {
        std::vector<uint8_t> bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
        // The division drops a remainder: 62500 events give 3906 per chunk, 62496 in all.
        const int64_t nPerChunk = nEvents / 16;
        for (int c = 0; c < 16; ++c)
        {
            // Built apart from the file because the chunk's length stands ahead of its data and is
            // known only once the body is complete.
            std::vector<uint8_t> body;
            for (int64_t i = 0; i < nPerChunk; ++i)
            {
                body.push_back(1);
                // A note-on and the odd index after it share i / 2 and so the key: i = 4 and i = 5
                // both give key 38. Keys run from 36 to 83.
                if (i % 8 == 7)
                    body.insert(body.end(), {uint8_t(0xB0 | c), 7, uint8_t(i & 0x7F)});
                else if (i % 2 == 0)
                    body.insert(body.end(), {uint8_t(0x90 | c), uint8_t(36 + (i / 2) % 48), 100});
                else
                    body.insert(body.end(), {uint8_t(0x80 | c), uint8_t(36 + (i / 2) % 48), 0});
            }
            body.insert(body.end(), {0, 0xFF, 0x2F, 0});
            bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
            Be32(bytes, uint32_t(body.size()));
            bytes.insert(bytes.end(), body.begin(), body.end());
        }
        // The process id keeps two runs at the same time apart. Within one process the name is the
        // same on each call, so a benchmark must be done with its file before the next one writes
        // its own.
        const std::string path = "/tmp/morvane-smf-bench-" + std::to_string(getpid()) + ".mid";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Widens byte by byte with no decoding, which is enough for the ASCII paths of MakeFile. The
    // step through unsigned char keeps a byte above 0x7F from being sign-extended.
    CString WidePath(const std::string& path)
    {
        CString wide;
        for (char c : path)
            wide += static_cast<WCHAR>(static_cast<unsigned char>(c));
        return wide;
    }

    void BM_ReadFormat1(benchmark::State& state)
    {
        const std::string path = MakeFile(state.range(0));
        const CString widePath = WidePath(path);
        for (auto _ : state)
        {
            CFile file;
            if (!file.Open(widePath, CFile::modeRead))
            {
                state.SkipWithError("open");
                break;
            }
            CPattern* pPattern = nullptr;
            CPattern::Create(0, PATTERN_MIDI, &pPattern);
            // The reader works on the handle that file owns, so file is declared first and
            // outlives it.
            CSMF smf(nullptr, file.m_hFile, widePath);
            smf.SetTargetPattern(pPattern);
            if (smf.Read() != S_OK)
                state.SkipWithError("read");
            benchmark::DoNotOptimize(pPattern->GetEventCount());
            CPattern::Destroy(pPattern);
        }
        std::remove(path.c_str());
        // Inverting the rate gives time / (events * iterations): 20 ms for an iteration of 250000
        // events shows as 80 ns.
        state.counters["ns_event"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Linux gives ru_maxrss in kilobytes. It is a high-water mark of the whole process and
        // never falls, so a run also shows the peak of those before it.
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    }

    void BM_ImportIntoDocument(benchmark::State& state)
    {
        const std::string path = MakeFile(state.range(0));
        const CString widePath = WidePath(path);
        GetTransport();
        for (auto _ : state)
        {
            state.PauseTiming();
            CMidiDoc* pDocument = nullptr;
            if (FAILED(CMidiDoc::CreateMidiDoc(&pDocument)))
            {
                state.SkipWithError("document");
                break;
            }
            CMidiDoc::SetOpenDocument(pDocument);
            CFile file;
            if (!file.Open(widePath, CFile::modeRead))
            {
                state.SkipWithError("open");
                break;
            }
            state.ResumeTiming();
            CSMF smf(pDocument, file.m_hFile, widePath);
            smf.SetCombineAnswer(FALSE);
            if (smf.Read() != S_OK)
                state.SkipWithError("read");
            benchmark::DoNotOptimize(pDocument->GetTrackCount());
            state.PauseTiming();
            // The history is cleared while the document its command worked on still exists, and
            // the document stops being the open one before it is released.
            GetCommandHistory()->Clear();
            CMidiDoc::SetOpenDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&pDocument);
            state.ResumeTiming();
        }
        DestroyTransport();
        std::remove(path.c_str());
        state.counters["ns_event"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    }
}

// Each size is four times the last. At four bytes an event the files are about 250 KB, 1 MB and 4
// MB.
BENCHMARK(BM_ReadFormat1)->Arg(62500)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportIntoDocument)->Arg(62500)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
