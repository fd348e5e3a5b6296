#pragma once

// CTimeSignatureDlg: inserts or changes one meter change of the project's meter/key map. It
// edits the caller's copy of a meter change (beats per measure and beat value; in mode 2 the
// measure too) and on OK puts it into the map: mode 0 inserts it at the chosen measure in a
// command of the map's own; modes 1 (the first change of the map, which stays at measure 1)
// and 2 (another change) replace the change in one undoable command "Change Time Signature",
// and only when something differs. A measure whose start would lie past the tick range is
// refused and nothing changes.
// Ownership: on its caller's stack; the model and the meter copy are borrowed.
// Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropInt.h"

class CMeterKey;
class CMeterKeySigMap;
class CMidiDoc;

class CTimeSignatureDlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 242,
        IDC_MEASURE = 1077,
        IDC_BEATS = 1078,
        IDC_BEAT_VALUE = 1080
    };
    enum Mode
    {
        kInsert = 0,
        kChangeFirst = 1,
        kChangeOther = 2
    };
    static constexpr int kMaxMeasure = 96000;
    static constexpr int kMaxBeats = 99;
    // The update hint of the change command.
    static constexpr int kHintMeters = 0x1000;

    // nMeasure is the At Measure field's first value.
    CTimeSignatureDlg(CMidiDoc* pModel, CMeterKey* pMeter, int nMode, int nMeasure, CWnd* pParent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;
    // The base initialisation, the beat values, the caption; the measure fixed in mode 1. 1.
    BOOL OnInitDialog() override;
    // [ui] may block. The base OK (which checks and takes the fields and ends the dialog),
    // then the edit of the map.
    void OnOK() override;

    // [any] never blocks. The tick at which the measure starts in the map, counted wide; FALSE
    // when it lies past the 32-bit tick range (or before measure 1).
    static BOOL TickOfMeasure(const CMeterKeySigMap& map, int nMeasure, int* pnTick);

    CPropInt m_measure;
    CPropInt m_beats;
    int m_nMode;
    BOOL m_bChanged = FALSE;
    BOOL m_bExchanged = FALSE;
    CMidiDoc* m_pModel;    // borrowed
    CMeterKey* m_pMeter;   // borrowed: the caller's copy, edited in place
};
