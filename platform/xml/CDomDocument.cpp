/*
 * Puts COM-style DOM calls on top of one pugixml tree. Requests arrive on the document or on a
 * node object, and both end in the same helpers, which work on pugixml handles and turn results
 * into objects through Wrap. m_objects maps a tree address to its live object, so repeated lookups
 * give the same pointer. New elements start under m_holder and leave it when NodeInsert moves
 * them. Loading first runs Reset, which cuts existing objects off from the tree before its nodes
 * are freed, and m_holder has to be added again after each clearing of m_doc.
 */
#include "CDomDocument.h"

#include "CDomNamedNodeMap.h"
#include "CDomNode.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
// The name of the hidden holder: not a valid XML name, so no parsed element can have it.
const char kHolderName[] = "#new-elements";

// parse_default alone drops declarations, comments and processing instructions, so they are asked
// for here. Doctype and whitespace-only text are not asked for and do not reach the tree.
const unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

// An empty string still gives a non-null, zero-length BSTR, which is why callers can take null to
// mean out of memory.
BSTR AllocBstr(const std::string& utf8)
{
    std::u16string text = FromUtf8(utf8);
    return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
}

// Walks depth first, so text comes out in document order; comments and processing instructions add
// nothing. For <a>x<b>y</b><!--c-->z</a> the result is "xyz".
void AppendText(const pugi::xml_node& node, std::string& text)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            AppendText(child, text);
    }
}

class CStringWriter : public pugi::xml_writer
{
public:
    // pugixml may deliver its output in several chunks, so each call appends.
    void write(const void* data, size_t size) override
    {
        m_text.append(static_cast<const char*>(data), size);
    }
    std::string m_text;
};
}  // namespace

CDomDocument::CDomDocument()
{
    m_holder = m_doc.append_child(kHolderName);
}

// Each attached node object holds a document reference and leaves the table before giving it up,
// so the table is normally empty by now.
CDomDocument::~CDomDocument()
{
    for (auto& entry : m_objects)
        entry.second->Detach();
}

HRESULT CDomDocument::Create(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CDomDocument* pDocument = new (std::nothrow) CDomDocument;
    if (!pDocument)
        return E_OUTOFMEMORY;
    // The object is born with one reference and QueryInterface adds the caller's. The Release
    // below drops the first one, so an unsupported riid also destroys the new document.
    HRESULT hr = pDocument->QueryInterface(riid, ppv);
    pDocument->Release();
    return hr;
}

HRESULT CDomDocument::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IID_CDomNodeSelf is not answered here, so NodeOf returns an empty handle for a document
    // passed as a child or reference node.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IXMLDOMNode) ||
        IsEqualGUID(riid, IID_IXMLDOMDocument))
    {
        *ppv = static_cast<IXMLDOMDocument*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CDomDocument::AddRef()
{
    return ++m_cRef;
}

ULONG CDomDocument::Release()
{
    // The count is kept in a local because the member is gone after delete.
    ULONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return cRef;
}

// Order matters: objects are detached while their handles still point at live nodes, then the
// table is cleared, then the tree is freed. A stale entry could otherwise match a later node that
// pugixml places at the same address.
void CDomDocument::Reset()
{
    for (auto& entry : m_objects)
        entry.second->Detach();
    m_objects.clear();
    m_doc.reset();
    m_holder = m_doc.append_child(kHolderName);
}

// The holder is first among the top-level nodes of a new document but comes after the parsed ones
// following a load, so walks pass each step through here. With children [holder, a], the first
// visible one is a; with [a, holder], the sibling of a is empty.
pugi::xml_node CDomDocument::Visible(pugi::xml_node node) const
{
    while (node && node == m_holder)
        node = node.next_sibling();
    return node;
}

// Looks the node up by its pugixml address. A hit gains a reference; a new object already starts
// with one, which becomes the caller's, while the table itself counts none. Null also means a
// failed allocation, so callers that have already checked the handle report null as E_OUTOFMEMORY.
IXMLDOMNode* CDomDocument::Wrap(const pugi::xml_node& node)
{
    if (!node || node == m_holder)
        return nullptr;
    if (node.type() == pugi::node_document)
    {
        AddRef();
        return static_cast<IXMLDOMDocument*>(this);
    }
    const void* key = node.internal_object();
    auto found = m_objects.find(key);
    if (found != m_objects.end())
    {
        found->second->AddRef();
        return found->second;
    }
    CDomNode* pNode = new (std::nothrow) CDomNode(this, node);
    if (pNode)
        m_objects[key] = pNode;
    return pNode;
}

IXMLDOMNode* CDomDocument::Wrap(const pugi::xml_attribute& attribute)
{
    if (!attribute)
        return nullptr;
    // Attributes share the table with nodes; the two are separate structures at different
    // addresses, so their keys cannot clash.
    const void* key = attribute.internal_object();
    auto found = m_objects.find(key);
    if (found != m_objects.end())
    {
        found->second->AddRef();
        return found->second;
    }
    CDomNode* pNode = new (std::nothrow) CDomNode(this, attribute);
    if (pNode)
        m_objects[key] = pNode;
    return pNode;
}

// Runs from the node object's destructor. Without it Wrap would find the entry and call AddRef on
// a deleted object.
void CDomDocument::Forget(const void* key)
{
    m_objects.erase(key);
}

pugi::xml_node CDomDocument::NodeOf(IXMLDOMNode* pNode)
{
    if (!pNode)
        return pugi::xml_node();
    CDomNode* pSelf = nullptr;
    // Only a CDomNode answers this private id, which makes the raw pointer cast valid. The
    // reference gained is dropped below; the returned handle refers to the tree, not to the
    // object.
    if (FAILED(pNode->QueryInterface(IID_CDomNodeSelf, reinterpret_cast<void**>(&pSelf))) || !pSelf)
        return pugi::xml_node();
    pugi::xml_node node;
    // A node of another document, or an attribute, leaves the handle empty, which NodeInsert turns
    // into E_INVALIDARG.
    if (pSelf->Document() == this && !pSelf->IsAttribute())
        node = pSelf->Node();
    pSelf->Release();
    return node;
}

HRESULT CDomDocument::NodeName(const pugi::xml_node& node, BSTR* pName)
{
    if (!pName)
        return E_POINTER;
    *pName = nullptr;
    switch (node.type())
    {
    case pugi::node_document:
        *pName = AllocBstr("#document");
        break;
    case pugi::node_pcdata:
        *pName = AllocBstr("#text");
        break;
    case pugi::node_cdata:
        *pName = AllocBstr("#cdata-section");
        break;
    case pugi::node_comment:
        *pName = AllocBstr("#comment");
        break;
    // These kinds carry their own name in pugixml: the tag, the target of the instruction, or
    // "xml" for the declaration.
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
    case pugi::node_doctype:
        *pName = AllocBstr(node.name());
        break;
    default:
        return E_FAIL;
    }
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomDocument::NodeType(const pugi::xml_node& node, DOMNodeType* pType)
{
    if (!pType)
        return E_POINTER;
    switch (node.type())
    {
    case pugi::node_document:
        *pType = NODE_DOCUMENT;
        break;
    case pugi::node_element:
        *pType = NODE_ELEMENT;
        break;
    case pugi::node_pcdata:
        *pType = NODE_TEXT;
        break;
    case pugi::node_cdata:
        *pType = NODE_CDATA_SECTION;
        break;
    case pugi::node_comment:
        *pType = NODE_COMMENT;
        break;
    // The DOM has no separate type for the <?xml ...?> declaration, so it is reported as a
    // processing instruction.
    case pugi::node_pi:
    case pugi::node_declaration:
        *pType = NODE_PROCESSING_INSTRUCTION;
        break;
    case pugi::node_doctype:
        *pType = NODE_DOCUMENT_TYPE;
        break;
    default:
        *pType = NODE_INVALID;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDomDocument::NodeText(const pugi::xml_node& node, BSTR* pText)
{
    if (!pText)
        return E_POINTER;
    *pText = nullptr;
    std::string text;
    switch (node.type())
    {
    case pugi::node_document:
    case pugi::node_element:
        if (node.type() == pugi::node_document)
        {
            // The top level is walked through Visible so that elements still waiting in the holder
            // add no text to the document's.
            for (pugi::xml_node child = Visible(node.first_child()); child; child = Visible(child.next_sibling()))
                if (child.type() == pugi::node_element)
                    AppendText(child, text);
        }
        else
        {
            AppendText(node, text);
        }
        break;
    case pugi::node_declaration:
        // pugixml keeps a declaration's content as attributes rather than as a value, so the text
        // is put together again, for example version="1.0" encoding="UTF-8", with one space
        // between pairs.
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        {
            if (!text.empty())
                text += ' ';
            text += attribute.name();
            text += "=\"";
            text += attribute.value();
            text += '"';
        }
        break;
    default:
        text = node.value();
        break;
    }
    *pText = AllocBstr(text);
    return *pText ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomDocument::NodeParent(const pugi::xml_node& node, IXMLDOMNode** ppParent)
{
    if (!ppParent)
        return E_POINTER;
    *ppParent = nullptr;
    pugi::xml_node parent = node.parent();
    // An element that was created but not yet inserted sits under the holder, and is reported as
    // having no parent.
    if (!parent || parent == m_holder)
        return S_FALSE;
    *ppParent = Wrap(parent);
    return *ppParent ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomDocument::NodeFirstChild(const pugi::xml_node& node, IXMLDOMNode** ppChild)
{
    if (!ppChild)
        return E_POINTER;
    *ppChild = nullptr;
    pugi::xml_node child = Visible(node.first_child());
    if (!child)
        return S_FALSE;
    *ppChild = Wrap(child);
    return *ppChild ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomDocument::NodeNextSibling(const pugi::xml_node& node, IXMLDOMNode** ppSibling)
{
    if (!ppSibling)
        return E_POINTER;
    *ppSibling = nullptr;
    // Neighbours inside the holder are unrelated new elements, so they must not show up as
    // siblings.
    if (node.parent() == m_holder)
        return S_FALSE;
    pugi::xml_node sibling = Visible(node.next_sibling());
    if (!sibling)
        return S_FALSE;
    *ppSibling = Wrap(sibling);
    return *ppSibling ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDomDocument::NodeHasChildren(const pugi::xml_node& node, VARIANT_BOOL* pHas)
{
    if (!pHas)
        return E_POINTER;
    *pHas = Visible(node.first_child()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Moves an existing node under parent, before refChild or at the end when that is null. The checks
// come before the move, so a refused call leaves the tree as it was. pugixml relinks the same
// node, so its address, its table entry and handles to it remain valid.
HRESULT CDomDocument::NodeInsert(const pugi::xml_node& parent, IXMLDOMNode* newChild, IXMLDOMNode* refChild,
                                 IXMLDOMNode** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    if (!newChild)
        return E_INVALIDARG;
    pugi::xml_node child = NodeOf(newChild);
    if (!child)
        return E_INVALIDARG;
    pugi::xml_node before;
    if (refChild)
    {
        before = NodeOf(refChild);
        // The reference node has to be a direct child of parent; a deeper descendant is refused.
        if (!before || before.parent() != parent)
            return E_INVALIDARG;
        if (before == child)
            return E_INVALIDARG;
    }
    if (parent.type() == pugi::node_document)
    {
        if (child.type() == pugi::node_element)
        {
            // The child itself is left out of the check so that the current root can be moved.
            // With root a, inserting a again passes, while inserting a second element b returns
            // E_FAIL.
            for (pugi::xml_node other = Visible(parent.first_child()); other; other = Visible(other.next_sibling()))
                if (other.type() == pugi::node_element && other != child)
                    return E_FAIL;  // a document holds one element
        }
        else if (child.type() != pugi::node_comment && child.type() != pugi::node_pi)
        {
            return E_INVALIDARG;
        }
    }
    else if (parent.type() != pugi::node_element)
    {
        return E_INVALIDARG;
    }
    // The move calls are not const, so they go through a copy of the handle, which refers to the
    // same node.
    pugi::xml_node target = parent;
    pugi::xml_node moved = before ? target.insert_move_before(child, before) : target.append_move(child);
    if (!moved)
        return E_INVALIDARG;  // an ancestor of the parent, or the parent itself
    if (ppOut)
    {
        // The out pointer is the caller's own object with one more reference, not a new wrapper.
        newChild->AddRef();
        *ppOut = newChild;
    }
    return S_OK;
}

HRESULT CDomDocument::get_nodeName(BSTR* pName)
{
    return NodeName(m_doc, pName);
}

HRESULT CDomDocument::get_nodeType(DOMNodeType* pType)
{
    return NodeType(m_doc, pType);
}

HRESULT CDomDocument::get_text(BSTR* pText)
{
    return NodeText(m_doc, pText);
}

HRESULT CDomDocument::get_parentNode(IXMLDOMNode** ppParent)
{
    if (!ppParent)
        return E_POINTER;
    *ppParent = nullptr;
    return S_FALSE;
}

HRESULT CDomDocument::get_firstChild(IXMLDOMNode** ppChild)
{
    return NodeFirstChild(m_doc, ppChild);
}

HRESULT CDomDocument::get_nextSibling(IXMLDOMNode** ppSibling)
{
    if (!ppSibling)
        return E_POINTER;
    *ppSibling = nullptr;
    return S_FALSE;
}

HRESULT CDomDocument::hasChildNodes(VARIANT_BOOL* pHas)
{
    return NodeHasChildren(m_doc, pHas);
}

HRESULT CDomDocument::get_attributes(IXMLDOMNamedNodeMap** ppMap)
{
    if (!ppMap)
        return E_POINTER;
    *ppMap = nullptr;
    return S_FALSE;
}

HRESULT CDomDocument::appendChild(IXMLDOMNode* newChild, IXMLDOMNode** ppOut)
{
    return NodeInsert(m_doc, newChild, nullptr, ppOut);
}

HRESULT CDomDocument::insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** ppOut)
{
    // An empty or null VARIANT means no reference node, so the child goes to the end.
    if (refChild.vt == VT_EMPTY || refChild.vt == VT_NULL)
        return NodeInsert(m_doc, newChild, nullptr, ppOut);
    if (refChild.vt != VT_UNKNOWN || !refChild.punkVal)
        return E_INVALIDARG;
    IXMLDOMNode* pRef = nullptr;
    // The VARIANT holds a plain IUnknown, so the node interface is asked for; its reference is
    // released once NodeInsert is done.
    if (FAILED(refChild.punkVal->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&pRef))))
        return E_INVALIDARG;
    HRESULT hr = NodeInsert(m_doc, newChild, pRef, ppOut);
    pRef->Release();
    return hr;
}

HRESULT CDomDocument::get_documentElement(IXMLDOMElement** ppElement)
{
    if (!ppElement)
        return E_POINTER;
    *ppElement = nullptr;
    for (pugi::xml_node child = Visible(m_doc.first_child()); child; child = Visible(child.next_sibling()))
    {
        if (child.type() == pugi::node_element)
        {
            IXMLDOMNode* pNode = Wrap(child);
            if (!pNode)
                return E_OUTOFMEMORY;
            // On success QueryInterface adds the reference the caller keeps, and the one from Wrap
            // is released right after.
            HRESULT hr = pNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(ppElement));
            pNode->Release();
            return hr;
        }
    }
    return S_FALSE;
}

HRESULT CDomDocument::createElement(BSTR tagName, IXMLDOMElement** ppElement)
{
    if (!ppElement)
        return E_POINTER;
    *ppElement = nullptr;
    std::string name = ToUtf8(tagName ? tagName : u"");
    // These characters would end or break a tag once written out, so a name containing one is
    // refused before the tree changes.
    if (name.empty() || name.find_first_of(" \t\r\n<>&\"'/=") != std::string::npos)
        return E_INVALIDARG;
    // The element needs a place in the tree to exist at all. It stays under the holder until
    // NodeInsert moves it or the document is cleared.
    pugi::xml_node element = m_holder.append_child(name.c_str());
    if (!element)
        return E_OUTOFMEMORY;
    IXMLDOMNode* pNode = Wrap(element);
    if (!pNode)
    {
        // With no object to reach it, the element would only linger in the holder, so it is taken
        // out again.
        m_holder.remove_child(element);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = pNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(ppElement));
    pNode->Release();
    return hr;
}

HRESULT CDomDocument::Parse(const void* pData, size_t cbData, pugi::xml_encoding encoding, VARIANT_BOOL* pSuccess)
{
    // The old content is dropped before parsing, so a failed parse does not bring it back.
    Reset();
    pugi::xml_parse_result result = m_doc.load_buffer(pData, cbData, kParseFlags, encoding);
    // Input that parses but has no element, such as a lone comment, keeps its nodes yet still
    // reports S_FALSE and VARIANT_FALSE. Other errors may leave a partial tree, which is
    // discarded.
    BOOL bKeep = result.status == pugi::status_ok || result.status == pugi::status_no_document_element;
    if (!bKeep)
        m_doc.reset();
    // load_buffer clears the document, and with it the holder that Reset had just added, so a new
    // one is needed here.
    m_holder = m_doc.append_child(kHolderName);
    BOOL bOk = result.status == pugi::status_ok;
    if (pSuccess)
        *pSuccess = bOk ? VARIANT_TRUE : VARIANT_FALSE;
    return bOk ? S_OK : S_FALSE;
}

HRESULT CDomDocument::loadXML(BSTR xml, VARIANT_BOOL* pSuccess)
{
    if (pSuccess)
        *pSuccess = VARIANT_FALSE;
    std::string text = ToUtf8(xml ? xml : u"");
    // The text is already converted to UTF-8, so the encoding is stated outright and one named in
    // the XML declaration does not count.
    return Parse(text.data(), text.size(), pugi::encoding_utf8, pSuccess);
}

HRESULT CDomDocument::load(VARIANT source, VARIANT_BOOL* pSuccess)
{
    if (pSuccess)
        *pSuccess = VARIANT_FALSE;
    // A wrong argument type leaves the current document untouched, whereas a file that cannot be
    // opened or read empties it.
    if (source.vt != VT_BSTR)
        return E_INVALIDARG;
    std::string path = HostPathFromWindows(source.bstrVal ? source.bstrVal : u"");
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file)
    {
        Reset();
        return S_FALSE;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
    {
        Reset();
        return S_FALSE;
    }
    // Raw file bytes may be in another encoding, so pugixml is left to detect it.
    return Parse(bytes.data(), bytes.size(), pugi::encoding_auto, pSuccess);
}

HRESULT CDomDocument::save(VARIANT destination)
{
    if (destination.vt != VT_BSTR || !destination.bstrVal || !destination.bstrVal[0])
        return E_INVALIDARG;
    std::string path = HostPathFromWindows(destination.bstrVal);
    if (path.empty())
        return E_INVALIDARG;

    // A copy without the hidden holder is what gets written.
    pugi::xml_document copy;
    for (pugi::xml_node child = Visible(m_doc.first_child()); child; child = Visible(child.next_sibling()))
        copy.append_copy(child);
    CStringWriter writer;
    // pugixml writes an XML declaration of its own when the copy has none.
    copy.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);

    // Written beside the target, a.xml going first to a.xml.~tmp, so the rename stays in one
    // directory. The existing file keeps its old content until the new one is complete.
    std::string temp = path + ".~tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return E_FAIL;
        file.write(writer.m_text.data(), static_cast<std::streamsize>(writer.m_text.size()));
        // Flushing before the check brings out write errors that buffering would still hide.
        file.flush();
        if (!file)
        {
            file.close();
            std::remove(temp.c_str());
            return E_FAIL;
        }
    }
    // The stream was closed at the end of the block above. On POSIX, rename replaces an existing
    // target in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return E_FAIL;
    }
    return S_OK;
}
