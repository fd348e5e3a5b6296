// The question after a failed profiling of the audio hardware, as the engine asks it through
// its hook in the running application: the caption, the engine's message, and each way of
// answering with the check box, read on Yes, No and Escape.

#include "CProfileFailedPromptDlg.h"
#include "DialogLabels.h"
#include "EngineUiHooks.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    using ShellProfilePrompt = shelltest::ShellCommands;

    // The number of colours in a control's client area on screen.
    size_t PromptColours(HWND hControl)
    {
        RECT rc = {};
        ::GetClientRect(hControl, &rc);
        std::set<COLORREF> colours;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                colours.insert(HeadlessGetPixel(hControl, x, y));
        return colours.size();
    }

    // A click on a control of the active dialog, given as the display's input.
    void ClickInActiveDialog(int nId)
    {
        HWND hControl = ::GetDlgItem(::GetActiveWindow(), nId);
        ASSERT_NE(nullptr, hControl) << nId;
        HeadlessMouseInputAt(hControl, WM_LBUTTONDOWN, 3, 3, 0);
        HeadlessMouseInputAt(hControl, WM_LBUTTONUP, 3, 3, 0);
    }
}

// Yes answers IDOK, ticked or not; No, Cancel and Escape answer IDCANCEL; "Don't ask
// again" is reported as ticked on every way out. The question shows the engine's text under
// "Profiling Failed", unticked, its controls drawn.
TEST_F(ShellProfilePrompt, EachAnswerComesBackWithTheCheckBox)
{
    const CString strText = u"The profiler could not open the following device(s):\n\nSpeakers\n";
    struct
    {
        const char* name;
        bool bTick;
        int nKey;   // VK_RETURN (Yes) or VK_ESCAPE pressed, or the button clicked (7 No, IDCANCEL)
        int nWant;
        BOOL bWantDontAsk;
    } cases[] = {
        {"Yes", false, VK_RETURN, IDOK, FALSE},
        {"ticked and Yes is still Yes", true, VK_RETURN, IDOK, TRUE},
        {"No", false, -7, IDCANCEL, FALSE},
        {"ticked and No", true, -7, IDCANCEL, TRUE},
        {"ticked and Cancel", true, -IDCANCEL, IDCANCEL, TRUE},
        {"ticked and Escape", true, VK_ESCAPE, IDCANCEL, TRUE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CString strCaption;
        CString strMessage;
        bool bTickedAtStart = true;
        SyntheticInput input;
        input.After(20).Do([&] {
            HWND hDialog = ::GetActiveWindow();
            WCHAR sz[512] = {};
            ::GetWindowText(hDialog, sz, 512);
            strCaption = sz;
            ::GetDlgItemText(hDialog, CProfileFailedPromptDlg::IDC_MESSAGE, sz, 512);
            strMessage = sz;
            bTickedAtStart = ::IsDlgButtonChecked(hDialog, CProfileFailedPromptDlg::IDC_DONT_ASK) == BST_CHECKED;
            if (&c == &cases[0])
            {
                // On screen (kept as a picture beside the test): the message, the check box
                // and the three buttons drawn.
                HeadlessPumpMessages();
                EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hDialog, PicturePath("ProfilingFailed").c_str()));
                EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(hDialog));
                for (int nId : {static_cast<int>(CProfileFailedPromptDlg::IDC_MESSAGE),
                                static_cast<int>(CProfileFailedPromptDlg::IDC_DONT_ASK), IDOK, 7, IDCANCEL})
                {
                    EXPECT_GE(PromptColours(::GetDlgItem(hDialog, nId)), 2u) << nId;
                }
            }
        });
        if (c.bTick)
            input.Do([] { ClickInActiveDialog(CProfileFailedPromptDlg::IDC_DONT_ASK); });
        if (c.nKey < 0)
            input.Do([&c] { ClickInActiveDialog(-c.nKey); });
        else
            input.Press(static_cast<UINT>(c.nKey));
        // A question still up after its answer is a failure, not a wait without end.
        input.After(500).Do([] {
            HWND hActive = ::GetActiveWindow();
            if (::GetDlgItem(hActive, CProfileFailedPromptDlg::IDC_MESSAGE))
            {
                ADD_FAILURE() << "the question stayed after its answer";
                ::PostMessage(hActive, WM_COMMAND, IDCANCEL, 0);
            }
        });
        BOOL bDontAsk = !c.bWantDontAsk;
        EXPECT_EQ(c.nWant, GetEngineUiHooks().pfnProfileFailedPrompt(strText, &bDontAsk));
        input.Run();
        EXPECT_EQ(0, input.Stalls());
        EXPECT_EQ(0u, input.Pending());
        EXPECT_EQ(c.bWantDontAsk, bDontAsk);
        EXPECT_EQ(CString(u"Profiling Failed"), strCaption);
        EXPECT_EQ(strText, strMessage);
        EXPECT_FALSE(bTickedAtStart);
    }
}
