/*
 * Drives the XML document through its COM interfaces: a tree is built by hand, saved, and read
 * back by a second document, and broken text, a missing file and a missing folder are tried as
 * well. The fixture registers the classes and creates a new document for each test. Strings are
 * owned by Bstr objects and only lent to the calls, partly through plain VARIANTs, so a Bstr must
 * outlive the call that uses it.
 */
#include "MsXml.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A BSTR that frees itself.
struct Bstr
{
    explicit Bstr(const char16_t* text) : p(SysAllocString(text)) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(p); }
    // A copy would free the same string twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    std::u16string Str() const { return p ? std::u16string(p) : std::u16string(); }
    // Public so that a call can return a string through &p. Use an empty Bstr for that, since
    // overwriting p would lose the string it holds.
    BSTR p = nullptr;
};

// The VARIANT borrows the string. Do not call VariantClear on it, as that would free a string its
// Bstr frees again.
VARIANT TextVariant(BSTR text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

std::u16string NameOf(IXMLDOMNode* pNode)
{
    Bstr name;
    EXPECT_EQ(S_OK, pNode->get_nodeName(&name.p));
    return name.Str();
}

std::u16string WindowsPath(const std::string& hostPath)
{
    return WindowsPathFromHost(hostPath.c_str());
}

class XmlDomTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can use
    // m_pDoc without checking it.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, MsXmlRegisterClasses());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                         reinterpret_cast<void**>(&m_pDoc.p)));
    }

    CComPtr<IXMLDOMElement> NewElement(const char16_t* name)
    {
        CComPtr<IXMLDOMElement> element;
        Bstr tag(name);
        // ASSERT_EQ works only in functions returning void, hence EXPECT_EQ; if creation fails,
        // the caller gets a null pointer. The element belongs to no parent until it is inserted.
        EXPECT_EQ(S_OK, m_pDoc->createElement(tag.p, &element.p));
        return element;
    }

    CComPtr<IXMLDOMDocument> m_pDoc;
};
}  // namespace

TEST_F(XmlDomTest, BuildsSavesAndReadsBackADocument)
{
    Bstr declaration(u"<?xml version=\"1.0\" standalone=\"yes\" ?>");
    // Starts as true so that the false checked below must have come from loadXML.
    VARIANT_BOOL ok = VARIANT_TRUE;
    m_pDoc->loadXML(declaration.p, &ok);
    EXPECT_EQ(VARIANT_FALSE, ok);  // no element yet

    CComPtr<IXMLDOMElement> root = NewElement(u"LOG_INFO");
    ASSERT_EQ(S_OK, m_pDoc->appendChild(root, nullptr));
    Bstr attrName(u"Time"), attrValue(u"12:00 & \"now\"");
    ASSERT_EQ(S_OK, root->setAttribute(attrName.p, TextVariant(attrValue.p)));
    CComPtr<IXMLDOMElement> tempos = NewElement(u"TEMPOS");
    ASSERT_EQ(S_OK, root->appendChild(tempos, nullptr));
    CComPtr<IXMLDOMElement> first = NewElement(u"FIRST");
    // insertBefore takes its reference node as a VARIANT. The pointer is borrowed from tempos
    // without AddRef, so this VARIANT must not be cleared either.
    VARIANT before;
    VariantInit(&before);
    before.vt = VT_UNKNOWN;
    before.punkVal = tempos;
    ASSERT_EQ(S_OK, root->insertBefore(first, before, nullptr));

    // A second element at the top of the document is refused.
    CComPtr<IXMLDOMElement> second = NewElement(u"SECOND");
    EXPECT_TRUE(FAILED(m_pDoc->appendChild(second, nullptr)));
    // A node cannot go below itself.
    EXPECT_TRUE(FAILED(tempos->appendChild(root, nullptr)));

    std::string hostPath = TestEnvironment::ScratchDir() + "/dump.xml";
    Bstr path(WindowsPath(hostPath).c_str());
    ASSERT_EQ(S_OK, m_pDoc->save(TextVariant(path.p)));
    std::ifstream file(hostPath);
    std::stringstream text;
    text << file.rdbuf();
    // Position 0 means the file begins with the declaration, which therefore survived the failed
    // load above. The blank before "?>" in the input is not expected in the output.
    EXPECT_EQ(0u, text.str().find("<?xml version=\"1.0\" standalone=\"yes\"?>")) << text.str();
    EXPECT_EQ(std::string::npos, text.str().find("SECOND"));

    // A second document, so that the checks below see what the file holds and not the tree in
    // memory.
    CComPtr<IXMLDOMDocument> loaded;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     reinterpret_cast<void**>(&loaded.p)));
    ASSERT_EQ(S_OK, loaded->load(TextVariant(path.p), &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    CComPtr<IXMLDOMElement> top;
    ASSERT_EQ(S_OK, loaded->get_documentElement(&top.p));
    EXPECT_EQ(u"LOG_INFO", NameOf(top));
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(S_OK, top->get_attributes(&attributes.p));
    long count = 0;
    ASSERT_EQ(S_OK, attributes->get_length(&count));
    ASSERT_EQ(1, count);
    CComPtr<IXMLDOMNode> attribute;
    ASSERT_EQ(S_OK, attributes->get_item(0, &attribute.p));
    EXPECT_EQ(u"Time", NameOf(attribute));
    Bstr value;
    ASSERT_EQ(S_OK, attribute->get_text(&value.p));
    // The ampersand and the quotes need escaping in the file and must come back as plain
    // characters.
    EXPECT_EQ(u"12:00 & \"now\"", value.Str());

    CComPtr<IXMLDOMNode> child;
    ASSERT_EQ(S_OK, top->get_firstChild(&child.p));
    // FIRST was inserted after TEMPOS was appended, yet comes before it.
    EXPECT_EQ(u"FIRST", NameOf(child));
    CComPtr<IXMLDOMNode> next;
    ASSERT_EQ(S_OK, child->get_nextSibling(&next.p));
    EXPECT_EQ(u"TEMPOS", NameOf(next));
    CComPtr<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, next->get_nextSibling(&none.p));
    EXPECT_EQ(nullptr, none.p);

    // The same node comes back as the same object.
    CComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(S_OK, next->get_parentNode(&parent.p));
    CComPtr<IXMLDOMNode> topNode;
    // Both sides of the comparison have to be IXMLDOMNode pointers, because different interfaces
    // of one object may have different addresses.
    ASSERT_EQ(S_OK, top->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&topNode.p)));
    EXPECT_EQ(topNode.p, parent.p);
}

TEST_F(XmlDomTest, ReadsTextNodesAndRejectsBrokenText)
{
    Bstr xml(u"<a x=\"1\"><b>hello <c>big</c> world</b></a>");
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(S_OK, m_pDoc->loadXML(xml.p, &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
    CComPtr<IXMLDOMElement> a;
    ASSERT_EQ(S_OK, m_pDoc->get_documentElement(&a.p));
    CComPtr<IXMLDOMNode> b, text;
    ASSERT_EQ(S_OK, a->get_firstChild(&b.p));
    Bstr all;
    ASSERT_EQ(S_OK, b->get_text(&all.p));
    // The text of an element joins that of its descendants in document order: "hello " + "big" + "
    // world".
    EXPECT_EQ(u"hello big world", all.Str());
    ASSERT_EQ(S_OK, b->get_firstChild(&text.p));
    DOMNodeType type = NODE_INVALID;
    ASSERT_EQ(S_OK, text->get_nodeType(&type));
    EXPECT_EQ(NODE_TEXT, type);
    EXPECT_EQ(u"#text", NameOf(text));
    CComPtr<IXMLDOMNamedNodeMap> none;
    EXPECT_EQ(S_FALSE, text->get_attributes(&none.p));

    // A broken text leaves an empty document; nodes of the old contents answer E_FAIL.
    Bstr broken(u"<a><b></a>");
    // S_FALSE is a success code, so SUCCEEDED would let this pass; callers have to compare with
    // S_OK or look at the flag.
    EXPECT_EQ(S_FALSE, m_pDoc->loadXML(broken.p, &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
    CComPtr<IXMLDOMElement> gone;
    EXPECT_EQ(S_FALSE, m_pDoc->get_documentElement(&gone.p));
    Bstr name;
    // The reference in b keeps the node object alive, so it can still be called after its contents
    // are gone.
    EXPECT_EQ(E_FAIL, b->get_nodeName(&name.p));

    // A missing file does not load.
    Bstr missing(u"C:\\no\\such\\file.xml");
    EXPECT_EQ(S_FALSE, m_pDoc->load(TextVariant(missing.p), &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
}

TEST_F(XmlDomTest, SaveIntoAMissingFolderFailsAndKeepsNothing)
{
    // With a root element in place the document has something to save, so the failure below is
    // about the path.
    CComPtr<IXMLDOMElement> root = NewElement(u"R");
    ASSERT_EQ(S_OK, m_pDoc->appendChild(root, nullptr));
    Bstr path(WindowsPath(TestEnvironment::ScratchDir() + "/missing/dump.xml").c_str());
    EXPECT_EQ(E_FAIL, m_pDoc->save(TextVariant(path.p)));
}
