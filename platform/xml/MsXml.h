#pragma once

// The XML document service: a small DOM in the shape of the system's XML COM service, enough
// for building a document (elements, attributes), saving it to a file and reading a file back
// and walking its nodes. Objects are COM-counted; the document is created by class id
// (CoCreateInstance(CLSID_DOMDocument, ...)) once MsXmlRegisterClasses has entered the class in
// the process's class table. Nodes handed out for the same node of a document are the same
// object for as long as someone holds them, so pointers can be compared.
// Threads: [any] may block (allocates, file I/O); one document and its nodes are used by one
// thread at a time.

#include "Com.h"

enum DOMNodeType
{
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12
};

struct IXMLDOMNamedNodeMap;

// One node: an element, an attribute, a text, a comment, a processing instruction or the
// document itself. Every out-pointer is nulled first (E_POINTER when null). Navigation answers
// S_FALSE with null where there is no such node.
struct IXMLDOMNode : public IUnknown
{
    // "#text", "#comment", "#cdata-section", "#document", else the element's, attribute's or
    // processing instruction's name.
    virtual HRESULT get_nodeName(BSTR* pName) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* pType) = 0;
    // An element: the text of all its descendants in document order; others: their value.
    virtual HRESULT get_text(BSTR* pText) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** ppParent) = 0;  // (AddRef'd, caller releases)
    virtual HRESULT get_firstChild(IXMLDOMNode** ppChild) = 0;  // (AddRef'd, caller releases)
    virtual HRESULT get_nextSibling(IXMLDOMNode** ppSibling) = 0;  // (AddRef'd, caller releases)
    virtual HRESULT hasChildNodes(VARIANT_BOOL* pHas) = 0;
    // The attributes of an element in document order; S_FALSE and null for other nodes.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** ppMap) = 0;  // (AddRef'd, caller releases)
    // Moves newChild (a node of the same document, not an ancestor of this one) to the end of
    // this node's children; the document takes only one element. E_INVALIDARG otherwise.
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** ppOut) = 0;
    // The same before refChild (VT_UNKNOWN or VT_DISPATCH holding a child of this node; VT_EMPTY
    // or VT_NULL append).
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** ppOut) = 0;

protected:
    ~IXMLDOMNode() = default;
};
MORVANE_DEFINE_IID(IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

// The attributes of an element.
struct IXMLDOMNamedNodeMap : public IUnknown
{
    virtual HRESULT get_item(long index, IXMLDOMNode** ppItem) = 0;  // S_FALSE, null out of range
    virtual HRESULT get_length(long* pLength) = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};
MORVANE_DEFINE_IID(IXMLDOMNamedNodeMap, 0x2933BF83, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E,
                   0x60);

struct IXMLDOMElement : public IXMLDOMNode
{
    virtual HRESULT get_tagName(BSTR* pName) = 0;
    // VT_BSTR value; S_FALSE and VT_NULL when the element has no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* pValue) = 0;
    // Sets or adds the attribute; the value is converted to text (VariantChangeType).
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;

protected:
    ~IXMLDOMElement() = default;
};
MORVANE_DEFINE_IID(IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

struct IXMLDOMDocument : public IXMLDOMNode
{
    // S_FALSE and null while the document has no element.
    virtual HRESULT get_documentElement(IXMLDOMElement** ppElement) = 0;  // (AddRef'd, caller releases)
    // A new element that belongs to the document but to no parent yet.
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** ppElement) = 0;  // (AddRef'd, caller releases)
    // Replaces the contents by the parsed text. A parse error answers S_FALSE with
    // *pSuccess VARIANT_FALSE and leaves the document empty; text that holds only the XML
    // declaration is kept (no element yet) but also answers VARIANT_FALSE.
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* pSuccess) = 0;
    // The same from the file named by a VT_BSTR path (a Windows-style path).
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* pSuccess) = 0;
    // Writes the document to the file named by a VT_BSTR path, through a temporary file that
    // replaces the old one only when complete. E_INVALIDARG for another type; E_FAIL (with the
    // old file kept) when it cannot be written.
    virtual HRESULT save(VARIANT destination) = 0;

protected:
    ~IXMLDOMDocument() = default;
};
MORVANE_DEFINE_IID(IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

// The class id under which the document is created.
DEFINE_GUID(CLSID_DOMDocument, 0x2933BF90, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

// [any] never blocks. Enters the document class in the process's class table (once; later
// calls do nothing). S_OK, or the class table's failure.
HRESULT MsXmlRegisterClasses();
