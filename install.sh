#!/usr/bin/env bash
# Builds Varnelle and installs Varnelle.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=OFF
cmake --build build --target Varnelle_VST3 -j"$(nproc)"

bundle=build/Varnelle_artefacts/Release/VST3/Varnelle.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Varnelle.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Varnelle.vst3"
