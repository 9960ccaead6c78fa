#!/usr/bin/env bash
# Builds Varnelle, installs Varnelle.vst3 into ~/.vst3 and renders a demo.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=OFF
cmake --build build --target Varnelle_VST3 varnelle-render -j"$(nproc)"

bundle=build/Varnelle_artefacts/Release/VST3/Varnelle.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Varnelle.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Varnelle.vst3"

# The demo: a generated phrase of plucks and drum hits (100 BPM) through a
# factory preset synced to eighth notes, with four seconds of echo tail.
render=build/tools/render/varnelle-render
"$render" --quiet --generate-demo build/demo-dry.wav
"$render" --quiet --preset "08 EIGHTH NOTE PICNIC" --bpm 100 --tail 4 build/demo-dry.wav build/varnelle-demo.wav
echo "Demo: $(pwd)/build/varnelle-demo.wav"
