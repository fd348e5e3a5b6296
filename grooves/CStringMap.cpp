/*
 * Serves a title, a nominal size and names looked up by index to COM callers, copying text into
 * their buffers. Both lookups read the same map but report a missing name differently, and the
 * enumeration calls report the end at once.
 */
#include "CStringMap.h"

#include <algorithm>
#include <cstring>

namespace
{
// Cuts the text to fit and still returns S_OK: "Piano" into a buffer of 4 gives "Pia" and the
// terminator, and a length of 1 gives an empty string.
HRESULT CopyText(const std::string& text, char* buffer, LONG length)
{
    if (buffer == nullptr || length <= 0)
        return E_POINTER;
    size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return S_OK;
}
} // namespace

CStringMap::CStringMap(const char* title, LONG size) : m_title(title != nullptr ? title : ""), m_size(size)
{
    if (m_title.size() > 255)
        m_title.resize(255);
}

HRESULT CStringMap::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoNameList) || IsEqualIID(riid, IID_INivoNameList2))
    {
        *ppv = static_cast<INivoNameList2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CStringMap::AddRef()
{
    // The count starts at 0, so the first QueryInterface or AddRef makes it 1.
    return static_cast<ULONG>(++m_cRef);
}

ULONG CStringMap::Release()
{
    // The count is kept in a local because the object may be gone when it is returned.
    LONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT CStringMap::GetTitle(char* buffer, LONG length)
{
    return CopyText(m_title, buffer, length);
}

HRESULT CStringMap::GetSize(LONG* pSize)
{
    if (pSize == nullptr)
        return E_POINTER;
    *pSize = m_size;
    return S_OK;
}

HRESULT CStringMap::GetName(LONG index, char* buffer, LONG length)
{
    if (index < 0 || index >= m_size)
        return E_INVALIDARG;
    auto it = m_names.find(index);
    // An index in range without an entry gives an empty string and S_OK.
    return CopyText(it != m_names.end() ? it->second : std::string(), buffer, length);
}

HRESULT CStringMap::GetEntryCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = static_cast<LONG>(m_names.size());
    return S_OK;
}

HRESULT CStringMap::GetFirst(POSITION*)
{
    return S_FALSE;
}

HRESULT CStringMap::GetNext(POSITION*, LONG*, char*, LONG)
{
    return S_FALSE;
}

HRESULT CStringMap::GetNameOf(LONG key, char* buffer, LONG length)
{
    if (buffer == nullptr || length <= 0)
        return E_POINTER;
    auto it = m_names.find(key);
    // Unlike GetName, a missing key gives S_FALSE and leaves the buffer untouched.
    if (it == m_names.end())
        return S_FALSE;
    return CopyText(it->second, buffer, length);
}
