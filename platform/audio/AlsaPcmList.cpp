/*
 * Turns ALSA's device hints into an ordered list of the PCMs that can be opened right now. Build
 * filters and sorts the hints by name alone, then opens what is left through Probe and drops a PCM
 * that answers in neither direction. Probe takes its open names from OpenName, as
 * CAlsaStream::Open does, so a PCM is later reached the same way it was probed. Nothing is cached
 * between calls: each Build asks ALSA afresh.
 */
#include "AlsaPcmList.h"

#include "AlsaStream.h"
#include "Win32.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
    // The part of a PCM name before its arguments ("hw" of "hw:CARD=PCH,DEV=0").
    std::string BaseOf(const std::string& name)
    {
        return name.substr(0, name.find(':'));
    }

    // The value of an argument ("PCH" for CARD in "hw:CARD=PCH,DEV=0", or the first bare
    // argument, "0" in "hw:0,0"), or "".
    std::string CardOf(const std::string& name)
    {
        const size_t colon = name.find(':');
        if (colon == std::string::npos)
            return std::string();
        std::string args = name.substr(colon + 1);
        const size_t card = args.find("CARD=");
        std::string value = card != std::string::npos ? args.substr(card + 5) : args;
        return value.substr(0, value.find(','));
    }

    // ALSA allocates the string for the caller, so it is copied and freed here. A hint without
    // this id gives null, which becomes "": for IOID that means the PCM serves both directions.
    std::string HintOf(void* hint, const char* id)
    {
        char* value = snd_device_name_get_hint(hint, id);
        std::string text = value ? value : "";
        free(value);
        return text;
    }

    // What a PCM offers in one direction; nothing when it cannot be opened now.
    CAlsaPcmCaps Probe(const std::string& name, snd_pcm_stream_t stream, std::string* typeName)
    {
        CAlsaPcmCaps caps;
        // The second pass runs only when the first found no integer format: a PCM that takes just
        // float gives formats 16, and 16 & 15 is 0, so it is tried again through plug, which
        // converts. A failed open ends the probe at once.
        for (int attempt = 0; attempt < 2 && !caps.present; ++attempt)
        {
            const bool viaPlug = attempt == 1;
            snd_pcm_t* pcm = nullptr;
            // Without SND_PCM_NONBLOCK the open could wait while another program holds the device.
            // SND_PCM_NO_AUTO_RESAMPLE keeps plug's rate conversion out of the rate range read
            // below.
            if (snd_pcm_open(&pcm, CAlsaPcmList::OpenName(name, viaPlug).c_str(), stream,
                             SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE) < 0)
                return caps;
            snd_pcm_hw_params_t* params;
            snd_pcm_hw_params_alloca(&params);
            if (snd_pcm_hw_params_any(pcm, params) >= 0)
            {
                unsigned formats = 0;
                for (unsigned format = ALSA_FORMAT_S16; format <= ALSA_FORMAT_FLOAT; format <<= 1)
                {
                    if (snd_pcm_hw_params_test_format(pcm, params, CAlsaStream::AlsaFormatOf(format)) == 0)
                        formats |= format;
                }
                if ((formats & ALSA_FORMAT_INTEGER) || viaPlug)
                {
                    // On the plug pass the caps are filled in even without integer formats, but
                    // present stays false then, and Build goes by present.
                    caps.present = (formats & ALSA_FORMAT_INTEGER) != 0;
                    caps.viaPlug = viaPlug;
                    caps.formats = formats;
                    snd_pcm_hw_params_get_channels_min(params, &caps.channelsMin);
                    snd_pcm_hw_params_get_channels_max(params, &caps.channelsMax);
                    snd_pcm_hw_params_get_rate_min(params, &caps.rateMin, nullptr);
                    snd_pcm_hw_params_get_rate_max(params, &caps.rateMax, nullptr);
                    snd_pcm_uframes_t period = 0;
                    int dir = 0;
                    snd_pcm_hw_params_get_period_size_min(params, &period, &dir);
                    caps.periodMinFrames = period;
                    // Both directions of a PCM share this string, so the first one that answers
                    // names the type. Reached through plug, that is the plug's type and not the
                    // inner PCM's.
                    if (typeName && typeName->empty())
                        *typeName = snd_pcm_type_name(snd_pcm_type(pcm));
                }
            }
            snd_pcm_close(pcm);
        }
        return caps;
    }

    void AlsaErrorToDebugOutput(const char* file, int line, const char* function, int err, const char* fmt, ...)
    {
        char text[512];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        char full[700];
        // An err of 0 means ALSA gave no error code, so the ": reason" tail is left empty. Text
        // too long for either buffer is cut.
        std::snprintf(full, sizeof(full), "ALSA %s:%d (%s): %s%s%s\n", file, line, function, text, err ? ": " : "",
                      err ? snd_strerror(err) : "");
        OutputDebugStringA(full);
    }

    const char* const kLeftOut[] = {
        // speaker layouts and digital outlets
        "front", "rear", "center_lfe", "side", "surround21", "surround40", "surround41", "surround50", "surround51",
        "surround71", "iec958", "spdif", "hdmi", "dpl",
        // converters
        "plug", "rate", "linear", "route", "speex", "upmix", "vdownmix", "a52", "dca", "lavrate", "samplerate",
        "speexrate",
    };
}

void CAlsaPcmList::QuietErrors()
{
    // ALSA reports every PCM it cannot open (a sound server that is not running, a card held
    // elsewhere) on stderr; the layer answers those as errors of its own, and ALSA's words go
    // to the debug output.
    static std::once_flag once;
    // ALSA holds one handler for the whole process, so a single installation serves Build and
    // CAlsaStream::Open, whichever comes first.
    std::call_once(once, [] { snd_lib_error_set_handler(AlsaErrorToDebugOutput); });
}

std::u16string Utf16FromUtf8(const std::string& utf8)
{
    // The length -1 makes the conversion run up to the terminator and count it: "abc" gives 4, the
    // second call writes 4 units, and the resize cuts the string back to 3.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::u16string();
    std::u16string text(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

std::string CAlsaPcmList::OpenName(const std::string& name, bool viaPlug)
{
    if (!viaPlug)
        return name;
    if (name.find_first_of(":,'\" ") == std::string::npos)
        return "plug:" + name;
    // The quotes keep the inner name in one piece: without them the comma in "hw:0,0" would end
    // plug's first argument.
    return "plug:'" + name + "'";
}

bool CAlsaPcmList::IsOffered(const std::string& name)
{
    const std::string base = BaseOf(name);
    for (const char* leftOut : kLeftOut)
    {
        // "lavrate_high" is refused because its character at index 7 is '_', while "plughw" passes
        // although it starts with "plug", since index 4 holds 'h'.
        const size_t length = std::strlen(leftOut);
        // The converter families have variants ("lavrate_high", "samplerate_best").
        if (base == leftOut || (base.compare(0, length, leftOut) == 0 && base.size() > length && base[length] == '_'))
            return false;
    }
    return !name.empty();
}

int CAlsaPcmList::RankOf(const std::string& name)
{
    // The first four ranks need the whole name to match, so "default:CARD=PCH" ranks 5, not 0. hw
    // and plughw are matched by base because their names carry a card argument.
    const std::string base = BaseOf(name);
    if (name == "default")
        return 0;
    if (name == "pipewire")
        return 1;
    if (name == "pulse")
        return 2;
    if (name == "jack")
        return 3;
    if (base == "hw" || base == "plughw")
        return 4;
    return 5;
}

std::vector<CAlsaPcm> CAlsaPcmList::Build()
{
    QuietErrors();
    struct SHint
    {
        std::string name;
        std::string description;
        std::string io;
    };
    std::vector<SHint> hints;
    void** list = nullptr;
    // Card -1 asks for the hints of all cards. If the call fails, hints stays empty and the
    // "default" entry added below is still probed.
    if (snd_device_name_hint(-1, "pcm", &list) >= 0)
    {
        for (void** hint = list; *hint; ++hint)
        {
            SHint entry{HintOf(*hint, "NAME"), HintOf(*hint, "DESC"), HintOf(*hint, "IOID")};
            if (!IsOffered(entry.name))
                continue;
            // The first hint of a name wins; a repeat would list the same device twice.
            if (std::none_of(hints.begin(), hints.end(), [&](const SHint& other) { return other.name == entry.name; }))
                hints.push_back(entry);
        }
        snd_device_name_free_hint(list);
    }
    if (std::none_of(hints.begin(), hints.end(), [](const SHint& hint) { return hint.name == "default"; }))
        hints.insert(hints.begin(), SHint{"default", "Default ALSA Output", ""});

    // hw and plughw of one card stay together, hw first, in the cards' order.
    std::vector<std::string> cards;
    for (const SHint& hint : hints)
    {
        if (RankOf(hint.name) == 4 && std::find(cards.begin(), cards.end(), CardOf(hint.name)) == cards.end())
            cards.push_back(CardOf(hint.name));
    }
    // Smaller pairs sort first. If PCH is the first card, "hw:CARD=PCH,DEV=0" gets (4000, 0) and
    // its plughw (4000, 1); the second card's hw gets (4001, 0), and every PCM of rank 5 gets
    // (5000, 0).
    auto key = [&](const SHint& hint) {
        const int rank = RankOf(hint.name);
        if (rank != 4)
            return std::make_pair(rank * 1000, 0);
        const int card = static_cast<int>(std::find(cards.begin(), cards.end(), CardOf(hint.name)) - cards.begin());
        return std::make_pair(rank * 1000 + card, BaseOf(hint.name) == "hw" ? 0 : 1);
    };
    // Entries with equal keys, such as two hw devices of one card, keep ALSA's order because the
    // sort is stable.
    std::stable_sort(hints.begin(), hints.end(), [&](const SHint& a, const SHint& b) { return key(a) < key(b); });

    std::vector<CAlsaPcm> pcms;
    for (const SHint& hint : hints)
    {
        CAlsaPcm pcm;
        pcm.name = hint.name;
        pcm.description = hint.description.substr(0, hint.description.find('\n'));
        if (pcm.description.empty())
            pcm.description = hint.name;
        pcm.friendlyName = Utf16FromUtf8(pcm.description + " (" + pcm.name + ")");
        // The card argument counts for other PCMs than hw too: "sysdefault:CARD=PCH" and
        // "hw:CARD=PCH,DEV=0" share the hardware id PCH, while "default" has no argument and uses
        // its own name.
        const std::string card = RankOf(hint.name) == 4 || !CardOf(hint.name).empty() ? CardOf(hint.name) : std::string();
        pcm.hardwareId = card.empty() ? pcm.name : card;
        pcm.isHw = BaseOf(hint.name) == "hw";
        if (hint.io != "Input")
            pcm.render = Probe(pcm.name, SND_PCM_STREAM_PLAYBACK, &pcm.typeName);
        if (hint.io != "Output")
            pcm.capture = Probe(pcm.name, SND_PCM_STREAM_CAPTURE, &pcm.typeName);
        if (pcm.render.present || pcm.capture.present)
            pcms.push_back(std::move(pcm));
    }
    return pcms;
}
