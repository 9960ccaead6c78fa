#!/usr/bin/env bash
# Builds Varnelle and installs it three ways: Varnelle.vst3 into ~/.vst3 with
# its factory presets in ~/.vst3/presets/Ombrin Plugins/Varnelle, Varnelle.lv2
# (presets inside) into ~/.lv2, and the standalone application Varnelle into
# ~/.local/bin with a desktop entry. Then renders a demo.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=OFF
cmake --build build --target Varnelle_VST3 Varnelle_LV2 Varnelle_Standalone varnelle-render -j"$(nproc)"

artefacts=build/Varnelle_artefacts/Release

# Replaces the bundle at $2/$(basename $1) with a copy of $1.
install_bundle() {
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}
install_bundle "$artefacts/VST3/Varnelle.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Varnelle.lv2" "$HOME/.lv2"
# The factory presets where VST3 hosts look. Hosts save their users' presets
# in the same folder, so the factory files are copied over their namesakes
# and nothing else there is touched.
vst3_presets="$HOME/.vst3/presets/Ombrin Plugins/Varnelle"
mkdir -p "$vst3_presets"
cp "$artefacts/VST3/presets/Ombrin Plugins/Varnelle/"*.vstpreset "$vst3_presets/"
echo "Installed the factory presets into $vst3_presets"

bin="$HOME/.local/bin"
applications="$HOME/.local/share/applications"
icons="$HOME/.local/share/icons"
mkdir -p "$bin" "$applications" "$icons"
install -m 755 "$artefacts/Standalone/Varnelle" "$bin/Varnelle"
install -m 644 resources/reel_left_v117.png "$icons/varnelle.png"
cat > "$applications/varnelle.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=Varnelle
GenericName=Tape Echo
Comment=Stereo tape echo by Ombrin Plugins: audio input through the echo to the output
Exec="$bin/Varnelle"
Icon=$icons/varnelle.png
Terminal=false
Categories=AudioVideo;Audio;
DESKTOP
echo "Installed $bin/Varnelle and $applications/varnelle.desktop"

# The demo: a generated phrase of plucks and drum hits (100 BPM) through a
# factory preset synced to eighth notes, with four seconds of echo tail.
render=build/tools/render/varnelle-render
"$render" --quiet --generate-demo build/demo-dry.wav
"$render" --quiet --preset "08 EIGHTH NOTE PICNIC" --bpm 100 --tail 4 build/demo-dry.wav build/varnelle-demo.wav
echo "Demo: $(pwd)/build/varnelle-demo.wav"
