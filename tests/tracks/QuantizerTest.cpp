// The quantizer: grid, swing, window, strength, randomisation and note ends, through the
// document's time host; and its page in the Quantize command's modal sheet, filled and
// confirmed as a user would.

#include "EditFixture.h"

#include "AfxWin.h"
#include "CMeterKey.h"
#include "CProcessQuantize.h"
#include "CPropertySheet.h"
#include "CQuantizeDlg.h"
#include "CQuantizer.h"
#include "../uilib/TestTimeHost.h"

#include <cstdlib>
#include <deque>
#include <functional>

namespace
{
    // Works on the document's own quantizer, so the grid follows the document's meter. The fixture
    // doesn't own the pointer and must not delete it.
    class QuantizerTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            m_pQuantizer = m_pDoc->GetQuantizer();
            ASSERT_NE(nullptr, m_pQuantizer);
            // A new document's quantizer has resolution 0, which QuantizeTime refuses, so a usable
            // grid is set before each test.
            m_pQuantizer->SetResolution(240);
        }
        // The time comes in by value and is changed in place, so the caller's copy stays intact.
        // The expected result is 0 for a handled time and 1 for one outside the window.
        LONG Quantized(LONG lTime, HRESULT hrExpected = 0)
        {
            LONG lNext = -1;
            EXPECT_EQ(hrExpected, m_pQuantizer->QuantizeTime(&lTime, &lNext)) << lTime;
            return lTime;
        }
        CQuantizer* m_pQuantizer = nullptr;
    };

    // The sheet the Quantize command shows, driven from its modal loop: each time the loop is
    // idle the next step runs with the sheet and its page.
    std::deque<std::function<void(CPropertySheet*, CQuantizeDlg*)>> g_steps;
    // The texts the message box hook caught, in order, so a test can check both wording and
    // number.
    std::vector<CString> g_messages;
    HHOOK g_hHook = nullptr;

    // Sees messages sent to windows of this thread before their window procedures do. MFC's modal
    // loop sends WM_KICKIDLE when its queue is empty, so a step runs once the sheet has settled.
    // Other messages pass straight on to the next hook.
    LRESULT CALLBACK IdleHook(int nCode, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // A negative code must be passed on without handling, as Windows requires of hooks.
        if (nCode >= 0 && pMsg->message == WM_KICKIDLE && !g_steps.empty())
        {
            // Other windows can get this message too. The casts let a step run only when the
            // target is a property sheet whose active page is the quantize page.
            auto* pSheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandle(pMsg->hwnd));
            auto* pPage = pSheet ? dynamic_cast<CQuantizeDlg*>(pSheet->GetActivePage()) : nullptr;
            if (pSheet && pPage)
            {
                auto step = g_steps.front();
                // The step leaves the queue before it runs, because it sends messages itself and
                // so enters this hook again. Left in place, it could start a second time, and
                // running a copy keeps it alive after the pop.
                g_steps.pop_front();
                step(pSheet, pPage);
            }
        }
        return CallNextHookEx(g_hHook, nCode, wParam, lParam);
    }

    // Lets AskParameters open its real modal sheet. A test must queue a step that closes the sheet
    // before each call, or the modal loop would wait without end.
    class QuantizePageTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            g_steps.clear();
            g_messages.clear();
            // Notes the text and answers OK at once. A real message box would open a modal loop of
            // its own and wait for a user.
            AfxSetMessageBoxHook(
                [](LPCTSTR lpszText, LPCTSTR, UINT, UINT, void*) {
                    g_messages.emplace_back(lpszText);
                    return IDOK;
                },
                nullptr);
            // Hooks this thread alone, so no module handle is needed.
            g_hHook = SetWindowsHookEx(WH_CALLWNDPROC, IdleHook, nullptr, GetCurrentThreadId());
            ASSERT_NE(nullptr, g_hHook);
        }
        void TearDown() override
        {
            // The hook goes first, so messages handled during the rest of the teardown can't start
            // a step.
            UnhookWindowsHookEx(g_hHook);
            AfxSetMessageBoxHook(nullptr, nullptr);
            HeadlessPumpMessages();
            EditFixture::TearDown();
        }
        // Reads the text in the combo's edit field, which may be a grid label or a plain number.
        static CString ComboText(CQuantizeDlg* pPage)
        {
            CString text;
            pPage->GetDlgItemText(IDC_QUANTIZE_RESOLUTION, text);
            return text;
        }
    };
}

TEST_F(QuantizerTest, TheGridSwingWindowAndStrength)
{
    struct Case
    {
        int nSwing, nWindow, nStrength;
        LONG lTime, lExpected;
        HRESULT hr;
    };
    // At resolution 240 the points 240 and 480 meet at 360, so 370 goes up. Swing moves the second
    // point of each pair: 316.8 is cut to 316. Strength 50 covers half of the way from 250 to 240,
    // giving 245. Strength 0 is raised to 1, and 1 percent of 10 ticks rounds away, so 250 stays.
    // With window 20, 300 lies 60 from its point, outside the 48, and the result is 1.
    const Case cases[] = {
        {50, 100, 100, 250, 240, 0},  {50, 100, 100, 370, 480, 0}, {50, 100, 100, 360, 480, 0},   // a tie goes up
        {66, 100, 100, 300, 316, 0},                                                            // 480 x 66 / 100
        {50, 100, 50, 250, 245, 0},   {50, 100, 0, 250, 250, 0},                                // strength
        {50, 20, 100, 300, 300, 1},   {50, 20, 100, 250, 240, 0},                               // window of 48
        {50, 100, 100, 3839, 3840, 0}, {50, 100, 100, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // All three settings are written for each case, because the same quantizer keeps them from
        // one case to the next.
        m_pQuantizer->SetSwing(c.nSwing);
        m_pQuantizer->SetWindow(c.nWindow);
        m_pQuantizer->SetStrength(c.nStrength);
        EXPECT_EQ(c.lExpected, Quantized(c.lTime, c.hr)) << c.lTime << " swing " << c.nSwing;
    }
    // A resolution below 1 is refused; a null time too.
    m_pQuantizer->SetResolution(0);
    LONG lTime = 250;
    EXPECT_EQ(E_INVALIDARG, m_pQuantizer->QuantizeTime(&lTime, nullptr));
    // A refused call must leave the caller's time as it was.
    EXPECT_EQ(250, lTime);
    m_pQuantizer->SetResolution(240);
    EXPECT_EQ(E_INVALIDARG, m_pQuantizer->QuantizeTime(nullptr, nullptr));
    // The settings keep to their ranges.
    m_pQuantizer->SetStrength(0);
    EXPECT_EQ(1, m_pQuantizer->GetStrength());
    m_pQuantizer->SetSwing(100);
    EXPECT_EQ(99, m_pQuantizer->GetSwing());
}

TEST_F(QuantizerTest, AMeasureLongResolutionFollowsTheMeter)
{
    CMeterKey threeFour(1, 3, 2, 0);
    // With three beats of 960 ticks a measure is now 2880 long instead of 3840.
    ASSERT_EQ(S_OK, m_pDoc->InsertMeterKey(0, &threeFour, FALSE, nullptr));
    // 15360 is longer than a measure, so the grid falls on the bar lines, 0 and 2880. Their
    // midpoint is 1440: 2000 goes up to 2880 and 1000 back to 0.
    m_pQuantizer->SetResolution(15360);
    EXPECT_EQ(2880, Quantized(2000));
    EXPECT_EQ(0, Quantized(1000));
    // Negative times anchor on whole measures before 0, and results stay at 0 or above.
    m_pQuantizer->SetResolution(240);
    EXPECT_EQ(0, Quantized(-100));
}

TEST_F(QuantizerTest, RandomOffsetsStayWithinTheirBound)
{
    m_pQuantizer->SetRandomize(50);   // R = 50 x 240 / 200 = 60
    // The offsets come from the C library's generator, so a fixed seed makes a failure repeatable.
    std::srand(7);
    for (LONG lTime : {0, 240, 480, 720})
    {
        const LONG lResult = Quantized(lTime);
        EXPECT_LE(std::abs(lResult - lTime), 60) << lTime;
    }
    // The same seed and time must give the same result twice, which shows that the quantizer draws
    // from no other source of chance.
    std::srand(7);
    const LONG lFirst = Quantized(240);
    std::srand(7);
    EXPECT_EQ(lFirst, Quantized(240));
}

TEST_F(QuantizerTest, NoteEndsReachTheGridPointAfterTheirStart)
{
    // The note ends at 270, whose nearest point is 240, the new start. That would leave no length,
    // so the end goes on to 480 and the duration becomes 240.
    CNivoEvent note = Note(250, 20);
    ASSERT_EQ(0, m_pQuantizer->QuantizeEvent(note));
    EXPECT_EQ(240, note.GetTime());
    // The unary plus hands the macro a copy of the value instead of a reference to the member.
    EXPECT_EQ(240u, +note.note.dwDuration);
    // Ends only.
    m_pQuantizer->SetStartTimes(FALSE);
    // The start stays at 250, so the new duration is counted from there: the end passes the
    // midpoint 840, goes to 960, and 960 - 250 = 710.
    CNivoEvent longer = Note(250, 600);
    ASSERT_EQ(0, m_pQuantizer->QuantizeEvent(longer));
    EXPECT_EQ(250, longer.GetTime());
    EXPECT_EQ(710u, +longer.note.dwDuration);   // its end 850 goes to 960
    // Non-note events: moved, or left alone when excluded.
    m_pQuantizer->SetStartTimes(TRUE);
    CNivoEvent controller = Controller(250, 7, 1);
    ASSERT_EQ(0, m_pQuantizer->QuantizeEvent(controller));
    EXPECT_EQ(240, controller.GetTime());
    m_pQuantizer->SetIncludeNonNotes(FALSE);
    CNivoEvent excluded = Controller(250, 7, 1);
    // An excluded event gives 1, the same result as a time outside the window: not an error, but
    // nothing was changed.
    EXPECT_EQ(1, m_pQuantizer->QuantizeEvent(excluded));
    EXPECT_EQ(250, excluded.GetTime());
}

TEST_F(QuantizePageTest, ThePageShowsTheGridLabelsAndRefusesAResolutionBelowOne)
{
    CQuantizer* pQuantizer = m_pDoc->GetQuantizer();
    // The document starts without a resolution, and the page then offers the sixteenth note, as
    // checked below.
    ASSERT_EQ(0, pQuantizer->GetResolution());
    CString shown;
    int nEntries = 0;
    // Both flags start as the opposite of what is expected, so a step that never ran would fail
    // the test.
    BOOL bOkAtFirst = FALSE;
    BOOL bOkWithoutFlags = TRUE;
    // Captures locals by reference, which holds because AskParameters runs the step before it
    // returns.
    g_steps.push_back([&](CPropertySheet* pSheet, CQuantizeDlg* pPage) {
        shown = ComboText(pPage);
        nEntries = pPage->GetResolutionCombo().GetCount();
        bOkAtFirst = pSheet->GetDlgItem(IDOK)->IsWindowEnabled();
        // Without both flags OK is disabled.
        pPage->GetDlgItem(IDC_QUANTIZE_START_TIMES)->SendMessage(BM_CLICK);
        // BM_CLICK is sent, not posted, so the page has handled both clicks before OK is read on
        // the next line.
        pPage->GetDlgItem(IDC_QUANTIZE_DURATIONS)->SendMessage(BM_CLICK);
        bOkWithoutFlags = pSheet->GetDlgItem(IDOK)->IsWindowEnabled();
        // Ticks durations again, since a disabled OK would not reflect a valid page. Start times
        // stays cleared, which is how the stored FALSE below comes about.
        pPage->GetDlgItem(IDC_QUANTIZE_DURATIONS)->SendMessage(BM_CLICK);
        // Text without a number counts as below 1, so confirming warns and stores 1.
        pPage->SetDlgItemText(IDC_QUANTIZE_RESOLUTION, u"abc");
        pPage->SetDlgItemText(IDC_QUANTIZE_STRENGTH, u"75");
        pSheet->SendMessage(WM_COMMAND, IDOK);
    });
    CProcessQuantize quantize(m_pDoc);
    // Returns once the step has closed the sheet, with 0 for OK.
    EXPECT_EQ(0, quantize.AskParameters());
    EXPECT_EQ(CString(u"Sixteenth Note"), shown);
    EXPECT_EQ(12, nEntries);
    EXPECT_TRUE(bOkAtFirst);
    EXPECT_FALSE(bOkWithoutFlags);
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(CString(u"Illegal value. Changed to 1"), g_messages[0]);
    EXPECT_EQ(1, pQuantizer->GetResolution());
    // The corrected resolution doesn't hold back the other fields: the strength from the same page
    // is stored too.
    EXPECT_EQ(75, pQuantizer->GetStrength());
    EXPECT_FALSE(pQuantizer->GetStartTimes());
    EXPECT_TRUE(pQuantizer->GetNoteDurations());

    // A grid label stores its length; a number not in the list is shown as its number.
    g_steps.push_back([&](CPropertySheet* pSheet, CQuantizeDlg* pPage) {
        shown = ComboText(pPage);
        pPage->SetDlgItemText(IDC_QUANTIZE_RESOLUTION, u"Quarter Note");
        pSheet->SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(0, quantize.AskParameters());
    EXPECT_EQ(CString(u"1"), shown);
    EXPECT_EQ(960, pQuantizer->GetResolution());

    // Cancel leaves the settings and cancels the command.
    g_steps.push_back([&](CPropertySheet* pSheet, CQuantizeDlg* pPage) {
        shown = ComboText(pPage);
        pPage->SetDlgItemText(IDC_QUANTIZE_RESOLUTION, u"480");
        pSheet->SendMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_NE(0, quantize.AskParameters());
    EXPECT_EQ(CString(u"Quarter Note"), shown);
    EXPECT_EQ(960, pQuantizer->GetResolution());
    // The count is unchanged since the first sheet, so neither the label nor the cancelled entry
    // brought up a message.
    EXPECT_EQ(1u, g_messages.size());
}

TEST(QuantizerHost, AFailingTimeHostIsReportedAndTheTimeKept)
{
    struct CFailingHost : CTestTimeHost
    {
        // Fails the conversion to measures, which the quantizer needs to find its grid. The other
        // calls keep the base host's behaviour.
        HRESULT TicksToMbt(int, int*, int*, int*) override { return E_FAIL; }
    } host;
    CQuantizer quantizer(&host);
    quantizer.SetResolution(240);
    LONG lTime = 250;
    EXPECT_EQ(E_FAIL, quantizer.QuantizeTime(&lTime, nullptr));
    EXPECT_EQ(250, lTime);
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(250);
    note.note.dwDuration = 20;
    EXPECT_EQ(E_FAIL, quantizer.QuantizeEvent(note));
    // After a failure both start and duration must be intact, not one moved and the other left.
    EXPECT_EQ(250, note.GetTime());
    EXPECT_EQ(20u, +note.note.dwDuration);
}
