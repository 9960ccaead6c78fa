#!/usr/bin/env bash
# Builds the tests with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (clang) in build-sanitize/ and runs the whole
# suite there, then each fuzz target for a fixed number of inputs from a
# fixed seed. The framework is compiled once with the sanitizers and shared
# by every test binary and fuzz target; ccache keeps later builds short.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
jobs="$(nproc)"

# -O1 keeps the sanitized suite quick to build and to run; line tables give
# readable reports without full debug information.
CC=clang CXX=clang++ cmake -S . -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVARNELLE_BUILD_TESTS=ON -DVARNELLE_SANITIZER=address
# Only what the suite runs: no benchmarks.
cmake --build "$build" -j"$jobs" --target \
    engine_tests plugin_tests editor_tests host_tests Varnelle_Standalone fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/sanitizer-suppressions/lsan.txt:print_suppressions=0"
# Ardour is not sanitized, so the tests that load the plug-in into it run in
# the regular suite only; so do the conformance tools (not sanitized either,
# and this build makes no VST3 bundle for them).
ctest --test-dir "$build" --output-on-failure -j"$jobs" -E '^(daw_tests|host_presets_in_ardour|conformance_.*)$'
