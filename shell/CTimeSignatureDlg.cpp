/*
 * Edits a borrowed meter change and puts it into the model's meter/key map. The constructor loads
 * the bound fields, OnInitDialog fills the beat-value list, and the saving pass of DoDataExchange
 * writes the result into the borrowed change and records whether anything differed. OnOK lets the
 * base take the fields first, then acts on those flags, with TickOfMeasure turning a measure into
 * the tick where the change belongs.
 */
#include "CTimeSignatureDlg.h"

#include "CCommandHistory.h"
#include "CDataExchange.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "resource.h"

#include <climits>

namespace
{
    // The beat values offered, by beat-value index.
    constexpr int kBeatValues[] = {1, 2, 4, 8, 16, 32};
    constexpr int kBeatValueCount = 6;
}

CTimeSignatureDlg::CTimeSignatureDlg(CMidiDoc* pModel, CMeterKey* pMeter, int nMode, int nMeasure, CWnd* pParent)
    : CMvGenDialog(IDD, pParent),
      m_measure(nMeasure, 1, kMaxMeasure),
      m_beats(pMeter ? pMeter->m_nBeats : 4, 1, kMaxBeats),
      m_nMode(nMode),
      m_pModel(pModel),
      m_pMeter(pMeter)
{
    BindProperty(IDC_MEASURE, &m_measure);
    BindProperty(IDC_BEATS, &m_beats);
}

void CTimeSignatureDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    // When the fields are only being shown, or without a meter change, both flags keep their
    // values.
    if (!pDX->m_bSaveAndValidate || !m_pMeter)
        return;
    m_bExchanged = TRUE;
    const int nSelection = static_cast<int>(SendDlgItemMessage(IDC_BEAT_VALUE, CB_GETCURSEL, 0, 0));
    // Must come before the assignments below, which overwrite the old values compared here. The
    // measure is compared but not stored: OnOK still needs the old one to find the change in the
    // map.
    m_bChanged = !(m_measure.m_nValue == m_pMeter->m_nMeasure && m_beats.m_nValue == m_pMeter->m_nBeats &&
                   nSelection == m_pMeter->m_nBeatValue);
    // CB_GETCURSEL gives -1 when nothing is selected; the old beat value then stays.
    if (nSelection >= 0 && nSelection < kBeatValueCount)
        m_pMeter->m_nBeatValue = nSelection;
    m_pMeter->m_nBeats = m_beats.m_nValue;
}

BOOL CTimeSignatureDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    if (m_nMode == kChangeFirst)
        if (CWnd* pMeasure = GetDlgItem(IDC_MEASURE))
            pMeasure->EnableWindow(FALSE);
    // The list index serves as the beat-value index, so the items go in in table order: 4 has
    // index 2.
    for (int nValue : kBeatValues)
    {
        CString strItem;
        strItem.Format(u"%d", nValue);
        SendDlgItemMessage(IDC_BEAT_VALUE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strItem)));
    }
    if (m_pMeter)
        SendDlgItemMessage(IDC_BEAT_VALUE, CB_SETCURSEL, static_cast<WPARAM>(m_pMeter->m_nBeatValue), 0);
    CString strCaption;
    strCaption.LoadString(m_nMode == kInsert ? IDS_INSERT_TIME_SIGNATURE : IDS_CHANGE_TIME_SIGNATURE);
    SetWindowText(strCaption);
    return TRUE;
}

BOOL CTimeSignatureDlg::TickOfMeasure(const CMeterKeySigMap& map, int nMeasure, int* pnTick)
{
    *pnTick = 0;
    if (nMeasure < 1)
        return FALSE;
    // An empty map gives no measure length, so only measure 1 can be placed, at tick 0.
    if (map.empty())
        return nMeasure == 1;
    int nPos = map.IndexAtMeasure(nMeasure);
    if (nPos < 0)
        nPos = 0;
    const CMeterKey& change = map[static_cast<size_t>(nPos)];
    // Whole measures since the change in force, added to its start: for measure 8 after a change
    // at measure 5, tick 7680, with 768 ticks per measure, 3 * 768 + 7680 = 9984. Widened before
    // multiplying, as the product can pass 32 bits.
    const LONGLONG llTick = static_cast<LONGLONG>(nMeasure - change.m_nMeasure) * change.m_nTicksPerMeasure + change.m_nStart;
    if (llTick < 0 || llTick > INT_MAX)
        return FALSE;
    *pnTick = static_cast<int>(llTick);
    return TRUE;
}

void CTimeSignatureDlg::OnOK()
{
    CMvGenDialog::OnOK();
    if (!m_pModel || !m_pMeter)
        return;
    CMeterKeySigMap& map = m_pModel->GetMeterKeySigMap();
    // Looked up by the old measure, so before m_nMeasure is overwritten below.
    const int nIndex = map.IndexAtMeasure(m_pMeter->m_nMeasure);

    if ((m_nMode == kChangeFirst || m_nMode == kChangeOther) && m_bChanged)
    {
        if (nIndex < 0)
            return;
        // The new measure's start is counted in the map as it is once the replaced change is
        // gone: that is the map the new change goes into. The first change stays at tick 0.
        const int nMeasure = m_nMode == kChangeOther ? m_measure.m_nValue : m_pMeter->m_nMeasure;
        int nTick = 0;
        if (m_nMode == kChangeOther)
        {
            // Worked out on a copy, so a refused measure leaves the model as it was.
            CMeterKeySigMap without(map);
            if (FAILED(without.Remove(nIndex)) || !TickOfMeasure(without, nMeasure, &nTick))
                return;
        }
        CString strLabel;
        strLabel.LoadString(IDS_CHANGE_TIME_SIGNATURE);
        CMvCommand* pCommand = nullptr;
        if (FAILED(CMvCommand::Open(&pCommand, m_pModel, strLabel, kHintMeters)) || !pCommand)
            return;
        m_pMeter->m_nMeasure = nMeasure;
        // The first change is replaced by the insert at tick 0 alone: deleting it first would
        // pull the next change back to measure 1 and lose it.
        HRESULT hr = m_nMode == kChangeOther ? m_pModel->DeleteMeterKey(nIndex, FALSE, pCommand) : S_OK;
        if (SUCCEEDED(hr))
            hr = m_pModel->InsertMeterKey(nTick, m_pMeter, FALSE, pCommand);
        if (FAILED(hr))
            pCommand->CancelAndDelete();
        else
            pCommand->Submit(GetCommandHistory());
    }
    else if (m_nMode == kInsert && m_bExchanged)
    {
        int nTick = 0;
        if (m_measure.m_nValue >= 1 && m_measure.m_nValue <= kMaxMeasure && m_beats.m_nValue > 0 &&
            TickOfMeasure(map, m_measure.m_nValue, &nTick))
            m_pModel->InsertMeterKey(nTick, m_pMeter, TRUE, nullptr);
    }
}
