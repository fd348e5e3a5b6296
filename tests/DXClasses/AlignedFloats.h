#pragma once

// A float buffer starting on a 64-byte boundary (plus an optional offset in floats), with guard
// floats behind its end so that tests can see a routine that writes past the count.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

class AlignedFloats
{
public:
    static constexpr size_t kGuard = 16;
    static constexpr float kGuardValue = -12345.0f;

    explicit AlignedFloats(size_t count, size_t offsetFloats = 0)
        : m_storage(count + offsetFloats + kGuard + 16, kGuardValue), m_count(count)
    {
        uintptr_t p = reinterpret_cast<uintptr_t>(m_storage.data());
        size_t skip = ((64 - (p & 63)) & 63) / sizeof(float);
        m_data = m_storage.data() + skip + offsetFloats;
        std::fill(m_data, m_data + count, 0.0f);
    }

    float* data() { return m_data; }
    const float* data() const { return m_data; }
    float& operator[](size_t i) { return m_data[i]; }
    const float& operator[](size_t i) const { return m_data[i]; }
    size_t size() const { return m_count; }

    bool GuardIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
        {
            if (m_data[m_count + i] != kGuardValue)
                return false;
        }
        return true;
    }

    void FillRandom(unsigned seed, float lo = -1.0f, float hi = 1.0f)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> dist(lo, hi);
        for (size_t i = 0; i < m_count; ++i)
            m_data[i] = dist(gen);
    }

private:
    std::vector<float> m_storage;
    float* m_data;
    size_t m_count;
};

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
