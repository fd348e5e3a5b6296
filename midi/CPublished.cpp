#include "CPublished.h"

thread_local CPublishedReaders::ThreadStay CPublishedReaders::t_stays[CPublishedReaders::kMaxNested];
thread_local int CPublishedReaders::t_nStays = 0;

CPublishedReaders::CGuard::CGuard(CPublishedReaders& readers) : m_readers(readers)
{
    // Counted first, then the phase checked again: a reader that counted itself in a phase a
    // writer has already waited out would otherwise hold a value the writer frees.
    for (;;)
    {
        m_uPhase = readers.m_uPhase.load() & 1;
        readers.m_counts[m_uPhase].fetch_add(1);
        if ((readers.m_uPhase.load() & 1) == m_uPhase)
            break;
        readers.m_counts[m_uPhase].fetch_sub(1);
    }
    if (t_nStays < kMaxNested)
        t_stays[t_nStays] = {&readers, m_uPhase};
    ++t_nStays;
}

CPublishedReaders::CGuard::~CGuard()
{
    --t_nStays;
    m_readers.m_counts[m_uPhase].fetch_sub(1);
}

int CPublishedReaders::OwnStays(unsigned uPhase) const
{
    int n = 0;
    const int nKnown = t_nStays < kMaxNested ? t_nStays : kMaxNested;
    for (int i = 0; i < nKnown; ++i)
    {
        if (t_stays[i].pReaders == this && t_stays[i].uPhase == uPhase)
            ++n;
    }
    return n;
}

bool CPublishedReaders::WaitForReaders()
{
    // A reader loads the value after it counted itself in the phase it saw last. So every
    // reader that may hold a value published before this call is counted in the old phase;
    // readers counted in the new phase load the value published now.
    const unsigned uOld = m_uPhase.fetch_add(1) & 1;
    const int nOwnOld = OwnStays(uOld);
    while (m_counts[uOld].load() > nOwnOld)
        std::this_thread::yield();
    // A reader of this thread, in either phase, may still use an older value.
    return nOwnOld == 0 && OwnStays(uOld ^ 1) == 0;
}
