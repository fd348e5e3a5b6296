// CMidiPortWarnDlg: the MIDI devices dialog with the sync output and the start-up switch.

#include "CMidiPortWarnDlg.h"

#include "CAppConfig.h"
#include "CDataExchange.h"
#include "CMidiDoc.h"
#include "CMidiSyncGen.h"
#include "CTransport.h"
#include "MidiApi.h"
#include "MidiHooks.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CMidiPortWarnDlg, CMidiPortsDlg)

CMidiPortWarnDlg::CMidiPortWarnDlg(CWnd* pParent) : CMidiPortsDlg(IDD_MIDI_DEVICES, pParent)
{
    CAppConfig* pConfig = GetAppConfig();
    // The switches are brought to 0 or 1, the unchecked and checked states that DDX_Check
    // exchanges.
    m_bShowAtStartup = pConfig->GetMidiNoDeviceWarn() ? 1 : 0;
    m_lSyncOutput = pConfig->GetMidiSyncOutputPort();
    m_bSendSpp = pConfig->GetSendMidiSPP() ? 1 : 0;
    m_bStartNeverContinue = pConfig->GetSendMidiStartNeverContinue() ? 1 : 0;
}

CMidiPortWarnDlg::~CMidiPortWarnDlg() = default;

BOOL CMidiPortWarnDlg::OnInitDialog()
{
    // The output devices go in before the base initialisation exchanges the choice.
    if (m_cmbSyncOutput.SubclassDlgItem(IDC_SYNC_OUTPUT, this))
    {
        const int nNone = m_cmbSyncOutput.AddString(u"- None -");
        m_cmbSyncOutput.SetItemData(nNone, static_cast<DWORD_PTR>(kNoOutput));
        const UINT uCount = midiOutGetNumDevs();
        for (UINT uId = 0; uId < uCount; ++uId)
        {
            MIDIOUTCAPS caps = {};
            // Only hardware MIDI ports are offered; software synthesizers and devices whose
            // capabilities cannot be read are left out. Row numbers therefore differ from device
            // ids, and each row carries its id as item data: with a synthesizer as device 1, the
            // ports listed are devices 0 and 2.
            if (midiOutGetDevCaps(uId, &caps, sizeof(caps)) != MMSYSERR_NOERROR || caps.wTechnology != MOD_MIDIPORT)
                continue;
            const int nItem = m_cmbSyncOutput.AddString(caps.szPname);
            if (nItem >= 0)
                m_cmbSyncOutput.SetItemData(nItem, uId);
        }
    }
    return CMidiPortsDlg::OnInitDialog();
}

void CMidiPortWarnDlg::DoDataExchange(CDataExchange* pDX)
{
    CMidiPortsDlg::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SHOW_AT_STARTUP, m_bShowAtStartup);
    DDX_Check(pDX, IDC_SEND_SPP, m_bSendSpp);
    DDX_Check(pDX, IDC_START_NEVER_CONTINUE, m_bStartNeverContinue);
    // Without the combo box the configured output stays in m_lSyncOutput, and OK stores it
    // unchanged.
    if (!m_cmbSyncOutput.GetSafeHwnd())
        return;
    if (pDX->m_bSaveAndValidate)
    {
        const int nSel = m_cmbSyncOutput.GetCurSel();
        if (nSel >= 0)
            m_lSyncOutput = static_cast<LONG>(m_cmbSyncOutput.GetItemData(nSel));
        return;
    }
    // Stays 0 when no entry carries the configured device, for example one that has been
    // unplugged. The first entry is then shown, and the next save takes its value.
    int nSelect = 0;
    for (int i = 0; i < m_cmbSyncOutput.GetCount(); ++i)
        if (static_cast<LONG>(m_cmbSyncOutput.GetItemData(i)) == m_lSyncOutput)
            nSelect = i;
    m_cmbSyncOutput.SetCurSel(nSelect);
}

// Replaces the base class's OnOK, so it calls ApplyPorts and EndDialog itself. The ports come
// first because they are the step that can fail.
void CMidiPortWarnDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // A port that failed keeps the dialog open and nothing is stored.
    if (!ApplyPorts())
        return;
    CAppConfig* pConfig = GetAppConfig();
    pConfig->SetMidiSyncOutputPort(m_lSyncOutput);
    pConfig->SetSendMidiSPP(m_bSendSpp);
    pConfig->SetSendMidiStartNeverContinue(m_bStartNeverContinue);
    CTransport* pTransport = GetTransport();
    if (CMidiSyncGen* pGen = pTransport->GetMidiSyncGen())
    {
        // Lives until the end of this block, so the three settings and a possible Start all fall
        // within one suspension.
        CMidiSyncGen::SuspendScope suspend(pGen);
        pGen->SetOutputPort(m_lSyncOutput);
        pGen->SetSendSongPosition(m_bSendSpp);
        pGen->SetStartNeverContinue(m_bStartNeverContinue);
        CMidiDoc* pDocument = pTransport->GetAttachedDocument();
        // Starts the generator only with an output chosen, an attached document that has sync
        // output enabled, and no run already in progress.
        if (m_lSyncOutput != kNoOutput && pDocument && pDocument->IsMidiSyncOutEnabled() && !pGen->IsRunning())
            pGen->Start();
    }
    pConfig->SetMidiNoDeviceWarn(m_bShowAtStartup);
    EndDialog(IDOK);
}

INT_PTR ShowMidiDevicesDialog()
{
    CMidiPortWarnDlg dlg(AfxGetMainWnd());
    return dlg.DoModal();
}

namespace
{
    // Fits the hook's signature by dropping the dialog's result.
    void ShowPortWarning()
    {
        ShowMidiDevicesDialog();
    }
}

void InstallMidiPortWarningHook()
{
    MidiHooks::SetPortWarningHook(&ShowPortWarning);
}
