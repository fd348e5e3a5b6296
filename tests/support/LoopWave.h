#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The bytes of a 16-bit stereo wave at 44,100 Hz of the interleaved samples; when beats > 0, an
// "acid" chunk after the data makes it a loop of that many beats at 120 BPM in 4/4, root note 60.
inline std::string LoopWaveBytes(const std::vector<int16_t>& interleaved, uint32_t beats)
{
    const auto put = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const size_t dataBytes = interleaved.size() * 2;
    std::string acid;
    if (beats > 0)
    {
        const float tempo = 120.0f;
        uint32_t tempoBits = 0;
        std::memcpy(&tempoBits, &tempo, 4);
        acid = "acid";
        put(acid, 24, 4);
        put(acid, 0, 4);        // a loop, not a one-shot
        put(acid, 60, 2);       // root note
        put(acid, 0x8000, 2);
        put(acid, 0, 4);
        put(acid, beats, 4);
        put(acid, 4, 2);        // 4/4
        put(acid, 4, 2);
        put(acid, tempoBits, 4);
    }
    std::string riff = "RIFF";
    riff.reserve(44 + dataBytes + acid.size());
    put(riff, static_cast<uint32_t>(4 + 24 + 8 + dataBytes + acid.size()), 4);
    riff += "WAVEfmt ";
    put(riff, 16, 4);
    put(riff, 1, 2);            // PCM
    put(riff, 2, 2);
    put(riff, 44100, 4);
    put(riff, 44100 * 4, 4);
    put(riff, 4, 2);
    put(riff, 16, 2);
    riff += "data";
    put(riff, static_cast<uint32_t>(dataBytes), 4);
    // The samples little-endian, as the file stores them, written in place (a wave of minutes is
    // millions of them).
    const size_t header = riff.size();
    riff.resize(header + dataBytes);
    char* data = riff.data() + header;
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(data, interleaved.data(), dataBytes);
    }
    else
    {
        for (size_t i = 0; i < interleaved.size(); ++i)
        {
            const auto v = static_cast<uint16_t>(interleaved[i]);
            data[2 * i] = static_cast<char>(v & 0xFF);
            data[2 * i + 1] = static_cast<char>(v >> 8);
        }
    }
    riff += acid;
    return riff;
}
