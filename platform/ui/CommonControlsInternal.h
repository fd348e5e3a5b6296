#pragma once

// The window procedures of the common controls that have files of their own, for the class
// registration in CommonControls.cpp.

#include "UiInternal.h"

LRESULT CALLBACK UiTrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UiTabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UiTooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UiTreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UiListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
