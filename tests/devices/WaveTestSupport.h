#pragma once

#include "Win32.h"

#include <string>
#include <vector>

// Helpers of the audio-file tests: a scratch folder per test, the outside tools that make and
// check wave files (sox, ffmpeg, ffprobe, mpg123; a missing tool fails the test), and a RIFF
// splicer for chunks the tools do not write.
namespace WaveTest
{
    // The program's strings from the resource library, loaded once.
    void UseResourceLibrary();

    // A headless progress dialog and message box for the audio-file layer: what they were told,
    // and a Cancel pressed once the position reaches cancelAt.
    struct SUiLog
    {
        std::vector<std::u16string> captions;
        std::vector<std::u16string> texts;
        std::vector<int> positions;
        std::vector<BOOL> modal;
        std::vector<std::pair<UINT, UINT>> boxes;  // text id, style
        int cancelAt = -1;
        int destroyed = 0;
    };
    SUiLog& UiLog();
    // Empties the log and installs the headless windows (SetAudioFileUiHooks(nullptr) removes them).
    void InstallFakeUi();

    // A fresh, empty folder for the running test (host path).
    std::string Folder();
    // The program's (Windows) form of a host path.
    std::u16string Win(const std::string& host);

    // Runs a tool; the exit status, with its standard output in *pOut. A tool that cannot be
    // started fails the test (and answers -1).
    int RunTool(const std::vector<std::string>& argv, std::string* pOut = nullptr);

    std::string ReadBytes(const std::string& host);
    // The first n bytes of a file.
    std::string ReadHead(const std::string& host, size_t n);
    void WriteBytes(const std::string& host, const std::string& bytes);

    uint32_t Get32(const std::string& bytes, size_t at);
    void Put32(std::string& bytes, size_t at, uint32_t v);
    std::string Le32(uint32_t v);

    // A chunk: id, size, body, and a pad byte after an odd body.
    std::string Chunk(const std::string& id, const std::string& body);
    // The chunks directly inside the RIFF chunk: id, offset of the header, declared size.
    struct SChunk
    {
        std::string id;
        size_t offset;
        uint32_t size;
    };
    std::vector<SChunk> Chunks(const std::string& wav);
    // Inserts chunk bytes into the RIFF body right after the chunk with the id (after the form
    // type for an empty id; at the end when the id is not there) and fixes the RIFF size.
    std::string Splice(const std::string& wav, const std::string& chunkBytes, const std::string& afterId);

    // A test signal of pseudo-random integer samples: frames x channels of the width (8-bit
    // samples unsigned when asked).
    std::string Signal(int frames, int channels, int bytesPerSample, bool unsigned8 = false);
    // A raw file of interleaved samples converted by sox into a wave file.
    std::string SoxWave(const std::string& folder, const std::string& name, const std::string& raw, int rate,
                        int channels, const std::string& encoding, int bits, bool plain);
    // The samples of a wave file as sox decodes them, in the file's own encoding.
    std::string SoxRaw(const std::string& wav);
}
