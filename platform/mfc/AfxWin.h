#pragma once

// The MFC window classes in one include: the application, windows and message maps with
// command routing, frames, views, documents and their templates, dialog data exchange,
// device contexts and GDI objects, menus, and the value types CRect, CPoint and CSize.
// The window-free classes (CString, CObject, collections, CFile, ...) come with "Afx.h".

#include "Afx.h"
#include "Win32.h"
#include "WinReg.h"
#include "WinUser.h"

#include "AfxMsgMap.h"
#include "AfxPriv.h"
#include "AfxRes.h"
#include "CRect.h"
#include "CGdiObject.h"
#include "CDC.h"
#include "CWaitCursor.h"
#include "CCmdTarget.h"
#include "CCmdUI.h"
#include "CMenu.h"
#include "CWnd.h"
#include "CScrollBar.h"
#include "AfxCtrls.h"
#include "CWinThread.h"
#include "CWinApp.h"
#include "CCommandLineInfo.h"
#include "CRecentFileList.h"
#include "CCreateContext.h"
#include "CDocument.h"
#include "CView.h"
#include "CFrameWnd.h"
#include "CDocTemplate.h"
#include "CDataExchange.h"
#include "CDialog.h"
#include "CPropertyPage.h"
#include "CPropertySheet.h"
#include "AfxMessageBox.h"
#include "AfxDisp.h"
#include "AfxModuleState.h"
#include "CImageList.h"
#include "AfxOle.h"
