/*
 * Drives an XML document through its cursor and checks the path, name and message it reports after
 * each step. A subclass overrides the node callback and writes down what a load walks over, which
 * gives one ordered list to compare with the XML. The files are written to the scratch directory,
 * and broken input, a missing file and use before a document exists are covered as well.
 */
#include "CXmlDoc.h"
#include "CoreTestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace CoreTestPaths;

namespace
{
// Records every node a walk reports.
class CRecordingXmlDoc : public CXmlDoc
{
public:
    std::vector<std::u16string> m_visits;

protected:
    void OnNode() override
    {
        // GetPath leaves out the current node, so its tag is appended: B inside A gives "<A><B>".
        std::u16string visit = GetPath().Str() + GetTag().Str();
        if (IsTextNode())
            visit += u"=" + GetText().Str();
        else if (FindAttribute(u"Data"))
            visit += u" Data=" + GetAttributeValue().Str();
        m_visits.push_back(visit);
    }
};
}  // namespace

TEST(XmlDoc, CursorBuildsNestedElements)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.NewDocument());
    EXPECT_TRUE(doc.IsAtTop());
    ASSERT_TRUE(doc.AddElement(u"LOG_INFO"));
    ASSERT_TRUE(doc.SetAttribute(u"Time", u"12:00"));
    EXPECT_TRUE(doc.FindAttribute(u"Time"));
    EXPECT_EQ(CString(u"12:00"), doc.GetAttributeValue());
    doc.ReturnToRoot();
    EXPECT_EQ(CString(u"<LOG_INFO>"), doc.GetTag());

    ASSERT_TRUE(doc.AddElement(u"TEMPOS"));
    // The cursor moves onto each element it adds, so TEMPO lands inside TEMPOS and not beside it.
    ASSERT_TRUE(doc.AddElement(u"TEMPO"));
    EXPECT_EQ(CString(u"<LOG_INFO><TEMPOS>"), doc.GetPath());
    EXPECT_FALSE(doc.MoveUpTo(u"NOWHERE"));  // no ancestor below the root: nothing changes
    EXPECT_EQ(CString(u"TEMPO"), doc.GetName());
    EXPECT_EQ(CString(u"<LOG_INFO><TEMPOS>"), doc.GetPath());
    EXPECT_TRUE(doc.MoveUpTo(u"TEMPOS"));
    EXPECT_EQ(CString(u"TEMPOS"), doc.GetName());
    EXPECT_EQ(CString(u"<LOG_INFO>"), doc.GetPath());
    // Time belongs to LOG_INFO, not to TEMPOS; after the failed lookup the value is the error text
    // itself.
    EXPECT_FALSE(doc.FindAttribute(u"Time"));
    EXPECT_EQ(CString(u"Can't Retrieve an Attribute"), doc.GetAttributeValue());
    EXPECT_EQ(CString(u"Can't Retrieve an Attribute"), doc.GetMessage());

    // InsertElementFirst puts the new element before the current node's first child.
    doc.ReturnToRoot();
    ASSERT_TRUE(doc.InsertElementFirst(u"METERKEYS"));
    doc.SetAttribute(u"Data", u"4/4");

    std::string host = TestEnvironment::ScratchDir() + "/MvMAPS_MSXML.xml";
    ASSERT_TRUE(doc.Save(Win(host)));

    CRecordingXmlDoc loaded;
    ASSERT_TRUE(loaded.Load(Win(host)));
    EXPECT_EQ(CString(u"LOG_INFO"), loaded.GetName());
    EXPECT_TRUE(loaded.IsAtTop());
    // METERKEYS precedes TEMPOS although it was added later. Time is absent because the recorder
    // prints no attribute but Data.
    std::vector<std::u16string> expected = {u"<LOG_INFO>", u"<LOG_INFO><METERKEYS> Data=4/4",
                                            u"<LOG_INFO><TEMPOS>", u"<LOG_INFO><TEMPOS><TEMPO>"};
    EXPECT_EQ(expected, loaded.m_visits);
}

TEST(XmlDoc, LoadingReportsTextNodesAndFailures)
{
    std::string host = TestEnvironment::ScratchDir() + "/text.xml";
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(host) << "<?xml version=\"1.0\"?><A><B>hello</B></A>";
    CRecordingXmlDoc doc;
    ASSERT_TRUE(doc.Load(Win(host)));
    std::vector<std::u16string> expected = {u"<A>", u"<A><B>", u"<A><B><#TEXT#>=hello"};
    EXPECT_EQ(expected, doc.m_visits);

    std::ofstream(host, std::ios::trunc) << "<A><B></A>";
    EXPECT_FALSE(doc.Load(Win(host)));
    EXPECT_EQ(CString(u"XML Document FAILED to load"), doc.GetMessage());
    EXPECT_FALSE(doc.Load(Win(TestEnvironment::ScratchDir() + "/missing.xml")));

    // Adding to a document that was never made is refused with an exception.
    CXmlDoc empty;
    EXPECT_THROW(empty.AddElement(u"X"), CXmlDocException);
    // Caught by hand because the error code inside the exception is checked, not just its type.
    try
    {
        empty.SetAttribute(u"a", u"b");
        FAIL();
    }
    catch (const CXmlDocException& e)
    {
        EXPECT_EQ(E_POINTER, e.hr);
    }
}
