// The engine tests' spectrum: an averaged periodogram (Hann window, half overlap) over a
// radix-2 FFT, for the dither's noise-shape tests. Test thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace EngineTest
{
// Radix-2 FFT, in place, on separate real and imaginary parts (plain arithmetic: complex
// multiplication goes through a slow library call without fast-math). tw holds the n / 2 twiddles
// e^(-j 2 pi k / n).
inline void fft(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& twRe,
                const std::vector<double>& twIm)
{
    const size_t n = re.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t half = len / 2, stride = n / len;
        for (size_t i = 0; i < n; i += len)
        {
            for (size_t k = 0; k < half; ++k)
            {
                const double wr = twRe[k * stride], wi = twIm[k * stride];
                const size_t a = i + k, b = a + half;
                const double vr = re[b] * wr - im[b] * wi, vi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - vr;
                im[b] = im[a] - vi;
                re[a] += vr;
                im[a] += vi;
            }
        }
    }
}

// Averaged Hann-windowed periodogram of x in segments of seg frames (a power of two), bins
// 0 .. seg / 2, scaled so that white noise of variance s gives s in every bin.
template <typename Sample>
std::vector<double> powerSpectrum(const std::vector<Sample>& x, size_t seg)
{
    const double pi = 3.14159265358979323846;
    std::vector<double> win(seg), acc(seg / 2 + 1, 0.0);
    double norm = 0.0;
    for (size_t i = 0; i < seg; ++i)
    {
        win[i] = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(seg));
        norm += win[i] * win[i];
    }
    std::vector<double> twRe(seg / 2), twIm(seg / 2);
    for (size_t k = 0; k < seg / 2; ++k)
    {
        twRe[k] = std::cos(2.0 * pi * static_cast<double>(k) / static_cast<double>(seg));
        twIm[k] = -std::sin(2.0 * pi * static_cast<double>(k) / static_cast<double>(seg));
    }
    size_t count = 0;
    std::vector<double> re(seg), im(seg);
    for (size_t start = 0; start + seg <= x.size(); start += seg / 2, ++count)
    {
        for (size_t i = 0; i < seg; ++i)
        {
            re[i] = static_cast<double>(x[start + i]) * win[i];
            im[i] = 0.0;
        }
        fft(re, im, twRe, twIm);
        for (size_t k = 0; k <= seg / 2; ++k)
            acc[k] += (re[k] * re[k] + im[k] * im[k]) / norm;
    }
    for (double& v : acc)
        v /= static_cast<double>(count);
    return acc;
}
} // namespace EngineTest
