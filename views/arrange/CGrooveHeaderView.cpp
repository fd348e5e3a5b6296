#include "CGrooveHeaderView.h"

#include "CGroovePane.h"
#include "IViewHost.h"

IMPLEMENT_DYNCREATE(CGrooveHeaderView, CEmptyView)

BEGIN_MESSAGE_MAP(CGrooveHeaderView, CEmptyView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

int CGrooveHeaderView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CEmptyView::OnCreate(lpCreateStruct) == -1)
        return -1;
    GetGroovePane()->SetViewHost(GetViewHost());
    return 0;
}

void CGrooveHeaderView::OnDestroy()
{
    // The model (when it still exists: it goes at exit) stops snapping against the main window
    // before that goes.
    if (CGroovePane* pPane = FindGroovePane())
        pPane->SetViewHost(nullptr);
    CEmptyView::OnDestroy();
}
