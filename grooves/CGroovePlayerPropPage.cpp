/*
 * Shows a groove player's settings on a property page and writes each edit straight to the player,
 * with no separate apply step. OnObjectsChanged finds the player among the page's objects,
 * RefreshFromPlayer fills the controls from it, and the control handlers send changes back. Two
 * tables pair control ids with getters and setters, so one handler serves the switches and another
 * pair the numbers. m_bRefreshing is set while the page writes to its own controls, so that the
 * notifications this causes are not taken for the user's edits.
 */
#include "CGroovePlayerPropPage.h"

#include "CommCtrl.h"
#include "CScrollBar.h"
#include "HtmlHelp.h"
#include "IGroovePlayer.h"
#include "resource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace
{
// The switches: a check box each, on when the player's value is not 0.
struct Switch
{
    // Has to lie between IDC_GP_METRONOME and IDC_GP_OTHER_TONE, the range the message map sends
    // to OnSwitch.
    UINT id;
    HRESULT (IGroovePlayer::*get)(INT32*);
    HRESULT (IGroovePlayer::*set)(INT32);
};
const Switch kSwitches[] = {
    {IDC_GP_METRONOME, &IGroovePlayer::GetMetronomeEnabled, &IGroovePlayer::SetMetronomeEnabled},
    {IDC_GP_PLAY_CLIPS, &IGroovePlayer::GetPlayClips, &IGroovePlayer::SetPlayClips},
    {IDC_GP_PREVIEW, &IGroovePlayer::GetPreviewEnabled, &IGroovePlayer::SetPreviewEnabled},
    {IDC_GP_FIRST_TONE, &IGroovePlayer::GetFirstBeatTone, &IGroovePlayer::SetFirstBeatTone},
    {IDC_GP_OTHER_TONE, &IGroovePlayer::GetOtherBeatTone, &IGroovePlayer::SetOtherBeatTone},
};

// The numbers: an edit each; what is typed is held to the field's range before the player
// gets it, and the edit shows the player's value again when it loses the focus.
struct Number
{
    // Has to lie between IDC_GP_FIRST_PITCH and IDC_GP_TONE_DURATION, or the edit's notifications
    // do not reach the handlers.
    UINT id;
    HRESULT (IGroovePlayer::*get)(INT32*);
    HRESULT (IGroovePlayer::*set)(INT32);
    INT32 min, max;
};
// For the tone duration, the upper limit INT_MAX means that only negative input is changed.
const Number kNumbers[] = {
    {IDC_GP_FIRST_PITCH, &IGroovePlayer::GetFirstPitch, &IGroovePlayer::SetFirstPitch, 0, 127},
    {IDC_GP_FIRST_VELOCITY, &IGroovePlayer::GetFirstVelocity, &IGroovePlayer::SetFirstVelocity, 0, 127},
    {IDC_GP_OTHER_PITCH, &IGroovePlayer::GetOtherPitch, &IGroovePlayer::SetOtherPitch, 0, 127},
    {IDC_GP_OTHER_VELOCITY, &IGroovePlayer::GetOtherVelocity, &IGroovePlayer::SetOtherVelocity, 0, 127},
    {IDC_GP_TONE_DURATION, &IGroovePlayer::GetToneDuration, &IGroovePlayer::SetToneDuration, 0, INT_MAX},
};

// The volume slider's positions are per cent of the player's volume (0 to 2).
constexpr int kVolumeSteps = 200;

// Null for an id that is not in the table; the handlers test for it because the message map works
// by id range, not by table.
const Number* NumberOf(UINT id)
{
    for (const Number& n : kNumbers)
    {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CGroovePlayerPropPage, COlePropertyPage)
    ON_WM_HSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_GP_METRONOME, IDC_GP_OTHER_TONE, OnSwitch)
    ON_CONTROL_RANGE(EN_CHANGE, IDC_GP_FIRST_PITCH, IDC_GP_TONE_DURATION, OnNumberChange)
    ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_GP_FIRST_PITCH, IDC_GP_TONE_DURATION, OnNumberDone)
END_MESSAGE_MAP()

CUnknown* CGroovePlayerPropPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CGroovePlayerPropPage* pPage = new (std::nothrow) CGroovePlayerPropPage(pUnk);
    if (pPage == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pPage;
}

// The page is the program's own: no module state is switched in, so its dialog and strings come
// from the program's resource library.
CGroovePlayerPropPage::CGroovePlayerPropPage(LPUNKNOWN pUnk)
    : CPlugInPropPage(IDD_GROOVE_PLAYER_PAGE, IDS_GROOVE_PLAYER_PAGE_CAPTION, nullptr, u"GroovePlayerPropPage", pUnk)
{
}

CGroovePlayerPropPage::~CGroovePlayerPropPage()
{
    // The window goes before the interfaces, so a handler that runs while it is being destroyed
    // still finds a valid player.
    if (m_hWnd != nullptr)
        DestroyWindow();
    ReleaseInterfaces();
}

void CGroovePlayerPropPage::ReleaseInterfaces()
{
    if (m_pParams != nullptr)
        m_pParams->Release();
    if (m_pCallback != nullptr)
        m_pCallback->Release();
    if (m_pPlayer != nullptr)
        m_pPlayer->Release();
    // Cleared so that a second run releases nothing twice, and so that OnObjectsChanged can read
    // null as "not found yet".
    m_pParams = nullptr;
    m_pCallback = nullptr;
    m_pPlayer = nullptr;
}

void CGroovePlayerPropPage::OnObjectsChanged()
{
    ReleaseInterfaces();
    ULONG count = 0;
    IUnknown** objects = GetObjectArray(&count);
    for (ULONG i = 0; i < count; ++i)
    {
        // The first object that answers wins. The callback is asked only of the object that gave
        // the parameters, while the player may come from another one.
        if (m_pParams == nullptr &&
            SUCCEEDED(objects[i]->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams))))
            objects[i]->QueryInterface(IID_IMediaParamsUICallback, reinterpret_cast<void**>(&m_pCallback));
        if (m_pPlayer == nullptr)
            objects[i]->QueryInterface(IID_IGroovePlayer, reinterpret_cast<void**>(&m_pPlayer));
    }
    // Without a window there is nothing to fill yet; OnInitDialog does the refresh later.
    if (m_pParams != nullptr && m_hWnd != nullptr)
        RefreshFromPlayer();
}

BOOL CGroovePlayerPropPage::OnInitDialog()
{
    COlePropertyPage::OnInitDialog();
    if (CWnd* pVolume = GetDlgItem(IDC_GP_VOLUME))
    {
        pVolume->SendMessage(TBM_SETRANGE, FALSE, MAKELPARAM(0, kVolumeSteps));
        // One page step is 10 positions, a volume change of 0.1.
        pVolume->SendMessage(TBM_SETPAGESIZE, 0, 10);
    }
    RefreshFromPlayer();
    return TRUE;
}

void CGroovePlayerPropPage::RefreshFromPlayer()
{
    if (m_pPlayer == nullptr || m_hWnd == nullptr)
        return;
    // SetDlgItemInt makes an edit send EN_CHANGE before it returns. Without the flag,
    // OnNumberChange would write the value back to the player.
    m_bRefreshing = TRUE;
    float volume = 0.0f;
    if (SUCCEEDED(m_pPlayer->GetVolume(&volume)))
    {
        // Rounds to the nearest position: 0.756 gives 76, where a plain cast would give 75.
        if (CWnd* pVolume = GetDlgItem(IDC_GP_VOLUME))
            pVolume->SendMessage(TBM_SETPOS, TRUE, std::lround(volume * 100.0f));
    }
    for (const Switch& s : kSwitches)
    {
        INT32 value = 0;
        // A getter that fails leaves its control as it was.
        if (SUCCEEDED((m_pPlayer->*s.get)(&value)))
            CheckDlgButton(static_cast<int>(s.id), value != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    for (const Number& n : kNumbers)
    {
        INT32 value = 0;
        if (SUCCEEDED((m_pPlayer->*n.get)(&value)))
            SetDlgItemInt(static_cast<int>(n.id), static_cast<UINT>(value), TRUE);
    }
    m_bRefreshing = FALSE;
}

void CGroovePlayerPropPage::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    CWnd* pVolume = GetDlgItem(IDC_GP_VOLUME);
    // Only the volume slider counts; the page's own scroll bar arrives as a null pScrollBar.
    if (m_bRefreshing || m_pPlayer == nullptr || pVolume == nullptr || pScrollBar == nullptr ||
        pScrollBar->m_hWnd != pVolume->m_hWnd)
        return;
    // Asked of the slider itself, because the message carries a position only for thumb moves, not
    // for keys or page steps.
    const LRESULT pos = pVolume->SendMessage(TBM_GETPOS, 0, 0);
    m_pPlayer->SetVolume(static_cast<float>(pos) / 100.0f);
}

void CGroovePlayerPropPage::OnLButtonDown(UINT, CPoint)
{
    // A click on the bare page takes the focus from an edit, which makes OnNumberDone show the
    // player's value there.
    if (CWnd* pVolume = GetDlgItem(IDC_GP_VOLUME))
        pVolume->SetFocus();
}

void CGroovePlayerPropPage::OnSwitch(UINT nID)
{
    if (m_bRefreshing || m_pPlayer == nullptr)
        return;
    for (const Switch& s : kSwitches)
    {
        // The player gets exactly 1 or 0, whatever other value it held before.
        if (s.id == nID)
            (m_pPlayer->*s.set)(IsDlgButtonChecked(static_cast<int>(nID)) == BST_CHECKED ? 1 : 0);
    }
}

void CGroovePlayerPropPage::OnNumberChange(UINT nID)
{
    const Number* pNumber = NumberOf(nID);
    if (m_bRefreshing || m_pPlayer == nullptr || pNumber == nullptr)
        return;
    BOOL bNumber = FALSE;
    // bNumber stays FALSE for an empty edit or a lone minus sign, so the player keeps its value
    // while the user is still typing.
    const INT32 value = static_cast<INT32>(GetDlgItemInt(static_cast<int>(nID), &bNumber, TRUE));
    // Runs at each keystroke: typing 200 as a pitch sends 2, 20 and then 127. The edit goes on
    // showing 200 until it loses the focus.
    if (bNumber)
        (m_pPlayer->*pNumber->set)(std::clamp(value, pNumber->min, pNumber->max));
}

void CGroovePlayerPropPage::OnNumberDone(UINT nID)
{
    const Number* pNumber = NumberOf(nID);
    INT32 value = 0;
    if (m_pPlayer == nullptr || pNumber == nullptr || FAILED((m_pPlayer->*pNumber->get)(&value)))
        return;
    // Replaces the typed text with what the player really holds, 127 in place of 200, without
    // sending it back.
    m_bRefreshing = TRUE;
    SetDlgItemInt(static_cast<int>(nID), static_cast<UINT>(value), TRUE);
    m_bRefreshing = FALSE;
}

std::u16string CGroovePlayerPropPage::HelpFilePath(LPCTSTR lpszHelpDir)
{
    if (lpszHelpDir == nullptr || *lpszHelpDir == 0)
        return std::u16string();
    std::u16string path(lpszHelpDir);
    // Adds the separator only where it is missing, so a directory given with or without it leads
    // to the same path.
    if (path.back() != u'\\')
        path.push_back(u'\\');
    CString file;
    file.LoadString(IDS_GROOVE_PLAYER_HELP_FILE);
    path += static_cast<LPCTSTR>(file);
    return path;
}

BOOL CGroovePlayerPropPage::OnHelp(LPCTSTR lpszHelpDir)
{
    const std::u16string path = HelpFilePath(lpszHelpDir);
    if (!path.empty())
        ::HtmlHelp(m_hWnd, path.c_str(), HH_DISPLAY_TOPIC, 0);
    // Reports the request as handled even when no directory was given and nothing was opened.
    return TRUE;
}
