#!/usr/bin/python3
"""Designs the true-peak interpolator and writes engine/TruePeakTables.cpp.

Run from anywhere:  /usr/bin/python3 tools/design_true_peak.py [--out FILE] [--report]

The "True Peak" mode estimates the signal between its samples at three fractional positions,
1/4, 1/2 and 3/4 of a sample (4x oversampling), with a linear-phase interpolator in two
half-band stages, each a symmetric half-sample interpolator:

    stage 1 (at the stream's rate): h[j] = sum_{k=1..H} half[k] (x[j + k] + x[j + 1 - k])
        the estimate midway between x[j] and x[j + 1];
    stage 2 (at twice the rate, on y = x[0], h[0], x[1], h[1], ...):
        y[m + 1/2] = sum_{k=1..Q} quarter[k] (y[m + k] + y[m + 1 - k])
        the estimates at 1/4 (m = 2j) and 3/4 (m = 2j + 1) of a sample.

Stage 1 decides how content near half the rate is read: bursts of alternating samples, the
edges of a square wave and a tone that starts abruptly ring far into the samples around them,
so their peak between samples depends on how many of them the interpolator weighs. It is a
windowed sinc with its cutoff at half the stream's rate and a Kaiser window of half-length H
(beta BETA; the gentle window weighs the far taps more than a steep one), so that the reading
follows a 16x measurement with a 100 dB stopband on those signals. Stage 2 sees a signal that
is already oversampled twice (content below about 0.3 of its rate), so a short filter does: its
taps are the least-squares fit of a half-sample delay over 0 .. BAND of its rate. The two
stages need 2 H + 2 Q - 1 multiplications for three estimates where a single 4x polyphase stage
of the same reach needs three times as many.

The estimate of the interval after sample j reaches H + Q/2 samples to each side, so the mode
delays the signal by that many samples, kTruePeakTaps: 22 is the most that stays within 0.5 ms
at 44.1 kHz. Each stage is scaled so that it passes DC unchanged.

The engine refines the grid of samples and estimates by a parabola through each local maximum
of |x| and its two neighbours; --report prints how closely that reading follows the true peak
of sine waves up to 0.46 of the rate, and the engine's margin covers the shortfall.

Stage 1 runs in 16-bit integers, eight midpoints per SSE2 instruction where floats give four:
the engine scales each scan's samples by a power of two to at most QUANT_MAX in magnitude, so
that a folded pair of them fits 16 bits, and the coefficients to 16-bit integers as large as
the 32-bit sums allow; --report reads the grid through the rounded coefficients. The sums are
exact, so the SIMD and scalar readers agree to the bit; the samples' rounding moves a midpoint
by at most half a step times the sum of the coefficients' magnitudes, under 0.0015 dB of the
scan's largest sample.

The output depends only on numpy and carries no randomness; the test that regenerates the
file compares its numbers with a tolerance, since the last digits may differ between BLAS and
libm builds (and an integer coefficient by one).
"""

import argparse
import os
import sys

import numpy as np

H = 20       # stage 1: taps on each side of the half-sample point
BETA = 4.0   # stage 1: Kaiser window shape
Q = 4        # stage 2: taps on each side, at twice the rate
BAND = 0.3   # stage 2: fitted band, in cycles per sample at twice the rate
TAPS = H + Q // 2
QUANT_MAX = 16382          # the largest sample magnitude after the engine's scaling
SUM_LIMIT = 2 ** 31 - 1    # stage 1's 32-bit sums


def kaiser(x, beta):
    """The Kaiser window at positions x in [-1, 1] (zero outside)."""
    x = np.asarray(x, dtype=np.float64)
    inside = np.abs(x) <= 1.0
    arg = np.sqrt(np.clip(1.0 - x * x, 0.0, 1.0))
    return np.where(inside, np.i0(beta * arg) / np.i0(beta), 0.0)


def stage1():
    """half[k] for k = 1..H."""
    k = np.arange(1, H + 1, dtype=np.float64)
    t = k - 0.5
    c = np.sinc(t) * kaiser(t / H, BETA)
    return c / (2.0 * c.sum())


def quantise(half):
    """Stage 1's integer coefficients: as large as the 32-bit sums over folded pairs of samples
    of at most QUANT_MAX allow (and 16 bits), and the factor that brings their sums back to
    unit DC gain, 1 / (2 sum)."""
    scale = min(32767.0 / np.max(np.abs(half)), SUM_LIMIT / (2 * QUANT_MAX * np.sum(np.abs(half))))
    while True:
        ints = np.round(half * scale).astype(np.int64)
        if np.sum(np.abs(ints)) * 2 * QUANT_MAX <= SUM_LIMIT and np.max(np.abs(ints)) <= 32767:
            return ints, 1.0 / (2.0 * float(np.sum(ints)))
        scale *= 0.9999


def stage2():
    """quarter[k] for k = 1..Q: the symmetric fit of exp(-i w / 2) over 0 .. BAND."""
    f = np.linspace(0.0, BAND, 400)
    k = np.arange(1, Q + 1, dtype=np.float64)
    a = 2.0 * np.cos(np.outer(2.0 * np.pi * f, k - 0.5))
    c = np.linalg.lstsq(a, np.ones_like(f), rcond=None)[0]
    return c / (2.0 * c.sum())


def grid(x, half, quarter):
    """Samples and estimates, row j: x[j], the 1/4, 1/2 and 3/4 points after it."""
    n = len(x)
    h = np.zeros(n)
    for j in range(H, n - H):
        h[j] = sum(half[k - 1] * (x[j + k] + x[j + 1 - k]) for k in range(1, H + 1))
    y = np.zeros(2 * n)
    y[0::2] = x
    y[1::2] = h
    q = np.zeros(2 * n)
    for m in range(Q, 2 * n - Q):
        q[m] = sum(quarter[k - 1] * (y[m + k] + y[m + 1 - k]) for k in range(1, Q + 1))
    return np.stack([x, q[0::2], h, q[1::2]], axis=1)


def estimate_peak(x, half, quarter):
    """The engine's reading of |x|'s peak: 4x grid, parabola at each local maximum."""
    g = np.abs(grid(x, half, quarter)[2 * TAPS:-2 * TAPS].reshape(-1))
    a, b, c = g[:-2], g[1:-1], g[2:]
    top = (b >= a) & (b >= c)
    den = np.maximum(2.0 * b - a - c, 1e-30)
    return np.max(np.where(top, b + (c - a) ** 2 / (8.0 * den), b))


def report(half, quarter):
    worst_low, worst_high = 0.0, -1e9
    freqs = np.concatenate([np.linspace(0.005, 0.46, 92), [0.25, 0.4, 0.45, 0.4513]])
    for f in freqs:
        for phi in np.linspace(0.0, np.pi, 9):
            x = np.cos(2.0 * np.pi * f * np.arange(300) + phi)
            db = 20.0 * np.log10(estimate_peak(x, half, quarter))
            worst_low, worst_high = min(worst_low, db), max(worst_high, db)
    print("sine readings up to 0.46 fs: %.4f dB ... %.4f dB of the true peak" % (worst_low, worst_high))


def int_array(name, size, values):
    lines = ["const int16_t %s[%s] = {" % (name, size)]
    for i in range(0, len(values), 8):
        lines.append("    " + " ".join("%d," % v for v in values[i:i + 8]))
    lines.append("};")
    return "\n".join(lines)


def c_array(name, size, values):
    lines = ["const float %s[%s] = {" % (name, size)]
    for i in range(0, len(values), 4):
        lines.append("    " + " ".join("%.9gf," % v if "e" in "%.9g" % v or "." in "%.9g" % v
                                       else "%.9g.0f," % v for v in values[i:i + 4]))
    lines.append("};")
    return "\n".join(lines)


def write(path, ints, gain, quarter):
    text = "\n".join([
        "// Generated by tools/design_true_peak.py: do not edit by hand, run the tool.",
        "// The true-peak interpolator's two half-band stages (k = 1 .. taps on each side): stage 1 in",
        "// 16-bit integers with the factor that gives its sums unit DC gain, stage 2 in floats.",
        "// clang-format off",
        '#include "TruePeak.h"',
        "",
        "static_assert(kTruePeakTaps == %d, \"the table is written for %d taps a side\");" % (TAPS, TAPS),
        "static_assert(kTruePeakHalfTaps == %d && kTruePeakQuarterTaps == %d, \"the stages' lengths\");" % (H, Q),
        "",
        int_array("kTruePeakHalfInt", "kTruePeakHalfTaps", ints),
        "const float kTruePeakHalfIntGain = %.9g;" % gain,
        c_array("kTruePeakQuarter", "kTruePeakQuarterTaps", quarter),
        "",
    ])
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "engine", "TruePeakTables.cpp"))
    ap.add_argument("--report", action="store_true", help="print how closely the grid reads sine peaks")
    args = ap.parse_args()
    ints, gain = quantise(stage1())
    quarter = stage2()
    write(args.out, ints, gain, quarter)
    if args.report:
        report(ints * gain, quarter)
    return 0


if __name__ == "__main__":
    sys.exit(main())
