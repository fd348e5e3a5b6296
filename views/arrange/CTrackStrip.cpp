/*
 * Shows and edits one track, or one layer of a master track, as a strip of small controls with
 * painted name, number and source text. The strip keeps the track's id and looks the track up in
 * the model on use, so its methods have to cope with a null track. Edits leave through
 * OnValueChanged and OnControlClicked, and the track's state comes back through OnControlLayout.
 * OnUpdateHint picks from the bits of a document hint what is bound, read and laid out again.
 * After a change of track or output, BindParamHandles has to run before RecalcAndRead, since it
 * decides which parameters the controls stand for.
 */
#include "CTrackStrip.h"

#include "CAudioRecorder.h"
#include "CAutoDCRestorer.h"
#include "CClipboard.h"
#include "CControlParamSet.h"
#include "CHatchOverlay.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CMidiMeter.h"
#include "COurToolTipCtrl.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CPresetMgr.h"
#include "CTrack.h"
#include "CTrackView.h"
#include "CTransport.h"
#include "ControllerNames.h"
#include "EngineServices.h"
#include "IArrangeFrame.h"
#include "IPresetWrap.h"
#include "ISynthWrap.h"
#include "IVUMeter.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>
#include <tuple>

BEGIN_MESSAGE_MAP(CTrackStrip, CNWHostStrip)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace
{
    // Strings of the strip.
    enum : UINT
    {
        kIdsOn = 16424,
        kIdsOff = 16425,
        kIdsVol = 16396,
        kIdsPan = 16397,
        kIdsWidth = 16408,
        kIdsArm = 16817,
        kIdsRoutingOverride = 16481,
        kIdsShowInstrument = 365,
        kIdsAutomation = 306,
        kIdsInputMonitoring = 16254,
        kIdsMidiActivity = 16482,
        kIdsAuto = 355,
        kIdsTrackBusAutomation = 16581,
        kIdsMute = 143,
        kIdsStereoInput = 307,
        kIdsLeftInput = 308,
        kIdsRightInput = 309,
        kIdsNoInput = 366,
        kIdsOrbi = 16467,
        kIdsEffects = 16466,
        kIdsMidi = 16799,
        kIdsVelocity = 16462,
        kIdsWheel = 16464,
        kIdsPanWidthHint = 305,
        kIdsSolo = 17480,
        kIdsOutputChooserTip = 17481,
        kIdsPresetTip = 17482,
        kIdsAudioInputTip = 17483,
        kIdsMeterTip = 17484,
    };
    constexpr UINT kMsgUpdateViews = CNWHostStrip::kMsgUpdateViews;

    // The resource string itself is the format, so a string used here must take exactly one string
    // argument. The tips pass the On or Off text this way, and the lane passes its composed name.
    CString FormatRes(UINT nId, LPCWSTR pszArg)
    {
        CString text;
        text.Format(LoadResString(nId), pszArg);
        return text;
    }

    // A missing transport or recorder counts as not recording, so callers need no null checks of
    // their own.
    BOOL IsMidiRecording()
    {
        CTransport* pTransport = GetTransport();
        IMidiRecorder* pRecorder = pTransport != nullptr ? pTransport->GetMidiRecorder() : nullptr;
        return pRecorder != nullptr && pRecorder->IsRecording() ? TRUE : FALSE;
    }

    BOOL IsAudioRecording()
    {
        CTransport* pTransport = GetTransport();
        CAudioRecorder* pRecorder = pTransport != nullptr ? pTransport->GetAudioRecorder() : nullptr;
        return pRecorder != nullptr && pRecorder->IsRecordingAudio() ? TRUE : FALSE;
    }

    BOOL IsRewirePanelMode()
    {
        CTransport* pTransport = GetTransport();
        return pTransport != nullptr && pTransport->IsRewirePanelMode() ? TRUE : FALSE;
    }
}

// No window exists yet, so only the layer state and the preset manager are set up here. Bitmaps,
// names and parameter handles follow in InitControls, once OnCreate has a tooltip window.
CTrackStrip::CTrackStrip(short nTrackId, CTrack* pTrack, CDocument* pDocument, CTrackView* pView)
    : CNWHostStrip(pDocument),
      m_nTrackId(nTrackId),
      m_pView(pView),
      m_pTrack(pTrack),
      m_showInstrument(this, FALSE),
      m_inputMonitoring(this, FALSE),
      m_routingOverride(this, FALSE),
      m_automation(this, TRUE),
      m_arm(this, FALSE),
      m_mute(this, FALSE),
      m_solo(this, FALSE),
      m_volume(this, this, 0),
      m_pan(this, this, 3),
      m_width(this, this, 4),
      m_sourceTip(this),
      m_outputChooser(this, 323, 0),
      m_midiActivity(this, FALSE),
      m_meter(this),
      m_lane(this, 16882, 16883, 0)
{
    UpdateLayerState();
    AttachPresetMgr();
}

// The loop walks a copy of the site's control list, so that taking controls out does not disturb
// the iteration. The preset manager is released while the strip is still a whole object, because
// the strip is registered there as a client by its address.
CTrackStrip::~CTrackStrip()
{
    // The controls are members: out of the site before it could delete them.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        RemoveControl(pControl);
    // This pairs with the GetPresetMgr call in AttachPresetMgr; without it the manager would keep
    // the address of a destroyed strip.
    DetachPresetMgr();
    m_meter.SetMeterSource(nullptr);
    m_pTrack = nullptr;
    m_pView = nullptr;
}

// ---- The track ----

CTrack* CTrackStrip::GetTrack()
{
    // The lookup goes by id on each call instead of trusting m_pTrack. A failed lookup gives null,
    // whereas the stored pointer says nothing about whether the model still knows the track.
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    if (pModel == nullptr || FAILED(pModel->GetTrack(m_nTrackId, &pTrack)))
        return nullptr;
    return pTrack;
}

// A layer's parameters are registered in its root track, so parameter reads, labels and handles go
// through this track and not through the layer. For a track that is no layer the two are the same.
CTrack* CTrackStrip::GetParamOwner()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return nullptr;
    return pTrack->IsLayer() ? pTrack->GetRootTrack() : pTrack;
}

CControlParamSet* CTrackStrip::GetParamSet()
{
    return GetTrack();
}

// Differs from GetParamSet only for a layer: that one gives the layer itself, this one the root
// track, whose set holds the values.
CControlParamSet* CTrackStrip::GetParamValueSet()
{
    return GetParamOwner();
}

// Only the lower end of the handle range is used, as the base for the arithmetic in
// BindParamHandles. 0xFFFFFFFF means there are no output parameters, and callers must test for it
// before adding offsets.
DWORD CTrackStrip::GetFirstOutputHandle()
{
    CTrack* pOwner = GetParamOwner();
    DWORD range[2] = {0xFFFFFFFF, 0};
    if (pOwner == nullptr || pOwner->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, nullptr, nullptr, range) != S_OK)
        return 0xFFFFFFFF;
    return range[0];
}

BOOL CTrackStrip::IsActiveContainer()
{
    CMidiDoc* pModel = GetModel();
    return pModel != nullptr && pModel->GetActiveContainerId() == m_nTrackId ? TRUE : FALSE;
}

// True only for a master strip while one of its layers is active; the master being active itself
// is IsActiveContainer's case.
BOOL CTrackStrip::IsMasterOfActive()
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = GetTrack();
    if (pModel == nullptr || pTrack == nullptr || pTrack->IsLayer())
        return FALSE;
    return pTrack->GetLayerSet().count(pModel->GetActiveContainerId()) != 0 ? TRUE : FALSE;
}

// The whole family of a master and its layers counts as related when one of them is active. With
// master 5 and layers 6 and 7, and 6 active: strip 6 is active itself, strip 5 finds 6 in its
// layer set, and strip 7 matches because both layers name 5 as their master.
BOOL CTrackStrip::IsRelatedToActive()
{
    if (IsActiveContainer() || IsMasterOfActive())
        return TRUE;
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = GetTrack();
    if (pModel == nullptr || pTrack == nullptr || !pTrack->IsLayer())
        return FALSE;
    const short nActive = pModel->GetActiveContainerId();
    if (nActive == pTrack->GetMasterTrackId())
        return TRUE;
    // The last case is a sibling: the active container must itself be a layer with the same
    // master. A failed lookup counts as unrelated.
    CTrack* pActive = nullptr;
    return SUCCEEDED(pModel->GetTrack(nActive, &pActive)) && pActive != nullptr && pActive->IsLayer() &&
                   pActive->GetMasterTrackId() == pTrack->GetMasterTrackId()
               ? TRUE
               : FALSE;
}

// A null synth alone does not make an audio track: a synth wrapper that reports itself missing
// marks an instrument track whose instrument is not there. With no wrapper in slot 0 the track
// still counts as audio.
BOOL CTrackStrip::IsAudioTrack(CTrack* pTrack)
{
    if (pTrack == nullptr || !pTrack->HasNullSynth())
        return FALSE;
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    return pSynth != nullptr && pSynth->IsMissing() ? FALSE : TRUE;
}

BOOL CTrackStrip::HasShowInstrumentButton()
{
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr && !IsAudioTrack(pTrack) && !pTrack->IsLayer() ? TRUE : FALSE;
}

// With fewer than two outputs there is nothing to step through. Layers have no chooser, as their
// output controls are on the master's strip.
BOOL CTrackStrip::HasOutputChooser()
{
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr && !pTrack->IsLayer() && pTrack->GetOutputCount() >= 2 ? TRUE : FALSE;
}

// These five are the controls BindParamHandles gives a parameter handle; the other buttons show
// flags of the track or the frame.
BOOL CTrackStrip::IsParamControl(CNWControl* pControl) const
{
    return pControl == &m_volume || pControl == &m_pan || pControl == &m_width || pControl == &m_mute ||
           pControl == &m_solo;
}

// The comparison has to come before the store, or a change would go unnoticed and the number area
// would not be repainted.
void CTrackStrip::SetStripIndex(int nIndex)
{
    if (m_hWnd != nullptr && nIndex != m_nStripIndex)
        InvalidateRect(&m_rcNumber, TRUE);
    m_nStripIndex = nIndex;
}

// The numbers are also written into the track. The master index is zero-based while the shown
// number starts at one: a layer shown as 3.2 stores master index 2 and layer index 2.
void CTrackStrip::SetDisplayNumber(int nNumber, int nLayerNumber)
{
    if ((nNumber != m_nDisplayNumber || nLayerNumber != m_nLayerNumber) && m_hWnd != nullptr)
        InvalidateRect(&m_rcNumber, TRUE);
    m_nDisplayNumber = nNumber;
    m_nLayerNumber = nLayerNumber;
    if (CTrack* pTrack = GetTrack())
    {
        pTrack->SetLayerIndex(nLayerNumber);
        pTrack->SetMasterIndex(nNumber - 1);
    }
}

void CTrackStrip::SetFirstOutputChannel(int nChannel)
{
    m_nFirstOutputChannel = nChannel;
    if (CTrack* pTrack = GetTrack())
        pTrack->SetRewireChannelIndex(nChannel);
}

// Moves an existing strip to another track. Whatever belongs to the old track is let go before the
// id changes, and everything read from the new one comes after, since GetTrack resolves through
// m_nTrackId.
void CTrackStrip::Rebind(short nTrackId, CTrack* pTrack)
{
    // The old track's meter source and preset manager go first: a reused strip must not keep a
    // removed track's instrument alive, nor meter it.
    DetachPresetMgr();
    DetachMeterSource();
    m_nTrackId = nTrackId;
    m_pTrack = pTrack;
    m_volume.SetFormatter(this);
    m_pan.SetFormatter(this);
    m_width.SetFormatter(this);
    UpdateLayerState();
    AttachPresetMgr();
    // Without a window the rest is left to InitControls, which binds, attaches and reads the same
    // things when the window is created.
    if (m_hWnd == nullptr)
        return;
    // The handles come before RecalcAndRead, which would otherwise read the old track's parameters
    // into the controls. Layout follows last, because the source label and the number of outputs
    // affect the rectangles.
    BindParamHandles();
    UpdateInputButtons();
    AttachMeterSource();
    SetActiveLook(IsRelatedToActive());
    RecalcAndRead();
    LayoutControls();
    Invalidate(TRUE);
}

// ---- Layer state, meter source and preset manager ----

void CTrackStrip::UpdateLayerState()
{
    // When the model cannot resolve the id, the pointer given to the constructor or to Rebind
    // stands in, so that the layer flag can still be set.
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        pTrack = m_pTrack;
    m_bLayer = pTrack != nullptr && pTrack->IsLayer() ? TRUE : FALSE;
    // This is only the coarse choice by track kind. LayoutControls narrows it by the room
    // available, so a caller that changes the layer state has to lay out afterwards.
    const BOOL bShow = !m_bLayer;
    m_volume.SetVisible(bShow);
    m_pan.SetVisible(bShow);
    m_width.SetVisible(bShow);
    m_outputChooser.SetVisible(bShow);
    m_meter.SetVisible(bShow);
    UpdateInputButtons();
}

// Both buttons sit at the same place, so at most one may be visible: routing override for an
// instrument track, input monitoring for an audio track. An audio layer shows neither, and so does
// a strip whose track is not found.
void CTrackStrip::UpdateInputButtons()
{
    CTrack* pTrack = GetTrack();
    const BOOL bAudio = IsAudioTrack(pTrack);
    m_routingOverride.SetVisible(pTrack != nullptr && !bAudio);
    m_inputMonitoring.SetVisible(bAudio && !m_bLayer);
}

// Resetting the index matters as much as dropping the source: AttachMeterSource compares against
// it and would otherwise take the old source as still current.
void CTrackStrip::DetachMeterSource()
{
    m_meter.SetMeterSource(nullptr);
    m_nMeterSourceIndex = kMeterNone;
}

// Chooses between the live input and the selected output as the meter's source.
// m_nMeterSourceIndex remembers the choice (an output number, kMeterInput or kMeterNone), so
// repeated calls do not fetch the same meter again. S_FALSE means the strip has nothing to meter.
HRESULT CTrackStrip::AttachMeterSource()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || m_bLayer)
        return S_FALSE;
    if (IsAudioTrack(pTrack) && pTrack->HasLiveInputInLayers())
    {
        m_meter.SetEnabled(TRUE);
        if (m_nMeterSourceIndex != kMeterInput)
        {
            IVUMeter* pMeter = nullptr;
            pTrack->CreateMeterClient(&pMeter);
            m_meter.SetMeterSource(pMeter);
            // The reference obtained from the track ends here, once the source has been handed to
            // the meter control; the output case below does the same.
            if (pMeter != nullptr)
                pMeter->Release();
            m_nMeterSourceIndex = kMeterInput;
        }
        return S_OK;
    }
    if (pTrack->GetOutputCount() == 0)
        return S_FALSE;
    const int nOutput = static_cast<int>(pTrack->GetSelectedOutput());
    auto* pBranch = dynamic_cast<COutputBranch*>(pTrack->GetOutputBranch(nOutput));
    if (pBranch == nullptr)
        return E_UNEXPECTED;
    // Set even when the source stays the same, because bypassing the track or the output changes
    // the meter's state without changing the output number.
    m_meter.SetEnabled(!pTrack->IsBypassed() && !pTrack->IsInstrumentBypassed(nOutput));
    if (nOutput != m_nMeterSourceIndex)
    {
        IVUMeter* pMeter = nullptr;
        pBranch->GetVUMeter(1, &pMeter);
        m_meter.SetMeterSource(pMeter);
        if (pMeter != nullptr)
            pMeter->Release();
        m_nMeterSourceIndex = nOutput;
    }
    return S_OK;
}

// Starts by detaching, so a second call cannot leave two registrations behind, and a track without
// presets (a layer, an audio track, a synth without IPresetWrap) ends with a null manager.
// GetSourceLabel reads that null as an empty label.
void CTrackStrip::AttachPresetMgr()
{
    DetachPresetMgr();
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        pTrack = m_pTrack;
    if (pTrack == nullptr || pTrack->IsLayer() || IsAudioTrack(pTrack))
        return;
    auto* pWrap = dynamic_cast<IPresetWrap*>(pTrack->GetSynth(0));
    if (pWrap == nullptr)
        return;
    CPresetMgr* pMgr = nullptr;
    if (SUCCEEDED(::GetPresetMgr(this, pWrap, &pMgr)))
        m_pPresetMgr = pMgr;
}

void CTrackStrip::DetachPresetMgr()
{
    if (m_pPresetMgr == nullptr)
        return;
    CPresetMgr* pMgr = m_pPresetMgr;
    // The member is cleared before the release, so that a call coming back into the strip
    // meanwhile finds no manager instead of one being let go.
    m_pPresetMgr = nullptr;
    ReleasePresetMgr(pMgr, this);
}

// Gives the text beside the track name: the input of an audio track, the current preset of an
// instrument track. An empty result also changes the layout, since LayoutControls then gives the
// name the whole width.
CString CTrackStrip::GetSourceLabel()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || pTrack->IsLayer())
        return CString();
    if (IsAudioTrack(pTrack))
    {
        switch (pTrack->GetAudioInput())
        {
        case 0:
            return CString(LoadResString(kIdsLeftInput));
        case 1:
            return CString(LoadResString(kIdsRightInput));
        case 2:
            return CString(LoadResString(kIdsStereoInput));
        case -1:
            return CString(LoadResString(kIdsNoInput));
        default:
            return CString();
        }
    }
    if (m_pPresetMgr == nullptr)
        return CString();
    const int nCurrent = m_pPresetMgr->GetCurrentPresetIndex();
    CString name;
    LONG lId = 0;
    // An index outside the list, such as -1, leaves the name empty and does not ask the manager
    // for it.
    if (nCurrent >= 0 && nCurrent < m_pPresetMgr->GetPresetCount())
        m_pPresetMgr->GetPresetName(nCurrent, &name, &lId);
    return name;
}

// ---- Controls ----

int CTrackStrip::OnCreate(LPCREATESTRUCT lpcs)
{
    // The tooltip first, so that the controls added below register their tools with it.
    COurToolTipCtrl* pTip = GetToolTipCtrl();
    if (CWnd::OnCreate(lpcs) == -1 || pTip == nullptr || pTip->m_hWnd == nullptr)
        return -1;
    InitControls();
    return 0;
}

// Runs once per window, from OnCreate. Looks and handles are set first, then the controls join the
// site, then the related look and the values are applied. The order in which the controls are
// added is separate from their placement, which LayoutControls does.
void CTrackStrip::InitControls()
{
    for (auto [pButton, nId, dwStyle] : std::initializer_list<std::tuple<CNWMultiBtn*, int, DWORD>>{
             {&m_inputMonitoring, 17100, 0x4D},
             {&m_routingOverride, 17102, 0x4D},
             {&m_showInstrument, 17187, 0x45},
             {&m_automation, 17112, 0x6D},
             {&m_mute, 17103, 0x4D},
             {&m_solo, 17104, 0x4D},
             {&m_arm, 17101, 0x4D},
             {&m_midiActivity, 226, 0x09}})
        pButton->SetBitmap(nId, dwStyle, 2, 0);
    m_frameSkin.SetBitmap(17106, 8, 4, 8, 4);
    m_frameSkinRelated.SetBitmap(17107, 8, 4, 8, 4);
    m_backTiler.SetBitmap(17109);
    m_backTilerRelated.SetBitmap(17108);
    m_meterSkin.SetBitmap(17186, 6, 3, 6, 4);
    m_meter.SetScaleMode(3);

    const NWAppearance colors = StripColors();
    m_volume.SetName(LoadResString(kIdsVol));
    m_pan.SetName(LoadResString(kIdsPan));
    m_width.SetName(LoadResString(kIdsWidth));
    for (CFlatHorizCtrl* pFader : {&m_volume, &m_pan, &m_width})
        pFader->SetColors(colors);
    m_arm.SetName(LoadResString(kIdsArm));
    m_routingOverride.SetName(LoadResString(kIdsRoutingOverride));
    m_showInstrument.SetName(LoadResString(kIdsShowInstrument));
    m_automation.SetName(LoadResString(kIdsAutomation));
    m_inputMonitoring.SetName(LoadResString(kIdsInputMonitoring));
    m_mute.SetColors(colors);
    m_solo.SetColors(colors);

    // The chooser shares the strip's colours except for its text, which is black in both states.
    NWAppearance chooser = colors;
    chooser.crText = chooser.crTextOn = RGB(0, 0, 0);
    m_outputChooser.SetColors(chooser);
    m_outputChooser.SetSplit(1.0f);
    InitMeterLook(&m_meter, colors);
    m_midiActivity.SetColors(colors);
    m_midiActivity.SetName(LoadResString(kIdsMidiActivity));
    InitLaneLook(&m_lane);

    BindParamHandles();
    for (CNWControl* pControl : std::initializer_list<CNWControl*>{
             &m_inputMonitoring, &m_routingOverride, &m_showInstrument, &m_automation, &m_volume, &m_pan, &m_width,
             &m_mute, &m_solo, &m_arm, &m_outputChooser, &m_midiActivity, &m_lane, &m_sourceTip})
        AddControl(pControl, TRUE, FALSE);
    UpdateInputButtons();
    AttachMeterSource();
    // The meter is added apart from the others because it takes a different flag from the
    // interactive controls.
    AddControl(&m_meter, FALSE, FALSE);
    SetActiveLook(FALSE);
    // The values as the track holds them now: a control still at its initial value would hand
    // that to the track on its first press.
    RecalcAndRead();
}

// Ties the faders, Mute and Solo to parameter handles. Each output owns a block of
// kHandlesPerOutput handles, so a control's handle is the first output's handle, plus the block
// size times the selected output, plus the control's offset. With output 2 selected, Pan is b + 2
// * kHandlesPerOutput + kPanOffset.
void CTrackStrip::BindParamHandles()
{
    CTrack* pTrack = GetTrack();
    CTrack* pOwner = GetParamOwner();
    const DWORD b = GetFirstOutputHandle();
    // With b at 0xFFFFFFFF this sum wraps to a meaningless number; bOutputs below keeps it from
    // being bound.
    const DWORD dwBlock = pTrack != nullptr ? b + kHandlesPerOutput * pTrack->GetSelectedOutput() : b;
    // The default value is the parameter's neutral position in normalized form, and stays 0 when
    // there is no owner.
    auto neutral = [pOwner](DWORD dwHandle) {
        float f = 0.0f;
        if (pOwner != nullptr)
            pOwner->GetNeutralNormalized(dwHandle, &f);
        return static_cast<double>(f);
    };
    // An invalid binding gets the id -1 and the default 0, so that no control keeps a handle from
    // the previous track or output.
    auto bind = [&](CNWControl& control, DWORD dwHandle, BOOL bValid) {
        control.SetUserId(bValid ? static_cast<int>(dwHandle) : -1);
        control.SetDefaultValue(bValid ? neutral(dwHandle) : 0.0);
    };
    const BOOL bOutputs = pTrack != nullptr && b != 0xFFFFFFFF;
    bind(m_volume, dwBlock + kVolumeOffset, bOutputs && !m_bLayer);
    bind(m_pan, dwBlock + kPanOffset, bOutputs && !m_bLayer);
    bind(m_width, dwBlock + kWidthOffset, bOutputs && !m_bLayer);
    if (m_bLayer)
    {
        // A layer's own Mute and Solo, registered in its master's set under its identity.
        DWORD range[2] = {0xFFFFFFFF, 0};
        const BOOL bLayer = pTrack != nullptr && pOwner != nullptr && pOwner != pTrack &&
                            pOwner->ListSourceParams(GUID_DocumentSource, pTrack->GetIdentity(), nullptr, nullptr, range) == S_OK;
        // Mute takes the first handle of the layer's range and Solo the one after it, so the order
        // in which a layer's two parameters are registered matters here. When the range is not
        // found, both are bound as invalid.
        bind(m_mute, range[0], bLayer);
        bind(m_solo, range[0] + 1, bLayer);
    }
    else
    {
        bind(m_mute, dwBlock + kMuteOffset, bOutputs);
        bind(m_solo, dwBlock + kSoloOffset, bOutputs);
    }
}

// Applies the look for a strip that does or does not belong to the active track's family. It
// changes colours, button states and bitmaps but not the track, so it can be called again at any
// time after the controls are set up.
void CTrackStrip::SetActiveLook(BOOL bRelated)
{
    m_bRelatedLook = bRelated ? TRUE : FALSE;
    // The skin colours come in neighbouring pairs, with the related one first: 33 and 34 for the
    // fader fill, 35 and 36 for Width, 29 and 30, 31 and 32.
    const int nFill = bRelated ? 33 : 34;
    const int nWidthFill = bRelated ? 35 : 36;
    const int nSecond = bRelated ? 29 : 30;
    const int nThird = bRelated ? 31 : 32;
    m_volume.SetColors(GetSkinColor(nFill), 0.0, GetSkinColor(nSecond), TRUE, GetSkinColor(nThird), TRUE);
    m_pan.SetColors(GetSkinColor(nFill), 0.0, GetSkinColor(nSecond), TRUE, GetSkinColor(nThird), TRUE);
    m_width.SetColors(GetSkinColor(nWidthFill), 0.0, GetSkinColor(nSecond), FALSE, GetSkinColor(nThird), FALSE);
    const int nState = bRelated ? 1 : 0;
    for (CNWMultiBtn* pButton : {&m_inputMonitoring, &m_routingOverride, &m_showInstrument, &m_automation, &m_mute,
                                 &m_solo, &m_arm, &m_midiActivity})
        pButton->SetState(nState);
    SetMeterColors(&m_meter, bRelated);
    m_meterSkin.SetBitmap(bRelated ? 17111 : 17186, 6, 3, 6, 4);
    m_lane.SetValue(bRelated ? 1.0 : 0.0, FALSE);
    UpdateOutputChooserBitmap();
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

// A bypassed output wins over the look of an inactive track. The last bitmap number is remembered,
// so that the bitmap is loaded only on a change.
void CTrackStrip::UpdateOutputChooserBitmap()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || pTrack->GetOutputCount() < 2)
        return;
    int nBitmap = 323;
    if (pTrack->IsInstrumentBypassed(static_cast<int>(pTrack->GetSelectedOutput())))
        nBitmap = 577;
    else if (!IsActiveContainer() && !IsMasterOfActive())
        nBitmap = 17113;
    if (nBitmap != m_nOutputChooserBitmap)
    {
        m_nOutputChooserBitmap = nBitmap;
        m_outputChooser.SetBitmaps(nBitmap, 0);
    }
}

void CTrackStrip::OnSize(UINT nType, int cx, int cy)
{
    // Twice: the second pass places the meter, Mute and Solo from the meter rectangle the first
    // computed.
    LayoutControls();
    CNWHostStrip::OnSize(nType, cx, cy);
}

// Computes the text rectangles used by painting and mouse handling, places the controls, then
// hides what does not fit. Mute and Solo hang on the meter rectangle, and the name and source
// columns end at Mute, so a change to one of these moves the others.
void CTrackStrip::LayoutControls()
{
    COurToolTipCtrl* pTip = GetToolTipPtr();
    if (pTip == nullptr || pTip->m_hWnd == nullptr || m_hWnd == nullptr)
        return;
    const CRect r = GetDeflatedClient();
    const CSize inputSize = m_inputMonitoring.GetSize();
    m_inputMonitoring.SetPosition(CPoint(r.left + 2, r.top + 3), FALSE);
    m_routingOverride.SetPosition(CPoint(r.left + 2, r.top + 3), FALSE);
    m_arm.SetPosition(CPoint(r.left + 2, r.top + 3 + inputSize.cy + 2), FALSE);

    CRect rcMeterCtrl = m_rcMeter;
    rcMeterCtrl.DeflateRect(1, 1);
    m_meter.SetPosition(rcMeterCtrl.TopLeft(), FALSE);
    m_meter.SetSize(CSize(std::max(0, rcMeterCtrl.Width()), std::max(0, rcMeterCtrl.Height())), FALSE);
    const CSize muteSize = m_mute.GetSize();
    m_mute.SetPosition(CPoint(m_rcMeter.left - muteSize.cx - 2, m_rcMeter.top + 2), FALSE);
    m_solo.SetPosition(CPoint(m_rcMeter.left - muteSize.cx - 2, m_rcMeter.top + 2 + muteSize.cy + 2), FALSE);
    const CRect rcMute = m_mute.GetRect();

    m_rcNumber = CRect(r.left + 25, r.top + 3, r.left + 44, r.top + 16);
    const int x0 = m_rcNumber.right + 3;
    const int x1 = std::max(x0, static_cast<int>(rcMute.left) - 3);
    // Name and source share the space between the number and Mute. With r.left 0 and Mute's left
    // edge at 350, x0 is 47, x1 is 347 and h is 297 / 2 = 148, giving the name 47 to 195 and the
    // source 199 to 347; the odd pixel widens the gap from 3 to 4.
    int h = (x1 - x0 - 3) / 2;
    m_rcName = CRect(x0, m_rcNumber.top, x0 + h, m_rcNumber.bottom);
    m_rcSource = CRect(x1 - h, m_rcNumber.top, x1, m_rcNumber.bottom);
    const BOOL bShowInstrument = HasShowInstrumentButton();
    if (bShowInstrument)
    {
        // The button's room comes out of the source column's right end, so the name keeps its
        // width.
        m_rcSource.right -= 3 + m_showInstrument.GetSize().cx;
        m_ptShowInstrument = CPoint(m_rcSource.right + 3, m_rcSource.top);
    }
    // Without a label the name runs on to the source's right end. The empty source rectangle then
    // also stops presses there from opening a menu, because no point lies in it.
    if (GetSourceLabel().IsEmpty())
    {
        m_rcName.right = m_rcSource.right;
        m_rcSource.SetRectEmpty();
    }

    // The second row.
    const BOOL bChooser = HasOutputChooser();
    const CSize chooserSize = m_outputChooser.GetSize();
    CRect row(x0, m_rcName.bottom + 2, x1, m_rcName.bottom + 2 + m_rcName.Height());
    // The chooser takes its width plus 3 from the left of the row. Going on with the numbers above
    // and a chooser 12 wide, the row is 62 to 347, h is 282 / 2 = 141, the volume gets 62 to 203
    // and the pan 206 to 347.
    if (bChooser)
        row.left += chooserSize.cx + 3;
    h = (row.Width() - 3) / 2;
    m_rcVolume = CRect(row.left, row.top, row.left + h, row.bottom);
    m_rcPan = CRect(row.right - h, row.top, row.right, row.bottom);
    m_outputChooser.SetPosition(CPoint(x0, row.top), FALSE);

    // The meter is a column 12 wide, one pixel inside the right edge: for r.right 400 it spans 387
    // to 399. The maximum keeps it from starting left of a very narrow strip.
    m_rcMeter = r;
    m_rcMeter.DeflateRect(1, 1);
    m_rcMeter.left = std::max(m_rcMeter.right - 12, r.left);

    if (bShowInstrument)
        m_showInstrument.SetPosition(m_ptShowInstrument, FALSE);
    m_volume.SetPosition(m_rcVolume.TopLeft(), FALSE);
    m_volume.SetSize(CSize(std::max(0, m_rcVolume.Width()), m_rcVolume.Height()), FALSE);
    // Pan and Width share one rectangle and so lie on top of each other; OnPaint relies on this
    // when it draws Width again.
    for (CFlatHorizCtrl* pControl : {&m_pan, &m_width})
    {
        pControl->SetPosition(m_rcPan.TopLeft(), FALSE);
        pControl->SetSize(CSize(std::max(0, m_rcPan.Width()), m_rcPan.Height()), FALSE);
    }
    // The lane spans the whole row, with or without a chooser: 285 plus 12 plus 3 is 300, which is
    // x0 to x1 again. It is kept at least 38 wide, and the visibility test below hides it where
    // that is too wide.
    const int nLaneLeft = bChooser ? x0 : m_rcVolume.left;
    const int nLaneWidth = row.Width() + (bChooser ? chooserSize.cx + 3 : 0);
    m_lane.SetPosition(CPoint(nLaneLeft, m_rcVolume.bottom + 4), FALSE);
    m_lane.SetSize(CSize(std::max(38, nLaneWidth), m_lane.GetSize().cy), FALSE);
    m_midiActivity.SetPosition(CPoint(m_rcNumber.left, m_rcNumber.top + 1), FALSE);
    const CSize lampSize = m_midiActivity.GetSize();
    const CSize autoSize = m_automation.GetSize();
    // Centred under the lamp: a lamp 20 wide and a button 12 wide give an offset of 4. A button
    // wider than the lamp stays at the lamp's left edge.
    m_automation.SetPosition(CPoint(m_rcNumber.left + std::max(0, static_cast<int>(lampSize.cx - autoSize.cx) / 2), m_rcVolume.top),
                             FALSE);

    // Visibility.
    const CRect rcMuteNow = m_mute.GetRect();
    const BOOL bMuteSolo = m_routingOverride.GetRect().right <= rcMuteNow.left;
    m_mute.SetVisible(bMuteSolo);
    m_solo.SetVisible(bMuteSolo);
    // A fader of 4 pixels or less is of no use, and a layer has no faders at any width.
    const BOOL bFaders = m_volume.GetRect().Width() > 4 && !m_bLayer;
    m_volume.SetVisible(bFaders);
    m_pan.SetVisible(bFaders);
    m_width.SetVisible(bFaders);
    const BOOL bLamp = m_midiActivity.GetRect().right < rcMuteNow.left;
    m_midiActivity.SetVisible(bLamp);
    m_automation.SetVisible(bLamp);
    m_outputChooser.SetVisible(bChooser && m_outputChooser.GetRect().right < rcMuteNow.left);
    const CRect rcLane = m_lane.GetRect();
    m_lane.SetVisible(rcLane.right < m_rcMeter.left && rcLane.bottom < r.bottom);
    m_showInstrument.SetVisible(bShowInstrument && m_showInstrument.GetRect().right < r.right);
    m_meter.SetVisible(!m_bLayer && m_meter.GetRect().left > m_arm.GetRect().right);
    m_sourceTip.SetPosition(m_rcSource.TopLeft(), FALSE);
    m_sourceTip.SetSize(m_rcSource.Size(), FALSE);
}

void CTrackStrip::FormatValue(int nUserId, float fValue, CString* pText)
{
    FormatParamValue(nUserId, fValue, pText);
}

// ---- Editing ----

void CTrackStrip::OnValueChanged(CNWControl* pControl)
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return;
    // The chooser works as a pair of step buttons around its rest value of one half: above it the
    // next output, otherwise the previous one. The result is clamped, so with 4 outputs a step up
    // from 3 gives 3 again and nothing is sent. The inner maximum keeps the clamp's bounds in
    // order when there are no outputs.
    if (pControl == &m_outputChooser)
    {
        const int nCount = pTrack->GetOutputCount();
        const int nOld = static_cast<int>(pTrack->GetSelectedOutput());
        const int nNew = std::clamp(nOld + (m_outputChooser.GetValue() > 0.5 ? 1 : -1), 0, std::max(0, nCount - 1));
        if (nNew != nOld && SUCCEEDED(pTrack->SetSelectedOutput(static_cast<UINT>(nNew))))
        {
            // Hint 0x4000 is one of those OnUpdateHint answers by binding the controls to the
            // newly selected output's handles.
            if (m_pDocument != nullptr)
                m_pDocument->UpdateAllViews(nullptr, 0x4000, nullptr);
            SetDocumentModified();
        }
        return;
    }
    // Buttons that show the track's flags take them back: only a click changes those.
    if (pControl == &m_arm || pControl == &m_routingOverride || pControl == &m_inputMonitoring)
    {
        OnControlLayout(pControl);
        return;
    }
    CNWHostStrip::OnValueChanged(pControl);
}

void CTrackStrip::OnControlClicked(CNWControl* pControl, UINT nFlags)
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return;
    // Ctrl is tested both in the mouse flags and on the keyboard, and either one is enough to make
    // the change not exclusive. The flag goes to the track together with the new state.
    const BOOL bExclusive = (nFlags & MK_CONTROL) == 0 && ::GetKeyState(VK_CONTROL) >= 0;
    if (pControl == &m_automation)
    {
        if (IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr)
            pFrame->ToggleTrackLaneZoom(m_nStripIndex);
    }
    else if (pControl == &m_showInstrument)
        ShowInstrument();
    else if (pControl == &m_routingOverride || pControl == &m_inputMonitoring)
    {
        if (pControl == &m_routingOverride)
            pTrack->SetSelected(!pTrack->IsSelected(), bExclusive);
        else
            pTrack->SetInputMonitoring(!pTrack->IsInputMonitoring(), bExclusive);
        if (!IsActiveContainer())
            pControl->SetFocusState(0, TRUE);
        if (m_pDocument != nullptr)
            m_pDocument->UpdateAllViews(nullptr, 16, nullptr);
        // The button is set from the track after the change, since OnValueChanged has put back
        // whatever the press itself did to it.
        OnControlLayout(pControl);
    }
    else if (pControl == &m_arm)
    {
        // Arming is locked while MIDI or audio is being recorded. The update below still runs, so
        // the button returns to the track's real state.
        if (!IsMidiRecording() && !IsAudioRecording())
        {
            const BOOL bOn = !pTrack->IsMidiInputActive();
            pTrack->SetMidiInputActive(bOn);
            CTransport* pTransport = GetTransport();
            // The audio recorder is refreshed after the flag has changed, so that it sees the new
            // state and not the old one.
            if (CAudioRecorder* pRecorder = pTransport != nullptr ? pTransport->GetAudioRecorder() : nullptr)
                pRecorder->Refresh();
        }
        if (m_pDocument != nullptr)
            m_pDocument->UpdateAllViews(nullptr, 16, nullptr);
        OnControlLayout(&m_arm);
    }
    else if (pControl == &m_lane)
        RecalcAndRead();
}

void CTrackStrip::OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    if (pControl == &m_lane)
    {
        CTrack* pTrack = GetTrack();
        if (pTrack != nullptr && ShowLaneParamMenu(pControl, pMenu) == S_OK)
        {
            RecalcAndRead();
            // Posted and not sent, so the main window handles it after this menu handler has
            // returned.
            if (IViewHost* pHost = GetViewHost(); pHost != nullptr && pHost->GetMainWnd() != nullptr)
                pHost->GetMainWnd()->PostMessage(kMsgUpdateViews, 2, 0);
        }
    }
    else
        CNWHostStrip::OnControlContextMenu(pControl, nFlags, pMenu);
}

int CTrackStrip::BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    const int nResult = CNWHostStrip::BuildRemoteControlMenu(pControl, pMenu);
    // The Solo button offers no latch.
    if (pControl == &m_solo && pMenu != nullptr && pMenu->GetMenuItemCount() > 0)
        pMenu->DeleteMenu(pMenu->GetMenuItemCount() - 1, MF_BYPOSITION);
    return nResult;
}

// Brings one control in line with the track, without changing the track. Flag buttons read the
// track directly; the faders, Mute and Solo read their bound parameter through ReadParamValue. The
// meter and the automation button are skipped, as AttachMeterSource and OnPaint set them.
void CTrackStrip::OnControlLayout(CNWControl* pControl)
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || pControl == nullptr || pControl == &m_meter || pControl == &m_automation)
        return;
    // A track whose unfreezing is pending already counts as not frozen here, and OnPaint uses the
    // same test for the hatch.
    const BOOL bFrozen = pTrack->IsFrozen() && !pTrack->IsUnfreezePending();
    if (pControl == &m_showInstrument)
    {
        m_showInstrument.SetEnabled(!bFrozen);
        return;
    }
    if (pControl == &m_arm)
    {
        m_arm.SetValue(pTrack->IsMidiInputActive() ? 1.0 : 0.0, FALSE);
        return;
    }
    if (pControl == &m_routingOverride)
    {
        m_routingOverride.SetValue(pTrack->IsSelected() ? 1.0 : 0.0, FALSE);
        return;
    }
    if (pControl == &m_inputMonitoring)
    {
        m_inputMonitoring.SetValue(pTrack->IsInputMonitoring() ? 1.0 : 0.0, FALSE);
        return;
    }
    if (pControl == &m_outputChooser)
    {
        // This can only hide the chooser. Showing it is left to LayoutControls, which knows
        // whether there is room.
        m_outputChooser.SetVisible(HasOutputChooser() && m_outputChooser.IsVisible());
        CString text;
        text.Format(u"%d", static_cast<int>(pTrack->GetSelectedOutput()) + 1);
        m_outputChooser.SetName(text);
        // Back to the rest value after a step; OnValueChanged tells up from down by the side of
        // one half on which the value lies.
        if (m_outputChooser.GetValue() != 0.5)
            m_outputChooser.SetValue(0.5, FALSE);
        return;
    }
    if (pControl == &m_lane)
    {
        UpdateLaneDropDown();
        return;
    }
    const BOOL bFlag = pControl == &m_mute || pControl == &m_solo;
    if (bFlag)
        pControl->SetEnabled(!(bFrozen && m_bLayer));
    float fValue = 0.0f;
    // On a failed read the control keeps the value it shows.
    if (!ReadParamValue(pControl, &fValue))
        return;
    // Mute and solo are on above one half, and solo starts at its neutral one half (off): the
    // buttons show the flag, so that a press turns an unsoloed track's solo on.
    if (bFlag)
        fValue = fValue > 0.5f ? 1.0f : 0.0f;
    pControl->SetValue(fValue, FALSE);
}

// Composes the name of the lane's automation target from its kind and parameter. For kinds 1 to 3
// the parameter is a handle in the owner's set, which for a layer is the root track's. A failed
// lookup or an unknown kind leaves the former name in place.
void CTrackStrip::UpdateLaneDropDown()
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = GetTrack();
    CPattern* pAutomation = nullptr;
    m_lane.SetValue(IsRelatedToActive() ? 1.0 : 0.0, FALSE);
    if (pModel == nullptr || pTrack == nullptr || FAILED(pModel->GetContainerAutomation(m_nTrackId, &pAutomation, nullptr)) ||
        pAutomation == nullptr)
        return;
    const LONG lKind = pAutomation->GetLaneKind(m_nTrackId);
    const LONG lParam = pAutomation->GetLaneParam(m_nTrackId);
    CTrack* pOwner = GetParamOwner();
    CString name;
    if (lKind == 1 && pOwner != nullptr)
        pOwner->GetParamLabel(static_cast<DWORD>(lParam), &name);
    else if (lKind == 2 && pOwner != nullptr)
    {
        CString label;
        pOwner->GetParamLabel(static_cast<DWORD>(lParam), &label);
        name = CString(LoadResString(kIdsOrbi)) + u" : " + label;
    }
    else if (lKind == 3 && pOwner != nullptr)
    {
        GUID source = GUID_NULL;
        GUID identity = GUID_NULL;
        CString label;
        pOwner->GetParamLabel(static_cast<DWORD>(lParam), &label);
        CString effect;
        // The effect's name is found through the parameter's source and identity. If that fails,
        // the part between the colon and the dash stays empty.
        if (SUCCEEDED(pOwner->GetParamIdentity(static_cast<DWORD>(lParam), nullptr, &source, &identity)))
            effect = pOwner->GetSourceName(source, identity);
        name = CString(LoadResString(kIdsEffects)) + u" : " + effect + u" - " + label;
    }
    else if (lKind == 4)
    {
        CString what;
        // For kind 4 the values 0 to 127 are controller numbers, and 128 and 129 lie just past
        // that range for velocity and the wheel. So 7 shows controller 7's name and 128 the
        // velocity text, while other values add no name after the colon.
        if (lParam >= 0 && lParam < 128)
            GetControllerName(static_cast<int>(lParam), &what, pModel);
        else if (lParam == 128)
            what = LoadResString(kIdsVelocity);
        else if (lParam == 129)
            what = LoadResString(kIdsWheel);
        name = CString(LoadResString(kIdsMidi)) + u" : " + what;
    }
    else
        return;
    m_lane.SetName(FormatRes(kIdsAuto, name));
}

// The periodic part of the update, run from OnUpdateHint's timed branch. It covers state that can
// change without a document hint, such as the MIDI lamp.
void CTrackStrip::RefreshControls()
{
    m_volume.UpdateRecentChange();
    m_pan.UpdateRecentChange();
    m_width.UpdateRecentChange();
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return;
    OnControlLayout(&m_routingOverride);
    OnControlLayout(&m_inputMonitoring);
    CMidiMeter* pMidiMeter = pTrack->GetMidiMeter();
    const double dLamp = pMidiMeter != nullptr && pMidiMeter->IsActive() && !pTrack->IsFrozen() ? 1.0 : 0.0;
    // The lamp is written only when it changes, so a steady lamp causes no work on each round.
    if (m_midiActivity.GetValue() != dLamp)
        m_midiActivity.SetValue(dLamp, FALSE);
}

// The hint is a set of bits, and one call may run several branches. The order within a branch
// matters: bind the handles, read the values, then lay out and repaint.
int CTrackStrip::OnUpdateHint(int nHint)
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return 0;
    if (nHint & 0x18)
    {
        UpdateLayerState();
        OnControlLayout(&m_routingOverride);
        OnControlLayout(&m_inputMonitoring);
        BindParamHandles();
        RecalcAndRead();
        // Detaching first forces a new fetch. Otherwise AttachMeterSource would see the same
        // output number and keep the source it had.
        DetachMeterSource();
        AttachMeterSource();
        LayoutControls();
        if (m_hWnd != nullptr)
            Invalidate(TRUE);
    }
    if (nHint & 0x800)
    {
        m_meter.Poll();
        const DWORD dwNow = ::GetTickCount();
        // The meter is polled on each such hint, the rest at most about ten times a second. The
        // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x64 it is
        // 116.
        if (dwNow - m_dwLastCheck > 100)
        {
            m_dwLastCheck = dwNow;
            if (CTrack* pOwner = GetParamOwner(); pOwner != nullptr && pOwner->ClearChangeFlags(1) == S_OK)
                RecalcAndRead();
            RefreshControls();
        }
    }
    if (nHint & 0x6000)
    {
        // Attached again because the instrument in slot 0 may be another one now, and the source
        // label takes its text from the manager.
        AttachPresetMgr();
        if (pTrack->GetOutputCount() > 0)
        {
            UpdateOutputChooserBitmap();
            AttachMeterSource();
            BindParamHandles();
            RecalcAndRead();
            LayoutControls();
            if (m_hWnd != nullptr)
                Invalidate(TRUE);
        }
        UpdateInputButtons();
    }
    if (nHint & 0x20)
    {
        // The related look covers the whole family of the active track, while the focus state goes
        // only to the active strip itself.
        SetActiveLook(IsRelatedToActive());
        UpdateFocusState(IsActiveContainer());
    }
    if (nHint & 0x80)
        OnControlLayout(&m_lane);
    return 0;
}

// ---- Painting ----

void CTrackStrip::PaintBackground(CDC* pDC)
{
    const CRect d = GetDeflatedClient();
    if (d.IsRectEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(IsActiveContainer() ? 147 : 146));
    (m_bRelatedLook ? m_backTilerRelated : m_backTiler).Tile(pDC, d);
    COneBorderSkin& frame = m_bRelatedLook ? m_frameSkinRelated : m_frameSkin;
    // A master and its layers form one frame.
    BOOL bNextIsLayer = FALSE;
    if (m_pView != nullptr)
    {
        const auto& strips = m_pView->GetStrips();
        const size_t nNext = static_cast<size_t>(m_nStripIndex + 1);
        // The last strip, and a strip without an index, count as not followed by a layer and so
        // close the frame at the bottom.
        if (m_nStripIndex >= 0 && nNext < strips.size())
            if (auto* pNext = dynamic_cast<CTrackStrip*>(strips[nNext]))
                bNextIsLayer = pNext->IsLayer();
    }
    CRect rc = d;
    if (m_bLayer)
    {
        // One pixel is added above and below, so that a layer's side edges meet those of its
        // neighbours. A master followed by a layer grows only at the bottom.
        rc.InflateRect(0, 1);
        frame.DrawEdges(pDC, rc, bNextIsLayer ? 0x18 : 0x19C);
    }
    else if (bNextIsLayer)
    {
        rc.bottom += 1;
        frame.DrawEdges(pDC, rc, 0x7A);
    }
    else
        frame.DrawEdges(pDC, rc, 0x1FE);
    if (!m_bLayer && d.left < m_rcMeter.left)
        m_meterSkin.Draw(pDC, m_rcMeter);
}

void CTrackStrip::PaintHighlight(CDC* pDC)
{
    if (!m_bHighlight)
        return;
    CRect client;
    GetClientRect(&client);
    const COLORREF cr = GetSkinColor(142);
    pDC->FillSolidRect(client.left, client.top, client.Width(), 1, cr);
    pDC->FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, cr);
}

void CTrackStrip::OnPaint()
{
    // Made before the track is looked up: its constructor validates the update region, and without
    // that Windows would keep sending WM_PAINT to a strip that has no track.
    CPaintDC dc(this);
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return;
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    {
        // The inner block ends before memDC goes out of scope, so the device context's state is
        // restored while the memory context still exists.
        CAutoDCRestorer restore(&memDC, 255);
        memDC.SetBkMode(TRANSPARENT);
        UpdateInputButtons();
        IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr;
        m_automation.SetValue(pFrame != nullptr && pFrame->AreTrackLanesZoomed() ? 1.0 : 0.0, FALSE);
        PaintBackground(&memDC);
        PaintHighlight(&memDC);
        const BOOL bActive = IsActiveContainer();
        if (bActive)
            PaintSelectionMarker(&memDC);
        Paint(&memDC);
        // Width shares Pan's rectangle, so drawing it again after Paint puts it on top whatever
        // the order of the controls.
        if (m_width.IsVisible())
            m_width.Draw(&memDC);
        CFont* pOldFont = memDC.SelectObject(&g_fontSmall);
        memDC.SetTextColor(GetSkinColor(bActive && !m_bLayer ? 25 : 26));
        CString name = pTrack->GetName();
        if (IsRewirePanelMode())
        {
            CString shown;
            // The channel is stored from zero and shown from one, so channel 0 appears as [1]
            // after the name.
            shown.Format(u"%s [%d]", static_cast<LPCWSTR>(name), m_nFirstOutputChannel + 1);
            name = shown;
        }
        CRect rcName = m_rcName;
        memDC.DrawText(name, &rcName, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The number is left out when the strip is so narrow that Mute would cover it. A layer's
        // number has two parts, such as 3.2 for the second layer of track 3.
        if (m_rcNumber.right < m_mute.GetRect().left)
        {
            CString number;
            if (m_bLayer)
                number.Format(u"%d.%d", m_nDisplayNumber, m_nLayerNumber);
            else
                number.Format(u"%d", m_nDisplayNumber);
            CRect rcNumber = m_rcNumber;
            memDC.DrawText(number, &rcNumber, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        const CString source = GetSourceLabel();
        if (!source.IsEmpty() && !m_rcSource.IsRectEmpty())
        {
            memDC.SetTextColor(GetSkinColor(bActive && !m_bLayer ? 27 : 28));
            CRect rcSource = m_rcSource;
            memDC.DrawText(source, &rcSource, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        memDC.SelectObject(pOldFont);
        CRect client;
        GetClientRect(&client);
        // The hatch goes over everything painted before it, text and controls included. Bypass
        // takes precedence, so a track that is both bypassed and frozen shows only the bypass
        // hatch.
        if (pTrack->IsBypassed())
        {
            CHatchOverlay hatch;
            if (hatch.Create(memDC.GetSafeHdc(), 32, 32, 0, 0, 2, 128, ::GetSysColor(COLOR_3DDKSHADOW)))
                hatch.Fill(memDC.GetSafeHdc(), &client);
        }
        else if (pTrack->IsFrozen() && !pTrack->IsUnfreezePending())
        {
            CHatchOverlay hatch;
            if (hatch.Create(memDC.GetSafeHdc(), 32, 32, 0, 0, 2, 64, GetSkinColor(153)))
                hatch.Fill(memDC.GetSafeHdc(), &client);
        }
    }
}

// ---- Mouse ----

void CTrackStrip::Activate()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr || IsActiveContainer())
        return;
    if (SUCCEEDED(pModel->SetActiveContainer(m_nTrackId, FALSE, nullptr)) && m_pDocument != nullptr)
        m_pDocument->UpdateAllViews(nullptr, 0x20, nullptr);
}

// Shared by both mouse buttons. A press on the name, the source, the lamp or an empty area
// activates the track, while one on another control leaves the active track alone. TRUE means the
// source area opened its menu and the caller must not go on to start a drag.
BOOL CTrackStrip::HandleSourcePress(CPoint point, BOOL bOnControl)
{
    const BOOL bOnLamp = bOnControl && GetFocusControl() == &m_midiActivity;
    if (m_rcName.PtInRect(point) || m_rcSource.PtInRect(point) || bOnLamp || !bOnControl)
        Activate();
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || !m_rcSource.PtInRect(point) || pTrack->IsLayer())
        return FALSE;
    // The base class may have captured the mouse for the press; the capture is given up so that
    // the menu can receive the mouse.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    if (IsAudioTrack(pTrack))
        ShowAudioInputMenu();
    else
        ShowPresetMenu();
    return TRUE;
}

void CTrackStrip::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pView != nullptr)
        m_pView->TakeEditFocus();
    CBaseStripView::SetClipboardTarget(GetModel(), CClipboard::KIND_TRACK_STRIP);
    // The base handler has to run first, because the code below asks which control it gave the
    // focus to.
    CNWHostStrip::OnLButtonDown(nFlags, point);
    CNWControl* pFocus = GetFocusControl();
    // The focus control may be left over from an earlier press, hence the hit test. The source tip
    // is a control only for its tooltip's sake, so a press on it counts as one on the empty strip.
    const BOOL bOnControl = pFocus != nullptr && pFocus != &m_sourceTip && pFocus->HitTest(point);
    if (HandleSourcePress(point, bOnControl))
        return;
    // Only a press beside the controls may move the strip, otherwise pulling a fader would drag
    // the track. A strip with index -1 has no place in the list and cannot be dragged.
    if (!bOnControl && m_nStripIndex != -1 && m_pView != nullptr)
        m_pView->BeginStripDrag(m_nStripIndex);
    if (m_pView != nullptr)
        m_pView->ShowFocusInStrip(this);
}

void CTrackStrip::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnRButtonDown(nFlags, point);
    // The control is looked up by position, because CWnd's handler, called here in place of the
    // strip base's, does not set the site's focus control.
    CNWControl* pControl = CNWControlSite::ControlFromPoint(point);
    HandleSourcePress(point, pControl != nullptr && pControl != &m_sourceTip);
}

BOOL CTrackStrip::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr)
        return FALSE;
    if (m_rcName.PtInRect(point))
    {
        EditTrackName();
        return TRUE;
    }
    if (m_outputChooser.IsVisible() && m_outputChooser.HitTest(point))
    {
        // Toggles the bypass of the selected output only. With a single output or a frozen track
        // nothing changes, but the double-click still counts as handled and does not fall through
        // to ShowInstrument.
        if (pTrack->GetOutputCount() >= 2 && !pTrack->IsFrozen())
        {
            const int nOutput = static_cast<int>(pTrack->GetSelectedOutput());
            pTrack->BypassInstrument(nOutput, !pTrack->IsInstrumentBypassed(nOutput));
            if (m_pDocument != nullptr)
                m_pDocument->UpdateAllViews(nullptr, 0x4000, nullptr);
        }
        return TRUE;
    }
    // The number area opens the instrument without asking the base class; elsewhere this happens
    // only when the base class did not handle the double-click.
    if (m_rcNumber.PtInRect(point) || !CNWHostStrip::OnLButtonDblClk(nFlags, point))
        ShowInstrument();
    return TRUE;
}

// ---- Tips ----

BOOL CTrackStrip::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr || pNMHDR == nullptr)
        return FALSE;
    auto onOff = [](BOOL bOn) { return CString(LoadResString(bOn ? kIdsOn : kIdsOff)); };
    CString text;
    CTrack* pTrack = GetTrack();
    if (pControl == &m_inputMonitoring)
        text = FormatRes(kIdsInputMonitoring, onOff(pTrack != nullptr && pTrack->IsInputMonitoring()));
    else if (pControl == &m_routingOverride)
        text = LoadResString(kIdsRoutingOverride);
    else if (pControl == &m_showInstrument)
        text = LoadResString(kIdsShowInstrument);
    else if (pControl == &m_automation)
        text = LoadResString(kIdsAutomation);
    else if (pControl == &m_mute)
        text = LoadResString(kIdsMute);
    else if (pControl == &m_solo)
        text = FormatRes(kIdsSolo, onOff(m_solo.GetValue() != 0.0));
    else if (pControl == &m_arm)
        text = FormatRes(kIdsArm, onOff(m_arm.GetValue() != 0.0));
    else if (pControl == &m_pan)
    {
        m_pan.GetDisplayText(&text);
        text += u"\n";
        text += LoadResString(kIdsPanWidthHint);
    }
    else if (pControl == &m_outputChooser)
        text = LoadResString(kIdsOutputChooserTip);
    else if (pControl == &m_midiActivity)
        text = LoadResString(kIdsMidiActivity);
    else if (pControl == &m_lane)
    {
        CString shown;
        m_lane.GetDisplayText(&shown);
        // An unnamed lane falls back to a general text, so the tip is not empty before
        // UpdateLaneDropDown has found a target.
        text = shown.IsEmpty() ? CString(LoadResString(kIdsTrackBusAutomation)) : shown;
    }
    else if (pControl == &m_sourceTip)
        text = LoadResString(IsAudioTrack(pTrack) ? kIdsAudioInputTip : kIdsPresetTip);
    else if (pControl == &m_meter)
        text = LoadResString(kIdsMeterTip);
    else
        pControl->GetDisplayText(&text);
    // The text stays with the strip until the next tip: longer texts than the tip's own buffer
    // (the output chooser's) are shown whole.
    m_strTipText = text;
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // The structure's own buffer holds 80 characters, so 79 are copied and the last place is kept
    // for the terminating zero. A text of 200 characters is cut there but remains whole through
    // lpszText.
    const int nCount = std::min(text.GetLength(), 79);
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    pInfo->szText[nCount] = 0;
    pInfo->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_strTipText));
    return TRUE;
}
