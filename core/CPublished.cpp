#include "CPublished.h"

#include <thread>

thread_local const CPublishedReaders* CPublishedReaders::t_stays[CPublishedReaders::kMaxNested];
thread_local int CPublishedReaders::t_nStays = 0;

CPublishedReaders::CGuard::CGuard(CPublishedReaders& readers) : m_readers(readers)
{
    // Counted first, then the phase checked again: a reader counted in a phase that a writer
    // has already waited out could otherwise hold a value the writer frees. A reader counted in
    // the phase it saw last loads the value after that phase began.
    for (;;)
    {
        m_uPhase = readers.m_uPhase.load() & 1;
        readers.m_counts[m_uPhase].fetch_add(1);
        if ((readers.m_uPhase.load() & 1) == m_uPhase)
            break;
        readers.m_counts[m_uPhase].fetch_sub(1);
    }
    if (t_nStays < kMaxNested)
        t_stays[t_nStays] = &readers;
    ++t_nStays;
}

CPublishedReaders::CGuard::~CGuard()
{
    --t_nStays;
    m_readers.m_counts[m_uPhase].fetch_sub(1);
}

bool CPublishedReaders::IsReadingOnThisThread() const
{
    const int nKnown = t_nStays < kMaxNested ? t_nStays : kMaxNested;
    for (int i = 0; i < nKnown; ++i)
    {
        if (t_stays[i] == this)
            return true;
    }
    return false;
}

void CPublishedReaders::WaitForReaders()
{
    // A reader holding a value replaced before this call counted itself before the flip: in the
    // old phase, or in a phase an earlier writer waited out (writers wait one at a time).
    const unsigned uOld = m_uPhase.fetch_add(1) & 1;
    while (m_counts[uOld].load() > 0)
        std::this_thread::yield();
}
