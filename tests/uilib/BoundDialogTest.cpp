// Dialogs, pages and sheets whose controls are bound to typed properties, driven by synthetic
// input on the manual clock (the modal loops wait; the clock moves on to the next input).

#include "CDlgItemEdit.h"
#include "CGenDialog.h"
#include "CGenPropertyPage.h"
#include "CGenPropertySheet.h"
#include "ComStream.h"
#include "CPropBool.h"
#include "CPropInt.h"
#include "CPropIntVar.h"
#include "CPropText.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "UiFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// IDC_ONE, IDC_TWO and IDC_THREE are consecutive because a radio group is bound through its first
// id and its property holds an offset from it: 0 checks IDC_ONE and 2 checks IDC_THREE. IDC_NONE
// has no control in the dialog, and the tests depend on that.
enum : int
{
    IDD_BOUND = 300,
    IDD_PAGE_GENERAL = 310,
    IDD_PAGE_AUDIO = 311,
    IDD_PAGE_MIDI = 312,
    IDC_CHANNEL = 1001,
    IDC_LOOP = 1002,
    IDC_ONE = 1003,
    IDC_TWO = 1004,
    IDC_THREE = 1005,
    IDC_LEVEL = 1006,
    IDC_NAME = 1007,
    IDC_TEMPO = 1008,
    IDC_NONE = 1099,
    IDC_COUNT = 1101,
    IDC_PAGE_LOOP = 1102,
};

// Binds one property to each kind of field the tests drive. The properties are members, so they
// outlive the dialog's window and the tests can read them after DoModal returns.
class CBoundDialog : public CGenDialog
{
public:
    CBoundDialog() : CGenDialog(IDD_BOUND)
    {
        BindProperty(IDC_CHANNEL, &m_channel);
        BindProperty(IDC_LOOP, &m_loop);
        // Only the first button of the group is bound; the other two are reached through it.
        BindProperty(IDC_ONE, &m_choice);
        BindProperty(IDC_LEVEL, &m_level);
        BindProperty(IDC_NAME, &m_name);
        BindProperty(IDC_TEMPO, &m_tempo);
        // No control answers to this id, so the property gets no item and has to leave the dialog
        // with the value it came in with.
        BindProperty(IDC_NONE, &m_hidden);
    }
    // The arguments are the value, the lowest and the highest entry taken: 5 at the start, and 1
    // to 16 is the range quoted when an entry is refused.
    CPropInt m_channel{5, 1, 16};
    CPropBool m_loop{0};
    CPropInt m_choice{0, 0, 2};
    CPropInt m_level{64, 0, 127};
    // The 8 limits the length of the text: the 13 characters of "averylongname" are refused later
    // on.
    CPropText m_name{u"Bass", 8};
    CPropIntVar m_tempo{12000, 800, 100000, 2, 100, 1000};
    CPropInt m_hidden{7, 0, 10};

    // Gives a window only while the dialog is open, so the tests call it from queued steps and not
    // before DoModal.
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
};

// Two numbers 0 to 10 kept in the page's state; the first shown in the page's field.
class CLimitsPage : public CGenPropertyPage
{
public:
    CLimitsPage() : CGenPropertyPage(IDD_PAGE_GENERAL, 0)
    {
        BindProperty(IDC_COUNT, &m_first);
        // An id of -1 binds a property without a field. It still belongs to the page's saved
        // state, in the order of the BindProperty calls, so this is the second value in the
        // stream.
        BindProperty(-1, &m_second);
    }
    CPropInt m_first{3, 0, 10};
    CPropInt m_second{6, 0, 10};
};

// A page with a number, a flag and a text, so that its stream holds three different variant types.
// The text has no field and travels only through the stream.
class CGeneralPage : public CGenPropertyPage
{
public:
    CGeneralPage() : CGenPropertyPage(IDD_PAGE_GENERAL, 0)
    {
        BindProperty(IDC_COUNT, &m_count);
        BindProperty(IDC_PAGE_LOOP, &m_loop);
        BindProperty(-1, &m_name);
    }
    CPropInt m_count{3, 0, 10};
    CPropBool m_loop{0};
    CPropText m_name{u"Kit", 20};
};

// Clicks the middle of a control.
void ClickItem(SyntheticInput& input, HWND hCtrl)
{
    // A client rectangle starts at 0,0, so right and bottom are the width and height, and half of
    // each is the middle.
    RECT r;
    ::GetClientRect(hCtrl, &r);
    input.Click(hCtrl, r.right / 2, r.bottom / 2);
}

// Focuses an edit with all of its text selected, so that typing replaces it.
void SelectField(SyntheticInput& input, HWND hEdit)
{
    // The selection is queued like the typing after it. Done at once, it would run before the
    // input already waiting in the queue.
    input.Do([hEdit] {
        ::SetFocus(hEdit);
        ::SendMessage(hEdit, EM_SETSEL, 0, -1);
    });
}

// Texts of the message boxes raised during the running test, oldest first. The fixture empties it
// before each test, so the counts start at zero.
std::vector<std::u16string> g_boxes;

// Stands in for the message box: it keeps the text and answers OK at once, so no modal box waits
// for a click that nobody queued.
int RecordBox(LPCTSTR lpszText, LPCTSTR, UINT, UINT, void*)
{
    g_boxes.push_back(lpszText);
    return IDOK;
}

std::u16string TextOf(HWND h)
{
    // Zeroed first, so a window without text gives an empty string. Texts longer than 255
    // characters are cut.
    WCHAR text[256] = {};
    ::GetWindowText(h, text, 256);
    return text;
}

// Captures message boxes for the length of a test. The page and sheet suites are aliases of this
// fixture, so they share the hook and the font setup.
class BoundDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(S_OK, CreateUiFonts(8, DEFAULT_CHARSET, FW_BOLD, u"DejaVu Sans", u"DejaVu Sans")); }
    void SetUp() override
    {
        g_boxes.clear();
        // The earlier hook is kept so that TearDown can put it back; otherwise RecordBox would
        // stay installed for whatever test runs next.
        m_previousHook = AfxSetMessageBoxHook(RecordBox, nullptr);
    }
    void TearDown() override { AfxSetMessageBoxHook(m_previousHook, nullptr); }
    AFX_MSGBOX_HOOK m_previousHook = nullptr;
};

using BoundPages = BoundDialogs;
using BoundSheets = BoundDialogs;

// Returns an empty memory stream with one reference, which the caller must release. The TRUE makes
// the stream own its memory, so the last Release frees it too.
IStream* NewStream()
{
    IStream* pStream = nullptr;
    // A fatal ASSERT cannot be used here, since it returns without a value and this function
    // returns a pointer.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    return pStream;
}

// Writing leaves the position behind the last byte, so a Load without this step would find nothing
// to read.
void Rewind(IStream* pStream)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// Gives a stream holding exactly these bytes, positioned at its start. An empty vector gives an
// empty stream, which the shortest cut below uses.
IStream* StreamOf(const std::vector<BYTE>& bytes)
{
    IStream* pStream = NewStream();
    ULONG written = 0;
    pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    Rewind(pStream);
    return pStream;
}
}  // namespace

TEST_F(BoundDialogs, AnEntryOutOfRangeIsRefusedAndOKTakesEverything)
{
    CBoundDialog dlg;
    SyntheticInput input;
    // The steps are only queued here and run once DoModal waits for input. They hold references to
    // the dialog and the input, so both must live until DoModal returns.
    input.Do([&] {
        EXPECT_EQ(u"5", TextOf(dlg.Item(IDC_CHANNEL)));
        EXPECT_EQ(BST_CHECKED, ::SendMessage(dlg.Item(IDC_ONE), BM_GETCHECK, 0, 0));
        SelectField(input, dlg.Item(IDC_CHANNEL));
        input.Type("20");
        ClickItem(input, dlg.Item(IDC_LOOP));
        ClickItem(input, dlg.Item(IDOK));
        // The checks are queued behind the click on OK and 10 units later, so the refusal has been
        // handled by the time they run.
        input.After(10).Do([&] {
            // Refused: the range is shown, the field has the focus, and nothing was taken.
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(u"Please enter a value from 1 through 16", g_boxes[0]);
            EXPECT_EQ(dlg.Item(IDC_CHANNEL), ::GetFocus());
            EXPECT_EQ(5, dlg.m_channel.m_nValue);
            // The box was already clicked, yet its property is still 0: 20 is above 16, and one
            // refused field keeps the others from being taken too.
            EXPECT_EQ(0, dlg.m_loop.m_nValue);
            SelectField(input, dlg.Item(IDC_CHANNEL));
            input.Type("12");
            ClickItem(input, dlg.Item(IDC_THREE));
            // Home sends the track bar to its top end, away from the 64 it opened with.
            input.Do([&] { ::SetFocus(dlg.Item(IDC_LEVEL)); }).Press(VK_HOME);
            ClickItem(input, dlg.Item(IDOK));
        });
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(12, dlg.m_channel.m_nValue);
    // The click on the check box came before the refusal. The control kept its state while the
    // dialog stayed open, so the second OK takes it.
    EXPECT_EQ(1, dlg.m_loop.m_nValue);
    EXPECT_EQ(2, dlg.m_choice.m_nValue);
    EXPECT_EQ(127, dlg.m_level.m_nValue);  // the top of a vertical track bar is the maximum
    EXPECT_EQ(7, dlg.m_hidden.m_nValue);   // bound to an id without a control
    // Still the one box from the first OK: the second attempt raised none.
    EXPECT_EQ(1u, g_boxes.size());
    EXPECT_EQ(0, input.Stalls());
}

// Cancel restores the values held when the dialog opened. It does not merely skip reading the
// controls, because the properties themselves are changed while the dialog is up.
TEST_F(BoundDialogs, CancelPutsEveryPropertyBack)
{
    CBoundDialog dlg;
    SyntheticInput input;
    input.Do([&] {
        // The program changes the values while the dialog is open (a live preview).
        dlg.m_channel.m_nValue = 9;
        dlg.m_loop.m_nValue = 1;
        dlg.m_choice.m_nValue = 2;
        dlg.m_level.m_nValue = 1;
        dlg.m_name.m_strText = u"Lead";
        dlg.m_hidden.m_nValue = 3;
        // The typed 14 stays in the edit control, while the 9 is already in the property. Cancel
        // must drop the first and undo the second to get back to 5.
        SelectField(input, dlg.Item(IDC_CHANNEL));
        input.Type("14");
        ClickItem(input, dlg.Item(IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(5, dlg.m_channel.m_nValue);
    EXPECT_EQ(0, dlg.m_loop.m_nValue);
    EXPECT_EQ(0, dlg.m_choice.m_nValue);
    EXPECT_EQ(64, dlg.m_level.m_nValue);
    EXPECT_EQ(CString(u"Bass"), dlg.m_name.m_strText);
    // The property without a control is restored as well, from 3 to 7.
    EXPECT_EQ(7, dlg.m_hidden.m_nValue);
}

// A check box whose flag is set opens checked (a set flag travels as VARIANT_TRUE), and one
// click clears it.
TEST_F(BoundDialogs, ACheckBoxOpenedSetShowsCheckedAndAClickClearsIt)
{
    CBoundDialog dlg;
    // Set before DoModal, because the controls are filled from the properties when the window
    // opens.
    dlg.m_loop.m_nValue = 1;
    SyntheticInput input;
    input.Do([&] {
        EXPECT_EQ(BST_CHECKED, ::SendMessage(dlg.Item(IDC_LOOP), BM_GETCHECK, 0, 0));
        ClickItem(input, dlg.Item(IDC_LOOP));
        ClickItem(input, dlg.Item(IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, dlg.m_loop.m_nValue);
}

TEST_F(BoundDialogs, ADoubleClickOnARadioButtonEndsWithOK)
{
    CBoundDialog dlg;
    SyntheticInput input;
    input.Do([&] {
        HWND two = dlg.Item(IDC_TWO);
        ClickItem(input, two);
        // The same point is clicked again with no time passed on the clock, which makes this a
        // double click. It ends the dialog, so no click on OK is queued.
        ClickItem(input, two);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // IDC_TWO is one past the bound IDC_ONE, which gives 1.
    EXPECT_EQ(1, dlg.m_choice.m_nValue);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(BoundDialogs, TheItemsFollowTheControlsAndTheirLimits)
{
    CBoundDialog dlg;
    CPropInt other(1, 0, 5);
    // An id can be bound once: the second call returns 0 and changes nothing, so the channel field
    // goes on editing m_channel.
    EXPECT_EQ(0, dlg.BindProperty(IDC_CHANNEL, &other));  // the first binding stays
    dlg.m_level.m_nValue = 127;
    dlg.m_choice.m_nValue = 2;
    SyntheticInput input;
    input.Do([&] {
        HWND level = dlg.Item(IDC_LEVEL);
        // A vertical track bar counts from the top, so the position is the value mirrored in its
        // range: 127 - 127 = 0.
        EXPECT_EQ(0, ::SendMessage(level, TBM_GETPOS, 0, 0));  // 127 at the top
        EXPECT_EQ(12, ::SendMessage(level, TBM_GETPAGESIZE, 0, 0));
        EXPECT_EQ(BST_CHECKED, ::SendMessage(dlg.Item(IDC_THREE), BM_GETCHECK, 0, 0));
        EXPECT_EQ(BST_UNCHECKED, ::SendMessage(dlg.Item(IDC_ONE), BM_GETCHECK, 0, 0));
        EXPECT_NE(nullptr, dlg.GetBinder()->GetItem(IDC_CHANNEL));
        // An item is made for a control that exists; a binding without one gives null, which
        // callers must expect.
        EXPECT_EQ(nullptr, dlg.GetBinder()->GetItem(IDC_NONE));
        EXPECT_NE(nullptr, dlg.GetPainter());
        // A text too long for its property is refused without a message (no range).
        SelectField(input, dlg.Item(IDC_NAME));
        input.Type("averylongname");
        ClickItem(input, dlg.Item(IDOK));
        input.After(10).Do([&] {
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(dlg.Item(IDC_NAME), ::GetFocus());
        });
        // Queued after the check above, so the dialog is still open when the focus is looked at.
        input.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(CString(u"Bass"), dlg.m_name.m_strText);
    EXPECT_EQ(nullptr, dlg.GetPainter());  // gone with the window
}

TEST_F(BoundDialogs, EachSpinSitsBesideItsField)
{
    CBoundDialog dlg;
    SyntheticInput input;
    std::string png = PicturePath("bound-dialog");
    input.Do([&] {
        ::UpdateWindow(dlg.m_hWnd);
        // Saved while the dialog is open, since the picture needs a live window; the file itself
        // is examined after DoModal returns.
        ASSERT_EQ(S_OK, HeadlessSaveWindowPng(dlg.m_hWnd, png.c_str()));
        for (int id : {static_cast<int>(IDC_CHANNEL), static_cast<int>(IDC_TEMPO)})
        {
            auto* pItem = static_cast<CDlgItemEdit*>(dlg.GetBinder()->GetItem(id));
            ASSERT_NE(nullptr, pItem);
            CSpinCtrl& spin = pItem->GetEdit().GetSpin();
            ASSERT_NE(nullptr, spin.GetSafeHwnd()) << id;
            CRect field, box;
            ::GetWindowRect(dlg.Item(id), &field);
            spin.GetWindowRect(&box);
            // Both rectangles are in screen coordinates and can be compared directly: the spin
            // starts exactly where the field ends.
            EXPECT_EQ(field.right, box.left) << id;
            // This and the next check make the spin's box span the vertical middle of the field
            // without fixing its exact height.
            EXPECT_LE(box.top, field.top + field.Height() / 2) << id;
            EXPECT_GE(box.bottom, field.top + field.Height() / 2) << id;
            // The plus sign: black at the middle of the top band.
            RECT up = spin.BandRect(1);
            // The sample lies one pixel left of the middle: a band from 0 to 16 is read at x = 16
            // / 2 - 1 = 7.
            int x = up.left + (up.right - up.left) / 2 - 1, y = (up.top + up.bottom) / 2;
            EXPECT_EQ(RGB(0, 0, 0), HeadlessGetPixel(spin.GetSafeHwnd(), x, y)) << id;
        }
        // The text field does not step: no spin.
        auto* pName = static_cast<CDlgItemEdit*>(dlg.GetBinder()->GetItem(IDC_NAME));
        // The edit object still has a spin member, but no window was created for it.
        EXPECT_EQ(nullptr, pName->GetEdit().GetSpin().GetSafeHwnd());
        input.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    unsigned char signature[8] = {};
    EXPECT_EQ(8u, std::fread(signature, 1, 8, f));
    std::fclose(f);
    // Two of the eight signature bytes are compared, enough to tell a PNG from an empty or foreign
    // file.
    EXPECT_EQ(0x89, signature[0]);
    EXPECT_EQ('P', signature[1]);
}

TEST_F(BoundPages, StateRoundTripsThroughAStreamIntoASecondPage)
{
    CGeneralPage first;
    first.m_count.m_nValue = 8;
    first.m_loop.m_nValue = 1;
    first.m_name.m_strText = u"Drums";
    IStream* pStream = NewStream();
    IPersistStream* pPersist = first.GetPersistStream();
    ULARGE_INTEGER size;
    // Asked for before saving, so that the announced size can be compared with the bytes Save
    // really writes; the two must be equal.
    ASSERT_EQ(S_OK, pPersist->GetSizeMax(&size));
    ASSERT_EQ(S_OK, pPersist->Save(pStream, TRUE));
    STATSTG stat{};
    pStream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(size.QuadPart, stat.cbSize.QuadPart);
    // Three variants: VT_I4 8, VT_BOOL true, VT_BSTR "Drums".
    EXPECT_EQ(6u + 4 + 6 + 10, size.QuadPart);

    Rewind(pStream);
    CGeneralPage second;
    // The second page has no window, so Load has to work on the properties alone.
    ASSERT_EQ(S_OK, second.GetPersistStream()->Load(pStream));
    EXPECT_EQ(8, second.m_count.m_nValue);
    EXPECT_EQ(1, second.m_loop.m_nValue);
    EXPECT_EQ(CString(u"Drums"), second.m_name.m_strText);
    // Zero shows that neither Save nor Load kept a reference to the stream.
    EXPECT_EQ(0u, pStream->Release());

    // The interface of the page.
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(S_OK, pPersist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)));
    // COM identity: asking for IUnknown gives back the very same pointer.
    EXPECT_EQ(pPersist, pUnknown);
    // The count reaches 0 here and the object is still used below, so its life follows the page
    // and not its references. A pointer to it must not outlive the page.
    EXPECT_EQ(0u, pUnknown->Release());
    // Starts as a non-null value so that the check can show that a failed QueryInterface clears
    // the pointer.
    void* pOther = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, pPersist->QueryInterface(IID_IStream, &pOther));
    EXPECT_EQ(nullptr, pOther);
    CLSID clsid;
    EXPECT_EQ(E_FAIL, pPersist->GetClassID(&clsid));
    // S_OK means changed. It is reported even though the Save above asked for the mark to be
    // cleared.
    EXPECT_EQ(S_OK, pPersist->IsDirty());

    // A page without persisted properties writes nothing.
    CGenPropertyPage empty(IDD_PAGE_AUDIO, 0);
    ASSERT_EQ(S_OK, empty.GetPersistStream()->GetSizeMax(&size));
    EXPECT_EQ(0u, size.QuadPart);
}

TEST_F(BoundPages, ARefusedValueAndDamagedStreamsFail)
{
    // The second value (50) is outside its limits: Load fails, the first keeps what it took,
    // and the controls are not refreshed.
    CLimitsPage limits;
    CGenPropertySheet sheet(u"Limits");
    sheet.AddPage(&limits);
    // Created without a modal loop, which gives the page a real field to compare with its
    // properties.
    ASSERT_TRUE(sheet.Create());
    HWND field = ::GetDlgItem(limits.m_hWnd, IDC_COUNT);
    EXPECT_EQ(u"3", TextOf(field));
    // Two values of type 3 (VT_I4), low byte first: 4, then 50. The first fits 0 to 10 and is
    // taken; the second is refused and ends the Load.
    IStream* pStream = StreamOf({3, 0, 4, 0, 0, 0, 3, 0, 50, 0, 0, 0});
    EXPECT_EQ(E_FAIL, limits.GetPersistStream()->Load(pStream));
    EXPECT_EQ(4, limits.m_first.m_nValue);
    EXPECT_EQ(6, limits.m_second.m_nValue);
    // The property is already 4, but the field shows the old 3, because the refresh comes only
    // after a complete Load.
    EXPECT_EQ(u"3", TextOf(field));
    pStream->Release();
    sheet.DestroyWindow();

    // A whole valid stream, then every shorter cut of it, an unknown type, a text count far
    // past the end: E_FAIL, nothing read past the stream.
    CGeneralPage source;
    IStream* pFull = NewStream();
    ASSERT_EQ(S_OK, source.GetPersistStream()->Save(pFull, TRUE));
    HGLOBAL h = nullptr;
    ASSERT_EQ(S_OK, GetHGlobalFromStream(pFull, &h));
    STATSTG stat{};
    pFull->Stat(&stat, STATFLAG_NONAME);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    // The bytes are copied out while the stream lives, as its memory goes with the last Release.
    // The length comes from Stat, because the memory block may be larger than the stream.
    std::vector<BYTE> full(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(h);
    pFull->Release();
    // The full stream is 6 + 4 + 6 + 6 = 22 bytes, so the cuts run from 0 to 21. The cuts at 6 and
    // 10 end exactly between two values, and a missing value must fail just like a broken one.
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        IStream* pCut = StreamOf(std::vector<BYTE>(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut)));
        // A new page for each cut, because a failed Load may leave some values taken.
        CGeneralPage target;
        EXPECT_EQ(E_FAIL, target.GetPersistStream()->Load(pCut)) << cut;
        pCut->Release();
    }
    // The first stream starts with type 0x7E. The second has a good 4 and a false, then a text
    // that claims 0x7FFFFFF0 bytes with only two left.
    for (const std::vector<BYTE>& damaged : {std::vector<BYTE>{0x7E, 0x00, 1, 0, 0, 0}, std::vector<BYTE>{3, 0, 4, 0, 0, 0, 11, 0, 0, 0, 8, 0, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 0}})
    {
        IStream* pDamaged = StreamOf(damaged);
        CGeneralPage target;
        EXPECT_EQ(E_FAIL, target.GetPersistStream()->Load(pDamaged));
        pDamaged->Release();
    }
    EXPECT_EQ(E_POINTER, source.GetPersistStream()->Load(nullptr));
}

// While the page has a window, its stream works on the controls: Save first takes what they show,
// and Load shows what it read.
TEST_F(BoundSheets, APageInARunningSheetSavesItsControlsAndRefusesABadField)
{
    CGeneralPage page;
    CGenPropertySheet sheet(u"Options");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    ASSERT_NE(nullptr, page.GetSafeHwnd());
    HWND count = ::GetDlgItem(page.m_hWnd, IDC_COUNT);
    EXPECT_EQ(u"3", TextOf(count));
    ::SetWindowText(count, u"9");
    IStream* pStream = NewStream();
    ASSERT_EQ(S_OK, page.GetPersistStream()->Save(pStream, TRUE));
    // The 9 was put only into the control, so Save must have moved it into the property before
    // writing.
    EXPECT_EQ(9, page.m_count.m_nValue);
    // A stream whose second value is refused: the controls are not refreshed.
    Rewind(pStream);
    ::SetWindowText(count, u"2");
    // This page has no window, so its stream is made from its properties and carries the 1 set
    // below.
    CGeneralPage other;
    other.m_count.m_nValue = 1;
    IStream* pOther = NewStream();
    other.GetPersistStream()->Save(pOther, TRUE);
    Rewind(pOther);
    ASSERT_EQ(S_OK, page.GetPersistStream()->Load(pOther));
    EXPECT_EQ(u"1", TextOf(count));  // loaded values are shown
    // An invalid entry: GetSizeMax and Save fail.
    ::SetWindowText(count, u"50");
    ULARGE_INTEGER size;
    // Working out the size takes the controls' entries first, just as Save does, so 50 in a field
    // of 0 to 10 fails here already.
    EXPECT_EQ(E_FAIL, page.GetPersistStream()->GetSizeMax(&size));
    EXPECT_EQ(E_FAIL, page.GetPersistStream()->Save(pStream, TRUE));
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(u"Please enter a value from 0 through 10", g_boxes.back());
    pStream->Release();
    pOther->Release();
    sheet.DestroyWindow();
}

TEST_F(BoundSheets, AOnePageSheetHasNoTabAndItsButtonsInAColumn)
{
    CGeneralPage page;
    // Made without a caption, which is why the page's title appears on the window.
    CGenPropertySheet sheet;
    sheet.AddPage(&page);
    SyntheticInput input;
    input.Do([&] {
        EXPECT_EQ(u"General", TextOf(sheet.m_hWnd));  // the page's title
        EXPECT_FALSE(sheet.GetTabControl()->IsWindowVisible());
        CRect pageRect, ok, cancel, help;
        page.GetWindowRect(&pageRect);
        ::GetWindowRect(::GetDlgItem(sheet.m_hWnd, IDOK), &ok);
        ::GetWindowRect(::GetDlgItem(sheet.m_hWnd, IDCANCEL), &cancel);
        ::GetWindowRect(::GetDlgItem(sheet.m_hWnd, IDHELP), &help);
        EXPECT_EQ(nullptr, ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW));  // no Apply
        EXPECT_GT(ok.left, pageRect.right);
        EXPECT_EQ(ok.left, cancel.left);
        EXPECT_EQ(ok.left, help.left);
        // The column starts level with the page; the checks that follow put OK, Cancel and Help
        // below each other without overlap.
        EXPECT_EQ(pageRect.top, ok.top);
        EXPECT_GT(cancel.top, ok.bottom);
        EXPECT_GT(help.top, cancel.bottom);
        CRect client;
        sheet.GetClientRect(&client);
        // The buttons were measured in screen coordinates, so the client area is converted before
        // the two are compared.
        sheet.ClientToScreen(&client);
        EXPECT_LE(help.bottom, client.bottom);
        EXPECT_LE(ok.right, client.right);
        ClickItem(input, ::GetDlgItem(sheet.m_hWnd, IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
}

TEST_F(BoundSheets, ASheetReopensOnThePageLastShown)
{
    CGeneralPage general;
    CGenPropertyPage audio(IDD_PAGE_AUDIO, 0), midi(IDD_PAGE_MIDI, 0);
    CGenPropertySheet sheet(u"Options");
    for (CPropertyPage* p : {static_cast<CPropertyPage*>(&general), static_cast<CPropertyPage*>(&audio), static_cast<CPropertyPage*>(&midi)})
        sheet.AddPage(p);
    SyntheticInput input;
    input.Do([&] {
        EXPECT_EQ(0, sheet.GetActiveIndex());
        EXPECT_TRUE(sheet.GetTabControl()->IsWindowVisible());
        EXPECT_EQ(3, sheet.GetTabControl()->SendMessage(TCM_GETITEMCOUNT));
        RECT third;
        sheet.GetTabControl()->SendMessage(TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
        // The tab's rectangle is in the tab control's own coordinates, the same ones the click
        // uses.
        input.Click(sheet.GetTabControl()->m_hWnd, (third.left + third.right) / 2, (third.top + third.bottom) / 2);
        // Runs after the tab click and before the click on OK queued below it, while the sheet is
        // still open.
        input.After(10).Do([&] {
            EXPECT_EQ(2, sheet.GetActiveIndex());
            EXPECT_TRUE(midi.IsWindowVisible());
            EXPECT_FALSE(general.IsWindowVisible());
        });
        ClickItem(input, ::GetDlgItem(sheet.m_hWnd, IDOK));
    });
    EXPECT_EQ(IDOK, sheet.DoModal());
    // Closing stores the index of the page shown, and the next DoModal on the same sheet object
    // starts from it.
    EXPECT_EQ(2u, sheet.m_psh.nStartPage);

    input.Do([&] {
        EXPECT_EQ(2, sheet.GetActiveIndex());
        EXPECT_TRUE(midi.IsWindowVisible());
        // A page with a refused field keeps the tab from changing.
        sheet.SetActivePage(0);
        ::SetWindowText(::GetDlgItem(general.m_hWnd, IDC_COUNT), u"99");
        RECT second;
        sheet.GetTabControl()->SendMessage(TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
        input.Click(sheet.GetTabControl()->m_hWnd, (second.left + second.right) / 2, (second.top + second.bottom) / 2);
        input.After(10).Do([&] {
            // The 99 is outside 0 to 10, so the first page refuses to be left and the click on the
            // second tab has no effect.
            EXPECT_EQ(0, sheet.GetActiveIndex());
            EXPECT_FALSE(g_boxes.empty());
        });
        input.Press(VK_ESCAPE);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    // Cancel records the last page too: the second run opened on 2 and was closed on 0.
    EXPECT_EQ(0u, sheet.m_psh.nStartPage);
    EXPECT_EQ(3, general.m_count.m_nValue);
}

TEST_F(BoundSheets, AToolWindowSheetKeepsItsButtonsAndMovesItsTab)
{
    CGeneralPage general;
    CGenPropertyPage audio(IDD_PAGE_AUDIO, 0);
    CGenPropertySheet sheet(u"Tools");
    sheet.AddPage(&general);
    sheet.AddPage(&audio);
    // A style of -1 asks for the sheet's default styles, so the tool window style is the only
    // difference from an ordinary sheet.
    ASSERT_TRUE(sheet.Create(nullptr, static_cast<DWORD>(-1), WS_EX_TOOLWINDOW));
    CRect tab;
    sheet.GetTabControl()->GetWindowRect(&tab);
    // Converted from screen to client coordinates, so that 1,1 means one pixel inside the sheet's
    // corner.
    sheet.ScreenToClient(&tab);
    EXPECT_EQ(1, tab.left);
    EXPECT_EQ(1, tab.top);
    sheet.DestroyWindow();
}
