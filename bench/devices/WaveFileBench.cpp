// Wave-file writes and reads of 32 MB in 64 KB pieces, beside plain pwrite and pread of the
// same pieces; bytes_per_second is the throughput in wall time. Writes: mode 4 (buffered,
// write-through), mode 12 (unbuffered: O_DIRECT where the file system takes it, write-through);
// plain pwrite buffered, with O_DSYNC, and with O_DIRECT | O_DSYNC. Reads: mode 1 (buffered)
// and mode 9 (unbuffered, through the disk cache's bounce buffer), plain pread (from the page
// cache).

#include "CRiffWaveFile.h"
#include "DiskCache.h"
#include "PathApi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t kTotal = 32u << 20;
constexpr size_t kPiece = 64u << 10;

// The benchmarks' files, in a folder of their own that goes when the program ends.
const std::string& Folder()
{
    static const struct STempFolder
    {
        std::string path;
        STempFolder()
        {
            char pattern[] = "/var/tmp/morvane-bench-XXXXXX";
            const char* made = mkdtemp(pattern);
            path = made ? made : "/var/tmp";
        }
        ~STempFolder()
        {
            if (path != "/var/tmp")
                std::filesystem::remove_all(path);
        }
    } s_folder;
    return s_folder.path;
}

std::vector<BYTE>& Piece()
{
    static std::vector<BYTE> s_piece = [] {
        std::vector<BYTE> v(kPiece);
        for (size_t i = 0; i < kPiece; ++i)
            v[i] = static_cast<BYTE>(i * 13);
        return v;
    }();
    return s_piece;
}

std::u16string WinPath(const std::string& name)
{
    return WindowsPathFromHost((Folder() + "/" + name).c_str());
}

void WriteWave(const std::u16string& path, int mode)
{
    WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    CRiffWaveFile file;
    file.Open(path.c_str(), mode, 4, 0);
    file.WriteHeader(&wfx);
    for (size_t at = 0; at < kTotal; at += kPiece)
        file.Write(Piece().data(), static_cast<LONG>(kPiece / 4));
    file.Close();
}
} // namespace

static void BM_WaveWrite(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::u16string path = WinPath("write.wav");
    for (auto _ : state)
        WriteWave(path, mode);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

static void BM_PlainPwrite(benchmark::State& state)
{
    const int flags = static_cast<int>(state.range(0));
    const std::string path = Folder() + "/plain.raw";
    void* aligned = nullptr;
    if (posix_memalign(&aligned, 4096, kPiece) != 0)
        return;
    std::memcpy(aligned, Piece().data(), kPiece);
    for (auto _ : state)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | flags, 0600);
        if (fd < 0)
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);  // no O_DIRECT here
        for (size_t at = 0; at < kTotal; at += kPiece)
            (void)pwrite(fd, aligned, kPiece, static_cast<off_t>(at));
        close(fd);
    }
    free(aligned);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

static void BM_WaveRead(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::u16string path = WinPath("read.wav");
    WriteWave(path, 4);
    ResizeDiskCache(1);
    std::vector<BYTE> out(kPiece);
    CRiffWaveFile file;
    file.Open(path.c_str(), mode, 0, 0);
    for (auto _ : state)
    {
        for (LONG frame = 0; frame < static_cast<LONG>(kTotal / 4); frame += static_cast<LONG>(kPiece / 4))
            file.ReadCached(frame, 0, out.data(), static_cast<LONG>(kPiece / 4));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

static void BM_PlainPread(benchmark::State& state)
{
    const std::u16string path = WinPath("read.wav");
    WriteWave(path, 4);
    std::string host = Folder() + "/read.wav";
    std::vector<BYTE> out(kPiece);
    int fd = open(host.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        for (size_t at = 0; at < kTotal; at += kPiece)
            (void)pread(fd, out.data(), kPiece, static_cast<off_t>(4096 + at));
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_WaveWrite)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPwrite)->Arg(0)->Arg(O_DSYNC)->Arg(O_DIRECT | O_DSYNC)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveRead)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->UseRealTime();
