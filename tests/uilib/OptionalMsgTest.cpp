// The optional message and the application's message box, from the resource library: a ticked
// box confirmed with OK suppresses the message (also when the value is "no"), Escape writes
// nothing, and the message box takes the product name, the kit's flags and its queued answer.

#include "AppMessageBox.h"
#include "CMorvaRegKey.h"
#include "COptionalMsg.h"
#include "SyntheticInput.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace
{
class OptionalMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hLibrary = LoadLibrary(u"JovResMv2.dll");
        ASSERT_NE(nullptr, m_hLibrary) << "libJovResMv2.so is built beside the test";
        m_hPrevious = AfxGetResourceHandle();
        AfxSetResourceHandle(m_hLibrary);
        CMorvaRegKey app(u"", TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
        app.DeleteSubKeyTree(COptionalMsg::KeyName());
    }
    void TearDown() override { AfxSetResourceHandle(m_hPrevious); }

    // Shows the message; while it is open (if it opens) ticks the box or not and closes it with
    // OK or Escape. Whether it showed.
    bool Show(bool bTick, bool bOK)
    {
        bool bShown = false;
        SyntheticInput input;
        input.Do([&] {
            HWND hDlg = ::GetActiveWindow();
            bShown = hDlg != nullptr && ::GetDlgItem(hDlg, COptionalMsg::IDC_CHECK) != nullptr;
            if (!bShown)
                return;
            EXPECT_EQ(CString(u"Morvane"), Text(hDlg));
            EXPECT_EQ(CString(u"&Do not show this message again"), Text(::GetDlgItem(hDlg, COptionalMsg::IDC_CHECK)));
            EXPECT_FALSE(Text(::GetDlgItem(hDlg, COptionalMsg::IDC_TEXT)).IsEmpty());
            if (bTick)
            {
                RECT r;
                HWND hCheck = ::GetDlgItem(hDlg, COptionalMsg::IDC_CHECK);
                ::GetClientRect(hCheck, &r);
                input.Click(hCheck, 4, r.bottom / 2);
            }
            if (bOK)
            {
                HWND hOK = ::GetDlgItem(hDlg, IDOK);
                RECT r;
                ::GetClientRect(hOK, &r);
                input.Click(hOK, r.right / 2, r.bottom / 2);
            }
            else
            {
                input.Press(VK_ESCAPE);
            }
        });
        ShowOptionalMessage(IDS_APP_TITLE, IDS_FILE_OPEN_FAILED, IDS_DONT_SHOW_AGAIN, u"GrooveClipImportWarning", nullptr);
        input.Run();
        return bShown;
    }
    static CString Text(HWND hWnd)
    {
        WCHAR buf[256] = {};
        ::GetWindowText(hWnd, buf, 256);
        return CString(buf);
    }
    static CString Stored()
    {
        CMorvaRegKey key(COptionalMsg::KeyName(), FALSE, CRegKeyBase::kRootCurrentUser, FALSE);
        CString value;
        key.ReadString(u"GrooveClipImportWarning", u"<none>", value);
        return value;
    }

    HMODULE m_hLibrary = nullptr;
    HINSTANCE m_hPrevious = nullptr;
};
}  // namespace

TEST_F(OptionalMessages, TickAndOKSuppressesTheMessageEscapeWritesNothing)
{
    EXPECT_TRUE(Show(true, false));  // ticked, then Escape: nothing written (the key is not even made)
    EXPECT_EQ(CString(u"<none>"), Stored());
    EXPECT_TRUE(Show(false, true));  // OK without the tick: nothing written
    EXPECT_EQ(CString(u"<none>"), Stored());
    EXPECT_TRUE(Show(true, true));   // the key is created, and the message stays away
    EXPECT_EQ(CString(u"No"), Stored());
    EXPECT_FALSE(Show(false, true));
}

TEST_F(OptionalMessages, AnyCaseOfNoSuppressesAndOtherValuesShow)
{
    struct Case
    {
        const WCHAR* value;
        bool bShows;
    };
    const Case cases[] = {{u"no", false}, {u"NO", false}, {u"Yes", true}, {u"", true}, {u"Nope", true}};
    for (const Case& c : cases)
    {
        {
            CMorvaRegKey key(COptionalMsg::KeyName(), TRUE, CRegKeyBase::kRootCurrentUser, FALSE);
            key.WriteString(u"GrooveClipImportWarning", c.value);
        }
        EXPECT_EQ(c.bShows, Show(false, true));
    }
}

TEST_F(OptionalMessages, TheMessageBoxTakesTheProductNameAndTheQueuedAnswer)
{
    HeadlessQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(IDCANCEL, AppMessageBox(IDS_FILE_OPEN_FAILED, MB_NOSOUND | MB_ICONINFORMATION | MB_OKCANCEL, nullptr));
    const WCHAR* pText = nullptr;
    const WCHAR* pCaption = nullptr;
    UINT nType = 0;
    HeadlessLastMessageBox(&pText, &pCaption, &nType);
    EXPECT_EQ(CString(u"Morvane"), CString(pCaption));
    CString expected;
    expected.LoadString(IDS_FILE_OPEN_FAILED);
    EXPECT_EQ(expected, CString(pText));
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL), nType);  // the kit's flag stays with the kit
    EXPECT_EQ(IDOK, AppMessageBox(IDS_FILE_OPEN_FAILED, MB_NOSOUND | MB_ICONINFORMATION, nullptr));  // the default

    // The button captions: the ids given at start-up, the English defaults without them, and a
    // caller's own through the parameter block.
    EXPECT_EQ(CString(u"S&kip All"), GetMessageBoxCaption(XMB_CAPTION_SKIP_ALL));
    UINT ids[XMB_CAPTION_COUNT] = {};
    ids[XMB_CAPTION_OK] = IDS_APP_TITLE;
    SetMessageBoxCaptions(ids);
    EXPECT_EQ(CString(u"Morvane"), GetMessageBoxCaption(XMB_CAPTION_OK));
    EXPECT_EQ(CString(u"Cancel"), GetMessageBoxCaption(XMB_CAPTION_CANCEL));
    XMSGBOXPARAMS params;
    std::u16string own = u"Fine";
    own.copy(params.szCustomButtons[XMB_CAPTION_OK], own.size());
    EXPECT_EQ(CString(u"Fine"), GetMessageBoxCaption(XMB_CAPTION_OK, &params));
    const UINT none[XMB_CAPTION_COUNT] = {};
    SetMessageBoxCaptions(none);
}
