#pragma once

// CLv2UridMap: the URID map and unmap features every LV2 plug-in instance of the process shares:
// a URI gets a number once, for the life of the process.
// Ownership: one per process (CLv2World's). Threads: [any]; map and unmap take the map's lock
// (plug-ins map their URIs when they are made, never while they run).

#include <lv2/urid/urid.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CLv2UridMap
{
public:
    CLv2UridMap();
    CLv2UridMap(const CLv2UridMap&) = delete;
    CLv2UridMap& operator=(const CLv2UridMap&) = delete;

    LV2_URID Map(const char* uri);
    // Null for a number never given.
    const char* Unmap(LV2_URID urid);

    LV2_URID_Map* MapFeatureData() { return &m_map; }
    LV2_URID_Unmap* UnmapFeatureData() { return &m_unmap; }

private:
    static LV2_URID MapCallback(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    std::mutex m_lock;
    std::unordered_map<std::string, LV2_URID> m_ids;   // guarded by m_lock
    std::vector<std::unique_ptr<std::string>> m_uris; // guarded by m_lock; index = urid - 1
    LV2_URID_Map m_map{};
    LV2_URID_Unmap m_unmap{};
};
