#include "CGroovePane.h"

#include "CClipboard.h"
#include "CGroovePaneRecorder.h"
#include "CTransport.h"
#include "EngineServices.h"

namespace
{
    CGroovePane* g_pGroovePane = nullptr;
}

int CGroovePane::GetCurrentGroove()
{
    return m_nCurrentGroove;
}

void CGroovePane::SetCurrentGroove(int nGroove)
{
    // Stand-in: no header or cell grid repaints the old and new groove (waits for the groove matrix).
    m_nCurrentGroove = nGroove;
}

int CGroovePane::GetGrooveCount(BOOL bWithDefault)
{
    if (m_names.empty() && bWithDefault)
        return kDefaultGrooveCount;
    return static_cast<int>(m_names.size());
}

void CGroovePane::AppendGrooveName(const CString& name)
{
    // Stand-in: a plain list, not the undoable persistent names list (waits for the groove matrix).
    m_names.push_back(name);
}

CGroovePaneGroovesParams* CGroovePane::GetGrooveParams()
{
    // Stand-in: no groove parameter set exists, so none is offered (waits for the groove matrix).
    return nullptr;
}

CGroovePaneInstancesParams* CGroovePane::GetCellParams()
{
    // Stand-in: no cell parameter set exists, so none is offered (waits for the groove matrix).
    return nullptr;
}

CGroovePane::~CGroovePane()
{
    DeleteRecorder();
}

void CGroovePane::SetRecordArm(BOOL bArm)
{
    CGroovePaneRecorder* pRecorder = GetRecorder();
    if (m_bRecordArm)
    {
        if (!bArm && pRecorder->IsRecording())
            pRecorder->StopAtCurrentTime();
    }
    else if (bArm)
    {
        IMidiRecorder* pMidiRecorder = GetTransport()->GetMidiRecorder();
        if (pMidiRecorder && pMidiRecorder->IsRecording())
            pRecorder->BeginRecording();
    }
    m_bRecordArm = bArm;
}

CGroovePaneRecorder* CGroovePane::GetRecorder()
{
    if (!m_pRecorder)
        m_pRecorder = new CGroovePaneRecorder;
    return m_pRecorder;
}

void CGroovePane::DeleteRecorder()
{
    delete m_pRecorder;
    m_pRecorder = nullptr;
}

CGroovePane* GetGroovePane()
{
    if (!g_pGroovePane)
    {
        g_pGroovePane = new CGroovePane;
        CClipboard::SetGroovePane(g_pGroovePane);
    }
    return g_pGroovePane;
}

void ReleaseGroovePane()
{
    if (!g_pGroovePane)
        return;
    CClipboard::SetGroovePane(nullptr);
    delete g_pGroovePane;
    g_pGroovePane = nullptr;
}
