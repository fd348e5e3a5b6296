#pragma once

// The ALSA PCMs that the kernel-streaming and DirectSound layers offer as devices, from ALSA's
// device hints, in the order a user expects: "default" first (a new user's output), then
// "pipewire", "pulse" and "jack" when configured, hw and plughw of each card, then the rest
// (dmix, dsnoop, sysdefault, null, PCMs of the user's own configuration). Speaker-layout
// aliases (front, surround*, iec958, hdmi, ...) and converters (rate, channel and encoder
// plug-ins) are left out, and so is every direction of a PCM that cannot be opened when the
// list is built (a hw or plughw PCM held by a sound server or another program, a server that
// is not running).
// Friendly name: the first line of the hint's description + " (" + the PCM name + ")".
// Hardware id: the card id for a card's PCMs, else the PCM name.
// Threads: [any] may block (opens every PCM briefly); never on the render path.

#include <string>
#include <vector>

// The sample formats the layer streams, as bits of CAlsaPcmCaps::formats.
enum : unsigned
{
    ALSA_FORMAT_S16 = 1,     // 16-bit integer
    ALSA_FORMAT_S24_3 = 2,   // 24-bit integer in 3 bytes
    ALSA_FORMAT_S24_4 = 4,   // 24-bit integer in the low 3 bytes of 4
    ALSA_FORMAT_S32 = 8,     // 32-bit integer
    ALSA_FORMAT_FLOAT = 16,  // 32-bit float
    ALSA_FORMAT_INTEGER = ALSA_FORMAT_S16 | ALSA_FORMAT_S24_3 | ALSA_FORMAT_S24_4 | ALSA_FORMAT_S32,
};

// What one direction of a PCM offers.
struct CAlsaPcmCaps
{
    bool present = false;
    bool viaPlug = false;  // the PCM takes no integer samples and is reached through ALSA's plug
    unsigned formats = 0;  // ALSA_FORMAT_* bits
    unsigned channelsMin = 0;
    unsigned channelsMax = 0;
    unsigned rateMin = 0;
    unsigned rateMax = 0;
    unsigned long periodMinFrames = 0;  // the smallest period at 2 channels, 16 bits, rateMin
};

struct CAlsaPcm
{
    std::string name;          // the ALSA PCM name ("default", "hw:CARD=PCH,DEV=0")
    std::string description;   // the first line of the hint's description
    std::u16string friendlyName;
    std::string hardwareId;    // the card id, or the PCM name
    std::string typeName;      // the ALSA plug-in type ("HW", "NULL", "FILE", ...)
    bool isHw = false;         // a hw PCM: its own channels (any other is stereo)
    CAlsaPcmCaps render;
    CAlsaPcmCaps capture;
};

// [any] never blocks for long. UTF-16 of UTF-8 text (names and descriptions of ALSA).
std::u16string Utf16FromUtf8(const std::string& utf8);

class CAlsaPcmList
{
public:
    // [any] may block. The PCMs of this machine now, in the order above.
    static std::vector<CAlsaPcm> Build();

    // [any] never blocks. Sends ALSA's own error messages to the debug output (once).
    static void QuietErrors();

    // [any] never blocks. The name to open a PCM by: through "plug" when viaPlug.
    static std::string OpenName(const std::string& name, bool viaPlug);

    // [any] never blocks. Whether a hint name is offered at all, and its rank in the order
    // (exposed for tests).
    static bool IsOffered(const std::string& name);
    static int RankOf(const std::string& name);
};
