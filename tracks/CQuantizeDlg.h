#pragma once

#include "AfxWin.h"

class CQuantizer;

// Dialog template and controls of the quantize page.
#define IDD_QUANTIZE 322
#define IDC_QUANTIZE_RESOLUTION 1210
#define IDC_QUANTIZE_STRENGTH 1211
#define IDC_QUANTIZE_START_TIMES 1212
#define IDC_QUANTIZE_DURATIONS 1213
#define IDC_QUANTIZE_RANDOMIZE 1214
#define IDC_QUANTIZE_AUTOMATION 1215

// CQuantizeDlg: the property page (template 322 "Quantize") that edits the quantizer's settings
// in place: the resolution in a drop-down combo box of grid labels (or a number), strength,
// start times, note durations, randomize and whether non-note events take part. The sheet's OK
// button is enabled only while start times or note durations are ticked.
// Ownership: made by its user (or by the framework, DYNCREATE); the quantizer is borrowed.
// Threads: [ui].
class CQuantizeDlg : public CPropertyPage
{
    DECLARE_DYNCREATE(CQuantizeDlg)
public:
    CQuantizeDlg();
    explicit CQuantizeDlg(CQuantizer* pQuantizer);

    void SetQuantizer(CQuantizer* pQuantizer) { m_pQuantizer = pQuantizer; }
    CComboBox& GetResolutionCombo() { return m_comboResolution; }

    BOOL OnSetActive() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnFlagClicked();
    // Enables the sheet's OK button by the two flags.
    void UpdateOkButton();
    void FillResolutions();

    CQuantizer* m_pQuantizer = nullptr;   // borrowed
    CComboBox m_comboResolution;

    DECLARE_MESSAGE_MAP()
};
