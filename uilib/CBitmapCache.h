#pragma once

// CBitmapCache: the bitmaps of the skinned controls, loaded once per resource id from the
// resource module (AfxGetResourceHandle) as DIB sections, shared by every user and freed when
// the last user lets go. Users pair every AddRef with one Release and never delete a bitmap
// they looked up.
// Ownership: one instance for the process, made on first use, deleted by DestroyInstance (the
// application's exit); owns its bitmaps.
// Threads: [ui] only.

#include "AfxWin.h"

#include <map>
#include <memory>

class CBitmapCache
{
public:
    // [ui] The instance, made on first call.
    static CBitmapCache* GetInstance();
    // [ui] Deletes the instance and every bitmap still in it.
    static void DestroyInstance();

    // [ui] Loads the bitmap on its first reference, counts the others. Returns non-zero. A
    // resource that cannot be loaded still gets an entry, whose bitmap has no handle.
    BOOL AddRef(int nId);
    // [ui] 0 when the id has no entry; otherwise counts one reference down (never below 0) and
    // frees the bitmap at 0. Returns non-zero.
    BOOL Release(int nId);
    // [ui] The id's bitmap (borrowed), nullptr when the id has no entry.
    CBitmap* Lookup(int nId);

    // [ui] A holder's id changes: a reference on the new id (0: none) is taken, then the old
    // one's given back, and the holder's id becomes the new one.
    void Replace(int* pnHeldId, int nNewId);

    // The number of references to the id (0 without an entry), and the number of entries.
    int GetRefCount(int nId) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    struct CEntry
    {
        std::unique_ptr<CBitmap> bitmap;
        int nRefs = 0;
    };
    CBitmapCache() = default;

    std::map<int, CEntry> m_entries;
};

// [ui] The size of a bitmap (0, 0 for nullptr or a bitmap without a handle).
CSize GetBitmapSize(CBitmap* pBitmap);
