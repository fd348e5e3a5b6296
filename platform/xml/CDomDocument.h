#pragma once

// CDomDocument: the XML document object behind CLSID_DOMDocument, a pugixml document with the
// DOM calls of MsXml.h. Elements made by createElement wait in a hidden holder element of the
// same pugixml document until they are appended; the holder is never shown, walked or saved.
// Ownership: COM-counted; every node object holds a reference on its document, and the
// document keeps a weak table of the live node objects so that one node has one object.
// Threads: [any]; one thread at a time per document (no lock).

#include "MsXml.h"

#include <pugixml.hpp>

#include <atomic>
#include <unordered_map>

class CDomNode;

class CDomDocument final : public IXMLDOMDocument
{
public:
    // [any] may block. A new document holding one reference for the caller, queried for riid.
    static HRESULT Create(REFIID riid, void** ppv);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IXMLDOMNode (the document node)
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

    // IXMLDOMDocument
    HRESULT get_documentElement(IXMLDOMElement** ppElement) override;
    HRESULT createElement(BSTR tagName, IXMLDOMElement** ppElement) override;
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* pSuccess) override;
    HRESULT load(VARIANT source, VARIANT_BOOL* pSuccess) override;
    HRESULT save(VARIANT destination) override;

    // The node operations shared by the document and its node objects, on pugixml handles.
    HRESULT NodeName(const pugi::xml_node& node, BSTR* pName);
    HRESULT NodeType(const pugi::xml_node& node, DOMNodeType* pType);
    HRESULT NodeText(const pugi::xml_node& node, BSTR* pText);
    HRESULT NodeParent(const pugi::xml_node& node, IXMLDOMNode** ppParent);
    HRESULT NodeFirstChild(const pugi::xml_node& node, IXMLDOMNode** ppChild);
    HRESULT NodeNextSibling(const pugi::xml_node& node, IXMLDOMNode** ppSibling);
    HRESULT NodeHasChildren(const pugi::xml_node& node, VARIANT_BOOL* pHas);
    HRESULT NodeInsert(const pugi::xml_node& parent, IXMLDOMNode* newChild, IXMLDOMNode* refChild,
                       IXMLDOMNode** ppOut);

    // The one node object of a node or attribute (the document itself for the document node);
    // null for an empty handle. (AddRef'd, caller releases)
    IXMLDOMNode* Wrap(const pugi::xml_node& node);
    IXMLDOMNode* Wrap(const pugi::xml_attribute& attribute);

    // Called by a node object when it goes away.
    void Forget(const void* key);

private:
    CDomDocument();
    ~CDomDocument();

    // Drops every node object's handle (their nodes are about to go) and empties the document.
    void Reset();
    // Parses UTF-8 or auto-detected bytes into the document.
    HRESULT Parse(const void* pData, size_t cbData, pugi::xml_encoding encoding, VARIANT_BOOL* pSuccess);
    // The first sibling from node on that is not the hidden holder.
    pugi::xml_node Visible(pugi::xml_node node) const;
    // The node of a node object of this document; empty when it is not one of ours.
    pugi::xml_node NodeOf(IXMLDOMNode* pNode);

    std::atomic<ULONG> m_cRef{1};
    pugi::xml_document m_doc;
    pugi::xml_node m_holder;                               // the hidden holder of new elements
    std::unordered_map<const void*, CDomNode*> m_objects;  // weak: node objects by node
};
