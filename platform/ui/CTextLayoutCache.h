#pragma once

// CTextLayoutCache: pango layouts laid out once and measured or drawn again, so that a view that
// paints the same labels every frame does not shape its texts and load its fonts at each call.
// An entry is found by a key that holds everything the layout depends on: the font's LOGFONT
// (never the font's handle or record, which a new font may reuse), the text, its mnemonic
// underline, the width it is wrapped or ellipsized at, the alignment and the font attributes.
// Ownership: one per thread (pango's default font map is per thread, and its objects are not for
// several threads at once), holding at most kMaxEntries layouts; the least recently used goes
// first. Texts whose key is longer than kMaxKeyBytes are not kept.
// Threads: [any] never blocks; each thread uses its own cache, freed when the thread ends.

#include <pango/pangocairo.h>

#include <list>
#include <string_view>
#include <string>
#include <unordered_map>

class CTextLayoutCache
{
public:
    static constexpr size_t kMaxEntries = 512;
    static constexpr size_t kMaxKeyBytes = 1024;

    struct CEntry
    {
        PangoLayout* pLayout = nullptr;  // owned by the cache
        int cx = -1, cy = -1;            // the measured size, once measured (cx < 0: not yet)
    };

    CTextLayoutCache() = default;
    ~CTextLayoutCache();
    CTextLayoutCache(const CTextLayoutCache&) = delete;
    CTextLayoutCache& operator=(const CTextLayoutCache&) = delete;

    // [any] never blocks. The calling thread's cache.
    static CTextLayoutCache& OfThisThread();

    // [any] never blocks. The context layouts are made in: 96 dpi, metrics hinted, glyphs
    // antialiased in grey or not at all (borrowed, lives as long as the cache).
    PangoContext* Context(bool bAntialiased);

    // [any] never blocks. The entry of the key, now the most recently used; null when there is
    // none. The entry stays valid until the next Add.
    CEntry* Find(const std::string& key);

    // [any] never blocks. Keeps the layout under the key (the cache takes the caller's
    // reference), dropping the least recently used entry when full; null when the key is too
    // long to keep, in which case the caller keeps its reference.
    CEntry* Add(const std::string& key, PangoLayout* pLayout);

    // [any] never blocks. Lets every kept layout go.
    void Clear();

    // [any] never blocks. The number of layouts kept.
    size_t GetCount() const { return m_entries.size(); }

private:
    using CList = std::list<std::pair<std::string, CEntry>>;

    CList m_entries;  // most recently used first
    std::unordered_map<std::string_view, CList::iterator> m_index;  // views into m_entries' keys
    PangoContext* m_pContexts[2] = {nullptr, nullptr};  // not antialiased, antialiased
};
