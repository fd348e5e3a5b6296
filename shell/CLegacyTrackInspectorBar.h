#pragma once

// CLegacyTrackInspectorBar: the place of an older release's track inspector bar in the main
// window's layout chunk. Version 0 holds a word written as zero and the old inspector
// splitter's block; version 1 the bar's sizes as that release wrote them (a third of the
// screen each way, limited to the virtual screen); version 2 a third of the screen each way
// and three words written as zero. Everything is dropped on reading; other versions hold
// nothing.
// Ownership: a member of the main frame's layout part. Threads: the saving or loading thread.

#include "CJovPersistObject.h"
#include "CLegacyTrackInspectorSplitter.h"
#include "PersistClassIds.h"

class CLegacyTrackInspectorBar : public CJovPersistObject
{
public:
    CLegacyTrackInspectorBar() : CJovPersistObject(2, PersistClassId::LegacyTrackInspectorBar, nullptr, 0) {}

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return FALSE; }

private:
    CLegacyTrackInspectorSplitter m_splitter;
};
