#!/usr/bin/env bash
# Makes the two files users install Varnelle from, into dist/:
#   varnelle_1.4.0_amd64.deb             the Debian package (apt install ./...)
#   varnelle-1.4.0-linux-x86_64.tar.gz   the portable archive, with its
#                                        install.sh for the home folders
#
#   --arch arm64  for 64-bit ARM instead, cross-built in build-arm64/:
#                 varnelle_1.4.0_arm64.deb, varnelle-1.4.0-linux-aarch64.tar.gz
#   --build DIR   the build tree to package (default build/ of the source,
#                 build-arm64/ with --arch arm64); its architecture names
#                 the files
#   --out DIR     where the two files go (default dist/ of the source)
#   --no-build    package what DIR holds, building nothing (the package test)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

arch=
build=
out=$source_dir/dist
make=1
while [ $# -gt 0 ]; do
    case $1 in
        --arch) arch=$2; shift ;;
        --build) build=$2; shift ;;
        --out) out=$2; shift ;;
        --no-build) make=0 ;;
        *) echo "make-packages: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

case $arch in
    ""|amd64) configure=(); packages=(); build=${build:-$source_dir/build} ;;
    arm64)
        configure=(--toolchain "$source_dir/cmake/toolchains/aarch64-linux-gnu.cmake")
        packages=(--arm64)
        build=${build:-$source_dir/build-arm64} ;;
    *) echo "make-packages: no build for the architecture $arch (amd64, arm64)" >&2; exit 2 ;;
esac

if [ "$make" = 1 ]; then
    "$source_dir/scripts/install-packages.sh" "${packages[@]}"
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release "${configure[@]}"
    cmake --build "$build" -j"$(nproc)" --target \
        Varnelle_VST3 Varnelle_LV2 Varnelle_Standalone varnelle-render varnelle_install_extras
fi
build=$(cd "$build" && pwd)
# The machine the build is for, as the framework names it (x86_64, aarch64).
machine=$(sed -n 's/^JUCE_TARGET_ARCHITECTURE:INTERNAL=//p' "$build/CMakeCache.txt")
case $machine in
    x86_64) machine_text="x86-64" ;;
    aarch64) machine_text="ARM, aarch64" ;;
    *) machine_text=$machine ;;
esac
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Debian package: CPack's DEB generator over the install rules.
# dpkg-shlibdeps computes Depends for the package's architecture (arm64
# libraries and their symbol files, which multiarch installs beside amd64's).
deb_arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
DEB_HOST_ARCH=$deb_arch cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >/dev/null
deb=$(basename "$work/cpack/"*.deb)
mv "$work/cpack/$deb" "$out/$deb"
echo "$out/$deb"

# The archive: the same layout under one folder, with the home install
# script and the licence.
name=varnelle-$version-linux-$machine
tree=$work/$name
cmake --install "$build" --prefix "$tree" --strip >/dev/null
install -m 755 "$source_dir/packaging/install-home.sh" "$tree/install.sh"
sed "s/@MACHINE@/$machine_text/" "$source_dir/packaging/README-archive.txt" > "$tree/README.txt"
chmod 644 "$tree/README.txt"
install -m 644 "$source_dir/LICENSE" "$tree/LICENSE"
# Same content, same archive: fixed order, owner and time stamps.
stamp=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
    -C "$work" -cf - "$name" | gzip -9n > "$out/$name.tar.gz"
echo "$out/$name.tar.gz"
