#pragma once

// CLegacyPatternEditorBar: the place of an older release's pattern editor bar in the main
// window's layout chunk. Version 0 holds a word written as zero, then the settings of the
// pattern editor splitter it is bound to (none bound: only the word; reading then steps over
// whatever such settings a file holds, as it does over settings the splitter refuses); version 1 four words, version 2 two words, written as
// zero. Everything but the splitter's settings is dropped on reading; other versions hold
// nothing.
// Ownership: a member of the main frame's layout part; the splitter is borrowed.
// Threads: the saving or loading thread.

#include "CJovPersistObject.h"
#include "CPersistSettings.h"
#include "PersistClassIds.h"

class CLegacyPatternEditorBar : public CJovPersistObject
{
public:
    CLegacyPatternEditorBar() : CJovPersistObject(2, PersistClassId::LegacyPatternEditorBar, nullptr, 0) {}

    // The pattern editor splitter whose settings version 0 carries; null for none.
    void Bind(CPersistSettings* pSplitter) { m_pSplitter = pSplitter; }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return FALSE; }

private:
    CPersistSettings* m_pSplitter = nullptr;
};
