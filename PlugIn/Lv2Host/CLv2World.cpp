/*
 * Loads the installed LV2 plug-ins through lilv once and turns each usable one into a description
 * the host can look up by class id or URI. The constructor runs Describe, which reads features and
 * ports, sorts plug-ins into effects and instruments, and builds a media parameter table from the
 * control inputs. A plug-in that needs an unknown feature, has a port that cannot be served or
 * fits neither kind is left out. After construction the list stays as it is; Presets alone goes
 * back to lilv for more data, under m_lock.
 */
#include "CLv2World.h"

#include "Lv2ClassId.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace
{
// The nodes the description asks about, made once.
struct Nodes
{
    explicit Nodes(LilvWorld* w)
        : input(lilv_new_uri(w, LV2_CORE__InputPort)), output(lilv_new_uri(w, LV2_CORE__OutputPort)),
          audio(lilv_new_uri(w, LV2_CORE__AudioPort)), control(lilv_new_uri(w, LV2_CORE__ControlPort)),
          cv(lilv_new_uri(w, LV2_CORE__CVPort)), atom(lilv_new_uri(w, LV2_ATOM__AtomPort)),
          midiEvent(lilv_new_uri(w, LV2_MIDI__MidiEvent)), integer(lilv_new_uri(w, LV2_CORE__integer)),
          toggled(lilv_new_uri(w, LV2_CORE__toggled)), enumeration(lilv_new_uri(w, LV2_CORE__enumeration)),
          logarithmic(lilv_new_uri(w, LV2_PORT_PROPS__logarithmic)), reportsLatency(lilv_new_uri(w, LV2_CORE__reportsLatency)),
          optional(lilv_new_uri(w, LV2_CORE__connectionOptional)), unit(lilv_new_uri(w, LV2_UNITS__unit)),
          symbol(lilv_new_uri(w, LV2_UNITS__symbol)), minimumSize(lilv_new_uri(w, LV2_RESIZE_PORT__minimumSize)),
          sampleRate(lilv_new_uri(w, LV2_CORE__sampleRate))
    {
    }
    // A node added to the members must be added to this list too, or it leaks. Describe keeps the
    // struct local, so the nodes go before the world that made them.
    ~Nodes()
    {
        for (LilvNode* n : {input, output, audio, control, cv, atom, midiEvent, integer, toggled, enumeration, logarithmic,
                            reportsLatency, optional, unit, symbol, minimumSize, sampleRate})
            lilv_node_free(n);
    }
    LilvNode *input, *output, *audio, *control, *cv, *atom, *midiEvent, *integer, *toggled, *enumeration, *logarithmic,
        *reportsLatency, *optional, *unit, *symbol, *minimumSize, *sampleRate;
};

// A node's text, the node freed.
std::u16string TakeText(LilvNode* node)
{
    std::u16string text = node != nullptr ? Lv2Utf16(lilv_node_as_string(node)) : std::u16string();
    lilv_node_free(node);
    return text;
}

// Takes integer and float nodes alike, since a port may write its bound as 1 or 1.0. A missing
// node, another type, an infinity or a NaN gives the fallback.
float NodeFloat(const LilvNode* node, float fallback)
{
    if (node == nullptr || !(lilv_node_is_float(node) || lilv_node_is_int(node)))
        return fallback;
    const float value = lilv_node_as_float(node);
    return std::isfinite(value) ? value : fallback;
}

// room counts the closing zero: with 32 at most 31 units are copied and the rest of the text is
// cut. room must be at least 1.
void CopyText(WCHAR* dest, const std::u16string& text, size_t room)
{
    const size_t n = std::min(text.size(), room - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), dest);
    dest[n] = 0;
}

// Reads one port; FALSE for a port the host cannot connect (and the plug-in needs).
bool DescribePort(LilvWorld* world, const Nodes& n, const LilvPlugin* p, uint32_t index, Lv2PortInfo* port)
{
    const LilvPort* lp = lilv_plugin_get_port_by_index(p, index);
    if (lp == nullptr)
        return false;
    port->index = index;
    port->symbol = lilv_node_as_string(lilv_port_get_symbol(p, lp));
    port->name = TakeText(lilv_port_get_name(p, lp));
    const bool in = lilv_port_is_a(p, lp, n.input);
    const bool out = lilv_port_is_a(p, lp, n.output);
    // A port must be exactly one of input and output; one that claims both or neither rules the
    // plug-in out.
    if (in == out)
        return false;
    if (lilv_port_is_a(p, lp, n.audio))
        port->kind = in ? Lv2PortKind::AudioIn : Lv2PortKind::AudioOut;
    else if (lilv_port_is_a(p, lp, n.control))
        port->kind = in ? Lv2PortKind::ControlIn : Lv2PortKind::ControlOut;
    else if (lilv_port_is_a(p, lp, n.cv))
        port->kind = in ? Lv2PortKind::CvIn : Lv2PortKind::CvOut;
    else if (lilv_port_is_a(p, lp, n.atom))
        port->kind = in ? Lv2PortKind::AtomIn : Lv2PortKind::AtomOut;
    else
        return lilv_port_has_property(p, lp, n.optional); // left unconnected
    if (port->kind == Lv2PortKind::AtomIn || port->kind == Lv2PortKind::AtomOut)
    {
        port->midi = lilv_port_supports_event(p, lp, n.midiEvent);
        LilvNode* size = lilv_port_get(p, lp, n.minimumSize);
        // A missing, non-integer or non-positive minimum size leaves atomSize at its default.
        if (size != nullptr && lilv_node_is_int(size) && lilv_node_as_int(size) > 0)
            port->atomSize = static_cast<uint32_t>(lilv_node_as_int(size));
        lilv_node_free(size);
    }
    // Ranges, units and scale points are read for control ports only.
    if (port->kind != Lv2PortKind::ControlIn && port->kind != Lv2PortKind::ControlOut)
        return true;
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(p, lp, &def, &min, &max);
    port->minimum = NodeFloat(min, 0.0f);
    port->maximum = NodeFloat(max, 1.0f);
    // Without a default of its own the port starts at its minimum, which has to be read first.
    port->defaultValue = NodeFloat(def, port->minimum);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    port->integer = lilv_port_has_property(p, lp, n.integer);
    port->toggled = lilv_port_has_property(p, lp, n.toggled);
    port->enumeration = lilv_port_has_property(p, lp, n.enumeration);
    port->logarithmic = lilv_port_has_property(p, lp, n.logarithmic);
    port->latency = port->kind == Lv2PortKind::ControlOut && lilv_port_has_property(p, lp, n.reportsLatency);
    // A range of 0 to 0.5 becomes 0 to 24000 here. The default is scaled along with the bounds, so
    // it keeps its place between them.
    if (lilv_port_has_property(p, lp, n.sampleRate))
    {
        // Bounds given as fractions of the rate: the host's rate is not known here yet; a
        // common one stands in.
        port->minimum *= 48000.0f;
        port->maximum *= 48000.0f;
        port->defaultValue *= 48000.0f;
    }
    // A toggle is 0 or 1 whatever bounds the plug-in wrote.
    if (port->toggled)
    {
        port->minimum = 0.0f;
        port->maximum = 1.0f;
    }
    // std::clamp needs its low bound not above its high one, so reversed bounds are swapped first.
    if (port->maximum < port->minimum)
        std::swap(port->minimum, port->maximum);
    port->defaultValue = std::clamp(port->defaultValue, port->minimum, port->maximum);
    // Only a unit described by a node with a symbol yields text; otherwise the unit stays empty.
    if (LilvNode* unit = lilv_port_get(p, lp, n.unit))
    {
        port->unit = TakeText(lilv_world_get(world, unit, n.symbol, nullptr));
        lilv_node_free(unit);
    }
    if (LilvScalePoints* points = lilv_port_get_scale_points(p, lp))
    {
        LILV_FOREACH(scale_points, i, points)
        {
            const LilvScalePoint* sp = lilv_scale_points_get(points, i);
            port->scalePoints.emplace_back(NodeFloat(lilv_scale_point_get_value(sp), 0.0f),
                                           Lv2Utf16(lilv_node_as_string(lilv_scale_point_get_label(sp))));
        }
        lilv_scale_points_free(points);
        // Sorted by value because an enumeration's parameter is the position in this list, not the
        // port's own value.
        std::sort(port->scalePoints.begin(), port->scalePoints.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // An enumeration with no points has nothing to choose from and is treated as a plain control.
    // ParamEntry relies on this when it takes size() - 1.
    if (port->enumeration && port->scalePoints.empty())
        port->enumeration = false;
    return true;
}

// The media parameter of a control input.
MediaParamEntry ParamEntry(const Lv2PortInfo& port, const std::u16string* enumText)
{
    constexpr MP_CAPS kCurves = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE | MP_CAPS_CURVE_INVSQUARE |
                                MP_CAPS_CURVE_SINE;
    MediaParamEntry e{};
    e.info.mopCaps = kCurves;
    e.info.mpdMinValue = port.minimum;
    e.info.mpdMaxValue = port.maximum;
    e.info.mpdNeutralValue = port.defaultValue;
    // Enumeration is tested before toggled and integer, so a port with several of these properties
    // takes the first that fits.
    if (port.enumeration)
    {
        e.info.mpType = MPT_ENUM;
        e.info.mopCaps = MP_CAPS_CURVE_JUMP;
        // The parameter runs over positions, not port values. With points at 0, 10 and 100 the
        // range is 0 to 2, and a default of 12 gives the neutral value 1, as 10 lies nearest. On a
        // tie the lower point stays.
        e.info.mpdMinValue = 0.0f;
        e.info.mpdMaxValue = static_cast<float>(port.scalePoints.size() - 1);
        size_t nearest = 0;
        for (size_t i = 1; i < port.scalePoints.size(); ++i)
            if (std::fabs(port.scalePoints[i].first - port.defaultValue) <
                std::fabs(port.scalePoints[nearest].first - port.defaultValue))
                nearest = i;
        e.info.mpdNeutralValue = static_cast<float>(nearest);
        e.enumText = enumText->c_str();
    }
    else if (port.toggled)
    {
        e.info.mpType = MPT_BOOL;
        e.info.mopCaps = MP_CAPS_CURVE_JUMP;
    }
    else if (port.integer)
    {
        e.info.mpType = MPT_INT;
        e.info.mopCaps = MP_CAPS_CURVE_JUMP;
    }
    else
    {
        e.info.mpType = MPT_FLOAT;
    }
    e.internalMin = e.info.mpdMinValue;
    e.internalMax = e.info.mpdMaxValue;
    CopyText(e.info.szLabel, port.name, 32);
    CopyText(e.info.szUnitText, port.unit, 32);
    return e;
}
} // namespace

// Decodes UTF-8 by hand into UTF-16; null gives an empty text. The lead byte tells how many
// continuation bytes follow: E2 82 AC starts as 2 with two more, grows to 0x82 and ends as 0x20AC.
// A stray continuation byte becomes U+FFFD.
std::u16string Lv2Utf16(const char* text)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0)
    {
        uint32_t c = *s++;
        int more = 0;
        if (c >= 0xF0)
            c &= 0x07, more = 3;
        else if (c >= 0xE0)
            c &= 0x0F, more = 2;
        else if (c >= 0xC0)
            c &= 0x1F, more = 1;
        else if (c >= 0x80)
            c = 0xFFFD;
        // Stops at the first byte that is no continuation, the closing zero included, so a cut-off
        // sequence never reads past the end. That byte is then decoded afresh as the next lead.
        for (; more > 0 && (*s & 0xC0) == 0x80; --more)
            c = (c << 6) | (*s++ & 0x3F);
        if (more > 0)
            c = 0xFFFD;
        // Above the 16-bit range a character takes a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, which gives D83D and DE00.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Describe drops a plug-in that requires anything outside this list, so adding a name here is a
// promise that the host can serve it.
const std::vector<std::string>& CLv2World::OfferedFeatures()
{
    static const std::vector<std::string> kFeatures = {
        LV2_URID__map,         LV2_URID__unmap,          LV2_OPTIONS__options,      LV2_BUF_SIZE__boundedBlockLength,
        LV2_WORKER__schedule,  LV2_LOG__log,             LV2_CORE__isLive,          LV2_CORE__hardRTCapable,
        LV2_CORE__inPlaceBroken,
    };
    return kFeatures;
}

// Built on first use, which is when the plug-ins are scanned; the language makes other threads
// wait until that is done.
CLv2World& CLv2World::Instance()
{
    static CLv2World s_world;
    return s_world;
}

CLv2World::CLv2World()
{
    m_world = lilv_world_new();
    // Without a lilv world the plug-in list stays empty and both lookups return null.
    if (m_world == nullptr)
        return;
    lilv_world_load_all(m_world);
    Describe();
}

CLv2World::~CLv2World()
{
    // An instance still alive (one leaked at the process's end) keeps the plug-in libraries the
    // world loaded; otherwise the world and every plug-in library go with the module.
    if (m_world != nullptr && m_cInstances.load() == 0)
        lilv_world_free(m_world);
}

void CLv2World::Describe()
{
    Nodes n(m_world);
    const std::vector<std::string>& offered = OfferedFeatures();
    const LilvPlugins* all = lilv_world_get_all_plugins(m_world);
    LILV_FOREACH(plugins, it, all)
    {
        const LilvPlugin* p = lilv_plugins_get(all, it);
        auto info = std::make_unique<Lv2PlugInInfo>();
        info->plugin = p;
        info->uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
        // Goes false on the first thing the host cannot serve. The features are still walked to
        // the end so that their nodes are freed, while the port loop stops at once.
        bool usable = true;
        if (LilvNodes* required = lilv_plugin_get_required_features(p))
        {
            LILV_FOREACH(nodes, r, required)
            {
                const char* feature = lilv_node_as_uri(lilv_nodes_get(required, r));
                if (std::find(offered.begin(), offered.end(), feature) == offered.end())
                    usable = false;
                // This one is accepted but remembered: the plug-in cannot have its input and
                // output in the same buffer.
                if (std::strcmp(feature, LV2_CORE__inPlaceBroken) == 0)
                    info->inPlaceBroken = true;
            }
            lilv_nodes_free(required);
        }
        const uint32_t count = lilv_plugin_get_num_ports(p);
        for (uint32_t i = 0; i < count && usable; ++i)
        {
            Lv2PortInfo port;
            if (!DescribePort(m_world, n, p, i, &port))
            {
                usable = false;
                break;
            }
            // A position in info->ports. As a port is either added or ends the whole plug-in, it
            // equals the port's LV2 index too.
            const int at = static_cast<int>(info->ports.size());
            switch (port.kind)
            {
            case Lv2PortKind::AudioIn: info->audioIns.push_back(at); break;
            case Lv2PortKind::AudioOut: info->audioOuts.push_back(at); break;
            case Lv2PortKind::ControlIn: info->controlIns.push_back(at); break;
            case Lv2PortKind::ControlOut:
                info->controlOuts.push_back(at);
                // The first port that reports latency wins, and later ones are ordinary control
                // outputs. The MIDI input below is chosen in the same way.
                if (port.latency && info->latencyPort < 0)
                    info->latencyPort = at;
                break;
            case Lv2PortKind::AtomIn:
                if (port.midi && info->midiIn < 0)
                    info->midiIn = at;
                break;
            default: break;
            }
            info->ports.push_back(std::move(port));
        }
        if (!usable)
            continue;
        const LilvPluginClass* cls = lilv_plugin_get_class(p);
        const bool instrumentClass = cls != nullptr && std::string(lilv_node_as_uri(lilv_plugin_class_get_uri(cls))) ==
                                                           LV2_CORE__InstrumentPlugin;
        // An instrument needs a MIDI input and an audio output, and either the instrument class or
        // no audio input. An effect needs one or two audio ports each way. So a plug-in with
        // stereo in and out and a MIDI input is an effect unless its class says instrument.
        if ((instrumentClass || (info->midiIn >= 0 && info->audioIns.empty())) && !info->audioOuts.empty() && info->midiIn >= 0)
            info->kind = Lv2PlugInKind::Instrument;
        else if (!info->audioIns.empty() && info->audioIns.size() <= 2 && !info->audioOuts.empty() && info->audioOuts.size() <= 2)
            info->kind = Lv2PlugInKind::Effect;
        else
            continue;
        info->clsid = Lv2ClassIdOfUri(info->uri);
        info->name = TakeText(lilv_plugin_get_name(p));
        if (info->name.empty())
            info->name = Lv2Utf16(info->uri.c_str());
        info->author = TakeText(lilv_plugin_get_author_name(p));
        if (cls != nullptr)
        {
            // The class's label less its closing word: "Delay Plugin" is a "Delay".
            info->className = Lv2Utf16(lilv_node_as_string(lilv_plugin_class_get_label(cls)));
            const std::u16string suffix = u" Plugin";
            // The label must be longer than the suffix, so cutting never leaves an empty name.
            if (info->className.size() > suffix.size() && info->className.ends_with(suffix))
                info->className.resize(info->className.size() - suffix.size());
        }
        // The enumerations' names first (the table points into them), then the table.
        info->enumTexts.reserve(info->controlIns.size());
        // Every control input gets a text, even an empty one, so that enumTexts[k] belongs to
        // controlIns[k]. Commas part the names, so a comma inside one becomes a semicolon: "Low,
        // warm" and "High" give "Low; warm,High".
        for (int at : info->controlIns)
        {
            std::u16string text;
            for (const auto& point : info->ports[at].scalePoints)
            {
                if (!text.empty())
                    text.push_back(u',');
                for (char16_t c : point.second)
                    text.push_back(c == u',' ? u';' : c);
            }
            info->enumTexts.push_back(std::move(text));
        }
        // params[k] describes controlIns[k]. From here on enumTexts must neither grow nor change,
        // or the pointers in the table would dangle.
        for (size_t k = 0; k < info->controlIns.size(); ++k)
            info->params.push_back(ParamEntry(info->ports[info->controlIns[k]], &info->enumTexts[k]));
        // One empty entry closes the table, so params holds one more than there are control inputs
        // and is never empty.
        info->params.push_back(MediaParamEntry{{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr});
        m_plugins.push_back(std::move(info));
    }
}

// Null when no usable plug-in has this class id. The pointer belongs to the world and must not be
// freed by the caller.
const Lv2PlugInInfo* CLv2World::Find(REFCLSID clsid) const
{
    for (const auto& p : m_plugins)
        if (IsEqualGUID(p->clsid, clsid))
            return p.get();
    return nullptr;
}

const Lv2PlugInInfo* CLv2World::FindUri(const std::string& uri) const
{
    for (const auto& p : m_plugins)
        if (p->uri == uri)
            return p.get();
    return nullptr;
}

// Lists a plug-in's presets as (name, URI) pairs. The lock keeps two callers from loading into the
// lilv world at once. info must come from this world, as its lilv plug-in is used directly.
std::vector<std::pair<std::u16string, std::string>> CLv2World::Presets(const Lv2PlugInInfo& info)
{
    std::vector<std::pair<std::u16string, std::string>> out;
    std::lock_guard<std::mutex> lock(m_lock);
    LilvNode* presetClass = lilv_new_uri(m_world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(m_world, "http://www.w3.org/2000/01/rdf-schema#label");
    if (LilvNodes* presets = lilv_plugin_get_related(info.plugin, presetClass))
    {
        LILV_FOREACH(nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            // The preset's own data has to be loaded before its label can be found.
            lilv_world_load_resource(m_world, preset);
            std::u16string name = TakeText(lilv_world_get(m_world, preset, label, nullptr));
            // A preset without a label is listed under its URI, so it can still be chosen.
            if (name.empty())
                name = Lv2Utf16(lilv_node_as_uri(preset));
            out.emplace_back(std::move(name), lilv_node_as_uri(preset));
        }
        lilv_nodes_free(presets);
    }
    lilv_node_free(label);
    lilv_node_free(presetClass);
    // Pairs sort by name and then by URI, so presets of the same name keep a fixed order.
    std::sort(out.begin(), out.end());
    return out;
}
