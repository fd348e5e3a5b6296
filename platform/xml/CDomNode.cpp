/*
 * Represents one pugixml node or attribute as a COM object. It carries either a node handle or an
 * attribute handle, and calls branch on which one is set. Attribute answers are given here, while
 * node work goes to the owning document, whose table ensures one object per node. When the
 * document is cleared it calls Detach, after which the object stays alive for its holders but its
 * DOM calls fail.
 */
#include "CDomNode.h"

#include "CDomDocument.h"
#include "CDomNamedNodeMap.h"

#include <new>
#include <string>

CDomNode::CDomNode(CDomDocument* pDocument, const pugi::xml_node& node) : m_pDocument(pDocument), m_node(node)
{
    m_pDocument->AddRef();
}

CDomNode::CDomNode(CDomDocument* pDocument, const pugi::xml_attribute& attribute)
    : m_pDocument(pDocument), m_attribute(attribute)
{
    m_pDocument->AddRef();
}

CDomNode::~CDomNode()
{
    // A detached object is no longer in the table, and its old address may by now belong to
    // another node's entry, so Forget is skipped.
    if (!m_bDetached)
    {
        if (m_attribute)
            m_pDocument->Forget(m_attribute.internal_object());
        else
            m_pDocument->Forget(m_node.internal_object());
    }
    // Has to come last: this may be the final reference, and Forget needs the document alive.
    m_pDocument->Release();
}

// The document reference is kept, so m_pDocument remains valid until this object is destroyed.
void CDomNode::Detach()
{
    m_bDetached = TRUE;
    m_node = pugi::xml_node();
    m_attribute = pugi::xml_attribute();
}

HRESULT CDomNode::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Hands out the CDomNode pointer itself rather than an interface pointer, matching the
    // CDomNode** that CDomDocument::NodeOf passes.
    if (IsEqualGUID(riid, IID_CDomNodeSelf))
    {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    // The element interface is given to elements only; a text or attribute object asked for it
    // gets E_NOINTERFACE.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IXMLDOMNode) ||
        (IsEqualGUID(riid, IID_IXMLDOMElement) && m_node.type() == pugi::node_element))
    {
        *ppv = static_cast<IXMLDOMElement*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CDomNode::AddRef()
{
    return ++m_cRef;
}

ULONG CDomNode::Release()
{
    ULONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return cRef;
}

HRESULT CDomNode::get_nodeName(BSTR* pName)
{
    if (!pName)
        return E_POINTER;
    *pName = nullptr;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
    {
        // The document's helpers take node handles only, so an attribute's name is converted here.
        std::u16string name = FromUtf8(m_attribute.name());
        *pName = SysAllocStringLen(name.c_str(), static_cast<UINT>(name.size()));
        return *pName ? S_OK : E_OUTOFMEMORY;
    }
    return m_pDocument->NodeName(m_node, pName);
}

HRESULT CDomNode::get_nodeType(DOMNodeType* pType)
{
    if (!pType)
        return E_POINTER;
    *pType = NODE_INVALID;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
    {
        *pType = NODE_ATTRIBUTE;
        return S_OK;
    }
    return m_pDocument->NodeType(m_node, pType);
}

HRESULT CDomNode::get_text(BSTR* pText)
{
    if (!pText)
        return E_POINTER;
    *pText = nullptr;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
    {
        std::u16string value = FromUtf8(m_attribute.value());
        *pText = SysAllocStringLen(value.c_str(), static_cast<UINT>(value.size()));
        return *pText ? S_OK : E_OUTOFMEMORY;
    }
    return m_pDocument->NodeText(m_node, pText);
}

// Keeps the null, detached and attribute checks in one place, so the three navigation calls differ
// only in the document method they pass.
HRESULT CDomNode::Related(IXMLDOMNode** ppNode, HRESULT (CDomDocument::*pfnFind)(const pugi::xml_node&, IXMLDOMNode**))
{
    if (!ppNode)
        return E_POINTER;
    *ppNode = nullptr;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
        return S_FALSE;
    return (m_pDocument->*pfnFind)(m_node, ppNode);
}

HRESULT CDomNode::get_parentNode(IXMLDOMNode** ppParent)
{
    return Related(ppParent, &CDomDocument::NodeParent);
}

HRESULT CDomNode::get_firstChild(IXMLDOMNode** ppChild)
{
    return Related(ppChild, &CDomDocument::NodeFirstChild);
}

HRESULT CDomNode::get_nextSibling(IXMLDOMNode** ppSibling)
{
    return Related(ppSibling, &CDomDocument::NodeNextSibling);
}

HRESULT CDomNode::hasChildNodes(VARIANT_BOOL* pHas)
{
    if (!pHas)
        return E_POINTER;
    *pHas = VARIANT_FALSE;
    if (m_bDetached)
        return E_FAIL;
    // An attribute counts as having no children: the call succeeds with the VARIANT_FALSE set
    // above.
    if (m_attribute)
        return S_OK;
    return m_pDocument->NodeHasChildren(m_node, pHas);
}

HRESULT CDomNode::get_attributes(IXMLDOMNamedNodeMap** ppMap)
{
    if (!ppMap)
        return E_POINTER;
    *ppMap = nullptr;
    if (m_bDetached)
        return E_FAIL;
    // Other node kinds have no map and give S_FALSE with null. A new map starts with one
    // reference, which is the caller's.
    if (m_attribute || m_node.type() != pugi::node_element)
        return S_FALSE;
    *ppMap = new (std::nothrow) CDomNamedNodeMap(this);
    return *ppMap ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomNode::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
        return E_INVALIDARG;
    return m_pDocument->NodeInsert(m_node, newChild, nullptr, ppOut);
}

HRESULT CDomNode::insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    if (m_bDetached)
        return E_FAIL;
    if (m_attribute)
        return E_INVALIDARG;
    if (refChild.vt == VT_EMPTY || refChild.vt == VT_NULL)
        return m_pDocument->NodeInsert(m_node, newChild, nullptr, ppOut);
    if (refChild.vt != VT_UNKNOWN || !refChild.punkVal)
        return E_INVALIDARG;
    IXMLDOMNode* pRef = nullptr;
    // Whether the reference is a child of this node is checked later, in NodeInsert; here it only
    // has to be a DOM node.
    if (FAILED(refChild.punkVal->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&pRef))))
        return E_INVALIDARG;
    HRESULT hr = m_pDocument->NodeInsert(m_node, newChild, pRef, ppOut);
    pRef->Release();
    return hr;
}

HRESULT CDomNode::get_tagName(BSTR* pName)
{
    if (!pName)
        return E_POINTER;
    *pName = nullptr;
    if (m_bDetached)
        return E_FAIL;
    // For an attribute m_node is empty and its type is not element, so this test covers that case
    // as well.
    if (m_node.type() != pugi::node_element)
        return E_NOTIMPL;
    return m_pDocument->NodeName(m_node, pName);
}

HRESULT CDomNode::getAttribute(BSTR name, VARIANT* pValue)
{
    if (!pValue)
        return E_POINTER;
    VariantInit(pValue);
    if (m_bDetached)
        return E_FAIL;
    if (m_node.type() != pugi::node_element)
        return E_NOTIMPL;
    std::string key = ToUtf8(name ? name : u"");
    pugi::xml_attribute attribute = m_node.attribute(key.c_str());
    if (!attribute)
    {
        // VT_NULL with S_FALSE marks a missing attribute, as distinct from one that is present but
        // empty, which gives a zero-length VT_BSTR.
        pValue->vt = VT_NULL;
        return S_FALSE;
    }
    std::u16string value = FromUtf8(attribute.value());
    pValue->bstrVal = SysAllocStringLen(value.c_str(), static_cast<UINT>(value.size()));
    if (!pValue->bstrVal)
        return E_OUTOFMEMORY;
    // The type is set only after the allocation succeeded, so on failure the VARIANT remains
    // VT_EMPTY and can be cleared normally.
    pValue->vt = VT_BSTR;
    return S_OK;
}

HRESULT CDomNode::setAttribute(BSTR name, VARIANT value)
{
    if (m_bDetached)
        return E_FAIL;
    if (m_node.type() != pugi::node_element)
        return E_NOTIMPL;
    std::string key = ToUtf8(name ? name : u"");
    // The same characters as in CDomDocument::createElement are refused, since the name is written
    // out as markup.
    if (key.empty() || key.find_first_of(" \t\r\n<>&\"'/=") != std::string::npos)
        return E_INVALIDARG;
    VARIANT text;
    VariantInit(&text);
    // Converts into a separate VARIANT, leaving the caller's value alone; a VT_I4 of 5 becomes
    // "5". A value that has no string form returns the conversion's error before the attribute is
    // touched.
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        return hr;
    std::string utf8 = ToUtf8(text.bstrVal ? text.bstrVal : u"");
    VariantClear(&text);
    // An existing attribute is reused and its value replaced, so setting a name twice does not add
    // a second one.
    pugi::xml_attribute attribute = m_node.attribute(key.c_str());
    if (!attribute)
        attribute = m_node.append_attribute(key.c_str());
    if (!attribute || !attribute.set_value(utf8.c_str()))
        return E_OUTOFMEMORY;
    return S_OK;
}
