#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds Debug (framework assertions fail tests),
# runs every test under a virtual display, then a short benchmark smoke run.
set -euo pipefail
source "$(dirname "$0")/prepare-build.sh"
jobs="$(nproc)"
build="${TROVANELLO_TEST_BUILD_DIR:-$root/build/test-debug}"
# Each test of a run ends its process with a failure, naming itself, once it has run for
# TROVANELLO_TEST_HANG_SECONDS (150 s unless set; tests/support/HangWatchdog.h); ctest's TIMEOUT
# (300 s) stays behind it. Sanitizer builds run several times slower, so they get more, and the
# runs outside ctest are bounded as a whole too: nothing here can outlast CI's 90 minutes.
sanitized_hang_seconds=600
# The virtual display never resets: by default it resets whenever its last client leaves, and a test
# that connects during that reset dies of SIGPIPE (tests start and end in parallel here).
xvfb_screen="-screen 0 1280x1024x24 -noreset"

# Includes go down the layers (README, Layout); fails at once, before anything is built.
bash "$root/tools/check-layers.sh" "$root"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVANELLO_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

(cd "$build" && xvfb-run -a -s "$xvfb_screen" ctest -j "$jobs" --output-on-failure)

# The latency record shared by the audio and message threads, and the A/B slots and host state
# under automation, under ThreadSanitizer: only their own small test binaries are built with it.
tsan="${TROVANELLO_TSAN_BUILD_DIR:-$root/build/test-tsan}"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVANELLO_SANITIZER=thread
cmake --build "$tsan" --target trovanello-concurrency-tests trovanello-state-stress-tests -j "$jobs"
TSAN_OPTIONS="halt_on_error=1" timeout 900 "$tsan/trovanello-concurrency-tests"
TSAN_OPTIONS="halt_on_error=1" TROVANELLO_TEST_HANG_SECONDS="$sanitized_hang_seconds" \
    timeout 1200 xvfb-run -a -s "$xvfb_screen" "$tsan/trovanello-state-stress-tests"

# Benchmarks must at least run; their figures are read from a Release build (see README). Some
# build a window, so they get a display of their own rather than whatever DISPLAY names.
xvfb-run -a -s "$xvfb_screen" "$build/trovanello-bench" --benchmark_min_time=0.01 > "$build/bench-smoke.txt"

# Windows closed under automation with an overlay, a call-out box or an inline entry open, and
# instances built and dropped without playback,
# under AddressSanitizer: a listener or timer left behind shows up here as a use after free.
asan="${TROVANELLO_ASAN_BUILD_DIR:-$root/build/test-asan}"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTROVANELLO_SANITIZER=address
cmake --build "$asan" --target trovanello-tests -j "$jobs"
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" TROVANELLO_TEST_HANG_SECONDS="$sanitized_hang_seconds" \
    timeout 1800 xvfb-run -a -s "$xvfb_screen" "$asan/trovanello-tests" \
    --gtest_filter='EditorTeardown.*:EditorStateMenu.ClosingTheWindowWithTheMenuOpenLeavesNoBox:InlineEntryWindow.*:ProcessorFrame.ManyConstructions*:ProcessorPoll.*:MessageThreadPoller.*' \
    | tee "$asan/asan-run.txt"
if grep -q "JUCE Assertion failure" "$asan/asan-run.txt"; then
    echo "A framework assertion failed in the AddressSanitizer run." >&2
    exit 1
fi

# Every fuzz target built with clang and run for five seconds over its seeds, so they keep
# building and starting (longer campaigns: tests/fuzz/README.md).
bash "$root/tools/fuzz.sh" 5

echo "All tests passed."
