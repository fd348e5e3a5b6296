#pragma once

// CMetronomeDlg: the metronome's properties: for the first beat of a measure and for the other
// beats, a wave file (chosen among the ".wav" files of the metronome wave folder) or a pure
// tone with its pitch, and the velocity; the tones' duration, the count-in length and the
// metronome's volume. Its modes are 0 for the wave file and 1 for the tone (the metronome's
// use-wave switches are the other way round: Run converts both ways, so that OK without a
// change changes nothing).
// Ownership: on its caller's stack. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropDBFine.h"
#include "CPropInt.h"
#include "CPropPitch.h"

class CMetronome;
class CMidiDoc;

class CMetronomeDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 490,
        IDC_FIRST_WAVE_RADIO = 1137,
        IDC_FIRST_TONE_RADIO = 1138,
        IDC_OTHER_WAVE_RADIO = 1140,
        IDC_OTHER_TONE_RADIO = 1141,
        IDC_FIRST_WAVE_LIST = 1142,
        IDC_OTHER_WAVE_LIST = 1143,
        IDC_FIRST_PITCH = 1144,
        IDC_FIRST_VELOCITY = 1145,
        IDC_OTHER_PITCH = 1146,
        IDC_OTHER_VELOCITY = 1147,
        IDC_TONE_DURATION = 1148,
        IDC_COUNT_IN = 1149,
        IDC_VOLUME = 1150,
        IDC_FIRST_PITCH_LABEL = 1155,
        IDC_OTHER_PITCH_LABEL = 1157,
        IDC_TONE_DURATION_LABEL = 1159
    };
    enum Mode
    {
        kWaveFile = 0,
        kPureTone = 1
    };

    explicit CMetronomeDlg(CWnd* pParent = nullptr);

    // [ui] may block. The whole flow of Options > Metronome...: the dialog filled from the main
    // bus's metronome and the transport's count-in, run, and on OK the values handed back.
    // The dialog's result; IDCANCEL without a main bus or its metronome.
    static INT_PTR Run(CMidiDoc* pModel, CWnd* pParent);
    // [ui] The dialog's values from the metronome and the count-in, and back.
    void LoadFrom(const CMetronome& metronome, LONG lCountInBeats);
    void StoreTo(CMetronome& metronome) const;

    void DoDataExchange(CDataExchange* pDX) override;
    // The base initialisation, the wave lists, the modes applied as if clicked. 1.
    BOOL OnInitDialog() override;

    CPropInt m_firstVelocity{0, 0, 127};
    CPropPitch m_firstPitch{0};
    CPropInt m_otherVelocity{0, 0, 127};
    CPropPitch m_otherPitch{0};
    CPropInt m_toneDuration{0, 1, 959};
    CPropInt m_countIn{0, 0, 16};
    CPropDBFine m_volume{0.0, -144.0, 18.0};
    CString m_strFirstWave;
    CString m_strOtherWave;
    int m_nFirstMode = kPureTone;
    int m_nOtherMode = kPureTone;
    // The volume's text as the dialog opened: a volume shown the same is left as it was.
    CString m_strVolumeAtOpen;

protected:
    afx_msg void OnFirstWave();
    afx_msg void OnFirstTone();
    afx_msg void OnOtherWave();
    afx_msg void OnOtherTone();
    afx_msg void OnFirstListCloseUp();
    afx_msg void OnOtherListCloseUp();
    DECLARE_MESSAGE_MAP()

private:
    // [ui] The enabling of one beat's controls for its mode, the tone duration's state, and
    // with bFocus the focus to the next tab stop after the clicked button.
    void ApplyFirstMode(int nMode, BOOL bFocus);
    void ApplyOtherMode(int nMode, BOOL bFocus);
    void UpdateToneDuration();
    void EnableItem(int nId, BOOL bEnable);
    void FocusAfter(int nId);
    // [ui] The list's chosen file becomes the beat's wave path and its mode the wave file.
    void TakeListFile(int nListId, CString& strPath, int& nMode);
    // The metronome wave folder, and its files' names without extension.
    static CString WaveFolder();
    void FillWaveLists();
};
