#!/usr/bin/env bash
# Builds everything and runs every test, then the arm64 cross build's tests
# under emulation, then the sanitized suite.
set -euo pipefail
cd "$(dirname "$0")"

# VARNELLE_ARM64=0 leaves out the arm64 stage below (a quicker run while
# working on x86-64 only) and what it installs.
if [ "${VARNELLE_ARM64:-1}" != 0 ]; then
    scripts/install-packages.sh --arm64
else
    scripts/install-packages.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The same plug-in cross-built for 64-bit ARM in build-arm64/, its tests run
# under qemu's user-mode emulator (label arm64): the engine and plug-in
# tests, the reference renders through the arm64 VST3, the LV2 description
# against build/'s, and the arm64 package and archive.
if [ "${VARNELLE_ARM64:-1}" != 0 ]; then
    cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake \
        -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=ON -DVARNELLE_NATIVE_BUILD="$(pwd)/build"
    cmake --build build-arm64 -j"$(nproc)"
    ctest --test-dir build-arm64 --output-on-failure -j"$(nproc)" -L arm64
fi

# The same suite again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, with each fuzz target's bounded run.
scripts/sanitized-tests.sh
