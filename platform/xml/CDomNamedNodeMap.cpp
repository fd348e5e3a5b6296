/*
 * Presents an element's attributes by index and count, reading them from the pugixml node on each
 * call, so changes made between calls show up. The map keeps its element object alive, which in
 * turn keeps the document alive.
 */
#include "CDomNamedNodeMap.h"

#include "CDomDocument.h"
#include "CDomNode.h"

CDomNamedNodeMap::CDomNamedNodeMap(CDomNode* pElement) : m_pElement(pElement)
{
    m_pElement->AddRef();
}

CDomNamedNodeMap::~CDomNamedNodeMap()
{
    m_pElement->Release();
}

HRESULT CDomNamedNodeMap::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IXMLDOMNamedNodeMap))
    {
        *ppv = static_cast<IXMLDOMNamedNodeMap*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CDomNamedNodeMap::AddRef()
{
    return ++m_cRef;
}

ULONG CDomNamedNodeMap::Release()
{
    ULONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return cRef;
}

HRESULT CDomNamedNodeMap::get_item(long index, IXMLDOMNode** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    *ppItem = nullptr;
    // The handle is empty once the document has been cleared, so a map that outlives a reload
    // fails here.
    if (!m_pElement->Node())
        return E_FAIL;
    if (index < 0)
        return S_FALSE;
    pugi::xml_attribute attribute = m_pElement->Node().first_attribute();
    // Walks the list from the start. With two attributes, index 1 gives the second, and index 2
    // runs off the end and returns S_FALSE.
    for (long i = 0; attribute && i < index; ++i)
        attribute = attribute.next_attribute();
    if (!attribute)
        return S_FALSE;
    *ppItem = m_pElement->Document()->Wrap(attribute);
    return *ppItem ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomNamedNodeMap::get_length(long* pLength)
{
    if (!pLength)
        return E_POINTER;
    *pLength = 0;
    if (!m_pElement->Node())
        return E_FAIL;
    for (pugi::xml_attribute attribute = m_pElement->Node().first_attribute(); attribute;
         attribute = attribute.next_attribute())
        ++*pLength;
    return S_OK;
}
