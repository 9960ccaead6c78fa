#!/usr/bin/env bash
# Builds Varnelle and installs it into your home folders: Varnelle.vst3 into
# ~/.vst3 with its factory presets in ~/.vst3/presets/Ombrin Plugins/Varnelle,
# Varnelle.lv2 (presets inside) into ~/.lv2, and the standalone application
# varnelle and varnelle-render into ~/.local/bin with a desktop entry, an
# icon and manual pages. Then renders a demo.
#
#   ./install.sh --uninstall   removes exactly what the last install put there
#                              (packaging/install-home.sh keeps the record)
set -euo pipefail
cd "$(dirname "$0")"

case ${1-} in
    --uninstall) exec packaging/install-home.sh --uninstall ;;
    "") ;;
    *) echo "install.sh: unknown option $1 (--uninstall)" >&2; exit 2 ;;
esac

scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BUILD_TESTS=OFF
cmake --build build --target Varnelle_VST3 Varnelle_LV2 Varnelle_Standalone varnelle-render varnelle_install_extras -j"$(nproc)"

# The system-wide layout in a folder of the build tree, installed from there
# into the home folders as the portable archive's install script does.
tree=build/home-install-tree
rm -rf "$tree"
cmake --install build --prefix "$tree" --strip >/dev/null
packaging/install-home.sh --from "$tree"

# The demo: a generated phrase of plucks and drum hits (100 BPM) through a
# factory preset synced to eighth notes, with four seconds of echo tail.
render=build/tools/render/varnelle-render
"$render" --quiet --generate-demo build/demo-dry.wav
"$render" --quiet --preset "08 EIGHTH NOTE PICNIC" --bpm 100 --tail 4 build/demo-dry.wav build/varnelle-demo.wav
echo "Demo: $(pwd)/build/varnelle-demo.wav"
