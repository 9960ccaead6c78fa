#!/usr/bin/env bash
# Makes the two files users install Varnelle from, into dist/:
#   varnelle_1.4.0_amd64.deb             the Debian package (apt install ./...)
#   varnelle-1.4.0-linux-x86_64.tar.gz   the portable archive, with its
#                                        install.sh for the home folders
#
#   --build DIR   the build tree to package (default build/ of the source)
#   --out DIR     where the two files go (default dist/ of the source)
#   --no-build    package what DIR holds, building nothing (the package test)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

build=$source_dir/build
out=$source_dir/dist
make=1
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift ;;
        --out) out=$2; shift ;;
        --no-build) make=0 ;;
        *) echo "make-packages: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

if [ "$make" = 1 ]; then
    "$source_dir/scripts/install-packages.sh"
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" -j"$(nproc)" --target \
        Varnelle_VST3 Varnelle_LV2 Varnelle_Standalone varnelle-render varnelle_install_extras
fi
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Debian package: CPack's DEB generator over the install rules.
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >/dev/null
deb=$(basename "$work/cpack/"*.deb)
mv "$work/cpack/$deb" "$out/$deb"
echo "$out/$deb"

# The archive: the same layout under one folder, with the home install
# script and the licence.
name=varnelle-$version-linux-x86_64
tree=$work/$name
cmake --install "$build" --prefix "$tree" --strip >/dev/null
install -m 755 "$source_dir/packaging/install-home.sh" "$tree/install.sh"
install -m 644 "$source_dir/packaging/README-archive.txt" "$tree/README.txt"
install -m 644 "$source_dir/LICENSE" "$tree/LICENSE"
# Same content, same archive: fixed order, owner and time stamps.
stamp=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
    -C "$work" -cf - "$name" | gzip -9n > "$out/$name.tar.gz"
echo "$out/$name.tar.gz"
