#pragma once

// The reference project: one fixed piece of music (drum-loop tracks and sine-synth tracks at
// 120 BPM, gain and pan per track, sends to the four aux buses) built through the model's own
// API from a per-track table, for the render benchmark and its correctness test.
// Threads: [ui] may block (reads and writes files).

#include "Com.h"
#include "Guid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMidiDoc;
class CNivoHostSite;

namespace reference
{
    constexpr int kRate = 44100;
    constexpr long kBarTicks = 3840;        // 4 beats of 960 ticks
    constexpr long kSixteenthTicks = 240;
    constexpr int kBarFrames = 88200;       // one bar at 120 BPM

    // One row of the table: a loop track (content names the loop) or a synth track (keys: the
    // 16 MIDI keys of each bar), with its left and right gains and its aux bus (1 to 4).
    struct TrackRow
    {
        int nTrack = 0;
        bool bLoop = false;
        std::string content;
        double leftGain = 1.0;
        double rightGain = 1.0;
        int nBus = 1;
        std::vector<int> keys;
    };

    // The rows of a table's text (tab-separated, one header line); rows that cannot be read are
    // skipped and reported in *pError when given.
    std::vector<TrackRow> ParseTable(const std::string& text, std::string* pError = nullptr);
    // The first nLoops loop rows and nSynths synth rows, in table order.
    std::vector<TrackRow> Select(const std::vector<TrackRow>& rows, int nLoops, int nSynths);

    // A 16-bit stereo WAV of the interleaved samples with an "acid" chunk that marks it a loop of
    // the beats at 120 BPM, so that it imports as a groove pattern at the song's tempo. FALSE
    // when the file cannot be written.
    bool WriteLoopWave(const std::string& path, const std::vector<int16_t>& interleaved, uint32_t beats);
    // The interleaved samples of a 16-bit stereo PCM WAV; FALSE for anything else.
    bool ReadStereo16(const std::string& path, std::vector<int16_t>* pSamples);
    // The frames of a 16-bit stereo PCM WAV from its headers alone; -1 for anything else.
    long long Stereo16Frames(const std::string& path);

    // The fader position (0..1) whose taper gives the gain, and the balance (-1..1) that leaves
    // the louder side at the gain and the other at its share.
    float FaderPositionOf(double gain);
    double BalanceOf(double leftGain, double rightGain);

    struct BuildOptions
    {
        int nBars = 64;
        // Loop content name ("loop-a" ...) to the path of its loop wave (WriteLoopWave's).
        std::vector<std::pair<std::string, std::string>> loopFiles;
        const CLSID* pSynthClass = nullptr;   // the sine voice's class
        bool bBuses = false;                  // each track sends to its aux bus (its direct path stays)
    };

    // Builds the rows into the open document (its transport attached): loop tracks (the plain
    // instrument that passes the track's audio on) playing a one-bar groove pattern once per bar,
    // synth tracks playing a one-bar pattern of 16 sixteenths once per bar, every output at its
    // gains. S_OK, or the first failure with
    // *pError saying what failed.
    HRESULT Build(CMidiDoc* pDoc, const std::vector<TrackRow>& rows, const BuildOptions& options, std::string* pError);

    // Builds the rows into a document of its own (the open one meanwhile, the host site's too),
    // lets pfnFinish add what the caller wants (null: nothing), and saves it as a project file;
    // the document then goes as a closed project does. S_OK, or the first failure with *pError
    // saying what failed.
    HRESULT BuildAndSave(const std::vector<TrackRow>& rows, const BuildOptions& options,
                         const std::function<HRESULT(CMidiDoc*)>& pfnFinish, CNivoHostSite* pSite,
                         const std::string& path, std::string* pError);
    // Opens the project file into the empty document as the program opens a project: the
    // document becomes the open one, the transport's and the host site's, then loads the file.
    HRESULT OpenProject(CMidiDoc* pDoc, CNivoHostSite* pSite, const std::string& path, std::string* pError);

    // Renders bars [nFirstBar, nFirstBar + nBars) of the attached document offline to a 16-bit
    // stereo WAV at 44.1 kHz without tail, through the audio exporter as the export command sets
    // it up.
    HRESULT ExportWave(const std::string& path, int nBars, int nFirstBar = 0);
}
