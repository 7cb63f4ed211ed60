#!/usr/bin/python3
"""Designs the dither's noise-shaping filter sets and writes engine/NoiseShapeTables.cpp.

Run from anywhere:  /usr/bin/python3 tools/design_noise_shapes.py [--out FILE] [--quick]

The dither is an error-feedback quantiser: the requantisation error e (triangular dither plus
rounding, white) reaches the output through the noise transfer function

    H(z) = 1 - z^-1 C(z),   C(z) = c0 + c1 z^-1 + ... + c_N z^-N,

so each set is the coefficient list c0..c_N and H is the polynomial h = [1, -c0, ..., -c_N].
Every set here is designed so that H is minimum phase (all zeros inside radius 0.98): the loop
is then stable, and for a given shape of |H| the total added noise is the least possible
(the mean of ln|H| over the circle is 0, Gerzon-Craven).

What each shape aims at. Shapes 1 to 5 are for 44.1/48 kHz material, gentle to strong; their
curves follow the ear's absolute threshold (Terhardt), scaled by a strength, so the noise is lowest
where hearing is most sensitive (2-5 kHz) and goes where the threshold is high (above 15 kHz).
Weighted gains aimed at for 44.1 kHz are in GOAL_44K.
  Flat                 no shaping: plain triangular dither.
  44.1 kHz Shape1      gentle: about 10 dB down below 10 kHz, a peak near 19 kHz (fixed values).
  44.1 kHz Shape2      a little more of the threshold's shape than Shape1.
  44.1 kHz Shape3      a little more again, still below its Ultra.
  44.1 kHz Shape4      strong: about 15 dB down in the 2-5 kHz region.
  44.1 kHz Shape5      strongest: at 44.1 and 48 kHz the least weighted noise a set of its length
                       can give with its response held to 25 dB (see OPTIMAL), 26 dB down at
                       3 kHz (30 at 48 kHz); no shaping at 22.05 kHz and below, where the
                       band leaves no room for it.
  ... Ultra            its base shape pushed harder: a lower floor in the sensitive region and a
                       higher top; always less audible than its base. Shape3 Ultra at 44.1 kHz
                       holds -11 to -12 dB from 2.8 to 13.8 kHz and rises to 31 dB (fixed values).
  96 kHz, 96 kHz Ultra for high-rate material: noise low up to about 20 kHz and pushed above it,
                       outside the audible band. 96 kHz is flat and low to 20 kHz and high above
                       30 kHz. 96 kHz Ultra at 88.2 kHz and above is the best shape of the table:
                       it follows the threshold to 12 kHz, stays well below flat dither to 16 kHz
                       and puts the rest above 20 kHz with the least total noise for its depth
                       (see OPTIMAL); at 44.1 and 48 kHz it is a deeper 96 kHz. No shaping at
                       32 kHz and below.
At other rates each set keeps the intent of its shape, scaled to the band: below 44.1 kHz the
curve follows the threshold within the smaller band (little room, so small gains); above 48 kHz
the audible band keeps its shaping, and what is taken out of it goes above 20 kHz (the 96 kHz
pair: its 20/30 kHz edges scale with the rate below 96 kHz and stay put above).

Audibility is measured as the noise power weighted by the inverse of the absolute threshold of
hearing (Terhardt's approximation), integrated from 20 Hz to min(rate/2, 20 kHz), relative to
flat triangular dither at the same word length. The tool prints that gain for every set.

No response rises above RESPONSE_CAP_DB anywhere, so the shaped noise stays far below full scale.

Each response table holds 65 points, f = i * rate / 128, level = 20 log10 |H(e^jw)| computed from
the float coefficients as stored, so the plot shows the filter in use. The output depends only on
numpy and scipy and carries no randomness: the same packages give the same file, byte for byte.
"""

import argparse
import os
import sys

import numpy as np
from scipy import linalg, optimize

RATES = [8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000]
COUNTS = [48, 24, 24, 24, 24, 32, 48, 64, 64, 64]
NAMES = [
    "Flat",
    "44.1 kHz Shape1",
    "44.1 kHz Shape1 Ultra",
    "44.1 kHz Shape2",
    "44.1 kHz Shape2 Ultra",
    "44.1 kHz Shape3",
    "44.1 kHz Shape3 Ultra",
    "44.1 kHz Shape4",
    "44.1 kHz Shape4 Ultra",
    "44.1 kHz Shape5",
    "96 kHz",
    "96 kHz Ultra",
]
# Rows whose sets are all zeros at the rates below or at the given one.
ZERO_UP_TO = {0: 10**9, 9: 22050, 10: 32000, 11: 32000}

# Fixed leading coefficients (row, rate) -> c0, c1, c2.
FIXED = {
    (1, 44100): [1.470397, -1.500015, 1.213701],
    (6, 44100): [2.040833, -3.704082, 5.200595],
    (10, 96000): [1.448760, -1.140090, 0.201664],
}

# Telling points of three curves: (row, rate) -> list of (table index, low dB, high dB).
# Table index i is the point at i * rate / 128.
def _band(i0, i1, lo, hi):
    return [(i, lo, hi) for i in range(i0, i1 + 1)]


TELLING = {
    # -10.46 dB at 0 Hz, 0.92 dB at 13781 Hz, 16.48 dB peak at 19294 Hz, 13.64 dB at 22050 Hz.
    (1, 44100): [(0, -10.46, -10.46), (40, 0.92, 0.92), (56, 16.48, 16.48), (64, 13.64, 13.64)],
    # between -11 and -12 dB from 2756 Hz to 13781 Hz, 31.35 dB at 22050 Hz.
    (6, 44100): _band(8, 40, -12.0, -11.0) + [(64, 31.35, 31.35)],
    # about -9.6 dB up to 18000 Hz, 10.3 to 10.42 dB from 30000 Hz to 48000 Hz.
    (10, 96000): _band(0, 24, -9.6, -9.6) + _band(40, 64, 10.3, 10.42),
}
# The peak of Shape1 at 44.1 kHz lies at index 56: every other point stays below it.
PEAK_AT = {(1, 44100): 56}

MAX_RADIUS = 0.98
# No set's response rises above this anywhere (dB).
RESPONSE_CAP_DB = 35.0

# Goals on the weighted-noise gain (dB, at most), checked on every run.
GOALS = {
    (9, 44100): -18.0,
    (9, 48000): -19.0,
    (11, 88200): -28.0,
    (11, 96000): -28.0,
    (11, 176400): -33.0,
    (11, 192000): -33.0,
}
HIGH_RATES = (88200, 96000, 176400, 192000)
# Index order of the report's main table.
REPORT_RATES = (44100, 48000, 88200, 96000, 176400, 192000)


def ath_db(f):
    """Terhardt's absolute threshold of hearing in dB SPL, f in Hz (> 0)."""
    k = np.asarray(f, dtype=float) / 1000.0
    return 3.64 * k**-0.8 - 6.5 * np.exp(-0.6 * (k - 3.3) ** 2) + 1e-3 * k**4


def ntf(c):
    """Polynomial h of H(z) = 1 - z^-1 C(z)."""
    return np.concatenate(([1.0], -np.asarray(c, dtype=float)))


def response_db(h, w):
    e = np.exp(-1j * np.outer(w, np.arange(len(h))))
    return 20.0 * np.log10(np.maximum(np.abs(e @ h), 1e-12))


def max_root_radius(h):
    r = np.roots(h)
    return float(np.max(np.abs(r))) if len(r) else 0.0


def weighted_gain_db(h, fs):
    """Weighted noise power of H relative to flat, in dB (negative: less audible)."""
    f = np.linspace(20.0, min(fs / 2.0, 20000.0), 4000)
    weight = 10.0 ** (-ath_db(f) / 10.0)
    mag2 = 10.0 ** (response_db(h, 2 * np.pi * f / fs) / 10.0)
    return 10.0 * np.log10(np.trapz(mag2 * weight, f) / np.trapz(weight, f))


# Shape strengths. Each curve follows the hearing threshold scaled by alpha, with the boost
# limited to 18 + 30 alpha dB above the floor. Alpha is found so that the set at 44.1 kHz reaches
# the weighted-noise gain below; the same alpha then serves every rate. Shape1 and Shape3 Ultra
# at 44.1 kHz are set by their fixed values (about -8.7 and -10 dB), so Shape2 and Shape3 sit
# between them, and Shapes 4 and 5 go beyond.
GOAL_44K = {
    1: -8.7,  # Shape1 (its 44.1 kHz set comes from the fixed values)
    2: -10.0,  # Shape1 Ultra
    3: -9.2,  # Shape2
    4: -11.0,  # Shape2 Ultra
    5: -9.7,  # Shape3
    6: -12.0,  # Shape3 Ultra (its 44.1 kHz set comes from the fixed values)
    7: -12.5,  # Shape4
    8: -15.0,  # Shape4 Ultra
    9: -16.0,  # Shape5
}


def cap_for(alpha):
    return 18.0 + 30.0 * alpha


# Wanted curves of the sets with fixed values, as (Hz, dB) anchors; they follow the telling
# points and fill the rest so that the mean log level can be 0.
ANCHORS = {
    (1, 44100): ([0, 10000, 13781, 19294, 22050], [-10.46, -6.0, 0.92, 16.48, 13.64]),
    (6, 44100): ([0, 1000, 2756, 13781, 15000, 18000, 22050], [0, -8, -11.5, -11.5, 5, 30, 31.35]),
    (10, 96000): ([0, 18000, 20000, 30000, 48000], [-9.6, -9.6, -9.6, 10.36, 10.36]),
}
# Sets whose fixed values start far from a truncated cepstral fit: these also try starts from
# threshold curves of the given (alpha, cap) and keep the first that meets every fixed value.
START_GENERIC = {(6, 44100): [(0.6, 40.5), (0.75, 36.0), (0.9, 40.5)]}


def target_db(row, fs, f, alpha=None, cap=None):
    """Wanted noise level over f (Hz, 0..fs/2), before its mean is removed."""
    if row in (10, 11):
        # Flat and low to 20 kHz, high above 30 kHz; edges scaled with the band below 96 kHz.
        scale = min(1.0, fs / 96000.0)
        f1, f2 = 20000.0 * scale, 30000.0 * scale
        high = 20.0 if row == 10 else 30.0
        return np.interp(f, [0.0, f1, f2, fs], [0.0, 0.0, high, high])
    if alpha is None:
        alpha = ALPHA[row]
    if cap is None:
        cap = cap_for(alpha)
    # The threshold is followed from 1 kHz up; below, the floor continues (noise there buys
    # little and would turn into rumble). Above 20 kHz nothing is audible: the cap applies.
    ff = np.clip(f, 1000.0, 20000.0)
    a = np.where(f > 20000.0, 1e9, ath_db(ff))
    t = np.minimum(alpha * (a - ath_db(3300.0)), cap)
    return np.maximum(t, 0.0)


LN_DB = 20.0 / np.log(10.0)


def poly_to_cepstrum(h, k):
    """First k+1 complex-cepstrum values of a minimum-phase polynomial with h0 = 1."""
    c = np.zeros(k + 1)
    for n in range(1, k + 1):
        s = h[n] if n < len(h) else 0.0
        for j in range(1, n):
            s -= (j / n) * c[j] * (h[n - j] if n - j < len(h) else 0.0)
        c[n] = s
    return c


def cepstrum_to_poly(c, n_taps):
    """First n_taps values of exp of the cepstrum: a minimum-phase impulse response."""
    h = np.zeros(n_taps)
    h[0] = 1.0
    k = len(c) - 1
    for n in range(1, n_taps):
        h[n] = sum(j * c[j] * h[n - j] for j in range(1, min(n, k) + 1)) / n
    return h


def cepstral_min_phase(t_db, n_taps, nfft=8192):
    """Minimum-phase h (h0 = 1) whose magnitude follows t_db sampled on [0, pi] (mean 0)."""
    w = np.linspace(0, np.pi, nfft // 2 + 1)
    grid = np.linspace(0, np.pi, len(t_db))
    half = np.interp(w, grid, t_db) * np.log(10) / 20.0
    full = np.concatenate((half, half[-2:0:-1]))
    cep = np.real(np.fft.ifft(full))
    fold = np.zeros(nfft)
    fold[0] = cep[0]
    fold[1 : nfft // 2] = 2 * cep[1 : nfft // 2]
    fold[nfft // 2] = cep[nfft // 2]
    h = np.real(np.fft.ifft(np.exp(np.fft.fft(fold))))
    return h[:n_taps] / h[0]


class Design:
    def __init__(self, row, fs, count, use_fixed=True):
        self.row, self.fs, self.count = row, fs, count
        self.m = 384
        self.w = np.linspace(0, np.pi, self.m)
        self.f = self.w * fs / (2 * np.pi)
        key = (row, fs) if use_fixed else None
        self.fixed = FIXED.get(key, [])
        self.telling = TELLING.get(key, [])
        self.peak = PEAK_AT.get(key)
        self.tw = 2 * np.pi * np.arange(65) / 128.0
        self.starts = START_GENERIC.get(key, [])
        t = target_db(row, fs, self.f)
        self.generic = t - np.mean(t)  # a minimum-phase H has mean log magnitude 0
        if key in ANCHORS:
            fa, da = ANCHORS[key]
            self.target = np.interp(self.f, fa, da)
        else:
            self.target = self.generic

    def h_from(self, x):
        return np.concatenate(([1.0], -np.asarray(self.fixed), x))

    def residuals(self, x):
        h = self.h_from(x)
        db = response_db(h, self.w)
        res = [(db - self.target) / np.sqrt(self.m) * (0.3 if self.telling else 1.0)]
        if self.telling:
            tdb = response_db(h, self.tw)
            pen = []
            for i, lo, hi in self.telling:
                v = tdb[i]
                pen.append(20.0 * (max(0.0, lo - v) + max(0.0, v - hi)))
            if self.peak is not None:
                top = tdb[self.peak]
                pen.extend(20.0 * np.maximum(0.0, tdb - top + 0.02))
            res.append(np.array(pen))
        r = max_root_radius(h)
        res.append(np.array([200.0 * max(0.0, r - (MAX_RADIUS - 0.004))]))
        return np.concatenate(res)

    def cepstral_start(self, target):
        """Least-squares fit of the log magnitude by a cepstrum whose first values follow from
        the fixed coefficients, then the truncated minimum-phase response."""
        n = self.count + 1
        k = self.count
        nf = len(self.fixed)
        cfix = poly_to_cepstrum(np.concatenate(([1.0], -np.asarray(self.fixed))), nf)[1:]
        a = LN_DB * np.cos(np.outer(self.w, np.arange(1, k + 1)))
        rows = [a[:, nf:] / np.sqrt(self.m)]
        rhs = [(target - a[:, :nf] @ cfix) / np.sqrt(self.m)]
        at = LN_DB * np.cos(np.outer(self.tw, np.arange(1, k + 1)))
        for i, lo, hi in self.telling:
            rows.append(5.0 * at[i : i + 1, nf:])
            rhs.append(np.array([5.0 * ((lo + hi) / 2 - at[i, :nf] @ cfix)]))
        # Favour a smooth log curve: its response dies out within the taps.
        rows.append(0.02 * np.diag(np.arange(nf + 1, k + 1)))
        rhs.append(np.zeros(k - nf))
        cf = np.linalg.lstsq(np.vstack(rows), np.concatenate(rhs), rcond=None)[0]
        h = cepstrum_to_poly(np.concatenate(([0.0], cfix, cf)), n)
        if not self.fixed:
            # Pull the zeros in if truncation pushed any of them out.
            r = max_root_radius(h)
            if r > MAX_RADIUS - 0.01:
                h = h * ((MAX_RADIUS - 0.01) / r) ** np.arange(n)
        return h[1 + len(self.fixed) :]

    def run(self, effort):
        nfev = (2000 if self.fixed else 300) * effort
        x = self.cepstral_start(self.target)
        if effort > 0:
            x = optimize.least_squares(self.residuals, x, method="trf", max_nfev=nfev).x
        if self.fixed:
            for alpha, cap in self.starts:
                if not check_set(self.row, self.fs, -self.h_from(x)[1:]):
                    break
                t = target_db(self.row, self.fs, self.f, alpha, cap)
                keep, self.target = self.target, t - np.mean(t)
                h0 = cepstral_min_phase(self.target, self.count + 1)
                x = optimize.least_squares(self.residuals, h0[1 + len(self.fixed) :], method="trf", max_nfev=400).x
                self.target = keep
                x = optimize.least_squares(self.residuals, x, method="trf", max_nfev=nfev).x
        h = self.h_from(x)
        if not self.fixed:
            r = max_root_radius(h)
            if r > MAX_RADIUS:
                h = h * (MAX_RADIUS / r) ** np.arange(len(h))
        return -h[1:]


# Sets designed directly for the least weighted noise their length allows, rather than fitted to a
# wanted curve: (row, rate) -> design weight, floor and top.
#   weight  what a unit of noise costs at each frequency (see the weight functions below);
#   floor   dB below the weight's peak, added everywhere: it prices the total noise power, so the
#           depth is bought with the least noise where the weight is nil;
#   cap     the highest response allowed, dB.
# Without a cap in force the best set is the linear predictor of the weight plus floor (the
# polynomial 1 - z^-1 C(z) then has every zero inside the unit circle); with one, the same
# quadratic is minimised under |H|^2 <= cap on a grid, a convex problem with one answer.
def ear_weight(f):
    """Inverse hearing threshold, 1 at its peak. Held at its 1 kHz value below 1 kHz (noise there
    buys little and would turn into rumble), nil above 20 kHz."""
    w = 10.0 ** (-(ath_db(np.clip(f, 1000.0, None)) - ath_db(3300.0)) / 10.0)
    return np.where(f > 20000.0, 0.0, w)


def ear_weight_high_rate(f):
    """For high rates: the threshold to 12 kHz; above, the band counts as much as at 12 kHz, so
    noise leaves it for the room above 20 kHz; faded by 60 dB from 16 to 24 kHz (a cliff would
    push the zeros onto the unit circle) and nil above."""
    w = 10.0 ** (-(ath_db(np.clip(f, 1000.0, 12000.0)) - ath_db(3300.0)) / 10.0)
    fade = np.interp(f, [16000.0, 24000.0], [0.0, -60.0])
    return np.where(f > 24000.0, 0.0, w * 10.0 ** (fade / 10.0))


OPTIMAL = {
    (9, 44100): (ear_weight, None, 25.0),
    (9, 48000): (ear_weight, None, 25.0),
    (11, 88200): (ear_weight_high_rate, -55.0, RESPONSE_CAP_DB),
    (11, 96000): (ear_weight_high_rate, -55.0, RESPONSE_CAP_DB),
    (11, 176400): (ear_weight_high_rate, -55.0, RESPONSE_CAP_DB),
    (11, 192000): (ear_weight_high_rate, -55.0, RESPONSE_CAP_DB),
}


def optimal_set(fs, count, weight, floor_db, cap_db):
    """Coefficients c0..c_{count-1} minimising the weighted noise power h' R h (h0 = 1)."""
    n = 8193
    w = np.linspace(0.0, np.pi, n)
    s = weight(w * fs / (2.0 * np.pi))
    if floor_db is not None:
        s = s + 10.0 ** (floor_db / 10.0)
    t = np.full(n, 1.0)
    t[0] = t[-1] = 0.5
    r = np.cos(np.outer(np.arange(count + 1), w)) @ (s * t)
    r = r / r[0]  # flat noise costs 1
    c = linalg.solve_toeplitz(r[:count], r[1 : count + 1])
    grid = np.linspace(0.0, np.pi, 1024)
    if np.max(response_db(ntf(c), grid)) <= cap_db:
        return c
    k = np.arange(count + 1)
    big_r = r[np.abs(np.subtract.outer(k, k))]
    cg, sg = np.cos(np.outer(grid, k)), np.sin(np.outer(grid, k))
    top = 10.0 ** (cap_db / 10.0)

    def full(x):
        return np.concatenate(([1.0], x))

    def margin(x):
        h = full(x)
        return top - ((cg @ h) ** 2 + (sg @ h) ** 2)

    def margin_jac(x):
        h = full(x)
        return -(2.0 * (cg @ h)[:, None] * cg + 2.0 * (sg @ h)[:, None] * sg)[:, 1:]

    done = optimize.minimize(
        lambda x: full(x) @ big_r @ full(x),
        np.zeros(count),  # flat: inside the cap
        jac=lambda x: (2.0 * big_r @ full(x))[1:],
        method="SLSQP",
        constraints=[{"type": "ineq", "fun": margin, "jac": margin_jac}],
        options={"maxiter": 1000, "ftol": 1e-12},
    )
    return -done.x


def stored(c):
    return np.asarray(c, dtype=np.float32)


def peak_db(c):
    """Highest level of the stored set's response, on a fine grid."""
    return float(np.max(response_db(ntf(stored(c).astype(float)), np.linspace(0.0, np.pi, 16385))))


def check_set(row, fs, c):
    h = ntf(stored(c).astype(float))
    problems = []
    if np.any(c) and max_root_radius(h) > MAX_RADIUS + 1e-4:
        problems.append("zeros beyond radius %.2f: not safely minimum phase" % MAX_RADIUS)
    top = peak_db(c)
    if top > RESPONSE_CAP_DB:
        problems.append("response reaches %.2f dB, above %.0f dB" % (top, RESPONSE_CAP_DB))
    fixed = FIXED.get((row, fs))
    if fixed and not np.array_equal(stored(c)[: len(fixed)], stored(fixed)):
        problems.append("fixed coefficients changed")
    tdb = response_db(h, 2 * np.pi * np.arange(65) / 128.0)
    for i, lo, hi in TELLING.get((row, fs), []):
        if tdb[i] < lo - 0.1 or tdb[i] > hi + 0.1:
            problems.append("point %d at %.3f dB outside %.2f..%.2f" % (i, tdb[i], lo, hi))
    peak = PEAK_AT.get((row, fs))
    if peak is not None and np.argmax(tdb) != peak:
        problems.append("peak at point %d, not %d" % (np.argmax(tdb), peak))
    return problems


ALPHA = {}


def calibrate():
    """Alpha per shape row so that its unpolished 44.1 kHz set meets GOAL_44K."""
    for row, goal in GOAL_44K.items():
        lo, hi = 0.02, 1.5
        for _ in range(30):
            mid = 0.5 * (lo + hi)
            ALPHA[row] = mid
            d = Design(row, 44100, 24, use_fixed=False)
            h = d.h_from(d.cepstral_start(d.generic))
            if weighted_gain_db(h, 44100) > goal:
                lo = mid
            else:
                hi = mid
        ALPHA[row] = 0.5 * (lo + hi)


def design_all(effort):
    calibrate()
    sets = {}
    for row in range(len(NAMES)):
        for fs, count in zip(RATES, COUNTS):
            if row == 0:
                sets[(row, fs)] = np.zeros(1)
            elif fs <= ZERO_UP_TO.get(row, 0):
                sets[(row, fs)] = np.zeros(count)
            elif (row, fs) in OPTIMAL:
                sets[(row, fs)] = optimal_set(fs, count, *OPTIMAL[(row, fs)])
            else:
                sets[(row, fs)] = Design(row, fs, count).run(effort)
            sys.stderr.write(".")
            sys.stderr.flush()
    sys.stderr.write("\n")
    return sets


def fmt_float(v):
    s = "%.9g" % float(v)
    if "e" not in s and "." not in s:
        s += ".0"
    return s + "f"


def write_tables(sets, path):
    out = []
    out.append("// Generated by tools/design_noise_shapes.py: do not edit by hand, run the tool.")
    out.append("// The noise-shape table: coefficient sets and their 65-point noise responses.")
    out.append("// clang-format off")
    out.append('#include "NoiseShape.h"')
    out.append("")
    out.append("namespace")
    out.append("{")
    out.append("const int32_t kRates[kNoiseShapeRateCount] = {%s};" % ", ".join(str(r) for r in RATES))
    out.append("const int32_t kCountsFlat[kNoiseShapeRateCount] = {%s};" % ", ".join("1" for _ in RATES))
    out.append("const int32_t kCounts[kNoiseShapeRateCount] = {%s};" % ", ".join(str(c) for c in COUNTS))
    out.append("")
    tw = 2 * np.pi * np.arange(65) / 128.0
    for row in range(len(NAMES)):
        out.append("// %s" % NAMES[row])
        for k, fs in enumerate(RATES):
            c = stored(sets[(row, fs)])
            name = "r%d_%d" % (row, fs)
            vals = [fmt_float(v) for v in c]
            out.append("const float kC_%s[%d] = {" % (name, len(c)))
            for i in range(0, len(vals), 6):
                out.append("    " + ", ".join(vals[i : i + 6]) + ",")
            out.append("};")
            db = response_db(ntf(c.astype(float)), tw) if np.any(c) else np.zeros(65)
            out.append("const FxLookupPair kP_%s[kNoiseShapeResponsePoints] = {" % name)
            for i in range(0, 65, 4):
                pairs = ["{%s, %s}" % (fmt_float(j * fs / 128.0), fmt_float(db[j])) for j in range(i, min(i + 4, 65))]
                out.append("    " + ", ".join(pairs) + ",")
            out.append("};")
            out.append("const FxLookupTable kT_%s = {kP_%s, kNoiseShapeResponsePoints};" % (name, name))
        out.append(
            "const float* const kCoeffs%d[kNoiseShapeRateCount] = {%s};"
            % (row, ", ".join("kC_r%d_%d" % (row, fs) for fs in RATES))
        )
        out.append(
            "const FxLookupTable* const kResponses%d[kNoiseShapeRateCount] = {%s};"
            % (row, ", ".join("&kT_r%d_%d" % (row, fs) for fs in RATES))
        )
        out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("const NoiseShape kNoiseShapeTable[kNoiseShapeCount] = {")
    for row in range(len(NAMES)):
        counts = "kCountsFlat" if row == 0 else "kCounts"
        out.append(
            '    {"%s", kNoiseShapeRateCount, kRates, %s, kCoeffs%d, kResponses%d},' % (NAMES[row], counts, row, row)
        )
    out.append("};")
    text = "\n".join(out) + "\n"
    with open(path, "w") as fh:
        fh.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "engine", "NoiseShapeTables.cpp"))
    ap.add_argument("--quick", action="store_true", help="fewer optimisation steps (for trying out curves)")
    args = ap.parse_args()

    sets = design_all(1 if args.quick else 2)
    failed = False
    gains = {}
    for row in range(len(NAMES)):
        for fs in RATES:
            c = sets[(row, fs)]
            if not np.any(c):
                continue
            gains[(row, fs)] = weighted_gain_db(ntf(stored(c).astype(float)), fs)
            for p in check_set(row, fs, c):
                failed = True
                sys.stderr.write("%s at %d: %s\n" % (NAMES[row], fs, p))

    def table(rates):
        print("%-24s" % "shape" + "".join("%9d" % r for r in rates))
        for row in range(len(NAMES)):
            cells = ["%9.2f" % gains[(row, fs)] if (row, fs) in gains else "%9s" % "flat" for fs in rates]
            print("%-24s" % NAMES[row] + "".join(cells))

    print("Weighted-noise gain against flat TPDF, dB (negative = less audible), 20 Hz to min(rate/2, 20 kHz)")
    table(REPORT_RATES)
    print("At the low rates:")
    table([r for r in RATES if r not in REPORT_RATES])
    # Every shaped set beats flat, each Ultra its base, and Shapes 1-5 grow at 44.1/48 kHz.
    problems = []
    for (row, fs), g in gains.items():
        if g >= 0.0:
            problems.append((row, fs, "no better than flat"))
        elif row in (2, 4, 6, 8, 11) and g >= gains.get((row - 1, fs), 0.0):
            problems.append((row, fs, "not better than its base shape"))
        elif row in (3, 5, 7, 9) and fs in (44100, 48000) and g >= gains[(row - 2, fs)]:
            problems.append((row, fs, "not stronger than the shape before"))
    # Shape4 Ultra beats every shape at 44.1 kHz whose set is free, but Shape5.
    for row in range(2, len(NAMES)):
        key = (row, 44100)
        if row not in (8, 9) and key not in FIXED and key in gains and gains[key] <= gains[(8, 44100)]:
            problems.append((row, 44100, "not behind 44.1 kHz Shape4 Ultra"))
    # 96 kHz Ultra is the best shape at the high rates.
    for fs in HIGH_RATES:
        for row in range(1, 11):
            if (row, fs) in gains and gains[(row, fs)] <= gains[(11, fs)]:
                problems.append((row, fs, "as good as 96 kHz Ultra"))
    print("Goals:")
    for (row, fs), goal in sorted(GOALS.items()):
        g = gains.get((row, fs), 0.0)
        print("  %-22s %6d Hz  %7.2f dB  goal %6.1f dB  %s" % (NAMES[row], fs, g, goal, "met" if g <= goal else "MISSED"))
        if g > goal:
            problems.append((row, fs, "misses its goal of %.1f dB" % goal))
    for row, fs, text in problems:
        failed = True
        sys.stderr.write("%s at %d: %s\n" % (NAMES[row], fs, text))
    print("Threshold scale per shape: " + ", ".join("%d: %.3f" % (r, a) for r, a in sorted(ALPHA.items())))
    shaped = [c for c in sets.values() if np.any(c)]
    print("Largest zero radius of 1 - z^-1 C(z): %.4f" % max(max_root_radius(ntf(stored(c).astype(float))) for c in shaped))
    print("Highest response: %.2f dB" % max(peak_db(c) for c in shaped))
    write_tables(sets, args.out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
