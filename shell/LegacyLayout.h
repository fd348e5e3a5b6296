#pragma once

// Helpers shared by the placeholders of older releases' window layout objects in the main
// window's layout chunk: fields written as zero and dropped on reading, screen sizes written
// as they stood, and the rest of a version's data stepped over.
// Threads: the saving or loading thread.

#include "CPersistArchive.h"

namespace LegacyLayout
{
    // [any] Writes n u32 zeros, or reads and drops n u32.
    HRESULT ZeroWords(CPersistArchive* pArchive, int n);
    // [any] Writes the value, or reads and drops a u32 in its place.
    HRESULT DroppedWord(CPersistArchive* pArchive, LONG lValue);
    // [any] Loading: reads and drops what is left of the version's data (a block the program
    // does not interpret here); saving: nothing.
    HRESULT DropRest(CPersistArchive* pArchive);
    // The value limited to 0 .. lLimit.
    LONG Limit(LONG lValue, LONG lLimit);
}
