#!/usr/bin/env bash
# Regenerates the noise-shape tables with their design program and fails when the committed
# engine/NoiseShapeTables.cpp differs, so the tables never drift from their generator. The
# files are compared as numbers within a tolerance (compare_noise_shape_tables.py): another
# BLAS changes the last digits, never a design.
#   noise_shape_tables_current.sh PYTHON SOURCE_DIR WORK_DIR
set -euo pipefail
python="$1" source_dir="$2" work="$3"
mkdir -p "$work"
out="$work/NoiseShapeTables.cpp"
if ! "$python" "$source_dir/tools/design_noise_shapes.py" --out "$out" >"$work/design.log" 2>&1; then
    echo "design_noise_shapes.py failed:"
    cat "$work/design.log"
    exit 1
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! "$python" "$here/compare_noise_shape_tables.py" "$source_dir/engine/NoiseShapeTables.cpp" "$out"; then
    echo "engine/NoiseShapeTables.cpp differs from what tools/design_noise_shapes.py writes:"
    diff -u "$source_dir/engine/NoiseShapeTables.cpp" "$out" | head -n 40
    exit 1
fi
echo "engine/NoiseShapeTables.cpp is what its design program writes"
