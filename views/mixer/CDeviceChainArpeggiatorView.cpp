/*
 * Shows the arpeggiator as a panel of drop-downs, step buttons, toggles and faders, most of them
 * bound to a parameter through their user id. CreateControls makes the controls and binds them;
 * until then m_pTrack is null and UpdateControl disables what it is given. An edit runs through
 * OnParamBeginEdit, OnParamChange and OnParamEndEdit to the chain owner's parameters, while
 * ReadValue reads the shown values back from the track or its master. Channels and presets are no
 * parameters and are set on the arpeggiator directly. Presets are checked and tried on a scratch
 * arpeggiator before the real one is changed, and a save must update the views last, because that
 * rebuilds this panel.
 */
#include "CDeviceChainArpeggiatorView.h"

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CArpeggiator.h"
#include "CBitmapDropDownCtrl.h"
#include "CChainHost.h"
#include "CControlParamSet.h"
#include "CDeviceChainView.h"
#include "CFile.h"
#include "CFileStream.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWMultiBtn.h"
#include "COurFileDialog.h"
#include "CPattern.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CWaitCursor.h"
#include "ComApi.h"
#include "ComStream.h"
#include "PathHelpers.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "CDirectoryMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Pictures.
    constexpr int kBmpWideDropDown = 17046;
    constexpr int kBmpRate = 17051;
    constexpr int kBmpOctave = 17050;
    constexpr int kBmpChannel = 17098;
    constexpr int kBmpSettings = 17156;
    constexpr int kBmpEnable = 17160;
    constexpr int kBmpDecrease = 17047;
    constexpr int kBmpIncrease = 17048;
    constexpr int kBmpLatch = 17049;
    constexpr int kBmpFader = 17003;
    constexpr int kBmpChordMix = 17099;
    constexpr int kFaderEdge = 7;
    constexpr int kChordMixEdge = 17;

    // Names and texts.
    constexpr UINT kIdsPreset = 16793;
    constexpr UINT kIdsRate = 196;
    constexpr UINT kIdsOctave = 246;
    constexpr UINT kIdsForward = 183;
    constexpr UINT kIdsChannelOne = 16885;
    constexpr UINT kIdsSettings = 345;
    constexpr UINT kIdsEnable = 16892;
    constexpr UINT kIdsRateDown = 197;
    constexpr UINT kIdsRateUp = 198;
    constexpr UINT kIdsOctaveDown = 201;
    constexpr UINT kIdsOctaveUp = 202;
    constexpr UINT kIdsLatch = 16888;
    constexpr UINT kIdsSwing = 16889;
    constexpr UINT kIdsVelocity = 16894;
    constexpr UINT kIdsGate = 16896;
    constexpr UINT kIdsPitch = 16895;
    constexpr UINT kIdsFlam = 16897;
    constexpr UINT kIdsChordMix = 16891;
    constexpr UINT kIdsTitle = 16903;
    constexpr UINT kIdsPresets = 17024;
    constexpr UINT kIdsNotes = 199;
    constexpr UINT kIdsOneOctave = 247;
    constexpr UINT kIdsOctaves = 203;
    constexpr UINT kIdsMeasure = 16599;
    constexpr UINT kIdsDotted = 16638;
    constexpr UINT kIdsTriplet = 16639;
    constexpr UINT kIdsAll = 17029;
    constexpr UINT kIdsMultiple = 17027;
    constexpr UINT kIdsEnableTip = 16893;
    constexpr UINT kIdsOn = 16424;
    constexpr UINT kIdsOff = 16425;
    constexpr UINT kIdsLatchTip = 16886;
    constexpr UINT kIdsSwingTip = 16887;
    constexpr UINT kIdsRateTip = 244;
    constexpr UINT kIdsOctaveTip = 245;
    constexpr UINT kIdsShapeTip = 17011;
    constexpr UINT kIdsPresetTip = 16913;
    constexpr UINT kIdsNoPreset = 16498;
    constexpr UINT kIdsAllChannelsTip = 17030;
    constexpr UINT kIdsChannelsTip = 17028;
    constexpr UINT kIdsAllChannels = 350;
    constexpr UINT kIdsChannel = 16441;
    // The shape names by step.
    constexpr UINT kShapeNames[] = {195, 183, 184, 185, 187, 186, 188, 189, 190, 191, 192, 193, 204, 194};

    // Preset files.
    constexpr UINT kIdsOpenPreset = 16910;
    constexpr UINT kIdsSavePreset = 16911;
    constexpr UINT kIdsLoadPreset = 16912;
    constexpr UINT kIdsOpenFilter = 16907;
    constexpr UINT kIdsSaveFilter = 16908;
    constexpr UINT kIdsPresetExtension = 16909;
    constexpr UINT kIdsPatternExtension = 16594;
    constexpr UINT kIdsEmpty = 147;
    constexpr UINT kIdsPathCut = 107;
    constexpr UINT kIdsCannotCreate = 16388;
    constexpr DWORD kDialogFlags = 8912914;   // overwrite prompt, help, explorer, sizing
    constexpr DWORD kOpenFlags = 0x1004;      // file must exist, hide read-only
    constexpr DWORD kSaveFlags = 0x4;         // hide read-only
    constexpr int kMaxPresetPath = 257;
    constexpr int kCutPresetPath = 254;
    constexpr int kMaxPatternName = 80;
    constexpr LPARAM kHintSaved = 0x400;
    // No preset image comes near this size (a pattern of the longest stored length).
    constexpr ULONGLONG kMaxPresetFileBytes = 64ull * 1024 * 1024;

    // Menus.
    constexpr UINT kMenuRate = 133;
    constexpr UINT kMenuOctaves = 16993;
    constexpr UINT kMenuShapes = 17052;
    constexpr UINT kCmdMeasure = 32894;
    // Index n here and index n in kNoteGridKinds stand for the same note value. RunRateMenu and
    // RateName both get n from (step - 1) / 3, so the two tables must keep the same order and
    // length.
    constexpr UINT kCmdNoteValues[] = {32895, 32896, 32897, 32898, 32899, 32900, 32918};
    constexpr UINT kCmdDotted = 32901;
    constexpr UINT kCmdTriplet = 32902;
    // The grid kinds whose short labels name the note values half to 1/128.
    constexpr LONG kNoteGridKinds[] = {1, 2, 4, 6, 8, 10, 21};

    // Skin colours.
    constexpr int kSkinFrame = 133;
    constexpr int kSkinText = 193;
    constexpr int kSkinGreyUpper = 194;
    constexpr int kSkinGreyLower = 195;
    constexpr int kSkinFaderSelected = 197;
    constexpr int kSkinFader = 175;
    constexpr int kDropDownLeftCap = 8;
    constexpr int kDropDownRightCap = 14;
    constexpr COLORREF kSeparator = RGB(140, 150, 173);

    // The name of the pattern that stands for no preset.
    constexpr const char16_t* kNoPresetName = u"-----";

    CString ResText(UINT nId)
    {
        // A text that cannot be loaded becomes an empty string, so callers can format or append
        // the result without a null test.
        LPCWSTR psz = LoadResString(nId);
        return CString(psz != nullptr ? psz : u"");
    }

    CString Formatted(UINT nId, LPCWSTR pszArgument)
    {
        CString text;
        text.Format(ResText(nId), pszArgument);
        return text;
    }

    void ShowMessage(const CString& text)
    {
        AfxMessageBox(text, MB_OK);
    }

    // Rate step 0 is the whole measure. From step 1 on, each note value takes three steps in the
    // order dotted, plain, triplet: 1, 4 and 7 are dotted, 2, 5 and 8 plain, 3, 6 and 9 triplets.
    BOOL IsDotted(int k) { return k > 0 && (k - 1) % 3 == 0; }
    BOOL IsTriplet(int k) { return k > 0 && (k - 1) % 3 == 2; }

    // The image's chunk header at an offset: length and tag.
    BOOL ReadHeader(const std::vector<BYTE>& image, size_t at, ULONGLONG* pLength, DWORD* pTag)
    {
        // A header is 12 bytes: 8 for the length, then 4 for the tag. The fields are copied
        // bytewise because a chunk may start at an odd address inside the image.
        if (at + 12 > image.size())
            return FALSE;
        std::memcpy(pLength, image.data() + at, sizeof(*pLength));
        std::memcpy(pTag, image.data() + at + 8, sizeof(*pTag));
        return TRUE;
    }

    // A preset image as the arpeggiator writes it: one chunk of the file's length, class 0x6023,
    // a version up to the arpeggiator's; its sub-chunks (for a version above 0) of the same
    // class and known versions, filling it exactly; the channel list within the 16 channels.
    BOOL IsPresetImage(const std::vector<BYTE>& image)
    {
        ULONGLONG length = 0;
        DWORD tag = 0;
        if (!ReadHeader(image, 0, &length, &tag) || length != image.size())
            return FALSE;
        // The upper half of the tag is the class and the lower half the version: 0x60230003 splits
        // into class 0x6023 and version 3.
        const WORD wClass = static_cast<WORD>(tag >> 16);
        const WORD wVersion = static_cast<WORD>(tag & 0xFFFF);
        if (wClass != CArpeggiator::kClassId || wVersion > CArpeggiator::kVersion)
            return FALSE;
        // Version 0 has no sub-chunks to walk, so the length and tag are all that is checked for
        // it.
        if (wVersion == 0)
            return TRUE;
        size_t at = 12;
        while (at < image.size())
        {
            ULONGLONG subLength = 0;
            DWORD subTag = 0;
            // A sub-chunk shorter than its own header is refused; with a length of 0 the loop
            // would never move on. The upper limit is written as a subtraction because at +
            // subLength could overflow, while image.size() - at cannot: ReadHeader has shown that
            // at lies inside the image.
            if (!ReadHeader(image, at, &subLength, &subTag) || subLength < 12 || subLength > image.size() - at)
                return FALSE;
            if (static_cast<WORD>(subTag >> 16) != CArpeggiator::kClassId || static_cast<WORD>(subTag & 0xFFFF) > CArpeggiator::kVersion)
                return FALSE;
            if ((subTag & 0xFFFF) == 3)
            {
                LONG count = 0;
                // The count is a 4-byte number 8 bytes behind the sub-chunk's header, so the
                // sub-chunk must have at least 12 + 8 + 4 = 24 bytes before it may be read.
                if (subLength < 12 + 12)
                    return FALSE;
                std::memcpy(&count, image.data() + at + 12 + 8, sizeof(count));
                if (count < 0 || count > CArpeggiator::kChannels)
                    return FALSE;
            }
            // The loop ends with at equal to the image's size. A leftover of fewer than 12 bytes
            // makes the next ReadHeader fail, so trailing bytes are refused as well.
            at += static_cast<size_t>(subLength);
        }
        return TRUE;
    }

    // Carries a preset between a byte vector and an arpeggiator by way of a stream in memory. With
    // bSave the vector is overwritten by the arpeggiator's state; without it the vector is the
    // source and is left unchanged.
    HRESULT ExchangeBytes(CArpeggiator* pArpeggiator, std::vector<BYTE>* pBytes, BOOL bSave)
    {
        IStream* pStream = nullptr;
        // TRUE makes the stream free its memory with the last Release, so the one Release below is
        // the whole cleanup on every path after this point.
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &pStream);
        if (FAILED(hr) || pStream == nullptr)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        if (!bSave)
        {
            ULONG written = 0;
            hr = pStream->Write(pBytes->data(), static_cast<ULONG>(pBytes->size()), &written);
            LARGE_INTEGER zero{};
            // Writing leaves the position at the end. Without going back to the start, the
            // arpeggiator would find nothing to read.
            if (SUCCEEDED(hr))
                hr = pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        }
        if (SUCCEEDED(hr))
            hr = pArpeggiator->ExchangePreset(pStream, bSave);
        if (SUCCEEDED(hr) && bSave)
        {
            STATSTG stat{};
            // The stream tells how many bytes were written. The vector is sized to that before the
            // position goes back to the start and the bytes are fetched.
            pStream->Stat(&stat, STATFLAG_NONAME);
            pBytes->resize(static_cast<size_t>(stat.cbSize.QuadPart));
            LARGE_INTEGER zero{};
            pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
            ULONG read = 0;
            hr = pStream->Read(pBytes->data(), static_cast<ULONG>(pBytes->size()), &read);
        }
        pStream->Release();
        return hr;
    }
}

CDeviceChainArpeggiatorView::CDeviceChainArpeggiatorView(CDeviceChainView* pView, CArpeggiator* pArpeggiator)
    : CDeviceChainControlGroupBase(pView, GetSkinColor(kSkinFrame), TRUE),
      m_pArpeggiator(pArpeggiator)
{
}

HRESULT CDeviceChainArpeggiatorView::ClearControls()
{
    // Forgets the controls without deleting them. Layout takes a null m_pSettings as the sign that
    // there are no controls, so the pointers have to be cleared together with the lists.
    m_fixedControls.clear();
    m_paramControls.clear();
    m_pPreset = m_pRate = m_pOctave = m_pShape = m_pChannel = m_pSettings = m_pEnable = nullptr;
    m_pRateDown = m_pRateUp = m_pOctaveDown = m_pOctaveUp = m_pLatch = m_pSwing = nullptr;
    m_pVelocity = m_pGate = m_pPitch = m_pFlam = m_pChordMix = nullptr;
    return 0;
}

CControlParamSet* CDeviceChainArpeggiatorView::GetParamSet() const
{
    if (m_pTrack == nullptr)
        return nullptr;
    // A layer's arpeggiator parameters are read from its master. If the layer has no master, its
    // own set is used, so the result is null only without a track.
    CTrack* pMaster = m_pTrack->IsLayer() ? m_pTrack->GetMasterTrack() : m_pTrack;
    return pMaster != nullptr ? pMaster : m_pTrack;
}

CControlParamSet* CDeviceChainArpeggiatorView::GetEditSet() const
{
    // Edits go to the owner of the active chain host, while values are read through GetParamSet.
    // Without a view or a host the result is null and is passed on as such to the edit helpers.
    CChainHost* pHost = m_pView != nullptr ? m_pView->GetActiveChainHost() : nullptr;
    return pHost != nullptr ? pHost->GetOwner() : nullptr;
}

HRESULT CDeviceChainArpeggiatorView::CreateControls()
{
    if (m_pView == nullptr)
        return E_UNEXPECTED;
    ClearControls();
    // Stays null until the controls exist. Code that runs meanwhile sees a panel without a track,
    // for which UpdateControl merely disables the control.
    m_pTrack = nullptr;

    LOGFONT lf{};
    if (CFont* pSmall = CNWControl::GetSmallFont())
        pSmall->GetLogFont(&lf);
    const NWAppearance colors = PanelColorRecord(m_crSelectedBody, m_crBody, GetSkinColor(kSkinText));
    int nCreated = 0;

    // Each control: its colours (controls 1 to 11 one grey text, the others another), the site,
    // its name, its own font when asked, its list. The parameter controls are editable (the
    // enable, latch and swing buttons toggle under the mouse and the faders follow it, each
    // change reaching the parameter); the fixed controls only report their clicks.
    auto add = [&](CNWControl* pControl, UINT nName, BOOL bParam, BOOL bOwnFont, BOOL bNamed = FALSE) {
        NWAppearance own = colors;
        own.dwStyle = NWSetField(own.dwStyle, NWS_EDITABLE, bParam ? 1 : 0);
        // The latch and swing buttons and the faders carry their names; the drop-downs draw
        // their texts themselves.
        own.dwStyle = NWSetField(own.dwStyle, NWS_NAME, bNamed ? 1 : 0);
        // The order of creation picks the grey. Controls 1 to 11 run from the preset drop-down to
        // the octave-up button; the latch button is the 12th and the first with the lower grey. A
        // control inserted earlier would shift this border.
        own.crTextDisabled = GetSkinColor(++nCreated <= 11 ? kSkinGreyUpper : kSkinGreyLower);
        pControl->SetColors(own);
        m_pView->AddControl(pControl, TRUE, FALSE);
        pControl->SetName(ResText(nName));
        if (bOwnFont)
            pControl->SetFont(lf);
        (bParam ? m_paramControls : m_fixedControls).push_back(pControl);
        return pControl;
    };
    // The drop-downs take the widths the layout gives them: their faces stretch between the
    // left edge and the arrow.
    auto dropDown = [&](int nBitmap, int nOn, UINT nName, BOOL bParam) {
        auto* pDropDown = new CBitmapDropDownCtrl(m_pView, nBitmap, nOn, nBitmap);
        pDropDown->SetThreePartStretch(TRUE, kDropDownLeftCap, kDropDownRightCap);
        return add(pDropDown, nName, bParam, TRUE);
    };
    auto button = [&](int nBitmap, DWORD dwColumns, int nCells, UINT nName, BOOL bParam, BOOL bOwnFont, BOOL bNamed = FALSE) {
        auto* pButton = new CNWMultiBtn(m_pView, FALSE);
        pButton->SetBitmap(nBitmap, dwColumns, nCells, 0);
        return add(pButton, nName, bParam, bOwnFont, bNamed);
    };
    auto fader = [&](int nBitmap, int nEdge, UINT nName) {
        auto* pFader = new CNWHorizGradientCtrl(m_pView, nBitmap, nEdge, 0);
        CNWControl* pControl = add(pFader, nName, TRUE, TRUE, TRUE);
        SetSliderBarColor(pControl, GetSkinColor(kSkinFaderSelected));
        return pControl;
    };

    m_pPreset = dropDown(kBmpWideDropDown, 0, kIdsPreset, FALSE);
    m_pRate = dropDown(kBmpRate, kBmpRate, kIdsRate, TRUE);
    m_pOctave = dropDown(kBmpOctave, kBmpOctave, kIdsOctave, TRUE);
    m_pShape = dropDown(kBmpWideDropDown, kBmpWideDropDown, kIdsForward, TRUE);
    m_pChannel = dropDown(kBmpChannel, kBmpChannel, kIdsChannelOne, FALSE);
    CString channelText;
    // The 0 only fills the placeholder. UpdateControl later writes the real channel text through
    // FormatParamValue.
    channelText.Format(ResText(kIdsChannelOne), 0);
    m_pChannel->SetName(channelText);
    m_pSettings = button(kBmpSettings, 45, 1, kIdsSettings, FALSE, FALSE);
    m_pSettings->SetVisible(TRUE);
    m_pEnable = button(kBmpEnable, 9, 2, kIdsEnable, TRUE, FALSE);
    m_pRateDown = button(kBmpDecrease, 71, 1, kIdsRateDown, FALSE, FALSE);
    m_pRateUp = button(kBmpIncrease, 71, 1, kIdsRateUp, FALSE, FALSE);
    m_pOctaveDown = button(kBmpDecrease, 71, 1, kIdsOctaveDown, FALSE, FALSE);
    m_pOctaveUp = button(kBmpIncrease, 71, 1, kIdsOctaveUp, FALSE, FALSE);
    m_pLatch = button(kBmpLatch, 127, 1, kIdsLatch, TRUE, TRUE, TRUE);
    m_pSwing = button(kBmpLatch, 127, 1, kIdsSwing, TRUE, TRUE, TRUE);
    // The mask names the alignment alone, so this second call adds centred text to the two buttons
    // and keeps the colours that add has given them.
    for (CNWControl* pButton : {m_pLatch, m_pSwing})
    {
        NWAppearance centred{};
        centred.nTextAlign = 1;
        centred.dwMask = NWM_TEXTALIGN;
        pButton->SetColors(centred);
    }
    m_pVelocity = fader(kBmpFader, kFaderEdge, kIdsVelocity);
    m_pGate = fader(kBmpFader, kFaderEdge, kIdsGate);
    m_pPitch = fader(kBmpFader, kFaderEdge, kIdsPitch);
    m_pFlam = fader(kBmpFader, kFaderEdge, kIdsFlam);
    m_pChordMix = fader(kBmpChordMix, kChordMixEdge, kIdsChordMix);

    m_pTrack = m_pView->GetActiveTrack();
    CControlParamSet* pSet = GetParamSet();
    DWORD range[2] = {0, 0};
    // range[0] becomes the first id of the arpeggiator's parameters in this set. If the set has
    // none, the controls stay unbound and the method still reports success; ReadValue then refuses
    // a control whose id is -1.
    if (pSet == nullptr || pSet->ListSourceParams(GUID_ArpeggiatorSource, GUID_NULL, nullptr, nullptr, range) != S_OK)
        return 0;
    const std::pair<CNWControl*, DWORD> offsets[] = {
        {m_pEnable, ARP_ENABLED}, {m_pChordMix, ARP_CHORD_MIX}, {m_pShape, ARP_SHAPE}, {m_pOctave, ARP_OCTAVES},
        {m_pRate, ARP_RATE},      {m_pVelocity, ARP_VELOCITY},  {m_pGate, ARP_GATE},   {m_pPitch, ARP_PITCH},
        {m_pFlam, ARP_FLAM},      {m_pLatch, ARP_LATCH},        {m_pSwing, ARP_SWING}};
    // A control's id is the start of the range plus its ARP_ offset: with a range starting at 40,
    // offset 3 gives id 43. ReadValue and the edit methods find the parameter by this id alone.
    for (const auto& [pControl, dwOffset] : offsets)
        pControl->SetUserId(static_cast<int>(range[0] + dwOffset));
    // Gives the faders their neutral position as default. This has to follow the binding above,
    // since the parameter is looked up by the user id. A fader whose neutral value cannot be read
    // keeps its own default.
    for (CNWControl* pFader : {m_pVelocity, m_pGate, m_pPitch, m_pFlam, m_pChordMix})
    {
        float fNeutral = 0.0f;
        if (SUCCEEDED(pSet->GetNeutralNormalized(static_cast<DWORD>(pFader->GetUserId()), &fNeutral)))
            pFader->SetDefaultValue(fNeutral);
    }
    return 0;
}

int CDeviceChainArpeggiatorView::Layout(POINT origin, int nWidth)
{
    const int x0 = origin.x;
    const int y0 = origin.y;
    const int w = nWidth;
    // Without controls the panel is just its title bar. Returning here also keeps the code below
    // from using null pointers, because the controls are created and cleared as one set.
    if (m_pSettings == nullptr)
    {
        m_rect = CRect(x0, y0, x0 + w, y0 + kTitleHeight + 2);
        return m_rect.bottom - m_rect.top;
    }
    m_pEnable->SetPosition(CPoint(x0 - 1, y0 - 1), FALSE);
    m_pEnable->SetVisible(TRUE);
    m_pSettings->SetPosition(CPoint(x0 + w - m_pSettings->GetSize().cx, y0 - 1), FALSE);
    m_pSettings->SetVisible(TRUE);
    const int nPresetHeight = m_pPreset->GetSize().cy;
    m_pPreset->SetPosition(CPoint(x0 + kMargin, y0 + kTitleHeight + 1), FALSE);
    // A panel narrower than its two margins gives a width of 0 instead of a negative one.
    m_pPreset->SetSize(CSize(std::max(w - 2 * kMargin, 0), nPresetHeight), FALSE);
    m_pPreset->SetVisible(TRUE);
    const int x = x0 + kMargin;
    int y = y0 + kTitleHeight + 1 + nPresetHeight + kRowGap;
    int bottom = 0;
    // Collapsed, the panel keeps the enable button, the preset drop-down and the settings button.
    // The loops hide the rest, so a control added to either list later is hidden without further
    // work here.
    if (IsExpanded() == 0)
    {
        for (CNWControl* pControl : m_paramControls)
            if (pControl != m_pEnable)
                pControl->SetVisible(FALSE);
        for (CNWControl* pControl : m_fixedControls)
            if (pControl != m_pPreset && pControl != m_pSettings)
                pControl->SetVisible(FALSE);
        bottom = y + kRowGap;
    }
    else
    {
        // What is left for a drop-down after both margins and the two step buttons. For a panel of
        // 200, margins of 6 and buttons of 15 this is 200 - 12 - 30 = 158. A panel too narrow
        // gives 0, and row then hides the buttons.
        const int m = std::max(0, w - 2 * kMargin - m_pRateDown->GetSize().cx - m_pRateUp->GetSize().cx);
        // A drop-down m wide with its two step buttons at its right end (hidden when m is 0).
        auto row = [&](CNWControl* pDropDown, CNWControl* pDown, CNWControl* pUp) {
            const int h = pDropDown->GetSize().cy;
            pDropDown->SetPosition(CPoint(x, y), FALSE);
            pDropDown->SetSize(CSize(m, h), FALSE);
            pDropDown->SetVisible(TRUE);
            if (m != 0)
            {
                // The first button starts one pixel inside the drop-down's right end, so the two
                // borders fall on the same column instead of lying side by side.
                pDown->SetPosition(CPoint(x + m - 1, y), FALSE);
                pDown->SetSize(CSize(pDown->GetSize().cx, h), FALSE);
                pUp->SetPosition(CPoint(x + m - 1 + pDown->GetSize().cx, y), FALSE);
                pUp->SetSize(CSize(pUp->GetSize().cx, h), FALSE);
            }
            pDown->SetVisible(m != 0);
            pUp->SetVisible(m != 0);
            return h;
        };
        const int t = row(m_pRate, m_pRateDown, m_pRateUp);
        y += t + kRowGap;
        const int b = row(m_pOctave, m_pOctaveDown, m_pOctaveUp);
        y += b + 4;
        const int g = w - 2 * kMargin;
        if (g <= 0)
        {
            m_pLatch->SetVisible(FALSE);
            m_pSwing->SetVisible(FALSE);
        }
        else
        {
            // The latch button is centred on a quarter of the inner width and the swing button
            // follows half that width later. With an inner width of 160 and a button of 60, the
            // latch starts 10 pixels after the margin and the swing 90. Both have the same
            // picture, so the latch's width serves for the two.
            const int xLatch = x0 + kMargin + g / 4 - m_pLatch->GetSize().cx / 2;
            m_pLatch->SetPosition(CPoint(xLatch, y), FALSE);
            m_pSwing->SetPosition(CPoint(xLatch + g / 2, y), FALSE);
            m_pLatch->SetVisible(TRUE);
            m_pSwing->SetVisible(TRUE);
        }
        // Moves past the latch and swing row. The octave row's height b stands in for this row's
        // height, and the 7 pixels leave room for the line that Draw puts 5 pixels above the
        // velocity fader.
        y += b + 7;
        const int xRight = x0 + kMargin + kFaderWidth + kFaderColumnGap;
        auto place = [](CNWControl* pControl, int px, int py, int cx, int cy) {
            pControl->SetPosition(CPoint(px, py), FALSE);
            pControl->SetSize(CSize(cx, cy), FALSE);
            pControl->SetVisible(TRUE);
        };
        place(m_pVelocity, x0 + kMargin, y, kFaderWidth, kFaderHeight);
        place(m_pGate, xRight, y, kFaderWidth, kFaderHeight);
        y += kFaderHeight + kFaderRowGap;
        place(m_pPitch, x0 + kMargin, y, kFaderWidth, kFaderHeight);
        place(m_pFlam, xRight, y, kFaderWidth, kFaderHeight);
        y += kFaderHeight + 4;
        // The chord mix fader takes the height of the channel drop-down beside it, so both end on
        // the same line and the shape drop-down can be placed from either.
        place(m_pChordMix, x0 + kMargin, y, kFaderWidth, m_pChannel->GetSize().cy);
        place(m_pChannel, xRight, y, m_pChannel->GetSize().cx, m_pChannel->GetSize().cy);
        place(m_pShape, x0 + kMargin, m_pChordMix->GetRect().bottom + 4, m_pShape->GetSize().cx, m_pShape->GetSize().cy);
        bottom = m_pShape->GetRect().bottom + 4;
    }
    // The tool rectangles depend on the final positions, so they are brought up to date after both
    // branches and for hidden controls too.
    for (CNWControl* pControl : m_fixedControls)
        pControl->UpdateToolRect();
    for (CNWControl* pControl : m_paramControls)
        pControl->UpdateToolRect();
    m_rect = CRect(x0, y0, x0 + w, bottom);
    return m_rect.bottom - m_rect.top;
}

void CDeviceChainArpeggiatorView::Draw(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    const COLORREF crBody = DrawPanelFrame(pDC);
    CRect text(m_rect.left, m_rect.top, m_rect.right - kTitleTextGap, m_rect.top + kTitleHeight);
    // The title begins to the right of the enable button once there is one; before that it starts
    // at the panel's left edge.
    if (m_pEnable != nullptr)
        text.left = m_pEnable->GetRect().right + kTitleTextGap;
    DrawTitleText(pDC, ResText(kIdsTitle), text, crBody, m_crFrame);
    // The velocity fader is shown only by the expanded layout, so its visibility decides whether
    // the dividing line is drawn.
    if (m_pVelocity != nullptr && m_pVelocity->IsVisible())
    {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, kSeparator);
        CPen* pOld = pDC->SelectObject(&pen);
        const int y = m_pVelocity->GetRect().top - 5;
        pDC->MoveTo(m_rect.left + 1, y);
        pDC->LineTo(m_rect.right - 2, y);
        // The old pen goes back into the device context before the new one is destroyed at the end
        // of the block, since a pen must not be deleted while it is selected.
        pDC->SelectObject(pOld);
    }
    DrawFlowArrow(pDC, m_rect, m_crFrame);
}

// ---- values

int CDeviceChainArpeggiatorView::StepOf(double dValue, int nSteps)
{
    // Written as a negated comparison so that a value that is not a number gives step 0 as well,
    // instead of reaching the conversion to int.
    if (!(dValue > 0.0))
        return 0;
    // Rounds to the nearest step: with 10 steps 0.34 gives 3.4 + 0.5, cut to 3, and 0.36 gives 4.
    // A value above 1 stops at nSteps, so nSteps is a valid result and a table indexed by it needs
    // nSteps + 1 entries.
    return std::min(nSteps, static_cast<int>(dValue * nSteps + 0.5));
}

CString CDeviceChainArpeggiatorView::RateName(int nStep)
{
    if (nStep <= 0)
        return ResText(kIdsMeasure);
    // Three steps share one note value: steps 4, 5 and 6 all give n = 1, being its dotted, plain
    // and triplet forms. The limit of 6 keeps n inside the seven grid kinds.
    const int n = std::min((nStep - 1) / 3, 6);
    CString name(CTimeGrid::GridShortLabel(kNoteGridKinds[n]));
    if (IsDotted(nStep))
        name += ResText(kIdsDotted);
    else if (IsTriplet(nStep))
        name += ResText(kIdsTriplet);
    return name;
}

BOOL CDeviceChainArpeggiatorView::ReadValue(CNWControl* pControl, float* pfValue) const
{
    // An unbound control, a missing set and a failed read all give FALSE, and callers then leave
    // the shown value alone.
    CControlParamSet* pSet = GetParamSet();
    return pSet != nullptr && pControl != nullptr && pControl->GetUserId() != -1 &&
           SUCCEEDED(pSet->GetParamValue(static_cast<DWORD>(pControl->GetUserId()), pfValue));
}

int CDeviceChainArpeggiatorView::ReadStep(CNWControl* pControl, int nSteps) const
{
    float fValue = 0.0f;
    // -1 says that the value could not be read. It must stay apart from step 0, which is a real
    // choice such as the whole measure.
    return ReadValue(pControl, &fValue) ? StepOf(fValue, nSteps) : -1;
}

void CDeviceChainArpeggiatorView::SetStep(CNWControl* pControl, int nStep, int nSteps)
{
    // The clamp lets callers pass k - 1 or k + 1 without looking at the ends. The value k / nSteps
    // is what StepOf turns back into k, and TRUE sends the change on as an edit.
    const int k = std::clamp(nStep, 0, nSteps);
    pControl->SetValue(std::min(1.0f, static_cast<float>(k) / static_cast<float>(nSteps)), TRUE);
}

CString CDeviceChainArpeggiatorView::PresetName() const
{
    CPattern* pPattern = nullptr;
    // An empty result means that there is no pattern to name. UpdateControl then keeps the old
    // caption, and the tooltip falls back to its text for no preset.
    if (m_pArpeggiator == nullptr || FAILED(m_pArpeggiator->GetPattern(&pPattern)) || pPattern == nullptr)
        return CString();
    const CString name = pPattern->GetName();
    return name == kNoPresetName ? ResText(kIdsPresets) : name;
}

void CDeviceChainArpeggiatorView::UpdateControl(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    if (m_pTrack == nullptr)
    {
        pControl->SetEnabled(FALSE);
        return;
    }
    pControl->SetEnabled(TRUE);
    const BOOL bSelected = IsSelected();
    float fValue = 0.0f;
    if (pControl == m_pPreset)
    {
        const CString name = PresetName();
        if (!name.IsEmpty())
            pControl->SetName(name);
    }
    else if (pControl == m_pSettings)
    {
        pControl->SetCheck(IsExpanded() != 0, FALSE);
        m_pView->InvalidateControl(pControl, nullptr);
    }
    else if (pControl == m_pEnable)
    {
        // FALSE keeps the control from reporting the change. Showing a value must not come back as
        // an edit of the same parameter.
        if (ReadValue(pControl, &fValue))
            pControl->SetValue(fValue, FALSE);
        static_cast<CNWMultiBtn*>(pControl)->SetState(bSelected ? 1 : 0);
        pControl->SetVisible(TRUE);
        m_pView->InvalidateControl(pControl, nullptr);
    }
    else if (pControl == m_pRate || pControl == m_pOctave || pControl == m_pShape)
    {
        if (!ReadValue(pControl, &fValue))
            return;
        pControl->SetValue(fValue, FALSE);
        CString text;
        if (pControl == m_pRate)
        {
            const int k = StepOf(fValue, kRateSteps);
            // The measure stands alone, while the note values are set into the surrounding text of
            // kIdsNotes.
            text = k == 0 ? RateName(k) : Formatted(kIdsNotes, RateName(k));
        }
        else if (pControl == m_pOctave)
        {
            const int k = StepOf(fValue, kOctaveSteps);
            // Step 0 is one octave and has its own text. Above it the number is the step plus one,
            // so step 2 is shown as 3.
            text.Format(ResText(k == 0 ? kIdsOneOctave : kIdsOctaves), k + 1);
        }
        else
            text = ResText(kShapeNames[StepOf(fValue, kShapeSteps)]);
        pControl->SetName(text);
    }
    else if (pControl == m_pRateDown || pControl == m_pRateUp || pControl == m_pOctaveDown || pControl == m_pOctaveUp)
    {
        const BOOL bRate = pControl == m_pRateDown || pControl == m_pRateUp;
        const int nSteps = bRate ? kRateSteps : kOctaveSteps;
        const int k = ReadStep(bRate ? m_pRate : m_pOctave, nSteps);
        const BOOL bDown = pControl == m_pRateDown || pControl == m_pOctaveDown;
        // A step button is greyed at its end of the range, and both are greyed when the value
        // cannot be read, because k is then -1.
        pControl->SetEnabled(k >= 0 && (bDown ? k != 0 : k != nSteps));
    }
    else if (pControl == m_pChannel)
    {
        CString text;
        FormatParamValue(pControl, &text);
        pControl->SetName(text);
    }
    else
    {
        if (ReadValue(pControl, &fValue))
            pControl->SetValue(fValue, FALSE);
        // The toggles share this branch for their value, but only the five faders have a bar whose
        // colour follows the panel's selection.
        if (pControl == m_pVelocity || pControl == m_pGate || pControl == m_pPitch || pControl == m_pFlam || pControl == m_pChordMix)
            SetSliderBarColor(pControl, GetSkinColor(bSelected ? kSkinFaderSelected : kSkinFader));
    }
}

void CDeviceChainArpeggiatorView::RefreshAll()
{
    UpdateControls();
    if (m_pView != nullptr)
        m_pView->RecalcControls();
}

void CDeviceChainArpeggiatorView::MarkDocumentModified()
{
    if (CDocument* pDocument = m_pView != nullptr ? m_pView->GetDocument() : nullptr)
        pDocument->SetModifiedFlag(TRUE);
}

void CDeviceChainArpeggiatorView::FormatParamValue(CNWControl* pControl, CString* pText)
{
    if (pText == nullptr || pControl == nullptr)
        return;
    // The channel drop-down is handled first because it is bound to no parameter and would be
    // turned away by the IsParamControl test below.
    if (pControl == m_pChannel)
    {
        if (m_pTrack == nullptr || m_pArpeggiator == nullptr)
            return;
        int nOn = 0;
        int nLast = 0;
        // Counts the channels that are on and remembers the last one. When the count is 1, that
        // last one is the single channel, shown from 1: index 9 reads as 10.
        for (int c = 0; c < CArpeggiator::kChannels; ++c)
            if (m_pArpeggiator->IsChannelOn(c))
            {
                ++nOn;
                nLast = c;
            }
        if (m_pArpeggiator->IsAllChannels())
            *pText = ResText(kIdsAll);
        else if (nOn == 1)
            pText->Format(ResText(kIdsChannelOne), nLast + 1);
        else
            *pText = ResText(kIdsMultiple);
        return;
    }
    float v = 0.0f;
    if (!IsParamControl(pControl) || !ReadValue(pControl, &v))
        return;
    // The stored value runs from 0 to 1 and is scaled for each control. At 0.5 the chord mix and
    // flam show 50.0%, the gate 100.0%, and the velocity 63, because 63.5 is cut and not rounded.
    const double d = v;
    if (pControl == m_pChordMix)
        pText->Format(u"%.1f%s", d * 100.0, u"%");
    else if (pControl == m_pVelocity)
        pText->Format(u"%d", static_cast<int>(d * 127.0));
    else if (pControl == m_pGate)
        pText->Format(u"%.1f%%", d * 200.0);
    else if (pControl == m_pPitch)
    {
        // Maps 0 to 1 onto -24 to +24 with rounding: 0.5 gives 24.5, cut to 24, minus 24, which is
        // 0; 1.0 gives 24 and is shown with a plus sign.
        const int p = static_cast<int>(d * 48.0 + 0.5) - 24;
        pText->Format(p > 0 ? u"+%d" : u"%d", p);
    }
    else if (pControl == m_pFlam)
        pText->Format(u"%.1f%%", d * 100.0);
}

BOOL CDeviceChainArpeggiatorView::GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer)
{
    if (pszBuffer == nullptr)
        return 1;
    CString text;
    auto onOff = [](CNWControl* p) { return ResText(p->GetValue() != 0.0 ? kIdsOn : kIdsOff); };
    // The empty branch leaves the text empty and keeps a null control away from the last branch,
    // which would call a method on it.
    if (pControl == nullptr)
        ;
    else if (pControl == m_pEnable)
        text = Formatted(kIdsEnableTip, onOff(pControl));
    else if (pControl == m_pLatch)
        text = Formatted(kIdsLatchTip, onOff(pControl));
    else if (pControl == m_pSwing)
        text = Formatted(kIdsSwingTip, onOff(pControl));
    else if (pControl == m_pRate || pControl == m_pOctave || pControl == m_pShape)
    {
        CString display;
        pControl->GetDisplayText(&display);
        text = Formatted(pControl == m_pRate ? kIdsRateTip : pControl == m_pOctave ? kIdsOctaveTip : kIdsShapeTip, display);
    }
    else if (pControl == m_pPreset)
    {
        const CString name = PresetName();
        text = name.IsEmpty() ? ResText(kIdsNoPreset) : Formatted(kIdsPresetTip, name);
    }
    else if (pControl == m_pChannel)
    {
        if (m_pTrack != nullptr && m_pArpeggiator != nullptr)
        {
            if (m_pArpeggiator->IsAllChannels())
                text = ResText(kIdsAllChannelsTip);
            else
            {
                CString list;
                for (int c = 0; c < CArpeggiator::kChannels; ++c)
                    if (m_pArpeggiator->IsChannelOn(c))
                    {
                        CString number;
                        number.Format(u"%d", c + 1);
                        // The separator goes in front of every number but the first, so channels
                        // 1, 3 and 10 read "1, 3, 10".
                        list += list.IsEmpty() ? number : CString(u", ") + number;
                    }
                text = Formatted(kIdsChannelsTip, list);
            }
        }
    }
    else
        pControl->GetDisplayText(&text);
    CopyToolTipText(text, pszBuffer);
    return 1;
}

// ---- the panel's operations

BOOL CDeviceChainArpeggiatorView::IsBypassed()
{
    // A panel without an arpeggiator counts as bypassed. IsExpanded likewise answers 1 in that
    // case.
    return m_pArpeggiator == nullptr || !m_pArpeggiator->IsEnabled() ? 1 : 0;
}

BOOL CDeviceChainArpeggiatorView::IsExpanded()
{
    return m_pArpeggiator == nullptr || m_pArpeggiator->GetPanelExpanded() != 0 ? 1 : 0;
}

void CDeviceChainArpeggiatorView::SetExpanded(BOOL bExpanded)
{
    if (m_pArpeggiator != nullptr)
        m_pArpeggiator->SetPanelExpanded(bExpanded ? 1 : 0);
    // The height changes with the state, so the whole view is laid out again to move the panels
    // that follow this one.
    if (m_pView != nullptr)
        m_pView->LayoutControls();
}

HRESULT CDeviceChainArpeggiatorView::ToggleBypass()
{
    // The enable button is needed because the toggle goes through it: its notification is what
    // carries the new value to the parameter.
    if (m_pArpeggiator == nullptr || m_pTrack == nullptr || m_pEnable == nullptr)
        return E_FAIL;
    // Flipped with notification: the edit reaches the parameter as one undoable step.
    m_pEnable->SetValue(m_pEnable->GetValue() >= 0.5 ? 0.0 : 1.0, TRUE);
    UpdateControl(m_pEnable);
    return 0;
}

void CDeviceChainArpeggiatorView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (m_pView == nullptr || pControl == nullptr)
        return;
    if (pControl == m_pSettings)
    {
        ToggleSettings();
        return;
    }
    if (pControl == m_pEnable)
    {
        // The click has toggled the button and its edit has set the parameter; the button shows
        // what the parameter holds.
        UpdateControl(m_pEnable);
        return;
    }
    if (m_pTrack == nullptr)
        return;
    if (pControl == m_pRateDown || pControl == m_pRateUp)
    {
        // The step is read from the parameter and not from the button's caption. At either end
        // SetStep clamps the neighbour back, so stepping down from 0 stays at 0.
        const int k = ReadStep(m_pRate, kRateSteps);
        if (k >= 0)
            SetStep(m_pRate, pControl == m_pRateDown ? k - 1 : k + 1, kRateSteps);
    }
    else if (pControl == m_pOctaveDown || pControl == m_pOctaveUp)
    {
        const int k = ReadStep(m_pOctave, kOctaveSteps);
        if (k >= 0)
            SetStep(m_pOctave, pControl == m_pOctaveDown ? k - 1 : k + 1, kOctaveSteps);
    }
    else
        return;
    // A new step changes the drop-down's text and may grey or free the step buttons, so the whole
    // panel is refreshed.
    RefreshAll();
}

void CDeviceChainArpeggiatorView::OnParamBeginEdit(CNWControl* pControl)
{
    // Begin, change and end belong together and each asks GetEditSet anew, so the three calls
    // reach the same set as long as the active chain host does not change during the edit.
    if (IsParamControl(pControl))
        BeginControlEdit(GetEditSet(), pControl);
}

void CDeviceChainArpeggiatorView::OnParamChange(CNWControl* pControl)
{
    if (IsParamControl(pControl))
        ApplyControlValue(GetEditSet(), pControl);
}

void CDeviceChainArpeggiatorView::OnParamEndEdit(CNWControl* pControl)
{
    if (!IsParamControl(pControl))
        return;
    EndControlEdit(GetEditSet(), pControl);
    // The project saves the new value.
    MarkDocumentModified();
}

void CDeviceChainArpeggiatorView::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    // The point is in the view's coordinates. The control under it gets the double click, which
    // may belong to no control at all.
    if (CNWControl* pControl = m_pView != nullptr ? m_pView->ControlFromPoint(pt) : nullptr)
        pControl->OnLButtonDblClk(nFlags, pt);
}

void CDeviceChainArpeggiatorView::OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt)
{
    if (pControl == nullptr)
        return;
    // These four open a menu on the right button, so the click is turned into a call with
    // kRightButtonMarker, by which OnParamContextMenu tells it from a left click. Other controls
    // handle the button themselves.
    if (pControl == m_pRate || pControl == m_pOctave || pControl == m_pShape || pControl == m_pChannel)
    {
        CMenu menu;
        if (menu.CreatePopupMenu())
        {
            OnParamContextMenu(pControl, kRightButtonMarker, &menu);
            menu.DestroyMenu();
        }
        return;
    }
    pControl->OnRButtonUp(nFlags, pt);
}

// ---- menus

void CDeviceChainArpeggiatorView::OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return;
    // The left button opens the value menu of the rate, octave and shape drop-downs. With the
    // marker those three branches are passed over, and the same controls reach the last branch
    // with the remote control menu. The preset and channel menus open for either button.
    const BOOL bRight = nFlags == kRightButtonMarker;
    if (pControl == m_pRate && !bRight)
        RunRateMenu(pControl);
    else if (pControl == m_pOctave && !bRight)
        RunListMenu(pControl, kMenuOctaves, kOctaveSteps);
    else if (pControl == m_pShape && !bRight)
        RunListMenu(pControl, kMenuShapes, kShapeSteps);
    else if (pControl == m_pPreset)
    {
        CMenu menu;
        if (menu.CreatePopupMenu())
        {
            ShowPresetFileMenu(pControl, &menu);
            menu.DestroyMenu();
        }
    }
    else if (pControl == m_pChannel)
        RunChannelMenu(pControl, pMenu);
    else if (pControl == m_pRateDown || pControl == m_pRateUp || pControl == m_pOctaveDown || pControl == m_pOctaveUp ||
             pControl == m_pSettings)
        return;
    else if (IsParamControl(pControl))
        RunRemoteControlMenu(pControl, pMenu);
}

void CDeviceChainArpeggiatorView::RunRateMenu(CNWControl* pControl)
{
    const int k = ReadStep(pControl, kRateSteps);
    if (k < 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(kMenuRate))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (pPopup != nullptr)
    {
        // The menu shows a step as two choices: the note value from (k - 1) / 3, and dotted or
        // triplet from the remainder. Step 6 ticks entry 1 and the triplet item.
        const UINT nCurrent = k == 0 ? kCmdMeasure : kCmdNoteValues[std::min((k - 1) / 3, 6)];
        pPopup->CheckMenuItem(nCurrent, MF_BYCOMMAND | MF_CHECKED);
        pPopup->CheckMenuItem(kCmdDotted, MF_BYCOMMAND | (IsDotted(k) ? MF_CHECKED : MF_UNCHECKED));
        pPopup->CheckMenuItem(kCmdTriplet, MF_BYCOMMAND | (IsTriplet(k) ? MF_CHECKED : MF_UNCHECKED));
        // The measure has no dotted or triplet form, so both items are greyed here, and the
        // choices below test k again.
        if (k == 0)
        {
            pPopup->EnableMenuItem(kCmdDotted, MF_BYCOMMAND | MF_GRAYED);
            pPopup->EnableMenuItem(kCmdTriplet, MF_BYCOMMAND | MF_GRAYED);
        }
        const UINT nChoice = TrackMenuAtControl(m_pView, pControl, pPopup);
        // -1 means no change. Dotted and triplet act as toggles within the three steps of one note
        // value. From step 4, dotted, choosing dotted gives plain 5 and choosing triplet gives 6.
        // From step 6 dotted leads to 4 and triplet back to 5.
        int nNew = -1;
        if (nChoice == kCmdMeasure)
            nNew = 0;
        else if (nChoice == kCmdDotted && k != 0)
            nNew = IsDotted(k) ? k + 1 : IsTriplet(k) ? k - 2 : k - 1;
        else if (nChoice == kCmdTriplet && k != 0)
            nNew = IsDotted(k) ? k + 2 : IsTriplet(k) ? k - 1 : k + 1;
        else
        {
            // A new note value keeps the dotted or triplet form: from dotted step 4, entry 3 gives
            // 3 * 3 + 1 = 10, dotted again. Coming from the measure there is no form to keep, and
            // the plain step 3n + 2 is taken.
            for (int n = 0; n < 7; ++n)
                if (nChoice == kCmdNoteValues[n])
                    nNew = IsDotted(k) ? 3 * n + 1 : IsTriplet(k) ? 3 * n + 3 : 3 * n + 2;
        }
        if (nNew >= 0)
        {
            SetStep(pControl, nNew, kRateSteps);
            RefreshAll();
        }
    }
    menu.DestroyMenu();
}

void CDeviceChainArpeggiatorView::RunListMenu(CNWControl* pControl, UINT nMenuId, int nSteps)
{
    const int k = ReadStep(pControl, nSteps);
    if (k < 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(nMenuId))
        return;
    if (CMenu* pPopup = menu.GetSubMenu(0))
    {
        // The tick is set by position, so the menu's items must stand in the order of the steps,
        // without a separator among them.
        pPopup->CheckMenuItem(static_cast<UINT>(k), MF_BYPOSITION | MF_CHECKED);
        const UINT nChoice = TrackMenuAtControl(m_pView, pControl, pPopup);
        // The item ids run from 1 to nSteps + 1, one for each step from 0 to nSteps. An id of 4
        // therefore sets step 3, and 0 is a menu closed without a choice.
        if (nChoice >= 1 && nChoice <= static_cast<UINT>(nSteps) + 1)
        {
            SetStep(pControl, static_cast<int>(nChoice) - 1, nSteps);
            RefreshAll();
        }
    }
    menu.DestroyMenu();
}

void CDeviceChainArpeggiatorView::RunChannelMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (m_pArpeggiator != nullptr)
    {
        const BOOL bAll = m_pArpeggiator->IsAllChannels();
        pMenu->AppendMenu(MF_STRING | (bAll ? MF_CHECKED : 0), kCmdAllChannels, ResText(kIdsAllChannels));
        pMenu->AppendMenu(MF_SEPARATOR);
        for (int c = 0; c < CArpeggiator::kChannels; ++c)
        {
            CString text;
            text.Format(ResText(kIdsChannel), c + 1);
            // While all channels are on, the single channels are greyed but still show their
            // ticks. The ids are the channel index plus one, which leaves 0 for a menu closed
            // without a choice.
            const UINT nFlags = MF_STRING | (m_pArpeggiator->IsChannelOn(c) ? MF_CHECKED : 0) | (bAll ? MF_GRAYED : 0);
            pMenu->AppendMenu(nFlags, static_cast<UINT>(c + 1), text);
        }
        const UINT nChoice = TrackMenuAtControl(m_pView, pControl, pMenu);
        BOOL bChanged = FALSE;
        if (nChoice == kCmdAllChannels)
        {
            // The channel filter is not a parameter, so it is set on the arpeggiator itself and
            // does not pass through the begin, change and end of an edit. That is why the document
            // is marked by hand below.
            m_pArpeggiator->SetAllChannels(!bAll);
            bChanged = TRUE;
        }
        else if (nChoice >= 1 && nChoice <= static_cast<UINT>(CArpeggiator::kChannels) && !bAll)
        {
            const int c = static_cast<int>(nChoice) - 1;
            m_pArpeggiator->SetChannelOn(c, !m_pArpeggiator->IsChannelOn(c));
            bChanged = TRUE;
        }
        // The filter is saved with the project.
        if (bChanged)
            MarkDocumentModified();
    }
    RefreshAll();
}

void CDeviceChainArpeggiatorView::RunRemoteControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    CMidiDoc* pModel = GetModel();
    CControlParamSet* pSet = GetParamSet();
    // An unbound control has no parameter to assign, so no menu is opened for it. The same goes
    // for a track id of 0xFFFF, tested below.
    if (m_pTrack == nullptr || pModel == nullptr || pSet == nullptr || pControl->GetUserId() == -1)
        return;
    const short nTrack = m_pTrack->GetId();
    if (nTrack == static_cast<short>(0xFFFF))
        return;
    // The highest id used in the menu is handed on with the choice, so ApplyRemoteControlChoice
    // reads the id against the menu that was just built.
    const UINT nHighest = AppendRemoteControlItems(pMenu, pModel, pSet, static_cast<DWORD>(pControl->GetUserId()), nTrack);
    const UINT nChoice = TrackMenuAtControl(m_pView, pControl, pMenu);
    ApplyRemoteControlChoice(nChoice, nHighest, pModel, pSet, pControl, nTrack);
}

// ---- preset files

void CDeviceChainArpeggiatorView::ShowPresetFileMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return;
    pMenu->AppendMenu(MF_STRING, kCmdOpenPreset, ResText(kIdsOpenPreset));
    pMenu->AppendMenu(MF_STRING, kCmdSavePreset, ResText(kIdsSavePreset));
    pMenu->AppendMenu(MF_SEPARATOR);
    // The folder's tree, built into a popup of its own, goes last as "Load Preset:". It is listed
    // anew at each opening, so presets added, renamed or removed since, or another preset folder
    // set, show as they are now.
    GetArpPresetDirMenu()->Reset();
    CMenu folder;
    if (FAILED(AppendArpPresetFileMenu(&folder, static_cast<int>(kFirstPresetFileId), TRUE)))
    {
        // The builder may have created the menu before it failed, in which case it is destroyed
        // here. The preset menu is then not opened at all.
        if (folder.GetSafeHmenu() != nullptr)
            folder.DestroyMenu();
        return;
    }
    // The tree is taken out of its carrier before the carrier is destroyed. RemoveMenu detaches a
    // submenu without destroying it, while DestroyMenu would take it along. Once appended to pMenu
    // it is destroyed with that menu.
    CMenu* pTree = folder.GetSubMenu(0);
    const HMENU hTree = pTree->GetSafeHmenu();
    folder.RemoveMenu(0, MF_BYPOSITION);
    folder.DestroyMenu();
    pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hTree), ResText(kIdsLoadPreset));

    const UINT nChoice = TrackMenuAtControl(m_pView, pControl, pMenu);
    CString name;
    // Holds when the menu is closed without a choice: no branch below changes it, and the method
    // ends at the S_OK test.
    HRESULT hr = kNothingDone;
    CDocument* pSaved = nullptr;
    if (nChoice == kCmdOpenPreset)
        hr = OpenPresetFile(&name);
    else if (nChoice == kCmdSavePreset)
    {
        hr = WritePresetFile(&name, &pSaved);
        if (hr == S_OK)
        {
            CWaitCursor wait;
            // The saved file may be new in the folder, so the listing is dropped and read again at
            // the next use.
            GetArpPresetDirMenu()->Reset();
        }
    }
    else if (nChoice >= kFirstPresetFileId)
    {
        // The ids are looked up in the listing the menu was built from. It must not be reset
        // between showing the menu and reading the name and path.
        CDirectoryMenu* pFolder = GetArpPresetDirMenu();
        const CString menuName = pFolder->GetNameForId(static_cast<int>(nChoice));
        hr = LoadPresetFile(pFolder->GetPathForId(static_cast<int>(nChoice)), menuName);
        name = menuName;
    }
    if (hr != S_OK)
        return;
    // Opening or loading changes the parameters, so all controls are read again. A save leaves
    // them as they are and needs just the new caption, set below.
    if (nChoice != kCmdSavePreset)
        RefreshAll();
    MarkDocumentModified();
    pControl->SetName(name);
    if (m_pView != nullptr)
        m_pView->InvalidateControl(pControl, nullptr);
    // Last: the views' update of a save rebuilds the device-chain view's panels, this one and
    // its controls among them, so nothing of the panel may be touched after it.
    if (pSaved != nullptr)
        pSaved->UpdateAllViews(nullptr, kHintSaved, nullptr);
}

BOOL CDeviceChainArpeggiatorView::ReadWholeFile(LPCWSTR pszPath, std::vector<BYTE>* pBytes)
{
    CFile file;
    if (pszPath == nullptr || !file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    const ULONGLONG length = file.GetLength();
    // The size is checked before the memory is reserved, and it also keeps the cast to UINT below
    // from cutting the length.
    if (length > kMaxPresetFileBytes)
    {
        file.Abort();
        return FALSE;
    }
    pBytes->resize(static_cast<size_t>(length));
    const UINT nRead = pBytes->empty() ? 0 : file.Read(pBytes->data(), static_cast<UINT>(pBytes->size()));
    file.Abort();
    // A short read counts as a failure. An empty file gives TRUE with no bytes and is refused
    // later by IsPresetImage, which finds no room for a header.
    return nRead == pBytes->size();
}

// Loads in three stages: the image's structure is checked, a scratch arpeggiator tries it, and the
// real one takes it after its present state has been saved. The first two stages do not touch the
// real arpeggiator.
HRESULT CDeviceChainArpeggiatorView::LoadPresetImage(CArpeggiator* pArpeggiator, const std::vector<BYTE>& image)
{
    if (pArpeggiator == nullptr || !IsPresetImage(image))
        return E_FAIL;
    std::vector<BYTE> bytes(image);
    // Tried first on a scratch arpeggiator: what it refuses never reaches the real one.
    CArpeggiator* pScratch = nullptr;
    HRESULT hr = CArpeggiator::CreateInstance(&pScratch);
    if (FAILED(hr) || pScratch == nullptr)
        return E_FAIL;
    hr = ExchangeBytes(pScratch, &bytes, FALSE);
    pScratch->Release();
    if (FAILED(hr))
        return E_FAIL;
    std::vector<BYTE> before;
    // If the present state cannot be saved there would be no way back, so the load is given up
    // before anything has changed.
    if (FAILED(ExchangeBytes(pArpeggiator, &before, TRUE)))
        return E_FAIL;
    hr = ExchangeBytes(pArpeggiator, &bytes, FALSE);
    if (FAILED(hr))
    {
        // A failed load may have changed part of the state, so the saved bytes are loaded back.
        // The caller gets E_FAIL whether or not this works.
        ExchangeBytes(pArpeggiator, &before, FALSE);
        return E_FAIL;
    }
    return S_OK;
}

// Expects the document and the arpeggiator to exist, as OpenPresetFile has checked. The new
// pattern belongs to this method until LoadPattern succeeds; on every failure after its creation
// it is destroyed here.
HRESULT CDeviceChainArpeggiatorView::LoadPatternFile(LPCWSTR pszPath, const CString& title)
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    if (FAILED(CPattern::Create(-1, PATTERN_STEP, &pPattern)) || pPattern == nullptr)
        return kNothingDone;
    CFile file;
    HRESULT hr = E_FAIL;
    if (file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite))
    {
        CWaitCursor wait;
        {
            // The inner block ends the stream's life before the file under it is closed.
            CFileStream stream(&file);
            hr = pModel->StreamPattern(pPattern, &stream, FALSE);
        }
        file.Abort();
        if (SUCCEEDED(hr))
        {
            // The name is set before the arpeggiator receives the pattern, and is cut to 80
            // characters.
            pPattern->SetName(title.Left(kMaxPatternName));
            hr = m_pArpeggiator->LoadPattern(pPattern);
        }
    }
    if (FAILED(hr))
    {
        CPattern::Destroy(pPattern);
        ShowMessage(FileOpenErrorText(pszPath));
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDeviceChainArpeggiatorView::OpenPresetFile(CString* pName)
{
    CMidiDoc* pModel = GetModel();
    if (m_pView == nullptr || m_pArpeggiator == nullptr || m_pTrack == nullptr || pModel == nullptr)
        return E_FAIL;
    COurFileDialog dialog(TRUE, nullptr, kDialogFlags, nullptr, AfxGetMainWnd());
    dialog.SetFilterString(ResText(kIdsOpenFilter));
    const CString folder = GetAppConfig() != nullptr ? CString(GetAppConfig()->GetArpeggiatorPresetFolder()) : CString();
    // The dialog gets a pointer into folder, so folder must live until the dialog has closed. An
    // empty setting passes null and leaves the starting folder to the dialog.
    dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : static_cast<LPCWSTR>(folder);
    CString path;
    if (!dialog.DoPromptFileName(path, kIdsOpenPreset, kOpenFlags, FALSE, nullptr, 0))
        return kNothingDone;
    const CString title = PathGetFileTitle(path);
    // The extension, compared without regard to case, decides the way in: a pattern file replaces
    // just the pattern, and everything else is read as a preset image.
    if (PathGetExtensionWithDot(path).CompareNoCase(ResText(kIdsPatternExtension)) == 0)
    {
        const HRESULT hr = LoadPatternFile(path, title);
        if (hr != S_OK)
            return hr;
    }
    else
    {
        std::vector<BYTE> image;
        if (!ReadWholeFile(path, &image))
        {
            ShowMessage(FileOpenErrorText(path));
            return E_FAIL;
        }
        CWaitCursor wait;
        if (FAILED(LoadPresetImage(m_pArpeggiator, image)))
        {
            ShowMessage(FileOpenErrorText(path));
            return E_FAIL;
        }
        // After a load the arpeggiator's pattern is asked for again, since the image may have
        // brought another. It takes the file's title as its name, which PresetName then shows.
        CPattern* pPattern = nullptr;
        if (SUCCEEDED(m_pArpeggiator->GetPattern(&pPattern)) && pPattern != nullptr)
            pPattern->SetName(title.Left(kMaxPatternName));
    }
    if (pName != nullptr)
        *pName = title;
    return S_OK;
}

// Shortens a path of more than 257 characters to its first 254 and adds the extension again. A
// path of 300 with a folder of 40 keeps 214 characters of the file name. With a folder of 254 or
// more no name would be left, so the path stays as it is and the result is FALSE.
BOOL CDeviceChainArpeggiatorView::CutLongPresetPath(CString* pPath)
{
    if (pPath->GetLength() <= kMaxPresetPath)
        return TRUE;
    // The folders stay whole: only a path whose folder leaves room for a name is cut.
    if (PathGetFolderWithSlash(*pPath).GetLength() >= kCutPresetPath)
        return FALSE;
    *pPath = pPath->Left(kCutPresetPath) + ResText(kIdsPresetExtension);
    return TRUE;
}

HRESULT CDeviceChainArpeggiatorView::SavePresetFile(CString* pName)
{
    CDocument* pSaved = nullptr;
    // WritePresetFile does the saving and hands back the document to update, so that this method
    // and ShowPresetFileMenu can each put the update at their own end.
    const HRESULT hr = WritePresetFile(pName, &pSaved);
    // The last step: the update deletes this panel (see the header).
    if (hr == S_OK && pSaved != nullptr)
        pSaved->UpdateAllViews(nullptr, kHintSaved, nullptr);
    return hr;
}

HRESULT CDeviceChainArpeggiatorView::WritePresetFile(CString* pName, CDocument** ppUpdate)
{
    *ppUpdate = nullptr;
    if (m_pView == nullptr || m_pArpeggiator == nullptr || m_pTrack == nullptr)
        return E_FAIL;
    CPattern* pPattern = nullptr;
    if (FAILED(m_pArpeggiator->GetPattern(&pPattern)) || pPattern == nullptr)
        return kNothingDone;
    const CString extension = ResText(kIdsPresetExtension);
    CString name = pPattern->GetName();
    // The placeholder name of an unnamed pattern would make a poor file name, so the dialog
    // suggests the text of kIdsEmpty instead.
    if (name == kNoPresetName)
        name = ResText(kIdsEmpty);
    CString file = PathGetFileTitle(name) + extension;
    MakeSafeFileName(file, FALSE);

    COurFileDialog dialog(FALSE, nullptr, kDialogFlags, nullptr, AfxGetMainWnd());
    dialog.SetFilterString(ResText(kIdsSaveFilter));
    const CString folder = GetAppConfig() != nullptr ? CString(GetAppConfig()->GetArpeggiatorPresetFolder()) : CString();
    CString path = folder + u"\\" + file;
    if (!dialog.DoPromptFileName(path, kIdsSavePreset, kSaveFlags, FALSE, nullptr, 0))
        return kNothingDone;
    // The extension is added only if the path does not end in it already, in upper or lower case,
    // so a name typed with it does not get it twice.
    if (path.Right(extension.GetLength()).CompareNoCase(extension) != 0)
        path += extension;
    if (path.GetLength() > kMaxPresetPath)
    {
        // The cut path no longer has the name the user typed, so it is shown before the file is
        // written.
        if (!CutLongPresetPath(&path))
        {
            ShowMessage(ResText(kIdsCannotCreate));
            return E_UNEXPECTED;
        }
        ShowMessage(Formatted(kIdsPathCut, path));
    }

    BOOL bCreated = FALSE;
    HRESULT hr = S_OK;
    {
        CWaitCursor wait;
        // The arpeggiator writes straight into the stream it is handed. The result and bCreated
        // are kept apart because they answer two questions: whether the write worked and whether a
        // file came into being.
        hr = CMvFile::SaveStreamReplacing(
            path, [this](IStream* pStream) { return m_pArpeggiator->ExchangePreset(pStream, TRUE); }, &bCreated);
    }
    // The file and the cause: a folder that may not be written, a full disk.
    if (FAILED(hr))
        ShowMessage(FileSaveErrorText(path, hr));
    // No file gives E_UNEXPECTED, a file whose write failed gives E_FAIL. In both cases the
    // pattern keeps its old name and the caller has no document to update.
    if (!bCreated)
        return E_UNEXPECTED;
    if (FAILED(hr))
        return E_FAIL;
    const CString title = PathGetFileTitle(path);
    // The pattern is renamed after the file has been written, so a failed save leaves the shown
    // preset name alone.
    pPattern->SetName(title.Left(kMaxPatternName));
    if (pName != nullptr)
        *pName = title;
    *ppUpdate = m_pView->GetDocument();
    return S_OK;
}

HRESULT CDeviceChainArpeggiatorView::LoadPresetFile(LPCWSTR pszPath, LPCWSTR pszName)
{
    if (m_pView == nullptr || m_pArpeggiator == nullptr || m_pTrack == nullptr)
        return E_FAIL;
    std::vector<BYTE> image;
    if (!ReadWholeFile(pszPath, &image))
    {
        ShowMessage(FileOpenErrorText(pszPath));
        return E_FAIL;
    }
    CWaitCursor wait;
    // Loading the image can replace the panel's expanded state, so it is remembered here and set
    // again after the load. Choosing a preset from the menu thus does not fold or unfold the
    // panel.
    const LONG lExpanded = m_pArpeggiator->GetPanelExpanded();
    if (FAILED(LoadPresetImage(m_pArpeggiator, image)))
    {
        ShowMessage(FileOpenErrorText(pszPath));
        return E_FAIL;
    }
    CPattern* pPattern = nullptr;
    // The name comes from the menu and not from the path. A null name leaves the pattern with an
    // empty one, and the text is cut to 80 characters as in the other ways of loading.
    if (SUCCEEDED(m_pArpeggiator->GetPattern(&pPattern)) && pPattern != nullptr)
        pPattern->SetName(CString(pszName != nullptr ? pszName : u"").Left(kMaxPatternName));
    m_pArpeggiator->SetPanelExpanded(lExpanded);
    return S_OK;
}
