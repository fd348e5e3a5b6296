#pragma once

// The times of the buffers a benchmark renders, one by one: their mean and 99th percentile.
// Room for the first 65536 is reserved up front, so recording allocates nothing.

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchcount
{
class BufferTimes
{
public:
    BufferTimes() { m_times.reserve(1 << 16); }

    void Add(std::chrono::steady_clock::time_point start)
    {
        if (m_times.size() < m_times.capacity())
            m_times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }

    // A time measured otherwise (a thread's CPU time, say).
    void AddNs(double ns)
    {
        if (m_times.size() < m_times.capacity())
            m_times.push_back(ns);
    }

    // Sorts the times: call once, after the run.
    void Finish()
    {
        std::sort(m_times.begin(), m_times.end());
        double total = 0;
        for (double t : m_times)
            total += t;
        m_meanNs = m_times.empty() ? 0.0 : total / static_cast<double>(m_times.size());
    }

    double MeanNs() const { return m_meanNs; }
    double P99Ns() const { return m_times.empty() ? 0.0 : m_times[std::min(m_times.size() - 1, m_times.size() * 99 / 100)]; }

private:
    std::vector<double> m_times;
    double m_meanNs = 0.0;
};
} // namespace benchcount
