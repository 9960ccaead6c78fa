#!/usr/bin/env bash
# Builds everything and runs every test, then the sanitized suite.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same suite again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, with each fuzz target's bounded run.
scripts/sanitized-tests.sh
