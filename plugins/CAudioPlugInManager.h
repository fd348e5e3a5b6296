#pragma once

// CAudioPlugInManager: the DirectX audio effects: the filters the filter mapper finds with an
// audio input and an audio output pin, then the DirectX Media Objects of the audio-effect
// category, less the skip table, the exclusion list and the filters registered as soft synths.
// Ownership, threads: as CPlugInManager.

#include "CPlugInManager.h"

class CAudioPlugInManager : public CPlugInManager
{
public:
    // At most this many filters and DMOs together.
    static constexpr ULONG kMaxEntries = 1024;

    BOOL Enumerate() override;
    UINT GetMenuTitleId() override;
    BOOL BuildInsertMenu(HMENU hMenu, UINT uFirstId) override;

    // The menu's category label.
    static LPCWSTR GetCategoryLabel();
};
