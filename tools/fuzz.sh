#!/usr/bin/env bash
# Builds the three libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and fuzzes them side by side, one core each, for the given seconds (default 1200, twenty minutes).
# Inputs may grow to 64 KB from the start (-len_control=0: by default libFuzzer raises its length
# limit a few bytes at a time and, at the state target's speed, would not pass a few KB in twenty
# minutes); any input taking longer than two seconds counts as a hang. Each target grows a working
# corpus in <build>/corpus/<target>, starting from the committed seeds (which it never writes to);
# findings land in <build>/findings/<target>. Exits non-zero when any target finds one.
#
#   bash tools/fuzz.sh [seconds]       (the build folder: TROVANELLO_FUZZ_BUILD_DIR, default build/fuzz)
set -euo pipefail
source "$(dirname "$0")/prepare-build.sh"
seconds="${1:-1200}"
build="${TROVANELLO_FUZZ_BUILD_DIR:-$root/build/fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTROVANELLO_SANITIZER=address -DTROVANELLO_BUILD_FUZZ=ON \
    -DTROVANELLO_BUILD_TESTS=OFF -DTROVANELLO_BUILD_TOOLS=OFF
cmake --build "$build" --target trovanello-fuzz-stateblob trovanello-fuzz-presetfile trovanello-fuzz-vst3chunk -j "$(nproc)"

# Leaks are off: the fuzzers keep one plug-in instance for the whole run. Undefined behaviour
# stops the run like a crash, so it leaves a finding too.
export ASAN_OPTIONS="detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

findings="$build/findings"
pids=()
for target in stateblob:state-blob presetfile:preset-file vst3chunk:vst3-chunk; do
    name="${target%%:*}" seeds="${target#*:}"
    mkdir -p "$build/corpus/$seeds" "$findings/$name"
    "$build/trovanello-fuzz-$name" -max_total_time="$seconds" -max_len=65536 -len_control=0 -timeout=2 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$name/" \
        "$build/corpus/$seeds" "$root/tests/fuzz/corpus/$seeds" > "$build/fuzz-$name.log" 2>&1 &
    pids+=("$!")
done

status=0
for target in stateblob presetfile vst3chunk; do
    if wait "${pids[0]}"; then
        echo "trovanello-fuzz-$target: no finding in $seconds s"
        grep -E "DONE|stat::(number_of_executed_units|average_exec_per_sec|slowest_unit_time_sec|peak_rss_mb)" \
            "$build/fuzz-$target.log" || true
    else
        status=1
        echo "trovanello-fuzz-$target found a fault (full log: $build/fuzz-$target.log):" >&2
        tail -n 60 "$build/fuzz-$target.log" >&2
    fi
    pids=("${pids[@]:1}")
done

if [ "$status" -ne 0 ]; then
    echo "Findings are in $findings; replay one with the fuzzer and the file as its only argument." >&2
fi
exit "$status"
