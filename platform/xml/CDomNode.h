#pragma once

// CDomNode: the object of one node of a CDomDocument other than the document node: an element,
// an attribute, a text, a comment or a processing instruction. The element calls answer
// E_NOTIMPL on the other kinds.
// Ownership: COM-counted; holds one reference on its document. Made only by CDomDocument::Wrap.
// Threads: those of its document.

#include "MsXml.h"

#include <pugixml.hpp>

#include <atomic>

class CDomDocument;

// The private interface id through which a document recognises its own node objects.
DEFINE_GUID(IID_CDomNodeSelf, 0x7A1C2E51, 0x3B0D, 0x4C7E, 0x9B, 0x41, 0x52, 0x0E, 0x6D, 0x18, 0xA2, 0x93);

class CDomNode final : public IXMLDOMElement
{
public:
    CDomNode(CDomDocument* pDocument, const pugi::xml_node& node);
    CDomNode(CDomDocument* pDocument, const pugi::xml_attribute& attribute);

    // IUnknown. IID_CDomNodeSelf hands out this object (AddRef'd).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IXMLDOMNode
    HRESULT get_nodeName(BSTR* pName) override;
    HRESULT get_nodeType(DOMNodeType* pType) override;
    HRESULT get_text(BSTR* pText) override;
    HRESULT get_parentNode(IXMLDOMNode** ppParent) override;
    HRESULT get_firstChild(IXMLDOMNode** ppChild) override;
    HRESULT get_nextSibling(IXMLDOMNode** ppSibling) override;
    HRESULT hasChildNodes(VARIANT_BOOL* pHas) override;
    HRESULT get_attributes(IXMLDOMNamedNodeMap** ppMap) override;
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** ppOut) override;
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** ppOut) override;

    // IXMLDOMElement
    HRESULT get_tagName(BSTR* pName) override;
    HRESULT getAttribute(BSTR name, VARIANT* pValue) override;
    HRESULT setAttribute(BSTR name, VARIANT value) override;

    // The node (empty for an attribute or a node whose document was reloaded).
    const pugi::xml_node& Node() const { return m_node; }
    CDomDocument* Document() const { return m_pDocument; }
    BOOL IsAttribute() const { return m_attribute ? TRUE : FALSE; }
    // The document was emptied: the node is gone; every call answers E_FAIL from now on.
    void Detach();

private:
    ~CDomNode();

    // The parent, first child or next sibling through the document (pfnFind): E_POINTER,
    // E_FAIL once detached, S_FALSE (null) for an attribute.
    HRESULT Related(IXMLDOMNode** ppNode, HRESULT (CDomDocument::*pfnFind)(const pugi::xml_node&, IXMLDOMNode**));

    std::atomic<ULONG> m_cRef{1};
    CDomDocument* m_pDocument;  // one reference held
    pugi::xml_node m_node;
    pugi::xml_attribute m_attribute;
    BOOL m_bDetached = FALSE;
};
