// CBitmapCache: shared bitmaps by resource id.

#include "CBitmapCache.h"

#include "UiResources.h"

namespace
{
CBitmapCache* g_pInstance = nullptr;
}

CBitmapCache* CBitmapCache::GetInstance()
{
    if (g_pInstance == nullptr)
        g_pInstance = new CBitmapCache();
    return g_pInstance;
}

void CBitmapCache::DestroyInstance()
{
    delete g_pInstance;
    // Resetting the pointer lets a later GetInstance start a new, empty cache instead of returning
    // the deleted one.
    g_pInstance = nullptr;
}

BOOL CBitmapCache::AddRef(int nId)
{
    auto it = m_entries.find(nId);
    if (it != m_entries.end())
    {
        ++it->second.nRefs;
        return TRUE;
    }
    CEntry entry;
    entry.bitmap = std::make_unique<CBitmap>();
    entry.nRefs = 1;
    // Zero width and height without LR_DEFAULTSIZE load the bitmap at its own size.
    HANDLE hImage = ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(nId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    // After a failed load the entry still counts references, so the caller's Release finds it; the
    // load is tried again only after the count has dropped to 0 and the entry is gone.
    if (hImage != nullptr)
        entry.bitmap->Attach(hImage);
    m_entries.emplace(nId, std::move(entry));
    return TRUE;
}

BOOL CBitmapCache::Release(int nId)
{
    auto it = m_entries.find(nId);
    if (it == m_entries.end())
        return FALSE;
    if (it->second.nRefs > 0 && --it->second.nRefs == 0)
        m_entries.erase(it);
    return TRUE;
}

void CBitmapCache::Replace(int* pnHeldId, int nNewId)
{
    // Taking the new reference first matters when both ids are equal: the count goes from 1 to 2
    // and back to 1, whereas the other order would free the bitmap and load it again.
    if (nNewId != 0)
        AddRef(nNewId);
    if (*pnHeldId != 0)
        Release(*pnHeldId);
    *pnHeldId = nNewId;
}

CBitmap* CBitmapCache::Lookup(int nId)
{
    auto it = m_entries.find(nId);
    return it == m_entries.end() ? nullptr : it->second.bitmap.get();
}

int CBitmapCache::GetRefCount(int nId) const
{
    auto it = m_entries.find(nId);
    return it == m_entries.end() ? 0 : it->second.nRefs;
}

CSize GetBitmapSize(CBitmap* pBitmap)
{
    BITMAP bm{};
    if (pBitmap == nullptr || pBitmap->GetSafeHandle() == nullptr || pBitmap->GetBitmap(&bm) == 0)
        return CSize(0, 0);
    return CSize(bm.bmWidth, bm.bmHeight);
}
