#pragma once

// CLegacyPatternBinBar: the place of an older release's pattern bin bar in the main window's
// layout chunk. Versions 0 and 1 hold one word written as zero; version 2 the bar's docked and
// floating sizes as that release wrote them (a fifth of the screen's width, the screen's
// height, each limited to the virtual screen). Everything is dropped on reading; other
// versions hold nothing.
// Ownership: a member of the main frame's layout part. Threads: the saving or loading thread.

#include "CJovPersistObject.h"
#include "PersistClassIds.h"

class CLegacyPatternBinBar : public CJovPersistObject
{
public:
    CLegacyPatternBinBar() : CJovPersistObject(2, PersistClassId::LegacyPatternBinBar, nullptr, 0) {}

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return FALSE; }
};
