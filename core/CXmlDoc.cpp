/*
 * Builds, saves, loads and walks an XML DOM document through one cursor made of the current node,
 * its cached name, tag, text and attributes, and a path of ancestor tags. Adding or moving first
 * changes the node and path, then ReadNode refreshes the cache; code that extends the path depends
 * on the cached tag still being the old node's at that point. Load replaces the document, walks it
 * depth first with OnNode called per node, and ends at the root. Failed COM calls go through
 * Check, which throws, so local references are released before it is reached.
 */
#include "CXmlDoc.h"

namespace
{
// A BSTR that frees itself.
class CBstr
{
public:
    explicit CBstr(LPCWSTR psz = nullptr) : m_bstr(psz ? SysAllocString(psz) : nullptr) {}
    ~CBstr() { SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    // Hands out the raw slot for a call that returns a string; the slot must still be empty, as an
    // old string is not freed first.
    BSTR* operator&() { return &m_bstr; }
    operator BSTR() const { return m_bstr; }
    CString Text() const { return CString(m_bstr ? m_bstr : u""); }

private:
    BSTR m_bstr;
};

const WCHAR kTextTag[] = u"<#TEXT#>";
const WCHAR kTextName[] = u"#TEXT#";
}  // namespace

CXmlDoc::CXmlDoc() : m_strMessage(u"Success"), m_strSuccess(u"Success")
{
}

CXmlDoc::~CXmlDoc()
{
    ReleaseAll();
}

void CXmlDoc::ReleaseAll()
{
    // Each pointer holds its own reference, even when root and current are the same node, so each
    // is released separately.
    if (m_pCurrent)
        m_pCurrent->Release();
    if (m_pRoot)
        m_pRoot->Release();
    if (m_pDocument)
        m_pDocument->Release();
    m_pCurrent = nullptr;
    m_pRoot = nullptr;
    m_pDocument = nullptr;
}

void CXmlDoc::Check(HRESULT hr, REFIID iid)
{
    if (FAILED(hr))
        throw CXmlDocException{hr, iid};
}

CString CXmlDoc::ErrorText(HRESULT hr)
{
    CString strText;
    DWORD dw = static_cast<DWORD>(hr);
    // Codes from 0x80040200 up are shown as an offset from that base: 0x80040205 gives "IDispatch
    // error #5".
    if (dw >= 0x80040200u && dw <= 0x8004FFFFu)
        strText.Format(u"IDispatch error #%d", static_cast<int>(dw - 0x80040200u));
    else
        strText.Format(u"Unknown error 0x%0lX", dw);
    return strText;
}

BOOL CXmlDoc::CreateDocument()
{
    m_strMessage = m_strSuccess;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = MsXmlRegisterClasses();
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&pDocument));
    if (FAILED(hr) || !pDocument)
    {
        m_strMessage = ErrorText(FAILED(hr) ? hr : E_FAIL);
        return FALSE;
    }
    // The old document is dropped only once the new one exists, so a failed creation leaves the
    // cursor where it was.
    ReleaseAll();
    m_pDocument = pDocument;
    return TRUE;
}

BOOL CXmlDoc::NewDocument()
{
    if (!CreateDocument())
        return FALSE;
    CBstr declaration(u"<?xml version=\"1.0\" standalone=\"yes\" ?>");
    VARIANT_BOOL bLoaded = VARIANT_FALSE;
    Check(m_pDocument->loadXML(declaration, &bLoaded), IID_IXMLDOMDocument);
    IXMLDOMElement* pRoot = nullptr;
    Check(m_pDocument->get_documentElement(&pRoot), IID_IXMLDOMDocument);
    m_pRoot = pRoot;  // none yet
    SetCurrent(nullptr);
    m_attributeNames.clear();
    m_attributeValues.clear();
    m_strTag.Empty();
    m_strName.Empty();
    m_strPath.Empty();
    m_strText.Empty();
    m_nAttributeIndex = -1;
    return TRUE;
}

void CXmlDoc::SetCurrent(IXMLDOMNode* pNode)
{
    // Taking the new reference first keeps the node alive when pNode is already the current one.
    if (pNode)
        pNode->AddRef();
    if (m_pCurrent)
        m_pCurrent->Release();
    m_pCurrent = pNode;
}

IXMLDOMElement* CXmlDoc::CreateElement(LPCWSTR pszName)
{
    if (!m_pDocument)
        Check(E_POINTER, IID_IXMLDOMDocument);
    CBstr name(pszName);
    IXMLDOMElement* pElement = nullptr;
    Check(m_pDocument->createElement(name, &pElement), IID_IXMLDOMDocument);
    if (!pElement)
        Check(E_POINTER, IID_IXMLDOMDocument);
    return pElement;
}

BOOL CXmlDoc::AddElement(LPCWSTR pszName)
{
    IXMLDOMElement* pElement = CreateElement(pszName);
    HRESULT hr = S_OK;
    if (m_pCurrent)
    {
        // m_strTag still describes the parent here; ReadNode replaces it below. With current node
        // b at path "<a>", adding c gives the path "<a><b>".
        m_strPath += m_strTag;
        hr = m_pCurrent->appendChild(pElement, nullptr);
    }
    else if (m_pRoot)
    {
        CBstr rootName;
        hr = m_pRoot->get_nodeName(&rootName);
        if (SUCCEEDED(hr))
        {
            m_strPath += u"<" + rootName.Text() + u">";
            hr = m_pRoot->appendChild(pElement, nullptr);
        }
    }
    else
    {
        m_strPath.Empty();
        hr = m_pDocument->appendChild(pElement, nullptr);
        if (SUCCEEDED(hr))
        {
            // The root pointer takes its own reference, as the creation reference is released
            // further down.
            pElement->AddRef();
            m_pRoot = pElement;
        }
    }
    if (FAILED(hr))
    {
        pElement->Release();
        Check(hr, IID_IXMLDOMNode);
    }
    SetCurrent(pElement);
    pElement->Release();
    ReadNode(m_pCurrent);
    return TRUE;
}

BOOL CXmlDoc::InsertElementFirst(LPCWSTR pszName)
{
    if (!m_pCurrent)
        return AddElement(pszName);
    IXMLDOMNode* pFirst = nullptr;
    Check(m_pCurrent->get_firstChild(&pFirst), IID_IXMLDOMNode);
    if (!pFirst)
        return AddElement(pszName);
    IXMLDOMElement* pElement = nullptr;
    try
    {
        pElement = CreateElement(pszName);
    }
    catch (...)
    {
        pFirst->Release();
        throw;
    }
    VARIANT before;
    VariantInit(&before);
    before.vt = VT_UNKNOWN;
    // The variant only borrows pFirst, which is released by hand after the insert; clearing the
    // variant as well would release it twice.
    before.punkVal = pFirst;
    HRESULT hr = m_pCurrent->insertBefore(pElement, before, nullptr);
    pFirst->Release();
    if (FAILED(hr))
    {
        pElement->Release();
        Check(hr, IID_IXMLDOMNode);
    }
    m_strPath += m_strTag;
    SetCurrent(pElement);
    pElement->Release();
    ReadNode(m_pCurrent);
    return TRUE;
}

BOOL CXmlDoc::SetAttribute(LPCWSTR pszName, LPCWSTR pszValue)
{
    IXMLDOMNode* pNode = m_pCurrent ? m_pCurrent : m_pRoot;
    if (!pNode)
        Check(E_POINTER, IID_IXMLDOMElement);
    IXMLDOMElement* pElement = nullptr;
    Check(pNode->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&pElement)), IID_IXMLDOMElement);
    CBstr name(pszName);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(pszValue ? pszValue : u"");
    HRESULT hr = pElement->setAttribute(name, value);
    VariantClear(&value);
    pElement->Release();
    Check(hr, IID_IXMLDOMElement);
    // Refreshing the cached attributes also resets the index that FindAttribute remembered.
    ReadNode(pNode);
    return TRUE;
}

void CXmlDoc::ReturnToRoot()
{
    SetCurrent(m_pRoot);
    m_strPath.Empty();
    if (m_pCurrent)
        ReadNode(m_pCurrent);
}

BOOL CXmlDoc::MoveUpTo(LPCWSTR pszName)
{
    if (!m_pCurrent || m_pCurrent == m_pRoot || IsTextNode())
        return FALSE;
    // The start node and path are kept so that a search without a match can put the cursor back.
    IXMLDOMNode* pStart = m_pCurrent;
    pStart->AddRef();
    CString strStartPath = m_strPath;
    CString strTarget(pszName ? pszName : u"");
    for (;;)
    {
        IXMLDOMNode* pParent = nullptr;
        HRESULT hr = m_pCurrent->get_parentNode(&pParent);
        if (FAILED(hr) || !pParent || pParent == m_pRoot)
        {
            if (pParent)
                pParent->Release();
            SetCurrent(pStart);
            pStart->Release();
            m_strPath = strStartPath;
            ReadNode(m_pCurrent);
            // A failed parent lookup throws only after the cursor has been restored; simply
            // reaching the top passes Check and returns FALSE.
            Check(hr, IID_IXMLDOMNode);
            return FALSE;
        }
        SetCurrent(pParent);
        pParent->Release();
        // Moving from c at "<a><b>" up to b leaves "<a>", the path of b's own ancestors.
        RemoveLastTag();
        ReadNode(m_pCurrent);
        if (m_strName == strTarget)
        {
            pStart->Release();
            return TRUE;
        }
    }
}

BOOL CXmlDoc::Save(LPCWSTR pszPath)
{
    if (!m_pDocument)
        Check(E_POINTER, IID_IXMLDOMDocument);
    VARIANT destination;
    VariantInit(&destination);
    destination.vt = VT_BSTR;
    destination.bstrVal = SysAllocString(pszPath ? pszPath : u"");
    HRESULT hr = m_pDocument->save(destination);
    VariantClear(&destination);
    Check(hr, IID_IXMLDOMDocument);
    return TRUE;
}

BOOL CXmlDoc::Load(LPCWSTR pszPath)
{
    m_strMessage = m_strSuccess;
    if (!NewDocument())
        return FALSE;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(pszPath ? pszPath : u"");
    VARIANT_BOOL bLoaded = VARIANT_FALSE;
    HRESULT hr = m_pDocument->load(source, &bLoaded);
    VariantClear(&source);
    Check(hr, IID_IXMLDOMDocument);
    if (bLoaded != VARIANT_TRUE)
    {
        m_strMessage = u"XML Document FAILED to load";
        return FALSE;
    }
    IXMLDOMElement* pRoot = nullptr;
    Check(m_pDocument->get_documentElement(&pRoot), IID_IXMLDOMDocument);
    if (m_pRoot)
        m_pRoot->Release();
    m_pRoot = pRoot;
    m_strPath.Empty();
    if (m_pRoot)
        Walk(m_pRoot);
    // Walk leaves the cursor on the last node it visited, so it is set back to the root before
    // returning.
    ReturnToRoot();
    return TRUE;
}

void CXmlDoc::ReadNode(IXMLDOMNode* pNode)
{
    if (!pNode)
        Check(E_POINTER, IID_IXMLDOMNode);
    DOMNodeType type = NODE_INVALID;
    Check(pNode->get_nodeType(&type), IID_IXMLDOMNode);
    // The attribute cache belongs to one node, so the remembered index is void as soon as another
    // is read.
    m_attributeNames.clear();
    m_attributeValues.clear();
    m_nAttributeIndex = -1;
    if (type == NODE_TEXT)
    {
        CBstr text;
        Check(pNode->get_text(&text), IID_IXMLDOMNode);
        m_strTag = kTextTag;
        m_strName = kTextName;
        m_strText = text.Text();
        return;
    }
    CBstr name;
    Check(pNode->get_nodeName(&name), IID_IXMLDOMNode);
    m_strName = name.Text();
    m_strTag = u"<" + m_strName + u">";
    m_strText.Empty();
    IXMLDOMNamedNodeMap* pAttributes = nullptr;
    Check(pNode->get_attributes(&pAttributes), IID_IXMLDOMNode);
    if (!pAttributes)
        return;
    long nCount = 0;
    HRESULT hr = pAttributes->get_length(&nCount);
    // hr carries a failure out of the loop, so the map is released before Check throws.
    for (long i = 0; SUCCEEDED(hr) && i < nCount; ++i)
    {
        IXMLDOMNode* pAttribute = nullptr;
        hr = pAttributes->get_item(i, &pAttribute);
        if (FAILED(hr) || !pAttribute)
            break;
        CBstr attributeName, attributeValue;
        hr = pAttribute->get_nodeName(&attributeName);
        if (SUCCEEDED(hr))
            hr = pAttribute->get_text(&attributeValue);
        pAttribute->Release();
        if (SUCCEEDED(hr))
        {
            // Name and value are added together only when both were read, keeping the two lists on
            // the same indexes.
            m_attributeNames.push_back(attributeName.Text());
            m_attributeValues.push_back(attributeValue.Text());
        }
    }
    pAttributes->Release();
    Check(hr, IID_IXMLDOMNamedNodeMap);
}

// Visits a node before its children. During OnNode the path holds only the ancestors; the node's
// own tag is appended for the children and removed again after the last one. Text nodes return
// early and never touch the path.
void CXmlDoc::Walk(IXMLDOMNode* pNode)
{
    SetCurrent(pNode);
    ReadNode(pNode);
    OnNode();
    if (IsTextNode())
        return;
    m_strPath += m_strTag;
    IXMLDOMNode* pChild = nullptr;
    Check(pNode->get_firstChild(&pChild), IID_IXMLDOMNode);
    while (pChild)
    {
        try
        {
            Walk(pChild);
        }
        catch (...)
        {
            pChild->Release();
            throw;
        }
        IXMLDOMNode* pNext = nullptr;
        HRESULT hr = pChild->get_nextSibling(&pNext);
        // The sibling is fetched while the child is still held, and the child is released before
        // Check can throw.
        pChild->Release();
        Check(hr, IID_IXMLDOMNode);
        pChild = pNext;
    }
    RemoveLastTag();
}

void CXmlDoc::RemoveLastTag()
{
    // "<a><b>" has its last '<' at index 3, so "<a>" remains.
    int nLast = m_strPath.ReverseFind(u'<');
    if (nLast < 0)
        m_strPath.Empty();
    else
        m_strPath = m_strPath.Left(nLast);
}

BOOL CXmlDoc::FindAttribute(LPCWSTR pszName)
{
    for (size_t i = 0; i < m_attributeNames.size(); ++i)
    {
        if (m_attributeNames[i] == (pszName ? pszName : u""))
        {
            m_nAttributeIndex = static_cast<int>(i);
            return TRUE;
        }
    }
    m_nAttributeIndex = -1;
    return FALSE;
}

CString CXmlDoc::GetAttributeValue()
{
    m_strMessage = m_strSuccess;
    // The index is -1 after a failed search and after a ReadNode, so a value must be fetched
    // before the cursor moves.
    if (m_nAttributeIndex < 0 || m_nAttributeIndex >= static_cast<int>(m_attributeValues.size()))
    {
        m_strMessage = u"Can't Retrieve an Attribute";
        return m_strMessage;
    }
    return m_attributeValues[static_cast<size_t>(m_nAttributeIndex)];
}
