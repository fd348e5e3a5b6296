/*
 * Gives each distinct URI a number and finds the URI again by that number. The static callbacks
 * recover the object from the handle the constructor stored, so it must stay at one address.
 */
#include "CLv2UridMap.h"

CLv2UridMap::CLv2UridMap()
{
    m_map.handle = this;
    m_map.map = &CLv2UridMap::MapCallback;
    m_unmap.handle = this;
    m_unmap.unmap = &CLv2UridMap::UnmapCallback;
}

LV2_URID CLv2UridMap::Map(const char* uri)
{
    if (uri == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_ids.find(uri);
    if (it != m_ids.end())
        return it->second;
    m_uris.push_back(std::make_unique<std::string>(uri));
    // Taken after the push, so the first URI gets 1 and 0 stays free to mean "none".
    const LV2_URID id = static_cast<LV2_URID>(m_uris.size());
    m_ids.emplace(*m_uris.back(), id);
    return id;
}

const char* CLv2UridMap::Unmap(LV2_URID urid)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (urid == 0 || urid > m_uris.size())
        return nullptr;
    // The pointer outlives the lock: each string has its own allocation and is never removed, even
    // when the vector grows.
    return m_uris[urid - 1]->c_str();
}

LV2_URID CLv2UridMap::MapCallback(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<CLv2UridMap*>(handle)->Map(uri);
}

const char* CLv2UridMap::UnmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<CLv2UridMap*>(handle)->Unmap(urid);
}
