#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"

// CPersistFileHeader: the first chunk of a project file (class id 0, version 0, 20 bytes):
// the file position of the table of contents, 0 until the table has been written.
// Ownership: a stack object of the save or load. Threads: its stream's.
class CPersistFileHeader : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::FileHeader;
    static constexpr ULONGLONG kChunkSize = 20;

    CPersistFileHeader() : CJovPersistObject(0, kClassId) {}
    ~CPersistFileHeader() override = default;

    // [any] Version 0: the 64-bit position; other versions do nothing.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    ULONGLONG m_ullTocPosition = 0;
};
