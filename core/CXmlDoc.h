#pragma once

#include "Win32.h"
#include "CString.h"
#include "MsXml.h"

#include <vector>

// CXmlDocException: a failing call into the XML document service, carrying its result and the
// interface that failed; a missing document or node raises E_POINTER the same way.
struct CXmlDocException
{
    HRESULT hr;
    IID iid;
};

// CXmlDoc: a cursor over an XML document of the document service: a current element to which
// new child elements and attributes are added and from which the cursor moves back up. The
// diagnostic dumps build their files with it; it also reads a file back and walks it,
// reporting each node to OnNode for derived classes.
// Errors: every failing call into the document service throws CXmlDocException (only
// CreateDocument and a failed parse in Load answer FALSE with a message instead).
// Ownership: holds one reference on the document and on its root and current nodes.
// Threads: [ui] may block (file I/O); one thread at a time.
class CXmlDoc
{
public:
    CXmlDoc();
    virtual ~CXmlDoc();

    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    // A new document holding only the XML declaration; no root or current node. FALSE (with
    // the message) when the document cannot be created.
    BOOL NewDocument();
    // Creates the document object. FALSE with the system's text of the failure as message.
    BOOL CreateDocument();
    // A new element as the last child of the current node (else of the root; else it becomes
    // the root), which becomes current. TRUE.
    BOOL AddElement(LPCWSTR pszName);
    // The same, but before the current node's first child when it has children.
    BOOL InsertElementFirst(LPCWSTR pszName);
    // Sets a text attribute on the current node (else on the root). TRUE.
    BOOL SetAttribute(LPCWSTR pszName, LPCWSTR pszValue);
    // The root becomes current; the path is emptied.
    void ReturnToRoot();
    // Moves up from the current element to the nearest ancestor named pszName (case-sensitive),
    // which becomes current (TRUE); FALSE, nothing changed, when the root comes first.
    BOOL MoveUpTo(LPCWSTR pszName);
    // Writes the document to the file. TRUE.
    BOOL Save(LPCWSTR pszPath);
    // Reads the file into a new document and walks it (OnNode for every node); the root is then
    // current. FALSE with "XML Document FAILED to load" when it cannot be read or parsed.
    BOOL Load(LPCWSTR pszPath);

    const CString& GetTag() const { return m_strTag; }
    const CString& GetName() const { return m_strName; }
    const CString& GetText() const { return m_strText; }
    const CString& GetPath() const { return m_strPath; }
    BOOL IsTextNode() const { return m_strTag == u"<#TEXT#>"; }
    BOOL IsAtTop() const { return m_strPath.IsEmpty(); }
    const CString& GetMessage() const { return m_strMessage; }

    // Finds an attribute of the current node by exact name; remembers its index (-1: none).
    BOOL FindAttribute(LPCWSTR pszName);
    // The value at the remembered index; without one "Can't Retrieve an Attribute" (also the
    // message).
    CString GetAttributeValue();
    int GetAttributeCount() const { return static_cast<int>(m_attributeNames.size()); }

protected:
    // Called for every node while a loaded document is walked; the cursor's texts describe it.
    virtual void OnNode() {}

private:
    IXMLDOMElement* CreateElement(LPCWSTR pszName);  // (AddRef'd)
    void SetCurrent(IXMLDOMNode* pNode);
    void ReadNode(IXMLDOMNode* pNode);
    void Walk(IXMLDOMNode* pNode);
    void RemoveLastTag();
    void ReleaseAll();
    static void Check(HRESULT hr, REFIID iid);
    static CString ErrorText(HRESULT hr);

    CString m_strTag;
    CString m_strName;
    CString m_strPath;
    CString m_strText;
    IXMLDOMDocument* m_pDocument = nullptr;
    IXMLDOMNode* m_pRoot = nullptr;
    IXMLDOMNode* m_pCurrent = nullptr;
    CString m_strMessage;
    CString m_strSuccess;
    std::vector<CString> m_attributeNames;
    std::vector<CString> m_attributeValues;
    int m_nAttributeIndex = -1;
};
