#pragma once

// What the module knows of one LV2 plug-in from the world's data, read once: its URI, class id,
// names, kind, ports and the parameter table its media parameters are made from.
// Ownership: CLv2World's, for the life of the process. Threads: read-only once made.

#include "CParamEnvelope.h"
#include "Guid.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct LilvPluginImpl LilvPlugin;

enum class Lv2PortKind
{
    AudioIn,
    AudioOut,
    ControlIn,
    ControlOut,
    AtomIn,
    AtomOut,
    CvIn,
    CvOut,
};

struct Lv2PortInfo
{
    Lv2PortKind kind = Lv2PortKind::ControlIn;
    uint32_t index = 0;
    std::string symbol;
    std::u16string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    bool integer = false;
    bool toggled = false;
    bool enumeration = false;
    bool logarithmic = false;
    bool latency = false;   // a control output that reports the plug-in's latency
    bool midi = false;      // an atom port that carries MIDI events
    uint32_t atomSize = 0;  // the buffer an atom port asks for at least (0: no wish)
    std::u16string unit;    // the unit's symbol, empty when the port names none
    std::vector<std::pair<float, std::u16string>> scalePoints; // sorted by value
};

enum class Lv2PlugInKind
{
    Instrument,
    Effect,
};

struct Lv2PlugInInfo
{
    std::string uri;
    CLSID clsid{};
    std::u16string name;
    std::u16string author;
    std::u16string className; // the LV2 class's label ("Delay", "Instrument", ...)
    Lv2PlugInKind kind = Lv2PlugInKind::Effect;
    const LilvPlugin* plugin = nullptr; // the world's
    std::vector<Lv2PortInfo> ports;     // in port-index order
    // Port positions (into ports) by role.
    std::vector<int> audioIns, audioOuts, controlIns, controlOuts;
    int midiIn = -1;
    int latencyPort = -1;
    // The plug-in may not have an output share a buffer with an input.
    bool inPlaceBroken = false;
    // The media parameters' table: one entry per control input (in controlIns order), then the
    // empty closing entry. The enumerations' names stay in enumTexts.
    std::vector<MediaParamEntry> params;
    std::vector<std::u16string> enumTexts;
};
