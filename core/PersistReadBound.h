#pragma once

#include "Win32.h"
#include "Com.h"

// The read bound of the persistence framework: the absolute stream position that no read of
// the object being loaded may pass. A version's data is read under the bound of its own end,
// so a nested object's chunk can never claim more than its parent holds. Kept per thread,
// because a stream is used by one thread at a time and nested loads run on that thread; a
// bound applies only to the stream it was set for.
namespace PersistReadBound
{
    const ULONGLONG kNone = ~0ULL;


    // [any] never blocks. The bound for a read at the current position of a stream: the one in
    // force for that stream, else the stream's size when the stream reports one, else kNone.
    ULONGLONG ForStream(IStream* pStm);

    // [any] never blocks. The stream's current position.
    HRESULT Tell(IStream* pStm, ULONGLONG* pullPos);

    // [any] never blocks. Seeks to an absolute position.
    HRESULT SeekTo(IStream* pStm, ULONGLONG ullPos);

    // Sets a bound for the life of a scope and restores the previous one after.
    class CScope
    {
    public:
        CScope(IStream* pStm, ULONGLONG ullLimit);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        IStream* m_pPreviousStream;
        ULONGLONG m_ullPrevious;
    };
}
