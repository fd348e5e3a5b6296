#pragma once

// Installed by views/arrange (CTrackPatchView::InstallPatchView): InstallProgramServices.

// IPatchView: what the popup patch browser asks of its patch page, the track patch view, which
// lives in a library above this one: the page reads its files again, and the insert flag (a
// chosen patch makes a new track instead of replacing the active track's chain). The view's
// library installs the page's class; the browser frame makes the page from it, so a program
// without it shows no patch page.
// Ownership: the page is a window of the browser frame; the class record is static.
// Threads: [ui] only; no lock.

#include "AfxWin.h"

class IPatchView
{
public:
    // [ui] The recent patches and the device-chain folder read again, the lists refilled.
    virtual void RefreshPatchList() = 0;
    // [ui] While set, a chosen patch makes a new track at the end of the track list.
    virtual void SetInsertMode(BOOL bInsert) = 0;
    virtual BOOL GetInsertMode() const = 0;

protected:
    ~IPatchView() = default;
};

// [ui] Installs the class the browser frame makes its patch page from (a CView that is an
// IPatchView); null removes it.
void SetPatchViewClass(CRuntimeClass* pClass);
// [ui] The installed class, or null.
CRuntimeClass* GetPatchViewClass();
