#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts instructions under callgrind, which unlike times do not drift with the machine's load,
# for one paint of the gauge at 350 x 400 against a fill of the same area. Fails, naming the
# counts, when the ratio passes its goal. Builds bench_instructions in Release
# into ${BUILD_DIR:-build-bench}; the count itself takes a few seconds.
set -eu
cd "$(dirname "$0")/.."

# A fill sets many pixels with one instruction, so the gauge's count stays above its time against
# the fill: the paint that is inside its time goal of 5x counts 6.6x, the paint from before its
# labels kept their pixels 14.8x.
gauge_goal=7.5

tools/install-deps.sh test bench
build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DPOWERHOLD_BENCH=ON -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build "$build_dir" -j2 --target bench_instructions

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Instrumentation starts after the set-up and each count is dumped under its own name, so only
# the counted paints are in the dumps.
if ! valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
    --callgrind-out-file="$out/callgrind.out" "$build_dir/bench/bench_instructions" \
    >"$out/log" 2>&1; then
    cat "$out/log" >&2
    echo "countinstructions: bench_instructions failed" >&2
    exit 1
fi

# Prints "<name> <instructions per iteration>" for every dump.
counts() {
    for dump in "$out"/callgrind.out.*; do
        awk '/^desc: Trigger: Client Request: / { name = $5; times = $6 }
             /^summary: / { total = $2 }
             END { if (name != "") printf "%s %.0f\n", name, total / times }' "$dump"
    done
}
counts >"$out/counts"

# Compares one figure with its goal; returns 1 when it passes it.
check() {
    awk -v figure="$1" -v subject="$2" -v baseline="$3" -v goal="$4" '
        $1 == subject { s = $2 } $1 == baseline { b = $2 }
        END {
            if (s == "" || b == "" || b == 0) {
                printf "%-34s not counted\n", figure; exit 1
            }
            ratio = s / b
            printf "%-34s %6.2fx  <=%.1fx  %9d / %d instructions", figure, ratio, goal, s, b
            if (ratio > goal) { print "  MISSED"; exit 1 }
            print ""
        }' "$out/counts"
}

status=0
check "gauge paint 350 x 400, green" paint/gauge/350x400/green paint/floor/350x400 \
    "$gauge_goal" || status=1
exit $status
