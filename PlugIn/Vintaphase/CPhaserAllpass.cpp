#include "CPhaserAllpass.h"

#include <cmath>

namespace
{
// Values closer to 0 than the float 1e-18 become 0, so that no denormal arises.
const double kFlush = static_cast<double>(1e-18f);

inline float Flush(float v)
{
    return std::fabs(static_cast<double>(v)) < kFlush ? 0.0f : v;
}
} // namespace

float CPhaserAllpass::Process(float x)
{
    const float b = sweepLow + (lfo + 1.0f) * 0.5f * (sweepHigh - sweepLow);
    const float c = (1.0f - b) / (1.0f + b);
    float u = Flush(x + feedback * lastOutput);
    float y = 0.0f;
    for (int stage = 7; stage >= 0; --stage)
    {
        y = Flush(state[stage] - c * u);
        state[stage] = u + c * y;
        u = y;
    }
    lastOutput = y;
    return x + depth * y;
}
