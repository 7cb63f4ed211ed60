#!/usr/bin/env python3
"""Compares a regenerated noise-shape table file with the committed one as numbers.

The design runs on the machine's BLAS and LAPACK, and its optimiser carries their rounding
along: with OpenBLAS in place of the reference BLAS the coefficients of the worst set move by
4e-5 and its curve by 1.1e-4 dB. A wrong design moves them by orders of magnitude more. So:
- everything outside the coefficient sets and the response tables is the same text;
- every coefficient agrees within 1e-4 of the largest coefficient of its set;
- every response point agrees in frequency within 1e-6 relative and in level within 0.001 dB.

    compare_noise_shape_tables.py COMMITTED REGENERATED
"""

import re
import sys

COEFFICIENT_TOL = 1e-4  # of the set's largest magnitude
FREQUENCY_TOL = 1e-6    # relative
LEVEL_TOL_DB = 1e-3

SETS = re.compile(r"(const float kC_\w+\[\d+\] = \{)(.*?)(\};)", re.S)
TABLES = re.compile(r"(const FxLookupPair kP_\w+\[\w+\] = \{)(.*?)(\n\};)", re.S)
FLOAT = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?f")
PAIR = re.compile(r"\{(%s), (%s)\}" % (FLOAT.pattern, FLOAT.pattern))


def value(literal):
    return float(literal.rstrip("f"))


def parse(text):
    sets, tables = [], []

    def keep_set(match):
        sets.append((match.group(1), [value(x) for x in FLOAT.findall(match.group(2))]))
        return match.group(1) + "#" + match.group(3)

    def keep_table(match):
        tables.append((match.group(1), [(value(a), value(b)) for a, b in PAIR.findall(match.group(2))]))
        return match.group(1) + "#" + match.group(3)

    skeleton = TABLES.sub(keep_table, SETS.sub(keep_set, text))
    return skeleton, sets, tables


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        committed = parse(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        regenerated = parse(f.read())
    if committed[0] != regenerated[0]:
        print("the files differ outside their coefficient sets and response tables")
        return 1
    failures = []
    worst_coefficient = worst_level = 0.0
    for (name, a), (_, b) in zip(committed[1], regenerated[1]):
        if len(a) != len(b):
            failures.append("%s: %d coefficients against %d" % (name, len(a), len(b)))
            continue
        scale = max([abs(x) for x in a + b] + [1e-30])
        for i, (x, y) in enumerate(zip(a, b)):
            worst_coefficient = max(worst_coefficient, abs(x - y) / scale)
            if abs(x - y) > COEFFICIENT_TOL * scale:
                failures.append("%s coefficient %d: %r against %r" % (name, i, x, y))
    for (name, a), (_, b) in zip(committed[2], regenerated[2]):
        if len(a) != len(b):
            failures.append("%s: %d points against %d" % (name, len(a), len(b)))
            continue
        for i, ((fa, la), (fb, lb)) in enumerate(zip(a, b)):
            worst_level = max(worst_level, abs(la - lb))
            if abs(fa - fb) > FREQUENCY_TOL * max(abs(fa), abs(fb)) or abs(la - lb) > LEVEL_TOL_DB:
                failures.append("%s point %d: (%r, %r) against (%r, %r)" % (name, i, fa, la, fb, lb))
    if failures:
        for line in failures[:20]:
            print(line)
        print("%d values differ beyond the tolerance" % len(failures))
        return 1
    print("%d coefficient sets and %d response tables agree (largest coefficient difference %.3g of its set, "
          "largest level difference %.3g dB)" % (len(committed[1]), len(committed[2]), worst_coefficient, worst_level))
    return 0


if __name__ == "__main__":
    sys.exit(main())
