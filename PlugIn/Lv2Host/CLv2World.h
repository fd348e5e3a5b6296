#pragma once

// CLv2World: the system's LV2 plug-ins as lilv finds them (the bundles under LV2_PATH, else the
// standard folders), read once per process: each plug-in the module can host, with its class id,
// kind, names and ports. A plug-in is offered as an instrument (an instrument plug-in, or one with
// a MIDI input and audio outputs only) or an audio effect (one or two audio inputs and outputs);
// one that requires a feature the host does not offer, or has a port the host cannot connect, is
// left out. The world also keeps the URID map every instance shares.
// Ownership: one per module load, made at the first Instance(); freed when the module is unloaded
// (or the process ends) with no plug-in instance left, else kept for the instances that remain.
// Threads: [any]; Instance() may block (reads every bundle's data the first time); the lists are
// read-only afterwards. Preset lookups take the world's lock.

#include "CLv2UridMap.h"
#include "Lv2PlugInInfo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvNodeImpl LilvNode;

class CLv2World
{
public:
    static CLv2World& Instance();
    ~CLv2World();
    CLv2World(const CLv2World&) = delete;
    CLv2World& operator=(const CLv2World&) = delete;

    size_t Count() const { return m_plugins.size(); }
    const Lv2PlugInInfo& At(size_t i) const { return *m_plugins[i]; }
    // Null when no plug-in of the class id (or URI) is installed.
    const Lv2PlugInInfo* Find(REFCLSID clsid) const;
    const Lv2PlugInInfo* FindUri(const std::string& uri) const;

    LilvWorld* World() const { return m_world; }
    CLv2UridMap& Urids() { return m_urids; }
    // The features a plug-in may require and be listed (URIs).
    static const std::vector<std::string>& OfferedFeatures();

    // The plug-in's presets: (label, preset URI), sorted by label. [ui] may block.
    std::vector<std::pair<std::u16string, std::string>> Presets(const Lv2PlugInInfo& info);
    // The world's lock, for what reads the world's data after the start (presets, state).
    std::mutex& Lock() { return m_lock; }
    // [any] never blocks. Counts the plug-in instances made from the world's plug-ins: the world
    // is freed at the end only when none is left.
    void InstanceMade() { ++m_cInstances; }
    void InstanceGone() { --m_cInstances; }

private:
    CLv2World();
    void Describe();

    LilvWorld* m_world = nullptr;
    CLv2UridMap m_urids;
    std::vector<std::unique_ptr<Lv2PlugInInfo>> m_plugins;
    std::mutex m_lock;
    std::atomic<long> m_cInstances{0};
};

// A lilv text as UTF-16 (UTF-8 decoded).
std::u16string Lv2Utf16(const char* text);
