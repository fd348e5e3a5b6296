// The "MIDI Remote Control" dialog over working copies: a learnt knob shows as "Other
// Controller" with its number, channel and port once the timer has seen it, and OK writes the
// controls into the copy; the radio buttons enable their fields and a selection change writes
// the previous entry; deleting every entry disables every control and Cancel brings them back;
// the controller list drops down as wide as its widest name.

#include "CMvRCCommand.h"
#include "CMvRCParam.h"
#include "CRCQuickModDlg.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    // Two command bindings (Play / Stop, Record) with their working copies.
    class RCQuickModDialog : public ::testing::Test
    {
    protected:
        // Builds each binding twice: the target stands for what is bound and the copy is what the
        // dialog edits. The pattern and mode are set before the copy is made, so both start equal
        // and a later difference comes from the dialog.
        void SetUp() override
        {
            const LONG ids[] = {32801, 32851};
            for (LONG id : ids)
            {
                auto pTarget = std::make_unique<CMvRCCommand>();
                ASSERT_EQ(S_OK, pTarget->SetCommand(id));
                pTarget->GetPattern().m_dwType = CMidiMsg::kPitchWheel;
                pTarget->GetPattern().m_nChannel = -1;
                // -1 means any channel, and on the next line any port; the dialog shows both as
                // row 0 of their lists. A real channel or port n therefore sits in row n + 1.
                pTarget->GetPattern().m_lPort = -1;
                pTarget->GetPattern().m_dwRange = 16383;
                pTarget->m_dwMode = 9;
                auto pCopy = std::make_unique<CMvRCCommand>(*pTarget);
                // The raw pointers are taken before the unique_ptrs are moved into owned, since
                // get() on a moved-from unique_ptr gives null. The objects themselves stay where
                // they are on the heap, so the pointers hold.
                entries.push_back({nullptr, pTarget.get(), pCopy.get(), GetRemoteCommandName(id)});
                owned.push_back(std::move(pTarget));
                owned.push_back(std::move(pCopy));
            }
        }

        // An action that leaves nothing in the queue wakes the dialog's loop, so the script goes on.
        static void Wake(HWND h) { ::PostMessage(h, WM_NULL, 0, 0); }

        static bool Enabled(HWND h, UINT nId) { return ::IsWindowEnabled(::GetDlgItem(h, static_cast<int>(nId))) != 0; }
        // The selected row of a combo box, or CB_ERR (-1) when none is selected.
        static int Sel(HWND h, UINT nId)
        {
            return static_cast<int>(::SendDlgItemMessage(h, static_cast<int>(nId), CB_GETCURSEL, 0, 0));
        }
        // nRadio is a CRCQuickModControls value used as an index into kRadioIds, not a control id.
        static bool Checked(HWND h, int nRadio)
        {
            return ::IsDlgButtonChecked(h, static_cast<int>(CRCQuickModDlg::kRadioIds[nRadio])) == BST_CHECKED;
        }

        // Owns the targets and copies that entries points to, so it must keep them for as long as
        // a dialog works on entries.
        std::vector<std::unique_ptr<CMvRCCommand>> owned;
        std::vector<CRCBinding> entries;
    };
}

// The script is queued first and runs inside DoModal's loop. Its first step feeds the knob and
// sees no change yet, the second looks after the timer and presses OK; the copy is checked once
// the dialog has ended.
TEST_F(RCQuickModDialog, ALearntKnobShowsAsOtherControllerAndOkWritesItIntoTheCopy)
{
    CRCQuickModDlg dlg(&entries, 1);
    SyntheticInput input;
    input.Do([&] {
        // Read inside the step, not before: the window exists only once DoModal has created it.
        HWND h = dlg.m_hWnd;
        EXPECT_EQ(2, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCOUNT, 0, 0));
        // The dialog opens on the entry whose index the constructor was given, here the second.
        EXPECT_EQ(1, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCURSEL, 0, 0));
        EXPECT_TRUE(Checked(h, CRCQuickModControls::kPitchWheel));
        EXPECT_EQ(0, Sel(h, CRCQuickModDlg::IDC_CHANNEL)) << "Omni";
        EXPECT_EQ(0, Sel(h, CRCQuickModDlg::IDC_PORT)) << "All Ports";
        EXPECT_FALSE(Enabled(h, CRCQuickModDlg::IDC_CONTROLLER));
        EXPECT_EQ(128, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_CONTROLLER, CB_GETCOUNT, 0, 0));
        // A knob on controller 74 of channel 3 from port 1, as the MIDI thread hands it over:
        // consumed, and shown only when the timer comes.
        EXPECT_EQ(1, dlg.OnShortMsg(0xB2u | 74u << 8 | 100u << 16, 0, 1));
        EXPECT_TRUE(Checked(h, CRCQuickModControls::kPitchWheel));
        Wake(h);
    });
    // Waits one timer period and 10 ms more, so that the timer has come before the controls are
    // read.
    input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] {
        HWND h = dlg.m_hWnd;
        EXPECT_TRUE(Checked(h, CRCQuickModControls::kOtherController));
        EXPECT_FALSE(Checked(h, CRCQuickModControls::kPitchWheel));
        // The rows follow the controller numbers from 0, so row 74 is controller 74.
        EXPECT_EQ(74, Sel(h, CRCQuickModDlg::IDC_CONTROLLER));
        // The status byte 0xB2 carries channel 2 counted from 0, and row 0 is Omni, so the row is
        // 2 + 1 = 3. Port 1 likewise gives row 2 below.
        EXPECT_EQ(3, Sel(h, CRCQuickModDlg::IDC_CHANNEL));
        EXPECT_EQ(2, Sel(h, CRCQuickModDlg::IDC_PORT));
        EXPECT_TRUE(Enabled(h, CRCQuickModDlg::IDC_CONTROLLER));
        EXPECT_FALSE(Enabled(h, CRCQuickModDlg::IDC_RPN));
        // The controller list drops down as wide as its widest name.
        HWND hCombo = ::GetDlgItem(h, CRCQuickModDlg::IDC_CONTROLLER);
        ::SendMessage(hCombo, CB_SHOWDROPDOWN, TRUE, 0);
        CComboBox* pCombo = static_cast<CComboBox*>(CWnd::FromHandle(hCombo));
        RECT rc;
        ::GetWindowRect(hCombo, &rc);
        // The list is never narrower than the closed combo box: the wider of the box and the
        // measured names counts.
        EXPECT_EQ(std::max<int>(rc.right - rc.left,
                                static_cast<CVarDropDownComboBox*>(dlg.GetDlgItem(CRCQuickModDlg::IDC_CONTROLLER))
                                    ->MeasureDroppedWidth()),
                  pCombo->GetDroppedWidth());
        ::SendMessage(hCombo, CB_SHOWDROPDOWN, FALSE, 0);
        // The controllers show the program's names.
        for (int i = 0; i < pCombo->GetCount(); ++i)
        {
            CString text;
            pCombo->GetLBText(i, text);
            // The controller number is read from the item data, so the check doesn't rest on the
            // row order.
            if (pCombo->GetItemData(i) == 7)
                EXPECT_EQ(CString(u"7:Master Volume"), text);
            if (pCombo->GetItemData(i) == 20)
                EXPECT_EQ(CString(u"20:CC 20"), text);
        }
        ::SendDlgItemMessage(h, IDOK, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
    const CMidiMsg& copy = entries[1].pCopy->GetPattern();
    EXPECT_EQ(CMidiMsg::kController, copy.m_dwType);
    EXPECT_EQ(74, copy.m_wNumber);
    // The copy holds the channel counted from 0, so row 3 goes back to 2.
    EXPECT_EQ(2, copy.m_nChannel);
    EXPECT_EQ(1, copy.m_lPort);
    // A controller value has 7 bits, so the range changes from the pitch wheel's 16383 to 127.
    EXPECT_EQ(127u, copy.m_dwRange);
    EXPECT_EQ(CMidiMsg::kPitchWheel, entries[1].pTarget->GetPattern().m_dwType) << "the bound target is untouched";
    EXPECT_TRUE(dlg.GetDeleted().empty());
    EXPECT_FALSE(dlg.IsLearning());
}

TEST_F(RCQuickModDialog, RadiosEnableTheirFieldsAndASelectionChangeWritesThePreviousEntry)
{
    // Each radio with the one field it enables (0: none).
    const struct
    {
        // Index into kRadioIds.
        int nRadio;
        // Id of the field this radio enables. 0 matches no entry of fields, so for the mod wheel
        // all five are expected to be disabled.
        UINT nField;
    } radios[] = {{CRCQuickModControls::kModWheel, 0},
                  {CRCQuickModControls::kNoteOn, CRCQuickModDlg::IDC_NOTE_ON_KEY},
                  {CRCQuickModControls::kNoteOnOff, CRCQuickModDlg::IDC_NOTE_ON_OFF_KEY},
                  {CRCQuickModControls::kOtherController, CRCQuickModDlg::IDC_CONTROLLER},
                  {CRCQuickModControls::kRpn, CRCQuickModDlg::IDC_RPN},
                  {CRCQuickModControls::kNrpn, CRCQuickModDlg::IDC_NRPN}};
    const UINT fields[] = {CRCQuickModDlg::IDC_NOTE_ON_KEY, CRCQuickModDlg::IDC_NOTE_ON_OFF_KEY,
                           CRCQuickModDlg::IDC_CONTROLLER, CRCQuickModDlg::IDC_RPN, CRCQuickModDlg::IDC_NRPN};
    CRCQuickModDlg dlg(&entries, 0);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        for (const auto& radio : radios)
        {
            ::SendDlgItemMessage(h, static_cast<int>(CRCQuickModDlg::kRadioIds[radio.nRadio]), BM_CLICK, 0, 0);
            EXPECT_TRUE(Checked(h, radio.nRadio)) << radio.nRadio;
            // All fields are checked after each click, so a field left enabled by the previous
            // radio is found too.
            for (UINT nField : fields)
                EXPECT_EQ(nField == radio.nField, Enabled(h, nField)) << radio.nRadio << " " << nField;
        }
        // The mod wheel sets the controller list to 1.
        ::SendDlgItemMessage(h, static_cast<int>(CRCQuickModDlg::kRadioIds[CRCQuickModControls::kModWheel]), BM_CLICK, 0, 0);
        EXPECT_EQ(1, Sel(h, CRCQuickModDlg::IDC_CONTROLLER));
        // RPN 300 on channel 5, then the other entry is selected: the first copy holds it.
        ::SendDlgItemMessage(h, static_cast<int>(CRCQuickModDlg::kRadioIds[CRCQuickModControls::kRpn]), BM_CLICK, 0, 0);
        ::SetDlgItemText(h, CRCQuickModDlg::IDC_RPN, u"300");
        ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_CHANNEL, CB_SETCURSEL, 5, 0);
        ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_SETCURSEL, 1, 0);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(CRCQuickModDlg::IDC_BINDINGS, LBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(::GetDlgItem(h, CRCQuickModDlg::IDC_BINDINGS)));
        // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the notification is sent by hand
        // above; it is what makes the dialog write the first entry and show the second.
        EXPECT_TRUE(Checked(h, CRCQuickModControls::kPitchWheel)) << "the second entry shows its own binding";
        // A command bound to Note On / Off reads back as written.
        ::SendDlgItemMessage(h, static_cast<int>(CRCQuickModDlg::kRadioIds[CRCQuickModControls::kNoteOnOff]), BM_CLICK, 0, 0);
        ::SendDlgItemMessage(h, IDOK, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // OK was pressed with the second entry selected, so these values reached the first copy at the
    // selection change.
    const CMidiMsg& first = entries[0].pCopy->GetPattern();
    EXPECT_EQ(CMidiMsg::kRpn, first.m_dwType);
    EXPECT_EQ(300, first.m_wRpnNumber);
    // Row 5 less the Omni row is channel 4, counted from 0.
    EXPECT_EQ(4, first.m_nChannel);
    EXPECT_EQ(16383u, first.m_dwRange);
    // The mode follows the chosen kind: it was 9 for the pitch wheel and is 8 for an RPN.
    EXPECT_EQ(8u, entries[0].pCopy->m_dwMode);
    CRCQuickModControls shown;
    // Turns the copy back into control states, which shows that the written pattern and mode
    // together are read as Note On / Off again.
    ASSERT_EQ(S_OK, ShowRCTarget(entries[1].pCopy, &shown));
    EXPECT_EQ(CRCQuickModControls::kNoteOnOff, shown.nRadio);
    EXPECT_EQ(5u, entries[1].pCopy->m_dwMode);
}

// Deletes one entry by the key and the other by the button, then cancels. The dialog works on the
// caller's vector, so the entries are checked again after DoModal.
TEST_F(RCQuickModDialog, DeletingEveryEntryDisablesEveryControlAndCancelBringsThemBack)
{
    // Kept from before the dialog, to tell afterwards that the first entry is back in its old
    // place.
    CRCTarget* pFirst = entries[0].pTarget;
    CRCQuickModDlg dlg(&entries, 0);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        ::SetFocus(::GetDlgItem(h, CRCQuickModDlg::IDC_BINDINGS));
        Wake(h);
    });
    // The key goes to the window with the focus, so the step before must have put it on the list.
    input.After(10).Press(VK_DELETE);
    input.After(10).Do([&] {
        HWND h = dlg.m_hWnd;
        EXPECT_EQ(1, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCOUNT, 0, 0));
        // The remaining entry moves up to row 0 and is selected, so the controls stay enabled and
        // the Delete button has something to act on.
        EXPECT_EQ(0, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCURSEL, 0, 0));
        EXPECT_TRUE(Enabled(h, CRCQuickModDlg::IDC_PORT));
        ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_DELETE, BM_CLICK, 0, 0);
        EXPECT_EQ(0, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCOUNT, 0, 0));
        for (UINT nId : CRCQuickModDlg::kRadioIds)
            EXPECT_FALSE(Enabled(h, nId)) << nId;
        for (UINT nId : {CRCQuickModDlg::IDC_PORT, CRCQuickModDlg::IDC_CHANNEL, CRCQuickModDlg::IDC_CONTROLLER,
                         CRCQuickModDlg::IDC_NOTE_ON_KEY, CRCQuickModDlg::IDC_NOTE_ON_OFF_KEY, CRCQuickModDlg::IDC_RPN,
                         CRCQuickModDlg::IDC_NRPN, CRCQuickModDlg::IDC_DELETE, CRCQuickModDlg::IDC_LEARN})
            EXPECT_FALSE(Enabled(h, nId)) << nId;
        // Both ways of deleting add to the same list, which holds the two entries until Cancel
        // empties it.
        EXPECT_EQ(2u, dlg.GetDeleted().size());
        ::SendDlgItemMessage(h, IDCANCEL, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
    // Fatal on failure, because the next line indexes the vector.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(pFirst, entries[0].pTarget);
    EXPECT_TRUE(dlg.GetDeleted().empty());
}
