/*
 * Serves one borrowed instrument definition through a reference-counted interface, and gives
 * access to the one definition store of the process. A client reads the number of names, then
 * fetches them by index; the title and the names both leave through CopyText, which converts them
 * and cuts them to the client's buffer.
 */
#include "CINivoNameList.h"

#include "TextApi.h"

#include <algorithm>

CInstrumentDefStore& GetInstrumentDefStore()
{
    static CInstrumentDefStore store;
    return store;
}

HRESULT CINivoNameList::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoNameList))
        return E_NOINTERFACE;
    *ppv = static_cast<INivoNameList*>(this);
    AddRef();
    return S_OK;
}

ULONG CINivoNameList::Release()
{
    // The new count is kept in a local because the object's members are gone after the delete.
    const LONG n = --m_cRef;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CINivoNameList::CopyText(const std::u16string& text, char* buffer, LONG length)
{
    if (buffer == nullptr || length <= 0)
        return E_POINTER;
    // The code page is single-byte: a character is a byte.
    const int cch = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(length - 1)));
    // With 10 characters and a buffer of 8, cch is 7 and the terminator lands at buffer[7]; a
    // failed conversion gives 0 and so an empty string.
    int n = cch > 0 ? WideCharToMultiByte(CP_ACP, 0, text.c_str(), cch, buffer, cch, nullptr, nullptr) : 0;
    if (n < 0 || n > cch)
        n = 0;
    buffer[n] = 0;
    return S_OK;
}

HRESULT CINivoNameList::GetTitle(char* buffer, LONG length)
{
    return CopyText(m_pDef->title, buffer, length);
}

HRESULT CINivoNameList::GetSize(LONG* pSize)
{
    if (pSize == nullptr)
        return E_POINTER;
    *pSize = static_cast<LONG>(m_pDef->names.size());
    return S_OK;
}

HRESULT CINivoNameList::GetName(LONG index, char* buffer, LONG length)
{
    if (index < 0 || index >= static_cast<LONG>(m_pDef->names.size()))
        return E_INVALIDARG;
    return CopyText(m_pDef->names[static_cast<size_t>(index)], buffer, length);
}
