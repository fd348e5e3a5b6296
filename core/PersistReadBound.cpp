/*
 * Keeps one stream and limit pair per thread as the read bound in force. CScope swaps in a new
 * pair and its destructor puts the old one back, so scopes must end in reverse order on the thread
 * that made them.
 */
#include "PersistReadBound.h"

#include <cstring>

namespace
{
    thread_local IStream* t_pBoundStream = nullptr;
    thread_local ULONGLONG t_ullReadLimit = PersistReadBound::kNone;
}

namespace PersistReadBound
{
    ULONGLONG ForStream(IStream* pStm)
    {
        if (t_pBoundStream == pStm && t_ullReadLimit != kNone)
            return t_ullReadLimit;
        STATSTG stat;
        std::memset(&stat, 0, sizeof(stat));
        if (pStm && SUCCEEDED(pStm->Stat(&stat, STATFLAG_NONAME)) && stat.type == STGTY_STREAM)
        {
            if (stat.pwcsName)
                CoTaskMemFree(stat.pwcsName);
            // A reported size of 0 is treated as unknown, which gives kNone and not a bound of 0.
            if (stat.cbSize.QuadPart != 0)
                return stat.cbSize.QuadPart;
        }
        return kNone;
    }

    HRESULT Tell(IStream* pStm, ULONGLONG* pullPos)
    {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ULARGE_INTEGER pos;
        pos.QuadPart = 0;
        HRESULT hr = pStm->Seek(zero, STREAM_SEEK_CUR, &pos);
        *pullPos = pos.QuadPart;
        return hr;
    }

    HRESULT SeekTo(IStream* pStm, ULONGLONG ullPos)
    {
        LARGE_INTEGER move;
        move.QuadPart = static_cast<LONGLONG>(ullPos);
        ULARGE_INTEGER pos;
        return pStm->Seek(move, STREAM_SEEK_SET, &pos);
    }

    CScope::CScope(IStream* pStm, ULONGLONG ullLimit) : m_pPreviousStream(t_pBoundStream), m_ullPrevious(t_ullReadLimit)
    {
        // A scope on another stream hides the outer pair; until it ends, ForStream answers for the
        // outer stream from its size.
        t_pBoundStream = pStm;
        t_ullReadLimit = ullLimit;
    }

    CScope::~CScope()
    {
        t_pBoundStream = m_pPreviousStream;
        t_ullReadLimit = m_ullPrevious;
    }
}
