#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, skipping those
# already present. Run as root (or with sudo available).
#
#   --bench-peers  also Calf's LV2 plug-ins, which only tools/bench-peers.sh
#                  uses (with GTK 2 and FluidSynth they are too heavy to make
#                  every build and test run fetch them)
#   --stress       also stress-ng, which only tools/ardour-stress.sh uses
#   --editor-idle  also xsettingsd and x11-utils (xprop), which only
#                  tools/measure-editor-idle.sh uses
#   --arm64        also what the cross build for 64-bit ARM and its tests
#                  under emulation need: the arm64 architecture for dpkg,
#                  the cross compiler, qemu's user-mode emulator and the
#                  arm64 copies of the libraries the framework, the
#                  renderer and the tests link. (Not the framework's own
#                  arm64 package: it needs the arm64 WebKitGTK headers,
#                  which cannot be installed beside the amd64 ones that the
#                  amd64 package needs. Its CMake code is the same for
#                  every architecture, and the build runs the amd64 code
#                  generator anyway.)
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source libflac-dev libjack-jackd2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox xdotool
    ardour lilv-utils lv2-dev
    # The other LV2 hosts the tests drive with their own programs.
    # (Audacity is driven through its script pipe by a Python script.)
    lv2file ecasound audacity python3
    # Manual pages, and the package and JACK tests: Debian's checkers and
    # the JACK server (its dummy driver).
    help2man lintian desktop-file-utils jackd2
    # The sanitized tests and the fuzz targets: clang with its sanitizer and
    # libFuzzer runtimes; llvm brings llvm-symbolizer for readable reports.
    clang libclang-rt-14-dev llvm
)

for option in "$@"; do
    case $option in
        --bench-peers) packages+=(calf-plugins) ;;
        --stress) packages+=(stress-ng) ;;
        --editor-idle) packages+=(xsettingsd x11-utils) ;;
        --arm64)
            arm64=1
            packages+=(crossbuild-essential-arm64 qemu-user-static
                       libasound2-dev:arm64 libfreetype-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64
                       zlib1g-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libxinerama-dev:arm64
                       libxrandr-dev:arm64 libflac-dev:arm64 libgtest-dev:arm64 pkg-config:arm64
                       libstdc++6:arm64) ;;
        *) echo "install-packages: unknown option $option" >&2; exit 2 ;;
    esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# The arm64 packages install beside the amd64 ones (multiarch): dpkg has to
# know the architecture before apt can list them.
if [ "${arm64:-0}" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
