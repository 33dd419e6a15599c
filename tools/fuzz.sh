#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into ${FUZZ_BUILD_DIR:-build-fuzz}, then runs each for
# ${FUZZ_SECONDS:-20} seconds from the seeds in fuzz/corpus/. A crash, a leak or a failed check
# stops the script with the target's output; the input that did it lies in the build folder as
# crash-*, leak-* or timeout-*, to become a test case.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh fuzz
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DPOWERHOLD_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j2

# Debug logs need room for a few dozen rows.
max_len() {
    case $1 in
    debuglog) echo 16384 ;;
    *) echo 4096 ;;
    esac
}

for name in csafeframe sessionfile debuglog hidreport hiddescriptor ftmsrowerdata; do
    corpus="$build_dir/corpus/$name"
    mkdir -p "$corpus"
    output="$build_dir/fuzz_$name.log"
    if ! "$build_dir/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$(max_len $name)" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build_dir/" "$corpus" "fuzz/corpus/$name" >"$output" 2>&1; then
        tail -n 60 "$output" >&2
        echo "FAIL: fuzz_$name found a problem; its input is in $build_dir/" >&2
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output")
    echo "fuzz_$name: $runs runs in $seconds s, no problem found"
done
