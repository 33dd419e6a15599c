#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks (bench/) in Release into ${BUILD_DIR:-build-bench} and runs them all.
# Every figure is printed as a ratio against its baseline measured in the same run, with its
# goal where it has one; the whole output of each benchmark is kept in the build folder's bench-results/. Takes
# about nine minutes, most of it a running challenge measured in real time.
set -eu
cd "$(dirname "$0")/.."

tools/install-deps.sh test bench

build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DPOWERHOLD_BENCH=ON -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build "$build_dir" -j2 --target bench
bench="$build_dir/bench"
results="$build_dir/bench-results"
mkdir -p "$results"

# Prints the table at the end of a benchmark's output.
table() {
    sed -n '/^figure/,$p' "$1"
}

echo "== Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo \
    | head -n 1), load $(cut -d ' ' -f 1-3 /proc/loadavg)"

# Start-up comes first, on a machine that has run nothing else: after the other benchmarks (the
# log's writes above all) the minimal program starts up to a fifth faster, and the ratio moves
# with it. The reading's age is measured in real time over minutes and mostly waits: against the
# simulated rower, against powerhold-emulator over a pseudo-terminal and against a monitor slower
# than a tick, all three beside the whole program's minute, which mostly waits too. They start
# once bench_program has measured start-up, which they would slow with starts of their own.
echo
echo "== bench_program"
"$bench/bench_program" >"$results/program.txt" &
program=$!
until grep -q '^start-up' "$results/program.txt" 2>/dev/null \
    || ! kill -0 "$program" 2>/dev/null; do
    sleep 1
done
for monitor in sim emulator slow; do
    "$bench/bench_readingage" "$monitor" >"$results/readingage-$monitor.txt" 2>/dev/null &
    eval "age_$monitor=\$!"
done
wait "$program" || true
cat "$results/program.txt"

for monitor in sim emulator slow; do
    echo
    echo "== bench_readingage $monitor"
    eval "wait \$age_$monitor"
    grep -v '^challenge-' "$results/readingage-$monitor.txt"
done

for name in wattmeter logger; do
    echo
    echo "== bench_$name"
    "$bench/bench_$name" >"$results/$name.txt" 2>/dev/null
    table "$results/$name.txt"
done
