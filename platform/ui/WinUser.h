#pragma once

// Everything of the window layer in one include: messages, windows, queues and timers, input,
// painting, rectangles, system metrics and the headless surfaces. GDI comes with it.

#include "WinMessages.h"
#include "WindowApi.h"
#include "MessageApi.h"
#include "InputApi.h"
#include "PaintApi.h"
#include "RectApi.h"
#include "SysMetrics.h"
#include "Headless.h"
#include "Presenter.h"
#include "ClipboardApi.h"
#include "MenuApi.h"
#include "ScrollApi.h"
#include "ControlsApi.h"
#include "DialogApi.h"
#include "BeepApi.h"
#include "CommCtrl.h"
#include "CommDlg.h"
#include "WinGdi.h"
