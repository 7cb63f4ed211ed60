#!/usr/bin/env python3
"""Compares a regenerated noise-shape table file with the committed one as numbers.

The design runs on the machine's BLAS and LAPACK, and other implementations (ATLAS, OpenBLAS)
change the last digits of a coefficient or a curve point. The two files must have the same
text around their numbers, and every number must agree within a relative 1e-6 (with an
absolute floor of 1e-7 for values at 0): far below any difference a wrong design makes, far
above the rounding of one float.

    compare_noise_shape_tables.py COMMITTED REGENERATED
"""

import re
import sys

REL_TOL = 1e-6
ABS_TOL = 1e-7
NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?f?")


def split(text):
    """The text with every number replaced by a placeholder, and the numbers in order."""
    numbers = []

    def keep(match):
        numbers.append(match.group(0))
        return "#"

    # Names such as kC_r0_8000 hold digits that are part of the name, not numbers.
    skeleton = re.sub(r"(?<![A-Za-z_0-9])" + NUMBER.pattern, keep, text)
    return skeleton, numbers


def value(literal):
    return float(literal.rstrip("f"))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        committed = f.read()
    with open(sys.argv[2], encoding="utf-8") as f:
        regenerated = f.read()
    skeleton_a, numbers_a = split(committed)
    skeleton_b, numbers_b = split(regenerated)
    if skeleton_a != skeleton_b or len(numbers_a) != len(numbers_b):
        print("the files differ outside their numbers")
        return 1
    worst = 0.0
    failures = 0
    for index, (a_text, b_text) in enumerate(zip(numbers_a, numbers_b)):
        if a_text == b_text:
            continue
        is_float = a_text.endswith("f")
        if is_float != b_text.endswith("f"):
            print("number %d: %s against %s (not the same kind of number)" % (index, a_text, b_text))
            failures += 1
            continue
        a, b = value(a_text), value(b_text)
        if not is_float:
            # Integers (rates, counts) are exact.
            print("number %d: %s against %s" % (index, a_text, b_text))
            failures += 1
            continue
        scale = max(abs(a), abs(b))
        difference = abs(a - b)
        worst = max(worst, difference / scale if scale > 0 else 0.0)
        if difference > REL_TOL * scale + ABS_TOL:
            if failures < 20:
                print("number %d: %s against %s (relative %.3g)" % (index, a_text, b_text, difference / scale))
            failures += 1
    if failures:
        print("%d numbers differ beyond the tolerance" % failures)
        return 1
    print("%d numbers agree (largest relative difference %.3g)" % (len(numbers_a), worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
