/*
 * Times scopes with the performance counter and keeps the highest load for each of three shared
 * timers. A scope starts its timer when constructed and, when destroyed, divides the elapsed time
 * by the registered meters' reference duration. Scopes link through g_pInnermost and must end in
 * reverse order.
 */
#include "CCpuDiskMeters.h"

#include "SysTime.h"

namespace
{
    CLoadTimer g_timers[3];
    CLoadTimer* g_pInnermost = nullptr;
    CCpuDiskMeters* g_pMeters = nullptr;

    LONGLONG Now()
    {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
}

CLoadTimer* GetLoadTimer(int nIndex)
{
    return nIndex >= 0 && nIndex < 3 ? &g_timers[nIndex] : nullptr;
}

CLoadTimerScope::CLoadTimerScope(CLoadTimer* pTimer) : m_pTimer(pTimer), m_pParent(g_pInnermost)
{
    // The timer must not be null, which is what GetLoadTimer returns outside 0 to 2.
    pTimer->bInvalid = false;
    pTimer->llStart = Now();
    g_pInnermost = pTimer;
}

CLoadTimerScope::~CLoadTimerScope()
{
    CLoadTimer* t = m_pTimer;
    const bool bNested = g_pInnermost == t;
    if (!bNested)
    {
        // Ended before a scope inside it: neither measurement means anything.
        t->bInvalid = true;
        if (g_pInnermost)
            g_pInnermost->bInvalid = true;
    }
    t->llElapsed = t->bInvalid ? 0 : Now() - t->llStart;
    // A requested reset takes effect here, so the new peak starts with this measurement.
    if (t->bReset)
    {
        t->fValue = 0.0f;
        t->bReset = false;
    }
    const LONGLONG reference = g_pMeters ? g_pMeters->GetReferenceDuration() : 0;
    // 2500 ticks against a reference of 10000 give 0.25; without meters the ratio is 0.
    const float ratio = reference > 0 ? static_cast<float>(static_cast<double>(t->llElapsed) / reference) : 0.0f;
    if (ratio > t->fValue)
        t->fValue = ratio;
    if (bNested)
    {
        // The enclosing measurement leaves out this one's time.
        if (m_pParent)
            m_pParent->llStart += t->llElapsed;
        g_pInnermost = m_pParent;
    }
}

CCpuDiskMeters::CCpuDiskMeters()
{
    g_pMeters = this;
}

CCpuDiskMeters::~CCpuDiskMeters()
{
    if (g_pMeters == this)
        g_pMeters = nullptr;
}

CCpuDiskMeters* CCpuDiskMeters::GetInstance()
{
    return g_pMeters;
}
