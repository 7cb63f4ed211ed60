#!/usr/bin/env bash
# Regenerates the true-peak interpolator's table with its design program and fails when the
# committed engine/TruePeakTables.cpp differs from it by more than rounding: the numbers are
# compared with a tolerance (float tables and values within 1e-6 of their largest magnitude,
# integer coefficients within one unit), never as text, since the last digits may differ
# between numpy builds.
#   true_peak_table_current.sh PYTHON SOURCE_DIR WORK_DIR
set -euo pipefail
python="$1" source_dir="$2" work="$3"
mkdir -p "$work"
out="$work/TruePeakTables.cpp"
if ! "$python" "$source_dir/tools/design_true_peak.py" --out "$out" >"$work/design.log" 2>&1; then
    echo "design_true_peak.py failed:"
    cat "$work/design.log"
    exit 1
fi
"$python" - "$source_dir/engine/TruePeakTables.cpp" "$out" <<'PY'
import re
import sys

def tables(path):
    """name -> (values, tolerance kind): float arrays and single floats ("float"), 16-bit
    integer arrays ("int")."""
    text = open(path, encoding="utf-8").read()
    found = {}
    for name, body in re.findall(r"const float (\w+)\[\w+\] = \{([^}]*)\};", text):
        found[name] = ([float(v.rstrip("f")) for v in re.findall(r"[-+0-9.eE]+f", body)], "float")
    for name, value in re.findall(r"const float (\w+) = ([-+0-9.eE]+);", text):
        found[name] = ([float(value)], "float")
    for name, body in re.findall(r"const int16_t (\w+)\[\w+\] = \{([^}]*)\};", text):
        found[name] = ([int(v) for v in re.findall(r"[-+]?\d+", body)], "int")
    taps = re.search(r"kTruePeakTaps == (\d+)", text)
    return found, taps.group(1) if taps else None

committed, committed_taps = tables(sys.argv[1])
fresh, fresh_taps = tables(sys.argv[2])
problems = []
if committed_taps != fresh_taps:
    problems.append("taps: committed %s, designed %s" % (committed_taps, fresh_taps))
if sorted(committed) != sorted(fresh):
    problems.append("tables: committed %s, designed %s" % (sorted(committed), sorted(fresh)))
for name in sorted(set(committed) & set(fresh)):
    (a, kind), (b, fresh_kind) = committed[name], fresh[name]
    if len(a) != len(b) or kind != fresh_kind:
        problems.append("%s: %d %s values committed, %d %s designed" % (name, len(a), kind, len(b), fresh_kind))
        continue
    tolerance = 1 if kind == "int" else 1e-6 * max(abs(v) for v in b)
    for i, (x, y) in enumerate(zip(a, b)):
        if abs(x - y) > tolerance:
            problems.append("%s[%d]: committed %.9g, designed %.9g" % (name, i, x, y))
if problems:
    print("engine/TruePeakTables.cpp differs from what tools/design_true_peak.py designs:")
    print("\n".join(problems[:40]))
    sys.exit(1)
print("engine/TruePeakTables.cpp holds what its design program designs (%d tables)" % len(fresh))
PY
