#pragma once

// CRCQuickModDlg: the "MIDI Remote Control" dialog. It lists the bindings the document's quick
// assignment gathered and edits their working copies: a radio button picks the control source
// (pitch wheel, a controller, velocity, aftertouch, a note, an RPN or NRPN) with its number,
// channel and port; Learn joins the MIDI input as a sink and takes the next incoming message
// into the selected copy; Delete moves the selected entry to the deleted list. OK leaves the
// edited copies in the entry list and the deleted entries in GetDeleted; Cancel puts every
// deleted entry back.
// Ownership: made on the stack of the quick assignment; works on the caller's entry list in
// place. Threads: [ui]; the learner's callbacks [midi] only set a flag that a 200 ms timer reads.

#include "AfxCtrls.h"
#include "CMvGenDialog.h"
#include "CPropInt.h"
#include "CPropPitch.h"
#include "CRCContainer.h"
#include "CRCLearner.h"
#include "CVarDropDownComboBox.h"
#include "IRCQuickModDialog.h"
#include "RCQuickModControls.h"

#include <atomic>
#include <vector>

class CMidiSource;

class CRCQuickModDlg : public CMvGenDialog, public CRCLearner
{
    DECLARE_DYNAMIC(CRCQuickModDlg)
public:
    enum : UINT
    {
        IDD = 153,
        IDC_PORT = 1041,
        IDC_CHANNEL = 1042,
        IDC_NOTE_ON_KEY = 1043,
        IDC_NOTE_ON_OFF_KEY = 1045,
        IDC_NRPN = 1046,
        IDC_RPN = 1047,
        IDC_DELETE = 1049,
        IDC_LEARN = 1050,
        IDC_CONTROLLER = 1063,
        IDC_BINDINGS = 1152,
        ID_DELETE_BINDING = 32893,
        IDR_ACCEL = 530,
        kTimerId = 1,
        kTimerMs = 200,
    };
    // The radio buttons' ids by radio index.
    static const UINT kRadioIds[CRCQuickModControls::kRadioCount];

    CRCQuickModDlg(std::vector<CRCBinding>* pEntries, int nSelected, CWnd* pParent = nullptr);
    ~CRCQuickModDlg() override;

    std::vector<CRCBinding>& GetDeleted() { return m_deleted; }
    int GetSelected() const { return m_nSelected; }
    int GetRadio() const { return m_nRadio; }
    BOOL IsLearning() const { return m_bLearning; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

    // The shell's runner of the dialog for the document (installed at start-up).
    static IRCQuickModDialog* GetRunner();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // CRCLearner: [midi] only marks that something was learned.
    void OnLearned() override;

    afx_msg void OnSelectBinding();
    afx_msg void OnRadio(UINT nId);
    afx_msg void OnDelete();
    afx_msg void OnLearn();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // Fills the controls from the selected entry (its target, or its copy when it has none).
    void ShowEntry();
    // Writes the controls into the selected entry's copy. FALSE when a field does not parse.
    BOOL WriteEntry();
    // Shows a binding's controls; the radio and the enabling follow.
    void ShowControls(const CRCQuickModControls& controls);
    void UpdateEnabling();
    void RefillList();
    void StopLearning();
    CRCBinding* Selected();

    std::vector<CRCBinding>* m_pEntries;
    int m_nSelected;
    std::vector<CRCBinding> m_deleted;
    CListBox m_lstBindings;
    CVarDropDownComboBox m_cbPort;
    CVarDropDownComboBox m_cbChannel;
    CVarDropDownComboBox m_cbController;
    CPropPitch m_noteOn{60};
    CPropPitch m_noteOnOff{60};
    CPropInt m_rpn{0, 0, 16383};
    CPropInt m_nrpn{0, 0, 16383};
    CRCTarget* m_pTarget = nullptr;
    CRCTarget* m_pCopy = nullptr;
    int m_nRadio = CRCQuickModControls::kPitchWheel;
    BOOL m_bLearning = FALSE;
    std::atomic<bool> m_bLearned{false};
    CMidiSource* m_pSource = nullptr;
    HACCEL m_hAccel = nullptr;
};
