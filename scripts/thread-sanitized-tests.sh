#!/usr/bin/env bash
# Builds the processor and editor tests with ThreadSanitizer (clang) in
# build-tsan/ and runs the tests that use threads: automation from another
# thread, state saved and restored, and the editor opened and closed, all
# while an audio thread processes, and two instances saving and deleting
# user presets at once. Not part of ./test.sh: a second sanitized build of
# the framework does not fit CI's time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tsan
CC=clang CXX=clang++ cmake -S . -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVARNELLE_BUILD_TESTS=ON -DVARNELLE_SANITIZER=thread
cmake --build "$build" -j"$(nproc)" --target plugin_tests editor_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/sanitizer-suppressions/tsan.txt"
tests="$build/tests"
HOME="$tests/home" "$tests/plugin_tests" --gtest_filter='ThreadedHost.*:ProcessorShell.*:PluginState.*'
HOME="$tests/home-editor" tests/with-display.sh "$tests/editor_tests" --gtest_filter='EditorWhileProcessing.*'
