// The groove matrix's model as the clipboard reaches it: the groove count with and without names,
// and a paste into the matrix that goes to the model's current groove and stops at its last one.

#include "EditFixture.h"

#include "CClipboard.h"
#include "CGroovePane.h"

#include <map>

namespace
{
    class GroovePaneTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            ASSERT_EQ(S_OK, m_clipboard.CreateEventBuffer());
            ASSERT_EQ(S_OK, m_clipboard.SetDocument(m_pDoc));
        }
        void TearDown() override
        {
            // The pane and the clipboard let go of the document first, while the base fixture has
            // not yet torn down.
            ReleaseGroovePane();
            m_clipboard.SetDocument(nullptr);
            EditFixture::TearDown();
        }

        // Maps each groove instance's slot to its pattern id. Two instances in one slot would show
        // as a single entry, the one visited last.
        static std::map<LONG, short> Cells(CTrack* pTrack)
        {
            std::map<LONG, short> out;
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { out[cell.GetSlot()] = cell.GetPatternId(); });
            return out;
        }

        CClipboard m_clipboard;
    };
}

TEST_F(GroovePaneTest, CountsItsNamesAndShowsSixtyFourGroovesWhileItHasNone)
{
    CGroovePane* pPane = GetGroovePane();
    EXPECT_EQ(pPane, GetGroovePane());
    EXPECT_EQ(64, pPane->GetGrooveCount(TRUE));
    EXPECT_EQ(0, pPane->GetGrooveCount(FALSE));
    for (int i = 0; i < 3; ++i)
        pPane->AppendGrooveName(CString());
    // Empty names count too, and from the first name on both flags give the same number.
    EXPECT_EQ(3, pPane->GetGrooveCount(TRUE));
    EXPECT_EQ(3, pPane->GetGrooveCount(FALSE));
    // The remote-control sets live while a document is bound.
    EXPECT_NE(nullptr, pPane->GetGrooveParams());
    EXPECT_NE(nullptr, pPane->GetCellParams());
    ASSERT_EQ(S_OK, pPane->DetachDocument());
    EXPECT_EQ(nullptr, pPane->GetGrooveParams());
    EXPECT_EQ(nullptr, pPane->GetCellParams());
}

TEST_F(GroovePaneTest, InstancesPastedIntoTheMatrixFillColumnsFromTheCurrentGrooveToTheLast)
{
    CGroovePane* pPane = GetGroovePane();
    for (int i = 0; i < 8; ++i)
        pPane->AppendGrooveName(CString());
    // Grooves count from 0, so of the eight named here only 6 and 7 are left to paste into.
    pPane->SetCurrentGroove(6);

    CTrack* pTrack = AddTrack(u"1");
    Place(pTrack, AddPattern(0, 480), 0);
    Place(pTrack, AddPattern(1, 480), 480);
    Place(pTrack, AddPattern(2, 480), 960);
    m_pDoc->SelectAllInstances(TRUE);
    m_clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
    ASSERT_EQ(S_OK, m_clipboard.Copy(FALSE));
    // Switching the kind between copy and paste sends instances copied from the arrange tracks
    // into the matrix.
    m_clipboard.SetTargetKind(CClipboard::KIND_GROOVE_MATRIX);
    ASSERT_EQ(0, m_clipboard.OnEditPaste());
    // The start times 0, 480 and 960 become neighbouring slots: pattern 0 goes to 6 and pattern 1
    // to 7. Pattern 2 would need slot 8, so it is dropped, though the paste still returns 0.
    EXPECT_EQ((std::map<LONG, short>{{6, 0}, {7, 1}}), Cells(pTrack));
}
