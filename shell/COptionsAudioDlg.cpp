// COptionsAudioDlg: the dialog itself: the device and channel lists, the offers that follow the
// chosen channels, the latency text, and OK.

#include "COptionsAudioDlg.h"

#include "AppMessageBox.h"
#include "CAppConfig.h"
#include "CommCtrl.h"
#include "ControlsApi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Indexed by the driver model number, so the order must match the kDriver constants. A WDM channel
// named "Line" is listed as "Line - WDM".
const WCHAR* const kModelSuffix[3] = {u"%s - WDM", u"%s - DirectSound", u"%s - ASIO"};
// Indexed by the numbers JustificationEntries returns. The same number is kept as item data and
// stored as the 24-bit mode, so reordering these texts would change the meaning of stored
// settings.
const WCHAR* const kJustificationText[5] = {u"Normal", u"24-LSB", u"24-MSB", u"32-LSB", u"32-MSB"};
constexpr int kNoRate = -1;

bool SameChannel(const AudioDeviceRecord& record, const GUID& id, const CString& name)
{
    // The id and the name must both match; an equal id under another name counts as a different
    // channel.
    return std::memcmp(&record.id, &id, sizeof(GUID)) == 0 && record.name == name;
}

// The width of a drop-down box's longest entry in its font.
int WidestEntry(HWND hBox)
{
    const int nCount = static_cast<int>(::SendMessage(hBox, CB_GETCOUNT, 0, 0));
    HDC hdc = ::GetDC(hBox);
    if (!hdc)
        return 0;
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessage(hBox, WM_GETFONT, 0, 0));
    // A fresh DC carries the system font, so the box's own font has to be selected or the widths
    // would be wrong.
    HGDIOBJ hOld = hFont ? ::SelectObject(hdc, hFont) : nullptr;
    int nWidest = 0;
    for (int i = 0; i < nCount; ++i)
    {
        const int nLength = static_cast<int>(::SendMessage(hBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        // Skips empty entries and the negative error result, which would turn into a huge length
        // below.
        if (nLength <= 0)
            continue;
        // One character more than the length, for the terminator that CB_GETLBTEXT writes.
        std::u16string text(static_cast<size_t>(nLength) + 1, u'\0');
        ::SendMessage(hBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        if (::GetTextExtentPoint32(hdc, text.c_str(), nLength, &size))
            nWidest = std::max(nWidest, static_cast<int>(size.cx));
    }
    if (hOld)
        ::SelectObject(hdc, hOld);
    ::ReleaseDC(hBox, hdc);
    return nWidest;
}

// A drop-down box's list opens as wide as its longest entry needs (never narrower than the box):
// a device's or channel's name shows whole, and two names that differ only at their ends (the
// same card reached two ways) stay apart.
void FitDroppedWidth(HWND hBox)
{
    // The entry's margins, the list's border and its scroll bar.
    const int nWidth = WidestEntry(hBox) + 8 + 2 * ::GetSystemMetrics(SM_CXBORDER) + ::GetSystemMetrics(SM_CXVSCROLL);
    ::SendMessage(hBox, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(nWidth), 0);
}

// The pixels a closed box lacks to show its longest entry whole beside its button (0 when it has
// room): the entry is drawn 2 pixels in from each side of the field.
int MissingWidth(HWND hBox)
{
    RECT rc{};
    ::GetClientRect(hBox, &rc);
    // The button is taken to be as wide as a scroll bar. With a client width of 200 and a 17 pixel
    // button the field is 200 - 17 - 4 = 179, so an entry of 190 pixels lacks 11.
    const int nField = static_cast<int>(rc.right - rc.left) - ::GetSystemMetrics(SM_CXVSCROLL) - 4;
    return std::max(0, WidestEntry(hBox) - nField);
}
}  // namespace

// The position in this table is the rate index that IndexOfRate, RateOfIndex and RateGroup work
// with. The ids have a gap, which is why the message map needs two ranges for them.
const int COptionsAudioDlg::kRateButtons[COptionsAudioDlg::kRateCount] = {1036, 1038, 1039, 1064, 1065, 1066};

// The offers form a chain: channels, rates, depths, justifications, latency. Each update method
// settles its own controls and then calls the next, so a handler enters the chain at the first
// step its control affects and the later steps follow.
BEGIN_MESSAGE_MAP(COptionsAudioDlg, CMvGenDialog)
    ON_CBN_SELCHANGE(IDC_DEVICE, OnDeviceChange)
    ON_CBN_SELCHANGE(IDC_OUTPUT, OnOutputChange)
    ON_CBN_SELCHANGE(IDC_INPUT, OnInputChange)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_DEPTH_16, IDC_DEPTH_24, OnDepthClicked)
    ON_CONTROL_RANGE(BN_CLICKED, 1036, 1039, OnRateClicked)
    ON_CONTROL_RANGE(BN_CLICKED, 1064, 1066, OnRateClicked)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(IDC_PROFILE_WDM, OnProfileWdm)
    ON_BN_CLICKED(IDC_ASIO, OnAsio)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COptionsAudioDlg::COptionsAudioDlg(IAudioOptionsEngine* pEngine, CWnd* pParent)
    : CMvGenDialog(IDD, pParent), m_pEngine(pEngine)
{
}

COptionsAudioDlg::~COptionsAudioDlg() = default;

int COptionsAudioDlg::Selection(int nId) const
{
    return static_cast<int>(::SendDlgItemMessage(m_hWnd, nId, CB_GETCURSEL, 0, 0));
}

BOOL COptionsAudioDlg::OnInitDialog()
{
    CAppConfig* pConfig = GetAppConfig();
    // The stored rate and depths as the buttons' indices.
    const int nRate = std::max(IndexOfRate(pConfig->GetSampleRate()), 0);
    // Any stored depth other than 16 shows as 24, here and for the file depth.
    const int nDepth = pConfig->GetBitDepth() == 16 ? 0 : 1;
    const int nFileDepth = pConfig->GetDefaultBitDepth() == 16 ? 0 : 1;
    // The project's format, or a note that it has none yet.
    CString strProject;
    LONG lBits = 0;
    LONG lRate = 0;
    // The rate is shown in whole kHz: 44100 gives 44.
    if (m_pEngine->GetProjectFormat(&lBits, &lRate) && lBits > 0 && lRate > 0)
        strProject.Format(static_cast<UINT>(IDS_PROJECT_FORMAT), static_cast<int>(lBits), static_cast<int>(lRate / 1000));
    else
        strProject.LoadString(IDS_PROJECT_NOT_SET);
    // The controls: the project format, WDM profiling only with a WDM device, the latency
    // slider, the rate and the depth buttons.
    CMvGenDialog::OnInitDialog();
    SetDlgItemText(IDC_PROJECT_TEXT, strProject);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROFILE_WDM), m_pEngine->GetDevice(kDriverWdm) != nullptr);
    ::SendDlgItemMessage(m_hWnd, IDC_LATENCY_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(1, 350));
    ::SendDlgItemMessage(m_hWnd, IDC_LATENCY_SLIDER, TBM_SETPOS, TRUE, pConfig->GetBufferMsec());
    // The slider, rate and depth buttons must be set before the channel lists are filled, because
    // filling them runs the update chain, which reads these controls and may correct them.
    CheckRadioButton(kRateButtons[0], kRateButtons[kRateCount - 1], kRateButtons[nRate]);
    CheckRadioButton(IDC_DEPTH_16, IDC_DEPTH_24, nDepth == 0 ? IDC_DEPTH_16 : IDC_DEPTH_24);
    CheckRadioButton(IDC_FILE_16, IDC_FILE_24, nFileDepth == 0 ? IDC_FILE_16 : IDC_FILE_24);
    // The device list, selecting the device that holds the active output channel, and its
    // channel lists.
    BuildDeviceList(TRUE);
    int nDevice = 0;
    IAudioDevice* pActive = m_pEngine->GetActiveDevice();
    GUID id = {};
    CString strName;
    if (pActive && pActive->GetDeviceInfo(&id, &strName, 0, nullptr, nullptr) == S_OK)
        for (size_t i = 0; i < m_devices.size(); ++i)
            for (const AudioDeviceRecord& r : m_devices[i].outputs)
                if (SameChannel(r, id, strName) && nDevice == 0)
                    nDevice = static_cast<int>(i);
    ::SendDlgItemMessage(m_hWnd, IDC_DEVICE, CB_SETCURSEL, nDevice, 0);
    // Needs the device selection made just above: the lists are filled from the selected entry of
    // m_devices.
    FillChannelLists();
    // The panel output counts, the stored limit selected.
    for (int i = 1; i <= kMaxRewireOutputs; ++i)
    {
        CString strCount;
        strCount.Format(u"%d", i);
        ::SendDlgItemMessage(m_hWnd, IDC_REWIRE_OUTPUTS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strCount.GetString()));
    }
    ::SendDlgItemMessage(m_hWnd, IDC_REWIRE_OUTPUTS, CB_SETCURSEL, pConfig->GetRewireChannelLimit() - 1, 0);
    return TRUE;
}

// Asks each driver model for its channels. EnumDevices is handed this dialog and the channels
// arrive through AddDevice, which appends to the list m_pListedRecords points at, first the
// outputs and then the inputs. The names are then grouped into the entries of the device box.
void COptionsAudioDlg::BuildDeviceList(BOOL bReport)
{
    // Ends the life of every record, so a pointer from SelectedChannel must not be kept across
    // this call.
    m_devices.clear();
    ::SendDlgItemMessage(m_hWnd, IDC_DEVICE, CB_RESETCONTENT, 0, 0);
    // This order is also the order in the box, and the first entry is the fallback selection.
    for (int nModel : {kDriverWdm, kDriverAsio, kDriverDirectSound})
    {
        IAudioDevice* pDevice = m_pEngine->GetDevice(nModel);
        if (!pDevice)
            continue;
        std::vector<AudioDeviceRecord> outputs;
        std::vector<AudioDeviceRecord> inputs;
        m_nListedModel = nModel;
        m_pListedRecords = &outputs;
        const HRESULT hrOut = pDevice->EnumDevices(this, 0);
        m_pListedRecords = &inputs;
        // Inputs are not asked for once the outputs have failed; the failure is carried over, so
        // the single test below covers both.
        const HRESULT hrIn = SUCCEEDED(hrOut) ? pDevice->EnumDevices(this, 1) : hrOut;
        // Cleared before any way out of this pass, because it points at vectors local to the loop.
        m_pListedRecords = nullptr;
        if (FAILED(hrIn))
        {
            // Its channels stay out of the lists.
            if (bReport)
                m_pEngine->ReportDeviceFailure(pDevice, FALSE, FALSE);
            continue;
        }
        std::vector<AudioDriverEntry> entries;
        BuildDriverChannelNames(nModel, outputs, inputs, entries);
        for (AudioDriverEntry& entry : entries)
        {
            CString strText;
            strText.Format(kModelSuffix[nModel], entry.text.GetString());
            entry.text = strText;
            AudioDeviceRecord none;
            none.id = *GetNoDeviceGuid();
            none.name = GetNoDeviceName();
            none.driverModel = nModel;
            none.caps = 0xFFFFFFFFu;  // restricts nothing
            // Puts a "no device" record at the front of the inputs, so an input can be switched
            // off. Outputs get none.
            entry.inputs.insert(entry.inputs.begin(), none);
            ::SendDlgItemMessage(m_hWnd, IDC_DEVICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.GetString()));
            // Added in step with the box, whose selection is used directly as an index into
            // m_devices. The two must keep the same order, so the box must not sort its entries.
            m_devices.push_back(std::move(entry));
        }
    }
    FitDroppedWidth(::GetDlgItem(m_hWnd, IDC_DEVICE));
}

void COptionsAudioDlg::AddDevice(const GUID* pId, LPCWSTR pszName, unsigned uCaps, LPCWSTR pszDriverText,
                                 const DeviceProfile* pProfile)
{
    // Channels are taken only while BuildDeviceList has a list open.
    if (m_pListedRecords)
        m_pListedRecords->push_back(MakeAudioDeviceRecord(m_nListedModel, pId, pszName, uCaps, pszDriverText, pProfile));
}

void COptionsAudioDlg::FillChannelLists()
{
    const int nDevice = Selection(IDC_DEVICE);
    static const std::vector<AudioDeviceRecord> kNone;
    // The selection is -1 when the box is empty. Both channel boxes are then emptied, so no
    // channels of an earlier device stay behind.
    const bool bValid = nDevice >= 0 && nDevice < static_cast<int>(m_devices.size());
    FillChannelList(IDC_OUTPUT, bValid ? m_devices[nDevice].outputs : kNone, 0);
    FillChannelList(IDC_INPUT, bValid ? m_devices[nDevice].inputs : kNone, 1);
    // Both lists must be complete first, since the rates depend on the output and the input
    // together.
    UpdateRates();
    UpdateAsioButton();
    WidenForNames();
}

void COptionsAudioDlg::WidenForNames()
{
    // The box that lacks the most decides the growth. The dialog is widened when a name needs it
    // and is not narrowed again for shorter ones.
    int nMore = 0;
    for (int nId : {IDC_DEVICE, IDC_OUTPUT, IDC_INPUT})
        nMore = std::max(nMore, MissingWidth(::GetDlgItem(m_hWnd, nId)));
    CRect rcDialog;
    GetWindowRect(&rcDialog);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Used when the monitor cannot be queried; it leaves room for the full growth.
    CRect rcWork(0, 0, rcDialog.right + nMore, rcDialog.bottom);
    if (::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info))
        rcWork = info.rcWork;
    // Growth stops at the width of the work area: a 1000 pixel dialog on 1024 pixels gains at most
    // 24. This also keeps the lower bound of the clamp below from passing its upper one, which
    // std::clamp requires.
    nMore = std::min(nMore, std::max(0, rcWork.Width() - rcDialog.Width()));
    if (nMore <= 0)
        return;
    // The dialog grows about its centre, inside the work area; the three name boxes grow with
    // it and OK and Cancel stay at its right edge.
    const int nLeft = std::clamp(static_cast<int>(rcDialog.left) - nMore / 2, static_cast<int>(rcWork.left),
                                 static_cast<int>(rcWork.right) - rcDialog.Width() - nMore);
    // A 400 pixel dialog at 300 that needs 60 more moves to 270 and becomes 460 wide, if the work
    // area allows it.
    SetWindowPos(nullptr, nLeft, rcDialog.top, rcDialog.Width() + nMore, rcDialog.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    for (int nId : {static_cast<int>(IDC_DEVICE), static_cast<int>(IDC_OUTPUT), static_cast<int>(IDC_INPUT), IDOK, IDCANCEL})
    {
        HWND hItem = ::GetDlgItem(m_hWnd, nId);
        CRect rc;
        ::GetWindowRect(hItem, &rc);
        // Child windows are placed in the parent's client coordinates, while GetWindowRect gives
        // screen ones.
        ScreenToClient(&rc);
        if (nId == IDOK || nId == IDCANCEL)
            rc.OffsetRect(nMore, 0);
        else
            rc.right += nMore;
        ::SetWindowPos(hItem, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void COptionsAudioDlg::FillChannelList(int nId, const std::vector<AudioDeviceRecord>& channels, int isInput)
{
    ::SendDlgItemMessage(m_hWnd, nId, CB_RESETCONTENT, 0, 0);
    for (const AudioDeviceRecord& r : channels)
    {
        LPCWSTR pszText = IsNoDeviceGuid(&r.id) ? u"None" : r.name.GetString();
        ::SendDlgItemMessage(m_hWnd, nId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText));
    }
    // When the active channel is not in this list, the first entry is selected; for inputs that is
    // "None".
    int nSelected = 0;
    IAudioDevice* pActive = m_pEngine->GetActiveDevice();
    GUID id = {};
    CString strName;
    if (pActive && pActive->GetDeviceInfo(&id, &strName, isInput, nullptr, nullptr) == S_OK)
        for (size_t i = 0; i < channels.size(); ++i)
            if (SameChannel(channels[i], id, strName))
            {
                nSelected = static_cast<int>(i);
                break;
            }
    ::SendDlgItemMessage(m_hWnd, nId, CB_SETCURSEL, channels.empty() ? -1 : nSelected, 0);
    FitDroppedWidth(::GetDlgItem(m_hWnd, nId));
}

// The result points into m_devices and holds until the list is rebuilt. It is null when the device
// or the channel box has no valid selection.
const AudioDeviceRecord* COptionsAudioDlg::SelectedChannel(int isInput) const
{
    const int nDevice = Selection(IDC_DEVICE);
    if (nDevice < 0 || nDevice >= static_cast<int>(m_devices.size()))
        return nullptr;
    const std::vector<AudioDeviceRecord>& list = isInput ? m_devices[nDevice].inputs : m_devices[nDevice].outputs;
    const int n = Selection(isInput ? IDC_INPUT : IDC_OUTPUT);
    return n >= 0 && n < static_cast<int>(list.size()) ? &list[n] : nullptr;
}

int COptionsAudioDlg::SelectedRate() const
{
    for (int i = 0; i < kRateCount; ++i)
        if (::IsDlgButtonChecked(m_hWnd, kRateButtons[i]) == BST_CHECKED)
            return i;
    return kNoRate;
}

int COptionsAudioDlg::SelectedDepth() const
{
    if (::IsDlgButtonChecked(m_hWnd, IDC_DEPTH_16) == BST_CHECKED)
        return 0;
    // -1 when neither button is checked, which OnOK takes as no choice.
    return ::IsDlgButtonChecked(m_hWnd, IDC_DEPTH_24) == BST_CHECKED ? 1 : -1;
}

int COptionsAudioDlg::SelectedJustification() const
{
    const int n = Selection(IDC_JUSTIFY);
    if (n < 0)
        return -1;
    // The item data is read rather than the position, since the list holds only the entries the
    // channels support.
    return static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_JUSTIFY, CB_GETITEMDATA, n, 0));
}

void COptionsAudioDlg::UpdateRates()
{
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    const AudioDeviceRecord* pIn = SelectedChannel(1);
    // A missing input sets every bit and so restricts nothing, like the "None" record. A missing
    // output contributes no capabilities.
    const DWORD dwCaps = CombineCaps(pOut ? pOut->caps : 0, pIn ? pIn->caps : 0xFFFFFFFFu);
    for (int i = 0; i < kRateCount; ++i)
        ::EnableWindow(::GetDlgItem(m_hWnd, kRateButtons[i]), RateGroup(dwCaps, i) != 0);
    const int nSelected = SelectedRate();
    const int nChosen = ChooseRate(dwCaps, nSelected);
    // Buttons are touched only when the choice has to change. All are cleared first, as a negative
    // choice leaves none checked. CheckDlgButton sends no click, so the chain goes on through the
    // call below.
    if (nChosen != nSelected)
    {
        for (int nButton : kRateButtons)
            ::CheckDlgButton(m_hWnd, nButton, BST_UNCHECKED);
        if (nChosen >= 0)
            ::CheckDlgButton(m_hWnd, kRateButtons[nChosen], BST_CHECKED);
    }
    UpdateBitDepths();
}

void COptionsAudioDlg::UpdateBitDepths()
{
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    const AudioDeviceRecord* pIn = SelectedChannel(1);
    const DWORD dwCaps = CombineCaps(pOut ? pOut->caps : 0, pIn ? pIn->caps : 0xFFFFFFFFu);
    // Reads the rate from the buttons, so UpdateRates has to settle them before this runs.
    const CDepthChoice choice = ChooseBitDepth(dwCaps, SelectedRate(), SelectedDepth());
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DEPTH_16), choice.b16);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DEPTH_24), choice.b24);
    ::CheckDlgButton(m_hWnd, IDC_DEPTH_16, choice.nSelected == 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_DEPTH_24, choice.nSelected == 1 ? BST_CHECKED : BST_UNCHECKED);
    UpdateJustifications();
}

void COptionsAudioDlg::UpdateJustifications()
{
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    const AudioDeviceRecord* pIn = SelectedChannel(1);
    const DWORD dwCaps = CombineCaps(pOut ? pOut->caps : 0, pIn ? pIn->caps : 0xFFFFFFFFu);
    // Justification matters only for 24-bit samples, so the list is disabled at any other depth
    // but still filled.
    const BOOL b24 = SelectedDepth() == 1;
    HWND hList = ::GetDlgItem(m_hWnd, IDC_JUSTIFY);
    ::EnableWindow(hList, b24);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_JUSTIFY_NOTE), b24);
    // Keeps what the user picked while the list is rebuilt; the stored mode at first.
    int nWanted = SelectedJustification();
    if (nWanted < 0)
        nWanted = GetAppConfig()->Get24BitMode();
    ::SendMessage(hList, CB_RESETCONTENT, 0, 0);
    // If the wanted justification is no longer offered, the first entry is taken.
    int nSelected = 0;
    int nIndex = 0;
    for (int nEntry : JustificationEntries(dwCaps))
    {
        ::SendMessage(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kJustificationText[nEntry]));
        ::SendMessage(hList, CB_SETITEMDATA, nIndex, nEntry);
        if (nEntry == nWanted)
            nSelected = nIndex;
        ++nIndex;
    }
    ::SendMessage(hList, CB_SETCURSEL, nIndex > 0 ? nSelected : -1, 0);
    UpdateLatency();
}

void COptionsAudioDlg::UpdateLatency()
{
    const int nSlider = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_LATENCY_SLIDER, TBM_GETPOS, 0, 0));
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LATENCY_SLIDER), !(pOut && pOut->driverModel == kDriverAsio));
    // Without an output channel the slider's own value is shown.
    double dMs = nSlider;
    if (pOut && pOut->driverModel == kDriverDirectSound)
    {
        dMs = DirectSoundLatencyMs(nSlider);
    }
    else if (pOut)
    {
        // The buffer the device will use for the choice on screen (nothing is stored yet).
        const int nRate = SelectedRate() >= 0 ? RateOfIndex(SelectedRate()) : 44100;
        // Only 24-bit samples use the justification; other depths count as 0, and so does a list
        // without a selection.
        const int nJustify = SelectedDepth() == 1 ? std::max(SelectedJustification(), 0) : 0;
        const int nBits = StoredBitDepth(SelectedDepth(), nJustify);
        const int nFrames = ComputeDeviceBufferFrames(nSlider, nRate, nBits, nJustify,
                                                      pOut->hasProfile ? &pOut->profile : nullptr);
        // Turns frames into milliseconds: 441 frames at 44100 give 10.0.
        dMs = nFrames * 1000.0 / nRate;
    }
    CString strText;
    strText.Format(u"%.1f mS", dMs);
    if (strText.GetLength() > 12)
        strText = strText.Left(12);
    SetDlgItemText(IDC_LATENCY_TEXT, strText);
}

void COptionsAudioDlg::UpdateAsioButton()
{
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    const BOOL bAsio = pOut && pOut->driverModel == kDriverAsio;
    HWND hButton = ::GetDlgItem(m_hWnd, IDC_ASIO);
    ::ShowWindow(hButton, bAsio ? SW_SHOW : SW_HIDE);
    ::EnableWindow(hButton, bAsio);
}

void COptionsAudioDlg::OnDeviceChange()
{
    FillChannelLists();
}

void COptionsAudioDlg::OnOutputChange()
{
    // The ASIO button follows the output's driver model alone, so a change of input does not need
    // to update it.
    UpdateRates();
    UpdateAsioButton();
}

void COptionsAudioDlg::OnInputChange()
{
    UpdateRates();
}

void COptionsAudioDlg::OnDepthClicked(UINT)
{
    // The id is not needed, as the chain reads the buttons themselves. Rates do not depend on the
    // depth, so they are left as they are.
    UpdateJustifications();
}

void COptionsAudioDlg::OnRateClicked(UINT)
{
    UpdateBitDepths();
}

void COptionsAudioDlg::OnHScroll(UINT, UINT, CScrollBar*)
{
    // Changes only the text; the slider's value is stored on OK.
    UpdateLatency();
}

void COptionsAudioDlg::OnProfileWdm()
{
    // Read before the rebuild, which resets the box and loses its selection.
    const int nDevice = Selection(IDC_DEVICE);
    if (m_pEngine->RunWdmProfiling(TRUE) != S_OK)
        return;
    // The records hold copies of the device profiles, so new profiles show only after a rebuild.
    // Failures are not reported a second time here.
    BuildDeviceList(FALSE);
    // The new list may be shorter; a position past its end falls back to the first device.
    const int nCount = static_cast<int>(m_devices.size());
    ::SendDlgItemMessage(m_hWnd, IDC_DEVICE, CB_SETCURSEL, nDevice < nCount ? nDevice : 0, 0);
    FillChannelLists();
}

void COptionsAudioDlg::OnAsio()
{
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    if (!pOut || pOut->driverModel != kDriverAsio)
        return;
    // A driver without a panel is loaded all the same: the dialog unloads it whatever the answer.
    m_pEngine->OpenAsioControlPanel(*pOut);
    m_bAsioLoaded = TRUE;
}

void COptionsAudioDlg::OnDestroy()
{
    // OnOK unloads too. Clearing the flag in both places keeps one load from being unloaded twice,
    // and covers Cancel, which does not pass through OnOK.
    if (m_bAsioLoaded)
        m_pEngine->UnloadAsioDriver();
    m_bAsioLoaded = FALSE;
    CMvGenDialog::OnDestroy();
}

void COptionsAudioDlg::ApplyChannel(const AudioDeviceRecord* pChosen, int isInput)
{
    IAudioDevice* pActive = m_pEngine->GetActiveDevice();
    if (!pChosen)
        return;
    GUID id = {};
    CString strName;
    const bool bHave = pActive && pActive->GetDeviceInfo(&id, &strName, isInput, nullptr, nullptr) == S_OK;
    // An unchanged channel is left alone, so the device is not selected again for nothing.
    if (bHave && SameChannel(*pChosen, id, strName))
        return;
    if (!isInput)
    {
        // The output decides the driver model. It must be stored before SelectAudioDevice, after
        // which the active device is fetched again because it may be another object.
        GetAppConfig()->SetDriverType(pChosen->driverModel);
        m_pEngine->SelectAudioDevice();
        pActive = m_pEngine->GetActiveDevice();
    }
    if (!pActive || FAILED(pActive->SetDeviceName(&pChosen->id, pChosen->name, isInput)))
        m_pEngine->ReportDeviceFailure(pActive, FALSE, FALSE);
}

void COptionsAudioDlg::OnOK()
{
    // What the controls hold, read before they go.
    const AudioDeviceRecord* pOut = SelectedChannel(0);
    const AudioDeviceRecord* pIn = SelectedChannel(1);
    // Copies are taken so that the choice no longer depends on the dialog's lists; from here on
    // pOut and pIn serve only to tell whether there was a choice.
    const AudioDeviceRecord chosenOut = pOut ? *pOut : AudioDeviceRecord();
    const AudioDeviceRecord chosenIn = pIn ? *pIn : AudioDeviceRecord();
    const int nSlider = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_LATENCY_SLIDER, TBM_GETPOS, 0, 0));
    const int nRate = SelectedRate();
    const int nDepth = SelectedDepth();
    const int nJustify = SelectedJustification();
    const BOOL bJustifyEnabled = ::IsWindowEnabled(::GetDlgItem(m_hWnd, IDC_JUSTIFY));
    const BOOL bFile16 = ::IsDlgButtonChecked(m_hWnd, IDC_FILE_16) == BST_CHECKED;
    // Entry 0 stands for one output. No selection gives -1 + 1 = 0, which the test further down
    // rejects.
    const int nRewire = Selection(IDC_REWIRE_OUTPUTS) + 1;
    // The dialog closes and lets go of an ASIO driver it loaded for the control panel.
    CMvGenDialog::OnOK();
    if (m_bAsioLoaded)
        m_pEngine->UnloadAsioDriver();
    m_bAsioLoaded = FALSE;
    CAppConfig* pConfig = GetAppConfig();
    // The chosen output and input channels.
    ApplyChannel(pOut ? &chosenOut : nullptr, 0);
    // The input comes second, because applying the output may switch the device that the input is
    // then set on.
    ApplyChannel(pIn ? &chosenIn : nullptr, 1);
    // The latency, the sample rate and the depth of new audio files.
    pConfig->SetBufferMsec(nSlider);
    // With no rate button checked, the stored rate stays.
    if (nRate >= 0)
        pConfig->SetSampleRate(RateOfIndex(nRate));
    pConfig->SetDefaultBitDepth(bFile16 ? 16 : 24);
    // The play depth, with the justification of 24-bit samples when that choice is open.
    if (bJustifyEnabled && (nDepth >= 0 || nJustify >= 0))
    {
        // A missing justification is stored as 0. The bit depth is derived from the same value, so
        // the two settings agree.
        pConfig->Set24BitMode(std::max(nJustify, 0));
        pConfig->SetBitDepth(StoredBitDepth(nDepth, std::max(nJustify, 0)));
    }
    else if (nDepth == 0)
    {
        // With the justification list disabled only a choice of 16 bits is stored; when no depth
        // is checked, the old setting stays.
        pConfig->SetBitDepth(16);
    }
    // A changed count of panel outputs is stored, with a note that it needs a restart.
    if (nRewire >= 1 && nRewire != pConfig->GetRewireChannelLimit())
    {
        AppMessageBox(IDS_RESTART_NEEDED, MB_OK | MB_ICONINFORMATION, nullptr);
        pConfig->SetRewireChannelLimit(nRewire);
    }
    // The engine reopens with the new settings.
    m_pEngine->RequestReset();
}
