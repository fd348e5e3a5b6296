#pragma once

// The common controls the program uses so far: trackbars ("msctls_trackbar32"), tab controls
// ("SysTabControl32", TabCtrlApi.h), report list views ("SysListView32", ListViewApi.h), progress bars ("msctls_progress32"), tooltips
// ("tooltips_class32") and image lists (ImageListApi.h), with their message numbers.
// Trackbars and progress bars keep their state, paint themselves and (trackbars) report
// changes to the parent as WM_HSCROLL / WM_VSCROLL. A tooltip is a topmost popup: it follows
// the mouse messages of its tool windows (TTM_RELAYEVENT, or by itself for TTF_SUBCLASS tools),
// shows the tip of the tool the pointer rests on after the initial delay (500 ms; text from the
// tool, a string resource or TTN_GETDISPINFO to the tool's window), below the pointer within
// the monitor's work area, wrapped at TTM_SETMAXTIPWIDTH; it hides when the pointer leaves the
// tool, on a button press, after the pop delay (10 times the initial one) and on TTM_POP or
// TTM_ACTIVATE(FALSE). The mouse passes through a tip (WS_EX_TRANSPARENT) to the tools below.
// Without TTS_ALWAYSTIP tips show only while the tool's top-level window is active.
// Threads: [ui].

#include "WinTypes.h"
#include "WinMessages.h"
#include "TabCtrlApi.h"
#include "ImageListApi.h"
#include "TreeViewApi.h"
#include "ListViewApi.h"

#define TRACKBAR_CLASS u"msctls_trackbar32"
#define PROGRESS_CLASS u"msctls_progress32"
#define TOOLTIPS_CLASS u"tooltips_class32"

// Trackbars.
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Progress bars.
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)

struct PBRANGE
{
    int iLow;
    int iHigh;
};

// Tooltips.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_ADDTOOL (WM_USER + 50)
#define TTM_DELTOOL (WM_USER + 51)
#define TTM_NEWTOOLRECT (WM_USER + 52)
#define TTM_GETTOOLINFO (WM_USER + 53)
#define TTM_SETTOOLINFO (WM_USER + 54)
#define TTM_GETTEXT (WM_USER + 56)
#define TTM_UPDATETIPTEXT (WM_USER + 57)
#define TTM_GETCURRENTTOOL (WM_USER + 59)
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFO (TTN_FIRST - 10)
#define TTN_NEEDTEXT TTN_GETDISPINFO
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPWSTR>(static_cast<intptr_t>(-1)))

struct TOOLINFO
{
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
typedef TOOLINFO* LPTOOLINFO;

struct NMTTDISPINFO
{
    NMHDR hdr;
    LPWSTR lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef NMTTDISPINFO* LPNMTTDISPINFO;

// Registers the common control classes (also done with the predefined controls).
void InitCommonControls();
