// CTextLayoutCache: the calling thread's laid-out texts, least recently used dropped first.

#include "CTextLayoutCache.h"

// Keeps pango layouts in a recency-ordered list with a hash index beside it, whose keys are views
// into the strings held by the list's nodes. Find and Add bring the entry they touch to the front
// by splicing, which relinks the node without moving it, so the index's iterators and views stay
// valid. Layouts made in one of the two lazily created contexts are handed to Add when Find
// misses. Destruction releases the layouts first, then the contexts.
CTextLayoutCache::~CTextLayoutCache()
{
    Clear();
    for (PangoContext*& pContext : m_pContexts)
    {
        if (pContext)
            g_object_unref(pContext);
        pContext = nullptr;
    }
}

void CTextLayoutCache::Clear()
{
    // The index goes first, since its keys view strings that clearing the list destroys.
    m_index.clear();
    for (auto& item : m_entries)
        g_object_unref(item.second.pLayout);
    m_entries.clear();
}

CTextLayoutCache& CTextLayoutCache::OfThisThread()
{
    thread_local CTextLayoutCache t_cache;
    return t_cache;
}

PangoContext* CTextLayoutCache::Context(bool bAntialiased)
{
    // A reference to the slot, so that the context made below is kept for later calls.
    PangoContext*& pContext = m_pContexts[bAntialiased ? 1 : 0];
    if (!pContext)
    {
        // Made over an image surface with no transformation, as a context made over any
        // unflipped bitmap's surface is: its layouts draw there as one made there would.
        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(pSurface);
        pContext = pango_cairo_create_context(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(pSurface);
        pango_cairo_context_set_resolution(pContext, 96);
        cairo_font_options_t* pOptions = cairo_font_options_create();
        cairo_font_options_set_antialias(pOptions, bAntialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(pContext, pOptions);
        cairo_font_options_destroy(pOptions);
    }
    return pContext;
}

CTextLayoutCache::CEntry* CTextLayoutCache::Find(const std::string& key)
{
    auto it = m_index.find(std::string_view(key));
    if (it == m_index.end())
        return nullptr;
    if (it->second != m_entries.begin())
        m_entries.splice(m_entries.begin(), m_entries, it->second);
    return &it->second->second;
}

CTextLayoutCache::CEntry* CTextLayoutCache::Add(const std::string& key, PangoLayout* pLayout)
{
    if (!pLayout || key.size() > kMaxKeyBytes)
        return nullptr;
    auto it = m_index.find(std::string_view(key));
    if (it != m_index.end())
    {
        // Kept already: the new layout replaces the old one.
        CEntry& entry = it->second->second;
        g_object_unref(entry.pLayout);
        // The fresh entry also puts cx and cy back to -1, so a size measured for the old layout is
        // not taken for the new one.
        entry = CEntry{pLayout};
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return &entry;
    }
    while (m_entries.size() >= kMaxEntries)
    {
        auto& last = m_entries.back();
        // Must come before pop_back: the lookup reads the key's string, which lives in the node
        // being dropped.
        m_index.erase(std::string_view(last.first));
        g_object_unref(last.second.pLayout);
        m_entries.pop_back();
    }
    m_entries.emplace_front(key, CEntry{pLayout});
    // The view is taken from the stored key, not from the parameter, whose string may not outlive
    // the call.
    m_index.emplace(std::string_view(m_entries.front().first), m_entries.begin());
    return &m_entries.front().second;
}
