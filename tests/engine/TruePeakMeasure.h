// The tests' own true-peak measure, independent of the engine's reader: 16x oversampling with a
// Kaiser-windowed sinc in double precision. Cutoff at half the rate; beta 10.2 gives just over
// 100 dB of stopband, and 64 taps put the transition inside 0.45 ... 0.55 of the rate: the
// shortest such filter that removes every image of the band below 0.45 of the rate by 100 dB.
// (Content near half the rate rings on, so a longer, sharper filter reads higher peaks on it;
// this one is the measure the "True Peak" guarantee is held to.) Test threads only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace truepeak_measure
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kOver = 16;
constexpr int kHalfTaps = 32; // input samples on each side of a point

inline double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// h[phase][j]: the weight of x[i + j - kHalfTaps + 1] for the point i + phase / 16, each phase
// normalised to unit gain.
inline std::vector<std::vector<double>> measuringFilter()
{
    const double beta = 10.2;
    std::vector<std::vector<double>> h(kOver, std::vector<double>(2 * kHalfTaps));
    for (int p = 0; p < kOver; ++p)
    {
        double sum = 0.0;
        for (int j = 0; j < 2 * kHalfTaps; ++j)
        {
            const double t = static_cast<double>(j - kHalfTaps + 1) - static_cast<double>(p) / kOver;
            const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
            const double r = t / kHalfTaps;
            const double w = std::fabs(r) < 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta) : 0.0;
            h[p][j] = sinc * w;
            sum += h[p][j];
        }
        for (double& v : h[p])
            v /= sum;
    }
    return h;
}

// The largest |x| between and at the samples from..to (kept kHalfTaps away from both ends).
inline double truePeak(const std::vector<float>& x, size_t from, size_t to)
{
    static const std::vector<std::vector<double>> h = measuringFilter();
    double peak = 0.0;
    if (x.size() < 2 * static_cast<size_t>(kHalfTaps))
        return peak;
    from = std::max<size_t>(from, kHalfTaps);
    to = std::min(to, x.size() - kHalfTaps);
    for (size_t i = from; i < to; ++i)
    {
        peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
        for (int p = 1; p < kOver; ++p)
        {
            double acc = 0.0;
            const float* base = x.data() + i - kHalfTaps + 1;
            for (int j = 0; j < 2 * kHalfTaps; ++j)
                acc += h[p][j] * base[j];
            peak = std::max(peak, std::fabs(acc));
        }
    }
    return peak;
}
} // namespace truepeak_measure
